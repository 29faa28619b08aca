// The enhancements' install and its handlers: the window's starting size, the hooks in their
// order, the port's keys and clicks, the note and the after-load hook.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "enhanced/debris.h"
#include "enhanced/enhanced.h"
#include "enhanced/module.h"
#include "enhanced/overlays.h"
#include "enhanced/quicksave.h"
#include "enhanced/view3d.h"
#include "host/host.h"
#include "kit/hooks.h"
#include "kit/kit.h"
#include "kit/present.h"
#include "kit/scoped_env.h"
#include "kit/terrain.h"
#include "kit/virtual_clock.h"
#include "kit/xvfb.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"
#include "sound/sfx_fm.h"

namespace fs = std::filesystem;

namespace {


constexpr uint64_t SECOND = 1000000000ull;

// ---- The window's starting size.

struct SizeCase {
    const char* what;
    kn::Aspect aspect;
    kn::Wide wide;
    int scale;
    bool have_usable;
    int usable_width, usable_height;
    int width, height;
};

TEST(EnhancedWindowSize, FollowsAspectWidescreenScaleAndTheDisplay) {
    using kn::Aspect;
    using kn::Wide;
    const SizeCase cases[] = {
        {"4:3, wide cockpit, x3 with room", Aspect::FourThree, Wide::Cockpit, 3, true, 1920, 1080, 1278, 720},
        {"square pixels, no widescreen, x2", Aspect::Square, Wide::Off, 2, true, 1920, 1080, 640, 400},
        {"square pixels, wide world, x2", Aspect::Square, Wide::World, 2, true, 1920, 1080, 710, 400},
        {"x4 wide on 1440 x 860: one step down", Aspect::FourThree, Wide::Cockpit, 4, true, 1440, 860, 1278, 720},
        {"the 40 rows count: 960 > 999 - 40", Aspect::FourThree, Wide::Off, 4, true, 1920, 999, 960, 720},
        {"exactly 40 rows spare fits", Aspect::FourThree, Wide::Off, 4, true, 1920, 1000, 1280, 960},
        {"never below 1x", Aspect::FourThree, Wide::Cockpit, 3, true, 100, 100, 426, 240},
        {"1x never shrinks", Aspect::FourThree, Wide::Off, 1, true, 100, 100, 320, 240},
        {"unknown display: the full size", Aspect::FourThree, Wide::Cockpit, 4, false, 0, 0, 1704, 960},
    };
    for (const SizeCase& c : cases) {
        kn::Settings s;
        s.aspect = c.aspect;
        s.widescreen = c.wide;
        s.window_scale = c.scale;
        const kn::WindowSize size = kn::enhanced_window_size(s, c.have_usable, c.usable_width, c.usable_height);
        EXPECT_EQ(size.width, c.width) << c.what;
        EXPECT_EQ(size.height, c.height) << c.what;
    }
}

TEST(EnhancedWindowSize, OtherCardsThanVgaGetTheShapeOfTheirPlain4By3Picture) {
    // The enhancements show on VGA only: the other cards' pictures are letterboxed 4:3 whatever
    // the picture and widescreen settings, so their window is 320 x 240 a step.
    struct Case {
        kn::Aspect aspect;
        kn::Wide wide;
        int scale;
        int usable_width, usable_height;
        int width, height;
    };
    const Case cases[] = {
        {kn::Aspect::FourThree, kn::Wide::Cockpit, 3, 1920, 1080, 960, 720},
        {kn::Aspect::Square, kn::Wide::World, 2, 1920, 1080, 640, 480},
        {kn::Aspect::Square, kn::Wide::Off, 1, 1920, 1080, 320, 240},
        // 1280 x 960 leaves less than 40 rows spare of 860: one step down.
        {kn::Aspect::FourThree, kn::Wide::Cockpit, 4, 1440, 860, 960, 720},
    };
    for (kn::Video video : {kn::Video::Ega, kn::Video::Tandy, kn::Video::Cga, kn::Video::Hercules}) {
        for (const Case& c : cases) {
            kn::Settings s;
            s.video = video;
            s.aspect = c.aspect;
            s.widescreen = c.wide;
            s.window_scale = c.scale;
            const kn::WindowSize size = kn::enhanced_window_size(s, true, c.usable_width, c.usable_height);
            EXPECT_EQ(size.width, c.width) << kn::video_name(video) << " x" << c.scale;
            EXPECT_EQ(size.height, c.height) << kn::video_name(video) << " x" << c.scale;
        }
    }
}

// ---- Module state for the handlers: two valid scenes, nothing shown.

void fresh_module() {
    kn::EnhancedModule& m = kit::fresh_enhanced_module();
    m.current_scene->valid = true;
    m.previous_scene->valid = true;
}

bool scenes_valid() {
    const kn::EnhancedModule& m = kn::enhanced_module();
    return m.current_scene->valid || m.previous_scene->valid;
}

TEST(EnhancedNote, ShowsTheFirst95CharactersForThreeSeconds) {
    kit::VirtualClock clock;
    fresh_module();
    const std::string long_text(200, 'x');
    kn::enhanced_on_note((std::string("abc") + long_text).c_str());
    const kn::EnhancedModule& m = kn::enhanced_module();
    EXPECT_EQ(std::string(m.note_text), "abc" + std::string(92, 'x'));
    EXPECT_EQ(m.note_until, clock.now() + 3 * SECOND);

    clock.advance(SECOND);
    kn::enhanced_on_note("short");
    EXPECT_STREQ(m.note_text, "short");
    EXPECT_EQ(m.note_until, clock.now() + 3 * SECOND);
}

TEST(EnhancedAfterLoad, MarksBothScenesInvalid) {
    fresh_module();
    kn::enhanced_on_load();
    const kn::EnhancedModule& m = kn::enhanced_module();
    EXPECT_FALSE(m.current_scene->valid);
    EXPECT_FALSE(m.previous_scene->valid);
}

// ---- The frame hook's choice to capture: no capture leaves the two scenes where they were.

TEST(EnhancedFrameHook, CapturesNothingWithoutAnEnhancementOnTheVgaCard) {
    struct Case {
        const char* what;
        bool all_off;
        bool picture;
        kn::Machine machine;
    };
    const Case cases[] = {
        {"every enhancement off", true, true, kn::Machine::vga},
        {"the original picture (F11)", false, false, kn::Machine::vga},
        {"the EGA card", false, true, kn::Machine::ega},
        {"the Hercules card", false, true, kn::Machine::hercules},
    };
    for (const Case& c : cases) {
        fresh_module();
        kn::EnhancedModule& m = kn::enhanced_module();
        if (c.all_off) {
            m.enhanced_settings.hires_view = false;
            m.enhanced_settings.smooth_motion = false;
            m.enhanced_settings.widescreen = kn::Wide::Off;
            m.enhanced_settings.far_view = false;
            m.enhanced_settings.debris = false;
        }
        m.enhanced_picture = c.picture;
        kn::card_set_machine(c.machine);
        const kn::Scene* current = m.current_scene;
        kn::enhanced_on_frame();
        kn::enhanced_on_frame();
        EXPECT_EQ(m.frame_hook_calls, 2u) << c.what;
        EXPECT_EQ(m.current_scene, current) << c.what;
        EXPECT_EQ(m.capture_ns, 0u) << c.what;
    }
    kn::card_set_machine(kn::Machine::vga);
}

// Each of the five view settings alone is an enhancement; the picture's shape, its filter and the
// hills rule are not.
TEST(AnyEnhancement, EachOfTheFiveViewSettingsAloneIsOne) {
    struct Case {
        const char* what;
        void (*set)(kn::Settings&);
        bool expected;
    };
    const Case cases[] = {
        {"none", [](kn::Settings&) {}, false},
        {"high-resolution view", [](kn::Settings& s) { s.hires_view = true; }, true},
        {"smooth motion", [](kn::Settings& s) { s.smooth_motion = true; }, true},
        {"widened cockpit", [](kn::Settings& s) { s.widescreen = kn::Wide::Cockpit; }, true},
        {"world at the sides", [](kn::Settings& s) { s.widescreen = kn::Wide::World; }, true},
        {"far view", [](kn::Settings& s) { s.far_view = true; }, true},
        {"debris", [](kn::Settings& s) { s.debris = true; }, true},
        {"square pixels, crt filter, hills rule",
         [](kn::Settings& s) {
             s.aspect = kn::Aspect::Square;
             s.filter = kn::Filter::Crt;
             s.hills_stop_bullets = true;
         },
         false},
    };
    for (const Case& c : cases) {
        kn::Settings s;
        s.hires_view = s.smooth_motion = s.far_view = s.debris = false;
        s.widescreen = kn::Wide::Off;
        c.set(s);
        EXPECT_EQ(kn::any_enhancement(s), c.expected) << c.what;
    }
}

// ---- Keys and clicks, against the real quicksave (whose notes tell which request it got).

class EnhancedKeys : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("enhanced-keys");
        quicksave_.emplace("KN_QUICKSAVE", (dir_ / "quicksave.sav").string());
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        fresh_module();
        kn::quicksave_set_note(kn::enhanced_on_note);
        kn::quicksave_install();
        kn::host_mission_ended();
        kn::host_set_paused(false);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        ctrl(false);
        kn::host_set_paused(false);
        kn::host_mission_ended();
        kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
        kn::host_set_resume_handler(nullptr);
        kn::quicksave_set_note(nullptr);
        quicksave_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static void ctrl(bool down) { kn::host_key(SDL_SCANCODE_LCTRL, down); }
    static std::string note() { return kn::enhanced_module().note_text; }
    static void clear_note() { kn::enhanced_module().note_text[0] = '\0'; }

