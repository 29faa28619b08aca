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

// ---- Terrain cells, tiles and camera; projection and the terrain frame.
// Once per mission frame: reloads the nine cells around the boat when needed.
void terrain_cells_update();
// The whole terrain step of a frame.
void terrain_frame();

// ---- Rasteriser per card.
// By ds_video_mode: the window routines and rows of the card.
void video_mode_setup();
// Converts the bytes at DS:start to end - 1 through the card's table at DS:table into
// segment:offset.
void colour_remap(uint16_t segment, uint16_t start, uint16_t end, uint16_t table);

// ---- View background, flashes and the screen shake (once per frame).
void palette_flash();
void screen_shake_step();

// ---- Visible objects: the object part of a frame.
void object_frame();

// ---- Station info screens.
// Forces the instruments and readouts to redraw and clears the message line.
void screen_clear();
void map_screen();
void damage_report_screen();
void assignment_screen();

// The names of the graphics routines still stubbed in src/graphics/pending.cpp.
std::span<const std::string_view> pending_graphics_routines();

}  // namespace kn
