// The emulated clock: the time source, PIT channel-0 ticks delivered by the pump, frame pacing
// and the display's vertical retrace.
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "host/host.h"
#include "host/host_internal.h"

namespace kn {

namespace {

uint64_t platform_now() { return SDL_GetTicksNS(); }
void platform_sleep(uint64_t ns) { SDL_DelayNS(ns); }

HostClock g_clock{platform_now, platform_sleep};

// The virtual clock's time, and what is told of each sleep on it.
uint64_t g_virtual_now = 0;
VirtualSleepHook g_virtual_hook = nullptr;

uint64_t virtual_now() { return g_virtual_now; }
void virtual_sleep(uint64_t ns) {
    g_virtual_now += ns;
    if (g_virtual_hook) g_virtual_hook(ns, g_virtual_now);
}

// Where the virtual clock starts when the environment asks for it: far enough from zero that no
// reading looks like the "never" that zero stands for in the host's own times.
constexpr uint64_t VIRTUAL_START_NS = 1000 * 1000000000ull;

uint32_t g_divisor = 65536;   // PIT channel 0, 1..65,536
uint64_t g_base = 0;          // tick k falls due at base + tick_time(k)
uint64_t g_ticks = 0;         // ticks delivered since the base
uint64_t g_retrace_origin = 0;
uint64_t g_frame_period = 66666666;  // 15 frames a second; 0 = no pacing
uint64_t g_last_frame = 0;
TimerHandler g_timer = nullptr;

constexpr uint64_t PAUSE_SLEEP_NS = 4000000;
// An idle pump sleeps until the next thing falls due (a tick, a held-back present, the key
// script's next chord, the end of a frame or retrace wait), but no longer than this, so that the
// window's events are looked at a hundred times a second.
// Port: the idle sleep was capped at 1 ms, waking the pump when nothing was due; waiting up to
// 10 ms for the next thing due removes about 250 wake-ups a second. Every tick, present, chord and
// wait end still wakes it on time; only the window's events may be read up to 10 ms late.
constexpr uint64_t IDLE_SLEEP_NS = 10000000;
uint64_t g_wake_by = UINT64_MAX;  // the deadline of the frame or retrace wait in progress

HostWorkTimes g_work;

uint64_t steady_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The display clock: a frame lasts 359,200 / 25,175,000 s; reduced, 14,368,000,000 / 1,007 ns.
constexpr uint64_t RETRACE_NUM = 14368000000;
constexpr uint64_t RETRACE_DEN = 1007;

// Nanoseconds from the base to tick k at divisor d: the exact floor of d * k * 1e9 / 1,193,182.
uint64_t tick_time(uint32_t d, uint64_t k) {
    const unsigned __int128 pit = static_cast<unsigned __int128>(d) * k;
    const unsigned __int128 whole = pit / PIT_HZ;
    const unsigned __int128 part = pit % PIT_HZ;
    return static_cast<uint64_t>(whole * NS_PER_SECOND + part * NS_PER_SECOND / PIT_HZ);
}

uint32_t effective_divisor(uint32_t divisor) { return divisor == 0 ? 65536 : divisor; }

// Without the window (tests of the emulated machine) there are no events and nothing is
// presented: the pump then delivers ticks and plays the key script.
void pump_input() {
    host_poll_events();
    host_key_script();
}

void pump_present(bool& presented) {
    const WorkTimer timer(WorkTimer::Frame);
    host_snapshot();
    present_if_due(presented);
}

}  // namespace

WorkTimer::WorkTimer(Kind kind) : kind_(kind), start_(steady_ns()) {}

WorkTimer::~WorkTimer() {
    (kind_ == Frame ? g_work.frame_ns : g_work.sound_ns) += steady_ns() - start_;
}

HostWorkTimes host_work_times() { return g_work; }

uint64_t host_work_clock_ns() { return steady_ns(); }

void host_set_clock(HostClock clock) {
    g_clock.now_ns = clock.now_ns ? clock.now_ns : platform_now;
    g_clock.sleep_ns = clock.sleep_ns ? clock.sleep_ns : platform_sleep;
    keys_start();
    window_apply_vsync();
}

bool clock_is_platform() { return g_clock.now_ns == platform_now && g_clock.sleep_ns == platform_sleep; }

uint64_t host_now_ns() { return g_clock.now_ns(); }
void host_sleep_ns(uint64_t ns) { g_clock.sleep_ns(ns); }

HostClock host_virtual_clock() { return {virtual_now, virtual_sleep}; }
void host_virtual_set(uint64_t ns) { g_virtual_now = ns; }
void host_set_virtual_sleep_hook(VirtualSleepHook hook) { g_virtual_hook = hook; }

void clock_from_environment() {
    // Port: KN_VIRTUAL_CLOCK is a test aid beyond the variables the game reads. The game on its
    // PC kept the PC's own time; with the variable on (set, not empty, not starting with "0") the
    // host runs on the virtual clock from its start instead of the platform's, so that the key
    // script, the snapshots, the frame pacing, the presents and every wait count game time and a
    // run takes the same course however busy the machine is. Off, nothing changes. It is meant for
    // scripted runs without the launcher, whose frames would follow one another at once; the
    // KN_PAD script's timers still count the platform's time.
    const char* value = std::getenv("KN_VIRTUAL_CLOCK");
    if (value == nullptr || value[0] == '\0' || value[0] == '0') return;
    host_virtual_set(VIRTUAL_START_NS);
    host_set_clock(host_virtual_clock());
}

void clock_start() {
    g_base = g_retrace_origin = host_now_ns();
    g_ticks = 0;
    g_divisor = 65536;
}

uint32_t clock_divisor() { return g_divisor; }

void clock_set_divisor(uint32_t divisor) {
    // A divisor the PIT cannot hold (only a damaged saved state has one) is clamped into range.
    if (divisor == 0) divisor = 1;
    if (divisor > 65536) divisor = 65536;
    if (divisor == g_divisor) return;
    g_base += tick_time(g_divisor, g_ticks);
    g_ticks = 0;
    g_divisor = divisor;
}

void host_set_timer(uint16_t divisor, TimerHandler handler) {
    clock_set_divisor(effective_divisor(divisor));
    g_timer = handler;
}

void host_reset_clock() {
    g_base = g_retrace_origin = host_now_ns();
    g_ticks = 0;
    g_last_frame = 0;
    window_mark_redraw();
    // The key script's seconds count from the game's start, not from the launcher's.
    keys_start();
    // The silence queued when the stream opened has drained while the launcher was shown: the
    // game's first ticks get their cushion again.
    audio_cushion();
}

void host_set_frame_rate(int fps) {
    g_frame_period = fps >= 1 ? NS_PER_SECOND / static_cast<uint64_t>(fps) : 0;
}

void host_pump() {
    pump_input();
    if (host_paused()) {
        const uint64_t paused_at = host_now_ns();
        while (host_paused()) {
            bool presented = false;
            pump_present(presented);
            host_sleep_ns(PAUSE_SLEEP_NS);
            pump_input();
        }
        g_base += host_now_ns() - paused_at;
    }

    const uint64_t now = host_now_ns();
    uint64_t budget = (PIT_HZ / g_divisor) / 2 + 1;
    bool ticked = false;
    for (;;) {
        if (g_base + tick_time(g_divisor, g_ticks + 1) > now) break;
        if (budget == 0) {
            // More than about half a second behind: the backlog is dropped, and the last
            // delivered tick counts as delivered now.
            g_base = now - tick_time(g_divisor, g_ticks);
            break;
        }
        ++g_ticks;
        if (g_timer) g_timer();
        if (TickObserver observer = host_tick_observer()) observer();
        {
            const WorkTimer timer(WorkTimer::Sound);
            audio_tick(g_divisor);
        }
        --budget;
        ticked = true;
    }

    bool presented = false;
    pump_present(presented);

    if (!ticked && !presented) {
        const uint64_t later = host_now_ns();
        uint64_t wake = g_base + tick_time(g_divisor, g_ticks + 1);
        if (wake <= later) return;
        // A time already past (a chord no handler took yet) does not hold the sleep short.
        for (const uint64_t due : {g_wake_by, window_next_due(), keys_next_due(), later + IDLE_SLEEP_NS}) {
            if (due > later && due < wake) wake = due;
        }
        host_sleep_ns(wake - later);
    }
}

void host_frame_pace() {
    if (g_frame_period == 0) return;
    const uint64_t deadline = g_last_frame + g_frame_period;
    g_wake_by = deadline;
    while (host_now_ns() < deadline) host_pump();
    g_wake_by = UINT64_MAX;
    const uint64_t now = host_now_ns();
    // Within a period of the deadline the cadence is kept; later than that it restarts from now.
    g_last_frame = now - deadline < g_frame_period ? deadline : now;
}

void host_pump_until(uint64_t deadline_ns) {
    g_wake_by = deadline_ns;
    while (host_now_ns() < deadline_ns) host_pump();
    g_wake_by = UINT64_MAX;
}

void host_wait_vretrace() {
    const uint64_t start = host_now_ns();
    const uint64_t elapsed = start >= g_retrace_origin ? start - g_retrace_origin : 0;
    const unsigned __int128 frames = static_cast<unsigned __int128>(elapsed) * RETRACE_DEN / RETRACE_NUM;
    const unsigned __int128 target128 = (frames + 1) * RETRACE_NUM / RETRACE_DEN;
    const uint64_t target = static_cast<uint64_t>(target128);
    g_wake_by = g_retrace_origin + target;
    while (host_now_ns() - g_retrace_origin < target) host_pump();
    g_wake_by = UINT64_MAX;
}

}  // namespace kn
