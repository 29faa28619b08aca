// The headquarters front end on VGA, run in-process on a virtual clock: a whole career turn from
// the name entry to the departure and, after the mission, the debriefing with the roster saved;
// the mission folder's exit on page 0; the map and specification folders; the outfitting.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/front_end.h"
#include "game/roster.h"
#include "game/shell.h"
#include "game/title.h"
#include "kit/career.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "kit/title.h"
#include "machine/addresses.h"
#include "machine/archive.h"

namespace {

namespace fs = std::filesystem;

constexpr int MODE = 19;
constexpr uint8_t ENTER = 13;
constexpr uint8_t F1 = 129;
constexpr uint8_t F2 = 130;
constexpr uint8_t F3 = 131;
constexpr uint8_t F4 = 132;
constexpr uint8_t KP7 = 145;
constexpr uint8_t KP8 = 146;
constexpr uint8_t KP4 = 148;
constexpr uint8_t KP6 = 150;
constexpr uint8_t KP2 = 152;

std::vector<uint16_t> g_states;
bool g_quit_at_name_entry = false;

// Records every new front-end state; with g_quit_at_name_entry, a name entry reached after a
// debriefing ends the program with code 0.
void watch_states(uint32_t) {
    const uint16_t s = kn::ds_hq_state.get();
    if (g_states.empty() || g_states.back() != s) g_states.push_back(s);
    if (g_quit_at_name_entry && s == 0 && g_states.size() > 1) std::exit(0);
}

uint8_t page_pixel(int p, int x, int y) { return kit::page_pixel(MODE, kn::ds_page_segments.word(static_cast<uint16_t>(p)), x, y); }

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("front-end");
        kit::career_machine(kn::Machine::vga, MODE, dir_);
        g_states.clear();
        g_quit_at_name_entry = false;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The theatre's files as the briefing leaves them, for folders tested on their own.
    static void briefed(uint16_t theatre, uint16_t open) {
        kn::ds_theatre.set(theatre);
        kn::ds_missions_open.set(open);
        kn::file_load_far(static_cast<uint16_t>(0x0AC6 + 16 * theatre), kn::ds_far_block_F5C6.get().plus(4700));
        kn::ds_far_block_F5CC.set(kn::ds_far_block_F5C6.get().plus(4700));
        kn::file_load_far(static_cast<uint16_t>(0x0ACE + 16 * theatre), kn::ds_far_block_F61A.get());
        kn::ds_pairs_EED0.set(300);
        kn::ds_pairs_F100.set(300);
        kn::file_load_far(0x0AB6, kn::ds_far_block_F5C6.get());
        kn::file_load_far(0x0ABE, kn::ds_far_block_F622.get());
        kn::ds_pairs_EEA4.set(300);
        kn::ds_pairs_F0FA.set(300);
    }
    fs::path dir_;
};

class FrontEndDeathTest : public FrontEnd {};

