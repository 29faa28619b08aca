// What the host's own files share among themselves: nothing outside src/host includes this.
#pragma once

#include <cstdint>
#include <memory>

namespace kn {

inline constexpr uint64_t PIT_HZ = 1193182;
inline constexpr uint64_t NS_PER_SECOND = 1000000000;

// Clock (clock.cpp).
void clock_start();          // base = retrace origin = now, no tick delivered, divisor 65,536
uint32_t clock_divisor();    // the PIT channel-0 divisor, 1..65,536
void clock_set_divisor(uint32_t divisor);  // as host_set_timer does, handler untouched
bool clock_is_platform();    // both the time and the sleep are the platform's own
// Puts the host on the virtual clock, started at 1,000 s, when KN_VIRTUAL_CLOCK is on; else
// leaves the clock as it is.
void clock_from_environment();

// The accounting of the host's own work (clock.cpp): the steady clock's time from construction
// to destruction is added to the frame or the sound sum of host_work_times.
class WorkTimer {
public:
    enum Kind { Frame, Sound };
    explicit WorkTimer(Kind kind);
    ~WorkTimer();
    WorkTimer(const WorkTimer&) = delete;
    WorkTimer& operator=(const WorkTimer&) = delete;

private:
    Kind kind_;
    uint64_t start_;
};

// Audio (audio.cpp).
void audio_open();           // opens the device stream; reports and stays silent on failure
void audio_close();
void audio_cushion();         // tops the queued audio up to 50 ms with silence
void audio_tick(uint32_t divisor);  // renders one tick of audio at the given divisor

// Window (window.cpp).
void window_mark_redraw();   // the next due present draws even an unchanged picture
void window_left_full_screen();  // the window has left full screen: it takes a size kept for it
uint64_t window_next_due();  // when a present held back by the interval falls due; UINT64_MAX if none
void window_apply_vsync();   // the renderer waits for the display only on the platform's clock

// Keys (keyboard.cpp).
void keys_start();           // the key script's time origin = now
uint64_t keys_next_due();    // when the key script's next chord falls due; UINT64_MAX if none
void keys_close_pad();

// Error boxes (termination.cpp). While a watch lives, a termination request (SIGTERM, SIGINT)
// closes the box the main thread shows and ends the process with the given exit code: through
// the main thread when the box closes (finish then reports the request), from the watch itself
// when the box cannot be closed. Start it on the thread that shows the box, before the box's text
// goes to standard error, so that a request made once that line is out is never lost; a request
// that came before it started (still a pending quit of SDL's) counts as made while it watched.
class TerminationWatch {
public:
    explicit TerminationWatch(int exit_code);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;
    // Whether a termination request has come so far: the box is then not shown at all.
    bool requested() const;
    // Stops watching; true when a termination request came while it watched.
    bool finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kn
