// The settings file kestrun.ini and the search for the default game folder.
#include <SDL3/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/settings.h"
#include "kit/child.h"
#include "kit/file_sync.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/settings.h"

namespace {

namespace fs = std::filesystem;
using kn::Settings;

// Each test gets a preferences folder of its own, so parallel tests never share kestrun.ini.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        xdg_ = kit::temp_dir("xdg");
        prefs_.emplace("XDG_DATA_HOME", xdg_.string());
        ini_ = xdg_ / "Kestrun" / "kestrun.ini";
    }
    void TearDown() override {
        prefs_.reset();
        std::error_code ec;
        fs::remove_all(xdg_, ec);
    }
    void write_ini(const std::string& text) {
        fs::create_directories(ini_.parent_path());
        kit::write_text(ini_, text);
    }
    std::string read_ini() {
        const kit::Bytes b = kit::read_file(ini_);
        return std::string(b.begin(), b.end());
    }

    fs::path xdg_;
    fs::path ini_;
    std::optional<kit::ScopedEnv> prefs_;  // the variable as it was is put back after the test
};

TEST_F(SettingsFile, LivesInTheProgramsPreferencesFolder) {
    EXPECT_EQ(kn::settings_path(), (xdg_ / "Kestrun" / "kestrun.ini").string());
}

TEST_F(SettingsFile, WithoutAPreferencesFolderTheBareNameIsUsed) {
    // A preferences folder below a plain file cannot be made.
    kit::write_text(xdg_ / "plain", "x");
    SDL_setenv_unsafe("XDG_DATA_HOME", (xdg_ / "plain").c_str(), 1);
    EXPECT_EQ(kn::settings_path(), "kestrun.ini");
    EXPECT_EQ(kn::prefs_dir(), "");
}

TEST_F(SettingsFile, FreshSettingsHoldTheDefaults) {
    const Settings s;
    EXPECT_EQ(s.game_dir, "");
    EXPECT_TRUE(s.launcher);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.window_scale, 3);
    EXPECT_EQ(s.aspect, kn::Aspect::FourThree);
    EXPECT_EQ(s.filter, kn::Filter::Sharp);
    EXPECT_TRUE(s.hires_view);
    EXPECT_TRUE(s.smooth_motion);
    EXPECT_EQ(s.widescreen, kn::Wide::Cockpit);
    EXPECT_TRUE(s.far_view);
    EXPECT_TRUE(s.debris);
    EXPECT_EQ(s.sound, kn::Sound::Auto);
    EXPECT_EQ(s.effects, kn::Effects::Adlib);
    EXPECT_EQ(s.video, kn::Video::Vga);
    EXPECT_EQ(s.fps, 15);
    EXPECT_FALSE(s.hills_stop_bullets);
}

TEST_F(SettingsFile, MissingFileLeavesEverySettingAndReportsFalse) {
    Settings s;
    s.fps = 42;
    s.game_dir = "/somewhere";
    Settings before = s;
    EXPECT_FALSE(kn::settings_load(s));
    EXPECT_EQ(s, before);
}

TEST_F(SettingsFile, EmptyFileReadsAsTrueAndKeepsTheDefaults) {
    write_ini("");
    Settings s;
    EXPECT_TRUE(kn::settings_load(s));
    EXPECT_EQ(s, Settings{});
}

struct LineCase {
    std::string text;                      // the file's text
    std::function<void(Settings&)> expect;  // what it changes from the defaults
};

