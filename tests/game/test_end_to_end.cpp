// The whole game as a player runs it, on the kit's synthetic game folder, on every card: the
// title cut short, a gunnery practice at the bow with every view of the mission, and a career
// turn from the name entry to the debriefing and the roster's save; each ends with the game's own
// Ctrl+Q. The screens are told apart by the marker bands of their pictures in the snapshots.
// Inside the test, the game's river theatre played pass by pass: its enemy units of every weapon
// kind firing, and the crew pilot following the river through the fork.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "game/mission.h"
#include "game/roster.h"
#include "host/host.h"
#include "kit/career.h"
#include "kit/game.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/river.h"
#include "kit/shell.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"

namespace {

namespace fs = std::filesystem;

// One key-script entry: at `seconds`, the chord `codes`.
struct Key {
    double seconds;
    std::string codes;
};

std::string script(const std::vector<Key>& keys) {
    std::string out;
    for (const Key& k : keys) {
        char time[16];
        std::snprintf(time, sizeof time, "%.1f", k.seconds);
        if (!out.empty()) out += ',';
        out += time;
        out += ':';
        out += k.codes;
    }
    return out;
}

// The key scripts' times are seconds of game time: the program runs on the host's virtual clock
// (kit::run_kestrun), so every run of a script takes the same course however busy the machine is.

// Space every half second until `until`: every wait of the title ends early.
std::vector<Key> title_cut_short(double until) {
    std::vector<Key> keys;
    for (double t = 0.5; t <= until; t += 0.5) keys.push_back({t, "39"});
    return keys;
}

// With the title cut short the menu is up after some 4.5 s; keypad 9 then picks gunnery practice
// (the menu forgets keys from before it) and Enter starts it at the bow, shown within a few
// tenths of a second. Then Enter held fires, keypad 4 and 6 turn the gun; the map (M), the damage
// report (/) and the assignment (.), each shown 3 s, longer than the 2 s between snapshots; the
// bow again (V) for 6.5 s, three snapshots: the enemy's hits shake the screen on every card but
// VGA, and a snapshot of a shaken screen shows no marker; the chase view (,); the game's Ctrl+Q.
std::vector<Key> practice_keys() {
    std::vector<Key> keys = title_cut_short(5);
    const std::vector<Key> rest = {
        {5.5, "49"},  {6, "49"},     {6.5, "1C"}, {9, "1Cp"},  {11, "1Cr"}, {11.5, "4Bp"}, {13, "4Br"},
        {13.5, "4Dp"}, {15, "4Dr"},  {16, "32"},  {19, "35"},  {22, "34"},  {25, "2F"},    {31.5, "33"},
        {35, "1D+10p"},
    };
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

// Enter at 5.5 and 6 s, once the menu is up (its first item is the career; the name entry takes
// no Enter before a character); the name NOVAK and Enter, the new commander's speech, the
// roster's note and Add; the briefing's two pages; Enter ticks mission page 1; the outfitting's
// four rows as they stand; the departure. A step of the headquarters takes a little over a
// second at most: the Enters come 1.5 s apart. The pilot station is up at once and stays 6.5 s,
// three snapshots, as a shaken screen shows no marker; Tab ends the mission there; Enter through
// the debriefing's pages (the name entry then ignores them); the game's Ctrl+Q at the name entry.
std::vector<Key> career_keys() {
    std::vector<Key> keys = title_cut_short(5);
    keys.push_back({5.5, "1C"});
    keys.push_back({6, "1C"});
    const std::vector<Key> name = {{7, "31"}, {7.5, "18"}, {8, "2F"}, {8.5, "1E"}, {9, "25"}};
    keys.insert(keys.end(), name.begin(), name.end());
    // Eleven Enters: the name, the speech, the note, Add, the briefing's two pages, the tick, the
    // four outfitting rows; one more for the departure.
    constexpr double FIRST = 10;
    constexpr double STEP = 1.5;
    for (int i = 0; i < 12; ++i) keys.push_back({FIRST + STEP * i, "1C"});
    constexpr double TAB = FIRST + STEP * 11 + 6.5;
    keys.push_back({TAB, "0F"});
    for (int i = 0; i < 5; ++i) keys.push_back({TAB + 1.5 + i, "1C"});
    keys.push_back({TAB + 7, "1D+10p"});
    return keys;
}

// True when `seen` holds `want` in this order (other screens may come between).
bool in_order(const std::vector<int>& seen, const std::vector<int>& want) {
    auto at = seen.begin();
    for (const int w : want) {
        at = std::find(at, seen.end(), w);
        if (at == seen.end()) return false;
        ++at;
    }
    return true;
}

std::string joined(const std::vector<int>& v) {
    std::string out;
    for (const int n : v) {
        if (!out.empty()) out += ' ';
        out += std::to_string(n);
    }
    return out;
}

// ---- The bow as each card shows it.
// The bow window (the bow gun of loadout 0): the view's upper part x 32-287 down to row 55, then
// the lower edge's rows as the view copy of that station moves them.
constexpr int BOW_WINDOW_TOP = 12;
constexpr int BOW_WINDOW_BOTTOM = 75;
bool in_bow_window(int x, int y) {
    struct Run {
        int y0, y1, x0, x1;
    };
    static constexpr Run LOWER[] = {
        {56, 56, 32, 47},  {56, 56, 64, 255}, {56, 56, 272, 287}, {57, 57, 64, 255},  {58, 66, 72, 247},
        {67, 70, 88, 231}, {71, 71, 96, 103}, {71, 71, 112, 207}, {71, 71, 216, 223}, {72, 75, 112, 207},
    };
    if (y >= BOW_WINDOW_TOP && y <= 55) return x >= 32 && x <= 287;
    for (const Run& r : LOWER)
        if (y >= r.y0 && y <= r.y1 && x >= r.x0 && x <= r.x1) return true;
    return false;
}

// What a screen pixel looks like in a snapshot: its colour (0x00RRGGBB) on the 320-wide cards;
// on Hercules, where a screen pixel is two pixels lit or dark, 100h + the two bits (the left one
// high).
uint32_t look_at(const kit::Snapshot& shot, int x, int y) {
    if (shot.width == 320) return shot.at(x, y);
    const auto lit = [&](int hx) { return shot.at(hx, y * shot.height / 200) != 0 ? 1u : 0u; };
    return 0x100 | lit(2 * x) << 1 | lit(2 * x + 1);
}

// The game's sky (colour 9), water (12) and scenery (7 and 11) as each card shows them:
// - VGA: palette entry i of the game's palette, (i, 40 - i, 20) in 6 bits a component;
// - EGA: palette register i holds i, shown as the 16 colours' (i AND 7) OR ((i >> 1) AND 8):
//   9 blue, 12 red, 7 light grey, 11 cyan; the Tandy's registers take the same 16 colours;
// - CGA: the colours' low two bits, in the configuration's palette 1 (palette select 0 with the
//   intensity bit): 1 light green, 2 light red, 3 yellow;
// - Hercules: the same two bits as two pixels, lit for a one.
struct BowLook {
    uint32_t sky, water;
    std::vector<uint32_t> scenery;
};
BowLook bow_look(const std::string& card) {
    const auto vga = [](uint32_t i) {
        const auto widen = [](uint32_t v) { return v << 2 | v >> 4; };
        return widen(i) << 16 | widen(40 - i) << 8 | widen(20);
    };
    static_assert(kit::GAME_SKY == 9 && kit::GAME_WATER == 12);
    static_assert(kit::mission_sprite_colour(kit::MISSION_SCENERY[0].kind) == 7 &&
                  kit::mission_sprite_colour(kit::MISSION_SCENERY[1].kind) == 11);
    constexpr uint32_t BLUE = 0x0000AA, RED = 0xAA0000, LIGHT_GREY = 0xAAAAAA, CYAN = 0x00AAAA;
    if (card == "vga") return {vga(9), vga(12), {vga(7), vga(11)}};
    if (card == "ega" || card == "tandy") return {BLUE, RED, {LIGHT_GREY, CYAN}};
    if (card == "cga") return {0x55FF55, 0xFF5555, {0xFFFF55}};
    return {0x101, 0x102, {0x103}};
}

class EndToEnd : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("end-to-end-game");
        snaps_ = kit::temp_dir("end-to-end-snaps");
        // EGA and CGA run on a packed KN.EXE, the others on a plain one.
        const std::string card = GetParam();
        kit::write_game(dir_, {card == "ega" || card == "cga"});
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::remove_all(snaps_, ec);
    }
    kit::RunResult run(const std::vector<Key>& keys) {
        kit::RunResult r = kit::run_kestrun(
            {"--game-dir", dir_.string(), "--no-launcher", "--sound", "speaker", "--effects", "speaker", "--video", GetParam()},
            {"KN_KEYS=" + script(keys), "KN_SNAPSHOT_DIR=" + snaps_.string()});
        return r;
    }
    // Every run ends with the game's own exit, code 0, and no fatal end on its way.
    static void ended_well(const kit::RunResult& r) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("fatal:"), std::string::npos) << r.err;
    }
    fs::path dir_;
    fs::path snaps_;
};

