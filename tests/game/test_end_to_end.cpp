// The whole game as a player runs it, on the kit's synthetic game folder, on every card: the
// title cut short, a gunnery practice at the bow with every view of the mission, and a career
// turn from the name entry to the debriefing and the roster's save; each ends with the game's own
// Ctrl+Q. The screens are told apart by the marker bands of their pictures in the snapshots.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/roster.h"
#include "kit/career.h"
#include "kit/game.h"
#include "kit/kit.h"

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
        out += (out.empty() ? "" : ",") + std::string(time) + ":" + k.codes;
    }
    return out;
}

// Space every half second until `until`: every wait of the title ends early.
std::vector<Key> title_cut_short(double until) {
    std::vector<Key> keys;
    for (double t = 0.5; t <= until; t += 0.5) keys.push_back({t, "39"});
    return keys;
}

// The menu comes up after 6 to 9 s here, and by 15.5 s on a machine at half the speed: keypad 9
// again and again until then picks gunnery practice (the menu forgets keys from before it), Enter
// starts it at the bow; a second pair serves a machine slower still (at the bow it turns the gun
// and fires). Then Enter held fires, keypad 4 and 6 turn the gun; the map (M), the damage report
// (/), the assignment (.), the bow again (V) and the chase view (,), each shown 3.5 s; the game's
// Ctrl+Q.
std::vector<Key> practice_keys() {
    std::vector<Key> keys = title_cut_short(8);
    for (double t = 8.5; t <= 15.5; t += 0.5) keys.push_back({t, "49"});
    const std::vector<Key> rest = {
        {16, "1C"},    {17.5, "49"}, {18, "1C"},   {20, "1Cp"},  {22, "1Cr"},   {22.5, "4Bp"},
        {24, "4Br"},   {24.5, "4Dp"}, {26, "4Dr"}, {27, "32"},   {30.5, "35"},  {34, "34"},
        {37.5, "2F"},  {41, "33"},   {44.5, "1D+10p"},
    };
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

// Enter until 15.5 s (the menu's first item is the career; the name entry takes no Enter before a
// character); the name NOVAK and Enter, the new commander's speech, the roster's note and Add; the
// briefing's two pages; Enter ticks mission page 1; the outfitting's four rows as they stand; the
// departure. Tab ends the mission at the pilot station; Enter through the debriefing's
// pages (the name entry then ignores them); the game's Ctrl+Q at the name entry.
std::vector<Key> career_keys() {
    std::vector<Key> keys = title_cut_short(8);
    for (double t = 8.5; t <= 15.5; t += 0.5) keys.push_back({t, "1C"});
    const std::vector<Key> name = {{17, "31"}, {17.5, "18"}, {18, "2F"}, {18.5, "1E"}, {19, "25"}};
    keys.insert(keys.end(), name.begin(), name.end());
    // Eleven Enters 1.75 s apart: the name, the speech, the note, Add, the briefing's two pages,
    // the tick, the four outfitting rows; one more for the departure.
    for (int i = 0; i < 12; ++i) keys.push_back({20.5 + 1.75 * i, "1C"});
    const std::vector<Key> rest = {
        {45, "0F"}, {48, "1C"}, {49.5, "1C"}, {51, "1C"}, {52.5, "1C"}, {54, "1C"}, {56, "1D+10p"},
    };
    keys.insert(keys.end(), rest.begin(), rest.end());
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
    for (const int n : v) out += (out.empty() ? "" : " ") + std::to_string(n);
    return out;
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
        EXPECT_EQ(r.err.find("is not built yet"), std::string::npos) << r.err;
    }
    fs::path dir_;
    fs::path snaps_;
};

TEST_P(EndToEnd, GunneryPractice) {
    const kit::RunResult r = run(practice_keys());
    ended_well(r);
    // The menu, then the mission's screens in the order of the keys, each up for 3.5 s (a snapshot
    // every 2 s catches each): the bow, the map, the report and the assignment (one picture), the
    // bow again (V) and the chase view, which draws no picture.
    const std::vector<int> seen = kit::markers_in(snaps_);
    EXPECT_TRUE(in_order(seen, {kit::SCREEN_MENU, kit::SCREEN_BOW, kit::SCREEN_MISSION_MAP, kit::SCREEN_REPORT,
                                kit::SCREEN_BOW, -1}))
        << joined(seen);
    EXPECT_EQ(seen.back(), -1) << joined(seen);

    // On VGA, the bow's window (x 40-279, rows 12-78) shows the game's sky and water colours.
    if (std::string(GetParam()) != "vga") return;
    const auto rgb = [](const uint8_t (&c)[3]) {
        const auto widen = [](uint8_t v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
        return widen(c[0]) << 16 | widen(c[1]) << 8 | widen(c[2]);
    };
    bool bow_seen = false;
    for (const kit::Snapshot& shot : kit::snapshots_in(snaps_)) {
        if (kit::read_marker(shot) != kit::SCREEN_BOW) continue;
        bow_seen = true;
        int sky = 0;
        int water = 0;
        for (int y = 12; y <= 78; ++y) {
            for (int x = 40; x <= 279; ++x) {
                sky += shot.at(x, y) == rgb(kit::GAME_SKY_RGB);
                water += shot.at(x, y) == rgb(kit::GAME_WATER_RGB);
            }
        }
        EXPECT_GT(sky, 240);
        EXPECT_GT(water, 240);
        break;
    }
    EXPECT_TRUE(bow_seen);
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
    EXPECT_EQ(roster[702], kit::roster_check(roster, kn::kRosterCheckConstant));
}

INSTANTIATE_TEST_SUITE_P(Cards, EndToEnd, ::testing::Values("vga", "ega", "tandy", "cga", "hercules"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