TEST_F(SettingsFile, LinesGiveTheseSettings) {
    const std::string long_dir(1012, 'a');
    const LineCase cases[] = {
        // Flags: exactly "1", or yes/on in any case.
        {"launcher = true\n", [](Settings& s) { s.launcher = false; }},
        {"launcher = 0\nlauncher = YES\n", [](Settings&) {}},
        {"fullscreen = On\n", [](Settings& s) { s.fullscreen = true; }},
        {"fullscreen = 1\n", [](Settings& s) { s.fullscreen = true; }},
        {"fullscreen = 2\n", [](Settings&) {}},
        {"debris = off\nfar_view = no\nhires_view = 0\nsmooth_motion = \n",
         [](Settings& s) { s.debris = s.far_view = s.hires_view = s.smooth_motion = false; }},
        {"hills_stop_bullets = yEs\n", [](Settings& s) { s.hills_stop_bullets = true; }},
        // The window scale clamps to 1..8; below 2 is 1.
        {"window_scale = 20\n", [](Settings& s) { s.window_scale = 8; }},
        {"window_scale = 8\n", [](Settings& s) { s.window_scale = 8; }},
        {"window_scale = 7\n", [](Settings& s) { s.window_scale = 7; }},
        {"window_scale = 2\n", [](Settings& s) { s.window_scale = 2; }},
        {"window_scale = 0\n", [](Settings& s) { s.window_scale = 1; }},
        {"window_scale = -5\n", [](Settings& s) { s.window_scale = 1; }},
        {"window_scale = big\n", [](Settings& s) { s.window_scale = 1; }},
        {"window_scale = +5x\n", [](Settings& s) { s.window_scale = 5; }},
        {"window_scale = 99999999999999999999999\n", [](Settings& s) { s.window_scale = 8; }},
        // The frame cap clamps to 0..1000; 0 means no cap.
        {"fps = 5000\n", [](Settings& s) { s.fps = 1000; }},
        {"fps = 999\n", [](Settings& s) { s.fps = 999; }},
        {"fps = 60\n", [](Settings& s) { s.fps = 60; }},
        {"fps = -3\n", [](Settings& s) { s.fps = 0; }},
        {"fps = none\n", [](Settings& s) { s.fps = 0; }},
        // Words are compared letter case included; anything else is value 0.
        {"aspect = square\n", [](Settings& s) { s.aspect = kn::Aspect::Square; }},
        {"aspect = Square\n", [](Settings&) {}},
        {"filter = nearest\n", [](Settings& s) { s.filter = kn::Filter::Nearest; }},
        {"filter = smooth\n", [](Settings& s) { s.filter = kn::Filter::Smooth; }},
        {"filter = crt\n", [](Settings& s) { s.filter = kn::Filter::Crt; }},
        {"filter = crt\nfilter = blurry\n", [](Settings&) {}},
        {"widescreen = world\n", [](Settings& s) { s.widescreen = kn::Wide::World; }},
        {"widescreen = 0\n", [](Settings& s) { s.widescreen = kn::Wide::Off; }},
        {"widescreen = World\n", [](Settings& s) { s.widescreen = kn::Wide::Off; }},
        {"widescreen = off\nwidescreen = on\n", [](Settings&) {}},
        {"widescreen = off\nwidescreen = yes\n", [](Settings&) {}},
        {"widescreen = off\nwidescreen = 1\n", [](Settings&) {}},
        {"widescreen = off\nwidescreen = cockpit\n", [](Settings&) {}},
        {"sound = adlib\n", [](Settings& s) { s.sound = kn::Sound::Adlib; }},
        {"sound = speaker\n", [](Settings& s) { s.sound = kn::Sound::Speaker; }},
        {"sound = speaker\nsound = auto\n", [](Settings&) {}},
        {"sound = AdLib\n", [](Settings&) {}},
        {"effects = speaker\n", [](Settings& s) { s.effects = kn::Effects::Speaker; }},
        {"effects = speaker\neffects = adlib\n", [](Settings&) {}},
        {"video = ega\n", [](Settings& s) { s.video = kn::Video::Ega; }},
        {"video = tandy\n", [](Settings& s) { s.video = kn::Video::Tandy; }},
        {"video = cga\n", [](Settings& s) { s.video = kn::Video::Cga; }},
        {"video = hercules\n", [](Settings& s) { s.video = kn::Video::Hercules; }},
        {"video = EGA\n", [](Settings&) {}},
        // Comments start at the very first character only.
        {"#fps = 30\n", [](Settings&) {}},
        {"; fps = 30\n", [](Settings&) {}},
        {"  #fps = 30\n", [](Settings&) {}},
        {"  fps = 30\n", [](Settings& s) { s.fps = 30; }},
        // Keys are exact; unknown keys and lines without "=" are skipped.
        {"FPS = 30\nvolume = 3\nfps 30\n", [](Settings&) {}},
        // Blanks, tabs and CR around keys and values.
        {"\tfps\t=\t45 \r\n", [](Settings& s) { s.fps = 45; }},
        {"game_dir =   /games/kn old  \t\r\n", [](Settings& s) { s.game_dir = "/games/kn old"; }},
        {"game_dir = C:\\a=b\n", [](Settings& s) { s.game_dir = "C:\\a=b"; }},
        {"game_dir = /x\ngame_dir =\n", [](Settings&) {}},
        // The last line needs no line end; a later line overrides an earlier one.
        {"fps = 20\nfps = 25", [](Settings& s) { s.fps = 25; }},
        // Long lines: a line is read 1,023 characters at a time, the rest as a line of its own.
        {"game_dir = " + long_dir + "fps = 40\n",
         [long_dir](Settings& s) {
             s.game_dir = long_dir;
             s.fps = 40;
         }},
        {std::string(5000, 'x') + "\nfps = 30\n", [](Settings& s) { s.fps = 30; }},
    };
    for (const LineCase& c : cases) {
        write_ini(c.text);
        Settings got;
        EXPECT_TRUE(kn::settings_load(got));
        Settings want;
        c.expect(want);
        EXPECT_EQ(got, want) << "file text: " << c.text.substr(0, 80);
    }
}