    kit::VirtualClock clock_;
    fs::path dir_;
    std::optional<kit::ScopedEnv> quicksave_;
};

// A mission is running (not the demo) on a card other than VGA: a save request notes the card,
// a load request the missing quicksave, so each note names the request that was made.
constexpr const char* SAVE_NOTE = "Quicksaves need the VGA video card";
constexpr const char* LOAD_NOTE = "No quicksave in this mission yet";

TEST_F(EnhancedKeys, PortKeysOutsideTheResumeQuestion) {
    struct Case {
        const char* what;
        bool ctrl;
        bool list_before;
        int key;
        bool consumed;
        bool list_after;   // and the host paused exactly when shown
        bool picture_after;
        bool shot;
        const char* note;
    };
    const Case cases[] = {
        {"F11", false, false, SDL_SCANCODE_F11, true, false, false, false, ""},
        {"Ctrl+F11", true, false, SDL_SCANCODE_F11, true, false, false, false, ""},
        {"F12", false, false, SDL_SCANCODE_F12, true, false, true, true, ""},
        {"Ctrl+F12 with the list", true, true, SDL_SCANCODE_F12, true, true, true, true, ""},
        {"H", false, false, SDL_SCANCODE_H, false, false, true, false, ""},
        {"Ctrl+H shows the list", true, false, SDL_SCANCODE_H, true, true, true, false, ""},
        {"Ctrl+H again hides it", true, true, SDL_SCANCODE_H, true, false, true, false, ""},
        {"S", false, false, SDL_SCANCODE_S, false, false, true, false, ""},
        {"Ctrl+S", true, false, SDL_SCANCODE_S, true, false, true, false, SAVE_NOTE},
        {"Ctrl+S with the list", true, true, SDL_SCANCODE_S, true, false, true, false, SAVE_NOTE},
        {"L", false, false, SDL_SCANCODE_L, false, false, true, false, ""},
        {"Ctrl+L with the list", true, true, SDL_SCANCODE_L, true, false, true, false, LOAD_NOTE},
        {"Ctrl+A", true, false, SDL_SCANCODE_A, false, false, true, false, ""},
        {"Return", false, false, SDL_SCANCODE_RETURN, false, false, true, false, ""},
        {"Escape", false, true, SDL_SCANCODE_ESCAPE, false, true, true, false, ""},
    };
    kn::host_mission_started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_module();
        kn::EnhancedModule& m = kn::enhanced_module();
        m.keyboard_overlay_shown = c.list_before;
        kn::host_set_paused(c.list_before);
        ctrl(c.ctrl);
        EXPECT_EQ(kn::enhanced_on_hotkey(c.key), c.consumed);
        ctrl(false);
        EXPECT_EQ(m.keyboard_overlay_shown, c.list_after);
        EXPECT_EQ(kn::host_paused(), c.list_after);
        EXPECT_EQ(m.enhanced_picture, c.picture_after);
        // F11 leaves both scenes invalid; nothing else touches them.
        EXPECT_EQ(scenes_valid(), c.key != SDL_SCANCODE_F11);
        EXPECT_EQ(m.screenshot_requested, c.shot);
        EXPECT_EQ(note(), c.note);
    }
}

