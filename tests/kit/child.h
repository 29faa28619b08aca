// Child programs started beside a test, with bounded waits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// A program started in the background with extra environment ("NAME=value"), its standard output
// and error sent to files of its own, in the working folder `cwd` (the test's own when empty);
// killed (and reaped) when destroyed if it still runs.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env, Rights rights = Rights::Own,
          const std::filesystem::path& cwd = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0 || exit_code_ >= 0; }
    // The process id while the child runs (or has not been reaped); -1 after.
    pid_t pid() const { return pid_; }
    // False once the child has ended (its exit code is then kept for wait).
    bool running();
    // Sends a signal (while the child runs).
    void signal(int sig);
    // Waits at most `timeout_ms` for the child to end; true with its exit code (128 + signal when
    // a signal ended it; 127 when the program could not be started; 126 when the superuser's
    // rights over files could not be given up for Rights::PermissionsBind).
    bool wait(int timeout_ms, int& exit_code);
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    int exit_code_ = -1;
    std::filesystem::path dir_;
};

// Waits at most `timeout_ms` for a file to exist, or for `child` (when given) to end first.
bool wait_for_file(const std::filesystem::path& path, int timeout_ms, Child* child = nullptr);

// Polls `condition` until it holds, at most `timeout_ms`; true when it held.
bool wait_until(const std::function<bool()>& condition, int timeout_ms);

// The processes that `parent` has started and that still exist (Linux; empty elsewhere).
std::vector<pid_t> child_processes(pid_t parent);
// The threads of a process, by their ids (Linux; empty elsewhere).
std::vector<pid_t> threads(pid_t pid);

// Whether a process has ended (no longer listed, or a zombie waiting to be reaped).
bool process_ended(pid_t pid);

// Whether the main thread of `pid`, a process this one started, is blocked in poll(2) with a time
// limit of at least `min_ms` or none: a program resting in its wait for events rather than
// drawing frames. False when the process cannot be read; nothing where the system call cannot be
// seen (Linux on x86-64 only).
std::optional<bool> rests_in_poll(pid_t pid, int min_ms);

// The user nobody, whom leave_superuser leaves a process as.
constexpr unsigned NOBODY_ID = 65534;

// For a death test's child, which ends with the test: where the superuser runs the tests, the
// process carries on as the user nobody (NOBODY_ID), so that file permissions bind it. False when it
// cannot give the superuser up; true at once for any other user.
bool leave_superuser();
// Gives a folder, with what it holds, to the user that leave_superuser leaves a process as: to
// nobody where the superuser runs the tests, so that the process may use the folder as its own
// (as the user running the tests uses the folders it made); nothing for any other user.
void hand_over(const std::filesystem::path& folder);

// The capability sets of this process (Linux), one bit for each capability: capability_bit(CAP_...).
struct CapabilitySets {
    uint64_t effective = 0;
    uint64_t permitted = 0;
    uint64_t inheritable = 0;
};
constexpr uint64_t capability_bit(int cap) { return uint64_t{1} << cap; }
// Nothing where they cannot be read (or elsewhere than on Linux).
std::optional<CapabilitySets> capability_sets();
// False where the system refuses them (one added that the process may not have).
bool set_capability_sets(const CapabilitySets& sets);

// The environment of a child program whose leaks are checked as it ends (sanitizer builds), with
// the test command's suppressions of system libraries' own leaks (tools/lsan.supp).
std::vector<std::string> leak_check_env();

}  // namespace kit
