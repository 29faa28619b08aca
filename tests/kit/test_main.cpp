// The main of every test program: GoogleTest's, plus the environment the tests run in whoever
// starts the program, a guard against a test that ends the whole process (a translated routine
// calling exit by mistake) and would otherwise pass with code 0, a time limit on each test, a
// check that each test leaves the process as it found it, and a check that the run leaves no
// temporary folder behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "kit/kit.h"

extern char** environ;

// The built programs the tests start, when the environment does not name them (the build gives
// their paths).
#ifndef KN_TEST_PROGRAM_PATH
#define KN_TEST_PROGRAM_PATH ""
#endif
#ifndef KN_TEST_CONTROLLER_PATH
#define KN_TEST_CONTROLLER_PATH ""
#endif
#ifndef KN_TEST_FOLDER_TOOL_PATH
#define KN_TEST_FOLDER_TOOL_PATH ""
#endif

namespace {

pid_t g_main_pid = 0;
bool g_tests_done = false;
std::string g_private_prefs;  // the preferences folder this process made, removed at its end

void guard_premature_exit() {
    // Death-test children end through exit on purpose; only the main process is guarded.
    if (g_tests_done || ::getpid() != g_main_pid) return;
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    std::fprintf(stderr, "the test program ended before its tests finished (a test ended the process)\n");
    std::fflush(stderr);
    ::_exit(1);
}

void remove_private_prefs() {
    // A death-test child shares its parent's folder: only the process that made it removes it.
    if (g_private_prefs.empty() || ::getpid() != g_main_pid) return;
    std::error_code ec;
    std::filesystem::remove_all(g_private_prefs, ec);
}

void set_if_missing(const char* name, const char* value) {
    const char* now = std::getenv(name);
    if ((now == nullptr || now[0] == '\0') && value[0] != '\0') ::setenv(name, value, 1);
}

// Headless whoever starts the program, from ctest or from a plain shell with or without a display:
// SDL's dummy video and audio drivers and no display, so that no window or error box opens and no
// sound plays (tests that want a display start their own X server and name it). A preferences
// folder of the program's own, so that no test reads or writes the user's. The platform's clock
// for the host whatever the shell exported (a test that wants the virtual clock installs it, and
// kit::run_kestrun starts the game program on it). The built programs from the build when the
// environment does not name them.
void headless_environment() {
    ::setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    ::setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    ::setenv("DISPLAY", "", 1);
    ::setenv("WAYLAND_DISPLAY", "", 1);
    ::unsetenv("KN_VIRTUAL_CLOCK");
    // A death-test child started again as a new process keeps the folder of the run it belongs to.
    const char* made = std::getenv("KN_TEST_PRIVATE_PREFS");
    const char* prefs = std::getenv("XDG_DATA_HOME");
    if (made == nullptr || prefs == nullptr || std::string(made) != prefs) {
        std::error_code ec;
        std::string dir = (std::filesystem::temp_directory_path(ec) / "kn-test-prefs-XXXXXX").string();
        if (::mkdtemp(dir.data()) != nullptr) {
            g_private_prefs = dir;
            ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
            ::setenv("KN_TEST_PRIVATE_PREFS", dir.c_str(), 1);
        }
    }
    set_if_missing("KN_TEST_PROGRAM", KN_TEST_PROGRAM_PATH);
    set_if_missing("KN_TEST_CONTROLLER", KN_TEST_CONTROLLER_PATH);
    set_if_missing("KN_TEST_FOLDER_TOOL", KN_TEST_FOLDER_TOOL_PATH);
}

// ---- A time limit on each test: a test that hangs (a wait for a tick that never comes) ends the
// program with its name instead of holding the run until an outer limit kills it unnamed.

constexpr unsigned DEFAULT_TIME_LIMIT_S = 100;  // below ctest's limit of 120 s a test
char g_limit_message[1024] = "";                // names the test that runs, for the alarm
// The code the program ends with at a test's time limit: one no test expects of a death test's
// child, so that a child that hangs under the limit (a death test run anew in a process of its
// own) can never pass for one that ended as expected.
constexpr int TIME_LIMIT_EXIT = 123;
unsigned g_time_limit_s = DEFAULT_TIME_LIMIT_S;
int g_stderr = 2;  // the program's standard error, which a death test captures from descriptor 2

void write_text_raw(const char* text) {
    [[maybe_unused]] const ssize_t n = ::write(g_stderr, text, std::strlen(text));
}

// The alarm's handler: the processes the test started (children of the main thread, where death
// tests fork and kit::Child starts programs) are killed, so that none outlives the run and holds
// its output open, and the program ends with TIME_LIMIT_EXIT. Only calls that are safe in a handler.
void on_time_limit(int) {
    // "/proc/self/task/<the main thread's id, the process's>/children"
    char path[64] = "/proc/self/task/";
    char digits[16];
    int count = 0;
    for (long id = ::getpid(); id > 0 && count < 15; id /= 10) digits[count++] = static_cast<char>('0' + id % 10);
    size_t at = std::strlen(path);
    while (count > 0) path[at++] = digits[--count];
    std::memcpy(path + at, "/children", sizeof "/children");
    const int fd = ::open(path, O_RDONLY);
    if (fd >= 0) {
        char text[4096];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        long pid = 0;
        for (ssize_t i = 0; i < std::max<ssize_t>(n, 0); ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                pid = pid * 10 + (text[i] - '0');
            } else {
                if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
                pid = 0;
            }
        }
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    write_text_raw(g_limit_message);
    ::_exit(TIME_LIMIT_EXIT);
}

// KN_TEST_TIME_LIMIT, whole seconds from 1 up, else the default.
unsigned time_limit_from_environment() {
    const char* text = std::getenv("KN_TEST_TIME_LIMIT");
    if (text == nullptr || text[0] == '\0') return DEFAULT_TIME_LIMIT_S;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 86400) return DEFAULT_TIME_LIMIT_S;
    return static_cast<unsigned>(value);
}

