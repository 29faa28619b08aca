// The graphics library's memory layouts: pixel offsets and the row-up steps of each layout.
//
// Offsets are within a page's segment and wrap at 65,536. Rows go upward: every drawing body
// starts at its bottom row and steps one row up at a time.
#pragma once

#include <cstdint>

#include "graphics/gfx.h"
#include "machine/video.h"

namespace kn {

// Bank layouts: the fixed bank sizes and row lengths.
inline constexpr uint16_t TWO_BANK_TOP = 0x2000;
inline constexpr uint16_t TWO_BANK_ROW = 80;
inline constexpr uint16_t FOUR_BANK_TOP = 0x6000;
inline constexpr uint16_t FOUR_BANK_ROW = 160;
inline constexpr uint16_t LINEAR_ROW = 320;

inline uint16_t two_bank_offset(uint16_t x, uint16_t y) {
    return static_cast<uint16_t>((y & 1) * 0x2000 + (y >> 1) * TWO_BANK_ROW + (x >> 2));
}
inline uint16_t four_bank_offset(uint16_t x, uint16_t y) {
    return static_cast<uint16_t>((y & 3) * 0x2000 + (y >> 2) * FOUR_BANK_ROW + (x >> 1));
}
inline uint16_t linear_offset(uint16_t x, uint16_t y) {
    return static_cast<uint16_t>(y * LINEAR_ROW + x);
}
inline uint16_t planar_offset(uint16_t x, uint16_t y, uint16_t row_bytes) {
    return static_cast<uint16_t>(y * row_bytes + (x >> 3));
}

// One row up in a bank layout: the previous bank, or from the first bank to the last bank one row
// group earlier.
inline uint16_t bank_row_up(uint16_t o, uint16_t bank_top, uint16_t row_bytes) {
    if (o >= 0x2000) return static_cast<uint16_t>(o - 0x2000);
    return static_cast<uint16_t>((o | bank_top) - row_bytes);
}

// One register of the EGA graphics controller (index port 3CEh, data port 3CFh).
inline void gfx_gc_set(uint8_t index, uint8_t value) {
    card_out(0x3CE, index);
    card_out(0x3CF, value);
}

}  // namespace kn
