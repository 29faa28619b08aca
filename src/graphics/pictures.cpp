// Drawing decoded pictures (dithered runs on the 4- and 16-colour cards, colour bytes on VGA) and the
// dissolve that copies page 1 onto page 0 one pixel of every 8 x 8 cell per game tick.
#include "graphics/pictures.h"

#include <algorithm>

#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/gfx_layout.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/video.h"

namespace kn {

namespace {

constexpr uint16_t VGA_PAGE_BYTES = 64000;
constexpr uint8_t DISSOLVE_STEPS = 64;
constexpr uint8_t CELL_ROWS = 25;
constexpr uint8_t CELLS_ACROSS = 40;
// Tandy: the divide of a row-table value by 40 keeps its quotient in a byte.
constexpr uint16_t TANDY_ROW_LIMIT = 40 * 256;

// A planar byte written with set/reset `colour` through `mask`.
void planar_put(uint16_t seg, uint16_t off, uint8_t mask, uint8_t colour) {
    gfx_gc_set(GC_SET_RESET, colour);
    gfx_gc_set(GC_BIT_MASK, mask);
    planar_touch(seg, off);
}

// The planar row of picture_hline: pixel (x, y) shows pairs[2k + ((x + y + 1) AND 1)].
void hline_planar(uint16_t seg, uint16_t x1, uint16_t x2, uint16_t y, uint8_t k) {
    const uint16_t row_bytes = ds_gfx_row_bytes.get();
    const uint8_t a = ds_gfx_dither_pairs.byte(static_cast<uint16_t>(2 * k + (y & 1)));
    const uint8_t b = ds_gfx_dither_pairs.byte(static_cast<uint16_t>(2 * k + ((y & 1) ^ 1)));
    auto put = [&](uint16_t off, uint8_t mask) {
        if (a == b) {
            planar_put(seg, off, mask, a);
        } else {
            planar_put(seg, off, static_cast<uint8_t>(mask & 0x55), a);  // the pixels at odd x
            planar_put(seg, off, static_cast<uint8_t>(mask & 0xAA), b);  // the pixels at even x
        }
    };
    planar_span_bytes(planar_offset(x1, y, row_bytes), planar_span(x1, x2), put);
}

// Fills `count` bytes of a VGA page from page offset `at` on, writing only those inside the
// page.
void vga_fill(uint16_t seg, int32_t at, int32_t count, uint8_t colour) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t o = at + i;
        if (o >= 0 && o < VGA_PAGE_BYTES) seg_wr8(seg, static_cast<uint16_t>(o), colour);
    }
}

// Lets the game tick move on from the value it had when the step began.
void wait_tick_after(uint16_t noted) {
    while (ds_tick_count.get() == noted) host_pump();
}

// The 25 x 40 cells of a page: `visit(offset)` for each, `cell_step` bytes apart across and
// `cell_row_step` from one cell row's start to the next, counted down in the scratch bytes.
template <typename Visit>
void for_each_cell(uint16_t start, uint16_t cell_step, uint16_t cell_row_step, Visit visit) {
    uint16_t row_start = start;
    for (ds_scratch_B7E3.set(CELL_ROWS); ds_scratch_B7E3.get() != 0;
         ds_scratch_B7E3.set(static_cast<uint8_t>(ds_scratch_B7E3.get() - 1))) {
        uint16_t o = row_start;
        for (ds_scratch_B7E2.set(CELLS_ACROSS); ds_scratch_B7E2.get() != 0;
             ds_scratch_B7E2.set(static_cast<uint8_t>(ds_scratch_B7E2.get() - 1))) {
            visit(o);
            o = static_cast<uint16_t>(o + cell_step);
        }
        row_start = static_cast<uint16_t>(row_start + cell_row_step);
    }
}

uint8_t rotate_right(uint8_t v, unsigned n) {
    n &= 7;
    return static_cast<uint8_t>((v >> n) | (v << ((8 - n) & 7)));
}
uint8_t rotate_left(uint8_t v, unsigned n) { return rotate_right(v, 8 - (n & 7)); }

void dissolve_vga(uint16_t src, uint16_t dst) {
    for (uint8_t i = 0; i < DISSOLVE_STEPS; ++i) {
        const uint16_t noted = ds_tick_count.get();
        const uint16_t col = ds_dissolve_columns.byte(i);
        const uint16_t row = static_cast<uint16_t>(ds_dissolve_rows.word(i & 7) * 8);
        for_each_cell(static_cast<uint16_t>(col + row), 8, 8 * LINEAR_ROW,
                      [&](uint16_t o) { seg_wr8(dst, o, seg_rd8(src, o)); });
        wait_tick_after(noted);
    }
}

