// The 3D view's drawing back ends on every card: the primitive rasteriser (flat-coloured triangles
// and lines between projected vertices, filled row by row into the 3D window of the render page),
// and the view background (sky, horizon and water, the water marks, the spotlight beams, the
// explosion flash of colour 8 and the screen shake).
//
// The 3D window is page rows 64-127 and page columns 40-295 (window columns 0-255). Screen x is
// 9.7 fixed point, 512 columns a turn: columns 256-383 lie right of the window, 384-511 count as
// -128 to -1, left of it. VGA pixels are bytes of kn::mem; EGA goes through the graphics
// controller (kn::card_out) and kn::vmem_read / kn::vmem_write; CGA and Tandy are bytes of the
// page in their bank layouts.
#pragma once

#include <cstdint>

namespace kn {

// The span routine words of ds_span_triangle and ds_span_line, one pair per card.
struct SpanRoutine {
    static constexpr uint16_t VGA_TRIANGLE = 0x788E;
    static constexpr uint16_t VGA_LINE = 0x7943;
    static constexpr uint16_t EGA_TRIANGLE = 0x4DFA;
    static constexpr uint16_t EGA_LINE = 0x4EB6;
    static constexpr uint16_t CGA_TRIANGLE = 0x46E8;
    static constexpr uint16_t CGA_LINE = 0x47CF;
    static constexpr uint16_t TANDY_TRIANGLE = 0x5693;
    static constexpr uint16_t TANDY_LINE = 0x5756;
};

// ---- The primitive rasteriser.

// By ds_video_mode (14 and above VGA, 13 EGA, 9-12 Tandy, below 9 CGA): the two span routine
// words and the window row table ds_window_rows.
void video_mode_setup();
// Converts the bytes at DS offsets start to end - 1 (at least the one at start) into the smaller
// palettes and writes each to segment:offset: mode 4 through the table at DS:table, modes 9 and 13
// values of 16 and above through DS:table + 16; other modes leave them.
void colour_remap(uint16_t segment, uint16_t start, uint16_t end, uint16_t table);
// The primitive starting at vertex v: type 1 a line (v, v + 1), otherwise a triangle (v, v + 1,
// v + 2; v - 1 instead of v for type 2), in the colour already in ds_colour_word.
void draw_primitive(uint16_t segment, uint8_t type, uint16_t v);
// Half B of the terrain, from its 510th vertex down to its first, onto page 1.
void draw_group_b();
// One flat part of a triangle: rows = (bottom row << 8) | top row (bytes); xa and xb the base
// ends; the apex x in ds_edge_apex_x and ds_edge_from_apex set by the caller.
void fill_triangle(uint16_t segment, uint16_t rows, uint16_t xa, uint16_t xb);
// One line from x_top on the top row to x_bottom on the bottom row.
void edge_setup(uint16_t segment, uint16_t rows, uint16_t x_top, uint16_t x_bottom);

// The span routines: the rows of ds_edges, triangles (_a) and lines (_b).
void span_vga_a(uint16_t segment);
void span_vga_b(uint16_t segment);
void span_ega_a(uint16_t segment);
void span_ega_b(uint16_t segment);
void span_cga_a(uint16_t segment);
void span_cga_b(uint16_t segment);
void span_tandy_a(uint16_t segment);
void span_tandy_b(uint16_t segment);
// One run of `count` pixels (0 and 1 both one pixel) from window column `start` of the window row
// at `row_offset` (its page offset at column 40) in the fill byte.
void span_ega_run(uint16_t segment, uint16_t row_offset, uint16_t start, uint16_t count, uint8_t fill);
void span_cga_run(uint16_t segment, uint16_t row_offset, uint16_t start, uint16_t count, uint8_t fill);
void span_tandy_run(uint16_t segment, uint16_t row_offset, uint16_t start, uint16_t count, uint8_t fill);

// ---- The view background.

// Sky and water of the 3D window on page segment `seg`: sky from the band row b down to h - 1 in
// the colour word, rows h and h + 1 the horizon line, water below. Each lowers ds_horizon by one
// and returns the page offset of window row h.
uint16_t sky_water_vga(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band);
uint16_t sky_water_ega(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band);
uint16_t sky_water_cga(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band);
uint16_t sky_water_tandy(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band);
// The water marks from mark `first` on, one window row each from the row at page offset
// `row_offset` (window row h) down; colour word (water | 7) in the low byte, the water in the high.
void water_marks_vga(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t mode, uint16_t row_offset);
void water_marks_ega(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t mode, uint16_t row_offset);
void water_marks_cga(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t mode, uint16_t row_offset);
void water_marks_tandy(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t mode, uint16_t row_offset);

// The night spotlight beams of the three guns, after the objects of a frame.
void spotlights();
// One beam: the gun's bearing word (heading byte << 8 | sub-step) and elevation.
void spotlight_beam(uint16_t bearing, uint8_t elevation);
// A beam's rows on page segment `seg`: from window row DS:B7E2 for DS:B7E3 rows, one byte of the
// beam table a row from 1919:table_row, centred on window column 128 + t.
void spotlight_beam_vga(uint16_t seg, uint16_t table_row, int16_t t);
void spotlight_beam_ega(uint16_t seg, uint16_t table_row, int16_t t);
void spotlight_beam_cga(uint16_t seg, uint16_t table_row, int16_t t);
void spotlight_beam_tandy(uint16_t seg, uint16_t table_row, int16_t t);

// Once a frame: the explosion flash of palette colour 8, and one step of the screen shake.
void palette_flash();
void screen_shake_step();

}  // namespace kn
