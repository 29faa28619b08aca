// The station screens drawn from the kit's pictures: the panel positions each writes, the sight
// bitmaps captured from its picture, and the message shown; the view restore in the chase view.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/stations.h"
#include "graphics/pictures.h"
#include "host/host.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/stations.h"
#include "machine/addresses.h"
#include "machine/dos.h"

namespace {

constexpr int VGA = 19;
constexpr int EGA = 13;
// Handed to every screen routine. The view restore and the chase view screen must return it
// unchanged, and a nonzero value keeps a plain 0 result from passing.
constexpr uint16_t PASS_WORD = 0x2468;

// Colours of the sights on this card.
constexpr uint8_t ECAE = 21, ECAF = 22, ECB2 = 23, F106 = 24, F107 = 25, F108 = 26, F109 = 27, F10A = 28, EEA0 = 30;

// The frame hook is a plain function, so its count lives outside the fixture and SetUp has to zero
// it for each case.
int g_frames_drawn = 0;
void on_frame_drawn() { ++g_frames_drawn; }

// The parameter is the video mode, so each test runs once per card on memory that SetUp plants
// anew. TearDown removes the hook before lzw_free, so no later test counts frames here.
class StationScreen : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        mode_ = GetParam();
        kit::load_synthetic();
        pages_ = kit::plant_gfx_mode(mode_);
        kn::dos_heap_init();
        kit::plant_lzw_data();
        ASSERT_TRUE(kn::lzw_alloc());
        kit::plant_font();
        kit::plant_mission_tables();
        kit::plant_mission_scenery();
        kit::plant_panel_tables();
        kit::plant_needle_points();
        kit::plant_gauge_positions();
        kit::plant_helm_tables();
        kit::plant_frame_bitmaps();
        // Page 2 is the spare page, page 0 the draw page, and the chase view is off; the two chase
        // view tests switch it on after this.
        kn::ds_spare_page.set(2);
        kn::ds_no_third_page.set(0);
        kit::plant_copy_page(pages_, 2);
        kn::ds_draw_page.set(0);
        kn::ds_chase_on.set(0);
        kn::ds_time_compression.set(0);
        kn::ds_world_b_length.set(0);
        // One plant sets neighbouring bytes: ECAE at the offset given and ECAF right after it. The
        // five station colours below are laid out the same way.
        kit::plant_ds(kn::ds_gun_colour_ECAE.off, {ECAE, ECAF});
        kn::ds_gun_colour_ECB2.set(ECB2);
        kit::plant_ds(kn::ds_station_colours.off, {F106, F107, F108, F109, F10A});
        kn::ds_sight_capture_colour.set(EEA0);
        kn::ds_daylight.set(1);
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0));
        kit::plant_ds(kn::ds_switches.off, kit::Bytes(17, 0));
        g_frames_drawn = 0;
        kn::host_set_frame_hook(on_frame_drawn);
    }
    void TearDown() override {
        kn::host_set_frame_hook(nullptr);
        kn::lzw_free();
    }
    int mode_ = VGA;
    kit::GfxPages pages_;
};

// Item n owns two bytes of its position table, the row at 2n and the column at 2n + 1; switch 11
// is at bytes 22 and 23.
struct Place {
    bool is_switch;
    uint8_t item, row, column;  // column 0: hidden
};
// The point is the bottom left pixel; the bitmap covers 8 * bytes columns to the right and its
// rows upward. {152, 69, ECAE, 0xE9E2, 2, 25} reads columns 152-167 of rows 45-69 into 50 bytes.
struct Capture {
    int x, y;
    uint8_t colour;
    uint16_t bitmap;
    int bytes, rows;
};
struct ScreenCase {
    const char* what;
    uint16_t station, look;
    uint8_t bow, midship, stern;
    const char* message;
    std::vector<Place> places;
    std::vector<Capture> captures;
};

