// The emulated clock on a virtual time source: tick delivery, the backlog budget, rate changes,
// pauses, frame pacing and the retrace wait; and the virtual clock the environment asks for.
#include <SDL3/SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "kit/child.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/virtual_clock.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t MS = 1000000;
constexpr uint64_t S = 1000000000;
// Tick times at the BIOS rate, floor(k * 65,536 * 1e9 / 1,193,182) ns, worked out by hand.
constexpr uint64_t BIOS_TICK = 54925401;

std::vector<std::string> g_log;
int g_ticks = 0;

void count_tick() { ++g_ticks; }
void other_tick() { g_log.push_back("other"); }
void switch_to_menu_rate() {
    ++g_ticks;
    kn::host_set_timer(0x3400, count_tick);
}

class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        g_ticks = 0;
        g_log.clear();
        kn::host_set_paused(false);
        kn::host_set_tick_observer(nullptr);
        kn::host_set_timer(0, count_tick);
        kn::host_reset_clock();
        t0_ = clock_.now();
    }
    void TearDown() override {
        kn::host_set_timer(0, nullptr);
        kn::host_set_tick_observer(nullptr);
        kn::host_set_paused(false);
    }
    kit::VirtualClock clock_;
    uint64_t t0_ = 0;
};

TEST_F(Clock, TicksFallDueAtTheBiosRateAndIdlePumpsSleepUntilTheNext) {
    clock_.set(t0_ + BIOS_TICK - 1);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 0);
    // Nothing ran: the pump slept until the tick was due, and no longer.
    EXPECT_EQ(clock_.now(), t0_ + BIOS_TICK);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 1);
    // Far from the next tick an idle pump sleeps at most 10 ms, to look at the window's events.
    const uint64_t before = clock_.now();
    kn::host_pump();
    EXPECT_EQ(clock_.now() - before, 10 * MS);
    EXPECT_EQ(g_ticks, 1);
}

TEST_F(Clock, ALongStallDeliversHalfASecondOfTicksAndDropsTheRest) {
    clock_.advance(10 * S);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 10);
    // The backlog was dropped: the next tick is one period after the stalled pump.
    clock_.advance(55 * MS);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 11);
}

TEST_F(Clock, TheBudgetOfOnePumpFollowsTheRate) {
    // (1,193,182 / divisor) / 2 + 1 ticks, in integer arithmetic.
    const struct {
        uint16_t divisor;
        int budget;
    } cases[] = {{0, 10}, {0x3400, 45}, {5041, 119}, {1193, 501}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.divisor);
        kn::host_set_timer(c.divisor, count_tick);
        kn::host_reset_clock();
        g_ticks = 0;
        clock_.advance(10 * S);
        kn::host_pump();
        EXPECT_EQ(g_ticks, c.budget);
    }
}

TEST_F(Clock, AHandlerThatChangesTheRateMovesTheNextTick) {
    kn::host_set_timer(0, switch_to_menu_rate);
    clock_.set(t0_ + BIOS_TICK);
    kn::host_pump();
    ASSERT_EQ(g_ticks, 1);
    // 0x3400 / 1,193,182 s after the tick that changed the rate: 11,156,722 ns.
    const uint64_t next = t0_ + BIOS_TICK + 11156722;
    clock_.set(next - 1);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 1);
    EXPECT_EQ(clock_.now(), next);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 2);
}

TEST_F(Clock, SettingTheSameRateKeepsTheCadenceAndReplacesTheHandler) {
    // Six ticks, then tick 7 is due at floor(7 * 65,536e9 / 1,193,182) = 384,477,808 ns, one
    // nanosecond later than six periods: a clock restarted at the same rate would be early.
    clock_.set(t0_ + 6 * BIOS_TICK);
    kn::host_pump();
    ASSERT_EQ(g_ticks, 6);
    kn::host_set_timer(0, other_tick);
    clock_.set(t0_ + 384477807);
    kn::host_pump();
    EXPECT_TRUE(g_log.empty());
    kn::host_pump();
    EXPECT_EQ(g_log, std::vector<std::string>{"other"});
    EXPECT_EQ(g_ticks, 6);
}

TEST_F(Clock, ADivisorOf65536InASavedStateIsTheRateOfZero) {
    clock_.set(t0_ + 6 * BIOS_TICK);
    kn::host_pump();
    ASSERT_EQ(g_ticks, 6);
    std::vector<uint8_t> state = kn::host_machine_save();
    const size_t d = state.size() - 4;
    EXPECT_EQ(state[d] | state[d + 1] << 8 | state[d + 2] << 16, 65536);
    kn::host_machine_load(state);
    clock_.set(t0_ + 384477807);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 6);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 7);
}

void log_handler() { g_log.push_back("timer"); }
void log_observer() { g_log.push_back("observer"); }

