// The launcher screen: its rows' changes and texts, the layout, the game-folder check, the folder
// dialog's hand-off, its event loop with pushed events, and the program's Play and Quit.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher.h"
#include "app/startup.h"
#include "host/host.h"
#include "host/settings.h"
#include "kit/adlib_driver.h"
#include "kit/child.h"
#include "kit/gamepad.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/settings.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

namespace fs = std::filesystem;
using kn::LauncherState;
using kn::Settings;

// ---- Rows and their settings.

struct ChangeCase {
    int row;
    int direction;
    std::function<void(Settings&)> start;   // from the defaults
    std::function<void(Settings&)> expect;  // what the change leaves, from the start
};

TEST(LauncherRows, EachRowChangesItsSetting) {
    auto none = [](Settings&) {};
    const ChangeCase cases[] = {
        // Video card: five cards in a ring; an activation steps forward.
        {1, +1, none, [](Settings& s) { s.video = kn::Video::Ega; }},
        {1, 0, none, [](Settings& s) { s.video = kn::Video::Ega; }},
        {1, -1, none, [](Settings& s) { s.video = kn::Video::Hercules; }},
        {1, +1, [](Settings& s) { s.video = kn::Video::Hercules; }, [](Settings& s) { s.video = kn::Video::Vga; }},
        {1, -1, [](Settings& s) { s.video = kn::Video::Tandy; }, [](Settings& s) { s.video = kn::Video::Ega; }},
        // Toggles, whatever the direction.
        {3, +1, none, [](Settings& s) { s.hires_view = false; }},
        {3, -1, [](Settings& s) { s.hires_view = false; }, [](Settings& s) { s.hires_view = true; }},
        {4, 0, none, [](Settings& s) { s.smooth_motion = false; }},
        {4, -1, none, [](Settings& s) { s.smooth_motion = false; }},
        {5, +1, none, [](Settings& s) { s.far_view = false; }},
        {5, -1, none, [](Settings& s) { s.far_view = false; }},
        {6, +1, none, [](Settings& s) { s.debris = false; }},
        {6, -1, [](Settings& s) { s.debris = false; }, [](Settings& s) { s.debris = true; }},
        {13, +1, none, [](Settings& s) { s.hills_stop_bullets = true; }},
        {13, -1, none, [](Settings& s) { s.hills_stop_bullets = true; }},
        {14, 0, none, [](Settings& s) { s.launcher = false; }},
        {14, -1, [](Settings& s) { s.launcher = false; }, [](Settings& s) { s.launcher = true; }},
        // Widescreen: off, world, cockpit in a ring.
        {7, +1, none, [](Settings& s) { s.widescreen = kn::Wide::Off; }},
        {7, -1, none, [](Settings& s) { s.widescreen = kn::Wide::World; }},
        {7, 0, [](Settings& s) { s.widescreen = kn::Wide::World; }, [](Settings& s) { s.widescreen = kn::Wide::Cockpit; }},
        {7, -1, [](Settings& s) { s.widescreen = kn::Wide::Off; }, [](Settings& s) { s.widescreen = kn::Wide::Cockpit; }},
        // Picture: two shapes.
        {8, +1, none, [](Settings& s) { s.aspect = kn::Aspect::Square; }},
        {8, -1, none, [](Settings& s) { s.aspect = kn::Aspect::Square; }},
        {8, -1, [](Settings& s) { s.aspect = kn::Aspect::Square; }, [](Settings& s) { s.aspect = kn::Aspect::FourThree; }},
        // Scaling: four filters in a ring.
        {9, +1, none, [](Settings& s) { s.filter = kn::Filter::Nearest; }},
        {9, -1, none, [](Settings& s) { s.filter = kn::Filter::Crt; }},
        {9, +1, [](Settings& s) { s.filter = kn::Filter::Crt; }, [](Settings& s) { s.filter = kn::Filter::Sharp; }},
        {9, 0, [](Settings& s) { s.filter = kn::Filter::Nearest; }, [](Settings& s) { s.filter = kn::Filter::Smooth; }},
        // Display: applied to the window at once (there is none here).
        {10, +1, none, [](Settings& s) { s.fullscreen = true; }},
        {10, -1, [](Settings& s) { s.fullscreen = true; }, [](Settings& s) { s.fullscreen = false; }},
        // Music: auto, AdLib, speaker in a ring.
        {11, 0, none, [](Settings& s) { s.sound = kn::Sound::Adlib; }},
        {11, +1, [](Settings& s) { s.sound = kn::Sound::Adlib; }, [](Settings& s) { s.sound = kn::Sound::Speaker; }},
        {11, +1, [](Settings& s) { s.sound = kn::Sound::Speaker; }, [](Settings& s) { s.sound = kn::Sound::Auto; }},
        {11, -1, none, [](Settings& s) { s.sound = kn::Sound::Speaker; }},
        // Sound effects: two places.
        {12, +1, none, [](Settings& s) { s.effects = kn::Effects::Speaker; }},
        {12, -1, none, [](Settings& s) { s.effects = kn::Effects::Speaker; }},
        {12, 0, [](Settings& s) { s.effects = kn::Effects::Speaker; }, [](Settings& s) { s.effects = kn::Effects::Adlib; }},
        // Presets. From Enhanced (the defaults): Original, the hills rule off too.
        {2, 0, [](Settings& s) { s.hills_stop_bullets = true; },
         [](Settings& s) {
             s.hires_view = s.smooth_motion = s.far_view = s.debris = s.hills_stop_bullets = false;
             s.widescreen = kn::Wide::Off;
         }},
        // From Original: Enhanced, the hills rule unchanged; the direction does not matter.
        {2, -1,
         [](Settings& s) {
             s.hires_view = s.smooth_motion = s.far_view = s.debris = false;
             s.widescreen = kn::Wide::Off;
             s.hills_stop_bullets = true;
         },
         [](Settings& s) {
             s.hires_view = s.smooth_motion = s.far_view = s.debris = true;
             s.widescreen = kn::Wide::Cockpit;
         }},
        // From Custom: Enhanced.
        {2, +1, [](Settings& s) { s.debris = false; s.widescreen = kn::Wide::World; },
         [](Settings& s) { s.debris = true; s.widescreen = kn::Wide::Cockpit; }},
        // The game folder changes only by its dialog; Left and Right do nothing.
        {0, +1, none, none},
        {0, -1, none, none},
    };
    for (const ChangeCase& c : cases) {
        Settings s;
        c.start(s);
        Settings want = s;
        c.expect(want);
        LauncherState st;
        st.row = c.row;
        EXPECT_EQ(kn::launcher_change(s, st, c.row, c.direction), 0) << "row " << c.row;
        EXPECT_EQ(s, want) << "row " << c.row << " direction " << c.direction;
        EXPECT_EQ(st.row, c.row);
    }
}

TEST(LauncherRows, TwoActivationsOfThePresetGiveOriginalThenEnhanced) {
    Settings s;
    LauncherState st;
    EXPECT_STREQ(kn::launcher_preset(s), "Enhanced");
    kn::launcher_change(s, st, 2, 0);
    EXPECT_STREQ(kn::launcher_preset(s), "Original");
    kn::launcher_change(s, st, 2, 0);
    EXPECT_STREQ(kn::launcher_preset(s), "Enhanced");
    EXPECT_EQ(s, Settings());
}

TEST(LauncherRows, QuitEndsWhateverTheDirection) {
    for (int d : {-1, 0, 1}) {
        Settings s;
        LauncherState st;
        EXPECT_EQ(kn::launcher_change(s, st, kn::ROW_QUIT, d), -1) << d;
        EXPECT_EQ(s, Settings());
    }
}

TEST(LauncherRows, ValueTexts) {
    struct Case {
        int row;
        std::function<void(Settings&)> set;
        const char* text;
    };
    auto none = [](Settings&) {};
    const Case cases[] = {
        {0, [](Settings& s) { s.game_dir = "/games/kn"; }, "/games/kn"},
        {1, none, "VGA (256 colours)"},
        {1, [](Settings& s) { s.video = kn::Video::Ega; }, "EGA (16 colours)"},
        {1, [](Settings& s) { s.video = kn::Video::Tandy; }, "Tandy (16 colours)"},
        {1, [](Settings& s) { s.video = kn::Video::Cga; }, "CGA (4 colours)"},
        {1, [](Settings& s) { s.video = kn::Video::Hercules; }, "Hercules (monochrome)"},
        {1, [](Settings& s) { s.video = static_cast<kn::Video>(9); }, "VGA (256 colours)"},
        {2, none, "Enhanced"},
        {2, [](Settings& s) { s.hires_view = s.smooth_motion = s.far_view = s.debris = false;
                              s.widescreen = kn::Wide::Off; }, "Original"},
        // The hills rule does not count.
        {2, [](Settings& s) { s.hills_stop_bullets = true; }, "Enhanced"},
        {2, [](Settings& s) { s.widescreen = kn::Wide::World; }, "Custom"},
        {2, [](Settings& s) { s.hires_view = s.smooth_motion = s.far_view = s.debris = false; }, "Custom"},
        {3, none, "High resolution"},
        {3, [](Settings& s) { s.hires_view = false; }, "Original (320 x 200)"},
        {4, none, "Smooth (60 fps)"},
        {4, [](Settings& s) { s.smooth_motion = false; }, "Original (the game's frames)"},
        {5, none, "Extended"},
        {5, [](Settings& s) { s.far_view = false; }, "Original (3 x 3 cells)"},
        {6, none, "On"},
        {6, [](Settings& s) { s.debris = false; }, "Off (original)"},
        {7, none, "Wide cockpit"},
        {7, [](Settings& s) { s.widescreen = kn::Wide::World; }, "Extended world"},
        {7, [](Settings& s) { s.widescreen = kn::Wide::Off; }, "Off (4:3 with borders)"},
        {8, none, "4:3 (VGA monitor)"},
        {8, [](Settings& s) { s.aspect = kn::Aspect::Square; }, "Square pixels (16:10)"},
        {9, none, "Sharp pixels"},
        {9, [](Settings& s) { s.filter = kn::Filter::Nearest; }, "Nearest"},
        {9, [](Settings& s) { s.filter = kn::Filter::Smooth; }, "Smooth"},
        {9, [](Settings& s) { s.filter = kn::Filter::Crt; }, "CRT scanlines"},
        {10, none, "Window"},
        {10, [](Settings& s) { s.fullscreen = true; }, "Full screen"},
        {11, [](Settings& s) { s.sound = kn::Sound::Speaker; }, "PC speaker"},
        {12, none, "AdLib (FM instruments)"},
        {12, [](Settings& s) { s.effects = kn::Effects::Speaker; }, "PC speaker (original)"},
        {13, none, "Off (original)"},
        {13, [](Settings& s) { s.hills_stop_bullets = true; }, "On (a change to the game)"},
        {14, none, "Show at start"},
        {14, [](Settings& s) { s.launcher = false; }, "Skip next time"},
    };
    for (const Case& c : cases) {
        Settings s;
        c.set(s);
        EXPECT_EQ(kn::launcher_value(s, c.row), c.text) << "row " << c.row;
    }
    // An empty game folder shows the default one.
    EXPECT_EQ(kn::launcher_value(Settings(), 0), "Game: " + kn::default_game_dir().string());
}