// Shared by the midship and stern cases. The bitmaps lie in pairs without a gap: 50 bytes from
// 0xE9E2 end where 0xEA14 begins, and 28 from 0xF2A4 where 0xF2C0 begins.
const std::vector<Capture> AFT = {{152, 69, ECAE, 0xE9E2, 2, 25}, {152, 69, F10A, 0xEA14, 2, 25},
                                  {152, 67, ECAF, 0xF2A4, 2, 14}, {152, 67, ECB2, 0xF2C0, 2, 14}};
// Works on a copy, so AFT stays the same for the next case. SCREENS calls this during its own
// initialisation, which is why AFT has to be defined above it.
std::vector<Capture> aft_and(std::vector<Capture> more) {
    std::vector<Capture> all = AFT;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// After the station and the look come the loadouts of bow, midship and stern. For the pilot, each
// look moves the panel by 13 columns: switch 11 stands at 36, 23 and 10 for left, ahead and right.
// An item that would leave the 40 columns is hidden, such as lamp 0, at 11 looking ahead and at 11
// - 13 looking right.
const ScreenCase SCREENS[] = {
    {"pilot looking left", 1, 0, 0, 0, 0, "M41",
     {{false, 0, 18, 24}, {false, 1, 18, 17}, {false, 2, 18, 20}, {true, 0, 18, 23}, {true, 1, 18, 16},
      {true, 2, 18, 21}, {true, 3, 0, 0}, {true, 4, 0, 0}, {true, 11, 24, 36}, {true, 12, 24, 17}},
     {}},
    {"pilot looking ahead", 1, 1, 0, 0, 0, "M41",
     {{false, 0, 18, 11}, {false, 1, 18, 4}, {false, 2, 18, 7}, {true, 0, 18, 10}, {true, 1, 18, 3},
      {true, 2, 18, 8}, {true, 3, 0, 0}, {true, 4, 0, 0}, {true, 11, 24, 23}, {true, 12, 24, 4}},
     {}},
    {"pilot looking right", 1, 2, 0, 0, 0, "M41",
     {{false, 0, 0, 0}, {false, 1, 0, 0}, {false, 2, 0, 0}, {true, 0, 0, 0}, {true, 1, 0, 0}, {true, 2, 0, 0},
      {true, 3, 16, 37}, {true, 4, 19, 37}, {true, 11, 24, 10}, {true, 12, 0, 0}},
     {}},
    {"bow gun, loadout 1", 2, 1, 1, 0, 0, "M42",
     {{false, 20, 14, 37}, {false, 21, 0, 0}, {false, 22, 14, 39}, {false, 23, 14, 34}, {true, 5, 15, 34},
      {true, 6, 15, 37}, {true, 7, 0, 0}, {true, 8, 15, 39}, {true, 11, 18, 37}, {true, 12, 18, 34}},
     {{168, 75, ECAE, 0xF5DC, 1, 3}, {168, 75, 0, 0xF5DF, 1, 3}, {144, 75, 0, 0xF0F4, 1, 4},
      {144, 75, ECAE, 0xF0F0, 1, 4}, {144, 71, ECAE, 0xE9E2, 4, 18}, {144, 71, F10A, 0xEA2A, 4, 18},
      {152, 71, ECB2, 0xF5E8, 2, 10}, {152, 71, ECAF, 0xF5FC, 2, 10}}},
    {"bow gun, loadout 0", 2, 1, 0, 0, 0, "M42",
     {{true, 11, 24, 21}, {true, 12, 24, 16}},
     {{56, 55, EEA0, 0xEE94, 1, 5},   {256, 55, EEA0, 0xECA9, 1, 5},  {88, 70, EEA0, 0xF0F0, 1, 4},
      {88, 70, F108, 0xF0F4, 1, 4},   {112, 75, F108, 0xE9FD, 3, 9},  {112, 75, F107, 0xE9E2, 3, 9},
      {112, 75, ECAE, 0xEA18, 3, 9},  {112, 59, ECAE, 0xEA69, 3, 9},  {112, 59, F107, 0xEA33, 3, 9},
      {112, 59, F108, 0xEA4E, 3, 9},  {224, 70, F108, 0xF5E0, 1, 4},  {224, 70, F107, 0xF5DC, 1, 4},
      {184, 75, F107, 0xF2A4, 3, 9},  {184, 75, F108, 0xF2BF, 3, 9},  {184, 75, ECAE, 0xF2DA, 3, 9},
      {184, 59, ECAE, 0xF32B, 3, 9},  {184, 59, F107, 0xF2F5, 3, 9},  {184, 59, F108, 0xF310, 3, 9},
      {128, 54, ECB2, 0xF5E8, 3, 7},  {128, 54, ECAF, 0xF5FD, 3, 7},  {168, 54, ECAF, 0xEEBB, 3, 7},
      {168, 54, ECB2, 0xEEA6, 3, 7}}},
    {"midship gun, loadout 0", 3, 1, 0, 0, 0, "M43", {{true, 11, 22, 36}, {true, 12, 22, 33}},
     aft_and({{168, 75, ECAE, 0xF3A2, 1, 4}, {168, 75, F107, 0xF3A6, 1, 4}, {144, 75, F107, 0xF5B4, 1, 6},
              {144, 75, ECAE, 0xF5AE, 1, 6}})},
    {"midship gun, loadout 1", 3, 1, 0, 1, 0, "M43", {{true, 11, 22, 35}, {true, 12, 22, 32}},
     aft_and({{176, 75, F108, 0xF3A2, 1, 5}, {136, 75, F107, 0xF5B3, 1, 5}, {136, 75, F106, 0xF5AE, 1, 5}})},
    {"midship gun, loadout 2", 3, 1, 0, 2, 0, "M43", {{true, 11, 22, 35}, {true, 12, 22, 32}},
     aft_and({{152, 69, F108, 0xF3A2, 2, 3}, {152, 69, F107, 0xF3A8, 2, 3}})},
    {"stern gun, loadout 1", 4, 1, 0, 0, 1, "M40", {{true, 11, 22, 35}, {true, 12, 22, 32}},
     aft_and({{152, 69, F108, 0xF3A2, 2, 3}, {152, 69, F107, 0xF3A8, 2, 3}})},
    {"stern gun, loadout 0", 4, 1, 0, 0, 0, "M40", {{true, 11, 22, 35}, {true, 12, 22, 32}},
     aft_and({{168, 69, ECAE, 0xF3A2, 1, 1}, {144, 69, ECAE, 0xF5AE, 1, 1}})},
};

// The bitmap a capture should read from the kit's picture: 1 where the pixel has its colour.
kit::Bytes expected_capture(const Capture& c) {
    kit::Bytes out;
    // The bottom row comes first: k = 0 reads row y, and each further row lies one higher in the
    // picture.
    for (int k = 0; k < c.rows; ++k)
        for (int b = 0; b < c.bytes; ++b) {
            uint8_t v = 0;
            // The leftmost pixel is bit 7. If only pixels 0 and 3 of the eight have the colour,
            // the byte is 0x80 | 0x10 = 0x90.
            for (int i = 0; i < 8; ++i)
                if (kit::station_picture_colour(c.x + 8 * b + i, c.y - k) == c.colour) v |= static_cast<uint8_t>(0x80 >> i);
            out.push_back(v);
        }
    return out;
}

TEST_P(StationScreen, PanelPositionsCapturedSightsAndTheMessage) {
    for (const ScreenCase& c : SCREENS) {
        SCOPED_TRACE(c.what);
        // The framework has run SetUp once only, so each case repeats it; otherwise positions and
        // bitmaps of the case before could satisfy the checks.
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_shown_station.set(c.station);
        kn::ds_pilot_look.set(c.look);
        // The bytes in memory run bow, a second one left 0, stern, midship, which is not the order
        // of the fields in ScreenCase.
        kit::plant_ds(kn::ds_loadout.off, {c.bow, 0, c.stern, c.midship});
        kit::plant_station_pictures(c.station == 2 ? 79 : 87);
        for (const Place& p : c.places) {
            const kn::DsBlock& t = p.is_switch ? kn::ds_switch_positions : kn::ds_lamp_positions;
            // Both bytes start at 0x77, a value no case expects. A hidden item's column 0
            // therefore has to be written by the screen and cannot be left over from zeroed
            // memory.
            t.set_byte(static_cast<uint16_t>(2 * p.item), 0x77);
            t.set_byte(static_cast<uint16_t>(2 * p.item + 1), 0x77);
        }
        uint16_t r = 0;
        switch (c.station) {
        case 1: r = kn::pilot_screen(PASS_WORD); break;
        case 2: r = kn::bow_screen(PASS_WORD); break;
        case 3: r = kn::midship_screen(PASS_WORD); break;
        default: r = kn::stern_screen(PASS_WORD); break;
        }
        (void)r;
        for (const Place& p : c.places) {
            SCOPED_TRACE(testing::Message() << (p.is_switch ? "switch " : "lamp ") << int(p.item));
            const kn::DsBlock& t = p.is_switch ? kn::ds_switch_positions : kn::ds_lamp_positions;
            EXPECT_EQ(t.byte(static_cast<uint16_t>(2 * p.item + 1)), p.column);
            // Column 0 alone hides an item, so its row is left unchecked.
            if (p.column != 0) {
                EXPECT_EQ(t.byte(static_cast<uint16_t>(2 * p.item)), p.row);
            }
        }
        // The bitmaps and the message are compared on VGA only; on EGA the case still checks the
        // positions, the frame count and the draw page.
        if (mode_ == VGA) {
            for (const Capture& cap : c.captures) {
                SCOPED_TRACE(testing::Message() << std::hex << cap.bitmap);
                EXPECT_EQ(kit::read_ds(cap.bitmap, static_cast<size_t>(cap.bytes * cap.rows)), expected_capture(cap));
            }
            EXPECT_EQ(kit::text_at(VGA, pages_.seg[0], kit::MESSAGE_ROW, 6, 3, 15), c.message);
        }
        // A station screen composes exactly one frame, unlike the two chase view tests below,
        // which expect none.
        EXPECT_EQ(g_frames_drawn, 1);
        EXPECT_EQ(kn::ds_draw_page.get(), 0);
    }
}

// The station is a valid gun, so it is the chase flag that has to keep the restore from composing
// a frame.
TEST_P(StationScreen, ViewRestoreInTheChaseViewComposesNoFrame) {
    kn::ds_station.set(2);
    kn::ds_chase_on.set(1);
    EXPECT_EQ(kn::view_restore(PASS_WORD), PASS_WORD);
    EXPECT_EQ(g_frames_drawn, 0);
    EXPECT_EQ(kn::ds_draw_page.get(), 0);
}

TEST_P(StationScreen, ChaseViewScreenTextsOnPage0) {
    kn::ds_station.set(2);
    kn::ds_chase_on.set(1);
    kn::ds_shown_station.set(7);  // from a full screen: the message line is cleared and message 37 shown
    kn::ds_message_row.set(0);    // the chase view's message line is the top band
    // The two records are planted back to back as one block. Text rows are 8 pixels high, so rows
    // 3 and 5 are looked for at pixel rows 24 and 40.
    kit::Bytes texts = kit::text_record(2, 3, "AB", 0xAA);
    const kit::Bytes second = kit::text_record(2, 5, "CD", 0xAA);
    texts.insert(texts.end(), second.begin(), second.end());
    kit::plant_ds(kn::ds_chase_texts, texts);
    kit::plant_ds(kn::ds_chase_stats, {0, 0});
    EXPECT_EQ(kn::chase_view_screen(PASS_WORD), PASS_WORD);
    EXPECT_EQ(kit::text_at(mode_, pages_.seg[0], 0, 6, 3, 15), "M37");
    EXPECT_EQ(kit::text_at(mode_, pages_.seg[0], 24, 2, 2, 4), "AB");
    EXPECT_EQ(kit::text_at(mode_, pages_.seg[0], 40, 2, 2, 15), "CD");
    EXPECT_EQ(g_frames_drawn, 0);
}

// The generator names the runs VGA and EGA instead of by index, so a failure tells its card.
INSTANTIATE_TEST_SUITE_P(Cards, StationScreen, ::testing::Values(VGA, EGA),
                         [](const auto& info) { return info.param == VGA ? std::string("VGA") : std::string("EGA"); });

}  // namespace
