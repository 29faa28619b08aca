// The composition of the stations' frames: the band above the windows, the gun stations' sights
// over the rendered view, the muzzle flashes, and the view restore in the chase view.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/stations.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/stations.h"
#include "machine/addresses.h"

namespace {

constexpr int VGA = 19;
constexpr uint16_t PASS_WORD = 0x4242;
constexpr uint8_t RENDER = 0xEE;  // the rendered view: no colour any sight is drawn in

// The two pages get different gradients, so a copy from the wrong page or shifted by a pixel shows
// up as a difference. The sums wrap at 256: at (40, 10) page 0 holds 270 - 256 = 14 and page 1
// holds 391 - 256 = 135.
uint8_t page0_colour(int x, int y) { return static_cast<uint8_t>(x * 3 + y * 5 + 100); }
uint8_t page1_colour(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 11 + 1); }

// The colours of the sights (per card at mission start).
constexpr uint8_t ECAE = 21, ECAF = 22, ECB2 = 23, F106 = 24, F107 = 25, F108 = 26, F109 = 27, F10A = 28, EEA1 = 29;

// Every sight bitmap of the stations, with the firing versions: cleared before each case.
struct Range {
    uint16_t off, size;
};
// The two ranges of 0xA2 = 162 bytes hold two sets of three 27-byte bitmaps for the bow gun's
// loadout 0. The firing set follows the normal one, which is why SIGHTS adds 81 to reach it.
constexpr Range SIGHT_BITMAPS[] = {{0xE9E2, 0xA2}, {0xECA9, 5},  {0xEE94, 5},  {0xEEA6, 42}, {0xF0F0, 8},
                                   {0xF2A4, 0xA2}, {0xF3A2, 12}, {0xF5AE, 12}, {0xF5DC, 8},  {0xF5E8, 42}};

// A mission frame on VGA: page 1 the rendered view, page 0 shown, page 2 the spare page.
class Composition : public ::testing::Test {
protected:
    // The tests call this again for each case, since a present changes the pages and the band
    // bytes that the next case starts from.
    void SetUp() override {
        kit::load_synthetic();
        pages_ = kit::plant_gfx_mode(VGA);
        kit::write_page(VGA, pages_.seg[0], kit::pattern_map(VGA, page0_colour));
        kit::write_page(VGA, pages_.seg[1], kit::pattern_map(VGA, page1_colour));
        kn::ds_spare_page.set(2);
        kn::ds_no_third_page.set(0);
        kn::ds_draw_page.set(0);
        kn::ds_chase_on.set(0);
        kit::plant_frame_bitmaps();
        // This has to follow plant_frame_bitmaps, so that the sights end up empty whatever was
        // planted there. A test then sees only the bitmap it sets itself.
        for (const Range& r : SIGHT_BITMAPS) kit::plant_ds(r.off, kit::Bytes(r.size, 0));
        kit::plant_ds(kn::ds_gun_colour_ECAE.off, {ECAE, ECAF});
        kn::ds_gun_colour_ECB2.set(ECB2);
        kit::plant_ds(kn::ds_station_colours.off, {F106, F107, F108, F109, F10A});
        kn::ds_midship_sight_colour.set(EEA1);
        kit::plant_ds(kn::ds_heading.off, {0x10, 0x70, 0xF0, 0xF0});
        // A timer or latch left set by the case before would add a flash to the next one, so all
        // eight bytes go back to 0.
        for (uint16_t off : {kn::ds_flash_midship.off, kn::ds_flash_bow_1.off, kn::ds_flash_bow_2.off,
                             kn::ds_flash_stern.off, kn::ds_flash_latch_stern.off, kn::ds_flash_latch_midship.off,
                             kn::ds_flash_latch_stern_old.off, kn::ds_flash_latch_midship_old.off})
            kn::ds_wr8(off, 0);
        kn::ds_step_counter.set(0);
        kit::plant_ds(kn::ds_loadout.off, {0, 0, 0, 0});
        // With 70 in both bytes the bow gun gets no band, as 70 + 64 = 134 is past its last source
        // row. Midship and stern limit the top to 33 and do copy one, from row 97, to the
        // destination page.
        kn::ds_view_band_top.set(70);
        kn::ds_view_band_previous.set(70);
    }
    // Reads the whole page into a map of its own, so a copy taken before the present can be
    // compared with the page after it.
    kit::PixelMap page(int p) const { return kit::read_page(VGA, pages_.seg[p]); }
    kit::GfxPages pages_;
};