TEST_F(SettingsFile, LoadOverlaysTheFileOnTheGivenSettings) {
    write_ini("fps = 30\n");
    Settings s;
    s.video = kn::Video::Cga;
    s.game_dir = "/keep";
    EXPECT_TRUE(kn::settings_load(s));
    EXPECT_EQ(s.fps, 30);
    EXPECT_EQ(s.video, kn::Video::Cga);
    EXPECT_EQ(s.game_dir, "/keep");
}

TEST_F(SettingsFile, SaveWritesTheWholeFileInItsLayout) {
    Settings s;
    s.game_dir = "/home/me/Kestrun Game";
    s.launcher = false;
    s.fullscreen = true;
    s.window_scale = 5;
    s.aspect = kn::Aspect::Square;
    s.filter = kn::Filter::Crt;
    s.hires_view = false;
    s.smooth_motion = true;
    s.widescreen = kn::Wide::World;
    s.far_view = false;
    s.debris = true;
    s.sound = kn::Sound::Speaker;
    s.effects = kn::Effects::Speaker;
    s.video = kn::Video::Hercules;
    s.fps = 0;
    s.hills_stop_bullets = true;
    ASSERT_TRUE(kn::settings_save(s));
    EXPECT_EQ(read_ini(),
              "; Kestrun port settings (written by the launcher)\n"
              "game_dir = /home/me/Kestrun Game\n"
              "launcher = 0\n"
              "fullscreen = 1\n"
              "window_scale = 5\n"
              "aspect = square\n"
              "filter = crt\n"
              "; enhancements (0 = as the original)\n"
              "hires_view = 0\n"
              "smooth_motion = 1\n"
              "far_view = 0\n"
              "debris = 1\n"
              "widescreen = world\n"
              "sound = speaker\n"
              "effects = speaker\n"
              "video = hercules\n"
              "fps = 0\n"
              "; gameplay changes (0 = as the original)\n"
              "hills_stop_bullets = 1\n");
    EXPECT_EQ(kit::temp_files_of(ini_.string() + ".tmp"), std::vector<fs::path>{});
}

TEST_F(SettingsFile, DefaultsAreSavedWithAnEmptyGameFolder) {
    ASSERT_TRUE(kn::settings_save(Settings{}));
    EXPECT_EQ(read_ini(),
              "; Kestrun port settings (written by the launcher)\n"
              "game_dir = \n"
              "launcher = 1\n"
              "fullscreen = 0\n"
              "window_scale = 3\n"
              "aspect = 4:3\n"
              "filter = sharp\n"
              "; enhancements (0 = as the original)\n"
              "hires_view = 1\n"
              "smooth_motion = 1\n"
              "far_view = 1\n"
              "debris = 1\n"
              "widescreen = cockpit\n"
              "sound = auto\n"
              "effects = adlib\n"
              "video = vga\n"
              "fps = 15\n"
              "; gameplay changes (0 = as the original)\n"
              "hills_stop_bullets = 0\n");
}

