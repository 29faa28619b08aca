// The title sequence and its mode menu on the three main cards, run in-process on a virtual clock
// with keys arriving at BIOS ticks; the files the title loads bounded by their slots.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell.h"
#include "game/title.h"
#include "host/host.h"
#include "kit/archive.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "kit/title.h"
#include "machine/addresses.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t ENTER = 13;
// Keypad keys 1-9 as the key reader gives them.
constexpr uint8_t KEYPAD[10] = {0, 151, 152, 153, 148, 149, 150, 145, 146, 147};

// ---- What the tick observer watches while the title runs.
int g_mode = 19;
std::vector<kit::TitlePicture> g_watch;
std::vector<bool> g_seen;
// The BIOS tick at which the menu's second pass was waiting: keys of the script arrive that many
// ticks later plus their own, and a key at an even offset 2k is read by pass 3 + k.
int64_t g_menu_start = -1;
std::vector<std::pair<int, uint8_t>> g_script;
// The first tick at which the demonstration was seen started, and the idle count then.
int64_t g_demo_tick = -1;
uint16_t g_demo_idle = 0;
uint16_t g_demo_mode_seen = 0;
int g_shown = 0;

void count_shown() { ++g_shown; }

// Per tick from the menu's start, the white pixels of items 0 and 1.
std::vector<int> g_white[2];

// The boat's trail on VGA, looked at once its last step is drawn: -1 not seen, 0 wrong, 1 right.
int g_trail = -1;

// Each step x = 0, 3 ... 279 first paints colour 0 where the captured first layer is set (x to
// x + 7 of rows 62-65 but the two sprite pixels), then the second layer's pixel at (x + 2, 65) and
// the third's at (x + 10, 63). So row 65 keeps every step's pixel, and row 63 only the last.
bool trail_as_drawn(uint16_t seg0) {
    for (int x = 0; x <= 279; x += 3) {
        if (kit::linear_pixel(seg0, x + 2, 65) != 4) return false;
        if (kit::linear_pixel(seg0, x + 10, 63) != (x == 279 ? 12 : 0)) return false;
    }
    return kit::linear_pixel(seg0, 282 + 2, 65) == 0;
}

void on_tick(uint32_t tick) {
    const uint16_t seg0 = kn::ds_page_segments.word(0);
    if (g_mode == 19 && g_trail < 0 && kit::linear_pixel(seg0, 279 + 2, 65) == 4) g_trail = trail_as_drawn(seg0) ? 1 : 0;
    for (size_t i = 0; i < g_watch.size(); ++i) {
        if (!g_seen[i] && kit::page_pixel(g_mode, seg0, g_watch[i].mark_x, g_watch[i].mark_y) ==
                              kit::title_mark_pixel(g_mode)) {
            g_seen[i] = true;
        }
    }
    if (g_menu_start < 0 && kn::ds_idle_count.get() >= 1) g_menu_start = tick;
    if (g_mode == 19 && g_menu_start >= 0 && tick - g_menu_start < 12) {
        // White pixels of the first two items' cells (row 11, columns 1-6 and 21-26).
        for (int item = 0; item < 2; ++item) {
            int white = 0;
            for (int y = 88; y < 96; ++y)
                for (int x = 8 + 160 * item; x < 56 + 160 * item; ++x) white += kit::linear_pixel(seg0, x, y) == 15;
            g_white[item].push_back(white);
        }
    }
    if (g_menu_start >= 0) {
        for (const auto& [at, key] : g_script)
            if (tick == g_menu_start + at) kn::ds_kbd_char.set(key);
    }
    if (g_demo_tick < 0 && kn::ds_practice_mode.get() == 129) {
        g_demo_tick = g_menu_start >= 0 ? tick - g_menu_start : -1;
        g_demo_idle = kn::ds_idle_count.get();
        g_demo_mode_seen = kn::ds_practice_mode.get();
    }
}

