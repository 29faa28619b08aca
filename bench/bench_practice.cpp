// The game as a player runs it, on the kit's synthetic game: the whole `kestrun` process through
// a scripted gunnery practice (the title cut short, the bow gun firing and turning, the map and
// the chase view, the game's Ctrl+Q), its CPU time per second of play; and the time from the
// program's start to its first title frame (the first snapshot the host writes).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/child.h"
#include "kit/game.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"
#include "app/startup.h"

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

namespace {

// The same practice inside one process on the virtual clock: every sleep of the host passes at
// once, so the CPU time measured is the program's own work per emulated second of play, with no
// waiting. A forked child runs the program and reports through a pipe as it exits.
int g_report_fd = -1;
kit::VirtualClock* g_virtual = nullptr;
uint64_t g_virtual_start = 0;

void report_at_exit() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const double played = static_cast<double>(g_virtual->now() - g_virtual_start) * 1e-9;
    const double figures[2] = {cpu, played};
    if (write(g_report_fd, figures, sizeof figures) != sizeof figures) _exit(5);
}

void BM_PracticeVirtualClock(benchmark::State& state) {
    double cpu = 0.0;
    double played = 0.0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            g_report_fd = fds[1];
            setenv("SDL_VIDEO_DRIVER", "dummy", 1);
            setenv("SDL_AUDIO_DRIVER", "dummy", 1);
            setenv("KN_KEYS", PRACTICE, 1);
            static kit::VirtualClock clock;
            g_virtual = &clock;
            g_virtual_start = clock.now();
            std::atexit(report_at_exit);
            std::vector<std::string> args(1, std::string("kestrun"));
            for (const std::string& a : run_args()) args.push_back(a);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            std::exit(kn::run_program(static_cast<int>(args.size()), argv.data()));
        }
        close(fds[1]);
        double figures[2] = {0.0, 0.0};
        const ssize_t got = read(fds[0], figures, sizeof figures);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (got != sizeof figures || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the practice run on the virtual clock did not end well");
            return;
        }
        cpu += figures[0];
        played += figures[1];
    }
    state.counters["cpu_ms_per_emulated_s"] = cpu * 1000.0 / played;
    state.counters["emulated_s"] = played / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PracticeVirtualClock)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
