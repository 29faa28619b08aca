// The gamepad controller: gamepad events through the controller map to PC XT bytes, the KN_PAD
// script, and a virtual gamepad pulled out while it holds a key.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/controller.h"
#include "host/host.h"
#include "kit/gamepad.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Bytes the game would receive, in order. An event given to controller_event comes out as scan
// codes through the keyboard handler, record_byte, and the tests compare what has gathered here
// after each step. The handler is a plain function with no fixture to hand, so the store is a
// global and has to be emptied between tests.
Bytes g_bytes;
void record_byte(uint8_t b) { g_bytes.push_back(b); }

// Keys offered to the hotkey handler, as the scancode in decimal with a mark if Ctrl counted as
// held at that moment: S alone is "22", S under Ctrl "22+ctrl".
std::vector<std::string> g_hotkeys;
// Returns false for every key, and the chord test expects the key's bytes to reach the keyboard
// handler all the same.
bool record_hotkey(int scancode) {
    g_hotkeys.push_back(std::to_string(scancode) + (kn::host_ctrl_held() ? "+ctrl" : ""));
    return false;
}

// The type and the down flag are set from the same argument, so the two cannot disagree. No
// gamepad id is filled in: these events go straight to controller_event without a device behind
// them.
SDL_Event button(int b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
    e.gbutton.button = static_cast<Uint8>(b);
    e.gbutton.down = down;
    return e;
}

// The value is narrowed to 16 bits, so callers keep within -32,768 to 32,767. On the sticks' y
// axes negative is up.
SDL_Event axis(int a, int value) {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.axis = static_cast<Uint8>(a);
    e.gaxis.value = static_cast<Sint16>(value);
    return e;
}

// Stands for a gamepad pulled out. The tests also use it as a reset, since it makes the controller
// let go of whatever it holds.
SDL_Event removed() {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_REMOVED;
    return e;
}

// Each test reads its own controller.ini from a preferences folder of its own.
class Controller : public ::testing::Test {
protected:
    // The data folder has to be redirected before any install, since controller.ini is looked for
    // beneath it. A derived fixture calls this first, because xdg_ is empty until then.
    void SetUp() override {
        g_bytes.clear();
        g_hotkeys.clear();
        xdg_ = kit::temp_dir("controller");
        const char* old = SDL_getenv("XDG_DATA_HOME");
        // Copied into a string at once, as the pointer need not survive the change of the variable
        // below.
        old_xdg_ = old ? old : "";
        SDL_setenv_unsafe("XDG_DATA_HOME", xdg_.c_str(), 1);
        kn::host_set_kbd_handler(record_byte);
        kn::host_set_hotkey_handler(nullptr);
        kn::host_set_paused(false);
    }
    void TearDown() override {
        // Lets go of every control still held, so that the next test starts with none.
        kn::controller_event(removed());
        // Cleared only after the removal above, whose release bytes still go to record_byte. The
        // gamepad handler is cleared too because controller_install sets it.
        kn::host_set_kbd_handler(nullptr);
        kn::host_set_hotkey_handler(nullptr);
        kn::host_set_gamepad_handler(nullptr);
        SDL_setenv_unsafe("XDG_DATA_HOME", old_xdg_.c_str(), 1);
        // With an error code a folder that cannot be deleted does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(xdg_, ec);
    }
    // Installs the controller with this controller.ini (none at all for null).
    void install(const char* ini) {
        // The file must be in place before controller_install is called; with null the folder
        // stays empty and the built-in map applies.
        if (ini) {
            fs::create_directories(xdg_ / "Kestrun");
            kit::write_text(xdg_ / "Kestrun" / "controller.ini", ini);
        }
        kn::controller_install();
    }
    // Hands over the bytes gathered since the last call and empties the store, so each comparison
    // covers one step alone.
    Bytes take() {
        Bytes out = g_bytes;
        g_bytes.clear();
        return out;
    }

    fs::path xdg_;
    std::string old_xdg_;
};

// One event and its exact outcome; empty bytes mean that the event must send nothing. A release is
// the press code plus 0x80, and extended keys carry the prefix 0xE0 both times: Up is E0 48, then
// E0 C8.
struct Step {
    SDL_Event event;
    Bytes bytes;  // what the game receives from this event
};