// ---- What a test may not leave changed for the tests after it: the environment (the process's,
// which programs started later inherit and getenv reads, and SDL's copy, which SDL_getenv reads),
// the working folder, the file mode mask, SDL's subsystems and the host's window (GoogleTest puts
// its own flags back itself). A test that leaves any changed is named with what it changed, and
// the program fails.

struct ProcessState {
    std::vector<std::string> environment;
    std::vector<std::string> sdl_environment;
    std::string working_folder;
    mode_t mask = 0;
    SDL_InitFlags sdl = 0;
    bool window = false;
};

ProcessState process_state() {
    ProcessState s;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) s.environment.emplace_back(*e);
    std::sort(s.environment.begin(), s.environment.end());
    if (char** vars = SDL_GetEnvironmentVariables(SDL_GetEnvironment())) {
        for (char** e = vars; *e != nullptr; ++e) s.sdl_environment.emplace_back(*e);
        SDL_free(vars);
    }
    std::sort(s.sdl_environment.begin(), s.sdl_environment.end());
    std::error_code ec;
    s.working_folder = std::filesystem::current_path(ec).string();
    s.mask = ::umask(0);
    ::umask(s.mask);
    s.sdl = SDL_WasInit(0);
    s.window = kn::host_window() != nullptr;
    return s;
}

// "NAME=value" lines present in `a` but not in `b`.
std::string missing_from(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::string out;
    for (const std::string& line : a) {
        if (!std::binary_search(b.begin(), b.end(), line)) out += " " + line + ";";
    }
    return out;
}

std::string differences(const ProcessState& before, const ProcessState& after) {
    std::string out;
    const auto say = [&](const std::string& what, const std::string& was, const std::string& is) {
        out += "  " + what + ": was" + (was.empty() ? " nothing" : was) + " now" + (is.empty() ? " nothing" : is) + "\n";
    };
    if (before.environment != after.environment)
        say("the environment", missing_from(before.environment, after.environment),
            missing_from(after.environment, before.environment));
    if (before.sdl_environment != after.sdl_environment)
        say("SDL's environment", missing_from(before.sdl_environment, after.sdl_environment),
            missing_from(after.sdl_environment, before.sdl_environment));
    if (before.working_folder != after.working_folder)
        say("the working folder", " " + before.working_folder, " " + after.working_folder);
    if (before.mask != after.mask)
        say("the file mode mask", " " + std::to_string(before.mask), " " + std::to_string(after.mask));
    if (before.sdl != after.sdl)
        say("SDL's subsystems", " " + std::to_string(before.sdl), " " + std::to_string(after.sdl));
    if (before.window != after.window)
        say("the host's window", before.window ? " open" : " none", after.window ? " open" : " none");
    return out;
}

class EachTest : public ::testing::EmptyTestEventListener {
public:
    bool changed_any() const { return changed_any_; }

private:
    void OnTestStart(const ::testing::TestInfo& test) override {
        std::snprintf(g_limit_message, sizeof g_limit_message,
                      "\nthe test %s.%s did not end within %u s (KN_TEST_TIME_LIMIT): the program is stopped\n",
                      test.test_suite_name(), test.name(), g_time_limit_s);
        before_ = process_state();
        ::alarm(g_time_limit_s);
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        ::alarm(0);
        const std::string changed = differences(before_, process_state());
        if (changed.empty()) return;
        changed_any_ = true;
        std::fprintf(stderr, "the test %s.%s left the process changed:\n%s", test.test_suite_name(), test.name(),
                     changed.c_str());
        std::fflush(stderr);
    }

    ProcessState before_;
    bool changed_any_ = false;
};

// The main process's own temporary folders are removed as it ends; a folder of the run still there
// then was left by a process that ended without removing its own (a death-test child ended by a
// signal or by _exit): it is removed, and the program fails.
int check_temp_dirs(int result) {
    kit::remove_own_temp_dirs();
    const std::vector<std::filesystem::path> left = kit::temp_dirs_left();
    if (left.empty()) return result;
    for (const std::filesystem::path& dir : left) {
        std::fprintf(stderr, "a test left the temporary folder %s\n", dir.c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return result != 0 ? result : 1;
}

}  // namespace

int main(int argc, char** argv) {
    g_main_pid = ::getpid();
    headless_environment();
    std::atexit(remove_private_prefs);
    ::testing::InitGoogleTest(&argc, argv);
    const bool death_test_child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    kit::temp_run_start(death_test_child);
    std::atexit(guard_premature_exit);
    g_time_limit_s = time_limit_from_environment();
    if (const int fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3); fd >= 0) g_stderr = fd;
    struct sigaction limit {};
    limit.sa_handler = on_time_limit;
    ::sigaction(SIGALRM, &limit, nullptr);
    auto* each = new EachTest;  // owned by GoogleTest's listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(each);
    int result = RUN_ALL_TESTS();
    g_tests_done = true;
    if (death_test_child) return result;
    if (each->changed_any() && result == 0) result = 1;
    return check_temp_dirs(result);
}