// The Music row and Play with a game folder holding a driver that loads, none, or one that
// does not load (a byte too long, or a pipe at its name).
TEST(LauncherRows, MusicTellsWhatTheFolderHoldsAndPlayStaysForAStartThatCannotSucceed) {
    const kit::Bytes good = kit::adlib_driver_image();
    kit::Bytes bad = good;
    bad.push_back(0);
    const fs::path with = kit::adlib_game_folder("adlib-good", &good);
    const fs::path without = kit::adlib_game_folder("adlib-none", nullptr);
    const fs::path refused = kit::adlib_game_folder("adlib-bad", &bad);
    const fs::path piped = kit::adlib_game_folder("adlib-pipe", nullptr);
    ASSERT_EQ(::mkfifo((piped / "ADLIB.COM").c_str(), 0666), 0);
    const std::string no_driver = "Music is AdLib, but the folder has no ADLIB.COM: choose Auto or PC speaker.";
    const std::string not_loaded = (refused / "ADLIB.COM").string() +
                                   " is not the Ad Lib sound driver V1.51 (13,280 bytes) that the port translates. "
                                   "Choose PC speaker.";
    const std::string not_read = "cannot read " + (piped / "ADLIB.COM").string() + ": not a regular file. Choose PC speaker.";
    struct Case {
        const fs::path* folder;
        kn::Sound sound;
        const char* value;
        std::string refusal;  // empty: Play starts
    };
    const Case cases[] = {
        {&with, kn::Sound::Auto, "Auto (AdLib)", ""},
        {&with, kn::Sound::Adlib, "AdLib", ""},
        {&with, kn::Sound::Speaker, "PC speaker", ""},
        {&without, kn::Sound::Auto, "Auto (PC speaker: no ADLIB.COM)", ""},
        {&without, kn::Sound::Adlib, "AdLib (no ADLIB.COM in this folder)", no_driver},
        {&without, kn::Sound::Speaker, "PC speaker", ""},
        // The start-up loads a driver that is there for Auto too, and stops when it does not load.
        {&refused, kn::Sound::Auto, "Auto (ADLIB.COM does not load)", not_loaded},
        {&refused, kn::Sound::Adlib, "AdLib (ADLIB.COM does not load)", not_loaded},
        {&refused, kn::Sound::Speaker, "PC speaker", ""},
        // A pipe at the driver's name is never waited on: a driver that does not load.
        {&piped, kn::Sound::Auto, "Auto (ADLIB.COM does not load)", not_read},
        {&piped, kn::Sound::Speaker, "PC speaker", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder->filename().string() + " " + kn::sound_name(c.sound));
        Settings s;
        s.game_dir = c.folder->string();
        s.sound = c.sound;
        kn::launcher_refresh_folder(s.game_dir);
        ASSERT_TRUE(kn::launcher_folder().game_ok);
        EXPECT_EQ(kn::launcher_value(s, kn::ROW_MUSIC), c.value);
        LauncherState st;
        st.row = kn::ROW_PLAY;
        const Settings before = s;
        const uint64_t asked = SDL_GetTicksNS();
        EXPECT_EQ(kn::launcher_change(s, st, kn::ROW_PLAY, 0), c.refusal.empty() ? 1 : 0);
        EXPECT_EQ(s, before);
        EXPECT_EQ(kn::launcher_can_start(s), c.refusal.empty());
        if (c.refusal.empty()) continue;
        // Refused: the Music row is selected and the status line says why for 4 seconds.
        EXPECT_EQ(st.row, kn::ROW_MUSIC);
        EXPECT_EQ(st.error, c.refusal);
        EXPECT_GE(st.error_until, asked + 4000000000ull);
        EXPECT_LE(st.error_until, SDL_GetTicksNS() + 4000000000ull);
    }
    std::error_code ec;
    for (const fs::path* d : {&with, &without, &refused, &piped}) fs::remove_all(*d, ec);
}

// ---- Layout.

TEST(LauncherLayout, ScaleInHalfStepsAndValueWidth) {
    struct Case {
        int w, h;
        float scale;
        int chars;
    };
    // The design space is 624 x 405 units (the height of the longest status and help texts).
    const Case cases[] = {
        {960, 720, 1.5f, 56},   // min(1.54, 1.78) doubled, floored, halved; (640 - 192) / 8
        {600, 400, 1.0f, 51},   // 0.5 is raised to 1; (600 - 192) / 8
        {624, 405, 1.0f, 54},
        {1248, 810, 2.0f, 54},
        {1248, 768, 1.5f, 80},   // 768 / 405 = 1.9: the height decides; (832 - 192) / 8
        {1560, 1200, 2.5f, 54},
        {3840, 2160, 5.0f, 72},  // 2160 / 405 = 5.33; (768 - 192) / 8
        {320, 200, 1.0f, 16},
        {200, 150, 1.0f, 10},   // never fewer than 10 characters
    };
    for (const Case& c : cases) {
        const float s = kn::launcher_scale(c.w, c.h);
        EXPECT_EQ(s, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(kn::launcher_value_chars(c.w, s), c.chars) << c.w << "x" << c.h;
    }
}

TEST(LauncherLayout, HelpLinesStandAsWrittenWhenTheyFitElseTheyWrapInsideTheWindow) {
    // The room: the layout's width less 16 units each side, in 8-unit characters.
    EXPECT_EQ(kn::launcher_help_chars(960, 1.5f), 76u);   // (640 - 32) / 8
    EXPECT_EQ(kn::launcher_help_chars(624, 1.0f), 74u);
    EXPECT_EQ(kn::launcher_help_chars(1920, 2.5f), 92u);  // (768 - 32) / 8
    const std::vector<std::string> folder_as_written = {
        "The folder with the original game's files: by default the folder Game next to kestrun.exe",
        "(Game/README.md lists the files). Enter: choose another folder."};
    EXPECT_EQ(kn::launcher_help_lines(kn::ROW_GAME_FOLDER, 92), folder_as_written);
    EXPECT_EQ(kn::launcher_help_lines(kn::ROW_GAME_FOLDER, 90), folder_as_written);
    // At 960 x 720 the first line (90 characters) does not fit: the text wraps as one paragraph.
    const std::vector<std::string> folder_wrapped = {
        "The folder with the original game's files: by default the folder Game next",
        "to kestrun.exe (Game/README.md lists the files). Enter: choose another",
        "folder."};
    EXPECT_EQ(kn::launcher_help_lines(kn::ROW_GAME_FOLDER, 76), folder_wrapped);
    EXPECT_EQ(kn::launcher_help_lines(10, 76),
              std::vector<std::string>{"Window or full screen. Alt+Enter switches in the game."});

    // Any row at any room: the lines as written when they all fit; else every line fits, no word
    // is lost or moved, and no line could have taken the next line's first word.
    auto words_of = [](const std::vector<std::string>& lines) {
        std::vector<std::string> words;
        for (const std::string& line : lines) {
            std::istringstream in(line);
            for (std::string w; in >> w;) words.push_back(w);
        }
        return words;
    };
    for (int row = 0; row < kn::LAUNCHER_ROWS; ++row) {
        const std::vector<std::string> written = kn::launcher_help_lines(row, 1000);
        for (size_t chars : {30u, 50u, 74u, 76u, 89u}) {
            const std::vector<std::string> lines = kn::launcher_help_lines(row, chars);
            bool fits = true;
            for (const std::string& line : written) fits = fits && line.size() <= chars;
            if (fits) {
                EXPECT_EQ(lines, written) << "row " << row << " in " << chars;
                continue;
            }
            EXPECT_EQ(words_of(lines), words_of(written)) << "row " << row << " in " << chars;
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_LE(lines[i].size(), chars) << "row " << row << " line " << i;
                if (i + 1 < lines.size()) {
                    const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
                    EXPECT_GT(lines[i].size() + 1 + next.size(), chars) << "row " << row << " line " << i;
                }
            }
        }
    }
}