TEST_F(EnhancedKeys, F11TwiceBringsThePictureBackWithScenesStillInvalid) {
    fresh_module();
    EXPECT_TRUE(kn::enhanced_on_hotkey(SDL_SCANCODE_F11));
    kn::EnhancedModule& m = kn::enhanced_module();
    m.current_scene->valid = true;  // a capture in between
    EXPECT_TRUE(kn::enhanced_on_hotkey(SDL_SCANCODE_F11));
    EXPECT_TRUE(m.enhanced_picture);
    EXPECT_FALSE(scenes_valid());
}

TEST_F(EnhancedKeys, RequestsOutsideAMissionNoteWhy) {
    ctrl(true);
    EXPECT_TRUE(kn::enhanced_on_hotkey(SDL_SCANCODE_S));
    EXPECT_EQ(note(), "Quicksaves work during a mission");
    clear_note();
    EXPECT_TRUE(kn::enhanced_on_hotkey(SDL_SCANCODE_L));
    EXPECT_EQ(note(), "Quicksaves work during a mission");
}

TEST_F(EnhancedKeys, ClicksOutsideTheResumeQuestion) {
    struct Case {
        const char* what;
        bool list;
        float x, y;
        bool consumed;
        const char* note;
    };
    // Quicksave button (10, 10, 100, 20), quickload button (60, 20, 100, 20): they overlap.
    const Case cases[] = {
        {"no list: the save button does nothing", false, 20, 15, false, ""},
        {"the save button", true, 20, 15, true, SAVE_NOTE},
        {"its left and top edges are inside", true, 10, 10, true, SAVE_NOTE},
        {"its right edge is outside", true, 110, 12, false, ""},
        {"the load button", true, 150, 35, true, LOAD_NOTE},
        {"where both hold the save wins", true, 70, 25, true, SAVE_NOTE},
        {"beside the buttons", true, 300, 300, false, ""},
    };
    kn::host_mission_started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_module();
        kn::EnhancedModule& m = kn::enhanced_module();
        m.quicksave_button = {10, 10, 100, 20};
        m.quickload_button = {60, 20, 100, 20};
        m.keyboard_overlay_shown = c.list;
        kn::host_set_paused(c.list);
        EXPECT_EQ(kn::enhanced_on_click(c.x, c.y), c.consumed);
        EXPECT_EQ(note(), c.note);
        // A button closes the list and lets the game run on.
        EXPECT_EQ(m.keyboard_overlay_shown, c.list && !c.consumed);
        EXPECT_EQ(kn::host_paused(), c.list && !c.consumed);
    }
}