TEST_P(EndToEnd, GunneryPractice) {
    const kit::RunResult r = run(practice_keys());
    ended_well(r);
    // The menu, then the mission's screens in the order of the keys, each up long enough for a
    // snapshot (one every 2 s) to catch it: the bow, the map, the report and the assignment (one
    // picture), the bow again (V) and the chase view, which draws no picture.
    const std::vector<int> seen = kit::markers_in(snaps_);
    EXPECT_TRUE(in_order(seen, {kit::SCREEN_MENU, kit::SCREEN_BOW, kit::SCREEN_MISSION_MAP, kit::SCREEN_REPORT,
                                kit::SCREEN_BOW, -1}))
        << joined(seen);
    ASSERT_FALSE(seen.empty()) << "no snapshot was taken";
    EXPECT_EQ(seen.back(), -1) << joined(seen);

    // The first bow snapshot shows, inside the bow window's shape, the sky, the water and a
    // scenery sprite standing whole: a column of at least 10 window rows in a scenery colour
    // (the scenery kinds are 10 and 12 rows tall; the units are 6 and the gun sights at most 9).
    const BowLook want = bow_look(GetParam());
    const kit::Snapshot* bow = nullptr;
    const std::vector<kit::Snapshot> shots = kit::snapshots_in(snaps_);
    for (const kit::Snapshot& shot : shots) {
        if (kit::read_marker(shot) != kit::SCREEN_BOW) continue;
        bow = &shot;
        break;
    }
    ASSERT_NE(bow, nullptr);
    int sky = 0;
    int water = 0;
    int tallest = 0;
    std::vector<int> run(320, 0);  // scenery-coloured rows in a row up to this one, per column
    for (int y = BOW_WINDOW_TOP; y <= BOW_WINDOW_BOTTOM; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool in = in_bow_window(x, y);
            const uint32_t look = in ? look_at(*bow, x, y) : 0;
            sky += in && look == want.sky;
            water += in && look == want.water;
            const bool scenery = in && std::find(want.scenery.begin(), want.scenery.end(), look) != want.scenery.end();
            run[static_cast<size_t>(x)] = scenery ? run[static_cast<size_t>(x)] + 1 : 0;
            tallest = std::max(tallest, run[static_cast<size_t>(x)]);
        }
    }
    EXPECT_GT(sky, 240);
    EXPECT_GT(water, 240);
    EXPECT_GE(tallest, 10);
}