// A new commander's first turn: name entry (0), roster folder (1), briefing (4), mission folder
// (5), outfitting (9), departure (11); then after the mission the debriefing (12) saves the roster
// and the name entry (0) follows.
TEST_F(FrontEndDeathTest, ACareerTurnAndTheDebriefingThatSavesTheRoster) {
    kn::ds_hq_state.set(0);
    kit::keys_in_turn({'n', 'o', 'v', 'a', 'k', ENTER,  // the name: new
                       ENTER,                           // the new commander's speech
                       ENTER,                           // the roster folder: add
                       ENTER, ENTER,                    // the briefing's two pages
                       ENTER,                           // tick mission page 1
                       KP2, ENTER, ENTER, ENTER, ENTER, // outfitting: row 0 one line down, then each row
                       ENTER, ENTER},                   // the departure
                      60, watch_states);
    kn::front_end();
    EXPECT_EQ(g_states, (std::vector<uint16_t>{0, 1, 4, 5, 9, 11}));
    EXPECT_EQ(kn::ds_hq_state.get(), 12);
    EXPECT_EQ(kn::ds_hq_running.get(), 0);
    EXPECT_EQ(kn::ds_theatre.get(), 0);
    EXPECT_EQ(kn::ds_missions_open.get(), kit::open_missions(1));
    EXPECT_EQ(kn::ds_mission.get(), 1);
    EXPECT_EQ(kn::ds_mission_id.get(), 1);
    EXPECT_EQ(kn::ds_daylight.get(), 0);  // odd pages are night missions
    EXPECT_EQ(kit::read_ds(kn::ds_loadout.off, 4), (kit::Bytes{1, 1, 0, 1}));
    EXPECT_LE(kn::ds_sea_state.get(), 3);
    EXPECT_EQ(kn::ds_rd16(kn::ds_roster.off), 1);
    EXPECT_EQ(kn::ds_roster_current.get(), 0);

    // The mission came back a success: the next front end starts with the debriefing.
    kn::ds_end_reason.set(2);
    kn::ds_mission_result.set(3);
    kn::ds_friendly_hits.set(0);
    kn::ds_mission_counters.set_word(0, 0x0004);
    g_states.clear();
    g_quit_at_name_entry = true;
    EXPECT_EXIT(
        {
            kit::keys_in_turn(std::vector<uint8_t>(8, ENTER), 40, watch_states);
            kn::front_end();
        },
        ::testing::ExitedWithCode(0), "");
    kit::RosterRecord saved{"NOVAK", kit::promotion_of(1), kit::medal_bits_of(1), 0x0001, {}};
    saved.counters[0] = 0x0004;
    kit::Bytes want = kit::roster_file({saved}, -1, kn::ROSTER_CHECK_CONSTANT);
    const kit::Bytes got = kit::read_file(dir_ / "KNROSTER.DAT");
    ASSERT_EQ(got.size(), kit::ROSTER_BYTES);
    // The record's bytes as the roster update stored them: the name, rank, medals, successes and
    // counters; the byte after the counters is the mission's first counter's low byte.
    const size_t at = kit::record_offset(0);
    EXPECT_EQ(kit::Bytes(got.begin() + at, got.begin() + at + 17), kit::roster_name("NOVAK"));
    EXPECT_EQ(got[at + 20], kit::promotion_of(1));
    EXPECT_EQ(got[at + 21] | got[at + 22] << 8, kit::medal_bits_of(1));
    EXPECT_EQ(got[at + 23] | got[at + 24] << 8, 0x0001);
    EXPECT_EQ(got[at + 25] | got[at + 26] << 8, 0x0004);
    EXPECT_EQ(got[702], kit::roster_check(got, kn::ROSTER_CHECK_CONSTANT));
}

// A first state outside 0-12 starts at the name entry.
TEST_F(FrontEndDeathTest, AStrangeFirstStateStartsAtTheNameEntry) {
    kn::ds_hq_state.set(77);
    EXPECT_EXIT(
        {
            kit::keys_in_turn({F1}, 40, [](uint32_t) {
                if (kn::ds_hq_state.get() == 2) std::exit(0);
            });
            kn::front_end();
        },
        ::testing::ExitedWithCode(0), "");
}

// Enter on mission page 0 leaves the game (exit 0); on another page it ticks the mission, and the
// next pass opens the outfitting.
TEST_F(FrontEndDeathTest, EnterOnPageZeroEndsTheGame) {
    briefed(0, 3);
    kn::ds_mission.set(0);
    kn::ds_hq_state.set(5);
    kit::keys_in_turn({ENTER}, 10);
    EXPECT_EXIT(kn::mission_select(), ::testing::ExitedWithCode(0), "");

    kn::ds_mission.set(2);
    kn::ds_theatre.set(1);
    kit::keys_in_turn({ENTER}, 10);
    kn::mission_select();
    EXPECT_EQ(kn::ds_hq_state.get(), 9);
    EXPECT_EQ(kn::ds_mission_ticked.get(), 1);
    EXPECT_EQ(kn::ds_mission_id.get(), 10);
}

// The mission folder's pages wrap among the open ones.
TEST_F(FrontEnd, MissionPagesWrap) {
    briefed(2, 4);
    struct Case {
        uint16_t from;
        uint8_t key;
        uint16_t to;
    };
    for (const Case& c : {Case{3, KP6, 0}, Case{0, KP4, 3}, Case{1, KP7, 2}, Case{2, KP2, 1}}) {
        kn::ds_mission.set(c.from);
        kn::ds_mission_ticked.set(0);
        kn::ds_hq_state.set(5);
        kit::keys_in_turn({c.key, F2}, 4);
        kn::mission_select();
        EXPECT_EQ(kn::ds_mission.get(), c.to) << c.from;
        EXPECT_EQ(kn::ds_hq_state.get(), 6);
    }
}

