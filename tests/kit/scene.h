// Test builder of a small complete 3D scene: one terrain tile loaded with two scenery objects,
// the boat, a temporary object, an object of the world and two far objects (one thinned away by
// the scenery mask), sprite definitions for every type in the scene, the sprite cache, the camera
// at the boat looking along +z, and the view on page 1. Built on the raster, terrain and sprite
// kits.
#pragma once

#include <cstdint>

#include "kit/pixels.h"
#include "kit/sprites.h"
#include "kit/terrain.h"

namespace kit {

// The cell of the scene (row 5, column 8) and the boat at its middle, object units.
inline constexpr uint16_t SCENE_CELL_X = 8 * 1024;
inline constexpr uint16_t SCENE_CELL_Z = 5 * 1024;
inline constexpr uint16_t SCENE_BOAT_X = SCENE_CELL_X + 512;
inline constexpr uint16_t SCENE_BOAT_Z = SCENE_CELL_Z + 512;

// Objects of the scene (number, type, position in object units).
struct SceneObject {
    uint16_t number;
    uint8_t type;
    uint16_t x;
    uint16_t z;
};
// The boat (object 0, type 1) at the cell's middle.
inline constexpr SceneObject SCENE_BOAT{0, 1, SCENE_BOAT_X, SCENE_BOAT_Z};
// A temporary object (a shell splash) 128 units ahead.
inline constexpr SceneObject SCENE_TEMPORARY{5, 4, SCENE_BOAT_X + 8, SCENE_BOAT_Z + 128};
// An object of the world 192 units ahead, a little to the left.
inline constexpr SceneObject SCENE_WORLD{40, 6, SCENE_BOAT_X - 48, SCENE_BOAT_Z + 192};
// The two far objects: the scenery mask lets the first through and thins the second away.
inline constexpr SceneObject SCENE_FAR{296, 7, SCENE_BOAT_X + 64, SCENE_BOAT_Z + 400};
inline constexpr SceneObject SCENE_FAR_THINNED{297, 7, SCENE_BOAT_X - 64, SCENE_BOAT_Z + 420};
inline constexpr uint16_t SCENE_FAR_COUNT = 2;
inline constexpr uint16_t SCENE_SCENERY_MASK = 0x8421;
// The tile's two scenery records (kind, tile x, tile z): 256 units ahead, and 256 to the right.
inline constexpr KitScenery SCENE_SCENERY[2] = {{2, 64, 96, 0}, {3, 96, 64, 0}};
// Every sprite type of the scene: a flat sprite SCENE_SPRITE_WIDTH wide and SCENE_SPRITE_ROWS tall
// of one colour (scene_colour(type)).
inline constexpr uint8_t SCENE_SPRITE_WIDTH = 6;
inline constexpr uint8_t SCENE_SPRITE_ROWS = 8;
inline constexpr uint8_t scene_colour(uint8_t type) { return static_cast<uint8_t>(type * 2 + 1); }
// Where the kit lays the scene's tile block (clear of the pages and the sprite cache).
inline constexpr uint16_t SCENE_TILE_SEG = 0x8000;

// Plants the scene for video mode `mode` (19 VGA, 13 EGA, 9 Tandy, 4 CGA): the render page of the
// raster kit (memory cleared, card, pages, tables, window rows), the terrain tables, the tile
// loaded at the cell, the objects, sprites and slots, the camera (ds_camera and ds_camera_try) at the boat, view angle 0, sub-step 0, level pitch,
// daylight, full detail, chase view off, draw page 1, no half-A primitives, an empty list due for
// a rebuild (ds_view_rebuild 1). Returns the pages.
GfxPages plant_scene(int mode);
// Places an object (type word = type, state 0) as the scene does.
void plant_scene_object(const SceneObject& object);

}  // namespace kit
