// The game as a player runs it, on the kit's synthetic game: the whole `kestrun` process through
// a scripted gunnery practice (the title cut short, the bow gun firing and turning, the map and
// the chase view, the game's Ctrl+Q), its CPU time per second of play; and the time from the
// program's start to its first title frame (the first snapshot the host writes).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/child.h"
#include "kit/game.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;

const fs::path& game_dir() {
    static const fs::path dir = [] {
        const fs::path d = kit::temp_dir("bench-game");
        kit::write_game(d);
        return d;
    }();
    return dir;
}

std::vector<std::string> run_args() {
    return {"--game-dir", game_dir().string(), "--no-launcher", "--sound", "speaker", "--effects", "speaker",
            "--video", "vga"};
}

std::vector<std::string> run_env(const std::string& keys, const fs::path& snaps) {
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=dummy", "SDL_AUDIO_DRIVER=dummy", "KN_KEYS=" + keys};
    if (!snaps.empty()) env.push_back("KN_SNAPSHOT_DIR=" + snaps.string());
    return env;
}

// Space through the title, keypad 9 and Enter for gunnery practice, Enter held and the gun turned,
// the map and the chase view, the game's Ctrl+Q at 30 s.
const char* PRACTICE =
    "0.5:39,1:39,1.5:39,2:39,2.5:39,3:39,3.5:39,4:39,4.5:39,5:39,5.5:39,6:39,6.5:39,7:39,7.5:39,8:39,"
    "8.5:49,9:49,9.5:49,10:49,10.5:49,11:49,11.5:49,12:49,12.5:1C,15:1Cp,17:1Cr,17.5:4Bp,19:4Br,"
    "19.5:4Dp,21:4Dr,22:32,25:33,30:1D+10p";
constexpr double PRACTICE_SECONDS = 30.0;

double cpu_seconds_of_children() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The whole process through the practice, on the real clock: the CPU time it takes per second of
// play, in per cent of one core.
void BM_PracticeRunProcess(benchmark::State& state) {
    const char* program = KN_BENCH_PROGRAM;
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = cpu_seconds_of_children();
        kit::Child child(program, run_args(), run_env(PRACTICE, {}));
        int code = -1;
        if (!child.wait(120000, code) || code != 0) {
            state.SkipWithError(("the practice run ended with " + std::to_string(code) + ": " + child.err()).c_str());
            return;
        }
        cpu += cpu_seconds_of_children() - before;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_play_s"] = cpu * 1000.0 / (runs * PRACTICE_SECONDS);
    state.counters["cpu_percent_of_a_core"] = cpu * 100.0 / (runs * PRACTICE_SECONDS);
}
BENCHMARK(BM_PracticeRunProcess)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From the start of the process to its first title frame: the host writes its first snapshot
// once it has pulled a picture from the frame source.
void BM_FirstTitleFrame(benchmark::State& state) {
    const char* program = KN_BENCH_PROGRAM;
    double total_ms = 0.0;
    for (auto _ : state) {
        const fs::path snaps = kit::temp_dir("bench-first-frame");
        const auto start = std::chrono::steady_clock::now();
        {
            kit::Child child(program, run_args(), run_env("", snaps));
            if (!kit::wait_for_file(snaps / "snap0000.bmp", 20000, &child)) {
                state.SkipWithError("no title frame within 20 s");
                return;
            }
            total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        std::error_code ec;
        fs::remove_all(snaps, ec);
    }
    state.counters["first_frame_ms"] = total_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstTitleFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