struct Card {
    kn::Machine machine;
    int mode;
    const char* name;
};
constexpr Card CARDS[] = {{kn::Machine::vga, 19, "vga"}, {kn::Machine::ega, 13, "ega"}, {kn::Machine::cga, 4, "cga"}};

class Title : public ::testing::Test {
protected:
    void SetUp() override {
        static bool observer = false;
        if (!observer) kn::host_add_title_shown_observer(count_shown);
        observer = true;
        dir_ = kit::temp_dir("title");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void machine(const Card& card) {
        g_mode = card.mode;
        kit::title_machine(card.machine, card.mode, dir_);
        kit::plant_ds_string(kn::ds_text_file_error.off, "A game file could not be loaded");
    }
    // Runs the title with the script's keys (ticks after the menu's start, key); the item.
    uint16_t run(const std::vector<std::pair<int, uint8_t>>& script, std::vector<kit::TitlePicture> watch = {}) {
        g_watch = std::move(watch);
        g_seen.assign(g_watch.size(), false);
        g_menu_start = -1;
        g_script = script;
        g_demo_tick = -1;
        g_demo_idle = 0;
        g_demo_mode_seen = 0;
        g_shown = 0;
        g_trail = -1;
        g_white[0].clear();
        g_white[1].clear();
        kn::ds_idle_count.set(0);
        kit::keys_at({}, on_tick);
        return kn::title_menu();
    }
    // The menu alone: a keypad script (one key every other pass), then Enter.
    uint16_t menu(const std::vector<uint8_t>& keys) {
        std::vector<std::pair<int, uint8_t>> script;
        int at = 0;
        for (uint8_t k : keys) {
            script.push_back({at, k});
            at += 4;
        }
        script.push_back({at, ENTER});
        return run(script);
    }
    fs::path dir_;
};

using TitleDeathTest = Title;

// The full title on each card: every picture comes on screen (its marker seen on page 0), the
// title-shown event comes once, and the menu screen stands when Enter chooses the career.
TEST_F(Title, FullTitleShowsEveryPictureAndReachesTheMenu) {
    for (const Card& card : CARDS) {
        SCOPED_TRACE(card.name);
        machine(card);
        kn::ds_title_full.set(1);
        EXPECT_EQ(run({{0, ENTER}}, kit::title_screen_pictures(card.mode)), 0);
        for (size_t i = 0; i < g_watch.size(); ++i) EXPECT_TRUE(g_seen[i]) << g_watch[i].file;
        EXPECT_EQ(g_shown, 1);
        if (card.mode == 19) {
            EXPECT_EQ(g_trail, 1);
        }
        const kit::PixelMap page = kit::read_page(card.mode, kn::ds_page_segments.word(0));
        for (const kit::TitlePicture& p : kit::title_menu_pictures())
            EXPECT_EQ(page.at(p.mark_x, p.mark_y), kit::title_mark_pixel(card.mode)) << p.file;
        // The credits page was printed: the text cursor stands after "CREDITS" at cell (24, 1).
        EXPECT_EQ(kn::ds_title_speed.get(), 1);
        EXPECT_EQ(kn::ds_text_off.get(), 0);
        EXPECT_EQ(kn::ds_practice_mode.get(), 0);
        EXPECT_EQ(kn::ds_music_on.get(), 0);
        EXPECT_EQ(kn::ds_sfx_on.get(), 0);
    }
}

// After a demonstration that ran to its end the title starts from a black screen instead of the
// first picture, then runs in full. The demonstration still reads its recorded keys (here pairs
// that hold every key back): the first real key only ends it, the next one chooses.
TEST_F(Title, AfterADemonstrationTheTitleStartsFromBlack) {
    machine(CARDS[0]);
    kn::ds_demo_mode.set(1);
    kn::ds_demo_pos.set(0);
    kn::ds_demo_delay.set(0);
    kn::ds_demo_key.set(0);
    kit::Bytes held;
    for (int i = 0; i < 200; ++i) held.insert(held.end(), {200, 0});
    kit::plant_cs(kn::cs_demo_stream.seg, kn::cs_demo_stream.off, held);
    std::vector<kit::TitlePicture> watch = kit::title_screen_pictures(19);
    EXPECT_EQ(run({{0, ENTER}, {2, ENTER}}, watch), 0);
    EXPECT_FALSE(g_seen[0]) << watch[0].file;
    for (size_t i = 1; i < watch.size(); ++i) EXPECT_TRUE(g_seen[i]) << watch[i].file;
    EXPECT_EQ(g_shown, 1);
    EXPECT_EQ(kn::ds_title_full.get(), 1);
    EXPECT_EQ(kn::ds_demo_mode.get(), 0);
}

// After a practice run only the menu is shown: no title pictures, no title-shown event.
TEST_F(Title, MenuOnlyAfterAPracticeRun) {
    for (const Card& card : CARDS) {
        SCOPED_TRACE(card.name);
        machine(card);
        EXPECT_EQ(run({{0, KEYPAD[3]}, {4, ENTER}}, kit::title_screen_pictures(card.mode)), 3);
        for (size_t i = 0; i < g_watch.size(); ++i) EXPECT_FALSE(g_seen[i]) << g_watch[i].file;
        EXPECT_EQ(g_shown, 0);
        const kit::PixelMap page = kit::read_page(card.mode, kn::ds_page_segments.word(0));
        for (const kit::TitlePicture& p : kit::title_menu_pictures())
            EXPECT_EQ(page.at(p.mark_x, p.mark_y), kit::title_mark_pixel(card.mode)) << p.file;
        EXPECT_EQ(kn::ds_sfx_on.get(), 0);
    }
}

// The keypad moves the choice over the two-by-two menu (items 0 1 / 2 3); 5 does nothing.
TEST_F(Title, KeypadMovesTheChoice) {
    machine(CARDS[0]);
    struct Case {
        uint8_t from;  // reached with keypad 7, 9, 1 or 3
        int key;
        uint16_t to;
    };
    const Case cases[] = {
        {0, 7, 0}, {0, 8, 0}, {0, 9, 1}, {0, 4, 0}, {0, 5, 0}, {0, 6, 1}, {0, 1, 2}, {0, 2, 2}, {0, 3, 3},
        {3, 7, 0}, {3, 8, 1}, {3, 9, 1}, {3, 4, 2}, {3, 5, 3}, {3, 6, 3}, {3, 1, 2}, {3, 2, 3}, {3, 3, 3},
        {2, 8, 0}, {2, 6, 3}, {1, 2, 3}, {1, 4, 0},
    };
    constexpr int REACH[4] = {7, 9, 1, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " keypad " << c.key);
        machine(CARDS[0]);
        EXPECT_EQ(menu({KEYPAD[REACH[c.from]], KEYPAD[c.key]}), c.to);
    }
}

