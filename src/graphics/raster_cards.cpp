// The span routines of the primitive rasteriser on each card: the rows of a flat part or a line
// stepped in 9.7 fixed point, each run clipped to the window and filled in the card's layout.
#include <cstdint>

#include "graphics/gfx_layout.h"
#include "graphics/raster.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

enum class Card : uint8_t { vga, ega, cga, tandy };

constexpr uint16_t VGA_WINDOW_FIRST = 0x5000;  // offsets of the window's rows on VGA
constexpr uint16_t VGA_WINDOW_LAST = 0x9FFF;
constexpr uint16_t VGA_ROW = 320;
constexpr uint16_t VGA_COLUMN_40 = 40;

// A run of the window row: start column and pixel count (0 and 1 both draw one pixel).
struct Run {
    uint16_t start;
    uint16_t count;
};

// Clips a run from 9-bit column l to the window; false when nothing of it is left.
bool clip_run(uint16_t l, int16_t count, Run& run) {
    if (l >= 256 && l < 384) return false;
    if (l >= 384) {
        count = static_cast<int16_t>(count + l - 512);
        if (count < 0) return false;
        l = 0;
    }
    if (l + count >= 256) count = static_cast<int16_t>(256 - l);
    run = {l, static_cast<uint16_t>(count)};
    return true;
}

// Where a span routine stands with the row it is at: drawn, stepped over, or at the end.
enum class RowFate : uint8_t { draw, step_over, end };

template <Card C>
RowFate row_fate(uint8_t row, uint16_t vga_offset) {
    if constexpr (C == Card::vga) {
        if (vga_offset < VGA_WINDOW_FIRST) return RowFate::step_over;
        return vga_offset > VGA_WINDOW_LAST ? RowFate::end : RowFate::draw;
    } else {
        if (row >= 64 && row <= 127) return RowFate::draw;
        // EGA steps over every row outside the window; CGA and Tandy end below it.
        if constexpr (C != Card::ega) {
            if (row >= 128 && row <= 191) return RowFate::end;
        }
        return RowFate::step_over;
    }
}

// The colour byte the card's runs take; EGA loads set/reset with it.
template <Card C>
uint8_t routine_colour() {
    const uint8_t colour = static_cast<uint8_t>(ds_colour_word.get());
    if constexpr (C == Card::ega) {
        gfx_gc_set(GC_SET_RESET, colour);
        return colour;
    } else if constexpr (C == Card::cga) {
        return ds_cga_fill.byte(colour & 3);
    } else if constexpr (C == Card::tandy) {
        return ds_tandy_fill.byte(colour & 15);
    } else {
        return colour;
    }
}

template <Card C>
void fill_run(uint16_t seg, uint8_t row, uint16_t vga_offset, Run run, uint8_t fill) {
    if constexpr (C == Card::vga) {
        const uint16_t word = ds_colour_word.get();
        const uint16_t at = static_cast<uint16_t>(vga_offset + run.start);
        if (run.count <= 1) {
            seg_wr8(seg, at, static_cast<uint8_t>(word));
            return;
        }
        for (uint16_t i = 0; i < run.count; ++i)
            seg_wr8(seg, static_cast<uint16_t>(at + i), static_cast<uint8_t>((i & 1) ? word >> 8 : word));
    } else {
        const uint16_t offset = ds_window_rows.get(static_cast<uint16_t>(row - 64));
        if constexpr (C == Card::ega) span_ega_run(seg, offset, run.start, run.count, fill);
        else if constexpr (C == Card::cga) span_cga_run(seg, offset, run.start, run.count, fill);
        else span_tandy_run(seg, offset, run.start, run.count, fill);
    }
}

// One step down: the row, its VGA offset and the rows left.
bool next_row(uint8_t& row, uint16_t& vga_offset) {
    row = static_cast<uint8_t>(row + 1);
    ds_edge_row.set(row);
    vga_offset = static_cast<uint16_t>(vga_offset + VGA_ROW);
    const uint8_t left = static_cast<uint8_t>(ds_scratch_B7E2.get() - 1);
    ds_scratch_B7E2.set(left);
    return left != 0;
}