TEST_F(Clock, TheTickObserverRunsAfterTheTimerHandlerOfEachTick) {
    kn::host_set_timer(0, log_handler);
    kn::host_set_tick_observer(log_observer);
    clock_.set(t0_ + 2 * BIOS_TICK);
    kn::host_pump();
    EXPECT_EQ(g_log, (std::vector<std::string>{"timer", "observer", "timer", "observer"}));
    // Without a handler the ticks still count: the observer alone runs.
    g_log.clear();
    kn::host_set_timer(0, nullptr);
    clock_.set(t0_ + 3 * BIOS_TICK);
    kn::host_pump();
    EXPECT_EQ(g_log, std::vector<std::string>{"observer"});
}

uint64_t g_unpause_at = 0;
void unpause_when_due(uint64_t now) {
    if (now >= g_unpause_at) kn::host_set_paused(false);
}

TEST_F(Clock, NoTicksFallDueForTheTimeSpentPaused) {
    clock_.advance(30 * MS);
    kn::host_set_paused(true);
    g_unpause_at = clock_.now() + 2 * S;
    clock_.on_sleep(unpause_when_due);
    kn::host_pump();
    EXPECT_FALSE(kn::host_paused());
    EXPECT_GE(clock_.now(), t0_ + 2 * S);
    EXPECT_EQ(g_ticks, 0);
    // The pause lasted 2 s (500 sleeps of 4 ms): the first tick moved on by exactly that.
    clock_.set(t0_ + 2 * S + BIOS_TICK - 1);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 0);
    kn::host_pump();
    EXPECT_EQ(g_ticks, 1);
}

TEST_F(Clock, FramePacingKeepsTheCadenceAndRestartsAfterAStall) {
    constexpr uint64_t period = 66666666;  // 1e9 / 15
    kn::host_set_frame_rate(15);
    kn::host_frame_pace();  // the first frame starts the cadence at once
    const uint64_t start = clock_.now();
    EXPECT_EQ(start, t0_);
    for (uint64_t k = 1; k <= 30; ++k) {
        SCOPED_TRACE(k);
        clock_.advance(50 * MS);  // the frame's own work
        kn::host_frame_pace();
        // Returns at the frame's deadline (pumping sleeps at most 1 ms past it), never drifting.
        EXPECT_GE(clock_.now(), start + k * period);
        EXPECT_LT(clock_.now(), start + k * period + 1 * MS);
    }
    // A stall of 200 ms: the pace returns at once and the cadence restarts from that moment.
    clock_.advance(200 * MS);
    const uint64_t restart = clock_.now();
    kn::host_frame_pace();
    EXPECT_EQ(clock_.now(), restart);
    clock_.advance(10 * MS);
    kn::host_frame_pace();
    EXPECT_GE(clock_.now(), restart + period);
    EXPECT_LT(clock_.now(), restart + period + 1 * MS);
    // No pacing at 0 frames a second.
    kn::host_set_frame_rate(0);
    const uint64_t before = clock_.now();
    kn::host_frame_pace();
    EXPECT_EQ(clock_.now(), before);
    kn::host_set_frame_rate(15);
}