TEST_F(SettingsFile, SaveThenLoadGivesBackTheSettings) {
    Settings s;
    s.game_dir = "  /games/kn  ";
    s.window_scale = 8;
    s.filter = kn::Filter::Nearest;
    s.widescreen = kn::Wide::Off;
    s.sound = kn::Sound::Adlib;
    s.video = static_cast<kn::Video>(9);       // outside the enumeration
    s.aspect = static_cast<kn::Aspect>(-1);    // outside the enumeration
    s.fps = 1000;
    s.smooth_motion = false;
    ASSERT_TRUE(kn::settings_save(s));
    Settings back;
    back.launcher = false;  // overwritten by the file
    ASSERT_TRUE(kn::settings_load(back));
    Settings want = s;
    want.game_dir = "/games/kn";  // blanks at the ends are lost
    want.video = kn::Video::Vga;  // out-of-range values come back as 0
    want.aspect = kn::Aspect::FourThree;
    EXPECT_EQ(back, want);
}

TEST_F(SettingsFile, AFailedSaveLeavesTheEarlierFileWhole) {
    write_ini("fps = 30\n");
    // The settings file's name leads nowhere a file can be made: a link into a missing folder.
    const fs::path kept = ini_.string() + ".kept";
    fs::rename(ini_, kept);
    fs::create_symlink(ini_.parent_path() / "gone" / "kestrun.ini", ini_);
    EXPECT_FALSE(kn::settings_save(Settings{}));
    EXPECT_EQ(fs::read_symlink(ini_), ini_.parent_path() / "gone" / "kestrun.ini");
    // A flush the disk refuses.
    fs::remove(ini_);
    fs::rename(kept, ini_);
    {
        const kit::FlushWatch refused({}, 1);
        EXPECT_FALSE(kn::settings_save(Settings{}));
    }
    EXPECT_EQ(read_ini(), "fps = 30\n");
}

// What the disk held each time the settings file was flushed to it.
struct SyncSeen {
    std::string temporary;  // the temporary file's text
    std::string target;     // kestrun.ini's text
};
std::vector<SyncSeen> g_syncs;
fs::path g_sync_ini;
bool g_sync_fails = false;


bool record_sync(std::FILE* file) {
    // The temporary file read through its open descriptor: it may have no name yet.
    g_syncs.push_back({kit::read_text("/proc/self/fd/" + std::to_string(::fileno(file))), kit::read_text(g_sync_ini)});
    return !g_sync_fails;
}

TEST_F(SettingsFile, TheNewFileIsOnTheDiskWholeBeforeItTakesTheName) {
    write_ini("fps = 30\n");
    g_syncs.clear();
    g_sync_ini = ini_;
    g_sync_fails = false;
    kn::host_set_file_sync(record_sync);
    Settings s;
    s.fps = 45;
    EXPECT_TRUE(kn::settings_save(s));
    ASSERT_EQ(g_syncs.size(), 1u);
    EXPECT_EQ(g_syncs[0].temporary, kn::settings_text(s));  // written out whole...
    EXPECT_EQ(g_syncs[0].target, "fps = 30\n");             // ...before the rename
    EXPECT_EQ(read_ini(), kn::settings_text(s));

    // A flush the disk refuses fails the save and leaves the earlier file.
    g_sync_fails = true;
    EXPECT_FALSE(kn::settings_save(Settings{}));
    EXPECT_EQ(read_ini(), kn::settings_text(s));
    EXPECT_EQ(kit::temp_files_of(ini_.string() + ".tmp"), std::vector<fs::path>{});
    kn::host_set_file_sync(nullptr);
}

// The file reaches the disk whole before it takes the name, and its folder is flushed after; the
// files the player arranged are kept, and a failure names the file that failed.
TEST_F(SettingsFile, IsWrittenWholeThroughTheHost) {
    fs::create_directories(ini_.parent_path());
    Settings s;
    s.fps = 45;
    kn::FileFailure failure;
    kit::expect_written_whole({ini_, ini_.string() + ".tmp", [&] { return kn::settings_save(s, &failure); }, true, true,
                               [&] { return kn::host_failure_text(failure); }});
    EXPECT_EQ(read_ini(), kn::settings_text(s));
}