// The steps of a case build on each other, since the controller remembers what is held. In the
// first case the D-pad presses Up, the stick joins in silently, the D-pad's release is silent
// because the stick still holds the key, and the stick's return to 0 sends the release.
TEST_F(Controller, EventsPressAndReleaseTheMappedKeys) {
    // Pressing and letting go have separate thresholds, so a stick resting near one of them does
    // not chatter. The stick's are 50 % of 32,767, cut to 16,383, and 70 % of that, cut to 11,468;
    // the trigger's 11,200 is 70 % of 16,000. Both comparisons are strict: the threshold itself
    // changes nothing. When a stick jumps from one side to the other, the old key goes up before
    // the new one goes down (B0, then 2F).
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"D-pad up and the stick up hold Up once",
         {{button(11, true), {0xE0, 0x48}},
          {axis(1, -20000), {}},
          {button(11, false), {}},
          {axis(1, 0), {0xE0, 0xC8}}}},
        {"the stick presses above 16,383 and lets go below 11,468",
         {{axis(0, 16383), {}},
          {axis(0, 16384), {0xE0, 0x4D}},
          {axis(0, 11468), {}},
          {axis(0, 11467), {0xE0, 0xCD}}}},
        {"a stick at -32,768 presses its negative direction",
         {{axis(0, -32768), {0xE0, 0x4B}}, {axis(0, -11467), {0xE0, 0xCB}}}},
        {"the right stick's y", {{axis(3, 30000), {0x30}}, {axis(3, -30000), {0xB0, 0x2F}}, {axis(3, 0), {0xAF}}}},
        {"a trigger presses above 16,000 and lets go below 11,200",
         {{axis(4, 16000), {}},
          {axis(4, 16001), {0x0D}},
          {axis(4, 11200), {}},
          {axis(4, 11199), {0x8D}}}},
        {"the right trigger", {{axis(5, 32767), {0x0E}}, {axis(5, 0), {0x8E}}}},
        {"a repeated press and release change nothing",
         {{button(0, true), {0x1C}}, {button(0, true), {}}, {button(0, false), {0x9C}}, {button(0, false), {}}}},
        {"the Guide button and buttons past the D-pad do nothing",
         {{button(5, true), {}}, {button(15, true), {}}, {button(20, true), {}}, {button(5, false), {}}}},
        {"axes past the triggers do nothing", {{axis(6, 32767), {}}, {axis(6, 0), {}}}},
        {"every button", {{button(1, true), {0x39}}, {button(2, true), {0x44}}, {button(3, true), {0x32}},
                          {button(4, true), {0x35}}, {button(6, true), {0x01}}, {button(7, true), {0x34}},
                          {button(8, true), {0x2D}}, {button(9, true), {0x2C}}, {button(10, true), {0x2E}},
                          {button(12, true), {0xE0, 0x50}}, {button(13, true), {0xE0, 0x4B}},
                          {button(14, true), {0xE0, 0x4D}}}},
        {"the removal lets go of every held control in control order",
         {{button(10, true), {0x2E}}, {button(0, true), {0x1C}}, {axis(2, -20000), {0x31}},
          {removed(), {0x9C, 0xAE, 0xB1}}, {button(0, false), {}}}},
    };
    // One install serves all the cases, so a case must not leave anything held for the next.
    install(nullptr);
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.steps.size(); ++i) {
            kn::controller_event(c.steps[i].event);
            EXPECT_EQ(take(), c.steps[i].bytes) << c.what << ", step " << i;
        }
        // Some cases end with controls down, "every button" with all of its own. The removal
        // releases them and take() throws those bytes away.
        kn::controller_event(removed());
        take();
    }
}

TEST_F(Controller, ADeadZoneSetsTheStickThreshold) {
    // 20 % of 32,767 is 6,553; 70 % of that is 4,587.
    install("deadzone = 20\n");
    // Positive y is down, so the key is Down (50, released as D0). 6,553 is not yet past the
    // threshold and 6,554 is; 4,587 still holds the key and 4,586 lets it go.
    const std::vector<Step> steps = {{axis(1, 6553), {}}, {axis(1, 6554), {0xE0, 0x50}},
                                     {axis(1, 4587), {}}, {axis(1, 4586), {0xE0, 0xD0}}};
    for (size_t i = 0; i < steps.size(); ++i) {
        kn::controller_event(steps[i].event);
        EXPECT_EQ(take(), steps[i].bytes) << i;
    }
}

