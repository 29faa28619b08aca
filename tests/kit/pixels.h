// Test-side pixels of the graphics library's pages: a reader and a writer per memory layout, whole
// 320 x 200 pixel maps, and the library state planted directly for a mode (without the mode
// routine), so that drawing tests compare what a routine drew with a model of what it should draw.
// Every layout here is written from the memory maps of the cards, independently of the drawing code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/video.h"

namespace kit {

// ---- Pixels of one page, by layout. `seg` is the page's segment; a planar page is read from the
// EGA planes at (seg - A000h) x 16.
// Linear (mode 19): one byte per pixel, 320 bytes per row.
uint8_t linear_pixel(uint16_t seg, int x, int y);
void linear_put(uint16_t seg, int x, int y, uint8_t colour);
// Two banks (modes 4, 5): 2 bits per pixel, leftmost in bits 7-6, 80 bytes per row, odd rows 2000h on.
uint8_t two_bank_pixel(uint16_t seg, int x, int y);
void two_bank_put(uint16_t seg, int x, int y, uint8_t colour);
// Four banks (mode 9): 4 bits per pixel, leftmost in the high nibble, 160 bytes per row, row y in
// the 8 KB bank y mod 4.
uint8_t four_bank_pixel(uint16_t seg, int x, int y);
void four_bank_put(uint16_t seg, int x, int y, uint8_t colour);
// EGA planes (mode 13): 40 bytes per row, bit 7 the leftmost pixel, colour bit p in plane p.
uint8_t planar_pixel(uint16_t seg, int x, int y);
void planar_put(uint16_t seg, int x, int y, uint8_t colour);

// The pixel of a page in the layout of `mode` (4, 5, 9, 13 or 19).
uint8_t page_pixel(int mode, uint16_t seg, int x, int y);
void page_put(int mode, uint16_t seg, int x, int y, uint8_t colour);
// The colour bits a pixel has in `mode`: 3, 15, 15 or 255.
uint8_t colour_mask(int mode);

// ---- Whole pages as 320 x 200 maps of colours.
struct PixelMap {
    std::vector<uint8_t> px = std::vector<uint8_t>(320 * 200, 0);
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * 320 + x]; }
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * 320 + x]; }
    friend bool operator==(const PixelMap&, const PixelMap&) = default;
};
PixelMap read_page(int mode, uint16_t seg);
// Writes every pixel of the map into the page (colours masked to the mode's bits).
void write_page(int mode, uint16_t seg, const PixelMap& map);
// A map from a function of (x, y), masked to the mode's colour bits.
PixelMap pattern_map(int mode, const std::function<uint8_t(int, int)>& colour_of);
// Empty when the maps agree; else the count of differing pixels and the first few of them.
std::string map_diff(const PixelMap& got, const PixelMap& want);

// ---- The library state of a mode, planted directly.
// The pages of the planted mode: page 0 is video memory; in modes 4, 9 and 19 pages 1 and 2 are
// blocks of the DOS arena (GFX_PAGE1_SEG, GFX_PAGE2_SEG), in mode 13 they follow page 0 in video
// memory, one page size apart.
inline constexpr uint16_t GFX_PAGE1_SEG = 0x4000;
inline constexpr uint16_t GFX_PAGE2_SEG = 0x5000;
struct GfxPages {
    int mode = 0;
    uint16_t seg[3] = {0, 0, 0};
};
// A fresh card for the mode (VGA for 19, EGA for 13-18, Tandy for 8-10, CGA otherwise) in its BIOS
// mode, with the library's per-mode variables, pages, clip rectangle (the whole screen), pen (0, 0),
// colour 0, text with its cells' background, and the game's own page variables (video mode, page
// segments, draw page 0) planted; the arena pages are cleared. In the planar modes set/reset is enabled on all four planes.
GfxPages plant_gfx_mode(int mode);
// The drawing colour as the card needs it (planar modes: also set/reset and colour compare).
void plant_gfx_colour(int mode, uint8_t card_colour);
// Makes a page the draw page or the copy page (number and segment).
void plant_draw_page(const GfxPages& pages, int page);
void plant_copy_page(const GfxPages& pages, int page);
void plant_clip(int16_t x_min, int16_t x_max, int16_t y_min, int16_t y_max);
void plant_pen(int16_t x, int16_t y);

// ---- A font in the image's code segment (221B:006E on, 8 bytes per code from 32, bottom row
// first, bit 7 the leftmost pixel), with a different pattern for every code.
uint8_t font_row(int code, int k);
void plant_font();

// ---- Dithered pictures on Tandy and EGA.
// The pixel a picture shows at (x, y) in a logical colour whose value `v` (a colour word as the
// game's screens give it, Tandy taking its low byte only) was set on Tandy (mode 9) or EGA
// (mode 13). EGA keeps the low nibble of v's low byte for even pixel rows and the high nibble for
// odd rows, and shows a pixel whose x + y is odd in the even rows' colour; Tandy keeps the low
// byte as it stands on every row, two pixels to the byte, the left one in the high nibble.
uint8_t picture_pixel_of_value(int mode, uint16_t v, int x, int y);

}  // namespace kit
