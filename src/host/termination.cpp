// Termination requests while a modal error box holds the main thread: the box is closed and the
// program ends with the exit code the box was going to give.
#include <SDL3/SDL.h>

#include "host/host_internal.h"
#include "host/signal_pipe.h"

#if !defined(_WIN32)

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace kn {

namespace {

// How long the watch waits for the box to close once its process is ended; a box drawn by this
// process itself cannot be closed from outside, and the process then ends from the watch.
constexpr auto CLOSE_WAIT = std::chrono::seconds(2);
constexpr int POLL_MS = 20;

// The processes that one thread of this process has started and that still run (Linux lists
// them per thread).
std::vector<pid_t> child_processes(pid_t thread) {
    std::vector<pid_t> pids;
#if defined(__linux__)
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/children";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return pids;
    long pid = 0;
    while (std::fscanf(file, "%ld", &pid) == 1) pids.push_back(static_cast<pid_t>(pid));
    std::fclose(file);
#else
    (void)thread;
#endif
    return pids;
}

pid_t this_thread_id() {
#if defined(__linux__)
    return ::gettid();
#else
    return ::getpid();
#endif
}

// Whether a termination request came before the watch took the signals: SDL's own handler only
// notes it, to become a quit event at the next pump of events, and nothing pumps while a box is
// open. A quit event already queued is as much a request to end. Called once the watch's handlers
// are in place, so that every request is either noted here or reaches them. Only the main thread
// may pump SDL's events.
bool quit_already_requested() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    if (SDL_IsMainThread()) SDL_PumpEvents();
    return SDL_HasEvent(SDL_EVENT_QUIT);
}

// Ends the process from the watch's own thread while the main thread is still inside the box:
// the exit handlers and the host's shut-down would run beside it, so none of them runs.
// Standard error is flushed unless the main thread holds it (its write then cannot finish).
[[noreturn]] void end_now(int exit_code) {
    if (::ftrylockfile(stderr) == 0) {
        std::fflush(stderr);
        ::funlockfile(stderr);
    }
    ::_exit(exit_code);
}

}  // namespace

struct TerminationWatch::State {
    int exit_code = 0;
    pid_t box_thread = 0;                // the thread that shows the box
    std::vector<pid_t> children_before;  // its processes that are not the box's
    std::atomic<bool> requested{false};
    std::thread watcher;
};

TerminationWatch::TerminationWatch(int exit_code) {
    if (!signal_pipe_start()) return;
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.exit_code = exit_code;
    s.box_thread = this_thread_id();
    s.children_before = child_processes(s.box_thread);
    // Port: the box was shown whatever had come before it; a request to end that is still
    // pending (made during the fatal exit's clean-up, say) ends the program with the box's code
    // and no box, as a request made while the box is open does.
    s.requested = quit_already_requested();

    s.watcher = std::thread([&s] {
        for (;;) {
            const PipeByte byte = signal_pipe_next(-1);
            if (byte == PipeByte::Wake) return;
            if (byte == PipeByte::Request) break;
        }
        s.requested = true;
        // The box is drawn by a process of its own that the thread showing the box starts (the
        // platform forks one to show it): ending that process closes the box, and the main thread
        // goes on from the box. Processes that other threads start meanwhile are not the box's.
        const auto deadline = std::chrono::steady_clock::now() + CLOSE_WAIT;
        while (std::chrono::steady_clock::now() < deadline) {
            for (pid_t pid : child_processes(s.box_thread)) {
                const auto& before = s.children_before;
                if (std::find(before.begin(), before.end(), pid) == before.end()) ::kill(pid, SIGKILL);
            }
            if (signal_pipe_next(POLL_MS) == PipeByte::Wake) return;
        }
        if (signal_pipe_next(0) == PipeByte::Wake) return;
        // Port: the fatal exit shuts the host down before the process ends; the host belongs to
        // the main thread, still inside the box, so the process ends here with the box's code
        // and neither the shut-down nor any exit handler runs.
        end_now(s.exit_code);
    });
}

bool TerminationWatch::requested() const { return state_ && state_->requested; }

bool TerminationWatch::finish() {
    if (!state_) return false;
    State& s = *state_;
    signal_pipe_stop();
    s.watcher.join();
    signal_pipe_close();
    const bool requested = s.requested;
    state_.reset();
    return requested;
}

TerminationWatch::~TerminationWatch() { finish(); }

}  // namespace kn

#else

namespace kn {

// Windows ends a program without a signal its boxes would have to answer.
struct TerminationWatch::State {};
TerminationWatch::TerminationWatch(int) {}
bool TerminationWatch::requested() const { return false; }
bool TerminationWatch::finish() { return false; }
TerminationWatch::~TerminationWatch() = default;

}  // namespace kn

#endif
