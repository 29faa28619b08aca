// The scene: a snapshot of everything the enhanced picture needs, copied out of the emulated PC
// after each 3D frame of a mission, and the far world beyond the game's 3 x 3 loaded cells.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/addresses.h"

namespace kn {

// One part of a sprite as the game's builder draws it: width x height palette indices row by row,
// 0 transparent, repeated rows written out.
struct SpritePart {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// One object's sprite at the builder's full size.
struct SceneSprite {
    SpritePart lower;           // the builder's part 1
    SpritePart upper;           // the builder's part 2; width 0 = none
    uint8_t upper_offset = 0;   // byte 7 of the builder's record: the upper part's horizontal offset value
};

struct FarVertex {
    uint8_t attribute;  // bits 6-7 primitive type, bits 0-5 colour
    uint8_t height;
    uint16_t x, z;      // world units
};

struct FarObject {
    uint8_t type;
    uint8_t rotation;   // for scenery 0-7, eighths of a turn
    uint16_t x, z;      // quarter units: world = 4 x value, 16-bit wrap
};

// One map cell as the tile loader leaves it.
struct FarCell {
    double origin_x = 0, origin_z = 0;  // world coordinates of the cell's centre
    std::vector<FarVertex> half_a;      // loaded vertices 0-511
    std::vector<FarVertex> half_b;      // loaded vertices 512-1023
    std::vector<FarObject> objects;     // the cell's scenery
};

struct FarWorld {
    uint16_t cell = 0;    // the boat's cell index (row x 17 + column) it was built around
    uint32_t key = 0;     // theatre, mission, sky and terrain colours
    int32_t radius = 0;   // the far radius in cells
    std::vector<FarCell> cells;
};

inline constexpr int SCENE_SPRITES = 181;  // visible-list entries 0-180

// One snapshot (about 230 KB: allocate it on the heap). A default-constructed scene is all zero,
// not valid, with empty sprites and no far world.
struct Scene {
    bool valid = false;
    uint64_t time = 0;     // host clock (ns) at the start of the capture
    uint32_t serial = 0;   // the capture counter after this capture (1 for the first of the run)
    uint8_t ds[65536]{};   // the whole data segment
    uint8_t view[64][256]{};          // the game's own 3D view, row 0 at the top
    int16_t screen_map[200][320]{};   // (view row << 8) | view column shown at each screen pixel, -1 none
    uint8_t view_touched[64][256]{};  // 1 where the view-present step drew over the view pixel
    bool gun = false;                 // a gun station's picture (station 2-4, chase view off)
    uint8_t gun_bearing = 0;          // the traverse handed to the gun frame
    uint8_t gun_frame_colour = 0;
    uint8_t gun_left_bitmap[32]{};
    uint8_t gun_right_bitmap[32]{};
    SceneSprite object_sprite[SCENE_SPRITES];
    bool object_has_sprite[SCENE_SPRITES]{};
    std::shared_ptr<const FarWorld> far;  // shared by consecutive scenes while its key holds
    std::vector<FarObject> far_objects;   // movable objects standing in far cells
};

// ---- Reads of the game's variables from a scene's copy of the data segment. Offsets wrap at
// 65,536 like the live accessors, so an index taken from game data never leaves the copy.
inline uint8_t scene_byte(const Scene& s, uint16_t off) { return s.ds[off]; }
inline uint16_t scene_word(const Scene& s, uint16_t off) {
    return static_cast<uint16_t>(s.ds[off] | s.ds[static_cast<uint16_t>(off + 1)] << 8);
}
inline uint8_t scene_get(const Scene& s, DsByte p) { return scene_byte(s, p.off); }
inline uint16_t scene_get(const Scene& s, DsWord p) { return scene_word(s, p.off); }
inline uint8_t scene_get(const Scene& s, DsByteArray a, uint16_t i) { return scene_byte(s, a.at(i)); }
inline uint16_t scene_get(const Scene& s, DsWordArray a, uint16_t i) { return scene_word(s, a.at(i)); }
// Byte i and the word at byte offset i of a block (a block indexed by a byte offset such as the
// visible list's object word: ds_object_x at off + w).
inline uint8_t scene_block_byte(const Scene& s, DsBlock b, uint16_t i) {
    return scene_byte(s, static_cast<uint16_t>(b.off + i));
}
inline uint16_t scene_block_word(const Scene& s, DsBlock b, uint16_t i) {
    return scene_word(s, static_cast<uint16_t>(b.off + i));
}

// ---- Capture.
// Fills the scene from the emulated PC; kn::mem is left byte for byte as it was. The radius is
// the far radius in cells (0 or 1: no far world); a matching far world of `previous` is shared.
void scene_capture(Scene& scene, int radius, const Scene* previous);
// The view byte of an object seen at a bearing: 0 for single-view types (57, above 62), else
// (32 x rotation - bearing) mod 256.
uint8_t far_view_byte(uint8_t type, uint8_t rotation, uint8_t bearing);
// The far sprite of a type at a view byte; null when none was built or the builder drew nothing.
const SceneSprite* far_sprite(uint8_t type, uint8_t view);

// Steps of the capture, open for tests.
void far_object_sprite(const FarObject& object, double camera_x, double camera_z);
bool far_sprite_build(SceneSprite& out);
void far_sprite_image(SpritePart& out, uint16_t data, uint16_t table, int width, int rows);
// Forgets the capture's run-long state (counter, backup, probe copies, far-sprite cache and its
// theatre and mission), as at the start of the run (tests).
void scene_capture_reset();

}  // namespace kn