// The map and specification folders answer keys though the menu before left its debounce set:
// they count it down, and a key that comes once it has run out counts.
TEST_F(FrontEnd, FoldersAnswerAfterAFirstPassEnter) {
    briefed(0, 3);
    kn::ds_mission.set(0);
    kn::ds_menu_debounce.set(2);
    kn::ds_hq_state.set(6);
    kit::keys_in_turn({F4}, 4);
    EXPECT_EQ(kn::assignment_map(5), 7);
    kn::ds_menu_debounce.set(2);
    kit::keys_in_turn({F2}, 4);
    EXPECT_EQ(kn::pbr_specs(5), 6);
    kn::ds_menu_debounce.set(2);
    kn::ds_hq_state.set(8);
    kit::keys_in_turn({F3}, 4);
    EXPECT_EQ(kn::assignment_map(9), 9);
}

// The map folder: the overview on page 0, the theatre's map on mission pages; between mission
// pages the folder is not drawn again (its label keeps the old digit); after the tick the keypad
// does nothing.
TEST_F(FrontEnd, MapFolder) {
    briefed(1, 4);
    kn::ds_mission.set(0);
    kn::ds_mission_ticked.set(0);
    kn::ds_hq_state.set(6);
    kit::keys_in_turn({KP6, KP6, F3}, 6);
    kn::assignment_map(5);
    EXPECT_EQ(kn::ds_mission.get(), 2);
    EXPECT_EQ(kn::ds_folder_label.byte(3), '2');  // drawn for page 1, kept for page 2
    EXPECT_EQ(kn::ds_map_shown.get(), 2);
    EXPECT_EQ(page_pixel(0, kit::THEATRE_MAP_MARK[0], kit::THEATRE_MAP_MARK[1]), kit::TITLE_MARK);

    kn::ds_mission.set(0);
    kn::ds_hq_state.set(8);
    kn::ds_mission_ticked.set(1);
    kit::keys_in_turn({KP6, F3}, 6);
    EXPECT_EQ(kn::assignment_map(9), 9);
    EXPECT_EQ(kn::ds_mission.get(), 0);
    EXPECT_EQ(kn::ds_folder_label.byte(3), '1');
    EXPECT_EQ(page_pixel(0, kit::OVERVIEW_MARK[0], kit::OVERVIEW_MARK[1]), kit::TITLE_MARK);
}

// The boat specification folder's pages run 0-12, 14, 16 and round again.
TEST_F(FrontEnd, BoatSpecificationFolderPagesCycle) {
    struct Case {
        uint8_t from;
        uint8_t key;
        uint8_t to;
    };
    for (const Case& c : {Case{11, KP6, 12}, Case{12, KP6, 14}, Case{14, KP8, 16}, Case{16, KP7, 0},
                          Case{0, KP4, 16}, Case{16, KP2, 14}, Case{14, KP4, 12}, Case{5, KP2, 4}}) {
        SCOPED_TRACE(testing::Message() << int{c.from} << " " << int{c.key});
        kn::ds_spec_page.set(c.from);
        kn::ds_hq_state.set(10);
        kit::keys_in_turn({c.key, F3}, 3);
        EXPECT_EQ(kn::pbr_specs(9), 9);
        EXPECT_EQ(kn::ds_spec_page.get(), c.to);
        EXPECT_EQ(kn::ds_folder_label.byte(3), '1' + c.to / 2);
    }
    // A picture page shows its picture: page 4's mark.
    kn::file_load_far(0x0A6D, kn::ds_far_block_F5BE.get());
    kn::ds_spec_page.set(4);
    kn::ds_hq_state.set(7);
    kit::keys_in_turn({F3}, 3);
    kn::pbr_specs(5);
    EXPECT_EQ(page_pixel(0, 40 + 5 * 4, 100), kit::TITLE_MARK);
    EXPECT_EQ(kn::ds_spec_pairs.get(), 10986);
}

// The outfitting: defaults once per front end, keypad 6 up and 4 down within the row's lines,
// Enter takes the line; leaving for the map and coming back resumes at the row.
TEST_F(FrontEnd, Outfitting) {
    kn::ds_outfit_started.set(0);
    kn::ds_daylight.set(1);
    kn::ds_hq_state.set(9);
    // Row 0: up at its top line does nothing, down twice, a third down stops at the bottom; Enter.
    // Row 1 starts a line down: up, Enter. Then F2 to the map.
    kit::keys_in_turn({KP6, KP4, KP4, KP4, ENTER, KP6, ENTER, F2}, 30);
    kn::outfitting();
    EXPECT_EQ(kn::ds_hq_state.get(), 8);
    EXPECT_EQ(kn::ds_outfit_row.get(), 2);
    EXPECT_EQ(kit::read_ds(kn::ds_loadout.off, 4), (kit::Bytes{2, 0, 0, 1}));
    // Back: the row goes on at 2, the defaults are not applied again.
    kn::ds_hq_state.set(9);
    kit::keys_in_turn({ENTER, KP4, ENTER}, 30);
    kn::outfitting();
    EXPECT_EQ(kn::ds_hq_state.get(), 11);
    EXPECT_EQ(kit::read_ds(kn::ds_loadout.off, 4), (kit::Bytes{2, 0, 0, 2}));
}

