// The enhanced presenter on the software renderer: the layers of one world-mode present (the
// view and both sides, with 2,000 debris particles) at 1920 x 1080 and 3840 x 2160, the whole
// present, a widening build, and the game's own 320 x 200 view at 1x for comparison. Run with
// SDL_VIDEO_DRIVER=dummy: the window is the dummy driver's, drawn by the software renderer.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "enhanced/debris.h"
#include "enhanced/module.h"
#include "enhanced/presenter.h"
#include "enhanced/view3d.h"
#include "enhanced/widening.h"
#include "host/host.h"
#include "kit/kit.h"
#include "kit/present.h"
#include "kit/video.h"
#include "kit/view_scene.h"

namespace {

// The host's window at an output size, the module with a world-mode scene and the frame.
struct PresentBench {
    std::filesystem::path dir = kit::temp_dir("bench_present");
    std::vector<uint32_t> frame = kit::present_frame();
    bool ok = false;
    PresentBench(int width, int height, bool debris) {
        if (!kn::host_init(dir.c_str(), 1, false)) return;
        kn::host_set_presenter(kn::enhanced_present);
        SDL_SetRenderVSync(kn::host_renderer(), 0);  // measure the drawing, not the display's rate
        SDL_SetWindowSize(kn::host_window(), width, height);
        SDL_SyncWindow(kn::host_window());
        kit::fresh_video(kn::Machine::vga);
        kn::EnhancedModule& m = kit::fresh_enhanced_module();
        kn::enhanced_presenter_reset();
        m.enhanced_settings.widescreen = kn::Wide::World;
        m.enhanced_settings.smooth_motion = false;
        m.enhanced_settings.debris = debris;
        kit::present_palette();
        kit::plant_scale_records();
        *m.current_scene = *kit::busy_scene(false);
        kit::present_scene(*m.current_scene, kn::host_now_ns());
        for (int i = 0; i < 256; ++i) m.palette_argb[i] = 0xFF000000u | kit::present_palette_colour(i);
        // Shots landing around the boat until 2,000 particles fly (bounded).
        if (debris) {
            for (int k = 0; k < 400 && kn::debris_particles().size() < 2000; ++k)
                kn::debris_on_shot_landed(static_cast<uint16_t>(8 * 1024 + 512 + (k % 20) * 8),
                                          static_cast<uint16_t>(5 * 1024 + 600 + (k / 20) * 8), 1);
        }
        ok = true;
    }
    ~PresentBench() {
        kn::enhanced_presenter_reset();
        kn::enhanced_module_reset();
        kn::host_set_presenter(nullptr);
        kn::host_shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_PresentWorldLayers(benchmark::State& state) {
    const bool debris = state.range(2) != 0;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    PresentBench bench(w, h, debris);
    if (!bench.ok) {
        state.SkipWithError("no window");
        return;
    }
    SDL_Renderer* renderer = kn::host_renderer();
    kn::EnhancedModule& m = kn::enhanced_module();
    const kn::PresentBox box = kn::present_enhanced_box(w, h, false);
    std::vector<uint8_t> mask(64000, 0);
    kn::present_coverage(mask.data(), *m.current_scene, &kn::mem[0xA0000], 0, m.current_scene->time);
    kn::PresentPlacement place;
    place.scene = m.current_scene;
    place.coverage_mask = mask.data();
    place.pic_x = box.x;
    place.pic_y = box.y;
    place.pic_width = box.width;
    place.pic_height = box.height;
    place.sx = place.lsx = box.sx;
    place.sy = place.lsy = box.sy;
    place.box = box;
    place.ow = w;
    place.oh = h;
    kn::HiresLayer view, left, right;
    kn::SharpScaler s0, s1, s2;
    std::vector<kn::ViewRect> rects;
    std::vector<uint32_t> open;
    auto layers = [&] {
        world_sides_draw(renderer, left, right, s1, s2, place);
        kn::view_rects_scan(rects, open, place);
        kn::view_rects_draw(renderer, view, s0, rects, place);
        SDL_RenderPresent(renderer);
    };
    layers();  // textures, the window's frame buffer and the particles made once, untimed
    for (auto _ : state) layers();
    if (debris) state.counters["particles"] = static_cast<double>(kn::debris_particles().size());
    state.SetItemsProcessed(state.iterations());
    for (kn::HiresLayer* layer : {&view, &left, &right})
        if (layer->texture) SDL_DestroyTexture(layer->texture);
}
BENCHMARK(BM_PresentWorldLayers)
    ->ArgNames({"width", "height", "debris"})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Unit(benchmark::kMillisecond);

// The whole present of a changed frame, world mode, no debris.
void BM_EnhancedPresent(benchmark::State& state) {
    PresentBench bench(1920, 1080, false);
    if (!bench.ok) {
        state.SkipWithError("no window");
        return;
    }
    kn::enhanced_present(bench.frame.data(), 320, 200, true);  // textures made once, untimed
    for (auto _ : state) {
        if (!kn::enhanced_present(bench.frame.data(), 320, 200, true)) state.SkipWithError("nothing was presented");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnhancedPresent)->Unit(benchmark::kMillisecond);

// The whole present of a changed frame at the original look (no enhancement) in the default
// window (960 x 720), with each filter.
void BM_OriginalPresent(benchmark::State& state) {
    PresentBench bench(960, 720, false);
    if (!bench.ok) {
        state.SkipWithError("no window");
        return;
    }
    kn::Settings& settings = kn::enhanced_module().enhanced_settings;
    settings.hires_view = settings.smooth_motion = settings.far_view = settings.debris = false;
    settings.widescreen = kn::Wide::Off;
    settings.filter = static_cast<kn::Filter>(state.range(0));
    kn::enhanced_present(bench.frame.data(), 320, 200, true);  // textures made once, untimed
    for (auto _ : state) {
        bench.frame[0] ^= 1;
        if (!kn::enhanced_present(bench.frame.data(), 320, 200, true)) state.SkipWithError("nothing was presented");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OriginalPresent)->ArgName("filter")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The game's own view rectangle at 1x (256 x 64 of the 320 x 200 picture), as the view check
// renders it.
void BM_GameViewAt1x(benchmark::State& state) {
    kit::plant_scale_records();
    auto scene = kit::busy_scene(false);
    kit::present_scene(*scene, 0);
    std::vector<uint8_t> pixels(256 * 64);
    const kn::ViewTarget target = kn::make_view_target(pixels.data(), 256, 64, 40, 64, 1, 1);
    for (auto _ : state) {
        kn::view3d_render(*scene, nullptr, 1, target);
        kn::gun_frame_hires(target, *scene, nullptr, 1);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameViewAt1x)->Unit(benchmark::kMicrosecond);

// A widening build of a busy cockpit, 28 extra columns a side.
void BM_WidenBuild(benchmark::State& state) {
    std::vector<uint32_t> pixels(64000);
    uint32_t x = 2463534242u;
    for (auto& p : pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = x & 0xFFFFFF;
    }
    std::unique_ptr<bool[]> view(new bool[64000]()), animated(new bool[64000]());
    for (int r = 64; r < 128; ++r)
        for (int c = 40; c < 296; ++c) view[r * 320 + c] = true;
    kn::Widening widening;
    for (auto _ : state) {
        kn::widen_build(widening, pixels.data(), view.get(), animated.get(), 28, 28, 12);
        benchmark::DoNotOptimize(widening.column_map.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WidenBuild)->Unit(benchmark::kMillisecond);

}  // namespace
