// The main of every test program: GoogleTest's, plus a guard against a test that ends the whole
// process (a translated routine calling exit by mistake) and would otherwise pass with code 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

pid_t g_main_pid = 0;
bool g_tests_done = false;

void guard_premature_exit() {
    // Death-test children end through exit on purpose; only the main process is guarded.
    if (g_tests_done || ::getpid() != g_main_pid) return;
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    std::fprintf(stderr, "the test program ended before its tests finished (a test ended the process)\n");
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_main_pid = ::getpid();
    std::atexit(guard_premature_exit);
    const int result = RUN_ALL_TESTS();
    g_tests_done = true;
    return result;
}