// The current item blinks: white on one pass, the menu's text colour on the next. Pass n is seen
// at ticks 2n - 4 and 2n - 3 after the menu's start, and pass 1 lights the item.
TEST_F(Title, TheCurrentItemBlinks) {
    machine(CARDS[0]);
    EXPECT_EQ(run({{12, ENTER}}), 0);
    ASSERT_EQ(g_white[0].size(), 12u);
    for (size_t t = 0; t < 12; ++t) {
        SCOPED_TRACE(t);
        const bool lit = (t / 2) % 2 == 1;
        if (lit) {
            EXPECT_GT(g_white[0][t], 0);
        } else {
            EXPECT_EQ(g_white[0][t], 0);
        }
        EXPECT_EQ(g_white[1][t], 0);
    }
}

// A move on the pass right after a move is ignored; one pass later it counts.
TEST_F(Title, AMoveRightAfterAMoveIsIgnored) {
    machine(CARDS[0]);
    EXPECT_EQ(run({{0, KEYPAD[6]}, {2, KEYPAD[2]}, {6, ENTER}}), 1);
    machine(CARDS[0]);
    EXPECT_EQ(run({{0, KEYPAD[6]}, {4, KEYPAD[2]}, {8, ENTER}}), 3);
    // Enter acts on the pass right after a move.
    machine(CARDS[0]);
    EXPECT_EQ(run({{0, KEYPAD[3]}, {2, ENTER}}), 3);
}

