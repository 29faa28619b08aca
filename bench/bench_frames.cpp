// The pictures the host pulls: the VGA frame source on an unchanged and on a changed 320 x 200
// frame, and the composition of an EGA, a CGA, a Tandy and a Hercules frame, each per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kit/video.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace {

std::vector<uint32_t> g_pixels(kn::FRAME_MAX_WIDTH * kn::FRAME_MAX_HEIGHT);

// A busy mode 13h picture over the whole 64 KB window and a full palette ramp.
void vga_picture() {
    kit::fresh_video(kn::Machine::vga);
    for (uint32_t a = 0; a < 0x10000; ++a) kn::mem[0xA0000 + a] = static_cast<uint8_t>(a * 7 + a / 320);
    for (int i = 0; i < 256; ++i)
        kn::vga_dac_write(static_cast<uint8_t>(i), static_cast<uint8_t>(i / 4), static_cast<uint8_t>(i % 64),
                          static_cast<uint8_t>(63 - i / 4));
}

bool source() {
    int w = 0, h = 0;
    return kn::vga_frame_source(g_pixels.data(), &w, &h);
}

void per_frame(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(g_pixels.data());
}

void BM_VgaSourceUnchanged(benchmark::State& state) {
    vga_picture();
    source();
    for (auto _ : state) {
        if (source()) state.SkipWithError("an unchanged frame was reported as changed");
    }
    per_frame(state);
}
BENCHMARK(BM_VgaSourceUnchanged)->Unit(benchmark::kMicrosecond);

// The last visible pixel changes every frame: the comparison runs through the whole picture
// before it finds the change (the worst case for telling the frames apart), then the picture is
// converted.
void BM_VgaSourceChangedPixel(benchmark::State& state) {
    vga_picture();
    source();
    uint8_t& last = kn::mem[0xA0000 + 320 * 200 - 1];
    for (auto _ : state) {
        ++last;
        if (!source()) state.SkipWithError("a changed frame was reported as unchanged");
    }
    per_frame(state);
}
BENCHMARK(BM_VgaSourceChangedPixel)->Unit(benchmark::kMicrosecond);

// One DAC entry changes every frame, as in a palette fade: the whole window compares equal first.
void BM_VgaSourceChangedPalette(benchmark::State& state) {
    vga_picture();
    source();
    uint8_t level = 0;
    for (auto _ : state) {
        level = static_cast<uint8_t>((level + 1) & 0x3F);
        kn::vga_dac_write(255, level, level, level);
        if (!source()) state.SkipWithError("a changed frame was reported as unchanged");
    }
    per_frame(state);
}
BENCHMARK(BM_VgaSourceChangedPalette)->Unit(benchmark::kMicrosecond);

// The picture of each card, drawn through the test kit's encoders.
void ega_picture() {
    kit::fresh_video(kn::Machine::ega);
    kn::bios_set_mode(0x0D);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) kit::ega_plot(x, y, static_cast<uint8_t>((x / 3 + y) % 16));
}

void cga_picture() {
    kit::fresh_video(kn::Machine::cga);
    kn::bios_set_mode(4);
    kn::card_out(0x3D9, 0x21);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) kit::cga_plot(x, y, static_cast<uint8_t>((x / 5 + y / 3) % 4));
}

void tandy_picture() {
    kit::fresh_video(kn::Machine::tandy);
    kn::bios_set_mode(9);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) kit::tandy_plot(x, y, static_cast<uint8_t>((x / 3 + y / 2) % 16));
}

void hercules_picture() {
    kit::fresh_video(kn::Machine::hercules);
    for (int y = 0; y < 348; ++y)
        for (int x = 0; x < 720; ++x)
            if ((x / 7 + y / 3) % 3 == 0) kit::herc_plot(0, x, y);
    kit::herc_graphics_720(0x03, 0x0A);
}

void compose_frames(benchmark::State& state) {
    int w = 0, h = 0;
    for (auto _ : state) {
        if (!kn::card_compose(g_pixels.data(), &w, &h)) state.SkipWithError("nothing composed");
    }
    state.counters["pixels"] = w * h;
    per_frame(state);
}

void BM_Compose(benchmark::State& state, void (*picture)()) {
    picture();
    compose_frames(state);
}
BENCHMARK_CAPTURE(BM_Compose, ega, ega_picture)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, cga, cga_picture)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, tandy, tandy_picture)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, hercules, hercules_picture)->Unit(benchmark::kMicrosecond);

// What the host pulls on the other cards: the picture composed, then compared with the last one.
void BM_CardSourceUnchanged(benchmark::State& state, void (*picture)()) {
    picture();
    source();
    for (auto _ : state) {
        if (source()) state.SkipWithError("an unchanged frame was reported as changed");
    }
    per_frame(state);
}
BENCHMARK_CAPTURE(BM_CardSourceUnchanged, ega, ega_picture)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CardSourceUnchanged, cga, cga_picture)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CardSourceUnchanged, tandy, tandy_picture)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CardSourceUnchanged, hercules, hercules_picture)->Unit(benchmark::kMicrosecond);

}  // namespace