TEST_P(EndToEnd, CareerTurn) {
    const kit::RunResult r = run(career_keys());
    ended_well(r);
    // The office of the name entry, the folders, the mission at the pilot station, the office
    // again for the debriefing and the next name entry.
    const std::vector<int> seen = kit::markers_in(snaps_);
    EXPECT_TRUE(in_order(seen, {kit::SCREEN_OFFICE, kit::SCREEN_FOLDER, kit::SCREEN_PILOT, kit::SCREEN_OFFICE}))
        << joined(seen);

    const kit::Bytes roster = kit::read_file(dir_ / "KNROSTER.DAT");
    ASSERT_EQ(roster.size(), kit::ROSTER_BYTES);
    EXPECT_EQ(roster[0] | roster[1] << 8, 1);
    const size_t at = kit::record_offset(0);
    EXPECT_EQ(kit::Bytes(roster.begin() + at, roster.begin() + at + 17), kit::roster_name("NOVAK"));
    EXPECT_EQ(roster[702], kit::roster_check(roster, kn::ROSTER_CHECK_CONSTANT));
}

// ---- Game time: on the host's virtual clock a run of a script takes the same course every time,
// however busy the machine is. Two runs of the start of a gunnery practice on EGA (the title's
// waits draw random numbers while they pump, the enemy's hits shake the screen) leave the same
// snapshots, file for file and byte for byte.
TEST(EndToEndGameTime, TwoRunsOfOneScriptLeaveTheSameSnapshots) {
    const fs::path dir = kit::temp_dir("game-time-game");
    kit::write_game(dir, {true});
    std::vector<Key> keys = title_cut_short(5);
    const std::vector<Key> rest = {{5.5, "49"}, {6, "49"}, {6.5, "1C"}, {8, "1Cp"}, {10, "1Cr"}, {13, "1D+10p"}};
    keys.insert(keys.end(), rest.begin(), rest.end());
    std::vector<std::vector<std::pair<std::string, kit::Bytes>>> runs;
    for (int run = 0; run < 2; ++run) {
        const fs::path snaps = kit::temp_dir("game-time-snaps");
        const kit::RunResult r =
            kit::run_kestrun({"--game-dir", dir.string(), "--no-launcher", "--sound", "speaker", "--effects", "speaker",
                              "--video", "ega"},
                             {"KN_KEYS=" + script(keys), "KN_SNAPSHOT_DIR=" + snaps.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::pair<std::string, kit::Bytes>> files;
        std::error_code ec;
        for (fs::directory_iterator it(snaps, ec), end; !ec && it != end; it.increment(ec))
            files.emplace_back(it->path().filename().string(), kit::read_file(it->path()));
        std::sort(files.begin(), files.end());
        runs.push_back(std::move(files));
        fs::remove_all(snaps, ec);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    // A snapshot every 2 s of the 13 s run.
    ASSERT_GE(runs[0].size(), 6u);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].first, runs[1][i].first);
        EXPECT_TRUE(runs[0][i].second == runs[1][i].second) << runs[0][i].first << " differs";
    }
}

