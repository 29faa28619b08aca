// The commander's screens on VGA: the name entry's rules, known and new commanders, the roster
// folder (add, replace, the 14th commander), the personnel pages, the statistics printer, the
// debriefing and the roster update.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/roster.h"
#include "game/title.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "kit/career.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "machine/addresses.h"

namespace {

namespace fs = std::filesystem;

constexpr int MODE = 19;
constexpr uint8_t ENTER = 13;
constexpr uint8_t BACKSPACE = 8;
constexpr uint8_t F1 = 129;
constexpr uint8_t KP8 = 146;  // forward in the pages, up in the menus
constexpr uint8_t KP2 = 152;  // back in the pages, down in the menus
constexpr uint8_t KP1 = 151;

// Names made of letters that are no global keys (E and S toggle the engine and the sound).
std::vector<kit::RosterRecord> records(int n, uint8_t rank = 3) {
    std::vector<kit::RosterRecord> out;
    for (int r = 0; r < n; ++r) out.push_back({"CMDR" + std::to_string(r), rank, 0, 0, {}});
    return out;
}

uint8_t record_byte(int r, size_t i) { return kn::ds_roster.byte(static_cast<uint16_t>(kit::record_offset(r) + i)); }
kit::Bytes record_name(int r) { return kit::read_ds(static_cast<uint16_t>(kn::ds_roster.off + kit::record_offset(r)), 17); }

class Career : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("career");
        kit::career_machine(kn::Machine::vga, MODE, dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static void roster(const std::vector<kit::RosterRecord>& recs, int count = -1) {
        kit::plant_ds(kn::ds_roster.off, kit::roster_file(recs, count, kn::ROSTER_CHECK_CONSTANT));
    }
    static void typed(const std::string& name) { kit::plant_ds(kn::ds_typed_name.off, kit::roster_name(name)); }
    static std::string typed_name() {
        const kit::Bytes b = kit::read_ds(kn::ds_typed_name.off, 17);
        return std::string(b.begin(), b.end());
    }
    // Text cell (row, column) of page `p` shows `code` in fg on bg.
    static bool cell_is(int p, int row, int column, uint8_t code, uint8_t fg, uint8_t bg) {
        const uint16_t seg = kn::ds_page_segments.word(static_cast<uint16_t>(p));
        for (int k = 0; k < 8; ++k) {
            const uint8_t bits = kit::font_row(code, k);
            for (int i = 0; i < 8; ++i) {
                const uint8_t want = (bits >> (7 - i)) & 1 ? fg : bg;
                if (kit::page_pixel(MODE, seg, 8 * column + i, 8 * row + 7 - k) != want) return false;
            }
        }
        return true;
    }
    fs::path dir_;
};

// Typing: letters and digits (lower case made upper), a space only after the first character, at
// most 17 characters; Backspace takes the last one back, not below none. F1 leaves for state 2.
TEST_F(Career, NameEntryRules) {
    struct Case {
        std::vector<uint8_t> keys;
        std::string name;
    };
    const Case cases[] = {
        {{' ', 'k', 'u', BACKSPACE, 'h', ' ', '7', F1}, "KH 7"},
        {{BACKSPACE, 'x', F1}, "X"},
        {{'a', '-', '.', 'b', F1}, "AB"},
        {std::vector<uint8_t>(18, 'z'), ""},
    };
    for (Case c : cases) {
        SetUp();
        if (c.name.empty()) {
            c.keys.push_back(F1);
            c.name = std::string(17, 'Z');
        }
        SCOPED_TRACE(c.name);
        kn::ds_hq_state.set(0);
        kit::keys_in_turn(c.keys, 3);
        kn::name_entry();
        EXPECT_EQ(kn::ds_hq_state.get(), 2);
        std::string want = c.name;
        want.resize(17, ' ');
        EXPECT_EQ(typed_name(), want);
        TearDown();
    }
    // The characters stand at text row 19 from column 4, in 0 on 7.
    SetUp();
    kit::keys_in_turn({'q', F1}, 3);
    kn::name_entry();
    EXPECT_TRUE(cell_is(0, 19, 4, 'Q', 0, 7));
}

// A known name loads that commander; his rank decides the theatres: below 5 none (theatre 0),
// 5-8 two, 9 and above three, the menu's cursor starting on the last.
TEST_F(Career, KnownCommandersAndTheirTheatres) {
    struct Case {
        uint8_t rank;
        uint16_t theatre;
    };
    for (const Case& c : {Case{4, 0}, Case{5, 1}, Case{8, 1}, Case{9, 2}, Case{12, 2}}) {
        SCOPED_TRACE(int{c.rank});
        SetUp();
        std::vector<kit::RosterRecord> recs = records(3);
        recs[1] = {"KUHN", c.rank, 0x0030, 0x0042, {}};
        recs[1].counters[5] = 0x0777;
        roster(recs);
        kn::ds_theatre.set(7);
        kn::ds_hq_state.set(0);
        kit::keys_in_turn({'k', 'u', 'h', 'n', ENTER, ENTER}, 4);
        kn::name_entry();
        EXPECT_EQ(kn::ds_hq_state.get(), 4);
        EXPECT_EQ(kn::ds_roster_current.get(), 1);
        EXPECT_EQ(kn::ds_commander_rank.get(), c.rank);
        EXPECT_EQ(kn::ds_commander_medals.get(), 0x0030);
        EXPECT_EQ(kn::ds_commander_successes.get(), 0x0042);
        EXPECT_EQ(kn::ds_career_counters.word(5), 0x0777);
        EXPECT_EQ(kn::ds_theatre.get(), c.theatre);
        EXPECT_EQ(kn::ds_special_flag.get(), 0);
        EXPECT_EQ(kn::ds_face_state.get(), 2);
        TearDown();
    }
}

// A new name: rank 1, cleared statistics, the roster folder next; the special name sets the flag.
TEST_F(Career, NewCommander) {
    roster(records(2));
    kit::plant_ds(kn::ds_commander.off, kit::Bytes(29, 0x11));
    kit::keys_in_turn({'q', 'u', 'i', 'r', 'k', ENTER, ENTER}, 4);
    kn::name_entry();
    EXPECT_EQ(kn::ds_hq_state.get(), 1);
    EXPECT_EQ(kn::ds_commander_rank.get(), 1);
    EXPECT_EQ(kit::read_ds(static_cast<uint16_t>(kn::ds_commander.off + 1), 28), kit::Bytes(28, 0));
    EXPECT_EQ(kn::ds_special_flag.get(), 1);
    EXPECT_EQ(kn::ds_theatre.get(), 0);
}

// The roster folder: add appends (the 14th commander replaces record 12), replace takes the record
// chosen (at or beyond the count it appends); F1 goes to the personnel files, item 2 back to the
// name entry. The new record holds the typed name, the rank and cleared statistics.
TEST_F(Career, RosterFolder) {
    struct Case {
        const char* what;
        int count;
        std::vector<uint8_t> keys;
        uint16_t state;
        int record;
        int count_after;
    };
    const Case cases[] = {
        {"add", 2, {ENTER}, 4, 2, 3},
        {"add a 14th", 13, {ENTER}, 4, 12, 13},
        {"replace record 1", 3, {KP2, ENTER, KP2, ENTER}, 4, 1, 3},
        {"replace beyond the count", 2, {KP2, ENTER, KP2, KP2, KP2, KP2, ENTER}, 4, 2, 3},
        {"F1", 2, {F1}, 3, -1, 2},
        {"back to the name", 2, {KP2, KP2, ENTER}, 0, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        roster(records(c.count, 6));
        typed("NOVAK");
        kn::ds_commander_rank.set(1);
        kn::ds_commander_medals.set(0x00FF);
        kn::ds_hq_state.set(1);
        kit::keys_in_turn(c.keys, 24);
        kn::roster_edit();
        EXPECT_EQ(kn::ds_hq_state.get(), c.state);
        EXPECT_EQ(kn::ds_rd16(kn::ds_roster.off), c.count_after);
        if (c.record >= 0) {
            EXPECT_EQ(kn::ds_roster_current.get(), c.record);
            EXPECT_EQ(record_name(c.record), kit::roster_name("NOVAK"));
            EXPECT_EQ(record_byte(c.record, 20), 1);
            for (size_t i = 21; i < 50; ++i) ASSERT_EQ(record_byte(c.record, i), 0) << i;
            EXPECT_EQ(kn::ds_commander_medals.get(), 0);  // no statistics of another commander
            if (c.record != 12 || c.count != 13) {
                for (int r = 0; r < c.count_after; ++r) {
                    if (r != c.record) {
                        EXPECT_EQ(record_name(r), kit::roster_name("CMDR" + std::to_string(r)));
                    }
                }
            }
        }
        TearDown();
    }
}

// The personnel pages wrap both ways; F1 keeps the page for the next visit; with no record in use
// they stay on record 0.
TEST_F(Career, PersonnelPagesWrap) {
    std::vector<kit::RosterRecord> recs = records(3);
    recs[2].rank = 9;
    recs[2].medals = 0x0005;
    struct Case {
        int count;
        std::vector<uint8_t> keys;
        uint16_t last;
    };
    for (const Case& c : {Case{3, {KP1, F1}, 2}, Case{3, {KP1, KP8, KP8, F1}, 1}, Case{3, {KP8, KP8, KP8, F1}, 0},
                          Case{0, {KP1, KP8, F1}, 0}}) {
        SetUp();
        roster(recs, c.count);
        kn::ds_last_personnel.set(0);
        kn::ds_hq_state.set(3);
        kit::keys_in_turn(c.keys, 4);
        EXPECT_EQ(kn::personnel_files(1), 0);
        EXPECT_EQ(kn::ds_hq_state.get(), 1);
        EXPECT_EQ(kn::ds_last_personnel.get(), c.last);
        EXPECT_EQ(kn::ds_personnel_rank.get(), recs[c.last].rank);
        TearDown();
    }
}

// Statistics print as four characters, leading zeros blank down to the units.
TEST_F(Career, BcdStatisticsBlankLeadingZeros) {
    const uint16_t values[] = {0x0000, 0x0007, 0x0010, 0x0305, 0x1000, 0x9999};
    const char* shown[] = {"   0", "   7", "  10", " 305", "1000", "9999"};
    constexpr uint16_t LIST = 0x5000;
    constexpr uint16_t POSITIONS = 0x5100;
    constexpr uint16_t VALUES = 0x5200;
    for (uint16_t k = 0; k < 6; ++k) {
        kit::plant_ds_word(static_cast<uint16_t>(VALUES + 2 * k), values[k]);
        kit::plant_ds_word(static_cast<uint16_t>(LIST + 2 * k), static_cast<uint16_t>(VALUES + 2 * k));
        kit::plant_ds(static_cast<uint16_t>(POSITIONS + 2 * k), {static_cast<uint8_t>(3 + 5 * k), 12});
    }
    kit::plant_ds_word(LIST + 12, 0);
    kit::plant_ds(static_cast<uint16_t>(POSITIONS + 12), {30, 20});
    kn::draw_page_select(0);
    kn::text_set_colours(15, 0);
    kn::bcd_stats_print(LIST, POSITIONS);
    for (int k = 0; k < 6; ++k) {
        for (int d = 0; d < 4; ++d) {
            EXPECT_TRUE(cell_is(0, 12, 3 + 5 * k + d, static_cast<uint8_t>(shown[k][d]), 15, 0)) << k << " " << d;
        }
    }
    EXPECT_FALSE(cell_is(0, 20, 30, ' ', 15, 0));  // the list ends at its 0 word
}

// The debriefing by how the mission ended: success adds a successful mission, promotes (never
// down) and awards the mission's medal once; more than five friendly objects hit dismiss the
// commander (rank 1, no medals).
TEST_F(Career, Debriefing) {
    struct Case {
        const char* what;
        uint8_t end_reason, result, friendly;
        uint8_t rank;
        uint16_t medals;
        uint8_t rank_after;
        uint16_t medals_after;
        uint16_t successes_after;
        uint16_t face;
    };
    // Mission id 9: promotes to rank 4, medal bit 1 (2).
    const Case cases[] = {
        {"success, promoted and decorated", 2, 3, 0, 2, 0x0001, 4, 0x0003, 0x0010, 2},
        {"success, rank already higher", 2, 4, 0, 7, 0x0000, 7, 0x0002, 0x0010, 3},
        {"success, medal held", 3, 5, 5, 2, 0x0002, 4, 0x0002, 0x0010, 4},
        {"result above 5 counts as 5", 2, 9, 0, 2, 0x0000, 4, 0x0002, 0x0010, 4},
        {"partial result", 2, 2, 0, 2, 0x0000, 2, 0x0000, 0x0009, 1},
        {"boat lost", 1, 4, 0, 2, 0x0001, 2, 0x0001, 0x0009, 3},
        {"dismissed", 2, 4, 6, 9, 0x00FF, 1, 0x0000, 0x0009, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kn::ds_end_reason.set(c.end_reason);
        kn::ds_mission_result.set(c.result);
        kn::ds_friendly_hits.set(c.friendly);
        kn::ds_commander_rank.set(c.rank);
        kn::ds_commander_medals.set(c.medals);
        kn::ds_commander_successes.set(0x0009);
        kn::ds_mission_hours.set(0);
        kn::ds_theatre.set(1);
        kn::ds_mission.set(1);
        kn::ds_mission_id.set(9);
        kit::keys_in_turn({ENTER, ENTER, ENTER, ENTER}, 4);
        kn::debrief();
        EXPECT_EQ(kn::ds_commander_rank.get(), c.rank_after);
        EXPECT_EQ(kn::ds_commander_medals.get(), c.medals_after);
        EXPECT_EQ(kn::ds_commander_successes.get(), c.successes_after);
        EXPECT_EQ(kn::ds_face_state.get(), c.face);
        EXPECT_EQ(kn::ds_mission_hours.get(), 1);
        TearDown();
    }
}

// The roster update adds each mission counter to the career counter (at most 9999) and stores
// the commander's 30 bytes in his record.
TEST_F(Career, RosterUpdateAddsAndSaturates) {
    roster(records(4));
    kn::ds_roster_current.set(2);
    const uint16_t career[12] = {0x0001, 0x9990, 0x9999, 0x0500, 0, 0, 0, 0, 0, 0, 0, 0x1234};
    const uint16_t mission[12] = {0x0002, 0x0015, 0x0001, 0x0500, 0, 0, 0, 0, 0, 0, 0x0003, 0x8765};
    const uint16_t sum[12] = {0x0003, 0x9999, 0x9999, 0x1000, 0, 0, 0, 0, 0, 0, 0x0003, 0x9999};
    for (uint16_t i = 0; i < 12; ++i) {
        kn::ds_career_counters.set_word(i, career[i]);
        kn::ds_mission_counters.set_word(i, mission[i]);
    }
    kn::ds_commander_rank.set(5);
    kn::ds_commander_medals.set(0x0101);
    kit::keys_in_turn({ENTER}, 4);
    kn::roster_update();
    for (uint16_t i = 0; i < 12; ++i) EXPECT_EQ(kn::ds_career_counters.word(i), sum[i]) << i;
    EXPECT_EQ(kit::read_ds(static_cast<uint16_t>(kn::ds_roster.off + kit::record_offset(2) + 20), 30),
              kit::read_ds(kn::ds_commander.off, 30));
    EXPECT_EQ(record_byte(2, 20), 5);
    EXPECT_EQ(record_name(2), kit::roster_name("CMDR2"));
}

}  // namespace
