// Impact debris: one frame of 2000 live particles drawn into a window-filling layer with depth, at
// 1920 x 1080 and 3840 x 2160. The bursts lie ahead of the camera from 150 to 3000 units away,
// every kind of the table among them, sparks with their streaks, at ages up to 0.25 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "enhanced/debris.h"
#include "kit/virtual_clock.h"

namespace {

constexpr uint64_t BIRTH = 10000000000ull;

// 2000 particles as the bursts throw them, from the debris' own random source.
void plant_particles() {
    kn::debris_reset();
    size_t burst = 0;
    while (kn::debris_particles().size() < 2000) {
        const int kind = 1 + static_cast<int>(burst % 8);
        const kn::DebrisKind& row = kn::debris_kinds[kind];
        const double bearing = (kn::debris_random() - 0.5) * 1.2;
        const double distance = 150 + 2850 * kn::debris_random();
        const double x = std::sin(bearing) * distance, z = std::cos(bearing) * distance;
        const uint64_t birth = BIRTH + (burst % 6) * 50000000ull;
        for (int m = 0; m < row.count && kn::debris_particles().size() < 2000; ++m) {
            kn::DebrisParticle p;
            const double angle = 2 * M_PI * kn::debris_random();
            const double speed = row.speed_min + kn::debris_random() * (row.speed_max - row.speed_min);
            p.x = x + 4 * kn::debris_random() - 2;
            p.z = z + 4 * kn::debris_random() - 2;
            p.vup = row.up_min + kn::debris_random() * (row.up_max - row.up_min);
            p.life = row.life_min + kn::debris_random() * (row.life_max - row.life_min);
            p.size = (0.7 + 0.6 * kn::debris_random()) * row.size * 2.5;
            p.vx = std::cos(angle) * speed;
            p.vz = std::sin(angle) * speed;
            p.gravity = row.gravity;
            p.drag = row.drag;
            p.birth = birth;
            p.colour = row.colours[m % 3] ? row.colours[m % 3] : 0x806040;
            p.streak = row.streak;
            p.vanish_on_landing = kind == 1;
            kn::debris_add_particle(p);
        }
        ++burst;
    }
}

void BM_DebrisDraw(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    kit::VirtualClock clock(BIRTH + 250000000ull);
    plant_particles();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0x20);
    std::vector<uint16_t> depth(pixels.size());
    // Terrain over the lower half of the view, nearer towards the bottom.
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            depth[static_cast<size_t>(j) * width + i] = j < height / 2 ? 0 : static_cast<uint16_t>(j * 6000 / height);
    std::vector<uint32_t> layer(pixels.size(), 0xFF000000u);
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
    const kn::ViewTarget target =
        kn::make_view_target(pixels.data(), width, height, 40, 64, width / 256.0, height / 64.0, false, depth.data());
    const kn::ViewProjection view{0, 0, 0, 30};
    for (auto _ : state) {
        kn::debris_draw(view, target, layer.data(), width * 4, palette, 0x31);
        benchmark::DoNotOptimize(layer.data());
    }
    if (kn::debris_particles().size() != 2000) state.SkipWithError("particles died during the run");
    state.SetItemsProcessed(state.iterations());
    kn::debris_reset();
}
BENCHMARK(BM_DebrisDraw)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

}  // namespace
