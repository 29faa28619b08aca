// Text in 8 x 8 character cells: colours, the cursor and the character drawer with its EGA path.
#include "graphics/gfx_draw.h"
#include "graphics/gfx_layout.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

constexpr uint8_t GAME_MODE_EGA = 13;
constexpr uint16_t EGA_ROW_BYTES = 40;

// The EGA path: straight into the game's current page through set/reset, the glyph's bits in the
// foreground and, unless the background is off, the other bits in the background. The colours
// are card colours as they stand.
void draw_glyph_ega(uint8_t foreground, uint8_t background) {
    const uint16_t seg = ds_page_segments.word(ds_draw_page.get());
    ega_set_reset_setup();
    uint16_t o = static_cast<uint16_t>(ds_text_cursor_column.get() +
                                       EGA_ROW_BYTES * ds_text_cursor_row.get() + 7 * EGA_ROW_BYTES);
    for (uint16_t k = 0; k < 8; ++k) {
        const uint8_t bits = ds_text_glyph.byte(k);
        gfx_gc_set(GC_SET_RESET, foreground);
        uint8_t v = vmem_read(seg, o);
        gfx_gc_set(GC_BIT_MASK, bits);
        vmem_write(seg, o, v);
        gfx_gc_set(GC_BIT_MASK, static_cast<uint8_t>(~bits));
        if (ds_text_off.get() == 0) {
            gfx_gc_set(GC_SET_RESET, background);
            v = vmem_read(seg, o);
            vmem_write(seg, o, v);
        }
        o = static_cast<uint16_t>(o - EGA_ROW_BYTES);
    }
}

// Every other card: the glyph as a bitmap at the cell's bottom-left corner in the foreground
// colour, then its inverse in the background colour (logical colours).
void draw_glyph_bitmap(uint8_t foreground, uint8_t background) {
    gfx_move_to(static_cast<uint16_t>(8 * ds_text_cursor_column.get()),
                static_cast<uint16_t>(ds_text_cursor_row.get() + 7));
    gfx_set_colour(foreground);
    gfx_draw_bitmap(ds_text_glyph.off, 1, 8);
    gfx_set_colour(background);
    if (ds_text_off.get() != 0) return;
    for (uint16_t k = 0; k < 8; ++k) {
        const uint16_t at = static_cast<uint16_t>(ds_text_glyph.off + k);
        ds_wr8(at, static_cast<uint8_t>(~ds_rd8(at)));
    }
    gfx_draw_bitmap(ds_text_glyph.off, 1, 8);
}

}  // namespace

void text_set_colours(uint16_t foreground, uint16_t background) {
    ds_text_colours_fore.set(static_cast<uint16_t>((foreground & 0xFF) << 8));
    ds_text_colours_back.set(static_cast<uint16_t>((background & 0xFF) << 8));
}

void text_goto_cell(uint16_t row, uint16_t column) {
    ds_text_cursor_row.set(static_cast<uint8_t>(8 * row));
    ds_text_cursor_column.set(static_cast<uint8_t>(column));
}

void text_goto(uint16_t pixel_row, uint16_t column) {
    ds_text_cursor_row.set(static_cast<uint8_t>(pixel_row));
    ds_text_cursor_column.set(static_cast<uint8_t>(column));
}

void text_draw_char(uint16_t text) {
    const uint8_t ch = ds_rd8(text);
    if (ch >= 32 && gfx_layout() != GfxLayout::none) {
        const uint16_t glyph = static_cast<uint16_t>(cs_font.off + 8 * (ch - 32));
        for (uint16_t k = 0; k < 8; ++k)
            ds_wr8(static_cast<uint16_t>(ds_text_glyph.off + k),
                   seg_rd8(cs_font.seg, static_cast<uint16_t>(glyph + k)));
        const uint8_t foreground = static_cast<uint8_t>(ds_text_colours_fore.get() >> 8);
        const uint8_t background = static_cast<uint8_t>(ds_text_colours_back.get() >> 8);
        if (static_cast<uint8_t>(ds_video_mode.get()) == GAME_MODE_EGA)
            draw_glyph_ega(foreground, background);
        else
            draw_glyph_bitmap(foreground, background);
    }
    ds_text_cursor_column.set(static_cast<uint8_t>(ds_text_cursor_column.get() + 1));
}

}  // namespace kn
