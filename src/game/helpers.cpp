// Helpers shared by the game logic: packed-BCD arithmetic.
#include "game/helpers.h"

namespace kn {

namespace {
constexpr uint16_t BCD_MAX = 9999;
}  // namespace

uint16_t bcd_to_bin(uint16_t bcd) {
    return static_cast<uint16_t>(((bcd >> 12) & 15) * 1000 + ((bcd >> 8) & 15) * 100 +
                                 ((bcd >> 4) & 15) * 10 + (bcd & 15));
}

uint16_t bin_to_bcd(uint16_t n) {
    return static_cast<uint16_t>(((n / 1000) % 10) << 12 | ((n / 100) % 10) << 8 |
                                 ((n / 10) % 10) << 4 | (n % 10));
}

uint16_t bcd_inc(uint16_t a) {
    const uint16_t n = bcd_to_bin(a);
    return bin_to_bcd(n == BCD_MAX ? BCD_MAX : static_cast<uint16_t>(n + 1));
}

uint16_t bcd_add(uint16_t a, uint16_t b) {
    const uint32_t sum = uint32_t{bcd_to_bin(a)} + bcd_to_bin(b);
    return bin_to_bcd(static_cast<uint16_t>(sum < BCD_MAX ? sum : BCD_MAX));
}

}  // namespace kn
