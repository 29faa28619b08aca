// A virtual time source for the host: time moves only when a test advances it or the host sleeps.
#pragma once

#include <cstdint>

namespace kit {

// The host's virtual clock, installed as the host's clock while this lives (one at a time); the
// platform's clock is restored when it goes. The host's tick schedule starts afresh on each
// (kn::host_reset_clock) as the clock changes. A sleep of the host advances virtual time by exactly
// the time asked; the test may also set or advance it, count the sleeps and watch each.
class VirtualClock {
public:
    explicit VirtualClock(uint64_t start_ns = 1000000000000ull);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    uint64_t now() const;
    void set(uint64_t ns);
    void advance(uint64_t ns);
    uint64_t slept() const;   // total time the host slept since installed
    int sleeps() const;       // number of sleeps since installed
    // Called after each sleep of the host, with the virtual time after it (null: none).
    void on_sleep(void (*hook)(uint64_t now));
};

}  // namespace kit
