// Sprite placement and blitting: a cached sprite record is drawn into the 3D window of page 1
// (page rows 64-127, columns 40-295) at its entry's column, standing at its depth below the
// horizon, part 2 on top of part 1; colour 0 is transparent. One row copier per card.
#include "graphics/sprites.h"

#include "graphics/gfx_layout.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

constexpr int WINDOW_LEFT = 40;   // page column of window column 0
constexpr int WINDOW_RIGHT = 296; // page column after the window
constexpr int ROW_OFFSET = 48;    // page row = start row + 48 (start row 16 is window row 0)
constexpr int WINDOW_END = 128;   // the page row below the window
constexpr uint8_t MAX_COUNTS = 24;

uint16_t render_page() { return ds_page_segments.word(1); }

// The page column of the part's first drawn pixel.
int first_column() {
    if (ds_blit_cut.get() != 0) return WINDOW_LEFT;
    return 2 * ds_scratch_B7F7.get() + ds_blit_odd.get();
}

// Walks the displayed rows from `start_row`, handing each page row and source row start to `row`;
// the current stored row's repeats count down, then the source moves to the next stored row.
template <typename RowFn>
void copy_rows(uint8_t start_row, uint16_t pixels, RowFn row) {
    const uint16_t seg = ds_blit_seg.get();
    uint16_t src = static_cast<uint16_t>(pixels + ds_blit_cut.get());
    int page_row = start_row + ROW_OFFSET;
    for (;;) {
        row(page_row, src);
        ++page_row;
        ds_blit_repeats.set(static_cast<uint8_t>(ds_blit_repeats.get() - 1));
        if (ds_blit_repeats.get() == 0) {
            const uint8_t part_width = ds_shot_elevation.get();  // the sprite drawer keeps the part's width here
            src = static_cast<uint16_t>(src + part_width);
            ds_sprite_count_pos.set(static_cast<uint16_t>(ds_sprite_count_pos.get() + 1));
            ds_blit_repeats.set(seg_rd8(seg, ds_sprite_count_pos.get()));
        }
        ds_scratch_B7F9.set(static_cast<uint8_t>(ds_scratch_B7F9.get() - 1));
        if (ds_scratch_B7F9.get() == 0 || page_row >= WINDOW_END) break;
    }
}

}  // namespace

void blit_record(uint16_t entry) {
    if (ds_sprite_type.get() == 57) return;
    const uint8_t slot = ds_sprite_slot.get();
    const uint16_t seg = slot < SPRITE_FIRST_HIGH_SLOT ? ds_sprite_seg_low.get() : ds_sprite_seg_high.get();
    ds_blit_seg.set(seg);
    const uint16_t off = cs_sprite_offsets.word(static_cast<uint16_t>(slot - 1));
    auto rec = [&](uint16_t i) { return seg_rd8(seg, static_cast<uint16_t>(off + i)); };

    const uint8_t width1 = rec(3);
    const uint8_t rows1 = rec(4);
    if (width1 == 0 || rows1 == 0) return;
    ds_shot_elevation.set(width1);  // the part's width, kept in the shot's elevation byte
    ds_scratch_B7F9.set(rows1);
    ds_blit_stacked.set(rows1);
    ds_scratch_B7F7.set(ds_visible_column.byte(entry));
    ds_blit_odd.set((ds_visible_sector.byte(entry) >> 2) & 1);
    ds_sprite_count_pos.set(static_cast<uint16_t>(off + SPRITE_RECORD_COUNTS));
    ds_blit_side.set(0);
    blit_place(seg, entry, static_cast<uint16_t>(off + SPRITE_RECORD_ROWS));

    if (seg_rd16(seg, static_cast<uint16_t>(off + 5)) == 0 || rec(5) == 0) return;
    ds_scratch_B7F7.set(ds_visible_column.byte(entry));
    // Part 2's rows follow part 1's stored rows.
    // Port: the original walked part 1's repeat counts until their sum equalled its displayed rows,
    // running on past the counts when a sum stepped over it; the walk stops once the sum reaches
    // or passes them, and after 24 counts.
    uint16_t at = static_cast<uint16_t>(off + SPRITE_RECORD_COUNTS);
    uint16_t sum = 0;
    uint8_t stored = 0;
    while (sum < rows1 && stored < MAX_COUNTS) {
        sum = static_cast<uint16_t>(sum + seg_rd8(seg, at));
        at = static_cast<uint16_t>(at + 1);
        ++stored;
    }
    ds_sprite_count_pos.set(at);
    const uint8_t width2 = rec(5);
    ds_shot_elevation.set(width2);  // the part's width, kept in the shot's elevation byte
    ds_blit_side.set(static_cast<uint8_t>((width2 * rec(7)) >> 9));
    const uint8_t rows2 = rec(6);
    if (rows2 == 0) return;
    ds_scratch_B7F9.set(rows2);
    ds_blit_stacked.set(static_cast<uint8_t>(ds_blit_stacked.get() + rows2));
    blit_place(seg, entry, static_cast<uint16_t>(off + SPRITE_RECORD_ROWS + stored * width1));
}