// Below the rows stand the status in lines of the help text's room, the separator, the help
// lines and the footer. With one status line each stands where the design puts it; a longer
// status wraps and moves what follows down a line each, up to three lines, beyond which it loses
// its middle; and at any size of the window, however small, none of them overlaps the next.
TEST(LauncherLayout, TheStatusWrapsAndNothingBelowTheRowsOverlaps) {
    using Lines = std::vector<std::string>;
    kn::LauncherBottom b = kn::launcher_bottom("Game found: /games/kn", kn::ROW_PLAY, 960, 720, 1.5f);
    EXPECT_EQ(b.status, Lines{"Game found: /games/kn"});
    EXPECT_EQ(b.status_y, 303.0f);
    EXPECT_EQ(b.separator_y, 315.0f);
    EXPECT_EQ(b.help, Lines{"Start the game with these settings (they are saved)."});
    EXPECT_EQ(b.help_y, 325.0f);
    EXPECT_EQ(b.footer_y, 466.0f);  // 720 / 1.5 - 14

    // The music refusal is 75 characters; a 624 x 384 window has room for 74.
    const std::string refusal = "Music is AdLib, but the folder has no ADLIB.COM: choose Auto or PC speaker.";
    b = kn::launcher_bottom(refusal, kn::ROW_MUSIC, 624, 384, 1.0f);
    EXPECT_EQ(b.status, (Lines{"Music is AdLib, but the folder has no ADLIB.COM: choose Auto or PC", "speaker."}));
    EXPECT_EQ(b.separator_y, 326.0f);
    EXPECT_EQ(b.help_y, 336.0f);
    EXPECT_EQ(b.help.size(), 3u);
    EXPECT_EQ(b.footer_y, 370.0f);  // the help lines end above the window's bottom less 14

    const std::string long_path = "/home/player/games/" + std::string(120, 'k') + "/KN.EXE";
    const std::string statuses[] = {"Choose the game folder.", refusal,
                                    "cannot read " + long_path + ": no permission to read",
                                    long_path + ": unexpected load image (1 bytes, 0 relocations); expected KN.EXE"};
    const std::pair<int, int> sizes[] = {{200, 150}, {320, 240}, {624, 384}, {624, 405}, {700, 405}, {960, 720},
                                         {3840, 2160}};
    auto words_of = [](const Lines& lines) {
        std::string joined;
        for (const std::string& line : lines) joined += line;
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        return joined;
    };
    for (const auto& [w, h] : sizes) {
        const float s = kn::launcher_scale(w, h);
        const size_t chars = kn::launcher_help_chars(w, s);
        for (const std::string& status : statuses) {
            for (int row = 0; row < kn::LAUNCHER_ROWS; ++row) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " row " + std::to_string(row) + ": " + status);
                b = kn::launcher_bottom(status, row, w, h, s);
                ASSERT_FALSE(b.status.empty());
                for (const std::string& line : b.status) EXPECT_LE(line.size(), chars);
                // Up to three lines as wrapped, or the first two of them and the status's end
                // after "...".
                EXPECT_LE(b.status.size(), 3u);
                if (words_of(b.status) != words_of({status})) {
                    ASSERT_EQ(b.status.size(), 3u);
                    const std::string& last = b.status[2];
                    ASSERT_EQ(last.substr(0, 3), "...");
                    EXPECT_EQ(last.size(), chars);
                    EXPECT_TRUE(status.ends_with(last.substr(3)));
                    EXPECT_TRUE(words_of({status}).starts_with(words_of({b.status[0], b.status[1]})));
                }
                EXPECT_EQ(b.help, kn::launcher_help_lines(row, chars));
                // Text is 8 units high, the separator 1, lines 11 apart.
                const float status_end = b.status_y + 11.0f * static_cast<float>(b.status.size() - 1) + 8.0f;
                EXPECT_LT(status_end, b.separator_y);
                EXPECT_LT(b.separator_y + 1.0f, b.help_y);
                const float help_end = b.help_y + 11.0f * static_cast<float>(b.help.size() - 1) + 8.0f;
                EXPECT_LT(help_end, b.footer_y);
                EXPECT_GE(b.footer_y, static_cast<float>(h) / s - 14.0f);
            }
        }
    }
}

// The status line where the system has no folder dialog program (SDL finds neither the desktop's
// portal nor zenity), and where zenity ran and failed with its code 2.
const std::string NO_DIALOG =
    "No folder dialog program on this system: install one (such as zenity), or start with --game-dir DIR";
const std::string DIALOG_FAILED =
    "The folder dialog failed (zenity ended with code 2): try again, or start with --game-dir DIR";

// From the window's least size up, whichever row is selected and whatever the status says, every
// row, the status, the separator, the help lines and the footer lie inside the window, and no
// line runs past its right margin (16 units, as on the left).
TEST(LauncherLayout, EverythingLiesInsideTheWindowFromItsLeastSizeUp) {
    const fs::path none = kit::temp_dir("layout-none");
    kn::launcher_refresh_folder(none.string());  // no ADLIB.COM: the longest music value
    Settings longest;
    longest.game_dir = "/home/player/games/" + std::string(200, 'k');
    longest.sound = kn::Sound::Adlib;
    longest.video = kn::Video::Hercules;
    longest.smooth_motion = false;
    const Settings settings[] = {Settings(), longest};

    const std::string long_path = "/home/player/games/" + std::string(300, 'k') + "/KN.EXE";
    const std::string statuses[] = {
        "Game found: " + kn::ellipsize_left(long_path, 60),
        "Music is AdLib, but the folder has no ADLIB.COM: choose Auto or PC speaker.",
        "cannot read " + long_path + ": no permission to read",
        NO_DIALOG,
        DIALOG_FAILED,
    };
    const std::pair<int, int> sizes[] = {
        {kn::LAUNCHER_LAYOUT_W, kn::LAUNCHER_LAYOUT_H}, {700, 405}, {624, 600}, {935, 607}, {936, 608},
        {1248, 790}, {1248, 810}, {1920, 1080}, {2000, 405}, {3840, 2160}};
    const std::string footer = "Up/Down choose  Left/Right change  Enter select  Esc quit";
    size_t most_lines = 0;
    for (const auto& [w, h] : sizes) {
        const float s = kn::launcher_scale(w, h);
        const float width = static_cast<float>(w) / s;
        const float height = static_cast<float>(h) / s;
        const float right = width - 16.0f;  // where a line must end
        auto end_of = [](float x, const std::string& t) { return x + 8.0f * static_cast<float>(t.size()); };
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        for (const Settings& set : settings) {
            for (int row = 0; row < kn::ROW_PLAY; ++row) {
                const std::string value = kn::launcher_value_shown(set, row, w, s);
                EXPECT_LE(end_of(176, value), right) << "row " << row << ": " << value;
                if (row != kn::ROW_GAME_FOLDER) {
                    EXPECT_TRUE(value.starts_with("< ") && value.ends_with(" >")) << value;
                }
            }
        }
        // Quit, the lowest row, ends above the status line.
        EXPECT_LE(280.0f + 8.0f, 303.0f);
        EXPECT_LE(end_of(16, footer), right);
        for (const std::string& status : statuses) {
            for (int row = 0; row < kn::LAUNCHER_ROWS; ++row) {
                SCOPED_TRACE("row " + std::to_string(row) + ": " + status);
                const kn::LauncherBottom b = kn::launcher_bottom(status, row, w, h, s);
                for (const std::string& line : b.status) EXPECT_LE(end_of(16, line), right) << line;
                for (const std::string& line : b.help) EXPECT_LE(end_of(16, line), right) << line;
                EXPECT_LE(b.separator_y + 1.0f, height);
                EXPECT_LE(b.help_y + 11.0f * static_cast<float>(b.help.size() - 1) + 8.0f, b.footer_y);
                EXPECT_LE(b.footer_y + 8.0f, height);
                EXPECT_EQ(b.footer_y, height - 14.0f);  // where the design puts it
                most_lines = std::max(most_lines, b.status.size() + b.help.size());
            }
        }
    }
    // The worst case is met: three status lines and four help lines fill the least size.
    EXPECT_EQ(most_lines, 7u);
    // What a missing or failed dialog says is kept whole at the least size.
    EXPECT_EQ(kn::launcher_bottom(NO_DIALOG, 0, kn::LAUNCHER_LAYOUT_W, kn::LAUNCHER_LAYOUT_H, 1.0f).status,
              (std::vector<std::string>{"No folder dialog program on this system: install one (such as zenity), or",
                                        "start with --game-dir DIR"}));
    EXPECT_EQ(kn::launcher_bottom(DIALOG_FAILED, 0, kn::LAUNCHER_LAYOUT_W, kn::LAUNCHER_LAYOUT_H, 1.0f).status,
              (std::vector<std::string>{"The folder dialog failed (zenity ended with code 2): try again, or start",
                                        "with --game-dir DIR"}));

    // A setting's value keeps its closing " >" inside the window also where the value column is
    // narrow (the game folder's bare value takes the whole column).
    for (const int w : {320, 400, 500}) {
        for (int row = 1; row < kn::ROW_PLAY; ++row) {
            const std::string value = kn::launcher_value_shown(longest, row, w, 1.0f);
            EXPECT_LE(176 + 8 * static_cast<int>(value.size()), w - 16) << w << " row " << row << ": " << value;
            EXPECT_TRUE(value.ends_with(" >")) << value;
        }
        EXPECT_EQ(kn::launcher_value_shown(longest, kn::ROW_GAME_FOLDER, w, 1.0f).size(),
                  static_cast<size_t>(kn::launcher_value_chars(w, 1.0f)));
    }
    EXPECT_EQ(kn::launcher_value_shown(longest, 11, 320, 1.0f), "< ...s folder) >");  // 16 characters
    EXPECT_EQ(kn::launcher_value_shown(longest, kn::ROW_PLAY, 624, 1.0f), "");
    std::error_code ec;
    fs::remove_all(none, ec);
}