// ---- The high-resolution view against the game's own through the same gunnery practice at VGA:
// with KN_VIEW_CHECK every 3D frame is captured, rendered again at 1x over the game's view window
// and compared with the game's own view; the summary printed at exit gives the share of equal
// pixels over the run and in its worst frame, and how many captures left the emulated memory
// changed. It proves that the render draws the game's picture (sky, band, water and marks, the
// terrain but on its edges, the gun window, the sprites near the game's) from captures that leave
// the game's memory as they found it. What is left is where the render's own rules for
// sprites stand a sprite: at the object's exact bearing and distance, centred by half its width,
// where the game takes its table bearing truncated to a pixel, a left edge whole heading steps left
// of it and a truncated depth byte, up to three columns and a row away (some 2.2 points); besides,
// near objects whose sprites the game cannot fit in its cache slots and so does not draw, and
// sprites cut by the window's left edge, which the game draws from an even column (a few hundredths
// of a point each).
TEST(EndToEndViewCheck, PracticeViewAtOneToOneIsTheGames) {
    const fs::path dir = kit::temp_dir("end-to-end-view");
    kit::write_game(dir, {false});
    const kit::RunResult r =
        kit::run_kestrun({"--game-dir", dir.string(), "--no-launcher", "--sound", "speaker", "--effects", "speaker",
                          "--video", "vga", "--view", "hires"},
                         {"KN_KEYS=" + script(practice_keys()), "KN_VIEW_CHECK=1"});
    std::error_code ec;
    fs::remove_all(dir, ec);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("fatal:"), std::string::npos) << r.err;
    // The summary is the last line of its form.
    const std::regex line(
        R"(view check: (\d+) frames, (\d+) pixels, (\d+\.\d+)% equal \(worst frame (\d+\.\d+)%\), memory changed by (\d+) captures)");
    std::smatch last;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line); it != std::sregex_iterator(); ++it) last = *it;
    ASSERT_FALSE(last.empty()) << r.out;
    // The bow and chase views are up some 19 s of game time, at 15 frames a second. In game time
    // every run gives the same figures: 290 frames, 97.779 % equal, the worst frame 96.486 %.
    EXPECT_GE(std::stoi(last[1]), 60) << last[0];
    EXPECT_GE(std::stod(last[3]), 97.3) << last[0];
    EXPECT_GE(std::stod(last[4]), 94.8) << last[0];
    EXPECT_EQ(last[5], "0") << last[0];
}

