// The main of every test program: GoogleTest's, plus the environment the tests run in whoever
// starts the program, a guard against a test that ends the whole process (a translated routine
// calling exit by mistake) and would otherwise pass with code 0, and a check that the run leaves
// no temporary folder behind.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "kit/kit.h"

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
    const int result = RUN_ALL_TESTS();
    g_tests_done = true;
    return death_test_child ? result : check_temp_dirs(result);
}
