// Starting and stopping a private X server for window tests.
#include "kit/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include <cerrno>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kit {

namespace {
constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr int kStartTimeoutMs = 10000;
}  // namespace

bool Xvfb::installed() { return ::access(kXvfb, X_OK) == 0; }

Xvfb::Xvfb(const char* screen) {
    if (!installed()) {
        error_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // Xvfb picks a free display number itself and writes it to the descriptor when ready.
        const std::string fd = std::to_string(fds[1]);
        ::execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        error_ = "fork failed";
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.empty() || number.back() != '\n') {
        const int r = ::poll(&p, 1, kStartTimeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char c;
        if (::read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    ::close(fds[0]);
    if (number.size() < 2 || number.back() != '\n') {
        error_ = "Xvfb did not start";
        return;
    }
    number.pop_back();
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
        ::usleep(100000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
}

XDisplayEnv::XDisplayEnv(const std::string& display)
    : saved_{{"DISPLAY", false, {}}, {"SDL_VIDEO_DRIVER", false, {}}, {"SDL_RENDER_DRIVER", false, {}}} {
    const std::string values[3] = {display, "x11", "software"};
    for (int i = 0; i < 3; ++i) {
        if (const char* old = SDL_getenv(saved_[i].name)) {
            saved_[i].had = true;
            saved_[i].value = old;
        }
        SDL_setenv_unsafe(saved_[i].name, values[i].c_str(), 1);
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}

XDisplayEnv::~XDisplayEnv() {
    for (const Saved& s : saved_) {
        if (s.had) SDL_setenv_unsafe(s.name, s.value.c_str(), 1);
        else SDL_unsetenv_unsafe(s.name);
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

bool XDisplayEnv::x11_available() {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        if (SDL_strcmp(SDL_GetVideoDriver(i), "x11") == 0) return true;
    }
    return false;
}

}  // namespace kit

