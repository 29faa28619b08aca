// Test builders for the enemies and the station controls.
#include "kit/enemies.h"

#include "machine/addresses.h"

namespace kit {

// Writes chosen values straight into the emulated data and code segments, so that a test sets up
// just the state it needs. Whole tables go in as byte strings and single fields through their own
// setters; the small readers fetch an object's words back from the tables that plant_visible
// fills.
void plant_type(uint8_t type, uint8_t behaviour, uint8_t damage) {
    // Entries are two bytes wide, behaviour first, so type 5 fills bytes 10 and 11 of the table.
    plant_ds(static_cast<uint16_t>(kn::ds_type_behaviour + 2 * type), {behaviour, damage});
}

void plant_theatre_tables(const TheatreTables& tables) {
    plant_ds(kn::ds_alert_masks.off, Bytes(tables.alert_masks.begin(), tables.alert_masks.end()));
    plant_ds(kn::ds_weapon_masks.off, Bytes(tables.weapon_masks.begin(), tables.weapon_masks.end()));
    Bytes steps;
    // Negative steps keep their two's complement byte: -2 is stored as FEh.
    for (int8_t s : tables.unit_steps) steps.push_back(static_cast<uint8_t>(s));
    plant_ds(kn::ds_unit_steps.off, steps);
    plant_ds(kn::ds_fire_range.off, Bytes(tables.fire_range.begin(), tables.fire_range.end()));
}

void plant_detect_chances(const std::vector<uint8_t>& chances) {
    plant_ds(kn::ds_detect_chance.off, Bytes(chances.begin(), chances.end()));
}

void plant_salvo_spread(const std::vector<uint8_t>& spread) {
    plant_cs(kn::cs_salvo_spread.seg, kn::cs_salvo_spread.off, Bytes(spread.begin(), spread.end()));
}

void plant_step_sizes(const std::vector<uint8_t>& sizes) {
    plant_ds(kn::ds_step_sizes.off, Bytes(sizes.begin(), sizes.end()));
}

void set_random_bytes(uint8_t b88, uint8_t b89, uint8_t b8a, uint8_t b8b) {
    plant_ds(kn::ds_random_seed.off, {b88, b89, b8a, b8b});
}

void plant_visible(const std::vector<VisibleEntry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const VisibleEntry& v = entries[i];
        const auto e = static_cast<uint16_t>(i);
        // The list holds the object's number doubled, while the object tables below take it plain:
        // object 3 is listed as 6.
        kn::ds_visible_objects.set_word(e, static_cast<uint16_t>(2 * v.object));
        kn::ds_visible_distance.set_word(e, static_cast<uint16_t>(v.distance_class << 8));
        kn::ds_visible_column.set_byte(e, v.column);
        kn::ds_visible_sector.set_byte(e, v.sector);
        kn::ds_visible_depth.set_byte(e, v.depth);
        // Type and position belong to the object, not the entry: when two entries name one object,
        // the later one's values stay.
        kn::ds_object_type.set_word(v.object, v.type_word);
        kn::ds_object_x.set_word(v.object, v.x);
        kn::ds_object_z.set_word(v.object, v.z);
    }
    // Entries past this count, left by a longer list, are not cleared.
    kn::ds_visible_count.set(static_cast<uint16_t>(entries.size()));
}

uint16_t type_word_of(uint16_t object) { return kn::ds_object_type.word(object); }
uint16_t x_of(uint16_t object) { return kn::ds_object_x.word(object); }
uint16_t z_of(uint16_t object) { return kn::ds_object_z.word(object); }

void plant_loadouts(uint8_t bow, uint8_t stern, uint8_t midship) {
    kn::ds_loadout_bow.set(bow);
    kn::ds_loadout_stern.set(stern);
    kn::ds_loadout_midship.set(midship);
}

void clear_switches() { plant_ds(kn::ds_switches.off, Bytes(17, 0)); }

}  // namespace kit
