// The termination signals' pipes: the handler writes one byte for each request, the stop a byte
// of its own, and the waiting thread reads them.
#include "host/signal_pipe.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace kn {

namespace {

constexpr int SIGNALS[] = {SIGTERM, SIGINT};

// The requests' pipe, whose write end never blocks: the handler writes a byte for each request,
// and a full pipe already holds bytes enough to wake the reader. The stop has a pipe of its own,
// which holds at most its one byte and so is never full: a flood of requests that filled the
// requests' pipe cannot make the reader miss it.
int g_requests[2] = {-1, -1};
int g_wake[2] = {-1, -1};
struct sigaction g_previous[std::size(SIGNALS)] = {};

void on_request(int) {
    const int saved = errno;
    const char byte = 't';
    [[maybe_unused]] const ssize_t written = ::write(g_requests[1], &byte, 1);
    errno = saved;
}

void close_pair(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool open_pair(int (&fds)[2]) {
    if (::pipe(fds) != 0) return false;
    for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return true;
}

// Reads every byte that waits in the requests' pipe, as many as were there when it began (the
// handler may go on writing meanwhile); true when it read any. The read end blocks, but the bytes
// counted are there for this, the one reader.
bool read_waiting_requests() {
    int waiting = 0;
    if (::ioctl(g_requests[0], FIONREAD, &waiting) != 0 || waiting < 1) waiting = 1;
    char bytes[4096];
    bool read_any = false;
    while (waiting > 0) {
        const size_t want = std::min(sizeof bytes, static_cast<size_t>(waiting));
        const ssize_t got = ::read(g_requests[0], bytes, want);
        if (got <= 0) break;
        read_any = true;
        waiting -= static_cast<int>(got);
    }
    return read_any;
}

}  // namespace

bool signal_pipe_start() {
    if (g_requests[0] >= 0) return false;
    if (!open_pair(g_requests)) return false;
    if (!open_pair(g_wake)) {
        close_pair(g_requests);
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = on_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &action, &g_previous[i]);
    return true;
}

void signal_pipe_stop() {
    if (g_requests[0] < 0) return;
    for (size_t i = 0; i < std::size(SIGNALS); ++i) ::sigaction(SIGNALS[i], &g_previous[i], nullptr);
    // The byte stays unread: every later wait ends at once with Wake, once the requests are read.
    const char byte = 'w';
    [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &byte, 1);
}

void signal_pipe_close() {
    close_pair(g_requests);
    close_pair(g_wake);
}

PipeByte signal_pipe_next(int timeout_ms) {
    pollfd p[2] = {{g_requests[0], POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int ready = 0;
    do {
        ready = ::poll(p, 2, timeout_ms);
    } while (ready < 0 && errno == EINTR && timeout_ms < 0);
    if (ready <= 0) return PipeByte::None;
    // The requests that came before the stop are read first, all that wait in one call: a
    // reader that gives each call a time of its own sees a stop behind a full pipe at once.
    if ((p[0].revents & POLLIN) != 0 && read_waiting_requests()) return PipeByte::Request;
    return (p[1].revents & (POLLIN | POLLHUP)) != 0 ? PipeByte::Wake : PipeByte::None;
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
