// Termination requests while a modal error box holds the main thread: the box is closed and the
// program ends with the exit code the box was going to give.
#include "host/host_internal.h"

#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kn {

namespace {

// The signals the platform layer turns into a quit request; while a box is shown nothing reads
// that request, so they are taken here instead.
constexpr int SIGNALS[] = {SIGTERM, SIGINT};
constexpr char REQUESTED = 't';
constexpr char DONE = 'd';
// How long the watch waits for the box to close once its process is ended; a box drawn by this
// process itself cannot be closed from outside, and the process then ends from the watch.
constexpr auto CLOSE_WAIT = std::chrono::seconds(2);
constexpr int POLL_MS = 20;

int g_pipe[2] = {-1, -1};

void on_request(int) {
    const int saved = errno;
    const char byte = REQUESTED;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// The processes this process has started and that still run (Linux lists them per thread).
std::vector<pid_t> child_processes() {
    std::vector<pid_t> pids;
#if defined(__linux__)
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return pids;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (!file) continue;
        long pid = 0;
        while (std::fscanf(file, "%ld", &pid) == 1) pids.push_back(static_cast<pid_t>(pid));
        std::fclose(file);
    }
    ::closedir(tasks);
#endif
    return pids;
}

// Waits up to `ms` for a byte on the pipe; 0 when none came.
char next_byte(int ms) {
    pollfd p{g_pipe[0], POLLIN, 0};
    const int r = ::poll(&p, 1, ms);
    if (r <= 0) return 0;
    char byte = 0;
    return ::read(g_pipe[0], &byte, 1) == 1 ? byte : 0;
}

}  // namespace

struct TerminationWatch::State {
    int exit_code = 0;
    std::vector<pid_t> children_before;  // processes that are not the box's
    struct sigaction previous[std::size(SIGNALS)] = {};
    std::atomic<bool> requested{false};
    std::thread watcher;
};

TerminationWatch::TerminationWatch(int exit_code) {
    if (::pipe(g_pipe) != 0) return;
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.exit_code = exit_code;
    for (int fd : g_pipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    s.children_before = child_processes();
    struct sigaction action = {};
    action.sa_handler = on_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &action, &s.previous[i]);

    s.watcher = std::thread([&s] {
        char byte = 0;
        while (byte != REQUESTED) {
            byte = next_byte(-1);
            if (byte == DONE) return;
        }
        s.requested = true;
        // The box is drawn by a process of its own (the platform starts one to show it): ending
        // that process closes the box, and the main thread goes on from the box.
        const auto deadline = std::chrono::steady_clock::now() + CLOSE_WAIT;
        while (std::chrono::steady_clock::now() < deadline) {
            for (pid_t pid : child_processes()) {
                const auto& before = s.children_before;
                if (std::find(before.begin(), before.end(), pid) == before.end()) ::kill(pid, SIGKILL);
            }
            if (next_byte(POLL_MS) == DONE) return;
        }
        if (next_byte(0) == DONE) return;
        std::exit(s.exit_code);
    });
}

bool TerminationWatch::finish() {
    if (!state_) return false;
    State& s = *state_;
    for (size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &s.previous[i], nullptr);
    const char byte = DONE;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    s.watcher.join();
    const bool requested = s.requested;
    for (int& fd : g_pipe) {
        ::close(fd);
        fd = -1;
    }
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
bool TerminationWatch::finish() { return false; }
TerminationWatch::~TerminationWatch() = default;

}  // namespace kn

#endif
