// Rectangle fills, clipped fills and the copies between pages, per memory layout.
#include <algorithm>

#include "graphics/gfx_draw.h"
#include "graphics/gfx_layout.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

// Where a copy-page copy of the bank layouts takes or puts the displayed picture.
constexpr uint16_t DISPLAY_BUFFER_SEG = 0xB800;

// Merges bit by bit: mask bits of 1 take the colour, mask bits of 0 keep the old byte. Old 0xE4
// with colour 0x55 and mask 0x0F gives 0xE5; a mask of 0 hands the old byte back.
uint8_t blend(uint8_t old, uint8_t colour, uint8_t mask) {
    return static_cast<uint8_t>((old & ~mask) | (colour & mask));
}

// Takes no colour argument, and gfx_fill_rect passes none on; the loop supplies just a bit mask
// and an address for each byte. Rows run from y2 upward.
void fill_planar(uint16_t x1, uint16_t x2, uint16_t y2, uint16_t rows) {
    const uint16_t seg = ds_gfx_draw_seg.get();
    const uint16_t row_bytes = ds_gfx_row_bytes.get();
    const SpanMasks span = planar_span(x1, x2);
    uint16_t o = planar_offset(x1, y2, row_bytes);
    for (uint16_t r = 0; r < rows; ++r) {
        planar_span_bytes(o, span, [seg](uint16_t at, uint8_t mask) {
            // The mask has to be in the graphics controller before the byte is touched, because it
            // decides which of the eight pixels the write may change.
            gfx_gc_set(GC_BIT_MASK, mask);
            planar_touch(seg, at);
        });
        o = static_cast<uint16_t>(o - row_bytes);
    }
}

void fill_linear(uint16_t x1, uint16_t x2, uint16_t y2, uint16_t rows) {
    const uint16_t seg = ds_gfx_draw_seg.get();
    const uint8_t colour = ds_gfx_colour.get();
    // Both end columns are included: 10 to 12 gives 3 bytes at one byte a pixel. The subtraction
    // is unsigned, so x1 must not lie right of x2, or the count wraps to a huge one.
    const uint16_t count = static_cast<uint16_t>(x2 - x1 + 1);
    uint16_t o = linear_offset(x1, y2);
    for (uint16_t r = 0; r < rows; ++r) {
        for (uint16_t i = 0; i < count; ++i) seg_wr8(seg, static_cast<uint16_t>(o + i), colour);
        o = static_cast<uint16_t>(o - LINEAR_ROW);
    }
}

// The row-up step the copies of the bank layouts take, chosen by the bank top of the mode.
uint16_t copy_row_up(uint16_t o) {
    // Any bank top other than FOUR_BANK_TOP counts as two banks. That suffices here, as the one
    // caller runs in the bank layouts alone.
    const uint16_t top = ds_gfx_bank_top.get();
    if (top == FOUR_BANK_TOP) return bank_row_up(o, FOUR_BANK_TOP, FOUR_BANK_ROW);
    return bank_row_up(o, TWO_BANK_TOP, TWO_BANK_ROW);
}

// A copy with the same offsets on both sides, from row y2 upward, in a bank layout.
void copy_bank_same_place(uint16_t x1, uint16_t x2, uint16_t y2, uint16_t rows, uint16_t dst_seg,
                          uint16_t src_seg) {
    uint16_t o;
    uint16_t count;
    if (gfx_layout() == GfxLayout::two_bank) {
        o = two_bank_offset(x1, y2);
        // Counts the bytes touched, four pixels to each, not the pixels. Columns 3 to 4 straddle
        // two bytes, so both are copied whole and columns 0 to 7 arrive with them.
        count = static_cast<uint16_t>((x2 >> 2) - (x1 >> 2) + 1);
    } else {
        o = four_bank_offset(x1, y2);
        // The same count at two pixels a byte: columns 3 to 4 copy two bytes, which hold columns 2
        // to 5.
        count = static_cast<uint16_t>((x2 >> 1) - (x1 >> 1) + 1);
    }
    for (uint16_t r = 0; r < rows; ++r) {
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t p = static_cast<uint16_t>(o + i);
            seg_wr8(dst_seg, p, seg_rd8(src_seg, p));
        }
        o = copy_row_up(o);
    }
}