void blit_place(uint16_t seg, uint16_t entry, uint16_t pixels) {
    ds_blit_cut.set(0);
    const uint8_t width = ds_shot_elevation.get();  // the sprite drawer keeps the part's width here
    const int half = ((width >> 1) + ds_blit_side.get()) >> 1;
    const uint8_t g = static_cast<uint8_t>(ds_scratch_B7F7.get() - half + 8);
    ds_scratch_B7F7.set(g);
    ds_blit_drawn_width.set(width);

    // Clipping at the window's edges; 2g is the left page column.
    if (g <= 19) {
        const int cut = WINDOW_LEFT - 2 * g;
        ds_blit_cut.set(static_cast<uint8_t>(cut));
        if (width - cut <= 0) return;
        ds_blit_drawn_width.set(static_cast<uint8_t>(width - cut));
    } else if (g <= 147) {
        const int room = WINDOW_RIGHT - 2 * g;
        if ((room & ~1) < width) ds_blit_drawn_width.set(static_cast<uint8_t>(room | 1));
    } else {
        // A left edge wrapped below 0.
        const int right = width + 2 * g - 512;
        if (right < 41) return;
        ds_blit_drawn_width.set(static_cast<uint8_t>(right - WINDOW_LEFT));
        ds_blit_cut.set(static_cast<uint8_t>(width - (right - WINDOW_LEFT)));
    }

    // Vertical: the part's last row stands level with the terrain at its depth.
    const uint8_t base = static_cast<uint8_t>(ds_view_heading.byte(3) +
                                              (static_cast<uint8_t>(0 - ds_view_pitch.get()) >> 3) - 44);
    ds_shot.set(base);  // the sprite copier keeps the base row in the shot byte
    int8_t t = static_cast<int8_t>(base + (ds_visible_depth.byte(entry) >> 3) - ds_blit_stacked.get());
    if (t > 79) return;
    const int band = t - 16 < 0 ? 0 : t - 16;
    if (band < ds_view_band_top.get()) ds_view_band_top.set(static_cast<uint8_t>(band));

    // Rows above the window are skipped, repeats included.
    ds_blit_repeats.set(seg_rd8(seg, ds_sprite_count_pos.get()));
    while (t <= 15) {
        ds_blit_repeats.set(static_cast<uint8_t>(ds_blit_repeats.get() - 1));
        if (ds_blit_repeats.get() == 0) {
            ds_sprite_count_pos.set(static_cast<uint16_t>(ds_sprite_count_pos.get() + 1));
            pixels = static_cast<uint16_t>(pixels + width);
            ds_blit_repeats.set(seg_rd8(seg, ds_sprite_count_pos.get()));
        }
        ds_scratch_B7F9.set(static_cast<uint8_t>(ds_scratch_B7F9.get() - 1));
        if (ds_scratch_B7F9.get() == 0) return;
        ++t;
    }
    ds_scratch_B7E2.set(static_cast<uint8_t>(t));
    switch (ds_video_mode.get()) {
    case 4: blit_rows_cga(static_cast<uint8_t>(t), pixels); break;
    case 13: blit_rows_ega(static_cast<uint8_t>(t), pixels); break;
    case 19: blit_rows_vga(static_cast<uint8_t>(t), pixels); break;
    default: blit_rows_tandy(static_cast<uint8_t>(t), pixels); break;
    }
}

