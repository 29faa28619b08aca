// The error box on a private X server, asked to end while it is open or before it opens: the
// process ends with the code the box was going to give, and only the box's own process goes with
// it.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "kit/child.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

// In the death test's process: the processes that draw the box, copies of this process forked
// for it.
std::vector<pid_t> box_processes() {
    std::vector<pid_t> boxes;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (pid_t pid : kit::child_processes(::getpid())) {
        std::error_code e;
        if (fs::equivalent(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", e), self, e)) {
            boxes.push_back(pid);
        }
    }
    return boxes;
}

bool box_is_up() { return !box_processes().empty(); }

// Ends the death test's process with `code`, and its box with it: a box left behind would keep
// the death test's pipes open, and the test waiting.
[[noreturn]] void fail_with(int code) {
    for (pid_t pid : box_processes()) ::kill(pid, SIGKILL);
    ::_exit(code);
}

// Ended by then, or held: the death test fails on this code.
[[noreturn]] void hold_then_fail() {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    fail_with(98);
}

// In the death test's process: once the box is up, `before_request` runs (on this helper thread)
// and the process is asked to end with `sig`. A box that never comes ends the process with 99.
void request_once_the_box_is_up(int sig, std::function<void()> before_request = nullptr) {
    std::thread([sig, before_request] {
        if (!kit::wait_until(box_is_up, 20000)) ::_exit(99);
        if (before_request) before_request();
        ::kill(::getpid(), sig);
        hold_then_fail();
    }).detach();
}

// Makes standard error a full pipe that nobody reads yet: the next write to it waits until the
// returned read end is read. -1 when no pipe can be made.
int fill_standard_error() {
    int full[2];
    if (::pipe(full) != 0) return -1;
    ::fcntl(full[1], F_SETFL, O_NONBLOCK);
    const char block[512] = {};
    while (::write(full[1], block, sizeof block) > 0) {
    }
    ::fcntl(full[1], F_SETFL, 0);
    ::dup2(full[1], 2);
    ::close(full[1]);
    return full[0];
}

// Waits until the termination watch has begun: it has taken SIGTERM from `before`.
bool watch_has_begun(const struct sigaction& before) {
    return kit::wait_until(
        [&] {
            struct sigaction now = {};
            ::sigaction(SIGTERM, nullptr, &now);
            return now.sa_handler != before.sa_handler;
        },
        20000);
}

// Shows the box of a row: the fatal exit's (code 3) or an error box that ends with code 2.
struct BoxRow {
    const char* what;
    std::function<void()> show;
    int code;
    const char* message;
};

const BoxRow FATAL_BOX = {"the fatal exit's box", [] { kn::host_fatal("%s", "the stack overflowed"); }, 3,
                          "fatal: the stack overflowed\n"};
const BoxRow ERROR_BOX = {"an error box that ends with code 2",
                          [] {
                              kn::host_error_box("A game file could not be loaded", 2);
                              ::_exit(97);  // the box returned
                          },
                          2, "A game file could not be loaded\n"};

// The death tests' set-up: a private X server for the box, and death tests forked from this
// process, which keeps the server's address.
class ErrorBoxDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
        server_ = std::make_unique<kit::Xvfb>();
        ASSERT_TRUE(server_->ok()) << server_->error();
        display_ = std::make_unique<kit::ScopedEnv>("DISPLAY", server_->display());
        video_ = std::make_unique<kit::ScopedEnv>("SDL_VIDEO_DRIVER", "x11");
        style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    void TearDown() override {
        if (!style_.empty()) GTEST_FLAG_SET(death_test_style, style_);
        video_.reset();
        display_.reset();
        server_.reset();
    }

    std::unique_ptr<kit::Xvfb> server_;
    std::unique_ptr<kit::ScopedEnv> display_;
    std::unique_ptr<kit::ScopedEnv> video_;
    std::string style_;
};

TEST_F(ErrorBoxDeathTest, ATerminationRequestEndsTheBoxWithItsCode) {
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
}

TEST_F(ErrorBoxDeathTest, ARequestMadeBeforeTheBoxEndsWithItsCodeAndNoBox) {
    // SDL's own handler takes the request and only notes it, for its next pump of events; a box
    // that opens all the same ends the process with 96.
    for (const BoxRow& row : {FATAL_BOX, ERROR_BOX}) {
        for (const int sig : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(row.what);
            SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
            EXPECT_EXIT(
                {
                    if (!SDL_Init(SDL_INIT_EVENTS)) ::_exit(95);
                    ::raise(sig);
                    std::thread([] {
                        if (kit::wait_until(box_is_up, 20000)) fail_with(96);
                    }).detach();
                    row.show();
                },
                ::testing::ExitedWithCode(row.code), row.message);
        }
    }
}

