// The key path: SDL scancodes to PC XT bytes, hotkeys, pause, Ctrl+Q, and the KN_KEYS script.
#include <SDL3/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes g_bytes;
void record_byte(uint8_t b) { g_bytes.push_back(b); }

std::vector<std::string> g_hotkeys;
int g_take = -1;  // the SDL scancode the hotkey handler takes; -1 none
bool hotkey(int scancode) {
    g_hotkeys.push_back(std::to_string(scancode) + (kn::host_ctrl_held() ? "+ctrl" : ""));
    return scancode == g_take;
}

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        g_bytes.clear();
        g_hotkeys.clear();
        g_take = -1;
        kn::host_set_kbd_handler(record_byte);
        kn::host_set_hotkey_handler(nullptr);
        kn::host_set_paused(false);
    }
    void TearDown() override {
        kn::host_set_kbd_handler(nullptr);
        kn::host_set_hotkey_handler(nullptr);
        kn::host_set_paused(false);
        kn::host_set_key_script(nullptr);
    }
    Bytes take() {
        Bytes out = g_bytes;
        g_bytes.clear();
        return out;
    }
};

TEST_F(Keys, ScancodesBecomeXtMakeAndBreakBytes) {
    const struct {
        int scancode;
        const char* key;
        Bytes make;
        Bytes brk;
    } cases[] = {
        {SDL_SCANCODE_A, "A", {0x1E}, {0x9E}},
        {SDL_SCANCODE_Z, "Z", {0x2C}, {0xAC}},
        {SDL_SCANCODE_1, "1", {0x02}, {0x82}},
        {SDL_SCANCODE_0, "0", {0x0B}, {0x8B}},
        {SDL_SCANCODE_RETURN, "Return", {0x1C}, {0x9C}},
        {SDL_SCANCODE_ESCAPE, "Escape", {0x01}, {0x81}},
        {SDL_SCANCODE_SPACE, "Space", {0x39}, {0xB9}},
        {SDL_SCANCODE_GRAVE, "Grave", {0x29}, {0xA9}},
        {SDL_SCANCODE_F1, "F1", {0x3B}, {0xBB}},
        {SDL_SCANCODE_F10, "F10", {0x44}, {0xC4}},
        {SDL_SCANCODE_F11, "F11", {0x57}, {0xD7}},
        {SDL_SCANCODE_F12, "F12", {0x58}, {0xD8}},
        {SDL_SCANCODE_PRINTSCREEN, "Print Screen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        {SDL_SCANCODE_PAUSE, "Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        {SDL_SCANCODE_INSERT, "Insert", {0xE0, 0x52}, {0xE0, 0xD2}},
        {SDL_SCANCODE_UP, "Up", {0xE0, 0x48}, {0xE0, 0xC8}},
        {SDL_SCANCODE_KP_DIVIDE, "keypad divide", {0xE0, 0x35}, {0xE0, 0xB5}},
        {SDL_SCANCODE_KP_MULTIPLY, "keypad multiply", {0x37}, {0xB7}},
        {SDL_SCANCODE_KP_ENTER, "keypad Enter", {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_KP_1, "keypad 1", {0x4F}, {0xCF}},
        {SDL_SCANCODE_KP_9, "keypad 9", {0x49}, {0xC9}},
        {SDL_SCANCODE_KP_0, "keypad 0", {0x52}, {0xD2}},
        {SDL_SCANCODE_LCTRL, "left Ctrl", {0x1D}, {0x9D}},
        {SDL_SCANCODE_RCTRL, "right Ctrl", {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_LALT, "left Alt", {0x38}, {0xB8}},
        {SDL_SCANCODE_RALT, "right Alt", {0xE0, 0x38}, {0xE0, 0xB8}},
        {SDL_SCANCODE_RSHIFT, "right Shift", {0x36}, {0xB6}},
        {SDL_SCANCODE_NONUSHASH, "non-US hash", {}, {}},
        {SDL_SCANCODE_NONUSBACKSLASH, "non-US backslash", {}, {}},
        {SDL_SCANCODE_LGUI, "left GUI", {}, {}},
        {SDL_SCANCODE_RGUI, "right GUI", {}, {}},
        {300, "beyond the table", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        kn::host_scancode_to_xt(c.scancode, true);
        EXPECT_EQ(take(), c.make);
        kn::host_scancode_to_xt(c.scancode, false);
        EXPECT_EQ(take(), c.brk);
    }
}

TEST_F(Keys, AHotkeyTakesAPressWithItsRepeatsAndItsRelease) {
    g_take = SDL_SCANCODE_F11;
    kn::host_set_hotkey_handler(hotkey);
    kn::host_key_event(SDL_SCANCODE_F11, true);
    kn::host_key_event(SDL_SCANCODE_F11, true);  // auto-repeat: ignored, not offered again
    kn::host_key_event(SDL_SCANCODE_F11, false);
    EXPECT_EQ(take(), Bytes{});
    EXPECT_EQ(g_hotkeys, std::vector<std::string>{std::to_string(SDL_SCANCODE_F11)});
    kn::host_key_event(SDL_SCANCODE_F11, true);  // the next press is offered again
    EXPECT_EQ(g_hotkeys.size(), 2u);
    kn::host_key_event(SDL_SCANCODE_F11, false);  // and its release is taken with it
    EXPECT_EQ(take(), Bytes{});
    // A key the handler declines reaches the game; its typematic repeats send the make again.
    kn::host_key_event(SDL_SCANCODE_A, true);
    kn::host_key_event(SDL_SCANCODE_A, true);
    kn::host_key_event(SDL_SCANCODE_A, false);
    EXPECT_EQ(take(), (Bytes{0x1E, 0x1E, 0x9E}));
}

TEST_F(Keys, WhilePausedPressesAreDroppedButReleasesReachTheGame) {
    kn::host_key_event(SDL_SCANCODE_A, true);
    kn::host_set_paused(true);
    kn::host_key_event(SDL_SCANCODE_B, true);
    kn::host_key_event(SDL_SCANCODE_A, false);
    EXPECT_EQ(take(), (Bytes{0x1E, 0x9E}));
}

TEST_F(Keys, SyntheticKeysOutsideTheScancodeRangeAreIgnored) {
    kn::host_key(0, true);
    kn::host_key(SDL_SCANCODE_COUNT, true);
    kn::host_key(-4, true);
    EXPECT_EQ(take(), Bytes{});
    kn::host_key(SDL_SCANCODE_A, true);
    EXPECT_EQ(take(), Bytes{0x1E});
}

void print_byte(uint8_t b) { std::fprintf(stderr, "%02X ", b); }
bool print_hotkey(int scancode) {
    std::fprintf(stderr, "hot%d ", scancode);
    return false;
}

TEST(KeysDeathTest, CtrlQEndsTheProgramWithCodeZero) {
    kn::host_set_kbd_handler(print_byte);
    kn::host_set_hotkey_handler(print_hotkey);
    // The game sees the Ctrl make code; Q reaches neither the hotkey handler nor the game.
    const std::string left = "^hot" + std::to_string(SDL_SCANCODE_LCTRL) + " 1D $";
    const std::string right = "^hot" + std::to_string(SDL_SCANCODE_RCTRL) + " E0 1D $";
    EXPECT_EXIT((kn::host_key_event(SDL_SCANCODE_LCTRL, true), kn::host_key_event(SDL_SCANCODE_Q, true)),
                ::testing::ExitedWithCode(0), left);
    EXPECT_EXIT((kn::host_key_event(SDL_SCANCODE_RCTRL, true), kn::host_key_event(SDL_SCANCODE_Q, true)),
                ::testing::ExitedWithCode(0), right);
    EXPECT_EXIT((kn::host_key(SDL_SCANCODE_LCTRL, true), kn::host_key(SDL_SCANCODE_Q, true)),
                ::testing::ExitedWithCode(0), left);
    // Ctrl released before Q: Q is a plain key.
    kn::host_set_hotkey_handler(nullptr);
    kn::host_key_event(SDL_SCANCODE_LCTRL, true);
    kn::host_key_event(SDL_SCANCODE_LCTRL, false);
    kn::host_key_event(SDL_SCANCODE_Q, true);
    EXPECT_FALSE(kn::host_ctrl_held());
    kn::host_set_kbd_handler(nullptr);
}

// ---- The key script.

class KeyScript : public Keys {
protected:
    kit::VirtualClock clock_;  // the script's seconds count from here
    void at(double seconds) { clock_.set(start_ + static_cast<uint64_t>(seconds * 1e9)); }
    uint64_t start_ = clock_.now();
};

TEST_F(KeyScript, EntriesPlayTheirChordsWhenTheirTimeHasCome) {
    const struct {
        const char* script;
        double time;
        int calls;
        Bytes expected;
    } cases[] = {
        {"0:1E", 0, 1, {0x1E, 0x9E}},
        {"0:E048", 0, 1, {0xE0, 0x48, 0xE0, 0xC8}},
        {"0:12345", 0, 1, {0x23, 0x45, 0x23, 0xC5}},         // the low 16 bits count
        {"0:2A+1e", 0, 1, {0x2A, 0x1E, 0x9E, 0xAA}},          // released in reverse order
        {"0:2Ap,0.5:1E,1:2Ar", 1, 3, {0x2A, 0x1E, 0x9E, 0xAA}},
        {"0:2A+1Ep", 0, 1, {0x2A, 0x1E}},                     // one letter marks the chord
        {"0:1Ep+1Fr", 0, 1, {}},                               // both: nothing
        {"0:1E,0:30", 0, 1, {0x1E, 0x9E}},                     // one entry a call
        {"0:1E,0:30", 0, 2, {0x1E, 0x9E, 0x30, 0xB0}},
        {"2.5:1E", 2.499, 1, {}},
        {"2.5:1E", 2.5, 1, {0x1E, 0x9E}},
        {"5:10,1:11", 3, 3, {}},                               // a later entry waits its turn
        {"5:10,1:11", 5, 3, {0x10, 0x90, 0x11, 0x91}},
        {"1E,0:1F", 9, 2, {}},                                 // no ":" ends the script
        {"x:1E", 9, 1, {}},
        {"0:+1E", 9, 1, {}},                                   // a missing code ends it
        {"0:1E;0:1F", 9, 2, {0x1E, 0x9E}},                     // no "," after the chord ends it
        {"0:1+2+3+4+5+6+7+8+9,0:1E", 0, 2,
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x88, 0x87, 0x86, 0x85, 0x84, 0x83, 0x82, 0x81}},
        {"0:57r", 0, 1, {0xD7}},                               // no hotkey handler: nothing taken
        {"", 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        kn::host_set_key_script(c.script);
        at(c.time);
        for (int i = 0; i < c.calls; ++i) kn::host_key_script();
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(KeyScript, TheSecondsCountFromTheGameStartNotFromTheLauncher) {
    // The launcher was shown for 5 s; the game's start resets the clock, and an entry at 1 s is
    // due 1 s after that.
    kn::host_set_key_script("1:1E");
    at(5);
    kn::host_reset_clock();
    kn::host_key_script();
    EXPECT_EQ(take(), Bytes{});
    at(5.999);
    kn::host_key_script();
    EXPECT_EQ(take(), Bytes{});
    at(6);
    kn::host_key_script();
    EXPECT_EQ(take(), (Bytes{0x1E, 0x9E}));
}

TEST_F(KeyScript, CtrlAndTheOfferedKeysMeetTheHotkeyHandler) {
    kn::host_set_hotkey_handler(hotkey);
    // Ctrl+S at 2.5 s: Ctrl held, S offered as its SDL scancode and taken, Ctrl released.
    g_take = SDL_SCANCODE_S;
    kn::host_set_key_script("2.5:1D+1F");
    at(2.5);
    kn::host_key_script();
    EXPECT_EQ(take(), (Bytes{0x1D, 0x9D}));
    EXPECT_EQ(g_hotkeys, std::vector<std::string>{std::to_string(SDL_SCANCODE_S) + "+ctrl"});
    EXPECT_FALSE(kn::host_ctrl_held());
    // Declined, S goes to the game.
    g_take = -1;
    g_hotkeys.clear();
    kn::host_set_key_script("0:1D+1F");
    kn::host_key_script();
    EXPECT_EQ(take(), (Bytes{0x1D, 0x1F, 0x9F, 0x9D}));
    // Each offered code as its SDL scancode; others are never offered.
    g_hotkeys.clear();
    kn::host_set_key_script("0:01+1C+1F+23+26+57+58+1E");
    kn::host_key_script();
    std::vector<std::string> offered;
    for (const SDL_Scancode s : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_S, SDL_SCANCODE_H,
                                 SDL_SCANCODE_L, SDL_SCANCODE_F11, SDL_SCANCODE_F12}) {
        offered.push_back(std::to_string(s));
    }
    EXPECT_EQ(g_hotkeys, offered);
    take();
    // A release-only chord with a handler keeps the releases of F11 and F12 to itself.
    kn::host_set_key_script("0:57r+58r+1Er");
    kn::host_key_script();
    EXPECT_EQ(take(), Bytes{0x9E});
    // A press and release of F11 taken by the handler sends nothing at all.
    g_take = SDL_SCANCODE_F11;
    kn::host_set_key_script("0:57");
    kn::host_key_script();
    EXPECT_EQ(take(), Bytes{});
}

TEST_F(KeyScript, AnEntryWaitsForAKeyboardHandler) {
    kn::host_set_key_script("0:1E");
    kn::host_set_kbd_handler(nullptr);
    kn::host_key_script();
    kn::host_set_kbd_handler(record_byte);
    kn::host_key_script();
    EXPECT_EQ(take(), (Bytes{0x1E, 0x9E}));
}

TEST_F(KeyScript, ThePumpPlaysOneEntryAPassAndIgnoresThePause) {
    kn::host_set_key_script("0:1E,0:30,0:20");
    kn::host_pump();
    EXPECT_EQ(take(), (Bytes{0x1E, 0x9E}));
    kn::host_pump();
    EXPECT_EQ(take(), (Bytes{0x30, 0xB0}));
    kn::host_set_paused(true);
    kn::host_key_script();
    EXPECT_EQ(take(), (Bytes{0x20, 0xA0}));
}

}  // namespace