// ---- The resume question: while it is open the handlers run inside the quicksave's own pump
// loop, so the test acts from the virtual clock's sleep hook and ends the loop with an answer.

struct PromptAction {
    bool click;
    int key;          // a key, with Ctrl when ctrl is set
    bool ctrl;
    float x, y;       // a click
};
struct PromptRun {
    bool draw = false;  // draw the question on a 1920 x 1080 output first
    std::vector<PromptAction> actions;
    std::vector<bool> consumed;
    bool open_seen = false;
    int sleeps = 0;
};
PromptRun* g_prompt_run = nullptr;

void act_in_prompt(uint64_t) {
    PromptRun& run = *g_prompt_run;
    if (++run.sleeps > 1) {
        // Nothing answered: end the loop so that the test fails instead of hanging.
        if (run.sleeps > 50) kn::quicksave_answer(false);
        return;
    }
    std::string text;
    run.open_seen = kn::quicksave_prompt(text);
    if (run.draw) {
        SDL_Surface* surface = SDL_CreateSurface(1920, 1080, SDL_PIXELFORMAT_XRGB8888);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        kn::resume_prompt_draw(renderer, 1920, 1080);
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
    for (const PromptAction& a : run.actions) {
        if (a.click) {
            run.consumed.push_back(kn::enhanced_on_click(a.x, a.y));
        } else {
            kn::host_key(SDL_SCANCODE_LCTRL, a.ctrl);
            run.consumed.push_back(kn::enhanced_on_hotkey(a.key));
            kn::host_key(SDL_SCANCODE_LCTRL, false);
        }
    }
}

class EnhancedResumeQuestion : public EnhancedKeys {
protected:
    void SetUp() override {
        EnhancedKeys::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(kn::host_init(dir_.c_str(), 1, false));
        // A quicksave of a practice run in a mission on the VGA card, written to the file.
        kn::ds_video_mode.set(0x13);
        kn::ds_practice_mode.set(1);
        kn::host_mission_started();
        ctrl(true);
        ASSERT_TRUE(kn::enhanced_on_hotkey(SDL_SCANCODE_S));
        ctrl(false);
        kn::host_mission_pass(0x1234);
        ASSERT_TRUE(fs::exists(dir_ / "quicksave.sav"));
        clock_.on_sleep(act_in_prompt);
    }
    void TearDown() override {
        clock_.on_sleep(nullptr);
        if (!IsSkipped()) kn::host_shutdown();
        EnhancedKeys::TearDown();
    }
    // Runs the resume question with these actions; returns the resume handler's answer.
    uint16_t ask(PromptRun& run) {
        fresh_module();
        kn::EnhancedModule& m = kn::enhanced_module();
        m.resume_button = {100, 100, 50, 20};
        m.not_now_button = {200, 100, 50, 20};
        g_prompt_run = &run;
        uint16_t key = 0;
        const uint16_t kind = kn::host_resume(&key);
        g_prompt_run = nullptr;
        EXPECT_TRUE(run.open_seen);
        return kind;
    }
};

TEST_F(EnhancedResumeQuestion, TakesEveryKeyAndClickAndOnlyItsAnswersEndIt) {
    struct Case {
        const char* what;
        std::vector<PromptAction> actions;
        uint16_t kind;  // 1 resumed (a practice run), 0 not now
    };
    const PromptAction ctrl_s{false, SDL_SCANCODE_S, true, 0, 0}, ctrl_h{false, SDL_SCANCODE_H, true, 0, 0}, a{false, SDL_SCANCODE_A, false, 0, 0};
    const PromptAction beside{true, 0, false, 10, 10};
    const Case cases[] = {
        {"N", {ctrl_s, ctrl_h, a, beside, {false, SDL_SCANCODE_N, false, 0, 0}}, 0},
        {"Escape", {{false, SDL_SCANCODE_ESCAPE, false, 0, 0}}, 0},
        {"Y", {{false, SDL_SCANCODE_Y, false, 0, 0}}, 1},
        {"Return", {{false, SDL_SCANCODE_RETURN, false, 0, 0}}, 1},
        {"keypad Enter", {{false, SDL_SCANCODE_KP_ENTER, false, 0, 0}}, 1},
        {"a click on Not now", {{true, 0, false, 225, 110}}, 0},
        {"a click on Resume", {{true, 0, false, 100, 100}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PromptRun run;
        run.actions = c.actions;
        clear_note();
        EXPECT_EQ(ask(run), c.kind);
        EXPECT_EQ(run.consumed, std::vector<bool>(c.actions.size(), true));
        const kn::EnhancedModule& m = kn::enhanced_module();
        // The swallowed keys did nothing: no list, no request (whose note would show).
        EXPECT_FALSE(m.keyboard_overlay_shown);
        // Not now says nothing; a resumed quicksave stays on disk for the next run.
        if (c.kind == 0) {
            EXPECT_EQ(note(), "");
        }
    }
}

TEST_F(EnhancedResumeQuestion, F11AndF12StillActWhileItIsOpen) {
    PromptRun run;
    run.actions = {{false, SDL_SCANCODE_F12, false, 0, 0}, {false, SDL_SCANCODE_F11, false, 0, 0}, {false, SDL_SCANCODE_ESCAPE, false, 0, 0}};
    EXPECT_EQ(ask(run), 0);
    const kn::EnhancedModule& m = kn::enhanced_module();
    EXPECT_TRUE(m.screenshot_requested);
    EXPECT_FALSE(m.enhanced_picture);
    EXPECT_FALSE(scenes_valid());
}

TEST_F(EnhancedResumeQuestion, AClickOnADrawnButtonAnswers) {
    // A description under 67 characters makes the question 584 units wide; at 1920 x 1080 it is
    // drawn at scale 3 (min(1920 / 600, 1080 / 142)) from units (28, 117), so Resume lies at
    // (52, 183, 136, 22) units and Not now at (228, 183, 128, 22).
    PromptRun run;
    run.draw = true;
    run.actions = {{true, 0, false, 3 * 228 + 5, 3 * 183 + 5}};
    EXPECT_EQ(ask(run), 0);
    const kn::EnhancedModule& m = kn::enhanced_module();
    EXPECT_FLOAT_EQ(m.resume_button.x, 156);
    EXPECT_FLOAT_EQ(m.resume_button.y, 549);
    EXPECT_FLOAT_EQ(m.resume_button.width, 408);
    EXPECT_FLOAT_EQ(m.resume_button.height, 66);
    EXPECT_FLOAT_EQ(m.not_now_button.x, 684);
    EXPECT_FLOAT_EQ(m.not_now_button.width, 384);

    PromptRun again;
    again.draw = true;
    again.actions = {{true, 0, false, 156 + 407, 549 + 65}};
    EXPECT_EQ(ask(again), 1);
}

TEST_F(EnhancedResumeQuestion, AQuickloadMarksBothScenesInvalid) {
    kn::quicksave_set_after_load(kn::enhanced_on_load);
    fresh_module();
    ctrl(true);
    EXPECT_TRUE(kn::enhanced_on_hotkey(SDL_SCANCODE_L));
    ctrl(false);
    EXPECT_TRUE(scenes_valid()) << "a request alone changes nothing";
    EXPECT_EQ(kn::host_mission_pass(0x0001), 0x1234);
    EXPECT_FALSE(kn::enhanced_module().current_scene->valid);
    EXPECT_FALSE(kn::enhanced_module().previous_scene->valid);
    kn::quicksave_set_after_load(nullptr);
}

// ---- The install.

class EnhancedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("enhanced-install");
        quicksave_.emplace("KN_QUICKSAVE", (dir_ / "quicksave.sav").string());
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        kn::enhanced_module_reset();
        // Each install starts from an empty registry, as the program's one install does.
        kit::reset_hooks();
    }
    void TearDown() override {
        if (!IsSkipped()) {
            kit::reset_hooks();
            kn::host_set_presenter(nullptr);
            kn::quicksave_set_note(nullptr);
            kn::quicksave_set_after_load(nullptr);
        }
        quicksave_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::optional<kit::ScopedEnv> quicksave_;
};

TEST_F(EnhancedInstall, KeepsTheSettingsAndRegistersItsHandlers) {
    kn::Settings s;
    s.effects = kn::Effects::Speaker;
    s.debris = false;
    s.window_scale = 5;
    kn::enhanced_install(s);
    kn::host_mission_ended();  // no mission left running by an earlier test
    const kn::EnhancedModule& m = kn::enhanced_module();
    EXPECT_EQ(m.enhanced_settings, s);
    ASSERT_NE(m.current_scene, nullptr);
    ASSERT_NE(m.previous_scene, nullptr);
    EXPECT_NE(m.current_scene, m.previous_scene);
    EXPECT_FALSE(m.current_scene->valid);
    EXPECT_FALSE(m.previous_scene->valid);
    EXPECT_EQ(kn::host_hotkey_handler(), &kn::enhanced_on_hotkey);
    EXPECT_EQ(kn::host_click_handler(), &kn::enhanced_on_click);
    // The quicksave talks through the note hook: a request outside a mission says so.
    kn::quicksave_request_save();
    EXPECT_STREQ(m.note_text, "Quicksaves work during a mission");
    // The hills rule is off: nothing is blocked. FM effects off: no speaker filter, no tick observer.
    EXPECT_FALSE(kn::host_shot_blocked(0));
    EXPECT_EQ(kn::host_speaker_filter(), nullptr);
    EXPECT_EQ(kn::host_tick_observer(), nullptr);
}

// The window is given its size on a real X display: the first picture drawn after the install
// (the resume question's, for one) fills the window, right edge included.
TEST_F(EnhancedInstall, TheFirstPictureFillsTheResizedWindow) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!kit::XDisplayEnv::x11_available()) GTEST_SKIP() << "SDL has no X11 video driver";
    kit::Xvfb server("1920x1080x24");
    ASSERT_TRUE(server.ok()) << server.error();
    const kit::XDisplayEnv env(server.display());
    struct Case {
        kn::Video video;
        int width, height;  // scale 3, 4:3 pictures with the wide cockpit
    };
    for (const Case& c : {Case{kn::Video::Vga, 1278, 720}, Case{kn::Video::Ega, 960, 720}}) {
        SCOPED_TRACE(kn::video_name(c.video));
        ASSERT_TRUE(kn::host_init(dir_.c_str(), 2, false));  // 640 x 480 before the install: it grows
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        kn::Settings s;
        s.effects = kn::Effects::Speaker;
        s.video = c.video;
        s.window_scale = 3;
        kit::reset_hooks();
        kn::enhanced_install(s);
        SDL_Renderer* r = kn::host_renderer();
        int w = 0, h = 0;
        ASSERT_TRUE(SDL_GetRenderOutputSize(r, &w, &h)) << SDL_GetError();
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // A picture over the whole output, as the presenter draws one: read back, its last column
        // and row are drawn.
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
        const SDL_FRect all{0, 0, static_cast<float>(w), static_cast<float>(h)};
        SDL_RenderFillRect(r, &all);
        SDL_Surface* shot = SDL_RenderReadPixels(r, nullptr);
        ASSERT_NE(shot, nullptr) << SDL_GetError();
        for (const auto& [x, y] : {std::pair{w - 1, 10}, std::pair{10, h - 1}, std::pair{w - 1, h - 1}}) {
            uint8_t red = 0, green = 0, blue = 0;
            ASSERT_TRUE(SDL_ReadSurfacePixel(shot, x, y, &red, &green, &blue, nullptr));
            EXPECT_EQ(red, 255) << x << "," << y;
        }
        SDL_DestroySurface(shot);
        kit::reset_hooks();
        kn::host_set_presenter(nullptr);
        kn::host_shutdown();
    }
}