// The order matters to a game that looks at Ctrl when S arrives: 1D (Ctrl) comes before 1F (S),
// and on release 9F comes before 9D, so S is never down or let go without Ctrl.
TEST_F(Controller, ACtrlChordPressesCtrlFirstAndReleasesItLast) {
    install("rb = ctrl_s\n");
    kn::host_set_hotkey_handler(record_hotkey);
    kn::controller_event(button(10, true));
    EXPECT_EQ(take(), (Bytes{0x1D, 0x1F}));
    // Ctrl itself is offered to the hotkey handler too, and already counts as held in its own
    // call, hence the mark on both entries.
    EXPECT_EQ(g_hotkeys, (std::vector<std::string>{std::to_string(SDL_SCANCODE_LCTRL) + "+ctrl",
                                                    std::to_string(SDL_SCANCODE_S) + "+ctrl"}));
    kn::controller_event(button(10, false));
    EXPECT_EQ(take(), (Bytes{0x9F, 0x9D}));
    EXPECT_FALSE(kn::host_ctrl_held());
}

// Keys are counted by the controls that hold them. The press byte goes out when the count leaves 0
// and the release byte when it returns to 0; the steps between, 1 to 2 and 2 to 1, are silent.
TEST_F(Controller, AKeyHeldByTwoControlsGoesUpWithTheSecond) {
    // The right stick's left and X both press N.
    install("x = key_n\n");
    kn::controller_event(axis(2, -30000));
    kn::controller_event(button(2, true));
    EXPECT_EQ(take(), (Bytes{0x31}));
    EXPECT_EQ(kn::controller_key_presses(SDL_SCANCODE_N), 2);
    kn::controller_event(axis(2, 0));
    EXPECT_EQ(take(), Bytes{});
    kn::controller_event(button(2, false));
    EXPECT_EQ(take(), (Bytes{0xB1}));
    EXPECT_EQ(kn::controller_key_presses(SDL_SCANCODE_N), 0);
}

TEST_F(Controller, AControlMappedToNoneCountsAsPressedButSendsNothing) {
    install("a = none\n");
    kn::controller_event(button(0, true));
    EXPECT_TRUE(kn::controller_control_down(0));
    kn::controller_event(button(0, true));
    kn::controller_event(button(0, false));
    EXPECT_FALSE(kn::controller_control_down(0));
    EXPECT_EQ(take(), Bytes{});
    // Return is what this button presses without a controller.ini, so a count of 0 shows that
    // "none" replaced the built-in key.
    EXPECT_EQ(kn::controller_key_presses(SDL_SCANCODE_RETURN), 0);
    // The Guide button marks nothing.
    kn::controller_event(button(5, true));
    // Control 0 was let go above, so every control has to read as up here.
    for (int c = 0; c < kn::CONTROL_COUNT; ++c) EXPECT_FALSE(kn::controller_control_down(c)) << c;
}

TEST_F(Controller, TheInstalledHandlerIsTheHostsGamepadHandler) {
    install(nullptr);
    EXPECT_EQ(kn::host_gamepad_handler(), &kn::controller_event);
}

// Outside the fixture because the program really ends: EXPECT_EXIT runs the block in a child
// process, and the variable and handlers set there do not touch this one. Exit code 7 marks the
// case where the chord did not end the program.
TEST(ControllerDeathTest, AControlMappedToCtrlQEndsTheProgramWithCodeZero) {
    const fs::path xdg = kit::temp_dir("controller-q");
    fs::create_directories(xdg / "Kestrun");
    kit::write_text(xdg / "Kestrun" / "controller.ini", "y = ctrl_q\n");
    EXPECT_EXIT(
        {
            SDL_setenv_unsafe("XDG_DATA_HOME", xdg.c_str(), 1);
            kn::host_set_kbd_handler(record_byte);
            kn::controller_install();
            kn::controller_event(button(3, true));
            std::exit(7);  // not reached when Ctrl+Q ends the program
        },
        ::testing::ExitedWithCode(0), "");
    std::error_code ec;
    fs::remove_all(xdg, ec);
}