// ---- The game's river theatre played inside the test: a mission loaded from the kit's files
// with the river as its theatre, run pass by pass with no keys, watched from the mission-pass hook.
struct Watch {
    int passes = 0;
    int last_pass = 0;                // the mission is made to end at the top of this pass
    bool seen[std::size(kit::RIVER_UNITS)] = {};     // in the visible list
    bool alerted[std::size(kit::RIVER_UNITS)] = {};  // its state byte's alert bit
    unsigned single_kinds = 0;        // bit k: a single shot of kind k in flight
    unsigned salvo_kinds = 0;         // bit k: a salvo rocket of kind k in flight
    bool missile = false;             // the homing missile in flight from the launcher
    uint16_t launcher_x_min = 0xFFFF, launcher_x_max = 0;
    std::vector<std::pair<uint16_t, uint8_t>> route;  // the crew pilot's (cell, point), changes only
};
Watch g_watch;

uint16_t watch_pass(uint16_t w) {
    Watch& s = g_watch;
    ++s.passes;
    for (size_t i = 0; i < std::size(kit::RIVER_UNITS); ++i) {
        const uint16_t o = kit::RIVER_UNITS[i].object;
        for (uint16_t e = 0; e < kn::ds_visible_count.get(); ++e)
            if (kn::ds_visible_objects.word(e) == 2 * o) s.seen[i] = true;
        if ((kn::ds_object_type.word(o) >> 8) & 0x80) s.alerted[i] = true;
    }
    for (uint16_t k = 0; k < 16; ++k) {
        if (kn::ds_rd8(static_cast<uint16_t>(kn::ds_incoming_fire.off + k)) == 0) continue;
        (k < 8 ? s.single_kinds : s.salvo_kinds) |= 1u << (kn::ds_incoming_shots.get(k) >> 5);
    }
    const uint16_t launcher = kit::RIVER_UNITS[std::size(kit::RIVER_UNITS) - 1].object;
    if (kn::ds_missile_age.get() != 0 && kn::ds_launcher_object.get() == 2 * launcher) s.missile = true;
    s.launcher_x_min = std::min(s.launcher_x_min, kn::ds_object_x.word(launcher));
    s.launcher_x_max = std::max(s.launcher_x_max, kn::ds_object_x.word(launcher));
    const std::pair<uint16_t, uint8_t> at{kn::ds_route_cell.get(), kn::ds_route_point.get()};
    if (kn::ds_route_mode.get() == 1 && (s.route.empty() || s.route.back() != at)) s.route.push_back(at);
    if (s.passes == s.last_pass) {
        kn::ds_station.set(9);
        kn::ds_shown_station.set(9);
    }
    return w;
}

