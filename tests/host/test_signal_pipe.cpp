// The termination signals' pipe: the stop is never lost nor held back, however many requests came
// before it.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/signal_pipe.h"

namespace {

constexpr int WAIT_MS = 5000;  // only a lost wake waits this long

TEST(SignalPipe, TheRequestsBeforeAStopAreReadInOneWaitAndTheNextGivesTheWake) {
    // A flood of more requests than a pipe holds (16 pages on Linux) fills the requests' pipe,
    // and the handler's later bytes are dropped; a reader that gives each wait a time of its own
    // (the error box's watch) must still see the stop in its next wait or the one after.
    const struct {
        const char* what;
        long requests;
        int signal;
    } rows[] = {
        {"no request", 0, SIGTERM},
        {"one SIGINT", 1, SIGINT},
        {"a few requests", 3, SIGTERM},
        {"a flood beyond what the pipe holds", 16 * ::sysconf(_SC_PAGESIZE) + 4096, SIGTERM},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(kn::signal_pipe_start());
        for (long i = 0; i < row.requests; ++i) ::raise(row.signal);
        kn::signal_pipe_stop();
        if (row.requests > 0) {
            EXPECT_EQ(kn::signal_pipe_next(WAIT_MS), kn::PipeByte::Request);
        }
        EXPECT_EQ(kn::signal_pipe_next(WAIT_MS), kn::PipeByte::Wake);
        // The wake stays: a later wait ends at once.
        EXPECT_EQ(kn::signal_pipe_next(WAIT_MS), kn::PipeByte::Wake);
        kn::signal_pipe_close();
        // The handlers are the earlier ones again, and the pipe can be taken anew.
        struct sigaction now = {};
        ::sigaction(row.signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

}  // namespace
