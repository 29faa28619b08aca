// The window under SDL's dummy video driver: start-up, presents, the event loop and the joystick.
#include <SDL3/SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "kit/gamepad.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"

namespace {

// Starts the host under a virtual clock and checks what reaches a set of recording callbacks. The
// callbacks keep their findings in globals, which SetUp resets before it starts the host and which
// the tests compare afterwards. A test moves time by hand or pushes SDL events, then lets the host
// act through present_if_due or host_pump. A fixture test that shuts the host down starts it again
// before it ends, so TearDown meets a running host. The closing test needs the process to exit and
// runs outside the fixture. Clock times are in nanoseconds, hence the factor.
constexpr uint64_t MS = 1000000;

// A frame source whose picture and size the test sets.
struct Source {
    int width = 320;
    int height = 200;
    bool changed = true;  // reported once, then cleared
    // Shows whether the host asked for a picture at all, which the present result alone cannot
    // tell.
    int calls = 0;
};
Source g_source;
bool test_source(uint32_t* pixels, int* width, int* height) {
    ++g_source.calls;
    *width = g_source.width;
    *height = g_source.height;
    // The size goes back to the host as set, even when it is out of range, but the pixels written
    // stay within 720 x 348. A source of 800 x 400 thus reports 800 x 400 and fills 720 * 348
    // pixels; one of 0 x 0 fills a single pixel.
    const int w = SDL_clamp(*width, 1, 720);
    const int h = SDL_clamp(*height, 1, 348);
    for (int i = 0; i < w * h; ++i) pixels[i] = 0x00102030u + static_cast<uint32_t>(i);
    const bool changed = g_source.changed;
    g_source.changed = false;
    return changed;
}

// One call of the presenter as the host made it. The defaulted comparison lets whole sequences of
// calls be checked with EXPECT_EQ.
struct PresenterCall {
    int width;
    int height;
    bool dirty;
    bool operator==(const PresenterCall&) const = default;
};
std::vector<PresenterCall> g_presents;
// False makes the presenter decline the frame; the call is recorded all the same.
bool g_presenter_accepts = true;
bool test_presenter(const uint32_t*, int width, int height, bool dirty) {
    g_presents.push_back({width, height, dirty});
    return g_presenter_accepts;
}

std::vector<uint8_t> g_bytes;
void record_byte(uint8_t b) { g_bytes.push_back(b); }
int g_hotkeys = 0;
// Returning false leaves the key to the host, so its scan code still reaches the keyboard handler.
bool count_hotkey(int) {
    ++g_hotkeys;
    return false;
}
int g_focus_lost = 0;
void focus_lost() { ++g_focus_lost; }
std::vector<std::pair<float, float>> g_clicks;
bool record_click(float x, float y) {
    g_clicks.emplace_back(x, y);
    return true;
}
std::vector<uint32_t> g_pad_events;
void record_pad(const SDL_Event& e) { g_pad_events.push_back(e.type); }

TEST(WindowBeforeStart, IsNotFullScreen) { EXPECT_FALSE(kn::host_fullscreen()); }

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        g_source = Source{};
        g_presents.clear();
        g_presenter_accepts = true;
        g_bytes.clear();
        g_hotkeys = 0;
        g_focus_lost = 0;
        g_clicks.clear();
        g_pad_events.clear();
        dir_ = kit::temp_dir("window");
        // The clock_ member is constructed before SetUp runs, so the host starts under virtual
        // time; it also outlives the shutdown in TearDown. Scale 2 gives the 640 x 480 window that
        // the click test counts on.
        ASSERT_TRUE(kn::host_init(dir_.c_str(), 2, false));
    }
    void TearDown() override {
        kn::host_set_presenter(nullptr);
        kn::host_set_frame_source(nullptr, 320, 200);
        kn::host_set_kbd_handler(nullptr);
        kn::host_set_hotkey_handler(nullptr);
        kn::host_set_focus_lost_handler(nullptr);
        kn::host_set_click_handler(nullptr);
        kn::host_set_gamepad_handler(nullptr);
        kn::host_shutdown();
        // With an error code the removal reports failure without throwing, so a leftover directory
        // does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool present() {
        bool presented = false;
        kn::present_if_due(presented);
        return presented;
    }
    // The event is taken by value, so a caller can change one field of its own copy and push it
    // again. A failed assertion here leaves only this helper; the calling test runs on.
    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicksNS();
        ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
    }
    SDL_Event key(bool down, SDL_Scancode scancode, SDL_Keycode keycode, SDL_Keymod mod = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.windowID = SDL_GetWindowID(kn::host_window());
        e.key.scancode = scancode;
        e.key.key = keycode;
        e.key.mod = mod;
        e.key.down = down;
        e.key.repeat = repeat;
        return e;
    }

    kit::VirtualClock clock_;
    std::string dir_;
};