// Models a block copy with all bounds inclusive. dx is the left column of the destination but dy
// its bottom row: rows 48-60 with dy 119 land on rows 107-119.
void copy_model(kit::PixelMap& to, const kit::PixelMap& from, int x1, int x2, int y1, int y2, int dx, int dy) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) to.at(dx + x - x1, dy - (y2 - y)) = from.at(x, y);
}
// The rows y1-y2 of the pages agree.
std::string rows_diff(const kit::PixelMap& got, const kit::PixelMap& want, int y1, int y2) {
    // Only the chosen rows are filled in, the same ones in both maps, so differences outside them
    // cannot show. An empty result means that the rows agree.
    kit::PixelMap a, b;
    for (int y = y1; y <= y2; ++y)
        for (int x = 0; x < 320; ++x) {
            a.at(x, y) = got.at(x, y);
            b.at(x, y) = want.at(x, y);
        }
    return kit::map_diff(a, b);
}

TEST_F(Composition, PilotBandAboveTheWindows) {
    struct Case {
        uint16_t look;
        uint8_t top, previous;
        int x1, x2, dx, x3, x4, dx2;
        bool band;
    };
    // Each look copies two parts and leaves 16 columns between them. Looking ahead, columns 40-167
    // go to 24-151 and 168-295 stay in place, so 152-167 lie between the parts.
    const Case cases[] = {
        {1, 60, 60, 40, 167, 24, 168, 295, 168, false},  // h = 124 > 119: no band
        {1, 50, 60, 40, 167, 24, 168, 295, 168, true},   // h = 114: rows 114-119
        {0, 70, 40, 120, 247, 128, 248, 295, 272, true}, // h = 104
        {2, 30, 55, 40, 87, 0, 88, 215, 64, true},       // h = 94
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "look " << c.look << " band " << int(c.top) << "/" << int(c.previous));
        SetUp();
        kn::ds_station.set(1);
        kn::ds_pilot_look.set(c.look);
        kn::ds_view_band_top.set(c.top);
        kn::ds_view_band_previous.set(c.previous);
        const kit::PixelMap before = page(0);
        const kit::PixelMap render = page(1);
        kn::view_present(1, 0, PASS_WORD);
        // The band starts at the smaller of this frame's top and the previous one, plus 64. Tops
        // 50 and 60 give 114, so source rows 114-119 go to rows 74-79; with 60 and 60 the start is
        // 124, past row 119, and nothing is copied.
        const int h = (c.top < c.previous ? c.top : c.previous) + 64;
        const kit::PixelMap got = page(0);
        if (c.band) {
            // The two band parts: source rows h-119 to destination rows ending at 79.
            for (int y = h; y <= 119; ++y) {
                for (int x = c.x1; x <= c.x2; ++x) EXPECT_EQ(got.at(c.dx + x - c.x1, y - 40), render.at(x, y));
                for (int x = c.x3; x <= c.x4; ++x) EXPECT_EQ(got.at(c.dx2 + x - c.x3, y - 40), render.at(x, y));
            }
        } else {
            // Looking ahead the shaped copy lies below row 79: nothing above it changes.
            EXPECT_EQ(rows_diff(got, before, 0, 79), "");
        }
        // The present leaves this frame's top as the previous one for the next frame. SetUp
        // overwrites both, so the cases don't depend on each other.
        EXPECT_EQ(kn::ds_view_band_previous.get(), c.top);
        EXPECT_EQ(kit::map_diff(page(1), render), "");
    }
}