// A pipe at the settings file's name (or where its link leads) is never read: the start-up does
// not wait on it, and the settings stay the defaults.
TEST_F(SettingsFile, APipeAtTheNameIsNotRead) {
    fs::create_directories(ini_.parent_path());
    kit::expect_pipe_not_read(ini_, [] {
        Settings s;
        return kn::settings_load(s);
    });
}

TEST_F(SettingsFile, ASaveThatCannotReplaceTheFileReportsFalseAndLeavesNoTemporary) {
    fs::create_directories(ini_ / "sub");  // a folder where the file should be
    EXPECT_FALSE(kn::settings_save(Settings{}));
    EXPECT_TRUE(fs::is_directory(ini_));
    EXPECT_EQ(kit::temp_files_of(ini_.string() + ".tmp"), std::vector<fs::path>{});
}

TEST_F(SettingsFile, WithoutAPreferencesFolderTheFileIsInTheWorkingFolder) {
    kit::write_text(xdg_ / "plain", "x");
    SDL_setenv_unsafe("XDG_DATA_HOME", (xdg_ / "plain").c_str(), 1);
    const fs::path work = xdg_ / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    Settings s;
    s.fps = 33;
    const bool saved = kn::settings_save(s);
    Settings back;
    const bool loaded = kn::settings_load(back);
    fs::current_path(before);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(back.fps, 33);
    EXPECT_TRUE(fs::exists(work / "kestrun.ini"));
}

TEST(SettingsWords, EveryValueHasItsWordAndOutsideValuesTakeValueZeros) {
    EXPECT_STREQ(kn::aspect_name(kn::Aspect::FourThree), "4:3");
    EXPECT_STREQ(kn::aspect_name(kn::Aspect::Square), "square");
    EXPECT_STREQ(kn::aspect_name(static_cast<kn::Aspect>(2)), "4:3");
    EXPECT_STREQ(kn::filter_name(kn::Filter::Sharp), "sharp");
    EXPECT_STREQ(kn::filter_name(kn::Filter::Nearest), "nearest");
    EXPECT_STREQ(kn::filter_name(kn::Filter::Smooth), "smooth");
    EXPECT_STREQ(kn::filter_name(kn::Filter::Crt), "crt");
    EXPECT_STREQ(kn::filter_name(static_cast<kn::Filter>(-1)), "sharp");
    EXPECT_STREQ(kn::wide_name(kn::Wide::Off), "off");
    EXPECT_STREQ(kn::wide_name(kn::Wide::World), "world");
    EXPECT_STREQ(kn::wide_name(kn::Wide::Cockpit), "cockpit");
    EXPECT_STREQ(kn::wide_name(static_cast<kn::Wide>(3)), "off");
    EXPECT_STREQ(kn::sound_name(kn::Sound::Auto), "auto");
    EXPECT_STREQ(kn::sound_name(kn::Sound::Adlib), "adlib");
    EXPECT_STREQ(kn::sound_name(kn::Sound::Speaker), "speaker");
    EXPECT_STREQ(kn::sound_name(static_cast<kn::Sound>(3)), "auto");
    EXPECT_STREQ(kn::effects_name(kn::Effects::Speaker), "speaker");
    EXPECT_STREQ(kn::effects_name(kn::Effects::Adlib), "adlib");
    EXPECT_STREQ(kn::effects_name(static_cast<kn::Effects>(2)), "speaker");
    EXPECT_STREQ(kn::video_name(kn::Video::Vga), "vga");
    EXPECT_STREQ(kn::video_name(kn::Video::Ega), "ega");
    EXPECT_STREQ(kn::video_name(kn::Video::Tandy), "tandy");
    EXPECT_STREQ(kn::video_name(kn::Video::Cga), "cga");
    EXPECT_STREQ(kn::video_name(kn::Video::Hercules), "hercules");
    EXPECT_STREQ(kn::video_name(static_cast<kn::Video>(5)), "vga");
}