// An entry is seconds, a colon and a control name, with /p for the press alone or /r for the
// release alone. With neither it becomes two events, the release 200 ms after the press: "2.5:a"
// gives 2,500 and 2,700 ms. Fractions of a millisecond are cut off (0.0019 s is 1 ms), and a time
// that is no number counts as 0. A bad entry is skipped without harming its neighbours.
TEST(ControllerScript, EntriesPrepareTheirEvents) {
    struct Want {
        uint32_t type;
        int number;  // button or axis
        int value;   // axis value (buttons: 1 down, 0 up)
        uint32_t delay_ms;
    };
    constexpr uint32_t DOWN = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    constexpr uint32_t UP = SDL_EVENT_GAMEPAD_BUTTON_UP;
    constexpr uint32_t AXIS = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    // Delays are 32-bit milliseconds, at most 4,294,967,295. 4294967 s is 4,294,967,000 ms and
    // fits. 4294967.2 s would fit as well, but its release 200 ms later, at 4,294,967,400, does
    // not, so the whole entry is dropped and not just the release.
    const struct {
        const char* script;
        std::vector<Want> events;
    } cases[] = {
        {"2.5:a", {{DOWN, 0, 1, 2500}, {UP, 0, 0, 2700}}},
        {"2.5:a/p", {{DOWN, 0, 1, 2500}}},
        {"2.5:a/r", {{UP, 0, 0, 2500}}},
        {"1:lt", {{AXIS, 4, 32767, 1000}, {AXIS, 4, 0, 1200}}},
        {"0:rt/p", {{AXIS, 5, 32767, 0}}},
        {"0:left_stick_up", {{AXIS, 1, -32767, 0}, {AXIS, 1, 0, 200}}},
        {"0:left_stick_left/p,0:left_stick_right/p", {{AXIS, 0, -32767, 0}, {AXIS, 0, 32767, 0}}},
        {"0:right_stick_up/p,0:right_stick_down/p,0:right_stick_left/p,0:right_stick_right/p",
         {{AXIS, 3, -32767, 0}, {AXIS, 3, 32767, 0}, {AXIS, 2, -32767, 0}, {AXIS, 2, 32767, 0}}},
        {"0:back/p,0:start/p,0:left_stick_click/p,0:right_stick_click/p,0:lb/p,0:rb/p",
         {{DOWN, 4, 1, 0}, {DOWN, 6, 1, 0}, {DOWN, 7, 1, 0}, {DOWN, 8, 1, 0}, {DOWN, 9, 1, 0}, {DOWN, 10, 1, 0}}},
        {"0:dpad_up/p,0:dpad_down/p,0:dpad_left/p,0:dpad_right/p,0:x/p,0:y/p",
         {{DOWN, 11, 1, 0}, {DOWN, 12, 1, 0}, {DOWN, 13, 1, 0}, {DOWN, 14, 1, 0}, {DOWN, 2, 1, 0}, {DOWN, 3, 1, 0}}},
        {"1:b,bad,2:x/p", {{DOWN, 1, 1, 1000}, {UP, 1, 0, 1200}, {DOWN, 2, 1, 2000}}},
        {"0.0019:a", {{DOWN, 0, 1, 1}, {UP, 0, 0, 201}}},
        {"soon:a/p", {{DOWN, 0, 1, 0}}},
        {"", {}},
        {"a", {}},
        {"1:guide", {}},
        {"1:A", {}},
        {"1:a/x", {}},
        {"1:/p", {}},
        {",,", {}},
        // Times the timer cannot hold are skipped.
        {"-1:a", {}},
        {"-0.5:a/r", {}},
        {"inf:a", {}},
        {"nan:a", {}},
        {"5000000:a/p", {}},
        {"4294967:a/r", {{UP, 0, 0, 4294967000u}}},
        {"4294967.2:a", {}},
    };
    for (const auto& c : cases) {
        const std::vector<kn::PadScriptEvent> got = kn::controller_pad_script(c.script);
        // Ends the test on a mismatch, since the loop below indexes the expected events by the
        // number received.
        ASSERT_EQ(got.size(), c.events.size()) << c.script;
        for (size_t i = 0; i < got.size(); ++i) {
            const SDL_Event& e = got[i].event;
            const Want& w = c.events[i];
            EXPECT_EQ(e.type, w.type) << c.script << " #" << i;
            EXPECT_EQ(got[i].delay_ms, w.delay_ms) << c.script << " #" << i;
            // SDL_Event is a union, so only the member that belongs to the type may be read.
            if (w.type == AXIS) {
                EXPECT_EQ(e.gaxis.axis, w.number) << c.script << " #" << i;
                EXPECT_EQ(e.gaxis.value, w.value) << c.script << " #" << i;
            } else {
                EXPECT_EQ(e.gbutton.button, w.number) << c.script << " #" << i;
                EXPECT_EQ(e.gbutton.down, w.value == 1) << c.script << " #" << i;
            }
        }
    }
}

// The host's window and event loop under the dummy video driver.
class ControllerLoop : public Controller {
protected:
    // The base comes first: it creates the folder that host_init is given.
    void SetUp() override {
        Controller::SetUp();
        ASSERT_TRUE(kn::host_init(xdg_.c_str(), 1, false));
    }
    // The reverse order of SetUp: the host shuts down while its folder and the handlers are still
    // there.
    void TearDown() override {
        kn::host_shutdown();
        Controller::TearDown();
    }
    // Runs the host's event loop until `count` bytes have arrived (at most 200 waits of the
    // event queue).
    void pump_until(size_t count) {
        // Waiting with a null event leaves the event in the queue, so host_poll_events still finds
        // it. The limit comes to about 10 s; after it the loop just returns, and the caller's
        // comparison of the bytes reports the failure.
        for (int i = 0; i < 200 && g_bytes.size() < count; ++i) {
            SDL_WaitEventTimeout(nullptr, 50);
            kn::host_poll_events();
        }
    }
};