TEST_F(Composition, GunBandsAndTheMidshipAndSternLimit) {
    struct Case {
        const char* what;
        uint16_t station;
        uint8_t bow_loadout;
        uint8_t top, previous;
        uint8_t top_after;
        int h, last, bottom;  // source rows h-last to destination rows ending at bottom; h > last: none
    };
    // At midship and stern a top above 33 is cut to 33 before the start is worked out: 50 with
    // previous 40 gives 33 + 64 = 97, and rows 97-108 go to 45-56. The bow gun has no such limit,
    // and its loadout moves the last source row: a start of 108 copies nothing with loadout 0 and
    // a single row with loadout 1.
    const Case cases[] = {
        {"midship: 50 limited to 33", 3, 0, 50, 40, 33, 97, 108, 56},
        {"stern: 50 limited to 33", 4, 0, 50, 40, 33, 97, 108, 56},
        {"stern: 20 kept", 4, 0, 20, 40, 20, 84, 108, 56},
        {"bow, loadout 1", 2, 1, 30, 40, 30, 94, 108, 56},
        {"bow, loadout 0", 2, 0, 30, 40, 30, 94, 107, 55},
        {"bow, loadout 0, h 108: none", 2, 0, 44, 50, 44, 108, 107, 55},
        {"bow, loadout 1, h 108", 2, 1, 44, 50, 44, 108, 108, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_loadout_bow.set(c.bow_loadout);
        kn::ds_view_band_top.set(c.top);
        kn::ds_view_band_previous.set(c.previous);
        const kit::PixelMap before = page(0);
        kn::view_present(1, 0, PASS_WORD);
        kit::PixelMap want = before;
        if (c.h <= c.last) copy_model(want, page(1), 40, 295, c.h, c.last, 32, c.bottom);
        // The comparison stops at the band's bottom row, because the present may change the rows
        // below it.
        EXPECT_EQ(rows_diff(page(0), want, 0, c.bottom), "");
        // Both bytes must hold the limited top, so the limit carries over into the next frame's
        // start.
        EXPECT_EQ(kn::ds_view_band_top.get(), c.top_after);
        EXPECT_EQ(kn::ds_view_band_previous.get(), c.top_after);
    }
}

TEST_F(Composition, NoValidStationOrLookDrawsNothing) {
    // Station 1 is valid but look 3 is not; for 0 and 5 the station itself is out of range. In
    // each case the pass word still has to come back and all three pages stay as they were.
    for (uint16_t station : {1, 0, 5}) {
        SCOPED_TRACE(station);
        SetUp();
        kn::ds_station.set(station);
        kn::ds_pilot_look.set(3);
        const kit::PixelMap p0 = page(0), p1 = page(1), p2 = page(2);
        EXPECT_EQ(kn::view_present(1, 0, PASS_WORD), PASS_WORD);
        EXPECT_EQ(kit::map_diff(page(0), p0), "");
        EXPECT_EQ(kit::map_diff(page(1), p1), "");
        EXPECT_EQ(kit::map_diff(page(2), p2), "");
    }
}

TEST_F(Composition, SternGrenadeFlashOntoPage0WhateverTheDestination) {
    for (uint8_t flag : {1, 2}) {
        SCOPED_TRACE(int(flag));
        SetUp();
        kn::ds_station.set(4);
        kn::ds_flash_latch_stern.set(flag);
        const kit::PixelMap before = page(0);
        // The destination is page 2, so the stern's band goes there and the flash is the only
        // change left on page 0.
        kn::view_present(1, 2, PASS_WORD);
        kit::PixelMap want = before;
        // The latch value picks the picture: 1 takes columns 136-221 of the rendered page, 2 takes
        // columns 224-311. Both land with their left edge at column 16.
        if (flag == 1) {
            copy_model(want, page(1), 136, 221, 48, 60, 16, 119);
        } else {
            copy_model(want, page(1), 224, 311, 48, 60, 16, 119);
        }
        EXPECT_EQ(kit::map_diff(page(0), want), "");
    }
}

TEST_F(Composition, GunFlashPictureOntoTheGunPanel) {
    struct Case {
        uint8_t latched, previous;
        uint16_t steps;
        int r;  // 0: nothing
    };
    // A latch set in both frames follows the step counter, with 180 at step 1 and 168 at step 2. A
    // latch that was just set gives 168, one that has just gone still gives 180, and with neither
    // nothing is drawn.
    const Case cases[] = {{1, 1, 1, 180}, {1, 1, 2, 168}, {1, 0, 1, 168}, {0, 1, 0, 180}, {0, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.latched) << " " << int(c.previous) << " " << c.steps);
        SetUp();
        kn::ds_station.set(3);
        kn::ds_loadout_midship.set(2);
        kn::ds_flash_latch_midship.set(c.latched);
        kn::ds_flash_latch_midship_old.set(c.previous);
        kn::ds_step_counter.set(c.steps);
        const kit::PixelMap before = page(0);
        kn::view_present(1, 2, PASS_WORD);
        kit::PixelMap want = before;
        // r is the bottom row of a 12-row picture: 180 takes source rows 169-180 and 168 takes
        // rows 157-168, both to rows 92-103 of page 0.
        if (c.r != 0) copy_model(want, page(1), 192, 303, c.r - 11, c.r, 24, 103);
        EXPECT_EQ(kit::map_diff(page(0), want), "");
    }
}