TEST_F(Window, StartsA320nBy240nResizableWindowTitledKestrun) {
    int w = 0, h = 0;
    SDL_GetWindowSize(kn::host_window(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_STREQ(SDL_GetWindowTitle(kn::host_window()), "Kestrun");
    EXPECT_NE(SDL_GetWindowFlags(kn::host_window()) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(kn::host_renderer(), nullptr);
    EXPECT_STREQ(kn::host_game_dir(), dir_.c_str());
    // The dummy audio driver gives a device stream with 50 ms of silence queued.
    ASSERT_NE(kn::host_audio_stream(), nullptr);
    EXPECT_EQ(SDL_GetAudioStreamQueued(kn::host_audio_stream()) <= 8820, true);
    kn::host_shutdown();
    EXPECT_EQ(kn::host_window(), nullptr);
    EXPECT_EQ(kn::host_audio_stream(), nullptr);
    // A scale of 0 or less means 3.
    ASSERT_TRUE(kn::host_init(dir_.c_str(), 0, false));
    SDL_GetWindowSize(kn::host_window(), &w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
}

// A present waiting for the display's refresh sleeps on the real clock, and the dummy driver's
// window cannot wait at all (SDL would imitate the wait with sleeps and a busy wait): under the
// virtual clock, installed before or after the start, and under the platform's, the renderer
// presents at once.
TEST_F(Window, TheRendererNeverWaitsForADisplayThatCannotWait) {
    auto vsync = [] {
        // A failed query leaves -1, which also fails the comparison with 0.
        int v = -1;
        EXPECT_TRUE(SDL_GetRenderVSync(kn::host_renderer(), &v)) << SDL_GetError();
        return v;
    };
    EXPECT_EQ(vsync(), 0);  // started under the fixture's virtual clock
    // A pair of null pointers puts the platform's clock back while the host is running.
    kn::host_set_clock({nullptr, nullptr});
    EXPECT_EQ(vsync(), 0);
    kn::host_shutdown();
    ASSERT_TRUE(kn::host_init(dir_.c_str(), 2, false));
    EXPECT_EQ(vsync(), 0);  // started under the platform's clock
    {
        // Constructing the clock installs it, this time with the renderer already there.
        kit::VirtualClock installed_later;
        EXPECT_EQ(vsync(), 0);
    }
}

TEST_F(Window, FrameSizesAreClampedToTheBuffer) {
    kn::host_set_presenter(test_presenter);
    const struct {
        int width, height, shown_width, shown_height;
    } cases[] = {{800, 400, 720, 348}, {0, 0, 1, 1}, {-5, 20, 1, 20}, {640, 200, 640, 200}, {720, 348, 720, 348}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        kn::host_set_frame_source(test_source, 320, 200);
        g_source.width = c.width;
        g_source.height = c.height;
        g_presents.clear();
        clock_.advance(10 * MS);
        EXPECT_TRUE(present());
        ASSERT_EQ(g_presents.size(), 1u);
        // The source reports a change only for the first row, since test_source clears the flag.
        // For the later rows the dirty flag has to come from the host itself.
        EXPECT_EQ(g_presents[0], (PresenterCall{c.shown_width, c.shown_height, true}));
    }
    kn::host_set_frame_source(nullptr, 800, 0);
}

TEST_F(Window, WithoutAPresenterAnUnchangedPictureIsPresentedOnce) {
    kn::host_set_frame_source(test_source, 320, 200);
    clock_.advance(10 * MS);
    EXPECT_TRUE(present());
    clock_.advance(10 * MS);
    EXPECT_FALSE(present());
    clock_.advance(10 * MS);
    EXPECT_FALSE(present());
    // A clock reset asks for the picture again, as does a change of the source's picture.
    kn::host_reset_clock();
    clock_.advance(10 * MS);
    EXPECT_TRUE(present());
    g_source.changed = true;
    clock_.advance(7 * MS);
    EXPECT_FALSE(present());  // under 8 ms since the last present
    clock_.advance(1 * MS);
    EXPECT_TRUE(present());
    // The presents at 10, 20, 30, 40 and 48 ms each asked the source once. The one at 47 ms came
    // too early and did not ask it.
    EXPECT_EQ(g_source.calls, 5);
}

TEST_F(Window, APresenterIsCalledEvery8MsAndAskedAgainWhenItDeclines) {
    kn::host_set_frame_source(test_source, 320, 200);
    kn::host_set_presenter(test_presenter);
    clock_.advance(10 * MS);
    g_presenter_accepts = false;
    EXPECT_FALSE(present());
    clock_.advance(1 * MS);
    g_presenter_accepts = true;
    EXPECT_TRUE(present());  // declined: asked again without waiting 8 ms
    clock_.advance(4 * MS);
    EXPECT_FALSE(present());
    clock_.advance(4 * MS);
    EXPECT_TRUE(present());
    // The source reported its change only once, at the declined call, so the host has to remember
    // it until a presenter accepts: the second call is dirty again. The third, 8 ms after the
    // accepted one, repeats an unchanged picture and is not.
    EXPECT_EQ(g_presents, (std::vector<PresenterCall>{{320, 200, true}, {320, 200, true}, {320, 200, false}}));
    // Pumping for 80 ms presents about every 8 ms.
    g_presents.clear();
    // The loop ends only because pumping moves the virtual clock on. At 8 ms each, 80 ms hold 10
    // presents, and the bounds allow one either way.
    const uint64_t end = clock_.now() + 80 * MS;
    while (clock_.now() < end) kn::host_pump();
    EXPECT_GE(g_presents.size(), 9u);
    EXPECT_LE(g_presents.size(), 11u);
}

TEST_F(Window, KeyEventsTakeTheKeyPathAndAltEnterSwitchesFullScreen) {
    kn::host_set_kbd_handler(record_byte);
    kn::host_set_hotkey_handler(count_hotkey);
    push(key(true, SDL_SCANCODE_A, SDLK_A));
    push(key(false, SDL_SCANCODE_A, SDLK_A));
    kn::host_pump();
    // A release is the press code with the top bit set: 0x1E | 0x80 = 0x9E. The hotkey handler
    // hears of the press alone, so its count is 1.
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x1E, 0x9E}));
    EXPECT_EQ(g_hotkeys, 1);

    g_bytes.clear();
    g_hotkeys = 0;
    const bool before = kn::host_fullscreen();
    push(key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT));
    // The auto-repeat must not switch again, or the two events would cancel out and the window
    // would end as it began.
    push(key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT, true));
    kn::host_pump();
    // A window manager may apply the change later, so the test waits for it before asking for the
    // state.
    SDL_SyncWindow(kn::host_window());
    EXPECT_EQ(kn::host_fullscreen(), !before);
    EXPECT_TRUE(g_bytes.empty());
    EXPECT_EQ(g_hotkeys, 0);
    push(key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_RALT));
    kn::host_pump();
    SDL_SyncWindow(kn::host_window());
    EXPECT_EQ(kn::host_fullscreen(), before);
    // The Return release after it takes its normal path.
    push(key(false, SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT));
    kn::host_pump();
    // Return is 0x1C, so its release is 0x9C, although its press was swallowed by the switch.
    EXPECT_EQ(g_bytes, std::vector<uint8_t>{0x9C});
}

