// The game program's start-up: the command line, the game-file lookup, the window icon's file,
// and what a start with the enhancements on registers.
#include <functional>
#include <optional>
#include <regex>

#include <SDL3/SDL.h>
#include <string>
#include <vector>

#include "app/icon.h"
#include "app/startup.h"
#include "enhanced/module.h"
#include "enhanced/presenter.h"
#include "host/controller.h"
#include "host/host.h"
#include "host/icon.h"
#include "host/settings.h"
#include "kit/game.h"
#include "kit/hooks.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/settings.h"
#include "kit/virtual_clock.h"
#include "machine/video.h"

namespace {

namespace fs = std::filesystem;
using kn::Settings;
using kn::StartFlags;

struct Parsed {
    int result = -1;
    Settings settings;
    StartFlags flags;
};

// Parses the arguments (after the program name) over `start`.
Parsed parse(const std::vector<std::string>& args, Settings start = {}) {
    std::vector<std::string> all{"kestrun"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    p.settings = start;
    p.result = kn::parse_command_line(static_cast<int>(all.size()), argv.data(), p.settings, p.flags);
    return p;
}

struct OptionCase {
    std::vector<std::string> args;
    std::function<void(Settings&)> expect;  // what the options change from the defaults
};

TEST(CommandLine, EachOptionSetsItsSetting) {
    const OptionCase cases[] = {
        {{"--game-dir", "/g"}, [](Settings& s) { s.game_dir = "/g"; }},
        {{"--scale", "5"}, [](Settings& s) { s.window_scale = 5; }},
        {{"--scale", "2"}, [](Settings& s) { s.window_scale = 2; }},
        {{"--scale", "0"}, [](Settings& s) { s.window_scale = 1; }},
        {{"--scale", "big"}, [](Settings& s) { s.window_scale = 1; }},
        {{"--scale", "-4"}, [](Settings& s) { s.window_scale = 1; }},
        {{"--scale", "8"}, [](Settings& s) { s.window_scale = 8; }},
        {{"--scale", "50"}, [](Settings& s) { s.window_scale = 8; }},
        {{"--scale", "3x"}, [](Settings& s) { s.window_scale = 3; }},
        {{"--fullscreen"}, [](Settings& s) { s.fullscreen = true; }},
        {{"--fullscreen", "--window"}, [](Settings&) {}},
        {{"--fps", "60"}, [](Settings& s) { s.fps = 60; }},
        {{"--fps", "0"}, [](Settings& s) { s.fps = 0; }},
        {{"--fps", "-7"}, [](Settings& s) { s.fps = 0; }},
        {{"--fps", "1000"}, [](Settings& s) { s.fps = 1000; }},
        {{"--fps", "99999999999999999999"}, [](Settings& s) { s.fps = 1000; }},
        {{"--sound", "adlib"}, [](Settings& s) { s.sound = kn::Sound::Adlib; }},
        {{"--sound", "speaker"}, [](Settings& s) { s.sound = kn::Sound::Speaker; }},
        {{"--effects", "speaker"}, [](Settings& s) { s.effects = kn::Effects::Speaker; }},
        {{"--effects", "speaker", "--effects", "adlib"}, [](Settings&) {}},
        {{"--original"},
         [](Settings& s) {
             s.hires_view = s.smooth_motion = s.far_view = s.debris = false;
             s.widescreen = kn::Wide::Off;
         }},
        {{"--hills-stop-bullets", "on", "--original"}, [](Settings& s) {
             s.hires_view = s.smooth_motion = s.far_view = s.debris = false;
             s.widescreen = kn::Wide::Off;
         }},
        // "--enhanced" leaves the hills rule as it was.
        {{"--original", "--hills-stop-bullets", "on", "--enhanced"},
         [](Settings& s) { s.hills_stop_bullets = true; }},
        {{"--view", "original"}, [](Settings& s) { s.hires_view = false; }},
        {{"--view", "original", "--view", "hires"}, [](Settings&) {}},
        {{"--motion", "original"}, [](Settings& s) { s.smooth_motion = false; }},
        {{"--motion", "original", "--motion", "smooth"}, [](Settings&) {}},
        {{"--video", "ega"}, [](Settings& s) { s.video = kn::Video::Ega; }},
        {{"--video", "tandy"}, [](Settings& s) { s.video = kn::Video::Tandy; }},
        {{"--video", "cga"}, [](Settings& s) { s.video = kn::Video::Cga; }},
        {{"--video", "hercules"}, [](Settings& s) { s.video = kn::Video::Hercules; }},
        {{"--video", "cga", "--video", "vga"}, [](Settings&) {}},
        {{"--draw-distance", "original"}, [](Settings& s) { s.far_view = false; }},
        {{"--draw-distance", "original", "--draw-distance", "extended"}, [](Settings&) {}},
        {{"--debris", "off"}, [](Settings& s) { s.debris = false; }},
        {{"--debris", "off", "--debris", "on"}, [](Settings&) {}},
        {{"--hills-stop-bullets", "on"}, [](Settings& s) { s.hills_stop_bullets = true; }},
        {{"--hills-stop-bullets", "on", "--hills-stop-bullets", "off"}, [](Settings&) {}},
        {{"--widescreen", "off"}, [](Settings& s) { s.widescreen = kn::Wide::Off; }},
        {{"--widescreen", "world"}, [](Settings& s) { s.widescreen = kn::Wide::World; }},
        {{"--widescreen", "off", "--widescreen", "cockpit"}, [](Settings&) {}},
        {{"--widescreen", "off", "--widescreen", "on"}, [](Settings&) {}},
        {{"--aspect", "square"}, [](Settings& s) { s.aspect = kn::Aspect::Square; }},
        {{"--aspect", "square", "--aspect", "4:3"}, [](Settings&) {}},
        {{"--filter", "nearest"}, [](Settings& s) { s.filter = kn::Filter::Nearest; }},
        {{"--filter", "smooth"}, [](Settings& s) { s.filter = kn::Filter::Smooth; }},
        {{"--filter", "crt"}, [](Settings& s) { s.filter = kn::Filter::Crt; }},
        {{"--filter", "crt", "--filter", "sharp"}, [](Settings&) {}},
        // The launcher setting itself is not an option: the flags decide.
        {{"--no-launcher", "--launcher", "--check", "--host-test"}, [](Settings&) {}},
    };
    for (const OptionCase& c : cases) {
        const Parsed p = parse(c.args);
        Settings want;
        c.expect(want);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(p.result, -1) << joined;
        EXPECT_EQ(p.settings, want) << joined;
    }
}

TEST(CommandLine, OptionsOverrideTheSettingsFromTheFile) {
    Settings from_file;
    from_file.game_dir = "/file";
    from_file.video = kn::Video::Cga;
    from_file.fps = 30;
    from_file.launcher = false;
    const Parsed p = parse({"--video", "ega", "--game-dir", "/cmd"}, from_file);
    Settings want = from_file;
    want.video = kn::Video::Ega;
    want.game_dir = "/cmd";
    EXPECT_EQ(p.settings, want);
}

TEST(CommandLine, ModeFlags) {
    Parsed p = parse({});
    EXPECT_FALSE(p.flags.launcher || p.flags.no_launcher || p.flags.check || p.flags.host_test);
    p = parse({"--no-launcher", "--launcher", "--check", "--host-test"});
    EXPECT_TRUE(p.flags.launcher && p.flags.no_launcher && p.flags.check && p.flags.host_test);
}

TEST(CommandLine, BadArgumentsEndWithTwo) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"game"},
        {"--sound", "auto"},     // auto only through the settings file and the launcher
        {"--sound"},
        {"--fps"},               // a value is missing
        {"--scale"},
        {"--game-dir"},
        {"--video", "VGA"},      // words are exact
        {"--widescreen", "yes"},
        {"--debris", "1"},
        {"--fps", "30", "--view"},
        {"--bogus", "--version"},  // the bad argument ends the program first
        {"-H"},
    };
    for (const auto& args : bad) EXPECT_EQ(parse(args).result, 2) << args.front();
}