// The renderer's sprite scale factors come from the scaler records of the image a start loaded:
// a start after another (or the module's reset) builds them from the new image, as a first start.
TEST_F(EnhancedInstall, ASecondStartScalesSpritesByTheImageItLoaded) {
    // The 24 records of 10 bytes all AAh: every step's fraction is one half; all FFh: a whole one.
    auto load_image = [](uint8_t fill) {
        kit::plant_cs(kn::cs_sprite_scale_records.seg, kn::cs_sprite_scale_records.off, kit::Bytes(240, fill));
    };
    struct Case {
        const char* what;
        void (*restart)(const kn::Settings&);
    };
    const Case cases[] = {
        {"install again", [](const kn::Settings& s) { kn::enhanced_install(s); }},
        {"module reset", [](const kn::Settings&) { kn::enhanced_module_reset(); }},
    };
    kn::Settings s;
    s.effects = kn::Effects::Speaker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_image(0xAA);
        kn::enhanced_install(s);
        const kn::SpriteScaleFactors& first = kn::sprite_scale_factors();
        EXPECT_DOUBLE_EQ(first.horizontal[0], 0.5);
        EXPECT_DOUBLE_EQ(first.vertical[95], 3.5);
        load_image(0xFF);
        c.restart(s);
        const kn::SpriteScaleFactors& second = kn::sprite_scale_factors();
        EXPECT_DOUBLE_EQ(second.horizontal[0], 1);
        EXPECT_DOUBLE_EQ(second.vertical[0], 1);
        EXPECT_DOUBLE_EQ(second.horizontal[95], 3);
        EXPECT_DOUBLE_EQ(second.vertical[95], 4);
    }
}