TEST_F(Clock, TheRetraceWaitEndsAtTheNextFrameBoundaryOfTheDisplayClock) {
    // Frame boundaries floor(k * 359,200e9 / 25,175,000) ns after the origin, by hand:
    // k = 5: 71,340,615 (really 71,340,615.69); k = 1,007 falls on a whole nanosecond,
    // 14,368,000,000, and k = 1,008 at 14,382,268,123; after 20 minutes k = 84,103 frames have
    // passed and boundary 84,104 lies at 1,200,006,228,401 ns.
    const struct {
        const char* name;
        uint64_t call_at;
        uint64_t boundary;
    } cases[] = {
        {"on a boundary waits a whole frame", 14368000000, 14382268123},
        {"the floored nanosecond before a boundary", 71340615, 71340615},
        {"1 ms before a boundary", 71340615 - 1 * MS, 71340615},
        {"at the origin", 0, 14268123},
        {"after 20 minutes", 1200 * S, 1200006228401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kn::host_reset_clock();
        const uint64_t origin = clock_.now();
        clock_.set(origin + c.call_at);
        kn::host_wait_vretrace();
        EXPECT_GE(clock_.now(), origin + c.boundary);
        EXPECT_LT(clock_.now(), origin + c.boundary + 1 * MS);
    }
}

// ---- The tests' virtual clock coming and going: the host's ticks keep their rate on each clock
// put in, whatever time the clock before it kept. Between the two virtual clocks the platform's is
// in force, on which the first tick is waited for in real time (at most 2 s for 55 ms).
TEST(ClockChange, TheTicksKeepTheirRateOnEachClockPutIn) {
    kn::host_set_paused(false);
    kn::host_set_tick_observer(nullptr);
    kn::host_set_timer(0, count_tick);
    {
        const kit::VirtualClock far_ahead(uint64_t{1} << 62);  // of any platform's clock
        g_ticks = 0;
        kn::host_pump_until(far_ahead.now() + S);
        EXPECT_EQ(g_ticks, 18) << "on a virtual clock far ahead";
    }
    g_ticks = 0;
    const uint64_t give_up = kn::host_now_ns() + 2 * S;
    while (g_ticks == 0 && kn::host_now_ns() < give_up) kn::host_pump();
    EXPECT_GT(g_ticks, 0) << "no tick on the platform's clock after a virtual clock far ahead";
    {
        const kit::VirtualClock behind(1 * S);  // the platform's clock
        g_ticks = 0;
        kn::host_pump_until(behind.now() + S);
        EXPECT_EQ(g_ticks, 18) << "on a virtual clock behind the platform's";
    }
    kn::host_set_timer(0, nullptr);
}

// ---- KN_VIRTUAL_CLOCK: the host started with it on runs on the virtual clock.

std::vector<uint64_t> g_sleeps;
void record_sleep(uint64_t slept, uint64_t) { g_sleeps.push_back(slept); }

class ClockFromTheEnvironment : public ::testing::Test {
protected:
    void TearDown() override {
        kn::host_set_timer(0, nullptr);
        kn::host_set_virtual_sleep_hook(nullptr);
        kn::host_shutdown();
        kn::host_set_clock({nullptr, nullptr});
    }
    // The host's time is the platform's: read between two readings of the platform's clock.
    static void expect_platform_clock() {
        const uint64_t before = SDL_GetTicksNS();
        const uint64_t now = kn::host_now_ns();
        const uint64_t after = SDL_GetTicksNS();
        EXPECT_GE(now, before);
        EXPECT_LE(now, after);
    }
};

TEST_F(ClockFromTheEnvironment, OnlyTheHostsSleepsMoveItsTimeByExactlyTheTimeAsked) {
    const kit::ScopedEnv on("KN_VIRTUAL_CLOCK", "1");
    ASSERT_TRUE(kn::host_init(".", 1, false));
    const uint64_t start = kn::host_now_ns();
    EXPECT_EQ(start, 1000 * S);
    // The platform's time moves on; the host's does not.
    const uint64_t platform = SDL_GetTicksNS();
    while (SDL_GetTicksNS() == platform) {
    }
    EXPECT_EQ(kn::host_now_ns(), start);
    g_sleeps.clear();
    kn::host_set_virtual_sleep_hook(record_sleep);
    kn::host_sleep_ns(123456789);
    EXPECT_EQ(kn::host_now_ns(), start + 123456789);
    // A second of the BIOS timer's rate pumped away: 18 ticks, the time exactly a second on, made
    // of the pump's own sleeps, each until the next thing due (a tick, or the 10 ms look at the
    // window's events).
    g_ticks = 0;
    kn::host_set_timer(0, count_tick);
    kn::host_reset_clock();
    g_sleeps.clear();
    const uint64_t t0 = kn::host_now_ns();
    kn::host_pump_until(t0 + S);
    EXPECT_EQ(kn::host_now_ns(), t0 + S);
    EXPECT_EQ(g_ticks, 18);
    uint64_t slept = 0;
    for (const uint64_t ns : g_sleeps) {
        EXPECT_GT(ns, 0u);
        EXPECT_LE(ns, 10 * MS);
        slept += ns;
    }
    EXPECT_EQ(slept, S);
}

// A host that a test starts, the environment as the test program found it, runs on the
// platform's clock ...
TEST_F(ClockFromTheEnvironment, AHostThatATestStartsRunsOnThePlatformsClock) {
    ASSERT_TRUE(kn::host_init(".", 1, false));
    expect_platform_clock();
}

// ... also when the shell that started the test program exported KN_VIRTUAL_CLOCK: the program's
// main clears it (a test that wants the virtual clock installs it). The test above, in the test
// program started anew with the variable set, passes.
TEST(ClockFromTheShell, DoesNotReachTheTests) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec) << ec.message();
    kit::Child child(self.string(),
                     {"--gtest_filter=ClockFromTheEnvironment.AHostThatATestStartsRunsOnThePlatformsClock"},
                     {"KN_VIRTUAL_CLOCK=1"});
    int code = -1;
    ASSERT_TRUE(child.wait(60000, code)) << "the test program did not end";
    EXPECT_EQ(code, 0) << child.out() << child.err();
    EXPECT_NE(child.out().find("[  PASSED  ] 1 test."), std::string::npos) << child.out();
}

TEST_F(ClockFromTheEnvironment, OffTheHostKeepsThePlatformsClock) {
    const struct {
        const char* name;
        const char* value;  // null: unset
    } cases[] = {{"unset", nullptr}, {"empty", ""}, {"zero", "0"}, {"zero first", "0n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::ScopedEnv off = c.value ? kit::ScopedEnv("KN_VIRTUAL_CLOCK", c.value)
                                           : kit::ScopedEnv("KN_VIRTUAL_CLOCK", kit::ScopedEnv::UNSET);
        ASSERT_TRUE(kn::host_init(".", 1, false));
        expect_platform_clock();
        kn::host_shutdown();
    }
}

}  // namespace