TEST(CommandLine, VersionAndHelpEndWithZeroAtTheirPlace) {
    EXPECT_EQ(parse({"--version"}).result, 0);
    EXPECT_EQ(parse({"--help"}).result, 0);
    EXPECT_EQ(parse({"-h"}).result, 0);
    EXPECT_EQ(parse({"--version", "--bogus"}).result, 0);
    // Options before them were applied; nothing after them is looked at.
    const Parsed p = parse({"--fps", "40", "--help", "--fps", "50"});
    EXPECT_EQ(p.settings.fps, 40);
}

TEST(CommandLine, OptionIsTakesTheValueOnlyWhenItMatches) {
    std::vector<std::string> all{"kestrun", "--sound", "speaker", "--sound"};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    int i = 1;
    EXPECT_FALSE(kn::option_is(4, argv.data(), i, "--sound", "adlib"));
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(kn::option_is(4, argv.data(), i, "--effects", "speaker"));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(kn::option_is(4, argv.data(), i, "--sound", "speaker"));
    EXPECT_EQ(i, 2);
    i = 3;  // the last argument has no value after it
    EXPECT_FALSE(kn::option_is(4, argv.data(), i, "--sound", "speaker"));
    EXPECT_EQ(i, 3);
}

TEST(GameFilePath, FindsTheFileWhateverItsLetterCase) {
    const fs::path dir = kit::temp_dir("gamefile");
    kit::write_text(dir / "kn.exe", "x");
    kit::write_text(dir / "AdLib.Com", "x");
    kit::write_text(dir / "KN.EXE.BAK", "x");
    EXPECT_EQ(kn::game_file_path(dir, "KN.EXE"), dir / "kn.exe");
    EXPECT_EQ(kn::game_file_path(dir, "ADLIB.COM"), dir / "AdLib.Com");
    // Nothing of that name: the folder joined with the name as asked.
    EXPECT_EQ(kn::game_file_path(dir, "MUSIC.DAT"), dir / "MUSIC.DAT");
    EXPECT_EQ(kn::game_file_path(dir / "missing", "KN.EXE"), dir / "missing" / "KN.EXE");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// ---- The host timer self-test, on virtual time.

int g_extra_ticks = 0;
// Counts one more interrupt after each of the host's sleeps until the extra ticks are used up.
void add_extra_tick(uint64_t) {
    if (g_extra_ticks > 0) {
        --g_extra_ticks;
        kn::host_test_tick();
    }
}

struct Measured {
    bool ok;
    std::string line;
};

Measured measure(const char* name, uint16_t divisor, double seconds, int extra) {
    kit::VirtualClock clock;
    g_extra_ticks = extra;
    clock.on_sleep(add_extra_tick);
    kn::host_reset_clock();
    ::testing::internal::CaptureStdout();
    const bool ok = kn::host_test_timer(name, divisor, seconds);
    return {ok, ::testing::internal::GetCapturedStdout()};
}

bool line_is(const std::string& line, const char* pattern) {
    return std::regex_match(line, std::regex(pattern));
}

TEST(HostSelfTest, CountsTheTimerInterruptsOfEachRate) {
    // 0x3400: 89.63 Hz, so 89 interrupts fall due in the first second (the 90th at 1.004 s);
    // the measurement ends within a millisecond after 1.00 s.
    Measured m = measure("menus", 0x3400, 1.0, 0);
    EXPECT_TRUE(m.ok);
    EXPECT_TRUE(line_is(m.line, "menus     89\\.6 Hz: 89 interrupts in 1\\.00 s, expected 89\\.[67]  ok\n"))
        << m.line;
    // 5,041: 236.7 Hz; 118 in half a second.
    m = measure("missions", 5041, 0.5, 0);
    EXPECT_TRUE(m.ok);
    EXPECT_TRUE(line_is(m.line, "missions 236\\.7 Hz: 118 interrupts in 0\\.50 s, expected 118\\.[0-9]  ok\n"))
        << m.line;
    // 0 stands for 65,536: 18.2 Hz; 10 in 0.6 s.
    m = measure("BIOS", 0, 0.6, 0);
    EXPECT_TRUE(m.ok);
    EXPECT_TRUE(line_is(m.line, "BIOS      18\\.2 Hz: 10 interrupts in 0\\.60 s, expected 10\\.9  ok\n"))
        << m.line;
}

TEST(HostSelfTest, ACountOutsideTwoPercentAndTwoIsWrong) {
    // About 89.7 expected, tolerance 0.02 x 89.7 + 2 = 3.8: 93 passes, 94 does not.
    Measured m = measure("menus", 0x3400, 1.0, 4);
    EXPECT_TRUE(m.ok) << m.line;
    EXPECT_NE(m.line.find(": 93 interrupts"), std::string::npos) << m.line;
    m = measure("menus", 0x3400, 1.0, 5);
    EXPECT_FALSE(m.ok) << m.line;
    EXPECT_TRUE(line_is(m.line, "menus .*: 94 interrupts .*  WRONG\n")) << m.line;
}

// ---- The window icon's file.

// The icon file is written into a preferences folder of the test's own. The start's install
// registers the title-shown observer in an empty registry, as the program's one start does.
class IconFile : public ::testing::Test {
protected:
    void SetUp() override {
        xdg_ = kit::temp_dir("icon");
        prefs_.emplace("XDG_DATA_HOME", xdg_.string());
        file_ = xdg_ / "Kestrun" / "title_icon.bmp";
        kit::reset_hooks();
        kn::icon_install();  // no window: only registers the title-shown observer
        kn::icon_frame(nullptr, 0, 0);  // a rebuild an earlier title left pending is dropped
        // A title frame: the square x 40-239 in one colour, the rest in another.
        frame_.assign(320 * 200, 0x00102030);
        for (int y = 0; y < 200; ++y)
            for (int x = 40; x < 240; ++x) frame_[static_cast<size_t>(y * 320 + x)] = 0x00C08040;
    }
    void TearDown() override {
        kit::reset_hooks();
        kn::card_set_machine(kn::Machine::vga);
        prefs_.reset();
        std::error_code ec;
        fs::remove_all(xdg_, ec);
    }
    fs::path xdg_, file_;
    std::optional<kit::ScopedEnv> prefs_;
    std::vector<uint32_t> frame_;
};

TEST_F(IconFile, PathIsInThePreferencesFolder) {
    EXPECT_EQ(kn::icon_path(), file_.string());
}

TEST_F(IconFile, TheFirstVgaTitleFrameAfterTheTitleIsShownBecomesTheIcon) {
    kn::card_set_machine(kn::Machine::vga);
    kn::icon_frame(frame_.data(), 320, 200);
    EXPECT_FALSE(fs::exists(file_)) << "no title shown yet";
    kn::host_title_shown();
    kn::icon_frame(frame_.data(), 320, 200);
    ASSERT_TRUE(fs::exists(file_));
    SDL_Surface* loaded = SDL_LoadBMP(file_.c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    EXPECT_EQ(loaded->w, 64);
    EXPECT_EQ(loaded->h, 64);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    ASSERT_TRUE(SDL_ReadSurfacePixel(loaded, 63, 63, &r, &g, &b, &a));
    EXPECT_EQ((r << 16) | (g << 8) | b, 0xC08040);
    SDL_DestroySurface(loaded);
    // Only once per title shown.
    fs::remove(file_);
    kn::icon_frame(frame_.data(), 320, 200);
    EXPECT_FALSE(fs::exists(file_));
}

// A start after the host's registry was emptied registers the observer again.
TEST_F(IconFile, AStartAfterTheRegistryWasEmptiedMakesTheIconAgain) {
    kit::reset_hooks();
    kn::icon_install();
    kn::card_set_machine(kn::Machine::vga);
    kn::host_title_shown();
    kn::icon_frame(frame_.data(), 320, 200);
    EXPECT_TRUE(fs::exists(file_));
}

TEST_F(IconFile, AFrameOfAnotherSizeDropsTheRebuild) {
    kn::card_set_machine(kn::Machine::vga);
    kn::host_title_shown();
    std::vector<uint32_t> wide(640 * 400, 0x00C08040);
    kn::icon_frame(wide.data(), 640, 400);
    kn::icon_frame(frame_.data(), 320, 200);
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(IconFile, NoIconIsMadeOnTheOtherCards) {
    for (kn::Machine m : {kn::Machine::ega, kn::Machine::cga, kn::Machine::tandy, kn::Machine::hercules}) {
        kn::card_set_machine(m);
        kn::host_title_shown();
        kn::icon_frame(frame_.data(), 320, 200);
        EXPECT_FALSE(fs::exists(file_)) << static_cast<int>(m);
    }
}

// ---- What a start with the enhancements on registers.

// Written at the program's end: the serial of the scene captured last (0 when none is valid), and
// the keys that the gamepad handler then registered presses for the South button (A): the key of
// the map's action for A (F9 in the test's controller.ini), and Return, A's default.
void report_registrations() {
    const kn::EnhancedModule& m = kn::enhanced_module();
    const bool captured = m.current_scene != nullptr && m.current_scene->valid;
    std::fprintf(stderr, "scene %u\n", captured ? static_cast<unsigned>(m.current_scene->serial) : 0u);
    const kn::GamepadHandler pad = kn::host_gamepad_handler();
    if (pad != nullptr) {
        SDL_Event press{};
        press.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
        press.gbutton.button = SDL_GAMEPAD_BUTTON_SOUTH;
        press.gbutton.down = true;
        pad(press);
    }
    std::fprintf(stderr, "gamepad A: F9 %d, Return %d\n", kn::controller_key_presses(SDL_SCANCODE_F9),
                 kn::controller_key_presses(SDL_SCANCODE_RETURN));
    std::fflush(stderr);
}

// The game started as the program starts it, on the synthetic game with every enhancement on and
// the controller's map in the preferences folder, in virtual time: the title cut short, gunnery
// practice picked from the menu and started at the bow, a few seconds of the mission, the game's
// Ctrl+Q. The frame hook registered by the start captured the mission's frames, and the gamepad
// handler it registered presses the key of the map read from controller.ini.
TEST(StartupDeathTest, AnEnhancedStartCapturesScenesAndLoadsTheControllerMap) {
    const fs::path game = kit::temp_dir("registrations-game");
    const fs::path xdg = kit::temp_dir("registrations-xdg");
    kit::write_game(game);
    fs::create_directories(xdg / "Kestrun");
    kit::write_text(xdg / "Kestrun" / "controller.ini", "a = f9\n");
    // Space every half second to 8 s (each wait of the title ends early), keypad 9 every half
    // second to 15.5 s (gunnery practice in the menu), Enter at 16 s (the practice starts at the
    // bow), the game's Ctrl+Q at 17.5 s.
    std::string keys;
    for (int half = 1; half <= 31; ++half) {
        keys += std::to_string(half / 2) + (half % 2 ? ".5:" : ".0:") + (half <= 16 ? "39," : "49,");
    }
    keys += "16:1C,17.5:1D+10p";
    const auto start = [&] {
        SDL_setenv_unsafe("XDG_DATA_HOME", xdg.c_str(), 1);
        SDL_setenv_unsafe("KN_KEYS", keys.c_str(), 1);
        kn::host_reset_hooks();
        kn::enhanced_module_reset();
        std::atexit(report_registrations);  // after the module is made: it outlives the report
        const kit::VirtualClock clock;
        std::string args[] = {"kestrun", "--no-launcher", "--game-dir", game.string(), "--enhanced",
                              "--video", "vga", "--sound", "speaker", "--effects", "speaker"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        kn::run_program(static_cast<int>(std::size(args)), argv.data());
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(0), "scene [1-9][0-9]*\ngamepad A: F9 1, Return 0\n");
    std::error_code ec;
    fs::remove_all(game, ec);
    fs::remove_all(xdg, ec);
}

}  // namespace