TEST_F(EnhancedInstall, ReadsTheViewCheckVariables) {
    struct Case {
        const char* check;  // null: not set
        const char* dir;
        bool on;
    };
    const Case cases[] = {
        {nullptr, nullptr, false}, {"", nullptr, false},  {"0", "/tmp/views", false},
        {"0x", nullptr, false},    {"1", nullptr, true},  {"yes", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check ? c.check : "(unset)");
        if (c.check) ::setenv("KN_VIEW_CHECK", c.check, 1);
        else ::unsetenv("KN_VIEW_CHECK");
        if (c.dir) ::setenv("KN_VIEW_CHECK_DIR", c.dir, 1);
        else ::unsetenv("KN_VIEW_CHECK_DIR");
        kn::Settings s;
        s.effects = kn::Effects::Speaker;
        kn::enhanced_install(s);
        const kn::EnhancedModule& m = kn::enhanced_module();
        EXPECT_EQ(m.view_check, c.on);
        EXPECT_EQ(m.has_view_check_dir, c.dir != nullptr);
        EXPECT_EQ(m.view_check_dir, c.dir ? c.dir : "");
    }
    ::unsetenv("KN_VIEW_CHECK");
    ::unsetenv("KN_VIEW_CHECK_DIR");
}

// The shot-landed observers run in registration order: the debris records the impact, the hills
// rule moves it to the hillside, and only then do the FM effects start the mortar's impact sound
// (effect 24). A start first silences the effect's note when one sounds, so with a note of effect
// 24 sounding the FM observer's first write to the effects chip marks the moment it runs.
struct FmWatch {
    bool written = false;
    size_t impacts = 0;
    double z = 0;
};
FmWatch g_fm;
void watch_fm(int chip, uint8_t, uint8_t) {
    if (chip != 1 || g_fm.written) return;
    g_fm.written = true;
    g_fm.impacts = kn::debris_impacts().size();
    if (g_fm.impacts) g_fm.z = kn::debris_impacts().back().z;
}