// One sight bitmap with a single pixel (bit 7 of its first byte) lands at its pen on page 1 in its
// colour; every other sight is empty.
struct Sight {
    const char* what;
    uint16_t station;
    uint8_t bow, midship, stern;  // loadouts
    uint16_t flag;                // a timer or latch byte set to 1, 0 none
    uint16_t bitmap;
    int x, y;
    uint8_t colour;
};
// Where the station screens' test captures the same bitmap, the pen lies 8 columns right of and 52
// rows below the capture point: (168, 75) becomes (176, 127). The firing pictures of the bow gun's
// loadout 0 are captured 16 rows higher, so (128, 54) becomes (136, 122). Loadouts reuse the same
// memory, so 0xF3A2 means a different sight in different rows.
const Sight SIGHTS[] = {
    {"bow 1: small dot", 2, 1, 0, 0, 0, 0xF5DC, 176, 127, ECAE},
    {"bow 1: its shade", 2, 1, 0, 0, 0, 0xF5DF, 176, 127, 0},
    {"bow 1: small sight", 2, 1, 0, 0, 0, 0xF0F4, 152, 127, 0},
    {"bow 1: small sight 2", 2, 1, 0, 0, 0, 0xF0F0, 152, 127, ECAE},
    {"bow 1: large sight", 2, 1, 0, 0, 0, 0xE9E2, 152, 123, ECAE},
    {"bow 1: large sight 2", 2, 1, 0, 0, 0, 0xEA2A, 152, 123, F10A},
    {"bow 1: flash", 2, 1, 0, 0, 0xB83A, 0xF5E8, 160, 123, 15},
    {"bow 1: flash 2", 2, 1, 0, 0, 0xB83A, 0xF5FC, 160, 123, ECAF},
    {"bow 0: left edge mark", 2, 0, 0, 0, 0, 0xEE94, 64, 107, F107},
    {"bow 0: right edge mark", 2, 0, 0, 0, 0, 0xECA9, 264, 107, F107},
    {"bow 0: barrel 1 small", 2, 0, 0, 0, 0, 0xF0F0, 96, 122, F107},
    {"bow 0: barrel 1 small 2", 2, 0, 0, 0, 0, 0xF0F4, 96, 122, F108},
    {"bow 0: barrel 1 large", 2, 0, 0, 0, 0, 0xE9FD, 120, 127, F108},
    {"bow 0: barrel 1 large 2", 2, 0, 0, 0, 0, 0xE9E2, 120, 127, F107},
    {"bow 0: barrel 1 large 3", 2, 0, 0, 0, 0, 0xEA18, 120, 127, ECAE},
    {"bow 0: barrel 1 flash", 2, 0, 0, 0, 0xB83A, 0xF5E8, 136, 122, 15},
    {"bow 0: barrel 1 flash 2", 2, 0, 0, 0, 0xB83A, 0xF5FD, 136, 122, ECAF},
    {"bow 0: barrel 1 firing large", 2, 0, 0, 0, 0xB83A, 0xE9FD + 81, 120, 127, F108},
    {"bow 0: barrel 1 firing large 3", 2, 0, 0, 0, 0xB83A, 0xEA18 + 81, 120, 127, ECAE},
    {"bow 0: barrel 2 small", 2, 0, 0, 0, 0, 0xF5DC, 232, 122, F107},
    {"bow 0: barrel 2 small 2", 2, 0, 0, 0, 0, 0xF5E0, 232, 122, F108},
    {"bow 0: barrel 2 large", 2, 0, 0, 0, 0, 0xF2BF, 192, 127, F108},
    {"bow 0: barrel 2 large 2", 2, 0, 0, 0, 0, 0xF2A4, 192, 127, F107},
    {"bow 0: barrel 2 large 3", 2, 0, 0, 0, 0, 0xF2DA, 192, 127, ECAE},
    {"bow 0: barrel 2 flash", 2, 0, 0, 0, 0xB83B, 0xEEA6, 176, 122, 15},
    {"bow 0: barrel 2 flash 2", 2, 0, 0, 0, 0xB83B, 0xEEBB, 176, 122, ECAF},
    {"bow 0: barrel 2 firing large 2", 2, 0, 0, 0, 0xB83B, 0xF2A4 + 81, 192, 127, F107},
    {"midship: pillar sight", 3, 0, 0, 0, 0, 0xE9E2, 160, 121, ECAE},
    {"midship: pillar sight 2", 3, 0, 0, 0, 0, 0xEA14, 160, 121, F10A},
    {"midship: flash", 3, 0, 0, 0, 0xB839, 0xF2A4, 160, 119, ECAF},
    {"midship: flash 2", 3, 0, 0, 0, 0xB839, 0xF2C0, 160, 119, 15},
    {"midship 0: right", 3, 0, 0, 0, 0, 0xF3A2, 176, 127, ECAE},
    {"midship 0: right 2", 3, 0, 0, 0, 0, 0xF3A6, 176, 127, F107},
    {"midship 0: left", 3, 0, 0, 0, 0, 0xF5B4, 152, 127, F107},
    {"midship 0: left 2", 3, 0, 0, 0, 0, 0xF5AE, 152, 127, ECAE},
    {"midship 1: right", 3, 0, 1, 0, 0, 0xF3A2, 184, 127, EEA1},
    {"midship 1: left", 3, 0, 1, 0, 0, 0xF5B3, 144, 127, F107},
    {"midship 1: left 2", 3, 0, 1, 0, 0, 0xF5AE, 144, 127, F106},
    {"midship 2: cross", 3, 0, 2, 0, 0, 0xF3A2, 160, 121, F108},
    {"midship 2: cross 2", 3, 0, 2, 0, 0, 0xF3A8, 160, 121, F107},
    {"midship 2: latched flash", 3, 0, 2, 0, 0xF132, 0xF2A4, 160, 119, ECAF},
    {"midship 3: cross", 3, 0, 3, 0, 0, 0xF3A2, 160, 121, F108},
    {"stern: pillar sight", 4, 0, 0, 0, 0, 0xEA14, 160, 121, F10A},
    {"stern 0: dots", 4, 0, 0, 0, 0, 0xF3A2, 176, 121, ECAE},
    {"stern 0: dots 2", 4, 0, 0, 0, 0, 0xF5AE, 152, 121, ECAE},
    {"stern 0: grenade flash sight", 4, 0, 0, 0, 0xF10B, 0xF2C0, 160, 119, 15},
    {"stern 1: cross", 4, 0, 0, 1, 0, 0xF3A2, 160, 121, F108},
    {"stern 1: cross 2", 4, 0, 0, 1, 0, 0xF3A8, 160, 121, F107},
    {"stern 1: latched flash", 4, 0, 0, 1, 0xF10B, 0xF2A4, 160, 119, ECAF},
    {"stern 2: dots", 4, 0, 0, 2, 0, 0xF5AE, 152, 121, ECAE},
};

