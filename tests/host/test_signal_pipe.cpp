// The termination signals' pipe: the stop is never lost, however many requests came before it.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/signal_pipe.h"

namespace {

constexpr int WAIT_MS = 5000;  // only a lost wake waits this long

TEST(SignalPipe, AStopAfterAFloodThatFilledThePipeStillWakesTheReader) {
    // More requests than a pipe holds (16 pages on Linux): the requests' pipe fills up, and the
    // handler's later bytes are dropped.
    const long flood = 16 * ::sysconf(_SC_PAGESIZE) + 4096;
    ASSERT_TRUE(kn::signal_pipe_start());
    for (long i = 0; i < flood; ++i) ::raise(SIGTERM);
    kn::signal_pipe_stop();
    // The requests that came before the stop are read first, then Wake.
    long requests = 0;
    kn::PipeByte byte = kn::PipeByte::None;
    while ((byte = kn::signal_pipe_next(WAIT_MS)) == kn::PipeByte::Request) ++requests;
    EXPECT_EQ(byte, kn::PipeByte::Wake);
    EXPECT_GT(requests, 0);
    EXPECT_LT(requests, flood) << "the pipe never filled up";
    // The wake stays: a later wait ends at once.
    EXPECT_EQ(kn::signal_pipe_next(WAIT_MS), kn::PipeByte::Wake);
    kn::signal_pipe_close();
    // The handlers are the earlier ones again, and the pipe can be taken anew.
    struct sigaction now = {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    ASSERT_TRUE(kn::signal_pipe_start());
    ::raise(SIGINT);
    kn::signal_pipe_stop();
    EXPECT_EQ(kn::signal_pipe_next(WAIT_MS), kn::PipeByte::Request);
    EXPECT_EQ(kn::signal_pipe_next(WAIT_MS), kn::PipeByte::Wake);
    kn::signal_pipe_close();
}

}  // namespace