void copy_linear_same_place(uint16_t x1, uint16_t x2, uint16_t y2, uint16_t rows, uint16_t dst_seg,
                            uint16_t src_seg) {
    const uint16_t count = static_cast<uint16_t>(x2 - x1 + 1);
    uint16_t o = linear_offset(x1, y2);
    for (uint16_t r = 0; r < rows; ++r) {
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t p = static_cast<uint16_t>(o + i);
            seg_wr8(dst_seg, p, seg_rd8(src_seg, p));
        }
        o = static_cast<uint16_t>(o - LINEAR_ROW);
    }
}

// Keeps a rectangle's columns and top row where the library keeps them; its row count.
uint16_t keep_rect(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2) {
    ds_gfx_rect_x1.set(x1);
    ds_gfx_rect_x2.set(x2);
    ds_gfx_rect_y1.set(y1);
    // Top and bottom rows both count, so 10 to 12 is 3 rows. y2 itself is not stored; callers pass
    // it on as the row where the work starts.
    return static_cast<uint16_t>(y2 - y1 + 1);
}

// Both copy-page copies: `to_copy_page` chooses the direction.
void copy_with_copy_page(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2, bool to_copy_page) {
    const GfxLayout layout = gfx_layout();
    // Leaves before keep_rect, so the stored rectangle stays as it was when there is no layout to
    // copy in.
    if (layout == GfxLayout::none) return;
    const uint16_t rows = keep_rect(x1, x2, y1, y2);
    // The bank layouts copy to and from the display buffer; the others to and from the draw page.
    const bool banks = layout == GfxLayout::two_bank || layout == GfxLayout::four_bank;
    const uint16_t screen_seg = banks ? DISPLAY_BUFFER_SEG : ds_gfx_draw_seg.get();
    const uint16_t copy_seg = ds_gfx_copy_seg.get();
    const uint16_t dst = to_copy_page ? copy_seg : screen_seg;
    const uint16_t src = to_copy_page ? screen_seg : copy_seg;
    switch (layout) {
    case GfxLayout::two_bank:
    case GfxLayout::four_bank: copy_bank_same_place(x1, x2, y2, rows, dst, src); break;
    case GfxLayout::planar: gfx_copy_rect_planar(x1, x2, y2, rows, dst, src); break;
    case GfxLayout::linear: copy_linear_same_place(x1, x2, y2, rows, dst, src); break;
    case GfxLayout::none: break;
    }
}

}  // namespace

// Fills rows upward from `start`, each as a masked left byte, `middle` whole bytes and a masked
// right byte. With middle 3 the left byte is at o, the whole ones at o + 1 to o + 3 and the right
// one at o + 4; with 0 the two end bytes are neighbours.
void gfx_fill_spans(uint16_t seg, uint16_t start, uint16_t rows, int16_t middle, uint8_t left_mask,
                    uint8_t right_mask, uint8_t colour_byte) {
    // A negative middle means both ends fall in the same byte, so only pixels inside both masks
    // may change: 0x3F and 0xFC leave 0x3C. Clearing the right mask makes the later write at o + 1
    // put back the value it read.
    if (middle < 0) {
        left_mask &= right_mask;
        right_mask = 0;
    }
    const uint16_t whole = middle > 0 ? static_cast<uint16_t>(middle) : 0;
    uint16_t o = start;
    for (uint16_t r = 0; r < rows; ++r) {
        seg_wr8(seg, o, blend(seg_rd8(seg, o), colour_byte, left_mask));
        for (uint16_t i = 1; i <= whole; ++i) seg_wr8(seg, static_cast<uint16_t>(o + i), colour_byte);
        const uint16_t last = static_cast<uint16_t>(o + whole + 1);
        seg_wr8(seg, last, blend(seg_rd8(seg, last), colour_byte, right_mask));
        // Rows of a bank layout are not evenly spaced in memory, so the step up goes through
        // bank_row_up instead of a plain subtraction.
        o = bank_row_up(o, ds_gfx_bank_top.get(), ds_gfx_row_bytes.get());
    }
}

