// The quicksave on a synthetic machine: a save (the copy of the machine, the header, the file
// written aside and renamed) and a quickload from the file after a restart (the read, every
// check, the machine put back).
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

}  // namespace
