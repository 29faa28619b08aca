// The error box on a private X server, asked to end while it is open: the process ends with the
// code the box was going to give.
#include <SDL3/SDL.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/host.h"
#include "kit/child.h"
#include "kit/scoped_env.h"
#include "kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

// In the death test's process: once the box is up (drawn by a copy of this process forked for
// it), the process is asked to end with `sig`. A box that never comes ends the process with 99.
void request_once_the_box_is_up(int sig) {
    std::thread([sig] {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        const bool up = kit::wait_until(
            [&] {
                for (pid_t pid : kit::child_processes(::getpid())) {
                    std::error_code e;
                    if (fs::equivalent(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", e), self, e))
                        return true;
                }
                return false;
            },
            20000);
        if (!up) ::_exit(99);
        ::kill(::getpid(), sig);
        // Ended by then, or held by the box: the death test fails on this code.
        std::this_thread::sleep_for(std::chrono::seconds(20));
        ::_exit(98);
    }).detach();
}

TEST(ErrorBoxDeathTest, ATerminationRequestEndsTheBoxWithItsCode) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    kit::Xvfb server;
    ASSERT_TRUE(server.ok()) << server.error();
    kit::ScopedEnv display("DISPLAY", server.display());
    kit::ScopedEnv video("SDL_VIDEO_DRIVER", "x11");
    // The box's process is forked from the death test's own, which keeps the server's address.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");

    struct Row {
        const char* what;
        int signal;
        std::function<void()> show;
        int code;
        const char* message;
    };
    const Row rows[] = {
        {"the fatal exit's box, SIGTERM", SIGTERM, [] { kn::host_fatal("%s", "the stack overflowed"); }, 3,
         "fatal: the stack overflowed\n"},
        {"the fatal exit's box, SIGINT", SIGINT, [] { kn::host_fatal("%s", "a divide error"); }, 3,
         "fatal: a divide error\n"},
        {"an error box that ends with code 2", SIGTERM,
         [] {
             kn::host_error_box("A game file could not be loaded", 2);
             ::_exit(97);  // the box returned
         },
         2, "A game file could not be loaded\n"},
        {"the start-up's error box, which ends with code 1", SIGTERM,
         [] {
             kn::host_error_box("KN.EXE: not found");
             ::_exit(97);
         },
         1, "KN.EXE: not found\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EXIT(
            {
                request_once_the_box_is_up(row.signal);
                row.show();
            },
            ::testing::ExitedWithCode(row.code), row.message);
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
