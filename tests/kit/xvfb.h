// A private X server for tests that need a real window: started on a free display number and
// stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/scoped_env.h"

namespace kit {

class Xvfb {
public:
    // Starts /usr/bin/Xvfb (waiting at most 10 s for it to be ready) with one screen of the given
    // size and depth ("WxHxD"). ok() tells whether it runs.
    explicit Xvfb(const char* screen = "1024x768x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }

    static bool installed();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

// A client of an X server for tests that act on a program's window as a user does: it finds the
// window by its title, clicks in it (through the XTEST extension), reads its pixels and asks it to
// close as a window manager's close button does. The X libraries are loaded when it connects;
// ok() is false when they or the server cannot be reached.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return display_ != nullptr; }
    // A shown window on the screen whose name is `title`; 0 when there is none.
    unsigned long find_window(const std::string& title);
    // A left click at a point of the window (its own coordinates).
    bool click(unsigned long window, int x, int y);
    // The window's pixels in a rectangle, 0xRRGGBB row by row; empty when they cannot be read.
    std::vector<uint32_t> pixels(unsigned long window, int x, int y, int width, int height);
    // The WM_DELETE_WINDOW message of the window's close button.
    bool ask_to_close(unsigned long window);
    // Gives the window a new size at once: with no window manager on the server, nothing holds
    // it to the least size the program asked for (as a tiling window manager may not).
    bool resize(unsigned long window, int width, int height);
    // Waits at most `timeout_ms` for the program to present a frame: paints the window's top-left
    // pixel in a colour the program never draws (magenta) and waits until a present covers it.
    // False on the timeout, or as soon as `gone` says the program has ended.
    bool wait_for_frame(unsigned long window, int timeout_ms, const std::function<bool()>& gone);

private:
    void* libs_[2] = {nullptr, nullptr};
    void* display_ = nullptr;
};

// While it lives, the part of a window manager that puts windows into full screen and back, on a
// private X server that has none: a window that asks for full screen (_NET_WM_STATE) is given the
// whole screen, and when it leaves full screen the place and size it had before, as window
// managers give them back. It answers on a thread of its own, with a connection of its own.
class FullScreenManager {
public:
    explicit FullScreenManager(const std::string& display);
    ~FullScreenManager();
    FullScreenManager(const FullScreenManager&) = delete;
    FullScreenManager& operator=(const FullScreenManager&) = delete;

    bool ok() const { return display_ != nullptr; }

private:
    void serve();

    XClient libraries_;  // loads the X libraries
    void* display_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// While it lives, SDL's windows go to the given X display with the X11 video driver and the
// software renderer (whose picture stays readable after a present): the three variables are set in
// SDL's copy of the environment and put back afterwards. The leak check is off meanwhile, as the
// X client libraries keep a few blocks for the life of the process.
class XDisplayEnv {
public:
    explicit XDisplayEnv(const std::string& display);
    ~XDisplayEnv();
    XDisplayEnv(const XDisplayEnv&) = delete;
    XDisplayEnv& operator=(const XDisplayEnv&) = delete;

    // Whether SDL was built with its X11 video driver.
    static bool x11_available();

private:
    ScopedEnv display_;
    ScopedEnv video_;
    ScopedEnv render_;
};

// While it lives, the leak check is off: the X11 client libraries, loaded and unloaded by SDL,
// keep a few blocks for the life of the process. Nothing happens outside sanitizer builds.
class LeakCheckOff {
public:
    LeakCheckOff();
    ~LeakCheckOff();
    LeakCheckOff(const LeakCheckOff&) = delete;
    LeakCheckOff& operator=(const LeakCheckOff&) = delete;
};

}  // namespace kit

