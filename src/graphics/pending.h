// Graphics routines that other code calls before they are built (see pending.cpp), and the
// macro every stub of the port ends through.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "host/host.h"

// The body of a routine that is not built yet: ends the program naming it.
#define KN_PENDING(name) ::kn::host_fatal("%s is not built yet", name)

namespace kn {

// Sky and water of the 3D window on page segment `seg` down from the band row: colour word, horizon
// row h, band row b. Each lowers ds_horizon by one and returns the page offset of window row h.
uint16_t sky_water_vga(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band);
uint16_t sky_water_ega(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band);
uint16_t sky_water_cga(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band);
uint16_t sky_water_tandy(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band);
// The water marks from mark `first` on, `count` of them, below the row at page offset `row_offset`.
void water_marks_vga(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t mode, uint16_t row_offset);
void water_marks_ega(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t mode, uint16_t row_offset);
void water_marks_cga(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t mode, uint16_t row_offset);
void water_marks_tandy(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t mode, uint16_t row_offset);
// Draws half B of the terrain vertices.
void draw_group_b();

// ---- Rasteriser per card.
// By ds_video_mode: the window routines and rows of the card.
void video_mode_setup();
// Converts the bytes at DS:start to end - 1 through the card's table at DS:table into
// segment:offset.
void colour_remap(uint16_t segment, uint16_t start, uint16_t end, uint16_t table);

// ---- View background, flashes and the screen shake (once per frame).
void palette_flash();
void screen_shake_step();

// Draws the primitive starting at vertex v (type 0-2) on page segment `segment` in the colour of
// ds_colour_word.
void draw_primitive(uint16_t segment, uint16_t type, uint16_t v);
// The night spotlight beams of the three guns.
void spotlights();


// The names of the graphics routines still stubbed in src/graphics/pending.cpp.
std::span<const std::string_view> pending_graphics_routines();

}  // namespace kn