// Ends the front end once the mission folder opens (the loop then finds it no longer running).
void stop_at_the_mission_folder(uint32_t) {
    if (kn::ds_hq_state.get() != 5) return;
    kn::ds_hq_running.set(0);
    kn::ds_hq_state.set(11);
}

// The briefing opens the mission pages of the commander's rank from the image's tables, except
// that a high enough rank opens all 8: rank 5 in theatre 0, rank 9 in theatre 1, never in theatre
// 2. The digit in the briefing's text tells the count, and the folder opens on the last open page.
TEST_F(FrontEnd, TheBriefingOpensTheMissionsOfTheRank) {
    struct Case {
        uint16_t theatre;
        uint8_t rank;
        int open;
    };
    const Case cases[] = {
        {0, 4, kit::open_missions(4)}, {0, 5, 8},
        {1, 5, kit::open_missions(5)}, {1, 8, kit::open_missions(8)}, {1, 9, 8},
        {2, 11, kit::open_missions(11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "theatre " << c.theatre << ", rank " << int{c.rank});
        SetUp();
        kn::ds_theatre.set(c.theatre);
        kn::ds_commander_rank.set(c.rank);
        kn::ds_hq_state.set(4);
        // The briefing's two pages, well after the loading, which drops the keys that come before.
        kit::keys_in_turn({ENTER, ENTER}, 60, stop_at_the_mission_folder);
        kn::front_end();
        EXPECT_EQ(kn::ds_missions_open.get(), c.open);
        EXPECT_EQ(kn::ds_open_digit.get(), '0' + c.open);
        EXPECT_EQ(kn::ds_mission.get(), c.open - 1);
    }
}

// Hands F3 to the map folder in the pass that draws the markers with the blink counter at
// g_blink_at, so that the last markers drawn have known colours.
uint16_t g_blink_at = 0;
void leave_the_map_at_the_blink(uint32_t) {
    if (kn::ds_map_blink.get() == g_blink_at && kn::ds_kbd_char.get() == 0) kn::ds_kbd_char.set(F3);
}

// On a mission page the map folder blinks the mission's marker (8 rows) at its place from the
// marker table, 2 rows lower, and the boat: a pixel at (x / 64 + 24, 206 - q) with q the even
// part of the low byte of z / 64, and the boat's marker (7 rows) at (x / 64 + 21, 209 - q). The
// mission marker and the pixel take colour b AND 3, the boat's marker (b + 3) AND 3, b the
// counter, which each pass advances. Mission page 0 has no markers.
TEST_F(FrontEnd, MapFolderMarkers) {
    const kit::Bytes mission_marker = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    const kit::Bytes boat_marker = {0x18, 0x3C, 0x7E, 0xE7, 0x7E, 0x3C, 0x18};  // its row 3 spares the pixel
    struct Case {
        const char* name;
        uint16_t theatre, mission;
        uint16_t boat_x, boat_z;
        uint16_t blink;
        int marker_x, marker_y;  // the mission marker's pen (bottom row)
        int pixel_x, pixel_y;    // the boat's pixel; its marker's pen is 3 columns left and 3 rows lower
        uint8_t colour, boat_colour;
    };
    const Case cases[] = {
        {"theatre 1, page 2", 1, 2, 100 << 6, 0x175 << 6, 6, 120, 67, 124, 90, 2, 1},
        {"theatre 0, page 5", 0, 5, 200 << 6, 0x250 << 6, 7, 150, 62, 224, 126, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        briefed(c.theatre, 8);
        kit::plant_ds(kn::ds_mission_marker_bitmap, mission_marker);
        kit::plant_ds(kn::ds_boat_marker_bitmap, boat_marker);
        kn::ds_object_x.set_word(0, c.boat_x);
        kn::ds_object_z.set_word(0, c.boat_z);
        kn::ds_mission.set(c.mission);
        kn::ds_mission_ticked.set(0);
        kn::ds_map_blink.set(1);
        kn::ds_hq_state.set(6);
        g_blink_at = c.blink;
        kit::keys_in_turn({}, 1, leave_the_map_at_the_blink);
        EXPECT_EQ(kn::assignment_map(5), 5);
        EXPECT_EQ(kn::ds_map_blink.get(), c.blink + 1);
        // The markers' boxes: set bits in their colours, the rest the map's colour 0.
        auto box = [&](const kit::Bytes& bitmap, int pen_x, int pen_y, uint8_t colour) {
            for (int k = 0; k < static_cast<int>(bitmap.size()); ++k)
                for (int i = 0; i < 8; ++i) {
                    const int x = pen_x + i, y = pen_y - k;
                    const bool set = (bitmap[k] & (0x80 >> i)) != 0;
                    const uint8_t want = set ? colour : x == c.pixel_x && y == c.pixel_y ? c.colour : 0;
                    EXPECT_EQ(page_pixel(0, x, y), want) << x << "," << y;
                }
        };
        box(mission_marker, c.marker_x, c.marker_y, c.colour);
        box(boat_marker, c.pixel_x - 3, c.pixel_y + 3, c.boat_colour);
    }

    // Mission page 0: the counter stays and nothing is drawn over the overview.
    SetUp();
    briefed(1, 4);
    kn::ds_mission.set(0);
    kn::ds_map_blink.set(6);
    kn::ds_hq_state.set(6);
    kit::keys_in_turn({F3}, 6);
    EXPECT_EQ(kn::assignment_map(5), 5);
    EXPECT_EQ(kn::ds_map_blink.get(), 6);
}

// On Tandy and EGA the boat's data-sheet pictures (the picture pages of pbr_specs' folder) take
// logical colours 16-19 from four codes, 82h, 81h, 08h, 00h but where the page changes them: a
// code c below 16 is the value 17c + 200h, 80h is 208h, 81h is 278h and any other 27Fh. Each
// picture here shows 2 x 2 pixels of each of the four colours.
TEST_F(FrontEnd, BoatSheetPicturesColoursOnTandyAndEga) {
    struct Page {
        uint8_t page;
        uint16_t name;  // of its picture file
        kn::DsFar block;
        uint16_t runs;
        uint16_t values[4];  // of colours 16-19
    };
    const Page pages[] = {
        {0, 0x0A5B, kn::ds_far_block_F5E4, 7051, {0x277, 0x288, 0x278, 0x208}},
        {2, 0x0A64, kn::ds_tile_block, 11978, {0x27F, 0x278, 0x288, 0x208}},
        {4, 0x0A6D, kn::ds_far_block_F5BE, 10986, {0x27F, 0x278, 0x278, 0x208}},
        {6, 0x0A80, kn::ds_far_block_F5BA, 11498, {0x27F, 0x277, 0x288, 0x200}},
        {8, 0x0A89, kn::ds_far_block_F612, 5771, {0x277, 0x288, 0x208, 0x200}},
        {11, 0x0A92, kn::ds_far_block_F5C2, 11521, {0x27F, 0x278, 0x288, 0x200}},
    };
    constexpr int X = 60, Y = 60;  // colour 16 + i at x X + 4i and X + 4i + 1, rows Y and Y + 1
    struct Card {
        kn::Machine machine;
        int mode;
    };
    for (const Card card : {Card{kn::Machine::tandy, 9}, Card{kn::Machine::ega, 13}}) {
        kit::career_machine(card.machine, card.mode, dir_);
        for (const Page& p : pages) {
            SCOPED_TRACE(testing::Message() << "mode " << card.mode << ", page " << int{p.page});
            std::vector<std::array<int, 3>> extra;
            for (int i = 0; i < 4; ++i)
                for (int d = 0; d < 4; ++d) extra.push_back({X + 4 * i + d % 2, Y + d / 2, 16 + i});
            const kit::TitlePicture picture{"PAGE.PIC", p.runs, 32, 190, 256, 150, 40, 100, extra};
            kit::write_file(dir_ / "PAGE.PIC", kit::lzw_encode(kit::title_picture_runs(picture)));
            kit::plant_ds_string(p.name, "PAGE.PIC");
            kn::file_load_far(p.name, p.block.get());
            kn::ds_spec_page.set(p.page);
            kn::spec_sheet_draw(5);
            const uint16_t shown = kn::ds_page_segments.word(0);
            for (int i = 0; i < 4; ++i)
                for (int d = 0; d < 4; ++d) {
                    const int x = X + 4 * i + d % 2, y = Y + d / 2;
                    EXPECT_EQ(kit::page_pixel(card.mode, shown, x, y),
                              kit::picture_pixel_of_value(card.mode, p.values[i], x, y))
                        << "colour " << 16 + i << " at " << x << "," << y;
                }
        }
    }
}

}  // namespace