TEST(SettingsFlag, OnlyOneYesAndOnAreTrue) {
    for (const char* t : {"1", "yes", "YES", "Yes", "on", "ON", "oN"}) EXPECT_TRUE(kn::settings_flag(t)) << t;
    for (const char* t : {"", "0", "2", "01", "true", "y", "no", "off", "yes ", " on", "onn"})
        EXPECT_FALSE(kn::settings_flag(t)) << t;
}

// ---- The default game folder.

std::vector<std::string> as_text(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.string());
    return out;
}

TEST(GameDirCandidates, BesideTheProgramTwoFoldersUpAndTheWorkingFolder) {
    EXPECT_EQ(as_text(kn::game_dir_candidates("/opt/kn/bin/", "/home/u")),
              (std::vector<std::string>{"/opt/kn/bin/Game", "/opt/kn/bin/../Game",
                                        "/opt/kn/bin/../../Game", "/home/u/Game"}));
}

TEST(GameDirCandidates, InsideAnApplicationBundleTheSearchStartsBesideTheBundle) {
    EXPECT_EQ(as_text(kn::game_dir_candidates("/Apps/X/Y.app/Contents/Resources/", "/w")),
              (std::vector<std::string>{"/Apps/X/Game", "/Apps/X/../Game", "/Apps/X/../../Game",
                                        "/w/Game"}));
    // Only the first ".app/Contents/" counts.
    EXPECT_EQ(kn::game_dir_candidates("/A/B.app/Contents/C.app/Contents/MacOS/", "/w").front().string(),
              "/A/Game");
}

class GameDirSearch : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(kit::temp_dir("gamedir"));
        base_ = root_ / "a" / "b";
        fs::create_directories(base_);
        fs::create_directories(root_ / "w");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::vector<fs::path> candidates() {
        return kn::game_dir_candidates(base_.string() + "/", root_ / "w");
    }
    void put(const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        kit::write_text(folder / name, "MZ");
    }
    fs::path root_, base_;
};

TEST_F(GameDirSearch, TheFirstFolderHoldingTheGameIsChosenAndMadeCanonical) {
    put(root_ / "a" / "Game", "kn.exe");  // second candidate, lower-case name
    put(root_ / "w" / "Game", "KN.EXE");  // fourth candidate
    EXPECT_EQ(kn::find_game_dir(candidates()), root_ / "a" / "Game");
}

TEST_F(GameDirSearch, OtherNamesDoNotCountButAFolderNamedLikeTheGameDoes) {
    put(base_ / "Game", "KN.EXE.bak");
    put(base_ / "Game", "XKN.EXE");
    put(root_ / "Game", "readme");
    fs::create_directories(root_ / "w" / "Game" / "Kn.Exe");
    EXPECT_EQ(kn::find_game_dir(candidates()), root_ / "w" / "Game");
}

TEST_F(GameDirSearch, WithoutTheGameTheFirstCandidateIsGivenLexicallyNormal) {
    const auto c = kn::game_dir_candidates(base_.string() + "/./../b/", root_ / "w");
    EXPECT_EQ(kn::find_game_dir(c), base_ / "Game");
    EXPECT_FALSE(fs::exists(base_ / "Game"));
}

