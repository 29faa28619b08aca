// Test builder of a synthetic mission machine for the scene capture and the enhanced view: a VGA
// machine (mode 19) holding the scene kit's world (kit/scene.h: one tile with two scenery objects,
// the boat, a few objects, the camera at the boat) with that tile laid over the whole 11 x 17 map,
// a sprite definition per type (the world object's with a second part), a gun window frame, and
// the 3D part of a mission frame run as the mission loop runs it.
//
// Use: capture_machine(station) once; then per frame capture_move(n) (or set the boat and camera
// yourself) followed by capture_frame(); page 1 then holds the game's view and page 0 the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/pixels.h"
#include "kit/scene.h"
#include "kit/terrain.h"

namespace kit {

// The sprites: every type of the scene is SCENE_SPRITE_WIDTH x SCENE_SPRITE_ROWS of
// scene_colour(type) (kit/scene.h), except the world object's type (SCENE_WORLD.type) whose part 1
// pixel (row r from the top, column k) is capture_part1_pixel(r, k) and which has a part 2 of
// CAPTURE_PART2_WIDTH x CAPTURE_PART2_ROWS pixels capture_part2_pixel(r, k) with x offset word
// CAPTURE_PART2_X (offset value (CAPTURE_PART2_X << 8) / CAPTURE_PART2_WIDTH).
inline constexpr uint8_t capture_part1_pixel(int r, int k) { return static_cast<uint8_t>(0x40 + 8 * r + k); }
inline constexpr uint8_t capture_part2_pixel(int r, int k) { return static_cast<uint8_t>(0xA0 + 8 * r + k); }
inline constexpr uint8_t CAPTURE_PART2_WIDTH = 4;
inline constexpr uint8_t CAPTURE_PART2_ROWS = 3;
inline constexpr uint16_t CAPTURE_PART2_X = 3;
// Two more types get flat sprites: one for objects a test places, and 57, the type the capture
// never draws.
inline constexpr uint8_t CAPTURE_EXTRA_TYPE = 9;
inline constexpr uint8_t CAPTURE_SINGLE_VIEW_TYPE = 57;
// The pixels of a type's sprite parts as defined, row by row from the top (part 2 empty for all
// but the world object's type).
std::vector<uint8_t> capture_part1(uint8_t type);
std::vector<uint8_t> capture_part2(uint8_t type);

// The map's one tile: the scene's two scenery records and four half-B vertices (x, z tile bytes
// (48, 96), (80, 96), (64, 118), (96, 118), heights 0, 0, 60, 20) making two triangles ahead of the
// cell's middle, colours 12 and 13.
KitTile capture_tile();
// Sky, water and the terrain colours of codes 14 and 10.
inline constexpr uint8_t CAPTURE_SKY_COLOURS[4] = {11, 1, 14, 10};

// The gun window's pillars: colour and the two 32-row bitmaps (every row 0xC0 left, 0x03 right).
inline constexpr uint8_t CAPTURE_PILLAR_COLOUR = 0x33;
inline constexpr uint8_t CAPTURE_PILLAR_LEFT = 0xC0;
inline constexpr uint8_t CAPTURE_PILLAR_RIGHT = 0x03;

// Plants the machine: the scene of mode 19 at the boat's cell (row 5, column 8), the tile over the
// whole map, no structures, theatre 0 mission 1, the given station (1 pilot, 2 bow, 3 midship,
// 4 stern; the guns at the boat's heading), the chase flag and the pilot looking ahead, the view
// band due in full, and the mission phase. Returns the pages (page 0 the screen at A000h).
GfxPages capture_machine(uint16_t station = 1, uint8_t chase = 0);

// Frame n of a run: the boat 12 n object units further along +z than at the start and turned by
// n byte steps, the camera at the boat, the view angle following it.
void capture_move(int n);

// One 3D frame at the current boat and camera, as the mission loop runs it after the simulation:
// the terrain cells update, page 1 drawn (terrain frame, object frame), then the view-present step
// onto page 0 (the chase view: the view rectangle copied to (40, 12)).
void capture_frame();

}  // namespace kit