// In a window of any size, down to nothing (a tiling window manager, or full screen on a small
// output, ignores the least size), the layout holds together: with the longest texts, every
// status line, help line and value fits the room it is given, the rectangles have no negative
// size, and each part stands below the one before it.
TEST(LauncherLayout, AWindowOfAnySizeGetsALayoutThatHoldsTogether) {
    Settings longest;
    longest.game_dir = "/home/player/games/" + std::string(200, 'k');
    longest.sound = kn::Sound::Adlib;
    longest.video = kn::Video::Hercules;
    const std::string long_path = "/home/player/games/" + std::string(300, 'k') + "/KN.EXE";
    const std::string statuses[] = {
        "",
        "No KN.EXE in this folder.",
        "cannot read " + long_path + ": no permission to read",
        long_path + ": unexpected load image (1 bytes, 0 relocations); expected KN.EXE",
    };
    // Among them the widths whose lines hold 1, 2, 3 and 4 characters (40, 48, 56, 64).
    const std::pair<int, int> sizes[] = {{0, 0},   {1, 1},    {8, 8},     {40, 20},  {48, 30}, {56, 30},
                                         {64, 40}, {100, 60}, {300, 200}, {623, 404},
                                         {kn::LAUNCHER_LAYOUT_W, kn::LAUNCHER_LAYOUT_H}};
    auto without_spaces = [](const std::vector<std::string>& lines) {
        std::string joined;
        for (const std::string& line : lines) joined += line;
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        return joined;
    };
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const float s = kn::launcher_scale(w, h);
        ASSERT_EQ(s, 1.0f);
        const float width = static_cast<float>(w) / s;
        const size_t chars = kn::launcher_help_chars(w, s);
        EXPECT_GE(chars, 1u);
        for (int row = 0; row < kn::LAUNCHER_ROWS; ++row) {
            const kn::LauncherRect band = kn::launcher_highlight(row, w, s);
            EXPECT_GE(band.w, 0.0f) << "row " << row;
            EXPECT_LE(band.x + band.w, std::max(width - 8.0f, band.x)) << "row " << row;
            EXPECT_EQ(band.h, 13.0f);
            std::string value;
            ASSERT_NO_THROW(value = kn::launcher_value_shown(longest, row, w, s)) << "row " << row;
            const size_t n = static_cast<size_t>(kn::launcher_value_chars(w, s));
            EXPECT_LE(value.size(), n) << "row " << row << ": " << value;
            if (row != kn::ROW_GAME_FOLDER && row < kn::ROW_PLAY) {
                EXPECT_TRUE(value.starts_with("< ") && value.ends_with(" >")) << value;
            }
        }
        for (const std::string& status : statuses) {
            for (int row = 0; row < kn::LAUNCHER_ROWS; ++row) {
                SCOPED_TRACE("row " + std::to_string(row) + ": " + status.substr(0, 40));
                kn::LauncherBottom b;
                ASSERT_NO_THROW(b = kn::launcher_bottom(status, row, w, h, s));
                ASSERT_GE(b.status.size(), 1u);
                EXPECT_LE(b.status.size(), static_cast<size_t>(kn::LAUNCHER_STATUS_LINES));
                for (const std::string& line : b.status) EXPECT_LE(line.size(), chars) << line;
                ASSERT_FALSE(b.help.empty());
                for (const std::string& line : b.help) {
                    EXPECT_FALSE(line.empty());
                    EXPECT_LE(line.size(), chars) << line;
                }
                // No character of the help text is lost, however narrow its lines.
                EXPECT_EQ(without_spaces(b.help), without_spaces(kn::launcher_help_lines(row, 1000)));
                EXPECT_GE(b.separator_w, 0.0f);
                EXPECT_EQ(b.separator_w, std::max(0.0f, width - 32.0f));
                const float status_end = b.status_y + 11.0f * static_cast<float>(b.status.size() - 1) + 8.0f;
                EXPECT_LT(status_end, b.separator_y);
                EXPECT_LT(b.separator_y + 1.0f, b.help_y);
                const float help_end = b.help_y + 11.0f * static_cast<float>(b.help.size() - 1) + 8.0f;
                EXPECT_LT(help_end, b.footer_y);
                EXPECT_TRUE(std::isfinite(b.footer_y));
            }
        }
    }
}

TEST(LauncherLayout, RowBands) {
    const std::pair<float, int> cases[] = {
        {60.9f, -1}, {61.0f, 0}, {73.9f, 0}, {74.0f, 1}, {100.0f, 3}, {242.9f, 13},
        {243.0f, 14}, {255.9f, 14}, {256.0f, -1}, {263.9f, -1}, {264.0f, 15}, {276.9f, 15},
        {277.0f, 16}, {289.9f, 16}, {290.0f, -1}, {-5.0f, -1},
    };
    for (const auto& [y, row] : cases) EXPECT_EQ(kn::launcher_row_at(y), row) << y;
}

TEST(LauncherLayout, EllipsizeKeepsTheEnd) {
    EXPECT_EQ(kn::ellipsize_left("/short/path", 11), "/short/path");
    EXPECT_EQ(kn::ellipsize_left("/a/rather/long/game/folder", 10), ".../folder");
    EXPECT_EQ(kn::ellipsize_left("0123456789ABCDEF", 12), "...789ABCDEF");
    EXPECT_EQ(kn::ellipsize_left("", 10), "");
    // A room too small for the dots and a character: the dots cut to the room.
    const std::pair<size_t, const char*> small[] = {{0, ""}, {1, "."}, {2, ".."}, {3, "..."}, {4, "...F"}};
    for (const auto& [n, shortened] : small) EXPECT_EQ(kn::ellipsize_left("0123456789ABCDEF", n), shortened) << n;
    EXPECT_EQ(kn::ellipsize_left("ab", 2), "ab");
}

// ---- The game folder.

class LauncherFolders : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ec;
        for (const fs::path& d : cleanup_) fs::remove_all(d, ec);
    }
    fs::path game(const std::string& tag) {
        cleanup_.push_back(kit::game_folder(tag));
        return cleanup_.back();
    }
    fs::path empty(const std::string& tag) {
        cleanup_.push_back(kit::temp_dir(tag));
        return cleanup_.back();
    }
    std::vector<fs::path> cleanup_;
};

TEST_F(LauncherFolders, TheCheckFindsAndLoadsTheGame) {
    const fs::path good = game("good");
    const fs::path lower = game("lower");
    fs::rename(lower / "KN.EXE", lower / "kn.exe");
    const fs::path none = empty("none");
    kit::write_text(none / "KN.EXE.BAK", "not it");
    fs::create_directories(none / "sub");
    kit::write_text(none / "sub" / "KN.EXE", "not here either");
    const fs::path bad = empty("bad");
    kit::write_text(bad / "Kn.Exe", "this is no executable");
    const fs::path missing = none / "no-such-folder";
    const fs::path file = none / "KN.EXE.BAK";
    const fs::path unreadable = empty("unreadable");
    fs::create_directories(unreadable / "KN.EXE");

    struct Case {
        fs::path folder;
        bool ok;
        std::string status;
    };
    const Case cases[] = {
        {good, true, ""},
        {lower, true, ""},
        {none, false, "No KN.EXE in this folder."},
        {missing, false, "This folder does not exist."},
        {file, false, "This is a file, not a folder."},
        {unreadable, false, "cannot read " + (unreadable / "KN.EXE").string() + ": it is a folder"},
        {bad, false, (bad / "Kn.Exe").string() + " is not a DOS executable"},
    };
    for (const Case& c : cases) {
        kn::launcher_refresh_folder(c.folder.string());
        const kn::LauncherFolder f = kn::launcher_folder();
        EXPECT_EQ(f.examined, c.folder.string());
        EXPECT_EQ(f.game_ok, c.ok) << c.folder;
        EXPECT_EQ(f.status, c.status) << c.folder;
        EXPECT_FALSE(f.adlib_found);
    }
    // The check loads the game into the emulated memory, where the data segment names it.
    std::memset(kn::ds_str(kn::ds_cfg_name.off), 0, kn::ds_cfg_name.size);
    kn::launcher_refresh_folder(good.string());
    EXPECT_STREQ(kn::ds_str(kn::ds_cfg_name.off), "KESTRUN.CFG");
}

// A folder that holds the game but cannot be searched, one that cannot be listed and holds it
// by a name that cannot be guessed, and a driver that is there but cannot be read: the status
// line and the Music row say so with the host's reason; a folder that may be searched but not
// listed, with the game and the driver named in upper or lower case, plays with the AdLib. The
// checks run in a death test's child that gives the superuser's rights up, so that the
// permissions bind them also where the superuser runs the tests (0311 binds the owner as 0711
// binds the others: search, no listing); the child writes the status and the Music row's value
// and refusal.
class LauncherFoldersDeathTest : public LauncherFolders {};