void gfx_copy_rect_planar(uint16_t x1, uint16_t x2, uint16_t y2, uint16_t rows, uint16_t dst_seg,
                          uint16_t src_seg) {
    const uint16_t row_bytes = ds_gfx_row_bytes.get();
    const uint16_t count = static_cast<uint16_t>((x2 >> 3) - (x1 >> 3) + 1);
    // In write mode 1 a read loads the latches with all four planes and the next write stores
    // them, ignoring the processor's byte. Each read must therefore come directly before its
    // write. Whole bytes move, so columns 5 to 9 carry columns 0 to 15.
    gfx_gc_set(GC_MODE, 1);
    uint16_t o = planar_offset(x1, y2, row_bytes);
    for (uint16_t r = 0; r < rows; ++r) {
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t p = static_cast<uint16_t>(o + i);
            vmem_write(dst_seg, p, vmem_read(src_seg, p));
        }
        o = static_cast<uint16_t>(o - row_bytes);
    }
    // Back to write mode 0; otherwise later drawing would store stale latches instead of its own
    // data.
    gfx_gc_set(GC_MODE, 0);
}

void gfx_fill_rect(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2) {
    const GfxLayout layout = gfx_layout();
    if (layout == GfxLayout::none) return;
    const uint16_t rows = keep_rect(x1, x2, y1, y2);
    const uint8_t colour = ds_gfx_colour.get();
    switch (layout) {
    case GfxLayout::two_bank: {
        const SpanMasks span = two_bank_span(x1, x2);
        // Multiplying by 0x55 repeats the two-bit colour in all four pixels of the byte: colour 2
        // becomes 0xAA.
        gfx_fill_spans(ds_gfx_draw_seg.get(), two_bank_offset(x1, y2), rows, span.middle, span.left, span.right,
                       static_cast<uint8_t>((colour & 3) * 0x55));
        break;
    }
    case GfxLayout::four_bank: {
        const SpanMasks span = four_bank_span(x1, x2);
        // Multiplying by 0x11 puts the colour in both nibbles: 5 becomes 0x55. The colour is not
        // masked here, so this holds for 0 to 15.
        gfx_fill_spans(ds_gfx_draw_seg.get(), four_bank_offset(x1, y2), rows, span.middle, span.left, span.right,
                       static_cast<uint8_t>(colour * 0x11));
        break;
    }
    case GfxLayout::planar: fill_planar(x1, x2, y2, rows); break;
    case GfxLayout::linear: fill_linear(x1, x2, y2, rows); break;
    case GfxLayout::none: break;
    }
}

void gfx_fill_rect_clipped(int16_t x1, int16_t x2, int16_t y1, int16_t y2) {
    const int16_t x_max = ds_gfx_clip_x_max.gets();
    const int16_t x_min = ds_gfx_clip_x_min.gets();
    const int16_t y_max = ds_gfx_clip_y_max.gets();
    const int16_t y_min = ds_gfx_clip_y_min.gets();
    // The limits are inclusive, so a rectangle that just meets one still draws. This test must
    // precede the clamping: with a left limit of 0, columns -10 to -5 would otherwise clamp to 0
    // and -5, and -5 would become 65531 in the unsigned call.
    if (x1 > x_max || x2 < x_min || y1 > y_max || y2 < y_min) return;
    gfx_fill_rect(static_cast<uint16_t>(std::max(x1, x_min)), static_cast<uint16_t>(std::min(x2, x_max)),
                  static_cast<uint16_t>(std::max(y1, y_min)), static_cast<uint16_t>(std::min(y2, y_max)));
}

// Source and destination share the same coordinates; the picture lands on the draw page, or in the
// display buffer for the bank layouts.
void gfx_copy_rect_from_copy_page(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2) {
    copy_with_copy_page(x1, x2, y1, y2, false);
}

void gfx_copy_rect_to_copy_page(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2) {
    copy_with_copy_page(x1, x2, y1, y2, true);
}