// Enter sets the practice run of the item and returns it.
TEST_F(Title, EnterSetsTheRunOfTheItem) {
    struct Case {
        uint16_t item;
        uint8_t key;  // the keypad key that reaches it
        uint16_t mission, id, sea;
    };
    const Case cases[] = {{0, 7, 0, 24, 1}, {1, 9, 1, 25, 1}, {2, 1, 2, 26, 1}, {3, 3, 0, 24, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        machine(CARDS[0]);
        kn::ds_theatre.set(0x5555);
        kn::ds_demo_mode.set(0);
        EXPECT_EQ(menu({KEYPAD[c.key]}), c.item);
        EXPECT_EQ(kn::ds_theatre.get(), 3);
        EXPECT_EQ(kn::ds_mission.get(), c.mission);
        EXPECT_EQ(kn::ds_mission_id.get(), c.id);
        EXPECT_EQ(kn::ds_sea_state.get(), c.sea);
        EXPECT_EQ(kit::read_ds(kn::ds_loadout.off, 4), (kit::Bytes{0, 1, 0, 0}));
        EXPECT_EQ(kn::ds_practice_mode.get(), c.item);
        EXPECT_EQ(kn::ds_demo_mode.get(), 0);
    }
}

// D, and 275 passes without a key, start the demonstration: gunnery practice driven by the
// recorded keys from position 8. A key resets the idle count.
TEST_F(Title, TheDemonstrationStartsOnDOrAfterALongIdleTime) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint8_t>> script;
        int64_t started_at;  // ticks after the menu's start
    };
    // Pass n of the menu waits in its ticks 2n - 1 and 2n; the script's start is tick 3, so the
    // demonstration started in pass n is first seen 2n - 4 ticks after it. It starts in pass 276
    // without keys, in pass 274 + 275 with a key read by pass 274, and in the pass that reads D.
    const Case cases[] = {
        {"idle", {}, 2 * 276 - 4},
        {"key at pass 274", {{2 * (274 - 3), 'x'}}, 2 * (274 + 275) - 4},
        {"D", {{10, 'D'}}, 2 * (3 + 5) - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine(CARDS[0]);
        kn::ds_engine_noise_off.set(0);
        EXPECT_EQ(run(c.script), 1);
        EXPECT_EQ(g_demo_mode_seen, 129);
        EXPECT_EQ(g_demo_tick, c.started_at);
        if (c.script.empty()) {
            EXPECT_EQ(g_demo_idle, 275);
        }
        EXPECT_EQ(kn::ds_demo_mode.get(), 1);
        EXPECT_EQ(kn::ds_demo_pos.get(), 8);
        EXPECT_EQ(kn::ds_demo_delay.get(), 0);
        EXPECT_EQ(kn::ds_demo_key.get(), 0);
        EXPECT_EQ(kn::ds_engine_noise_off.get(), 1);
        EXPECT_EQ(kn::ds_theatre.get(), 3);
        EXPECT_EQ(kn::ds_mission.get(), 1);
        EXPECT_EQ(kn::ds_mission_id.get(), 25);
        EXPECT_EQ(kn::ds_sea_state.get(), 1);
        EXPECT_EQ(kit::read_ds(kn::ds_loadout.off, 4), (kit::Bytes{0, 1, 0, 0}));
        EXPECT_EQ(kn::ds_practice_mode.get(), 1);
    }
}