TEST_F(LauncherFoldersDeathTest, WhatCannotBeReadIsToldWithItsReason) {
    const kit::Bytes driver = kit::adlib_driver_image();
    const auto folder_of = [this, &driver](const std::string& tag) {
        cleanup_.push_back(kit::adlib_game_folder(tag, &driver));
        return cleanup_.back();
    };
    const fs::path closed = folder_of("closed");
    const fs::path unreadable_driver = folder_of("adlib-unreadable");
    const fs::path search_only = folder_of("search-only");
    const fs::path search_only_lower = folder_of("search-only-lower");
    fs::rename(search_only_lower / "KN.EXE", search_only_lower / "kn.exe");
    fs::rename(search_only_lower / "ADLIB.COM", search_only_lower / "adlib.com");
    const fs::path unguessed = folder_of("unguessed");
    fs::rename(unguessed / "KN.EXE", unguessed / "Kn.Exe");
    std::error_code ec;
    fs::permissions(unreadable_driver / "ADLIB.COM", fs::perms::none, ec);
    const auto check = [](const fs::path& folder) {
        if (!kit::leave_superuser()) std::_Exit(99);
        Settings s;
        s.game_dir = folder.string();
        kn::launcher_refresh_folder(s.game_dir);
        const kn::LauncherFolder f = kn::launcher_folder();
        std::fprintf(stderr, "%s|%s|%s\n", f.status.c_str(), kn::launcher_value(s, kn::ROW_MUSIC).c_str(),
                     kn::launcher_music_problem(s).c_str());
        std::_Exit(f.game_ok == f.status.empty() ? 0 : 1);
    };
    const std::string cannot_read = "This folder cannot be read: no permission to read.";
    const std::string driver_says =
        "cannot open " + (unreadable_driver / "ADLIB.COM").string() + ": no permission to read. Choose PC speaker.";
    const struct {
        const fs::path* folder;
        fs::perms mode;
        std::string says;
    } cases[] = {
        {&closed, fs::perms::none, cannot_read + "|Auto (PC speaker: no ADLIB.COM)|"},
        {&unguessed, fs::perms(0311), cannot_read + "|Auto (AdLib)|"},
        {&unreadable_driver, fs::perms(0755), "|Auto (ADLIB.COM does not load)|" + driver_says},
        {&search_only, fs::perms(0711), "|Auto (AdLib)|"},
        {&search_only, fs::perms(0311), "|Auto (AdLib)|"},
        {&search_only_lower, fs::perms(0311), "|Auto (AdLib)|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder->filename().string());
        fs::permissions(*c.folder, c.mode, ec);
        EXPECT_EXIT(check(*c.folder), ::testing::ExitedWithCode(0), kit::stderr_is(c.says + "\n"));
        fs::permissions(*c.folder, fs::perms(0755), ec);
    }
}

TEST_F(LauncherFolders, PlayIsRefusedWithoutTheGame) {
    Settings s;
    s.game_dir = empty("refused").string();
    LauncherState st;
    st.row = kn::ROW_PLAY;
    const uint64_t before = SDL_GetTicksNS();
    EXPECT_EQ(kn::launcher_change(s, st, kn::ROW_PLAY, 0), 0);
    EXPECT_EQ(st.row, kn::ROW_GAME_FOLDER);
    EXPECT_EQ(st.error, "No KN.EXE in this folder.");
    // Shown for 4 seconds from the refusal.
    EXPECT_GE(st.error_until, before + 4000000000ull);
    EXPECT_LE(st.error_until, SDL_GetTicksNS() + 4000000000ull);
    // A right click on Play still starts the check.
    st.row = kn::ROW_PLAY;
    EXPECT_EQ(kn::launcher_change(s, st, kn::ROW_PLAY, -1), 0);
    EXPECT_EQ(st.row, kn::ROW_GAME_FOLDER);
    // With the game there, Play starts.
    s.game_dir = game("accepted").string();
    EXPECT_EQ(kn::launcher_change(s, st, kn::ROW_PLAY, 0), 1);
}

TEST_F(LauncherFolders, AFolderThatFailedIsExaminedAgainOnPlay) {
    // The player copies the game into the folder while the launcher shows it lacks KN.EXE.
    const fs::path dir = empty("later");
    Settings s;
    s.game_dir = dir.string();
    kn::launcher_refresh_folder(dir.string());
    ASSERT_FALSE(kn::launcher_folder().game_ok);
    kit::write_file(dir / "KN.EXE", kit::plain_mz(kit::synthetic_exe()));
    LauncherState st;
    EXPECT_EQ(kn::launcher_change(s, st, kn::ROW_PLAY, 0), 1);
    EXPECT_TRUE(kn::launcher_folder().game_ok);
}

TEST_F(LauncherFolders, TheDialogsAnswerIsHandedOverUnderTheMutex) {
    const fs::path chosen = game("chosen");
    const std::string chosen_text = chosen.string();
    Settings s;
    s.game_dir = empty("before").string();
    const Settings start = s;
    LauncherState st;
    st.row = 4;

    // An empty list delivers nothing.
    const char* const no_entry[] = {nullptr};
    kn::launcher_folder_chosen(nullptr, no_entry, 0);
    kn::launcher_take_chosen_folder(s, st);
    EXPECT_EQ(s, start);
    EXPECT_EQ(st.row, 4);

    // The answer arrives on the dialog's thread and waits until the launcher takes it.
    std::thread dialog([&] {
        const char* const list[] = {chosen_text.c_str(), "/second/choice", nullptr};
        kn::launcher_folder_chosen(nullptr, list, 0);
    });
    dialog.join();
    EXPECT_EQ(s, start);
    kn::launcher_take_chosen_folder(s, st);
    EXPECT_EQ(s.game_dir, chosen_text);
    EXPECT_EQ(st.row, kn::ROW_PLAY);  // the game is there
    EXPECT_TRUE(kn::launcher_folder().game_ok);

    // Taken once: a later frame finds nothing pending.
    s.game_dir = "/elsewhere";
    kn::launcher_take_chosen_folder(s, st);
    EXPECT_EQ(s.game_dir, "/elsewhere");

    // A folder without the game leaves the selection alone.
    const fs::path none = empty("nogame");
    const std::string none_text = none.string();
    st.row = 4;
    std::thread again([&] {
        const char* const list[] = {none_text.c_str(), nullptr};
        kn::launcher_folder_chosen(nullptr, list, 0);
    });
    again.join();
    kn::launcher_take_chosen_folder(s, st);
    EXPECT_EQ(s.game_dir, none_text);
    EXPECT_EQ(st.row, 4);
    EXPECT_FALSE(kn::launcher_folder().game_ok);

    // Choosing exactly the default folder stores "the default".
    const std::string def = kn::default_game_dir().string();
    const char* const list[] = {def.c_str(), nullptr};
    kn::launcher_folder_chosen(nullptr, list, 0);
    kn::launcher_take_chosen_folder(s, st);
    EXPECT_EQ(s.game_dir, "");
}

// The dialog's Cancel and its failure, answered on the dialog's thread, reach the next frame:
// a Cancel changes nothing; a failure leaves the folder as it was and the status line says, from
// SDL's error text as the dialog's thread has it, whether the system has no dialog program or the
// dialog failed and why, in the player's words, and how to go on.
TEST_F(LauncherFolders, ACancelChangesNothingAndAFailureSaysWhy) {
    const fs::path folder = game("kept");
    Settings s;
    s.game_dir = folder.string();
    kn::launcher_refresh_folder(folder.string());
    const Settings start = s;
    const std::string found = "Game found: " + kn::ellipsize_left(folder.string(), 60);

    struct Case {
        const char* what;
        std::vector<const char*> list;  // the dialog's answer, with its closing null
        bool failed;                    // no list at all
        const char* reason;             // SDL's error on the dialog's thread
        std::string error;              // what the status line then says
    };
    const Case cases[] = {
        {"Cancel (an empty first entry)", {"", nullptr}, false, "", ""},
        {"Cancel (an empty first entry, more behind)", {"", "/somewhere", nullptr}, false, "", ""},
        {"an empty list", {nullptr}, false, "", ""},
        {"no dialog program", {}, true,
         "File dialog driver unsupported (supported values for SDL_HINT_FILE_DIALOG_DRIVER are 'zenity' and 'portal')",
         NO_DIALOG},
        {"no dialog built for the platform", {}, true, "SDL not built with dialog support", NO_DIALOG},
        {"no dialog on the platform", {}, true, "That operation is not supported", NO_DIALOG},
        {"zenity failed", {}, true, "Could not run zenity: exit code 2", DIALOG_FAILED},
        {"the portal failed", {}, true, "Failed to send message to portal",
         "The folder dialog failed (Failed to send message to portal): try again, or start with "
         "--game-dir DIR"},
        {"a failure without a reason", {}, true, "", "The folder dialog failed: try again, or start with --game-dir DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherState st;
        st.row = 4;
        SDL_SetError("the launcher's own thread has another error");
        std::thread dialog([&] {
            SDL_SetError("%s", c.reason);
            kn::launcher_folder_chosen(nullptr, c.failed ? nullptr : c.list.data(), -1);
            SDL_CleanupTLS();  // SDL's error text of a thread SDL did not start
        });
        dialog.join();
        const uint64_t before = SDL_GetTicksNS();
        kn::launcher_take_chosen_folder(s, st);
        EXPECT_EQ(s, start);
        EXPECT_EQ(st.row, 4);
        EXPECT_TRUE(kn::launcher_folder().game_ok);
        EXPECT_EQ(st.error, c.error);
        const uint64_t now = SDL_GetTicksNS();
        if (c.error.empty()) {
            EXPECT_EQ(kn::launcher_status(st, now).text, found);
            continue;
        }
        // Shown in the error's colour for 12 seconds (three times a refusal's length), then the
        // folder's status again.
        const kn::LauncherStatus shown = kn::launcher_status(st, now);
        EXPECT_EQ(shown.text, c.error);
        EXPECT_EQ(std::vector<int>({shown.red, shown.green, shown.blue}), std::vector<int>({255, 120, 100}));
        EXPECT_GE(st.error_until, before + 12000000000ull);
        EXPECT_LE(st.error_until, now + 12000000000ull);
        EXPECT_EQ(kn::launcher_status(st, before + 11000000000ull).text, c.error);
        EXPECT_EQ(kn::launcher_status(st, st.error_until).text, found);
        // Taken once.
        st.error.clear();
        kn::launcher_take_chosen_folder(s, st);
        EXPECT_EQ(st.error, "");
    }
}

// ---- The folder dialog through SDL, with zenity played by a script of the test's (SDL finds
// zenity on the PATH and knows it by its --version).

// Opens the dialog as Enter on the game folder row does, with only `bin` on the PATH and zenity
// asked for (no desktop portal), takes its answer once it has come as the next frame does, and
// prints the game folder and the status line. Run in a death test's child: a process of its own,
// forked from one that never opened a dialog, since SDL keeps the dialog it found for the
// process's life; and ended with _exit, since SDL 3.2.10 never frees the record of its detached
// dialog thread, which the leak check at exit would report.
void choose_and_report(const fs::path& bin, Settings s) {
    const kit::ScopedEnv path("PATH", bin.string());
    const kit::ScopedEnv driver("SDL_FILE_DIALOG_DRIVER", "zenity");
    kn::launcher_refresh_folder(kn::game_dir_of(s).string());
    LauncherState st;
    st.row = kn::ROW_GAME_FOLDER;
    std::fprintf(stderr, "status before: %s\n", kn::launcher_status(st, SDL_GetTicksNS()).text.c_str());
    kn::launcher_change(s, st, kn::ROW_GAME_FOLDER, 0);
    if (!kit::wait_until([] { return kn::launcher_dialogs_open() == 0; }, 30000)) {
        std::fprintf(stderr, "the dialog never answered\n");
        std::_Exit(1);
    }
    kn::launcher_take_chosen_folder(s, st);
    std::fprintf(stderr, "game folder: %s\nstatus: %s\n", s.game_dir.c_str(),
                 kn::launcher_status(st, SDL_GetTicksNS()).text.c_str());
    std::fflush(stderr);
    std::_Exit(0);
}

using LauncherDialogDeathTest = LauncherFolders;

// Puts a zenity of the test's in `bin`: a script that answers --version as zenity does and runs
// `body` when asked for a dialog.
void stand_in_zenity(const fs::path& bin, const std::string& body) {
    kit::write_text(bin / "zenity", "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\n" + body + "\n");
    std::error_code ec;
    fs::permissions(bin / "zenity", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec, ec);
    ASSERT_FALSE(ec) << ec.message();
}

TEST_F(LauncherDialogDeathTest, CancelLeavesTheFolderAndAFailureSaysWhyInTheStatusLine) {
    const fs::path folder = game("dialog-game");
    const fs::path other = game("dialog-other");
    Settings s;
    s.game_dir = folder.string();
    const std::string found = "Game found: " + kn::ellipsize_left(folder.string(), 60);
    struct Case {
        const char* what;
        std::string dialog;  // what zenity does when asked for a folder; empty: there is no zenity
        std::string folder, status;
    };
    const Case cases[] = {
        {"no zenity", "", folder.string(), NO_DIALOG},
        {"Cancel: nothing printed, exit code 1", "exit 1", folder.string(), found},
        {"zenity fails: its words on standard error, exit code 2",
         "echo 'Gtk-WARNING: cannot open display' >&2; exit 2", folder.string(), DIALOG_FAILED},
        {"another folder chosen", "printf '%s\\n' '" + other.string() + "'; exit 0", other.string(),
         "Game found: " + kn::ellipsize_left(other.string(), 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bin = empty("dialog-bin");
        const fs::path asked = bin / "asked";
        if (!c.dialog.empty()) {
            // The script notes how it was asked.
            stand_in_zenity(bin, "printf '%s\\n' \"$@\" > '" + asked.string() + "'\n" + c.dialog);
        }
        EXPECT_EXIT(choose_and_report(bin, s), ::testing::ExitedWithCode(0),
                    kit::stderr_is("status before: " + found + "\ngame folder: " + c.folder + "\nstatus: " + c.status +
                                   "\n"));
        if (c.dialog.empty()) continue;
        // The dialog was zenity's choice of a folder, starting in the game folder.
        const std::string args = kit::read_text(asked);
        EXPECT_NE(args.find("--file-selection\n"), std::string::npos) << args;
        EXPECT_NE(args.find("--directory\n"), std::string::npos) << args;
        EXPECT_NE(args.find("--filename\n" + folder.string() + "\n"), std::string::npos) << args;
    }
}

// ---- The launcher's loop, with events pushed before it starts.

void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError(); }

SDL_Event key(SDL_Keycode code, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.key = code;
    e.key.mod = mod;
    e.key.repeat = repeat;
    e.key.down = true;
    return e;
}

SDL_Event click(float x, float y, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.button = button;
    e.button.down = true;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event motion(float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event pad(SDL_GamepadButton button) {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = static_cast<uint8_t>(button);
    e.gbutton.down = true;
    return e;
}

SDL_Event quit_request() {
    SDL_Event e{};
    e.type = SDL_EVENT_QUIT;
    return e;
}

// A 960 x 720 host window; its preferences in a folder of its own.
class LauncherLoop : public ::testing::Test {
protected:
    void SetUp() override {
        xdg_ = kit::temp_dir("xdg");
        prefs_.emplace("XDG_DATA_HOME", xdg_.string());
        good_ = kit::game_folder("loop");
        none_ = kit::temp_dir("loop-none");
        ASSERT_TRUE(kn::host_init(".", 3, false));
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    void TearDown() override {
        kn::host_shutdown();
        prefs_.reset();
        std::error_code ec;
        fs::remove_all(xdg_, ec);
        fs::remove_all(good_, ec);
        fs::remove_all(none_, ec);
    }
    // Runs the launcher over `s` after the events, with a quit request behind them so that the
    // loop ends in its first frame whatever the events do.
    bool run(Settings& s, const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) push(e);
        push(quit_request());
        const bool play = kn::launcher_run(s);
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        return play;
    }
    Settings in(const fs::path& folder) {
        Settings s;
        s.game_dir = folder.string();
        return s;
    }

    fs::path xdg_, good_, none_;
    std::optional<kit::ScopedEnv> prefs_;
};

TEST_F(LauncherLoop, PlayReturnsTrueWithTheEditedSettings) {
    Settings s = in(good_);
    // Play is selected at the start: up to "This screen", Left, up to "Hills stop bullets",
    // Right, back down to Play, Enter.
    EXPECT_TRUE(run(s, {key(SDLK_UP), key(SDLK_LEFT), key(SDLK_UP), key(SDLK_RIGHT), key(SDLK_DOWN),
                        key(SDLK_DOWN), key(SDLK_RETURN)}));
    Settings want = in(good_);
    want.launcher = false;
    want.hills_stop_bullets = true;
    EXPECT_EQ(s, want);
    EXPECT_EQ(kn::host_window() != nullptr, true);  // the host stays up for the game
}

TEST_F(LauncherLoop, EveryWayToQuit) {
    const std::vector<std::vector<SDL_Event>> ways = {
        {key(SDLK_ESCAPE)},
        {key(SDLK_Q, SDL_KMOD_LCTRL)},
        {key(SDLK_Q, SDL_KMOD_RCTRL)},
        {quit_request()},
        {pad(SDL_GAMEPAD_BUTTON_EAST)},
        {key(SDLK_DOWN), key(SDLK_RETURN)},   // Enter on Quit
        {key(SDLK_TAB), key(SDLK_SPACE)},     // Tab moves down too
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        Settings s = in(good_);
        // Behind the way to quit: an Enter on Play, which must not be reached.
        std::vector<SDL_Event> events = ways[i];
        events.push_back(key(SDLK_UP));
        events.push_back(key(SDLK_RETURN));
        for (const SDL_Event& e : events) push(e);
        EXPECT_FALSE(kn::launcher_run(s)) << "way " << i;
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        EXPECT_EQ(s, in(good_)) << "way " << i;
    }
}

TEST_F(LauncherLoop, OtherKeysDoNothing) {
    Settings s = in(good_);
    // Q without Ctrl, a letter, Left and Right on Play.
    EXPECT_TRUE(run(s, {key(SDLK_Q), key(SDLK_A), key(SDLK_LEFT), key(SDLK_RIGHT), key(SDLK_KP_ENTER)}));
    EXPECT_EQ(s, in(good_));
}

TEST_F(LauncherLoop, SelectionWrapsAround) {
    // From Play: Down to Quit, Down to the game folder, Down to the video card.
    Settings s = in(good_);
    EXPECT_FALSE(run(s, {key(SDLK_DOWN), key(SDLK_DOWN), key(SDLK_DOWN), key(SDLK_RIGHT)}));
    EXPECT_EQ(s.video, kn::Video::Ega);
    // Without the game the game folder is selected; Up goes to Quit.
    s = in(none_);
    EXPECT_FALSE(run(s, {key(SDLK_UP), key(SDLK_RETURN), key(SDLK_ESCAPE)}));
    // From the game folder Down reaches the video card directly.
    s = in(none_);
    EXPECT_FALSE(run(s, {key(SDLK_DOWN), key(SDLK_LEFT)}));
    EXPECT_EQ(s.video, kn::Video::Hercules);
}

TEST_F(LauncherLoop, AltReturnSwitchesFullScreenOnceAndActivatesNothing) {
    Settings s = in(good_);
    EXPECT_FALSE(run(s, {key(SDLK_RETURN, SDL_KMOD_LALT), key(SDLK_RETURN, SDL_KMOD_LALT, true),
                         key(SDLK_RETURN, SDL_KMOD_LALT, true)}));
    EXPECT_TRUE(s.fullscreen);
    s = in(good_);
    EXPECT_FALSE(run(s, {key(SDLK_RETURN, SDL_KMOD_RALT), key(SDLK_RETURN, SDL_KMOD_LALT)}));
    EXPECT_FALSE(s.fullscreen);
}

TEST_F(LauncherLoop, APointerEventBeforeTheFirstFrameChoosesNoRow) {
    // The pointer rests over the window as it opens: its motion, and a click, reach the launcher
    // before any layout is drawn. They choose nothing, so Return still starts the game. (At 960 x
    // 720 the layout is drawn at scale 1.5; y 360 is row 13 there, row 9 at a scale of 2.)
    const std::vector<SDL_Event> early[] = {
        {motion(480, 360), key(SDLK_RETURN)},
        {click(480, 360), key(SDLK_RETURN)},
        {click(480, 360, SDL_BUTTON_RIGHT), key(SDLK_RETURN)},
    };
    for (const auto& events : early) {
        Settings s = in(good_);
        EXPECT_TRUE(run(s, events));
        EXPECT_EQ(s, in(good_));
    }
}

TEST_F(LauncherLoop, MouseRowsOfTheDrawnLayout) {
    // The events come after a frame drawn at scale 1.5 (960 x 720): window y = 1.5 x design y.
    Settings s = in(good_);
    EXPECT_FALSE(run(s, {}));  // a first run turns the host's logical presentation off
    LauncherState st;
    st.scale = 1.5f;
    const struct {
        SDL_Event event;
        int result;
        int row;  // selected afterwards
    } steps[] = {
        {click(500, 1.5f * 105), 0, 3},                  // 3D view: toggled
        {click(5, 1.5f * 80, SDL_BUTTON_RIGHT), 0, 1},   // video: back
        {click(5, 1.5f * 58), 0, 1},                     // above the rows: nothing
        {click(5, 1.5f * 260), 0, 1},                    // between the groups: nothing
        {motion(5, 1.5f * 100), 0, 3},                   // hover on 3D view
        {key(SDLK_RETURN), 0, 3},                        // ... toggles it back
        {motion(5, 1.5f * 300), 0, 3},                   // below: no change
        {key(SDLK_RIGHT), 0, 3},                         // still 3D view: toggled again
        {click(10, 1.5f * 282), -1, kn::ROW_QUIT},       // Quit
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(kn::launcher_event(s, st, steps[i].event), steps[i].result) << "step " << i;
        EXPECT_EQ(st.row, steps[i].row) << "step " << i;
    }
    Settings want = in(good_);
    want.video = kn::Video::Hercules;
    want.hires_view = false;
    EXPECT_EQ(s, want);
    // A right click on Play still starts the check.
    s = in(good_);
    EXPECT_EQ(kn::launcher_event(s, st, click(5, 1.5f * 270, SDL_BUTTON_RIGHT)), 1);
    EXPECT_EQ(st.row, kn::ROW_PLAY);
}

TEST_F(LauncherLoop, MouseRowsAreReadInRenderCoordinates) {
    // After the first frame the layout's scale is that of the output: 1.5 for 960 x 720. The
    // renderer's own scale at the time of the event does not matter. (A first run of the launcher
    // has turned the host's logical presentation off.)
    Settings s = in(good_);
    EXPECT_FALSE(run(s, {}));
    LauncherState st;
    st.scale = 1.5f;
    SDL_SetRenderScale(kn::host_renderer(), 3.0f, 3.0f);
    EXPECT_EQ(kn::launcher_event(s, st, click(10, 1.5f * 105)), 0);
    EXPECT_FALSE(s.hires_view);
    EXPECT_EQ(st.row, 3);
    EXPECT_EQ(kn::launcher_event(s, st, motion(10, 1.5f * 282)), 0);
    EXPECT_EQ(st.row, kn::ROW_QUIT);
}

TEST_F(LauncherLoop, MouseRowsFollowTheLayoutDrawnNotTheWindowsSizeSince) {
    // The window is 960 x 720 (a layout of scale 1.5) now, but the last frame was drawn at
    // another scale: the pointer is over the rows as they were shown, design y x that scale.
    Settings s = in(good_);
    EXPECT_FALSE(run(s, {}));
    const struct {
        float drawn_scale;
        float design_y;
        int row;
    } rows[] = {
        {1.0f, 105.0f, 3},  // 3D view, drawn smaller
        {2.0f, 105.0f, 3},  // and larger
        {1.0f, 282.0f, kn::ROW_QUIT},
        {2.0f, 282.0f, kn::ROW_QUIT},
        {2.0f, 67.0f, 0},   // the first row's band starts 3 units above it
    };
    for (const auto& r : rows) {
        LauncherState st;
        st.scale = r.drawn_scale;
        st.row = kn::ROW_PLAY;
        EXPECT_EQ(kn::launcher_event(s, st, motion(10, r.drawn_scale * r.design_y)), 0);
        EXPECT_EQ(st.row, r.row) << "scale " << r.drawn_scale << ", y " << r.design_y;
    }
    EXPECT_EQ(s, in(good_));
}

TEST_F(LauncherLoop, Gamepad) {
    Settings s = in(good_);
    EXPECT_TRUE(run(s, {pad(SDL_GAMEPAD_BUTTON_DPAD_LEFT),  // nothing on Play
                        pad(SDL_GAMEPAD_BUTTON_DPAD_UP), pad(SDL_GAMEPAD_BUTTON_DPAD_LEFT),
                        pad(SDL_GAMEPAD_BUTTON_DPAD_UP), pad(SDL_GAMEPAD_BUTTON_DPAD_RIGHT),
                        pad(SDL_GAMEPAD_BUTTON_NORTH),  // nothing
                        pad(SDL_GAMEPAD_BUTTON_DPAD_DOWN), pad(SDL_GAMEPAD_BUTTON_DPAD_DOWN),
                        pad(SDL_GAMEPAD_BUTTON_SOUTH)}));
    Settings want = in(good_);
    want.launcher = false;
    want.hills_stop_bullets = true;
    EXPECT_EQ(s, want);
    s = in(good_);
    EXPECT_TRUE(run(s, {pad(SDL_GAMEPAD_BUTTON_START)}));
}

TEST_F(LauncherLoop, AGamepadAddedIsOpenedAndClosedAtTheEnd) {
    const SDL_JoystickID id = kit::attach_virtual_gamepad("launcher test pad");
    ASSERT_NE(id, 0u) << SDL_GetError();
    SDL_Event added{};
    added.type = SDL_EVENT_GAMEPAD_ADDED;
    added.gdevice.which = id;

    Settings s = in(good_);
    LauncherState st;
    kn::launcher_event(s, st, added);
    ASSERT_NE(st.pad, nullptr);
    EXPECT_EQ(SDL_GetGamepadID(st.pad), id);
    SDL_Gamepad* first = st.pad;
    kn::launcher_event(s, st, added);  // one is open already
    EXPECT_EQ(st.pad, first);
    SDL_CloseGamepad(st.pad);

    // In the loop: opened when added, closed when the launcher ends.
    push(added);
    EXPECT_FALSE(run(s, {}));
    EXPECT_EQ(SDL_GetGamepadFromID(id), nullptr);
    SDL_DetachVirtualJoystick(id);
}

TEST_F(LauncherLoop, AFolderChosenInTheDialogIsTakenAtTheTopOfAFrame) {
    Settings s = in(none_);
    const std::string chosen = good_.string();
    const char* const list[] = {chosen.c_str(), nullptr};
    kn::launcher_folder_chosen(nullptr, list, 0);
    // The game is found there, so Play is selected before the events: Enter starts.
    EXPECT_TRUE(run(s, {key(SDLK_RETURN)}));
    EXPECT_EQ(s.game_dir, chosen);
}

// Starts the host with the game folder given, and queues the keys that open the folder dialog
// once the launcher runs: Play is selected at the start, so down past Quit to the game folder,
// and Enter. The settings for the launcher.
Settings open_the_folder_dialog(const fs::path& game) {
    if (!kn::host_init(".", 3, false)) std::_Exit(2);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    Settings s;
    s.game_dir = game.string();
    for (const SDL_Keycode k : {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) push(key(k));
    return s;
}

// A folder dialog still open when the launcher ends (Esc, Play, a termination request) goes with
// it. zenity, played by a script that notes its process and then waits until it is ended, is
// opened by Enter on the game folder; once it runs, the launcher is ended. Run in a death test's
// child, where SDL's handler makes a termination request the quit request it is in the program,
// which reports how the launcher ended and whether the dialog's process ended with it.
void end_with_a_dialog_open(const fs::path& bin, const fs::path& game, const std::vector<SDL_Event>& ending,
                            bool signal) {
    const kit::ScopedEnv path("PATH", bin.string());
    const kit::ScopedEnv driver("SDL_FILE_DIALOG_DRIVER", "zenity");
    Settings s = open_the_folder_dialog(game);
    const fs::path noted = bin / "pid";
    pid_t dialog = -1;
    std::thread player([&] {
        if (kit::wait_until([&] { return kit::read_text(noted).ends_with("\n"); }, 30000)) {
            dialog = static_cast<pid_t>(std::stol(kit::read_text(noted)));
        }
        for (const SDL_Event& e : ending) push(e);
        if (signal) ::kill(::getpid(), SIGTERM);
    });
    const bool play = kn::launcher_run(s);
    player.join();
    const bool ended = dialog > 0 && kit::wait_until([&] { return kit::process_ended(dialog); }, 10000);
    // The ended dialog's answer (a failure) waits for no later frame.
    LauncherState st;
    kn::launcher_take_chosen_folder(s, st);
    std::fprintf(stderr, "%s; the dialog %s; %d open; %s\n", play ? "Play" : "Quit", ended ? "ended" : "stayed",
                 kn::launcher_dialogs_open(), st.error.empty() ? "nothing waits" : st.error.c_str());
    std::fflush(stderr);
    std::_Exit(0);
}

TEST_F(LauncherDialogDeathTest, ADialogStillOpenWhenTheLauncherEndsIsClosed) {
    const fs::path game_folder = game("dialog-open");
    const struct {
        const char* what;
        std::vector<SDL_Event> ending;
        bool signal;
        const char* result;
    } ways[] = {
        {"Esc", {key(SDLK_ESCAPE)}, false, "Quit"},
        {"Play: up past Quit to it, and Enter", {key(SDLK_UP), key(SDLK_UP), key(SDLK_RETURN)}, false, "Play"},
        {"a termination request", {}, true, "Quit"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const fs::path bin = empty("dialog-open-bin");
        // It waits reading a pipe that it holds open for writing itself: nothing ever comes.
        ASSERT_EQ(::mkfifo((bin / "never").c_str(), 0600), 0);
        stand_in_zenity(bin, "echo $$ > '" + (bin / "pid").string() + "'\nread -r line 0<> '" +
                                 (bin / "never").string() + "'");
        EXPECT_EXIT(end_with_a_dialog_open(bin, game_folder, way.ending, way.signal), ::testing::ExitedWithCode(0),
                    kit::stderr_is(std::string(way.result) + "; the dialog ended; 0 open; nothing waits\n"));
        // Whatever the child said, no dialog outlives it.
        const std::string noted = kit::read_text(bin / "pid");
        if (noted.ends_with("\n")) {
            const pid_t dialog = static_cast<pid_t>(std::stol(noted));
            if (dialog > 0 && !kit::wait_until([&] { return kit::process_ended(dialog); }, 1000)) {
                ::kill(dialog, SIGKILL);
                ADD_FAILURE() << "the dialog outlived the launcher";
            }
        }
    }
}

// A dialog the launcher cannot close, as the desktop portal's (which gives the program no handle
// to it), answers after the launcher has ended: zenity is played by a script that becomes another
// program, which answers with the folder the test writes into a pipe once the launcher has ended.
// The answer goes nowhere: the game folder stays as the launcher left it, and nothing waits for a
// later frame. Run in a death test's child, which reports what the answer left.
void answer_after_the_launcher(const fs::path& bin, const fs::path& game, const fs::path& chosen) {
    const kit::ScopedEnv path("PATH", bin.string());
    const kit::ScopedEnv driver("SDL_FILE_DIALOG_DRIVER", "zenity");
    Settings s = open_the_folder_dialog(game);
    std::thread player([&] {
        kit::wait_until([&] { return kit::read_text(bin / "pid").ends_with("\n"); }, 30000);
        push(key(SDLK_ESCAPE));
    });
    const bool play = kn::launcher_run(s);
    player.join();
    if (std::FILE* answer = std::fopen((bin / "answer").c_str(), "w")) {
        std::fprintf(answer, "%s\n", chosen.c_str());
        std::fclose(answer);
    }
    const bool answered = kit::wait_until([] { return kn::launcher_dialogs_open() == 0; }, 10000);
    LauncherState st;
    kn::launcher_take_chosen_folder(s, st);
    std::fprintf(stderr, "%s; %s; game folder %s; %s\n", play ? "Play" : "Quit", answered ? "answered" : "no answer",
                 s.game_dir.c_str(), st.error.empty() ? "nothing waits" : st.error.c_str());
    std::fflush(stderr);
    std::_Exit(0);
}

TEST_F(LauncherDialogDeathTest, TheAnswerOfADialogLeftOpenGoesNowhere) {
    const fs::path game_folder = game("dialog-left");
    const fs::path chosen = game("dialog-chosen");
    const fs::path bin = empty("dialog-left-bin");
    ASSERT_EQ(::mkfifo((bin / "answer").c_str(), 0600), 0);
    stand_in_zenity(bin,
                    "echo $$ > '" + (bin / "pid").string() + "'\nexec /bin/cat '" + (bin / "answer").string() + "'");
    EXPECT_EXIT(answer_after_the_launcher(bin, game_folder, chosen), ::testing::ExitedWithCode(0),
                kit::stderr_is("Quit; answered; game folder " + game_folder.string() + "; nothing waits\n"));
}

TEST(LauncherNoWindow, StartsTheGameAtOnce) {
    Settings s;
    EXPECT_TRUE(kn::launcher_run(s));
    EXPECT_EQ(s, Settings());
}

// ---- The program: Play saves kestrun.ini and goes on with the start-up; Quit ends with 0.

class LauncherProgram : public ::testing::Test {
protected:
    void SetUp() override {
        xdg_ = kit::temp_dir("xdg");
        prefs_.emplace("XDG_DATA_HOME", xdg_.string());
        game_ = kit::game_folder("program");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    }
    void TearDown() override {
        SDL_Quit();
        prefs_.reset();
        std::error_code ec;
        fs::remove_all(xdg_, ec);
        fs::remove_all(game_, ec);
    }
    int run_program(std::vector<std::string> args, const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) push(e);
        args.insert(args.begin(), "kestrun");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return kn::run_program(static_cast<int>(args.size()), argv.data());
    }
    fs::path ini() const { return xdg_ / "Kestrun" / "kestrun.ini"; }

    fs::path xdg_, game_;
    std::optional<kit::ScopedEnv> prefs_;
};

TEST_F(LauncherProgram, QuitEndsWithZeroAndWritesNothing) {
    EXPECT_EQ(run_program({"--launcher", "--game-dir", game_.string()}, {key(SDLK_UP), key(SDLK_LEFT), key(SDLK_ESCAPE)}), 0);
    std::error_code ec;
    EXPECT_FALSE(fs::exists(ini(), ec));
    EXPECT_TRUE(fs::is_empty(xdg_ / "Kestrun", ec) || !fs::exists(xdg_ / "Kestrun", ec));
    EXPECT_EQ(kn::host_window(), nullptr);  // the host is shut down
}

using LauncherProgramDeathTest = LauncherProgram;

TEST_F(LauncherProgramDeathTest, PlaySavesTheSettingsAndGoesOnWithTheStartUp) {
    // "This screen" set to skip, then Play. The start-up goes on into the game, which ends at
    // its first file, the archive's directory, missing from a folder holding only KN.EXE: the
    // settings were saved before.
    EXPECT_EXIT(run_program({"--launcher", "--game-dir", game_.string()},
                            {key(SDLK_UP), key(SDLK_LEFT), key(SDLK_DOWN), key(SDLK_RETURN)}),
                ::testing::ExitedWithCode(2), "");
    Settings want;
    want.game_dir = game_.string();
    want.launcher = false;
    const kit::Bytes text = kit::read_file(ini());
    EXPECT_EQ(std::string(text.begin(), text.end()), kn::settings_text(want));
}

TEST_F(LauncherProgramDeathTest, PlayWhoseSettingsCannotBeSavedSaysWhyAndStartsTheGame) {
    // A folder holds the settings file's name, or the name is a link to a pipe (as a link to a
    // device that throws the settings away would be): the file cannot be written, and what the
    // name holds is kept. One line says so, naming the file and why, then the game starts and
    // ends at its first file, as above.
    const fs::path pipe = ini().parent_path() / "a-pipe";
    const struct {
        const char* what;
        void (*arrange)(const fs::path& ini, const fs::path& pipe);
        const char* reason;
    } cases[] = {
        {"a folder named kestrun.ini", [](const fs::path& ini, const fs::path&) { fs::create_directories(ini); },
         "it is a folder"},
        {"kestrun.ini a link to a pipe",
         [](const fs::path& ini, const fs::path& pipe) {
             ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
             fs::create_symlink(pipe, ini);
         },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(ini().parent_path());
        c.arrange(ini(), pipe);
        EXPECT_EXIT(run_program({"--launcher", "--game-dir", game_.string()}, {key(SDLK_RETURN)}),
                    ::testing::ExitedWithCode(2),
                    kit::stderr_starts_with("kestrun: cannot write " + ini().string() + ": " + c.reason + "\n"));
        const fs::file_status kept = fs::symlink_status(ini());
        if (fs::is_symlink(kept)) {
            EXPECT_EQ(fs::status(ini()).type(), fs::file_type::fifo);
        } else {
            EXPECT_TRUE(fs::is_empty(ini()));
        }
        fs::remove(ini());
        fs::remove(pipe);
    }
}

TEST_F(LauncherProgram, PlayWithAdlibMusicAndNoDriverStaysInTheLauncher) {
    // Play is refused; Escape then quits, and nothing was saved.
    EXPECT_EQ(run_program({"--launcher", "--game-dir", game_.string(), "--sound", "adlib"},
                          {key(SDLK_RETURN), key(SDLK_ESCAPE)}),
              0);
    std::error_code ec;
    EXPECT_FALSE(fs::exists(ini(), ec));
}

TEST_F(LauncherProgramDeathTest, TheRefusalSelectsTheMusicRow) {
    // Refused, the Music row is selected: Right sets it to PC speaker, four rows down is Play,
    // which now starts (and saves).
    EXPECT_EXIT(run_program({"--launcher", "--game-dir", game_.string(), "--sound", "adlib"},
                            {key(SDLK_RETURN), key(SDLK_RIGHT), key(SDLK_DOWN), key(SDLK_DOWN), key(SDLK_DOWN),
                             key(SDLK_DOWN), key(SDLK_RETURN)}),
                ::testing::ExitedWithCode(2), "");
    Settings want;
    want.game_dir = game_.string();
    want.sound = kn::Sound::Speaker;
    const kit::Bytes text = kit::read_file(ini());
    EXPECT_EQ(std::string(text.begin(), text.end()), kn::settings_text(want));
}

}  // namespace