// The rows from ds_edge_row down as the card stands with each: `row_step(row, vga_offset, draw)`
// draws the row when `draw` and steps the edges; the walk ends at the card's end or the last row.
template <Card C, typename RowStep>
void walk_rows(RowStep row_step) {
    uint8_t row = ds_edge_row.get();
    uint16_t offset = static_cast<uint16_t>(row * VGA_ROW + VGA_COLUMN_40);
    do {
        const RowFate fate = row_fate<C>(row, offset);
        if (fate == RowFate::end) return;
        row_step(row, offset, fate == RowFate::draw);
    } while (next_row(row, offset));
}

template <Card C>
void span_triangle(uint16_t seg) {
    const uint8_t fill = routine_colour<C>();
    walk_rows<C>([&](uint8_t row, uint16_t offset, bool draw) {
        if (draw) {
            const uint16_t l = ds_edge_left_x.get() >> 7;
            const uint16_t r = ds_edge_right_x.get() >> 7;
            Run run;
            if (clip_run(l, static_cast<int16_t>((r - l) & 0xFF), run)) fill_run<C>(seg, row, offset, run, fill);
        }
        ds_edge_left_x.set(static_cast<uint16_t>(ds_edge_left_x.get() - ds_edge_left_step.get()));
        ds_edge_right_x.set(static_cast<uint16_t>(ds_edge_right_x.get() - ds_edge_right_step.get()));
    });
}

template <Card C>
void span_line(uint16_t seg) {
    const uint8_t fill = routine_colour<C>();
    walk_rows<C>([&](uint8_t row, uint16_t offset, bool draw) {
        const uint16_t step = ds_edge_left_step.get();
        if (draw) {
            // This row's column and the next row's: the run between them.
            const uint16_t p = static_cast<uint16_t>(ds_edge_left_x.get() + 64);
            const uint16_t c1 = p >> 7;
            const uint16_t c2 = static_cast<uint16_t>(p - step) >> 7;
            const uint16_t d = (c2 - c1) & 0x1FF;
            uint16_t start = c1;
            uint16_t count = d;
            if (d >= 256) {
                start = c2;
                count = (c1 - c2) & 0xFF;
            }
            Run run;
            if (clip_run(start, static_cast<int16_t>(count), run)) {
                // The other cards' line routines make a run of 0 a run of 1: the same one pixel.
                if (C != Card::vga && run.count == 0) run.count = 1;
                fill_run<C>(seg, row, offset, run, fill);
            }
        }
        ds_edge_left_x.set(static_cast<uint16_t>(ds_edge_left_x.get() - step));
        // The last row draws one column in the line's direction.
        if (ds_scratch_B7E2.get() == 2 && step != 0)
            ds_edge_left_step.set(static_cast<int16_t>(step) < 0 ? static_cast<uint16_t>(0 - 128) : 128);
    });
}

// The partial-byte masks of a run from `first` to `last` inclusive, pixels per byte given by the
// shift; the offsets of the two end bytes.
struct RunBytes {
    uint16_t first_byte;
    uint16_t last_byte;
    uint16_t first_pixel;
    uint16_t last_pixel;
};

RunBytes run_bytes(uint16_t row_offset, uint16_t start, uint16_t count, unsigned shift) {
    const uint16_t n = count <= 1 ? 1 : count;
    const uint16_t last = static_cast<uint16_t>(start + n - 1);
    const uint16_t mask = static_cast<uint16_t>((1u << shift) - 1);
    return {static_cast<uint16_t>(row_offset + (start >> shift)), static_cast<uint16_t>(row_offset + (last >> shift)),
            static_cast<uint16_t>(start & mask), static_cast<uint16_t>(last & mask)};
}

