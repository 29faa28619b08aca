// The high-resolution view: render and gun frame of a busy synthetic scene (510 + 510 vertices,
// 181 sprites, far world of radius 5) into a window-filling target with depth, at 1920 x 1080 and
// 3840 x 2160; beside it the translated game's own 320 x 200 view frame of the kit's mission scene.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "enhanced/view3d.h"
#include "graphics/terrain.h"
#include "graphics/visible.h"
#include "kit/scene.h"
#include "kit/view_scene.h"
#include "machine/addresses.h"

namespace {

void BM_View3dRenderBusy(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    kit::plant_scale_records();
    auto scene = kit::busy_scene(true);
    scene->gun = true;
    scene->gun_bearing = 64;
    scene->gun_frame_colour = 30;
    for (int r = 0; r < 32; ++r) scene->gun_left_bitmap[r] = scene->gun_right_bitmap[r] = 0xF0;
    // The window filled: the picture's full height, the view's centre in the middle.
    const double scale = height / 200.0;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    std::vector<uint16_t> depth(pixels.size());
    const kn::ViewTarget target =
        kn::make_view_target(pixels.data(), width, height, 168 - width / scale / 2, 0, scale, scale, true, depth.data());
    for (auto _ : state) {
        kn::view3d_render(*scene, nullptr, 1, target);
        kn::gun_frame_hires(target, *scene, nullptr, 1);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_View3dRenderBusy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The translated game's 3D frame (terrain, then objects and sprites) on page 1, mode 19: the
// kit's mission scene with the busy scene's 510 + 510 terrain vertices and camera, projected anew
// each frame.
void BM_View3dGameFrame(benchmark::State& state) {
    kit::plant_scene(19);
    const auto busy = kit::busy_scene(false);
    for (uint16_t v = 0; v < 1024; ++v) {
        kn::ds_vertex_attr.set(v, kn::scene_get(*busy, kn::ds_vertex_attr, v));
        kn::ds_vertex_height.set(v, kn::scene_get(*busy, kn::ds_vertex_height, v));
        kn::ds_vertex_x.set(v, kn::scene_get(*busy, kn::ds_vertex_x, v));
        kn::ds_vertex_z.set(v, kn::scene_get(*busy, kn::ds_vertex_z, v));
    }
    kn::ds_vertex_count.set(0, kn::scene_get(*busy, kn::ds_vertex_count, 0));
    kn::ds_vertex_count.set(1, kn::scene_get(*busy, kn::ds_vertex_count, 1));
    kn::ds_camera_x.set(kit::BUSY_CAMERA_X);
    kn::ds_camera_z.set(kit::BUSY_CAMERA_Z);
    kn::ds_pitch_row.set(75);
    for (auto _ : state) {
        kn::ds_view_rebuild.set(1);
        kn::ds_view_band_top.set(0);
        kn::terrain_frame();
        kn::object_frame();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_View3dGameFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
