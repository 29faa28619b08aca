// A private X server for tests that need a real window: started on a free display number and
// stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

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
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    Saved saved_[3];
};

}  // namespace kit

