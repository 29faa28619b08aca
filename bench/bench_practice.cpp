// The game as a player runs it, on the kit's synthetic game: the whole `kestrun` process through
// a scripted gunnery practice (the title cut short, the bow gun firing and turning, the map and
// the chase view, the game's Ctrl+Q), its CPU time per second of play, at the original look and
// with every enhancement; the same practice on the virtual clock, split into the game's own work,
// frames and sound; and the time from the program's start to its first title frame.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "host/host.h"
#include "kit/child.h"
#include "kit/game.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"

namespace {

namespace fs = std::filesystem;

// The game folder, and a preferences folder of the benchmark's own so that no settings file of
// the user's takes part (the children inherit it).
const fs::path& game_dir() {
    static const fs::path dir = [] {
        const fs::path prefs = kit::temp_dir("bench-prefs");
        ::setenv("XDG_DATA_HOME", prefs.c_str(), 1);
        const fs::path d = kit::temp_dir("bench-game");
        kit::write_game(d);
        return d;
    }();
    return dir;
}

// The looks measured: the original (no enhancement, speaker music and effects, the effects chip
// idle) and every enhancement (the high-resolution view, smooth motion, the widened cockpit), the
// sound as in the original.
enum Look { ORIGINAL, ENHANCED };

std::vector<std::string> run_args(Look look) {
    return {"--game-dir", game_dir().string(), "--no-launcher", look == ORIGINAL ? "--original" : "--enhanced",
            "--sound", "speaker", "--effects", "speaker", "--video", "vga"};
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

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The whole process through the practice, on the real clock: the CPU time it takes per second of
// play, in per cent of one core.
void BM_PracticeRunProcess(benchmark::State& state, Look look) {
    const std::vector<std::string> args = run_args(look);
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = cpu_seconds(RUSAGE_CHILDREN);
        kit::Child child(KN_BENCH_PROGRAM, args, run_env(PRACTICE, {}));
        int code = -1;
        if (!child.wait(120000, code) || code != 0) {
            state.SkipWithError(("the practice run ended with " + std::to_string(code) + ": " + child.err()).c_str());
            return;
        }
        cpu += cpu_seconds(RUSAGE_CHILDREN) - before;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_play_s"] = cpu * 1000.0 / (runs * PRACTICE_SECONDS);
    state.counters["cpu_percent_of_a_core"] = cpu * 100.0 / (runs * PRACTICE_SECONDS);
}
BENCHMARK_CAPTURE(BM_PracticeRunProcess, original, ORIGINAL)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PracticeRunProcess, enhanced, ENHANCED)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From the start of the process to its first title frame: the host writes its first snapshot
// once it has pulled a picture from the frame source; the time is the snapshot file's last write
// on the real-time clock, so that the wait for it adds nothing.
void BM_FirstTitleFrame(benchmark::State& state, Look look) {
    const std::vector<std::string> args = run_args(look);
    double total_ms = 0.0;
    for (auto _ : state) {
        const fs::path snaps = kit::temp_dir("bench-first-frame");
        const fs::path first = snaps / "snap0000.bmp";
        timespec start{};
        clock_gettime(CLOCK_REALTIME, &start);
        {
            kit::Child child(KN_BENCH_PROGRAM, args, run_env("", snaps));
            // The file is complete once the second snapshot's name is taken or a moment later.
            if (!kit::wait_for_file(first, 20000, &child)) {
                state.SkipWithError("no title frame within 20 s");
                return;
            }
            kit::wait_for_file(snaps / "snap0001.bmp", 300, &child);
        }
        struct stat st{};
        if (::stat(first.c_str(), &st) != 0) {
            state.SkipWithError("the first snapshot went away");
            return;
        }
        total_ms += static_cast<double>(st.st_mtim.tv_sec - start.tv_sec) * 1e3 +
                    static_cast<double>(st.st_mtim.tv_nsec - start.tv_nsec) * 1e-6;
        std::error_code ec;
        fs::remove_all(snaps, ec);
    }
    state.counters["first_frame_ms"] = total_ms / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_FirstTitleFrame, original, ORIGINAL)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The same practice inside one process on the virtual clock: every sleep of the host passes at
// once, so the CPU time measured is the program's own work per emulated second of play, with no
// waiting. A forked child runs the program and reports through a pipe as it exits: the whole
// process's CPU time, and from the host's first sleep on (the start-up done, the title shown) the
// process's and the main thread's CPU time, the main thread's wall time and the host's own frame
// and sound work. The main thread never waits on the virtual clock, so its wall time is its CPU
// time and the time other processes of a busy machine took from it: the host's sums (steady
// clock) are scaled by the main thread's CPU share of its wall time.
struct Figures {
    double process_cpu = 0;
    double main_cpu = 0;
    double main_wall = 0;
    double frame = 0;
    double sound = 0;
    double played = 0;
};
struct Report {
    double whole_cpu;  // the whole process, start-up included
    double start_cpu;  // the process up to the first sleep: start-up and the first title frame
    Figures play;      // from the first sleep to the exit
};

int g_report_fd = -1;
kit::VirtualClock* g_virtual = nullptr;
uint64_t g_virtual_start = 0;
bool g_playing = false;
Figures g_at_first_sleep;

double seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

Figures figures_now() {
    timespec main{}, wall{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &main);
    clock_gettime(CLOCK_MONOTONIC, &wall);
    const kn::HostWorkTimes work = kn::host_work_times();
    Figures f;
    f.process_cpu = cpu_seconds(RUSAGE_SELF);
    f.main_cpu = seconds(main);
    f.main_wall = seconds(wall);
    f.frame = static_cast<double>(work.frame_ns) * 1e-9;
    f.sound = static_cast<double>(work.sound_ns) * 1e-9;
    f.played = static_cast<double>(g_virtual->now() - g_virtual_start) * 1e-9;
    return f;
}

void report_at_exit() {
    const Figures end = figures_now();
    const Figures& a = g_at_first_sleep;
    Report report{end.process_cpu, a.process_cpu, {}};
    report.play = {end.process_cpu - a.process_cpu, end.main_cpu - a.main_cpu, end.main_wall - a.main_wall,
                   end.frame - a.frame, end.sound - a.sound, end.played - a.played};
    if (write(g_report_fd, &report, sizeof report) != sizeof report) _exit(5);
}

// No device plays the sound at virtual speed: what the host queued is thrown away whenever it
// sleeps, so that the queue never fills and every tick's sound is mixed as in play.
void on_sleep(uint64_t) {
    if (!g_playing) {
        g_playing = true;
        g_at_first_sleep = figures_now();
    }
    if (SDL_AudioStream* stream = kn::host_audio_stream()) SDL_ClearAudioStream(stream);
}

void BM_PracticeVirtualClock(benchmark::State& state, Look look) {
    const std::vector<std::string> run = run_args(look);
    double whole_cpu = 0, start_cpu = 0, played = 0;
    Figures sum;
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
            clock.on_sleep(on_sleep);
            g_virtual = &clock;
            g_virtual_start = clock.now();
            std::atexit(report_at_exit);
            std::vector<std::string> args(1, std::string("kestrun"));
            for (const std::string& a : run) args.push_back(a);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            std::exit(kn::run_program(static_cast<int>(args.size()), argv.data()));
        }
        close(fds[1]);
        Report report{};
        const ssize_t got = read(fds[0], &report, sizeof report);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the practice run on the virtual clock did not end well");
            return;
        }
        const Figures& p = report.play;
        const double share = p.main_wall > 0 ? std::min(1.0, p.main_cpu / p.main_wall) : 1.0;
        whole_cpu += report.whole_cpu;
        start_cpu += report.start_cpu;
        played += p.played;
        sum.process_cpu += p.process_cpu;
        sum.main_cpu += p.main_cpu;
        sum.frame += p.frame * share;
        sum.sound += p.sound * share;
        sum.played += p.played;
    }
    // The process's CPU time through its start-up and first title frame (a figure the machine's
    // other work hardly changes, unlike the time to the first frame). Then in ms of CPU per
    // emulated second of play: the whole process with its start-up; then in
    // play, the process, the game's own work (the translated game, its drawing into video memory,
    // the host's input and pacing), the frames (capture, conversion, presents), the sound (the
    // speaker and the chips), and the process's other threads (the audio device's).
    const double per = 1000.0 / sum.played;
    state.counters["start_cpu_ms"] = start_cpu * 1000.0 / static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_emulated_s"] = whole_cpu * per;
    state.counters["play_ms"] = sum.process_cpu * per;
    state.counters["game_ms"] = (sum.main_cpu - sum.frame - sum.sound) * per;
    state.counters["frame_ms"] = sum.frame * per;
    state.counters["sound_ms"] = sum.sound * per;
    state.counters["other_threads_ms"] = (sum.process_cpu - sum.main_cpu) * per;
    state.counters["emulated_s"] = played / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_PracticeVirtualClock, original, ORIGINAL)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PracticeVirtualClock, enhanced, ENHANCED)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
