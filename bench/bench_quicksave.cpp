// Files written whole: the quicksave on a synthetic machine (the copy of the machine, the header,
// the file written aside and renamed), a quickload from the file after a restart (the read, every
// check, the machine put back), and a screenshot-sized picture made in memory and written.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "enhanced/quicksave.h"
#include "host/host.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"

namespace {

namespace fs = std::filesystem;

// A game folder with KN.EXE, the quicksave beside it, the synthetic KN.EXE loaded on VGA.
struct Machine {
    fs::path dir = kit::game_folder("bench-quicksave");
    Machine() {
        kn::host_set_game_dir(dir.c_str());
        ::setenv("KN_QUICKSAVE", (dir / "quicksave.sav").c_str(), 1);
        kit::load_synthetic();
        kn::host_reset_audio();
        kn::quicksave_reset();
        kn::ds_video_mode.set(19);
        kn::ds_demo_mode.set(0);
    }
    ~Machine() {
        kn::quicksave_reset();
        ::unsetenv("KN_QUICKSAVE");
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_Quicksave(benchmark::State& state) {
    Machine machine;
    kn::quicksave_on_mission_start();
    uint16_t key = 0;
    for (auto _ : state) {
        if (kn::quicksave_saves_left() == 0) {
            state.PauseTiming();
            kn::quicksave_on_mission_start();
            state.ResumeTiming();
        }
        kn::quicksave_request_save();
        benchmark::DoNotOptimize(kn::quicksave_on_mission_pass(++key));
    }
}
BENCHMARK(BM_Quicksave)->Unit(benchmark::kMillisecond);

void answer_yes(uint64_t) {
    std::string text;
    if (kn::host_paused() && kn::quicksave_prompt(text)) kn::quicksave_answer(true);
}

void BM_QuickloadFromFile(benchmark::State& state) {
    Machine machine;
    kn::quicksave_on_mission_start();
    kn::quicksave_request_save();
    kn::quicksave_on_mission_pass(1);
    kit::VirtualClock clock;
    clock.on_sleep(answer_yes);
    for (auto _ : state) {
        state.PauseTiming();
        kn::quicksave_reset();  // a restart: nothing of the mission in memory
        state.ResumeTiming();
        uint16_t key = 0;
        if (kn::quicksave_on_resume(&key) == 0) {
            state.SkipWithError("the quicksave was not resumed");
            break;
        }
    }
}
BENCHMARK(BM_QuickloadFromFile)->Unit(benchmark::kMillisecond);

// A picture of the window's size made into a BMP file in memory and written whole, as F12, the
// title icon and the enhanced snapshots write theirs.
void BM_PictureWrite(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const fs::path dir = kit::temp_dir("bench-picture");
    SDL_Surface* surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_XRGB8888);
    if (!surface) {
        state.SkipWithError("no surface");
        return;
    }
    SDL_FillSurfaceRect(surface, nullptr, 0x00336699);
    const std::string path = (dir / "shot.bmp").string();
    for (auto _ : state) {
        if (kn::host_write_bmp(path.c_str(), surface) != kn::BmpWrite::Written) {
            state.SkipWithError("the picture was not written");
            break;
        }
    }
    SDL_DestroySurface(surface);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_PictureWrite)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