// A program built in a folder of its own (build/) beside the folder the player fills (Game): the
// search takes the first candidate holding KN.EXE, and without one the first that is a folder, so
// that the folder named to the player is the one that waits for the files.
TEST_F(GameDirSearch, ThePlayerIsSentToTheFirstFolderOfTheSearchThatExists) {
    const fs::path repo = root_ / "a";  // the program lies in a/b, as in a repository's build/
    struct Case {
        const char* what;
        std::vector<std::pair<fs::path, const char*>> files;  // a file named in a folder
        std::vector<fs::path> folders;
        fs::path found;
    };
    const Case cases[] = {
        {"only the repository's Game folder exists", {{repo / "Game", "README.md"}}, {}, repo / "Game"},
        {"an empty Game folder beside the program comes first", {{repo / "Game", "README.md"}}, {base_ / "Game"},
         base_ / "Game"},
        {"a folder holding the game wins over one before it", {{repo / "Game", "kn.exe"}}, {base_ / "Game"},
         repo / "Game"},
        {"a file named Game is passed over", {{base_, "Game"}}, {root_ / "Game"}, root_ / "Game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [folder, name] : c.files) put(folder, name);
        for (const fs::path& folder : c.folders) fs::create_directories(folder);
        EXPECT_EQ(kn::default_game_dir((base_.string() + "/").c_str()), c.found);
        std::error_code ec;
        for (const fs::path& game : {base_ / "Game", repo / "Game", root_ / "Game"}) fs::remove_all(game, ec);
    }
}

// A folder that may be searched but not listed holds its files by their names: KN.EXE and
// ADLIB.COM are found as named in upper or lower case, and such a folder is chosen by the search;
// a name in another case cannot be guessed, and a folder that cannot be searched holds nothing.
// Checked in a death test's child that gives the superuser up, so that the permissions bind also
// where the superuser runs the tests; it writes what it found. Mode 0311 lets the owner and
// everyone else search and not list (as 0711 does for all but the owner), so the child meets the
// same folder as the owner or as another user.
using GameDirSearchDeathTest = GameDirSearch;

TEST_F(GameDirSearchDeathTest, AFolderThatCanBeSearchedButNotListedHoldsItsFilesByName) {
    struct Case {
        const char* folder;
        fs::perms mode;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {"upper", fs::perms(0311), {"KN.EXE", "ADLIB.COM"}},
        {"lower", fs::perms(0311), {"kn.exe", "adlib.com"}},
        {"mixed", fs::perms(0311), {"Kn.Exe", "AdLib.Com"}},
        {"closed", fs::perms::none, {"KN.EXE", "ADLIB.COM"}},
        {"empty", fs::perms(0311), {}},
    };
    for (const Case& c : cases) {
        for (const char* name : c.names) put(root_ / c.folder, name);
        fs::create_directories(root_ / c.folder);
        fs::permissions(root_ / c.folder, c.mode);
    }
    const auto look = [this] {
        if (!kit::leave_superuser()) std::_Exit(99);
        for (const char* folder : {"upper", "lower", "mixed", "closed", "empty"}) {
            std::fprintf(stderr, "%s: %s %s\n", folder,
                         kn::find_game_file(root_ / folder, "KN.EXE").lexically_relative(root_).c_str(),
                         kn::find_game_file(root_ / folder, "ADLIB.COM").lexically_relative(root_).c_str());
        }
        const auto chosen = [this](std::vector<const char*> folders) {
            std::vector<fs::path> candidates;
            for (const char* f : folders) candidates.push_back(root_ / f);
            return kn::find_game_dir(candidates).lexically_relative(root_).string();
        };
        std::fprintf(stderr, "search: %s %s\n", chosen({"empty", "closed", "mixed", "lower", "upper"}).c_str(),
                     chosen({"empty", "closed", "mixed"}).c_str());
        std::_Exit(0);
    };
    EXPECT_EXIT(look(), ::testing::ExitedWithCode(0),
                kit::stderr_is("upper: upper/KN.EXE upper/ADLIB.COM\n"
                               "lower: lower/kn.exe lower/adlib.com\n"
                               "mixed:  \n"
                               "closed:  \n"
                               "empty:  \n"
                               "search: lower empty\n"));
    for (const Case& c : cases) fs::permissions(root_ / c.folder, fs::perms::owner_all);
}

TEST(FindGameFile, IgnoresLetterCase) {
    const fs::path dir = kit::temp_dir("find");
    kit::write_text(dir / "adlib.com", "x");
    kit::write_text(dir / "ADLIB.COMX", "x");
    EXPECT_EQ(kn::find_game_file(dir, "ADLIB.COM"), dir / "adlib.com");
    EXPECT_EQ(kn::find_game_file(dir, "KN.EXE"), fs::path());
    EXPECT_EQ(kn::find_game_file(dir / "missing", "ADLIB.COM"), fs::path());
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(GameDirOf, AGivenFolderWinsOverTheSearch) {
    Settings s;
    s.game_dir = "/my/game";
    EXPECT_EQ(kn::game_dir_of(s), fs::path("/my/game"));
}

}  // namespace