void blit_rows_vga(uint8_t start_row, uint16_t pixels) {
    const uint32_t start = 320u * (start_row + ROW_OFFSET) + first_column();
    if (start > 0x9FFF) return;
    const uint16_t seg = ds_blit_seg.get();
    const uint16_t page = render_page();
    const int column = first_column();
    const uint8_t count = ds_blit_drawn_width.get();
    copy_rows(start_row, pixels, [&](int page_row, uint16_t src) {
        const uint16_t at = static_cast<uint16_t>(320 * page_row + column);
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t v = seg_rd8(seg, static_cast<uint16_t>(src + i));
            if (v != 0) seg_wr8(page, static_cast<uint16_t>(at + i), v);
        }
    });
}

void blit_rows_ega(uint8_t start_row, uint16_t pixels) {
    const uint16_t seg = ds_blit_seg.get();
    const uint16_t page = render_page();
    const int column = first_column();
    const uint8_t count = ds_blit_drawn_width.get();
    copy_rows(start_row, pixels, [&](int page_row, uint16_t src) {
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t v = vmem_read(seg, static_cast<uint16_t>(src + i));
            if (v == 0) continue;
            const int x = column + i;
            const uint16_t at = static_cast<uint16_t>(40 * page_row + x / 8);
            gfx_gc_set(GC_SET_RESET, v);
            gfx_gc_set(GC_BIT_MASK, static_cast<uint8_t>(0x80 >> (x & 7)));
            vmem_read(page, at);  // loads the latches
            vmem_write(page, at, v);
        }
    });
}

void blit_rows_cga(uint8_t start_row, uint16_t pixels) {
    const uint16_t seg = ds_blit_seg.get();
    const uint16_t page = render_page();
    const int column = first_column();
    const uint8_t count = ds_blit_drawn_width.get();
    copy_rows(start_row, pixels, [&](int page_row, uint16_t src) {
        const int row_at = 40 * page_row + (page_row & 1) * 8152;
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t v = seg_rd8(seg, static_cast<uint16_t>(src + i));
            if (v == 0) continue;
            const int x = column + i;
            const uint16_t at = static_cast<uint16_t>(row_at + x / 4);
            const uint8_t position = static_cast<uint8_t>(x & 3);
            const uint8_t b = seg_rd8(page, at);
            seg_wr8(page, at, static_cast<uint8_t>((b & ds_cga_pixel_masks.byte(position)) |
                                                   ((v & 3) << ds_cga_pixel_shifts.byte(position))));
        }
    });
}

void blit_rows_tandy(uint8_t start_row, uint16_t pixels) {
    const uint16_t seg = ds_blit_seg.get();
    const uint16_t page = render_page();
    const int column = first_column();
    const uint8_t count = ds_blit_drawn_width.get();
    copy_rows(start_row, pixels, [&](int page_row, uint16_t src) {
        const int row_at = 0x2000 * (page_row & 3) + 160 * (page_row >> 2);
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t v = seg_rd8(seg, static_cast<uint16_t>(src + i));
            if (v == 0) continue;
            const int x = column + i;
            const uint16_t at = static_cast<uint16_t>(row_at + x / 2);
            const uint8_t b = seg_rd8(page, at);
            seg_wr8(page, at, (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                                      : static_cast<uint8_t>((b & 0x0F) | (v << 4)));
        }
    });
}

}  // namespace kn
