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

// The bytes of one row's span from x1 to x2 in a layout of 8 (planar), 4 (two banks) or 2 (four
// banks) pixels a byte: the whole bytes between its first and its last byte (below 0 when the
// span lies in one byte), the pixels it takes of its first byte (from x1 on) and of its last
// (up to x2).
struct SpanMasks {
    int16_t middle;
    uint8_t left;
    uint8_t right;
};
inline SpanMasks planar_span(uint16_t x1, uint16_t x2) {
    return {static_cast<int16_t>((x2 >> 3) - (x1 >> 3) - 1), static_cast<uint8_t>(0xFF >> (x1 & 7)),
            static_cast<uint8_t>(static_cast<int8_t>(0x80) >> (x2 & 7))};
}
inline SpanMasks two_bank_span(uint16_t x1, uint16_t x2) {
    return {static_cast<int16_t>((x2 >> 2) - (x1 >> 2) - 1), static_cast<uint8_t>(0xFF >> (2 * (x1 & 3))),
            static_cast<uint8_t>(static_cast<int8_t>(0xC0) >> (2 * (x2 & 3)))};
}
inline SpanMasks four_bank_span(uint16_t x1, uint16_t x2) {
    return {static_cast<int16_t>((x2 >> 1) - (x1 >> 1) - 1), static_cast<uint8_t>((x1 & 1) ? 0x0F : 0xFF),
            static_cast<uint8_t>((x2 & 1) ? 0xFF : 0xF0)};
}

// One planar byte through the latches: the read loads them, the write stores the set/reset colour
// (write mode 0) or the latches (write mode 1) into the pixels the bit mask selects and the
// latches into the others.
inline void planar_touch(uint16_t seg, uint16_t off) { vmem_write(seg, off, vmem_read(seg, off)); }

// Walks a planar span from offset o as the library writes it: put(offset, mask) for the first
// byte (holding both ends when the span lies in one byte), for each whole byte (mask FFh), and
// for the last byte (mask 0 when the span lies in one byte).
template <class Put>
void planar_span_bytes(uint16_t o, const SpanMasks& span, Put put) {
    const bool one_byte = span.middle < 0;
    put(o++, static_cast<uint8_t>(one_byte ? span.left & span.right : span.left));
    for (int16_t i = 0; i < span.middle; ++i) put(o++, uint8_t{0xFF});
    put(o, static_cast<uint8_t>(one_byte ? 0 : span.right));
}

// One register of the EGA graphics controller.
inline constexpr uint16_t PORT_GC_INDEX = 0x3CE;
inline constexpr uint16_t PORT_GC_DATA = 0x3CF;
inline void gfx_gc_set(uint8_t index, uint8_t value) {
    card_out(PORT_GC_INDEX, index);
    card_out(PORT_GC_DATA, value);
}

// The EGA sequencer's map mask: the planes a write reaches.
inline constexpr uint16_t PORT_SEQ_INDEX = 0x3C4;
inline constexpr uint16_t PORT_SEQ_DATA = 0x3C5;
inline void ega_map_mask(uint8_t planes) {
    card_out(PORT_SEQ_INDEX, SEQ_MAP_MASK);
    card_out(PORT_SEQ_DATA, planes);
}

// The EGA prepared for drawing in the set/reset colour: all four planes, write mode 0, set/reset
// on every plane, replace without rotation. The bit mask is left as it stands.
inline void ega_set_reset_setup() {
    ega_map_mask(0x0F);
    gfx_gc_set(GC_MODE, 0);
    gfx_gc_set(GC_ENABLE_SET_RESET, 0x0F);
    gfx_gc_set(GC_ROTATE, 0);
}

}  // namespace kn