void dissolve_ega(uint16_t src, uint16_t dst) {
    ega_set_reset_setup();
    for (uint8_t i = 0; i < DISSOLVE_STEPS; ++i) {
        const uint8_t col = ds_dissolve_columns.byte(i);
        const uint8_t c = ds_dissolve_ega_masks.byte(col);
        for_each_cell(ds_dissolve_rows.word(i & 7), 1, 8 * 40, [&](uint16_t o) {
            uint8_t planes[4];
            for (int p = 3; p >= 0; --p) {
                gfx_gc_set(GC_READ_MAP, static_cast<uint8_t>(p));
                planes[p] = vmem_read(src, o);
            }
            const uint8_t t = static_cast<uint8_t>(
                (planes[3] & c) | rotate_right(planes[2] & c, 1) | rotate_right(planes[1] & c, 2) |
                rotate_right(planes[0] & c, 3));
            // Port: the DOS game rotated t left by the column alone, which leaves the plane bits in
            // bits 7-4 where set/reset reads bits 3-0: every dissolved pixel came out black. Four
            // more bits of rotation put plane p's bit in bit p.
            gfx_gc_set(GC_SET_RESET, rotate_left(t, (col & 7) + 4u));
            gfx_gc_set(GC_BIT_MASK, c);
            planar_touch(dst, o);
        });
    }
}

}  // namespace

void picture_hline(uint16_t seg, uint16_t x1, uint16_t x2) {
    ds_gfx_rect_x1.set(x1);
    ds_gfx_rect_x2.set(x2);
    const GfxLayout layout = gfx_layout();
    if (layout == GfxLayout::none) return;
    const int16_t y = ds_gfx_pen_y.gets();
    const uint8_t k = ds_gfx_colour.get();
    // Port: the DOS game drew damaged runs wherever they led; pixels outside the page are left
    // alone so that no run writes past the page.
    if (y < 0 || y >= ds_gfx_height.gets()) return;
    const int16_t from = static_cast<int16_t>(x1) < 0 ? int16_t{0} : static_cast<int16_t>(x1);
    const int16_t last_x = static_cast<int16_t>(ds_gfx_width.gets() - 1);
    const int16_t to = static_cast<int16_t>(x2) > last_x ? last_x : static_cast<int16_t>(x2);
    if (from > to) return;
    x1 = static_cast<uint16_t>(from);
    x2 = static_cast<uint16_t>(to);
    const uint16_t row = static_cast<uint16_t>(y);
    switch (layout) {
    case GfxLayout::two_bank: {
        const SpanMasks span = two_bank_span(x1, x2);
        gfx_fill_spans(seg, two_bank_offset(x1, row), 1, span.middle, span.left, span.right,
                       ds_gfx_dither_pairs.byte(static_cast<uint16_t>(2 * k + (row & 1))));
        break;
    }
    case GfxLayout::four_bank: {
        const SpanMasks span = four_bank_span(x1, x2);
        gfx_fill_spans(seg, four_bank_offset(x1, row), 1, span.middle, span.left, span.right,
                       ds_gfx_dither_pairs.byte(static_cast<uint16_t>(2 * k + (row & 1))));
        break;
    }
    case GfxLayout::planar: hline_planar(seg, x1, x2, row, k); break;
    case GfxLayout::linear: {
        const uint16_t o = linear_offset(x1, row);
        for (uint16_t i = 0; i <= x2 - x1; ++i) seg_wr8(seg, static_cast<uint16_t>(o + i), k);
        break;
    }
    case GfxLayout::none: break;
    }
}

void picture_draw(uint16_t runs, int16_t count, uint16_t width) {
    // Port: a width of 0 or less never used a run up and drew for ever; it draws nothing.
    if (static_cast<int16_t>(width) <= 0) return;
    const uint8_t saved_colour = ds_gfx_colour.get();
    const uint16_t saved_y = ds_gfx_pen_y.get();
    const int32_t x0 = ds_gfx_pen_x.gets();
    const int32_t right_edge = x0 + width - 1;
    int32_t x = x0;
    for (int16_t i = 0; i < count; ++i) {
        const uint16_t at = static_cast<uint16_t>(runs + 2 * i);
        ds_gfx_colour.set(ds_rd8(at));
        int32_t length = ds_rd8(static_cast<uint16_t>(at + 1));
        while (length > 0) {
            const int32_t end = std::min(x + length - 1, right_edge);
            picture_hline(ds_gfx_draw_seg.get(), static_cast<uint16_t>(x), static_cast<uint16_t>(end));
            if (end < right_edge) {
                x = end + 1;
                break;
            }
            // The run reached the right edge: it goes on at the left edge of the row above.
            ds_gfx_pen_y.set(static_cast<uint16_t>(ds_gfx_pen_y.get() - 1));
            length -= end - x + 1;
            x = x0;
        }
    }
    ds_gfx_colour.set(saved_colour);
    ds_gfx_pen_y.set(saved_y);
}