TEST_F(EnhancedInstall, ALandedShotReachesTheDebrisThenTheHillsThenTheFmEffects) {
    kn::Settings s;
    s.effects = kn::Effects::Adlib;
    s.hills_stop_bullets = true;
    kn::enhanced_install(s);
    kn::debris_clear();
    // The camera at world (1000, 1000); one loaded triangle, 100 high, covering z 1100-1300 on the
    // way to a mortar shell landing at world (1000, 1400): the first sample above the sight line
    // is 120 units out, at z 1120.
    kit::fresh_terrain();
    kn::ds_camera_x.set(1000);
    kn::ds_camera_z.set(1000);
    kit::put_vertex(0, 0x01, 100, 900, 1100);
    kit::put_vertex(1, 0x00, 100, 1100, 1100);
    kit::put_vertex(2, 0x00, 100, 1000, 1300);
    kit::set_vertex_counts(3, 0);
    kn::ds_sfx_on.set(1);
    kn::sfx_synth.slot[24].on = true;
    kn::sfx_synth.slot[24].channel = 0;
    g_fm = FmWatch{};
    kn::host_set_opl_tap(watch_fm);
    kn::host_shot_landed(250, 350, 3);
    kn::host_set_opl_tap(nullptr);
    ASSERT_TRUE(g_fm.written);
    ASSERT_GE(kn::debris_impacts().size(), 1u);
    EXPECT_EQ(g_fm.impacts, kn::debris_impacts().size());
    EXPECT_DOUBLE_EQ(kn::debris_impacts().back().z, 1120.0);
    EXPECT_DOUBLE_EQ(g_fm.z, 1120.0);
    EXPECT_TRUE(kn::sfx_runs[24].running);
    kn::sfx_adlib_reset();
}

}  // namespace
