// The termination signals' pipe: the handler writes one byte, the waiting thread reads it.
#include "host/signal_pipe.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace kn {

namespace {

constexpr int SIGNALS[] = {SIGTERM, SIGINT};
constexpr char REQUEST = 't';
constexpr char WAKE = 'w';

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(SIGNALS)] = {};

void put(char byte) {
    // The write end never blocks: a full pipe already holds bytes enough to wake the reader.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

void on_request(int) {
    const int saved = errno;
    put(REQUEST);
    errno = saved;
}

}  // namespace

bool signal_pipe_start() {
    if (g_pipe[0] >= 0) return false;
    if (::pipe(g_pipe) != 0) return false;
    for (int fd : g_pipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = on_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &action, &g_previous[i]);
    return true;
}

void signal_pipe_stop() {
    if (g_pipe[0] < 0) return;
    for (size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &g_previous[i], nullptr);
    put(WAKE);
}

void signal_pipe_close() {
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

PipeByte signal_pipe_next(int timeout_ms) {
    pollfd p{g_pipe[0], POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR && timeout_ms < 0);
    char byte = 0;
    if (ready <= 0 || ::read(g_pipe[0], &byte, 1) != 1) return PipeByte::None;
    return byte == WAKE ? PipeByte::Wake : PipeByte::Request;
}

}  // namespace kn

#else

namespace kn {

bool signal_pipe_start() { return false; }
PipeByte signal_pipe_next(int) { return PipeByte::None; }
void signal_pipe_stop() {}
void signal_pipe_close() {}

}  // namespace kn

#endif