// An EGA byte through the bit mask, after a latch read.
void ega_masked(uint16_t seg, uint16_t offset, uint8_t mask, uint8_t fill) {
    gfx_gc_set(GC_BIT_MASK, mask);
    vmem_read(seg, offset);
    vmem_write(seg, offset, fill);
}

// A byte of packed pixels (CGA two bits a pixel, Tandy a nibble): the pixels of the mask take the
// fill's bits, the others keep theirs.
void cga_tandy_merge(uint16_t seg, uint16_t offset, uint8_t mask, uint8_t fill) {
    const uint8_t old = seg_rd8(seg, offset);
    seg_wr8(seg, offset, static_cast<uint8_t>((old & ~mask) | (fill & mask)));
}

// A run on a card of several pixels a byte (EGA eight, CGA four): the end bytes through their
// partial masks, the whole bytes between them written as they stand.
template <Card C>
void byte_run(uint16_t seg, uint16_t row_offset, uint16_t start, uint16_t count, uint8_t fill) {
    static_assert(C == Card::ega || C == Card::cga);
    constexpr bool EGA = C == Card::ega;
    const RunBytes run = run_bytes(row_offset, start, count, EGA ? 3 : 2);
    const uint8_t left = (EGA ? ds_ega_left_masks : ds_cga_left_masks).byte(run.first_pixel);
    const uint8_t right = (EGA ? ds_ega_right_masks : ds_cga_right_masks).byte(run.last_pixel);
    const auto masked = EGA ? ega_masked : cga_tandy_merge;
    if (run.first_byte == run.last_byte) {
        masked(seg, run.first_byte, static_cast<uint8_t>(left & right), fill);
        return;
    }
    masked(seg, run.first_byte, left, fill);
    if constexpr (EGA) gfx_gc_set(GC_BIT_MASK, 0xFF);
    for (uint16_t o = static_cast<uint16_t>(run.first_byte + 1); o != run.last_byte; ++o) {
        if constexpr (EGA) vmem_write(seg, o, fill);
        else seg_wr8(seg, o, fill);
    }
    masked(seg, run.last_byte, right, fill);
}

}  // namespace

void span_vga_a(uint16_t segment) { span_triangle<Card::vga>(segment); }
void span_vga_b(uint16_t segment) { span_line<Card::vga>(segment); }
void span_ega_a(uint16_t segment) { span_triangle<Card::ega>(segment); }
void span_ega_b(uint16_t segment) { span_line<Card::ega>(segment); }
void span_cga_a(uint16_t segment) { span_triangle<Card::cga>(segment); }
void span_cga_b(uint16_t segment) { span_line<Card::cga>(segment); }
void span_tandy_a(uint16_t segment) { span_triangle<Card::tandy>(segment); }
void span_tandy_b(uint16_t segment) { span_line<Card::tandy>(segment); }

void span_ega_run(uint16_t segment, uint16_t row_offset, uint16_t start, uint16_t count, uint8_t fill) {
    byte_run<Card::ega>(segment, row_offset, start, count, fill);
}

void span_cga_run(uint16_t segment, uint16_t row_offset, uint16_t start, uint16_t count, uint8_t fill) {
    byte_run<Card::cga>(segment, row_offset, start, count, fill);
}

void span_tandy_run(uint16_t segment, uint16_t row_offset, uint16_t start, uint16_t count, uint8_t fill) {
    const uint16_t end = static_cast<uint16_t>(start + (count <= 1 ? 1 : count));
    uint16_t c = start;
    // An odd start column is the low nibble of its byte; an odd end leaves the high nibble.
    if (c & 1) {
        cga_tandy_merge(segment, static_cast<uint16_t>(row_offset + (c >> 1)), 0x0F, fill);
        ++c;
    }
    for (; static_cast<uint16_t>(end - c) >= 2; c = static_cast<uint16_t>(c + 2))
        seg_wr8(segment, static_cast<uint16_t>(row_offset + (c >> 1)), fill);
    if (c != end) cga_tandy_merge(segment, static_cast<uint16_t>(row_offset + (c >> 1)), 0xF0, fill);
}

}  // namespace kn
