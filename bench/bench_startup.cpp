// The start-up check of the game program as a user runs it: `kestrun --check` on a synthetic game
// folder, the whole process (start, settings, the KN.EXE load and check, exit), per run, in wall
// time; the CPU column is the benchmark's own and means nothing here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the program once with its output thrown away; its exit code, or -1 when it did not run.
// Adds the CPU time it took (user and system) to `cpu_seconds`.
int run_program(const char* program, const std::vector<std::string>& args, double& cpu_seconds) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WEXITSTATUS(status);
}

void report_cpu(benchmark::State& state, double cpu_seconds) {
    // The process's own CPU time per run, in ms (the wall time also holds the waits for the
    // machine's other work).
    state.counters["process_cpu_ms"] =
        benchmark::Counter(cpu_seconds * 1000.0, benchmark::Counter::kAvgIterations);
}

// What starting and ending any process costs on this machine: /bin/true, for comparison.
void BM_ProcessBaseline(benchmark::State& state) {
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        if (run_program("/bin/true", {}, cpu_seconds) != 0) {
            state.SkipWithError("/bin/true did not run");
            break;
        }
    }
    report_cpu(state, cpu_seconds);
}
BENCHMARK(BM_ProcessBaseline)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KestrunCheck(benchmark::State& state, bool exepack) {
    // A preferences folder of its own, so that no settings file of the user's takes part.
    const fs::path prefs = kit::temp_dir("bench-prefs");
    const fs::path folder = kit::game_folder("bench-check", exepack);
    ::setenv("XDG_DATA_HOME", prefs.c_str(), 1);
    const std::vector<std::string> args = {"--check", "--game-dir", folder.string()};
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        if (run_program(KN_BENCH_PROGRAM, args, cpu_seconds) != 0) {
            state.SkipWithError("kestrun --check did not end with exit code 0");
            break;
        }
    }
    report_cpu(state, cpu_seconds);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(prefs, ec);
}
BENCHMARK_CAPTURE(BM_KestrunCheck, plain, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KestrunCheck, exepack, true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