TEST_F(Window, FocusClicksAndGamepadEventsReachTheirHandlers) {
    kn::host_set_frame_source(test_source, 320, 200);
    kn::host_set_focus_lost_handler(focus_lost);
    kn::host_set_click_handler(record_click);
    kn::host_set_gamepad_handler(record_pad);
    const SDL_WindowID id = SDL_GetWindowID(kn::host_window());

    SDL_Event e{};
    e.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    e.window.windowID = id;
    push(e);
    // The 640 x 480 window shows 320 x 240 units at twice the size: (100, 50) is (50, 25).
    e = SDL_Event{};
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.down = true;
    e.button.x = 100;
    e.button.y = 50;
    push(e);
    // The same event with the other button: only the left one may count as a click, so one click
    // is expected below.
    e.button.button = SDL_BUTTON_RIGHT;
    push(e);
    e = SDL_Event{};
    e.type = SDL_EVENT_GAMEPAD_REMOVED;
    e.gdevice.which = 4242;  // not the open gamepad: nobody hears of it
    push(e);
    e = SDL_Event{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.which = 4242;
    push(e);
    kn::host_pump();
    EXPECT_EQ(g_focus_lost, 1);
    ASSERT_EQ(g_clicks.size(), 1u);
    EXPECT_FLOAT_EQ(g_clicks[0].first, 50.0f);
    EXPECT_FLOAT_EQ(g_clicks[0].second, 25.0f);
    // The removal of an unknown gamepad is dropped, while axis motion is passed on even from an
    // unknown one.
    EXPECT_EQ(g_pad_events, std::vector<uint32_t>{SDL_EVENT_GAMEPAD_AXIS_MOTION});
}

TEST_F(Window, TheFirstGamepadIsThePcJoystick) {
    int16_t x = 7, y = 7;
    uint8_t buttons = 7;
    EXPECT_FALSE(kn::host_joy_read(&x, &y, &buttons));
    // With no gamepad the outputs keep what the caller had in them.
    EXPECT_EQ(x, 7);

    const SDL_JoystickID id = kit::attach_virtual_gamepad("test pad");
    ASSERT_NE(id, 0u) << SDL_GetError();
    // This handle belongs to the test and serves only to set the virtual device's state; the host
    // reads the pad through its own.
    SDL_Joystick* joystick = SDL_OpenJoystick(id);
    ASSERT_NE(joystick, nullptr);
    const auto set = [&](int button, bool down) { SDL_SetJoystickVirtualButton(joystick, button, down); };
    const auto read = [&]() {
        // Values set on a virtual joystick take effect at the next update, so each read is
        // preceded by one.
        SDL_UpdateJoysticks();
        EXPECT_TRUE(kn::host_joy_read(&x, &y, &buttons));
    };

    SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTX, -1234);
    SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTY, 4321);
    read();
    EXPECT_EQ(x, -1234);
    EXPECT_EQ(y, 4321);
    EXPECT_EQ(buttons, 0);
    set(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
    set(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    set(SDL_GAMEPAD_BUTTON_SOUTH, true);
    read();
    // A held direction replaces the stick's value with the full deflection: -1234 becomes -32768.
    EXPECT_EQ(x, -32768);
    EXPECT_EQ(y, -32768);
    EXPECT_EQ(buttons, 1);
    // Both ways held: right and down win.
    set(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
    set(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    set(SDL_GAMEPAD_BUTTON_SOUTH, false);
    set(SDL_GAMEPAD_BUTTON_EAST, true);
    set(SDL_GAMEPAD_BUTTON_NORTH, true);
    read();
    EXPECT_EQ(x, 32767);
    EXPECT_EQ(y, 32767);
    // South is bit 0, as the 1 above shows; with it released, East and North together read as 2,
    // so North adds no bit of its own.
    EXPECT_EQ(buttons, 2);
    // Null outputs are skipped.
    EXPECT_TRUE(kn::host_joy_read(nullptr, nullptr, &buttons));

    SDL_CloseJoystick(joystick);
    kn::host_shutdown();  // closes the host's gamepad before the device goes
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
    SDL_DetachVirtualJoystick(id);
    SDL_Quit();
    // SDL_Quit has ended every subsystem, so the host is started afresh for TearDown to shut down.
    ASSERT_TRUE(kn::host_init(dir_.c_str(), 1, false));
}

// The pump is expected to end the process. If it returned, the death test would fail because its
// statement ran to the end.
void quit_now() {
    SDL_Event e{};
    e.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&e);
    kn::host_pump();
}

TEST(WindowDeathTest, ClosingTheWindowEndsWithCodeZero) {
    // The threadsafe style runs the test binary anew for the child instead of going on from a
    // fork, which matters where the process may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kn::host_init(".", 1, false);
            quit_now();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
