/*
 * Writes test values into the game's in-memory tables for the boat and the river routes, through
 * the address descriptors of machine/addresses.h.
 */
#include "kit/boat.h"

#include "machine/addresses.h"

namespace kit {

// Entries past the end of masks keep their old values.
void plant_bob_masks(const std::vector<uint16_t>& masks) {
    for (size_t i = 0; i < masks.size(); ++i) kn::ds_bob_masks.set(static_cast<uint16_t>(i), masks[i]);
}

void plant_daylight_colours() {
    for (int i = 0; i < 32; ++i) kn::ds_daylight_colours.set_byte(static_cast<uint16_t>(i), daylight_colour(i));
}

void plant_engine_angles(uint8_t port, uint8_t starboard) {
    kn::ds_engine_angles.set_byte(0, port);
    kn::ds_engine_angles.set_byte(1, starboard);
}

// Replaces the whole table, so the column of an earlier call is lost.
void plant_mark_steps(int column, uint8_t value, uint8_t other) {
    Bytes table(kn::cs_mark_steps.size, other);
    // Rows are only 10 bytes apart, so columns 10-15 overlap the next row: column 12 of row 0 is
    // also column 2 of row 1.
    for (int k = 0; k < 16; ++k) table[static_cast<size_t>(10 * k + column)] = value;
    plant_cs(kn::cs_mark_steps.seg, kn::cs_mark_steps.off, table);
}

void plant_pilot_masks(uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3) {
    plant_ds(kn::ds_pilot_masks.off, {s0, s1, s2, s3});
}

void plant_route_tables() {
    for (uint16_t e = 0; e < 4; ++e) {
        kn::ds_route_exit_cells.set(e, static_cast<uint16_t>(ROUTE_EXIT_CELLS[e]));
        kn::ds_route_entries.set(e, ROUTE_ENTRIES[e]);
    }
}

}  // namespace kit