TEST_F(ErrorBoxDeathTest, AProcessThatAnotherThreadStartedSurvivesTheRequest) {
    // Another thread starts a process while the box is open: it waits for SIGUSR1 and then
    // leaves a file, which it can do only if the request left it running.
    const fs::path dir = kit::temp_dir("box-survivor");
    const fs::path pid_file = dir / "pid";
    const fs::path answer = dir / "answered";
    for (const BoxRow& row : {FATAL_BOX, ERROR_BOX}) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        fs::remove(pid_file, ec);
        fs::remove(answer, ec);
        EXPECT_EXIT(
            {
                request_once_the_box_is_up(SIGTERM, [&] {
                    sigset_t usr1;
                    sigemptyset(&usr1);
                    sigaddset(&usr1, SIGUSR1);
                    ::pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
                    const pid_t pid = ::fork();
                    if (pid == 0) {
                        // The death test's pipes are not its to keep open.
                        for (int fd = 0; fd < 1024; ++fd) ::close(fd);
                        int sig = 0;
                        ::sigwait(&usr1, &sig);
                        const int fd = ::open(answer.c_str(), O_WRONLY | O_CREAT, 0644);
                        ::_exit(fd >= 0 ? 0 : 1);
                    }
                    std::ofstream(pid_file) << pid << "\n";
                });
                row.show();
            },
            ::testing::ExitedWithCode(row.code), row.message);
        pid_t survivor = -1;
        std::ifstream(pid_file) >> survivor;
        ASSERT_GT(survivor, 0) << "no process was started";
        ::kill(survivor, SIGUSR1);
        EXPECT_TRUE(kit::wait_for_file(answer, 10000)) << "the other thread's process was ended";
        ::kill(survivor, SIGKILL);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST_F(ErrorBoxDeathTest, ABoxThatNeverClosesEndsFromTheWatchWithItsCodeAndNoExitHandlers) {
    // Standard error is a full pipe that nobody reads: the box's line never gets out, and the box
    // never opens. The request then ends the process from the watch, after its wait for the box;
    // an exit handler that ran would end it with 95.
    for (const BoxRow& row : {FATAL_BOX, ERROR_BOX}) {
        SCOPED_TRACE(row.what);
        EXPECT_EXIT(
            {
                std::atexit([] { ::_exit(95); });
                if (fill_standard_error() < 0) ::_exit(94);
                struct sigaction before = {};
                ::sigaction(SIGTERM, nullptr, &before);
                std::thread([before] {
                    if (!watch_has_begun(before)) ::_exit(99);
                    ::kill(::getpid(), SIGTERM);
                    hold_then_fail();
                }).detach();
                row.show();
            },
            ::testing::ExitedWithCode(row.code), "");
    }
}

// In a death test's process: where its exit handlers leave their mark, and the flood of requests
// that a signal of the test's own makes on the thread it reaches.
int g_marks = -1;
constexpr int FLOOD = 100000;
std::atomic<bool> g_flooded{false};

void flood_of_requests(int) {
    for (int i = 0; i < FLOOD; ++i) ::raise(SIGTERM);
    g_flooded = true;
}

TEST_F(ErrorBoxDeathTest, AStopBehindAFloodOfRequestsIsSeenAndTheProcessEndsThroughTheShutDown) {
    // 100,000 requests, more than the signals' pipe holds, are made on the watch's own thread
    // (in a handler of SIGUSR1 sent to it), so that all of them wait in the pipe before the watch
    // reads the first and begins its wait for the box; the box's line meanwhile waits on a full
    // standard error. Then the line gets out, the box is not shown, and the watch is stopped
    // behind the requests still in the pipe. The stop is seen before the watch's wait is over:
    // the process ends with the box's code through the shut-down, whose exit handlers run, and
    // not from the watch, which would end it without them.
    for (const BoxRow& row : {FATAL_BOX, ERROR_BOX}) {
        SCOPED_TRACE(row.what);
        EXPECT_EXIT(
            {
                g_marks = ::dup(2);
                std::atexit([] {
                    static const char mark[] = "the exit handlers ran\n";
                    [[maybe_unused]] const ssize_t n = ::write(g_marks, mark, sizeof mark - 1);
                });
                const int held = fill_standard_error();
                if (held < 0) ::_exit(94);
                struct sigaction before = {};
                ::sigaction(SIGTERM, nullptr, &before);
                const std::vector<pid_t> threads_before = kit::threads(::getpid());
                std::thread([before, held, threads_before] {
                    if (!watch_has_begun(before)) ::_exit(99);
                    // The watch's thread: the one thread that came after this one.
                    pid_t watch = -1;
                    kit::wait_until(
                        [&] {
                            for (pid_t t : kit::threads(::getpid())) {
                                const bool old = std::find(threads_before.begin(), threads_before.end(), t) !=
                                                 threads_before.end();
                                if (!old && t != ::gettid()) watch = t;
                            }
                            return watch > 0;
                        },
                        20000);
                    if (watch < 0) ::_exit(93);
                    struct sigaction flood = {};
                    flood.sa_handler = flood_of_requests;
                    sigemptyset(&flood.sa_mask);
                    ::sigaction(SIGUSR1, &flood, nullptr);
                    ::tgkill(::getpid(), watch, SIGUSR1);
                    if (!kit::wait_until([] { return g_flooded.load(); }, 20000)) fail_with(92);
                    // Standard error is read from now on, until the process ends.
                    char chunk[4096];
                    for (;;) {
                        pollfd p = {held, POLLIN, 0};
                        if (::poll(&p, 1, 20000) != 1 || ::read(held, chunk, sizeof chunk) <= 0) fail_with(98);
                    }
                }).detach();
                row.show();
            },
            ::testing::ExitedWithCode(row.code), "the exit handlers ran");
    }
}

}  // namespace