// Copies between numbered pages. (dx, dy) is the bottom left corner of the target, since dy is
// paired with y2: rows 10 to 19 with dy 50 land on rows 41 to 50. Bytes are moved without shifting
// pixels inside them, so in the packed layouts x1 and dx should have the same position within a
// byte. Working from the bottom row up lets an overlapping move straight down one page read each
// row before it is overwritten.
void gfx_copy_rect(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2, uint16_t dx, uint16_t dy,
                   uint16_t src, uint16_t dst) {
    const GfxLayout layout = gfx_layout();
    if (layout == GfxLayout::none) return;
    ds_gfx_rect_x1.set(dx);
    ds_gfx_rect_dy.set(dy);
    const uint16_t rows = static_cast<uint16_t>(y2 - y1 + 1);

    if (layout == GfxLayout::planar) {
        // Every planar page lies in video memory, one page size after the other.
        const uint16_t paragraphs = static_cast<uint16_t>(ds_gfx_page_size.get() >> 4);
        const uint16_t base = ds_gfx_base_seg.get();
        // Segments count in 16-byte paragraphs: a page size of 0x2000 is 0x200 paragraphs, so page
        // 1 starts 0x200 above the base segment.
        const uint16_t src_seg = static_cast<uint16_t>(base + src * paragraphs);
        const uint16_t dst_seg = static_cast<uint16_t>(base + dst * paragraphs);
        const uint16_t row_bytes = ds_gfx_row_bytes.get();
        const uint16_t count = static_cast<uint16_t>((x2 >> 3) - (x1 >> 3) + 1);
        uint16_t s = planar_offset(x1, y2, row_bytes);
        uint16_t d = planar_offset(dx, dy, row_bytes);
        gfx_gc_set(GC_MODE, 1);
        for (uint16_t r = 0; r < rows; ++r) {
            for (uint16_t i = 0; i < count; ++i)
                vmem_write(dst_seg, static_cast<uint16_t>(d + i),
                           vmem_read(src_seg, static_cast<uint16_t>(s + i)));
            s = static_cast<uint16_t>(s - row_bytes);
            d = static_cast<uint16_t>(d - row_bytes);
        }
        gfx_gc_set(GC_MODE, 0);
        return;
    }

    // Outside the planar layout the pages need not be evenly spaced, so their segments are looked
    // up by page number.
    const uint16_t src_seg = ds_gfx_page_segments.word(src);
    const uint16_t dst_seg = ds_gfx_page_segments.word(dst);
    uint16_t count;
    uint16_t s;
    uint16_t d;
    if (layout == GfxLayout::two_bank) {
        count = static_cast<uint16_t>((x2 >> 2) - (x1 >> 2) + 1);
        s = two_bank_offset(x1, y2);
        d = two_bank_offset(dx, dy);
    } else if (layout == GfxLayout::four_bank) {
        count = static_cast<uint16_t>((x2 >> 1) - (x1 >> 1) + 1);
        s = four_bank_offset(x1, y2);
        d = four_bank_offset(dx, dy);
    } else {
        count = static_cast<uint16_t>(x2 - x1 + 1);
        s = linear_offset(x1, y2);
        d = linear_offset(dx, dy);
    }
    const uint16_t top = ds_gfx_bank_top.get();
    const uint16_t row_bytes = ds_gfx_row_bytes.get();
    for (uint16_t r = 0; r < rows; ++r) {
        for (uint16_t i = 0; i < count; ++i)
            seg_wr8(dst_seg, static_cast<uint16_t>(d + i), seg_rd8(src_seg, static_cast<uint16_t>(s + i)));
        // Source and destination step separately because y2 and dy may lie in different banks and
        // so wrap on different rows. The linear layout takes the last branch, a plain subtraction
        // of the row length.
        if (top == FOUR_BANK_TOP) {
            s = bank_row_up(s, FOUR_BANK_TOP, FOUR_BANK_ROW);
            d = bank_row_up(d, FOUR_BANK_TOP, FOUR_BANK_ROW);
        } else if (top == TWO_BANK_TOP) {
            s = bank_row_up(s, TWO_BANK_TOP, TWO_BANK_ROW);
            d = bank_row_up(d, TWO_BANK_TOP, TWO_BANK_ROW);
        } else {
            s = static_cast<uint16_t>(s - row_bytes);
            d = static_cast<uint16_t>(d - row_bytes);
        }
    }
}

}  // namespace kn