TEST_F(ControllerLoop, TheScriptOfKnPadReachesTheGameThroughTheEventLoop) {
    ::setenv("KN_PAD", "0:a/p,0:a/r", 1);
    // The variable is set around this call alone, so that later installs in the same process do
    // not play the script again.
    install(nullptr);
    ::unsetenv("KN_PAD");
    pump_until(2);
    // Both entries are due at 0 ms, yet the press must still arrive before the release.
    EXPECT_EQ(take(), (Bytes{0x1C, 0x9C}));
    EXPECT_FALSE(kn::controller_control_down(0));
}

TEST_F(ControllerLoop, AGamepadPulledOutWhileItHoldsAKeyLetsItGo) {
    install(nullptr);
    kit::VirtualGamepad pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    kn::host_poll_events();  // the host opens the added gamepad
    pad.set_button(kit::VirtualGamepad::RIGHT_SHOULDER, true);
    pump_until(1);
    EXPECT_EQ(take(), (Bytes{0x2E}));
    // Control numbers are the controller's own and differ from SDL's button numbers: the right
    // shoulder is button 10 but control 5.
    EXPECT_TRUE(kn::controller_control_down(5));
    pad.unplug();
    // Nothing is pumped between unplugging and this check: the release has to be delivered by the
    // time unplug() returns.
    EXPECT_EQ(take(), (Bytes{0xAE}));
    EXPECT_FALSE(kn::controller_control_down(5));
    EXPECT_EQ(kn::controller_key_presses(SDL_SCANCODE_C), 0);
}

// Goes through SDL's own gamepad events instead of hand-made ones, and checks the state of the
// controls, not the bytes.
TEST_F(ControllerLoop, EveryInputOfAVirtualGamepadReachesItsControl) {
    install(nullptr);
    kit::VirtualGamepad pad;
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    kn::host_poll_events();
    using P = kit::VirtualGamepad;
    const struct {
        P::Button button;
        int control;
    } buttons[] = {{P::SOUTH, 0}, {P::EAST, 1}, {P::WEST, 2}, {P::NORTH, 3}, {P::LEFT_SHOULDER, 4},
                   {P::RIGHT_SHOULDER, 5}, {P::BACK, 8}, {P::START, 9}, {P::LEFT_STICK, 10},
                   {P::RIGHT_STICK, 11}, {P::DPAD_UP, 12}, {P::DPAD_DOWN, 13}, {P::DPAD_LEFT, 14},
                   {P::DPAD_RIGHT, 15}};
    for (const auto& b : buttons) {
        pad.set_button(b.button, true);
        kn::host_poll_events();
        EXPECT_TRUE(kn::controller_control_down(b.control)) << b.control;
        pad.set_button(b.button, false);
        kn::host_poll_events();
        EXPECT_FALSE(kn::controller_control_down(b.control)) << b.control;
    }
    // Each stick direction is a control of its own, picked by the sign of the axis: left x is 18
    // when negative and 19 when positive. A trigger has one control.
    const struct {
        P::Axis axis;
        int16_t value;
        int control;
    } axes[] = {{P::LEFT_X, -30000, 18}, {P::LEFT_X, 30000, 19}, {P::LEFT_Y, -30000, 16}, {P::LEFT_Y, 30000, 17},
                {P::RIGHT_X, -30000, 22}, {P::RIGHT_X, 30000, 23}, {P::RIGHT_Y, -30000, 20},
                {P::RIGHT_Y, 30000, 21}, {P::LEFT_TRIGGER, 32767, 6}, {P::RIGHT_TRIGGER, 32767, 7}};
    for (const auto& a : axes) {
        pad.set_axis(a.axis, a.value);
        kn::host_poll_events();
        EXPECT_TRUE(kn::controller_control_down(a.control)) << a.control;
        // Back to the middle before the next entry, which may push the same axis the other way.
        pad.set_axis(a.axis, 0);
        kn::host_poll_events();
        EXPECT_FALSE(kn::controller_control_down(a.control)) << a.control;
    }
    // The bytes sent along the way are not compared here, so they are dropped.
    take();
}

}  // namespace