class RiverTheatre : public ::testing::Test {
protected:
    void SetUp() override { dir_ = kit::temp_dir("river"); }
    void TearDown() override {
        kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A mission of `theatre` at the bow, gunnery practice or a career's first mission, run for
    // `passes` passes.
    const Watch& run(uint16_t theatre, uint16_t practice, int passes) {
        kit::mission_machine(dir_);
        kit::install_river_files(dir_);
        kit::plant_river_tables();
        kit::effects_start();  // recorded, not sounded
        kn::ds_sfx_on.set(0);
        kn::ds_video_mode.set(19);
        kn::ds_theatre.set(theatre);
        kn::ds_mission.set(0);
        kn::ds_mission_id.set(practice != 0 ? 24 : static_cast<uint16_t>(theatre * 8));
        kn::ds_practice_mode.set(practice);
        kn::ds_station.set(2);
        kn::ds_loadout_bow.set(0);
        kn::ds_loadout_stern.set(1);
        kn::ds_loadout_midship.set(0);
        kn::ds_demo_mode.set(0);
        kn::ds_special_flag.set(0);
        g_watch = Watch{};
        g_watch.last_pass = passes;
        kn::host_set_mission_handlers(nullptr, watch_pass, nullptr);
        {
            const kit::VirtualClock clock;  // the frames' pacing passes at once
            kn::host_reset_clock();
            kn::mission_run();
        }
        kn::host_reset_clock();  // back on the platform's clock
        return g_watch;
    }
    fs::path dir_;
};

// Every unit comes into the visible list and is alerted; the units of kinds 1-7 fire (kind 5 its
// salvo), the launcher its missile, the unit of kind 0 never; the launcher patrols.
TEST_F(RiverTheatre, UnitsOfEveryWeaponKindSeeTheBoatAndFire) {
    struct Case {
        const char* name;
        uint16_t theatre, practice;
    };
    for (const Case& c : {Case{"gunnery practice", 3, 1}, Case{"career mission", 0, 0}}) {
        SCOPED_TRACE(c.name);
        const Watch& w = run(c.theatre, c.practice, 300);
        for (size_t i = 0; i < std::size(kit::RIVER_UNITS); ++i) {
            EXPECT_TRUE(w.seen[i]) << "unit " << i;
            EXPECT_TRUE(w.alerted[i]) << "unit " << i;
        }
        // Single shots of kinds 1-4, 6 and 7 (the launcher's are kind 2), a salvo of kind 5.
        EXPECT_EQ(w.single_kinds, 0xDEu);
        EXPECT_EQ(w.salvo_kinds, 1u << 5);
        EXPECT_TRUE(w.missile);
        EXPECT_GT(w.launcher_x_max, w.launcher_x_min);
    }
}

// In gunnery practice the crew pilot, ordered right at forks, follows the river north from the
// start cell into the fork's cell, takes the branch east at the fork and leaves through its exit
// into the bend's cell.
TEST_F(RiverTheatre, PracticeFollowsTheRiverThroughTheForkAndOut) {
    const Watch& w = run(3, 1, 1100);
    const uint16_t start = kit::river_cell(kit::RIVER_START_ROW, kit::RIVER_COLUMN);
    const uint16_t fork = kit::river_cell(kit::RIVER_FORK_ROW, kit::RIVER_COLUMN);
    const uint16_t bend = kit::river_cell(kit::RIVER_FORK_ROW, kit::RIVER_BRANCH_COLUMN);
    std::string seen;
    for (const auto& [cell, point] : w.route) seen += std::to_string(cell) + ":" + std::to_string(point) + " ";
    // The points in the order the pilot takes them: north down the point numbers, the branch up
    // them, the bend down again.
    const std::vector<std::pair<uint16_t, uint8_t>> want = {
        {start, 2}, {start, 1}, {start, 0}, {fork, 4}, {fork, 3}, {fork, kit::RIVER_FORK_POINT},
        {fork, 5}, {fork, 6}, {fork, kit::RIVER_BRANCH_EXIT_POINT}, {bend, 3}, {bend, 2}};
    ASSERT_GE(w.route.size(), want.size()) << seen;
    EXPECT_EQ(std::vector(w.route.begin(), w.route.begin() + static_cast<long>(want.size())), want) << seen;
}

INSTANTIATE_TEST_SUITE_P(Cards, EndToEnd, ::testing::Values("vga", "ega", "tandy", "cga", "hercules"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