void picture_draw_vga(uint16_t runs, uint16_t count, uint16_t row) {
    const uint16_t seg = ds_page_segments.word(ds_draw_page.get());
    // Positions are kept as whole numbers: a page offset below 0 or at 64,000 and over lies outside
    // the page, where the DOS game's 16-bit offsets wrapped. Port: nothing is written there.
    int32_t o = int32_t{LINEAR_ROW} * static_cast<int16_t>(row);
    int32_t x = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t at = static_cast<uint16_t>(runs + 2 * i);
        const uint8_t colour = ds_rd8(at);
        const int32_t length = ds_rd8(static_cast<uint16_t>(at + 1));
        if (x + length <= LINEAR_ROW) {
            vga_fill(seg, o, length, colour);
            o += length;
            x += length;
        } else {
            const int32_t first = LINEAR_ROW - x;
            vga_fill(seg, o, first, colour);
            o = o + first - 2 * LINEAR_ROW;  // the start of the row above
            const int32_t rest = x + length - LINEAR_ROW;
            vga_fill(seg, o, rest, colour);
            o += rest;
            x = rest;
        }
    }
}

void picture_block_draw(FarPtr block, uint16_t pairs, uint16_t x, uint16_t y, uint16_t width) {
    lzw_decode_picture(block, ds_far(ds_picture_buffer));
    gfx_move_to(x, y);
    picture_draw(ds_picture_buffer, static_cast<int16_t>(pairs), width);
}

void picture_block_draw_wide(FarPtr block, uint16_t pairs, uint16_t y) {
    if (on_vga()) {
        lzw_decode_picture(block, ds_far(ds_picture_buffer));
        gfx_move_to(0, y);
        picture_draw_vga(ds_picture_buffer, pairs, y);
    } else {
        picture_block_draw(block, pairs, 0, y, 320);
    }
}

void dissolve_page1_to_0() {
    const uint16_t dst = ds_page_segments.word(0);
    const uint16_t src = ds_page_segments.word(1);
    const uint8_t mode = static_cast<uint8_t>(ds_video_mode.get());
    if (mode >= 14) {
        dissolve_vga(src, dst);
    } else if (mode == 4 || mode == 12) {
        dissolve_packed();
    } else if (mode == 13) {
        dissolve_ega(src, dst);
    } else {
        for (uint8_t i = 0; i < DISSOLVE_STEPS; ++i) {
            const uint16_t noted = ds_tick_count.get();
            const uint8_t col = ds_dissolve_columns.byte(i);
            const uint16_t value = ds_dissolve_rows.word(i & 7);
            if (value >= TANDY_ROW_LIMIT) div_error();
            const uint8_t r = static_cast<uint8_t>(value / 40);
            const uint16_t start = static_cast<uint16_t>(((r / 4) & 1) * FOUR_BANK_ROW + (r & 3) * 0x2000 + col / 2);
            const uint8_t mask = ds_dissolve_tandy_masks.byte(col & 1);
            for_each_cell(start, 4, 2 * FOUR_BANK_ROW, [&](uint16_t o) {
                seg_wr8(dst, o, static_cast<uint8_t>((seg_rd8(src, o) & mask) | (seg_rd8(dst, o) & ~mask)));
            });
            wait_tick_after(noted);
        }
    }
}

void dissolve_packed() {
    const uint16_t dst = ds_page_segments.word(0);
    const uint16_t src = ds_page_segments.word(1);
    for (uint8_t i = 0; i < DISSOLVE_STEPS; ++i) {
        const uint16_t noted = ds_tick_count.get();
        const uint8_t col = ds_dissolve_columns.byte(i);
        const uint8_t mask = ds_dissolve_cga_masks.byte(col & 3);
        const uint16_t value = ds_dissolve_rows.word(i & 7);
        // An odd cell row (bit 3 of r x 40) lies in the second bank: (r / 2) x 80 + 2000h.
        const uint16_t row = (value & 8) ? static_cast<uint16_t>(value + 8152) : value;
        for_each_cell(static_cast<uint16_t>(row + col / 4), 2, 4 * TWO_BANK_ROW, [&](uint16_t o) {
            seg_wr8(dst, o, static_cast<uint8_t>((seg_rd8(src, o) & mask) | (seg_rd8(dst, o) & ~mask)));
        });
        wait_tick_after(noted);
    }
}

}  // namespace kn
