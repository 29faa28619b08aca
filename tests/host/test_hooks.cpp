// The hook registry: observer order, single handlers and what an unset hook yields.
#include <string>

#include "host/host.h"
#include "kit/hooks.h"
#include "kit/kit.h"

namespace {

// The observers below append to this trail, so its text shows which ran and in what order.
std::string g_calls;

// Records the sum of its arguments, so a shot of 1, 2, 3 adds "a6" and shows that the values
// arrive.
void landed_a(uint16_t x, uint16_t y, uint8_t kind) { g_calls += kit::numbered("a", x + y + kind); }
void landed_b(uint16_t, uint16_t, uint8_t) { g_calls += "b"; }
void landed_c(uint16_t, uint16_t, uint8_t) { g_calls += "c"; }

TEST(Hooks, ObserversRunInRegistrationOrderAndTwiceWhenAddedTwice) {
    kit::reset_hooks();
    g_calls.clear();
    kn::host_shot_landed(1, 2, 3);  // no observers: nothing happens
    EXPECT_EQ(g_calls, "");
    kn::host_add_shot_landed_observer(landed_b);
    kn::host_add_shot_landed_observer(landed_a);
    kn::host_add_shot_landed_observer(landed_c);
    kn::host_add_shot_landed_observer(landed_b);
    kn::host_shot_landed(1, 2, 3);
    EXPECT_EQ(g_calls, "ba6cb");
    // The reset empties the lists again.
    kit::reset_hooks();
    // The hook reset cannot reach this file-local string, which still holds "ba6cb" and would fail
    // the check below.
    g_calls.clear();
    kn::host_shot_landed(1, 2, 3);
    EXPECT_EQ(g_calls, "");
}

TEST(Hooks, UnsetHandlersYieldTheirDefaults) {
    // Handlers an earlier test set are unset by the reset.
    kn::host_set_shot_blocked_handler([](uint16_t) { return true; });
    // Had this handler survived the reset, the pass of 0x1234 below would give 0x1235.
    kn::host_set_mission_handlers(nullptr, [](uint16_t k) -> uint16_t { return static_cast<uint16_t>(k + 1); }, nullptr);
    kit::reset_hooks();
    uint16_t x = 11, y = 22;
    // The coordinates go by reference, so an unset handler must also leave them unchanged.
    EXPECT_FALSE(kn::host_shell_stopped(1, x, y));
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 22);
    EXPECT_FALSE(kn::host_shot_blocked(5));
    EXPECT_EQ(kn::host_mission_pass(0x1234), 0x1234);
    uint16_t key = 0x55;
    EXPECT_EQ(kn::host_resume(&key), 0);
    EXPECT_EQ(key, 0x55);
    // These return nothing to check; the test is that calling them unset does no harm.
    kn::host_frame_drawn();
    kn::host_mission_started();
    kn::host_mission_ended();
}

TEST(Hooks, SingleHandlersAreReplacedAndCleared) {
    kn::host_set_mission_handlers(nullptr, [](uint16_t k) -> uint16_t { return static_cast<uint16_t>(k + 1); }, nullptr);
    EXPECT_EQ(kn::host_mission_pass(7), 8);
    // Replaced, not chained: 7 gives 14, where running both handlers would give 15 or 16.
    kn::host_set_mission_handlers(nullptr, [](uint16_t k) -> uint16_t { return static_cast<uint16_t>(k * 2); }, nullptr);
    EXPECT_EQ(kn::host_mission_pass(7), 14);
    kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
    EXPECT_EQ(kn::host_mission_pass(7), 7);

    // The handler moves the shell through its references: kind 5 turns x from 10 into 15.
    kn::host_set_shell_stopped_handler([](uint8_t kind, uint16_t& x, uint16_t& y) {
        x = static_cast<uint16_t>(x + kind);
        y = 0;
        return true;
    });
    uint16_t x = 10, y = 20;
    EXPECT_TRUE(kn::host_shell_stopped(5, x, y));
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 0);
    // Unset here so that the handler does not outlive this test.
    kn::host_set_shell_stopped_handler(nullptr);
}

TEST(HostState, SpeakerEffectsFlagReturnsThePreviousValue) {
    // Needs the flag to be off beforehand; the last call leaves it off again.
    EXPECT_FALSE(kn::host_speaker_effects(true));
    EXPECT_TRUE(kn::host_speaker_effects(false));
    EXPECT_FALSE(kn::host_speaker_effects(false));
    EXPECT_EQ(kn::host_sfx_gain(), 1);
}

}  // namespace
