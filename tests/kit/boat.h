// Test builders for the boat model and the river routes: the image's tables they read (bob masks,
// daylight colours, engine angles, sideways water-mark steps, pilot masks, the route tables of
// exit directions) planted with values chosen here.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit.h"

namespace kit {

// Bob masks per sea state (DS:D97A, words).
void plant_bob_masks(const std::vector<uint16_t>& masks);

// Daylight colours (DS:B420): byte i (0-31) is daylight_colour(i) = 0x40 + i, so phase p's four
// bytes are 0x40 + 4p + k, and on CGA 0x50 + 4p + k.
inline uint8_t daylight_colour(int i) { return static_cast<uint8_t>(0x40 + i); }
void plant_daylight_colours();

// The angle each engine adds to the jet angle (DS:D6B6).
void plant_engine_angles(uint8_t port, uint8_t starboard);

// Sideways water-mark steps (1919:7DBF): row k (0-15), column c (0-15) at 10k + c. Every byte is
// `other` but column `column`'s, which is `value`.
void plant_mark_steps(int column, uint8_t value, uint8_t other = 0);

// Pilot masks per pilot-lamp state 0-3 (DS:B832).
void plant_pilot_masks(uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3);

// The route tables (DS:D68F, DS:D697) per exit direction e: 0 toward +z (the row above, cell - 17),
// 1 toward +x (cell + 1), 2 toward -z (cell + 17), 3 toward -x (cell - 1); the entry looked for in
// the new cell: z byte 4, x byte 4, z byte 124, x byte 124 (a word: low byte x, high byte z, x 0
// meaning "match z").
inline constexpr int16_t ROUTE_EXIT_CELLS[4] = {-17, 1, 17, -1};
inline constexpr uint16_t ROUTE_ENTRIES[4] = {0x0400, 0x0004, 0x7C00, 0x007C};
void plant_route_tables();

}  // namespace kit
