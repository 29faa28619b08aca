// The game's graphics library: modes, pages, display offset and the Hercules set-up; colours,
// dither pairs, palette registers and the VGA palette fades. Every other drawing routine builds on
// the state these keep in the data segment (machine/addresses.h, ds_gfx_...).
//
// Conventions shared by every drawing routine of the library:
// - x to the right, y down, in pixels of the current mode (320 x 200 in the game's modes);
// - a rectangle (x1, x2, y1, y2) is inclusive and is filled or copied from its bottom row upward;
// - bitmaps, glyphs and pictures start at the pen and grow upward;
// - offsets inside a page are 16-bit and wrap; pages are 0-7 (page arguments are taken AND 7);
// - logical colours 0-31 go through the colour map and dither pairs; VGA takes colour bytes as
//   they stand.
#pragma once

#include <cstdint>

#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

// ---- Modes (the BIOS numbering) and their memory layouts.
inline constexpr uint8_t GFX_MODE_CGA = 4;       // 320 x 200 x 4, two banks at B800h
inline constexpr uint8_t GFX_MODE_TANDY = 9;     // 320 x 200 x 16, four banks at B800h
inline constexpr uint8_t GFX_MODE_HERC = 11;     // Hercules graphics (the game uses mode 4 + hercules_setup)
inline constexpr uint8_t GFX_MODE_EGA = 13;      // 320 x 200 x 16, planar at A000h
inline constexpr uint8_t GFX_MODE_VGA = 19;      // 320 x 200 x 256, linear at A000h
inline constexpr uint8_t GFX_MODE_COUNT = 20;    // modes 0-19

// How a mode lays its pixels out; only these four have drawing bodies.
enum class GfxLayout : uint8_t {
    none,       // text modes and the graphics modes without bodies: drawing does nothing
    two_bank,   // modes 4, 5: 2 bits a pixel, 80 bytes a row, odd rows at +2000h
    four_bank,  // mode 9: 4 bits a pixel, 160 bytes a row, row y in bank (y AND 3)
    planar,     // modes 13-18: four bit planes through the graphics controller
    linear,     // mode 19: one byte a pixel, 320 bytes a row
};

constexpr GfxLayout gfx_layout_of(uint16_t mode) {
    if (mode == 4 || mode == 5) return GfxLayout::two_bank;
    if (mode == 9) return GfxLayout::four_bank;
    if (mode >= 13 && mode <= 18) return GfxLayout::planar;
    if (mode == 19) return GfxLayout::linear;
    return GfxLayout::none;
}
// The current mode as the bodies see it (ds_gfx_mode_index / 2).
inline uint16_t gfx_current_mode() { return static_cast<uint16_t>(ds_gfx_mode_index.get() >> 1); }
inline GfxLayout gfx_layout() { return gfx_layout_of(gfx_current_mode()); }

// The game's card as its set-up chose it (ds_video_mode: 4, 9, 13 or 19), which the game's own
// drawing asks when it picks colours and pictures.
inline uint8_t game_video_mode() { return static_cast<uint8_t>(ds_video_mode.get()); }
inline bool on_cga() { return game_video_mode() == GFX_MODE_CGA; }
inline bool on_vga() { return game_video_mode() == GFX_MODE_VGA; }
inline bool on_tandy_or_ega() { return game_video_mode() == GFX_MODE_TANDY || game_video_mode() == GFX_MODE_EGA; }

// Segment of page p (0-7) in the page table.
inline uint16_t gfx_page_segment(uint8_t p) { return ds_gfx_page_segments.word(p & 7); }

// ---- Modes, pages and display.

// Selects a mode from the per-mode tables of the image (a negative mode: the current BIOS mode,
// without setting it); 0. A mode of 20 or more changes nothing.
uint16_t gfx_set_mode(int16_t mode);
// The best mode of the installed card: 17, 18 or 19 (VGA/MCGA), 13, 15 or 16 (EGA), 9 (Tandy),
// 4 (CGA), 11 (Hercules) or 7 (monochrome text).
uint16_t gfx_detect();
// ds_gfx_mode, or the BIOS mode while no mode has been set since start.
uint16_t gfx_saved_mode();
uint16_t gfx_get_draw_seg();
void gfx_set_draw_page(uint16_t page);
// The game's draw page: ds_draw_page := page, then the library's draw page.
inline void draw_page_select(uint16_t page) {
    ds_draw_page.set(page);
    gfx_set_draw_page(page);
}
void gfx_set_copy_page(uint16_t page);
// Shows the page. In the one-buffer modes (4-10, 19) this exchanges the contents of the display
// buffer and the page's block, and swaps their table entries: afterwards the page's entry is the
// display buffer (holding its picture) and the previously shown page's entry is the block.
void gfx_set_visible_page(uint16_t page);
// Pages 1-7 on the DOS arena: 0, the DOS error, or 1 when the mode or page has no such page.
uint16_t gfx_alloc_page(uint16_t page);
// 0, DOS error 7 or 9 (the entry stays), or 1 in modes without allocated pages.
uint16_t gfx_free_page(uint16_t page);
void gfx_move_to(uint16_t x, uint16_t y);
// Clears the draw page (spaces of attribute 7 in the text modes).
void gfx_clear_page();
// On the way back to DOS: clears the draw page in a text mode whose cursor is not at home.
void text_exit_clear();
// Moves the displayed picture by (x, y) pixels (the screen shake).
void gfx_set_display_offset(int16_t x, int16_t y);
// The Hercules card into the game's graphics mode (mode 4's two-bank layout at B800h).
void hercules_setup();
// (segment + offset / 16):0000.
FarPtr far_normalize(FarPtr p);

// ---- Colours and palettes.

// Selects the drawing colour: a logical colour 0-31, or the value itself in the text modes, mode 7
// and mode 19. In the planar modes also loads set/reset and colour compare.
void gfx_set_colour(uint16_t colour);
// Sets a logical colour's dither pair from one value.
void ega_pal_set(uint16_t colour, uint16_t value);
// Sets one hardware palette register as the mode needs (CGA palette, Tandy, DAC, EGA attribute).
void ega_pal_register(uint16_t index, uint16_t value);
// Loads 16 palette entries from the EGA colour values in the low bytes of 16 words at DS:table.
void gfx_set_ega_palette(uint16_t table);
// One palette entry from separate components (a negative index adds the intensity bit).
void gfx_set_pal_reg(int16_t index, uint16_t red, uint16_t green, uint16_t blue);
// DAC entries 0-31 from the game palette to black and back, 16 steps of one game tick and one
// retrace each.
void pal_fade_out();
void pal_fade_in();
// DAC entries 0-31 := black / := the game palette.
void pal_black();
void pal_apply();

}  // namespace kn
