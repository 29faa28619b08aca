// Programs this process started, found through the system's process list and ended.
#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/file_write.h"
#include "host/host.h"

namespace kn {

namespace {

// A file of /proc whole (its files report no size, and are read to their end); empty when it
// cannot be read.
std::string read_proc(const std::string& path) {
    std::string text;
    host_read_file(path.c_str(), text);
    return text;
}

}  // namespace

int host_end_child_programs(const char* name, const char* argument) {
#if defined(__linux__)
    // Each thread lists the processes it started; a thread that has ended left its own to another.
    std::vector<pid_t> children;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string listed = read_proc((it->path() / "children").string());
        const char* at = listed.c_str();
        for (char* next = nullptr;; at = next) {
            const long pid = std::strtol(at, &next, 10);
            if (next == at) break;
            if (pid > 0) children.push_back(static_cast<pid_t>(pid));
        }
    }
    int ended = 0;
    for (const pid_t pid : children) {
        const std::string proc = "/proc/" + std::to_string(pid);
        // The name the system knows the process by (a script's own name, not its interpreter's),
        // and its arguments, each ended by a zero byte.
        std::string comm = read_proc(proc + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm != name) continue;
        const std::string cmdline = read_proc(proc + "/cmdline");
        bool has_argument = false;
        for (size_t at = 0; at < cmdline.size() && !has_argument;) {
            const size_t end = cmdline.find('\0', at);
            const std::string arg = cmdline.substr(at, end == std::string::npos ? std::string::npos : end - at);
            has_argument = arg == argument;
            at = end == std::string::npos ? cmdline.size() : end + 1;
        }
        // A program started from a thread that holds the termination signals back (as SDL's own
        // threads do) holds them back too: only SIGKILL is sure to end it.
        if (has_argument && ::kill(pid, SIGKILL) == 0) ++ended;
    }
    return ended;
#else
    (void)name;
    (void)argument;
    return 0;
#endif
}

}  // namespace kn