TEST_F(Composition, EachGunsSightsAtTheirPlacesOverTheView) {
    for (const Sight& c : SIGHTS) {
        SCOPED_TRACE(c.what);
        SetUp();
        // One even colour replaces SetUp's gradient, which could hold a sight's colour at the pen
        // by chance.
        kit::write_page(VGA, pages_.seg[1], kit::pattern_map(VGA, [](int, int) { return RENDER; }));
        kn::ds_station.set(c.station);
        kit::plant_ds(kn::ds_loadout.off, {c.bow, 0, c.stern, c.midship});
        if (c.flag != 0) kn::ds_wr8(c.flag, 1);
        // Bitmaps start with their bottom row and bit 7 is the leftmost pixel, so this one bit
        // lands exactly on the pen.
        kn::ds_wr8(c.bitmap, 0x80);
        kn::view_present(1, 0, PASS_WORD);
        EXPECT_EQ(kit::linear_pixel(pages_.seg[1], c.x, c.y), c.colour);
        // Without the pixel the spot keeps the view.
        SetUp();
        kit::write_page(VGA, pages_.seg[1], kit::pattern_map(VGA, [](int, int) { return RENDER; }));
        kn::ds_station.set(c.station);
        kit::plant_ds(kn::ds_loadout.off, {c.bow, 0, c.stern, c.midship});
        if (c.flag != 0) kn::ds_wr8(c.flag, 1);
        // The same present without the bit shows that the colour came from this bitmap and not
        // from another sight or flash of the station that covers the spot.
        kn::view_present(1, 0, PASS_WORD);
        EXPECT_NE(kit::linear_pixel(pages_.seg[1], c.x, c.y), c.colour);
    }
}

}  // namespace
