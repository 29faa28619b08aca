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

}  // namespace kit
