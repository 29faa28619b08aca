// Helpers shared by the game logic and the station screens: packed-BCD arithmetic for scores,
// statistics and the mission clock.
#pragma once

#include <cstdint>

namespace kn {

// ---- Packed BCD: four decimal digits, one per nibble, thousands in bits 12-15.

// Thousands x 1000 + hundreds x 100 + tens x 10 + units, each nibble taken as 0-15.
uint16_t bcd_to_bin(uint16_t bcd);
// The last four decimal digits of n.
uint16_t bin_to_bcd(uint16_t n);
// a + 1; 9999 stays 9999.
uint16_t bcd_inc(uint16_t a);
// a + b, at most 9999.
uint16_t bcd_add(uint16_t a, uint16_t b);

}  // namespace kn
