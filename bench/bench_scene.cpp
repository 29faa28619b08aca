// The scene capture after a mission frame on the synthetic mission machine: without the far world,
// with a far world shared from the previous scene, and with the far world built again.
#include <benchmark/benchmark.h>

#include <memory>

#include "enhanced/scene.h"
#include "kit/capture.h"

namespace {

struct Scenes {
    std::unique_ptr<kn::Scene> current = std::make_unique<kn::Scene>();
    std::unique_ptr<kn::Scene> previous = std::make_unique<kn::Scene>();
};

void frame_drawn() {
    kn::scene_capture_reset();
    kit::capture_machine(1, 0);
    kit::capture_move(0);
    kit::capture_frame();
}

void per_capture(benchmark::State& state) { state.SetItemsProcessed(state.iterations()); }

void BM_SceneCaptureNoFarWorld(benchmark::State& state) {
    frame_drawn();
    Scenes s;
    for (auto _ : state) kn::scene_capture(*s.current, 0, nullptr);
    per_capture(state);
}
BENCHMARK(BM_SceneCaptureNoFarWorld)->Unit(benchmark::kMicrosecond);

// The frame hook's steady state: the scenes take turns and the far world (radius 5) is shared.
void BM_SceneCaptureFarWorldShared(benchmark::State& state) {
    frame_drawn();
    Scenes s;
    kn::scene_capture(*s.previous, 5, nullptr);
    for (auto _ : state) {
        kn::scene_capture(*s.current, 5, s.previous.get());
        std::swap(s.current, s.previous);
    }
    if (s.current->far != s.previous->far) state.SkipWithError("the far world was not shared");
    per_capture(state);
}
BENCHMARK(BM_SceneCaptureFarWorldShared)->Unit(benchmark::kMicrosecond);

// A capture that builds the far world again (the boat entered another cell): 112 cells loaded.
void BM_SceneCaptureFarWorldRebuilt(benchmark::State& state) {
    frame_drawn();
    Scenes s;
    for (auto _ : state) kn::scene_capture(*s.current, 5, nullptr);
    per_capture(state);
}
BENCHMARK(BM_SceneCaptureFarWorldRebuilt)->Unit(benchmark::kMicrosecond);

}  // namespace