// Files longer than their slots end the game with its file error instead of overwriting what
// follows them.
TEST_F(TitleDeathTest, AFileLongerThanItsSlotIsTheFileError) {
    struct Case {
        const char* file;
        kit::Bytes bytes;
    };
    const Case cases[] = {
        {"TP1.PAL", kit::title_palette(225)},
        {"TW.DAT", kit::title_world(18092)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        machine(CARDS[0]);
        kn::ds_title_full.set(1);
        kit::write_file(dir_ / c.file, c.bytes);
        kit::keys_at({});
        // The game's text, then the port's line naming the file that does not fit.
        EXPECT_EXIT(kn::title_menu(), ::testing::ExitedWithCode(2),
                    "^A game file could not be loaded\nkestrun: the game file " + std::string(c.file) +
                        " \\(from [^)]*\\) is " + std::to_string(c.bytes.size()) + " bytes, more than the " +
                        std::to_string(c.bytes.size() - 1) + " it must fit in: damaged, or from another version\n$");
    }
    // Exactly at their slots they load.
    machine(CARDS[0]);
    kit::write_file(dir_ / "TW.DAT", kit::title_world(18091));
    EXPECT_EQ(menu({}), 0);
}

}  // namespace

namespace {

// The main program through the full title: Enter on the career reaches the front end, Enter on
// gunnery practice the mission.
class GameMainTitleDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("title-main");
        g_mode = 19;
        kit::title_machine(kn::Machine::vga, 19, dir_, false);
        kit::install_archive(dir_, kit::build_archive({{"TITLE.PIC", {1, 2, 3}}}));
        kit::plant_ds_string(kn::ds_prompt_before_name.off, "DISK1.DAT");
        kit::plant_ds_string(kn::ds_prompt_before_mode.off, "rb");
        // The roster file's name for the save, as KN.EXE holds it: the career looks at the save's
        // file as it begins.
        kit::plant_ds_string(kn::ds_roster_save_name.off, "KNROSTER.DAT");
        kit::write_file(dir_ / "DISK1.DAT", {1});
        kn::host_set_resume_handler(nullptr);
        g_watch.clear();
        g_seen.clear();
        g_menu_start = -1;
        g_demo_tick = -1;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// The career reads the roster (this folder has none) and starts the front end, whose files this
// folder lacks: the file error ends the game.
TEST_F(GameMainTitleDeathTest, EnterOnTheCareerStartsTheFrontEnd) {
    g_script = {{0, ENTER}};
    EXPECT_EXIT(
        {
            kit::keys_at({}, on_tick);
            kn::game_main();
        },
        ::testing::ExitedWithCode(2), "");
}

// The first pass of the mission loop tells what it runs and ends the program there.
constexpr int MISSION_REACHED = 42;
uint16_t report_first_pass(uint16_t) {
    std::fprintf(stderr, "first pass: station %u, practice %u, theatre %u, phase %u\n", kn::ds_station.get(),
                 kn::ds_practice_mode.get(), kn::ds_theatre.get(), kn::ds_phase.get());
    std::fflush(stderr);
    std::_Exit(MISSION_REACHED);
}

// With the mission's files in the folder, gunnery practice loads its mission and starts the loop at
// the bow gun, in the practice theatre.
TEST_F(GameMainTitleDeathTest, EnterOnGunneryPracticeRunsTheMission) {
    kit::install_mission(dir_);
    g_script = {{0, KEYPAD[9]}, {4, ENTER}};
    EXPECT_EXIT(
        {
            kn::host_set_mission_handlers(nullptr, report_first_pass, nullptr);
            kit::keys_at({}, on_tick);
            kn::game_main();
        },
        ::testing::ExitedWithCode(MISSION_REACHED), "first pass: station 2, practice 1, theatre 3, phase 3\n");
}

}  // namespace
