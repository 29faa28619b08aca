// Test builders for the high-resolution view: a heap scene written byte by byte into its copy of
// the data segment by the game's names, and a drawing target with storage of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "enhanced/scene.h"

#include "enhanced/view3d.h"
#include "machine/addresses.h"

namespace kit {

// A zero scene on the heap, valid, captured at `time` ns.
std::unique_ptr<kn::Scene> blank_scene(uint64_t time = 1'000'000'000);

// Writes into a scene's copy of the data segment.
void scene_put(kn::Scene& s, kn::DsByte p, uint8_t v);
void scene_put(kn::Scene& s, kn::DsWord p, uint16_t v);
void scene_put(kn::Scene& s, kn::DsByteArray a, uint16_t i, uint8_t v);
void scene_put(kn::Scene& s, kn::DsWordArray a, uint16_t i, uint16_t v);
// Byte i, and the word at byte offset i, of a block.
void scene_put_byte(kn::Scene& s, kn::DsBlock b, uint16_t i, uint8_t v);
void scene_put_word(kn::Scene& s, kn::DsBlock b, uint16_t i, uint16_t v);

// The camera of a scene: position (world units), view heading word (65,536 a turn), the pitch
// row byte and the view pitch byte (128 level).
void scene_camera(kn::Scene& s, uint16_t x, uint16_t z, uint16_t heading, uint8_t pitch_row = 100,
                  uint8_t view_pitch = 128);
// Terrain vertex v of the scene: attribute, height byte and position (world units).
void scene_vertex(kn::Scene& s, uint16_t v, uint8_t attribute, uint8_t height, uint16_t x, uint16_t z);

// A drawing target with its own pixels (filled with `fill`) and, when asked, a depth buffer
// (filled with `depth_fill`).
struct TargetBuffer {
    std::vector<uint8_t> px;
    std::vector<uint16_t> depth;
    kn::ViewTarget target;
    TargetBuffer(int width, int height, double origin_x, double origin_y, double scale_x, double scale_y,
                 bool with_depth = false, uint8_t fill = 0, uint16_t depth_fill = 0);
    uint8_t at(int i, int j) const { return px[static_cast<size_t>(j) * target.width + i]; }
    uint16_t depth_at(int i, int j) const { return depth[static_cast<size_t>(j) * target.width + i]; }
};

// The sprite scaler's 24 records in the loaded image (cs_sprite_scale_records): pattern step k
// has round(56 (k + 1) / 24) horizontal and k + 1 vertical bits set, so step 23 is full size.
// Resets the renderer's factors so that the next render builds them from these.
void plant_scale_records();
inline int scale_record_horizontal_bits(int k) { return (56 * (k + 1) + 12) / 24; }

// A busy scene for the renderer, seen from the middle of cell (5, 8) at night with the bow light
// on: 510 half-A vertices in strips of 34 ahead of the camera (15 strips of 16 triangles, hills
// and flat water-level parts, a line in every strip), their primitive order and keys, 510 half-B
// vertices farther out, 180 visible objects of many types with sprites (every third with an
// upper part), and, when `far`, a far world of radius 5 (112 cells of 68 + 68 vertices and two
// scenery objects) with 40 far objects (the objects only once far sprites can be looked up).
std::unique_ptr<kn::Scene> busy_scene(bool far, uint64_t time = 1'000'000'000);
inline constexpr uint16_t BUSY_CAMERA_X = 4096 * 8 + 2048, BUSY_CAMERA_Z = 4096 * 5 + 2048;

// A render state over a scene and a target, with the scene's own camera.
std::unique_ptr<kn::ViewRenderState> render_state(const kn::Scene& s, const kn::ViewTarget& target);

}  // namespace kit
