// The view background on every card: sky, horizon and water by the horizon row and band row, with
// and without a flash; the water marks' last row and shapes; the spotlight beams and what switches
// them off; the colour-8 flash per card; the screen shake.
#include <vector>

#include "graphics/raster.h"
#include "graphics/terrain.h"
#include "host/host.h"
#include "kit/kit.h"
#include "kit/raster.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace {

using kit::WindowMap;

constexpr int MODES[4] = {19, 13, 4, 9};

// A window background that differs from pixel to pixel (bit 4 both set and clear on VGA).
uint8_t background(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3) & 0x1F); }

// Masked so that a beam shows on every pixel it lights outside VGA (the bit it sets is clear).
WindowMap background_map(int mode) {
    const uint8_t keep = mode == 19 ? 0x1F : mode == 4 ? 1 : 7;
    WindowMap m;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) m.at(x, y) = static_cast<uint8_t>(background(x, y) & keep);
    return m;
}

// The page offset of window row k as the sky body returns it.
uint16_t window_row_offset(int mode, uint8_t k) {
    return mode == 19 ? static_cast<uint16_t>(0x5028 + 320 * k) : kn::ds_window_rows.get(k);
}

// ---- Sky and water.

struct SkyColours {
    uint8_t sky_even, sky_odd, horizon, water;
};

// With sky byte 5, water byte 11 and the colour word 0C05h.
SkyColours sky_colours(int mode, bool flash) {
    switch (mode) {
    case 19: return {5, 12, 8, static_cast<uint8_t>(flash ? 14 : 11)};
    case 13: return {12, 12, 8, static_cast<uint8_t>(flash ? 14 : 11)};
    case 4: return flash ? SkyColours{2, 2, 2, 3} : SkyColours{1, 1, 2, 3};  // fill bytes of 5 & 3, 11 & 3
    default: return {5, 5, 8, static_cast<uint8_t>(flash ? 14 : 11)};
    }
}

uint16_t sky_water(int mode, uint16_t seg, uint16_t colour, uint8_t h, uint8_t band) {
    switch (mode) {
    case 19: return kn::sky_water_vga(seg, colour, h, band);
    case 13: return kn::sky_water_ega(seg, colour, h, band);
    case 4: return kn::sky_water_cga(seg, colour, h, band);
    default: return kn::sky_water_tandy(seg, colour, h, band);
    }
}

TEST(Background, SkyHorizonAndWaterOnEveryCard) {
    const struct {
        uint8_t h, band;
        bool flash;
    } cases[] = {{0, 0, false}, {31, 31, false}, {61, 61, false}, {31, 10, false}, {61, 0, true}, {20, 12, true}};
    for (int mode : MODES) {
        for (const auto& c : cases) {
            const uint16_t seg = kit::plant_raster(mode);
            kit::write_window(mode, seg, background_map(mode));
            kn::ds_sky_colours.set(0, 5);
            kn::ds_sky_colours.set(1, 11);
            kn::ds_flash_counter.set(c.flash ? 3 : 0);
            kn::ds_horizon.set(c.h);
            const uint16_t got = sky_water(mode, seg, 0x0C05, c.h, c.band);
            EXPECT_EQ(got, window_row_offset(mode, c.h)) << mode << " h " << int{c.h};
            EXPECT_EQ(kn::ds_horizon.get(), static_cast<uint8_t>(c.h - 1)) << mode;

            const SkyColours k = sky_colours(mode, c.flash);
            WindowMap want = background_map(mode);
            for (int y = c.band; y < 64; ++y)
                for (int x = 0; x < 256; ++x) {
                    uint8_t v = k.water;
                    if (y < c.h) v = (x & 1) ? k.sky_odd : k.sky_even;
                    else if (y <= c.h + 1) v = k.horizon;
                    want.at(x, y) = v;
                }
            EXPECT_EQ(kit::window_diff(kit::read_window(mode, seg), want), "")
                << mode << " h " << int{c.h} << " band " << int{c.band} << " flash " << c.flash;
        }
    }
}

TEST(Background, TheTerrainStepDrawsTheSkyAndMarksOfItsCard) {
    // Horizon 31 (pitch row 76, level pitch), band 20, sky 5, water 11, one young mark at column 40.
    for (int mode : MODES) {
        const uint16_t seg = kit::plant_raster(mode);
        kn::ds_pitch_row.set(76);
        kn::ds_view_pitch.set(128);
        kn::ds_view_band_top.set(20);
        kn::ds_sky_colours.set(0, 5);
        kn::ds_sky_colours.set(1, 11);
        for (uint16_t j = 0; j < 32; ++j) kn::ds_water_mark_age.set(j, 0);
        kn::ds_water_mark_pos.set(0, 40);
        kn::terrain_setup();
        const SkyColours k = sky_colours(mode, false);
        WindowMap want;
        for (int y = 20; y < 64; ++y)
            for (int x = 0; x < 256; ++x)
                want.at(x, y) = y < 31 ? (mode == 13 ? 5 : k.sky_even) : y <= 32 ? k.horizon : k.water;
        // Mark 0 on the horizon row at column 40, marks 1-31 at column 0 on rows 32-62, in the
        // water colour | 7.
        want.at(40, 31) = mode == 4 ? 3 : 15;
        for (int y = 32; y <= 62; ++y) want.at(0, y) = mode == 4 ? 3 : 15;
        EXPECT_EQ(kit::window_diff(kit::read_window(mode, seg), want), "") << mode;
    }
}

// ---- Water marks.

void water_marks(int mode, uint16_t seg, uint16_t colour, uint8_t first, uint16_t row_offset) {
    switch (mode) {
    case 19: kn::water_marks_vga(seg, colour, first, 32, 19, row_offset); break;
    case 13: kn::water_marks_ega(seg, colour, first, 32, 13, row_offset); break;
    case 4: kn::water_marks_cga(seg, colour, first, 32, 4, row_offset); break;
    default: kn::water_marks_tandy(seg, colour, first, 32, 9, row_offset); break;
    }
}

// The colour of a mark's pixels on each card with the colour word 080Fh (water 8) outside VGA.
uint8_t mark_low(int mode) { return mode == 4 ? 3 : 15; }

TEST(Background, WaterMarksEndAboveRow63OnVgaAndEgaAndAtItOnCgaAndTandy) {
    const struct {
        int mode;
        int last_row;
    } cases[] = {{19, 62}, {13, 62}, {4, 63}, {9, 63}};
    for (const auto& c : cases) {
        const uint16_t seg = kit::plant_raster(c.mode);
        for (uint16_t j = 0; j < 32; ++j) {
            kn::ds_water_mark_pos.set(j, static_cast<uint8_t>(7 * j + 3));
            kn::ds_water_mark_age.set(j, 0);
        }
        water_marks(c.mode, seg, 0x080F, 5, window_row_offset(c.mode, 40));
        WindowMap want;
        for (int i = 0; 40 + i <= c.last_row; ++i) want.at(7 * ((5 + i) & 31) + 3, 40 + i) = mark_low(c.mode);
        EXPECT_EQ(kit::window_diff(kit::read_window(c.mode, seg), want), "") << c.mode;
    }
}

// Marks 0-4 (window rows 30-34) of ages 5, 15, 20, 25 and 30 with 14 marks to come and fewer: classes
// 0-4; the others are young marks on rows 35-43.
constexpr uint8_t AGES[5] = {5, 15, 20, 25, 30};
int mark_column(int i) { return i < 5 ? 20 + 50 * i : (7 + 25 * i) & 0xFF; }

void plant_marks() {
    for (uint16_t j = 0; j < 32; ++j) {
        kn::ds_water_mark_pos.set(j, static_cast<uint8_t>(mark_column(j)));
        kn::ds_water_mark_age.set(j, j < 5 ? AGES[j] : 0);
    }
}

TEST(Background, WaterMarkShapesOnVgaFollowAgeAndRow) {
    const uint16_t seg = kit::plant_raster(19);
    plant_marks();
    kn::water_marks_vga(seg, 0x080F, 0, 14, 19, window_row_offset(19, 30));
    WindowMap want;
    struct Dot {
        int dy, dx;
        uint8_t colour;
    };
    const std::vector<Dot> shapes[5] = {
        {{0, 0, 15}},
        {{0, 0, 8}, {0, 1, 15}, {-1, 2, 15}},
        {{0, 0, 8}, {0, 1, 15}, {-1, 2, 15}, {0, 2, 15}, {-1, 3, 15}, {1, 1, 15}},
        {{0, 0, 8}, {0, 1, 8}, {-1, 2, 8}, {0, 2, 15}, {-1, 3, 15}, {1, 1, 15}},
        {{0, 0, 8}, {0, 1, 8}, {-1, 2, 8}, {-2, 6, 15}, {-1, 4, 15}, {1, 2, 15}},
    };
    for (int i = 0; i < 14; ++i)
        for (const Dot& d : shapes[i < 5 ? i : 0]) want.at(mark_column(i) + d.dx, 30 + i + d.dy) = d.colour;
    EXPECT_EQ(kit::window_diff(kit::read_window(19, seg), want), "");
}

TEST(Background, WaterMarkShapesOnTheOtherCardsByMarksToComeAndAge) {
    // The kit's shapes as (row, column): 319 is one row down and one column left; EGA draws all
    // five pixels, CGA and Tandy the first four.
    struct Dot {
        int dy, dx;
    };
    const std::vector<Dot> shapes[5] = {
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {{0, 0}, {0, 1}, {-1, 2}, {0, 0}, {0, 0}},
        {{0, 0}, {0, 1}, {-1, 2}, {0, 2}, {1, 1}},
        {{0, 0}, {0, 1}, {-1, 2}, {1, -1}, {-1, 3}},
        {{0, 0}, {-2, 6}, {-1, 4}, {1, 2}, {0, 6}},
    };
    // Mark i (of 32, from row 10) has 32 - i to come: (i, age, class).
    const struct {
        int i, age, cls;
    } marks[] = {{9, 30, 0},  {10, 11, 1}, {11, 10, 0}, {12, 30, 1}, {17, 30, 1}, {18, 16, 1},
                 {19, 17, 2}, {20, 22, 2}, {21, 23, 3}, {22, 26, 3}, {23, 27, 4}, {24, 40, 4}};
    for (int mode : {13, 4, 9}) {
        const uint16_t seg = kit::plant_raster(mode);
        int cls[32] = {};
        for (uint16_t j = 0; j < 32; ++j) {
            kn::ds_water_mark_pos.set(j, static_cast<uint8_t>(10 + 7 * j));
            kn::ds_water_mark_age.set(j, 0);
        }
        for (const auto& m : marks) {
            kn::ds_water_mark_age.set(static_cast<uint16_t>(m.i), static_cast<uint8_t>(m.age));
            cls[m.i] = m.cls;
        }
        water_marks(mode, seg, 0x080F, 0, window_row_offset(mode, 10));
        WindowMap want;
        const size_t pixels = mode == 13 ? 5 : 4;
        for (int i = 0; i < 32; ++i)
            for (size_t k = 0; k < pixels; ++k)
                want.at(10 + 7 * i + shapes[cls[i]][k].dx, 10 + i + shapes[cls[i]][k].dy) = mark_low(mode);
        EXPECT_EQ(kit::window_diff(kit::read_window(mode, seg), want), "") << mode;
    }
}

// ---- Spotlights.

class Spotlights : public ::testing::Test {
protected:
    // Night, the bow gun's beam alone (the other two lamps knocked out), view heading 0, pitch row
    // 90, the bow gun's elevation 16 at the bow station, band top 50.
    uint16_t plant(int mode) {
        const uint16_t seg = kit::plant_raster(mode);
        kit::write_window(mode, seg, background_map(mode));
        kn::ds_daylight.set(0);
        kn::ds_station.set(2);
        kn::ds_view_angle.set(0);
        kn::ds_view_substep.set(0);
        kn::ds_pitch_row.set(90);
        kn::ds_wr8(0xD50F, 2);  // midship lamp knocked out
        kn::ds_wr8(0xD50C, 2);  // stern lamp knocked out
        kn::ds_wr8(0xB837, 16);  // the bow gun's elevation
        kn::ds_view_band_top.set(50);
        return seg;
    }
    static void bow_heading(uint8_t heading) { kn::ds_wr8(0xB81F, heading); }
    static void elevations(uint8_t midship, uint8_t bow, uint8_t stern) {
        kn::ds_wr8(0xB836, midship);
        kn::ds_wr8(0xB837, bow);
        kn::ds_wr8(0xB838, stern);
    }
};

// The lit pixel of each card over the background.
uint8_t lit(int mode, uint8_t b) {
    switch (mode) {
    case 19: return static_cast<uint8_t>((b & 0x10) ? b : b | 8);
    case 4: return static_cast<uint8_t>(b | 2);
    default: return static_cast<uint8_t>(b | 8);
    }
}

struct BeamRow {
    int y, from, to;  // lit window columns from..to inclusive
};

WindowMap beam_map(int mode, const std::vector<BeamRow>& rows) {
    WindowMap want = background_map(mode);
    for (const BeamRow& r : rows)
        for (int x = r.from; x <= r.to; ++x) want.at(x, r.y) = lit(mode, want.at(x, r.y));
    return want;
}

TEST_F(Spotlights, BeamsOnEveryCard) {
    const struct {
        const char* what;
        uint8_t heading;
        uint16_t station;
        uint8_t midship, bow, stern;
        uint8_t band_top;
        std::vector<BeamRow> rows;
        uint8_t pitch_row = 90;
    } cases[] = {
        // Bearing 64 steps right: t = 128, centred on column 256; table row 90 - 90 + 4 = 4, bytes
        // d = 154 - 3j from row 46 on: runs from 250 - 3j cut at 256, lit a pair at a time.
        {"64 steps right: the left half", 64, 2, 0, 16, 0, 45, [] {
             std::vector<BeamRow> r;
             for (int j = 1; j < 10; ++j) r.push_back({45 + j, 250 - 3 * j, 250 - 3 * j + 2 * ((6 + 3 * j) / 2) - 1});
             return r;
         }()},
        // Straight ahead: the whole run 2 x (6 + 3j) wide about column 128.
        {"straight ahead", 0, 2, 0, 16, 0, 45, [] {
             std::vector<BeamRow> r;
             for (int j = 1; j < 10; ++j) r.push_back({45 + j, 122 - 3 * j, 133 + 3 * j});
             return r;
         }()},
        // At the midship station with its elevation 48: delta (8 - 24) >> 2 = -4, first row 49,
        // table row 8 (d = 150 - 3j).
        {"the station's own elevation moves the beam", 0, 3, 48, 16, 0, 49, [] {
             std::vector<BeamRow> r;
             for (int j = 1; j < 10 && 49 + j <= 63; ++j) r.push_back({49 + j, 118 - 3 * j, 137 + 3 * j});
             return r;
         }()},
        // Heading 65 at pitch row 94: table row 0 (d = 158 - 3j), runs from 256 - 3j cut to 3j
        // columns, lit in pairs: the first is two pixels inside one CGA byte.
        {"cut to a pair inside one byte", 65, 2, 0, 16, 0, 45, [] {
             std::vector<BeamRow> r;
             for (int j = 1; j < 10; ++j) r.push_back({45 + j, 256 - 3 * j, 256 - 3 * j + 2 * (3 * j / 2) - 1});
             return r;
         }(), 94},
    };
    for (int mode : MODES) {
        for (const auto& c : cases) {
            const uint16_t seg = plant(mode);
            bow_heading(c.heading);
            kn::ds_station.set(c.station);
            elevations(c.midship, c.bow, c.stern);
            kn::ds_pitch_row.set(c.pitch_row);
            kn::spotlights();
            EXPECT_EQ(kn::ds_spotlight_lit.get(), 1) << c.what;
            EXPECT_EQ(kn::ds_view_band_top.get(), c.band_top < 50 ? c.band_top : 50) << c.what;
            EXPECT_EQ(kit::window_diff(kit::read_window(mode, seg), beam_map(mode, c.rows)), "")
                << c.what << " mode " << mode;
            // The EGA beam leaves all planes writable again.
            if (mode == 13) {
                EXPECT_EQ(kn::card().seq[kn::SEQ_MAP_MASK], 0x0F) << c.what;
            }
        }
    }
}

TEST_F(Spotlights, NoBeamByDayInTheChaseViewOrSwitchedOff) {
    const struct {
        const char* what;
        uint16_t place;
        uint8_t value;
    } cases[] = {
        {"daylight", 0xB7FC, 1},         {"chase view", 0xD96B, 1},
        {"all spotlights off", 0xD520, 1}, {"bow switch D528", 0xD528, 1},
        {"bow switch D525", 0xD525, 3},  {"bow lamp knocked out", 0xD50E, 0x82},
    };
    for (int mode : {19, 13}) {
        for (const auto& c : cases) {
            const uint16_t seg = plant(mode);
            kn::ds_spotlight_lit.set(1);
            kn::ds_wr8(c.place, c.value);
            kn::spotlights();
            EXPECT_EQ(kn::ds_spotlight_lit.get(), 0) << c.what;
            EXPECT_EQ(kn::ds_view_band_top.get(), 50) << c.what;
            EXPECT_EQ(kit::window_diff(kit::read_window(mode, seg), background_map(mode)), "") << c.what;
        }
    }
}

TEST_F(Spotlights, EachGunHasItsOwnSwitchesLampAndBearing) {
    const struct {
        const char* what;
        uint16_t lamp;              // the gun's lamp, lit (state 0)
        uint16_t heading;           // its heading byte, set to 0
        uint16_t off_a, off_b;      // its switches: each alone stops the beam
    } guns[] = {
        {"midship", 0xD50F, 0xB820, 0xD52D, 0xD529},
        {"stern", 0xD50C, 0xB821, 0xD530, 0xD52E},
    };
    for (const auto& g : guns) {
        for (int off = 0; off < 3; ++off) {
            const uint16_t seg = plant(19);
            kn::ds_wr8(0xD50E, 2);  // the bow lamp knocked out
            kn::ds_wr8(g.lamp, 0);
            kn::ds_wr8(g.heading, 0);
            elevations(16, 16, 16);
            if (off == 1) kn::ds_wr8(g.off_a, 1);
            if (off == 2) kn::ds_wr8(g.off_b, 1);
            kn::spotlights();
            EXPECT_EQ(kn::ds_spotlight_lit.get(), off == 0 ? 1 : 0) << g.what << " " << off;
            const bool changed = kit::read_window(19, seg) != background_map(19);
            EXPECT_EQ(changed, off == 0) << g.what << " " << off;
        }
    }
}

TEST_F(Spotlights, TheLampStateAndSubStepShiftTheBeam) {
    // Sub-step 3 of the view against a bearing whose low byte is the lamp state 1 | sub-step 0: one
    // heading step less, t = -2, the run two columns left of straight ahead.
    const uint16_t seg = plant(19);
    kn::ds_wr8(0xD50E, 1);
    kn::ds_view_substep.set(3);
    kn::spotlights();
    std::vector<BeamRow> rows;
    for (int j = 1; j < 10; ++j) rows.push_back({45 + j, 120 - 3 * j, 131 + 3 * j});
    EXPECT_EQ(kit::window_diff(kit::read_window(19, seg), beam_map(19, rows)), "");
}

// Table bytes straight into a beam body: a byte above 160 (a negative width) lights nothing, a run
// starting left of column 0 is cut there (nothing when that leaves it narrower than one pair), and
// the rows stop at window row 63. Nothing outside the window is touched.
TEST_F(Spotlights, BeamBodiesCutRunsAtTheLeftAndSkipNegativeWidths) {
    const struct {
        const char* what;
        int16_t t;
        uint8_t first_row;
        kit::Bytes table;  // d for rows first_row, first_row + 1, ...
        std::vector<BeamRow> rows;
    } cases[] = {
        // t = -100: a run starts at d - 132 and is 320 - 2d wide.
        {"left of column 0, and bytes above 160", -100, 20,
         {160, 161, 255, 100, 131, 112, 60, 40, 20, 200},
         {{23, 0, 87},     // -32, 120 wide
          {24, 0, 55},     // -1, 58 wide: 57 left, lit as 28 pairs
          {25, 0, 75},     // -20, 96 wide
          {26, 0, 127},    // -72, 200 wide
          {27, 0, 147},    // -92, 240 wide
          {28, 0, 167}}},  // -112, 280 wide
        // t = -200: a run starts at d - 232.
        {"cut at the left to a pair, to one pixel and to nothing", -200, 30,
         {80, 88, 86, 87, 100, 161, 200, 255, 160, 40},
         {{30, 0, 7},      // -152, 160 wide
          {32, 0, 1},      // -146, 148 wide: one pair left
          {39, 0, 47}}},   // -192, 240 wide
        // t = 100: a run starts at d + 68; the rows end at window row 63.
        {"near the right edge, to the window's bottom", 100, 55,
         {170, 161, 158, 150, 200, 255, 140, 160, 165, 159},
         {{57, 226, 229},   // 4 wide
          {58, 218, 237},   // 20 wide
          {61, 208, 247}}}, // 40 wide
    };
    const uint16_t table_row = static_cast<uint16_t>(kn::cs_beam_table.off + 10 * 18);
    for (int mode : MODES) {
        for (const auto& c : cases) {
            const uint16_t seg = plant(mode);
            kit::plant_cs(kn::cs_beam_table.seg, table_row, c.table);
            kn::ds_scratch_B7E2.set(c.first_row);
            kn::ds_scratch_B7E3.set(10);
            switch (mode) {
            case 19: kn::spotlight_beam_vga(seg, table_row, c.t); break;
            case 13: kn::spotlight_beam_ega(seg, table_row, c.t); break;
            case 4: kn::spotlight_beam_cga(seg, table_row, c.t); break;
            default: kn::spotlight_beam_tandy(seg, table_row, c.t); break;
            }
            EXPECT_EQ(kit::window_diff(kit::read_window(mode, seg), beam_map(mode, c.rows)), "")
                << c.what << " mode " << mode;
            const kit::PixelMap page = kit::read_page(mode, seg);
            int outside = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    if ((y < 64 || y > 127 || x < 40 || x > 295) && page.at(x, y) != 0) ++outside;
            EXPECT_EQ(outside, 0) << c.what << " mode " << mode;
        }
    }
}

// ---- Flash and shake.

TEST(Background, PaletteFlashPerCard) {
    const struct {
        const char* what;
        uint16_t station;
        uint8_t counter, applied_before;
        bool changes;
        uint8_t value;  // the table entry applied
    } cases[] = {
        {"counter 2", 2, 2, 0, true, 2},
        {"counter 5 is value 1", 1, 5, 0, true, 1},
        {"station 6 applies 0", 6, 2, 3, true, 0},
        {"the value already applied", 2, 2, 2, false, 0},
    };
    for (int mode : MODES) {
        for (const auto& c : cases) {
            kit::plant_raster(mode);
            kn::ds_station.set(c.station);
            kn::ds_flash_counter.set(c.counter);
            kn::ds_flash_applied.set(c.applied_before);
            const kn::CardState before = kn::card();
            uint8_t rgb_before[3];
            kn::vga_dac_read(8, &rgb_before[0], &rgb_before[1], &rgb_before[2]);
            kn::palette_flash();
            EXPECT_EQ(kn::ds_flash_applied.get(), c.changes ? c.value : c.applied_before) << c.what;
            uint8_t rgb[3];
            kn::vga_dac_read(8, &rgb[0], &rgb[1], &rgb[2]);
            const uint8_t entry = kit::FLASH_PALETTE[c.value];
            if (mode == 19 && c.changes) {
                EXPECT_EQ(rgb[0], kit::FLASH_DAC[c.value][0]) << c.what;
                EXPECT_EQ(rgb[1], kit::FLASH_DAC[c.value][1]) << c.what;
                EXPECT_EQ(rgb[2], kit::FLASH_DAC[c.value][2]) << c.what;
            } else {
                EXPECT_EQ(rgb[0], rgb_before[0]) << c.what << " mode " << mode;
            }
            if (mode == 13) {
                EXPECT_EQ(kn::card().attr[8], c.changes ? entry : before.attr[8]) << c.what;
            }
            if (mode == 9) {
                // Bit 4 set: 8 less (1Eh becomes 16h).
                const uint8_t tandy = static_cast<uint8_t>((entry & 0x10) ? entry - 8 : entry);
                EXPECT_EQ(kn::card().tandy[0x18], c.changes ? tandy : before.tandy[0x18]) << c.what;
            }
            if (mode == 4) {
                EXPECT_EQ(kn::card().cga_colour, before.cga_colour) << c.what;
                EXPECT_EQ(kn::card().attr[8], before.attr[8]) << c.what;
            }
        }
    }
}

class Shake : public ::testing::Test {
protected:
    void SetUp() override { kn::host_reset_clock(); }
    kit::VirtualClock clock_;
};

TEST_F(Shake, CountsDownAndMovesTheDisplayExceptOnVga) {
    kit::plant_raster(13);
    kn::ds_shake_counter.set(2);
    kn::screen_shake_step();
    EXPECT_EQ(kn::ds_shake_counter.get(), 1);
    // Step 1: x = 9, y = 1: one row of 40 bytes and one byte, panned by 1.
    ASSERT_EQ(kit::shake_x(1), 9);
    ASSERT_EQ(kit::shake_y(1), 1);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 41);
    EXPECT_EQ(kn::card().crtc[kn::CRTC_START_LOW], 41);
    EXPECT_EQ(kn::card().attr[kn::ATTR_PEL_PANNING], 1);
    kn::ds_shake_counter.set(1);
    kn::screen_shake_step();  // step 0: back to the origin
    EXPECT_EQ(kn::ds_shake_counter.get(), 0);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 0);
    kn::card().crtc[kn::CRTC_START_LOW] = 0x55;
    kn::screen_shake_step();  // nothing left
    EXPECT_EQ(kn::card().crtc[kn::CRTC_START_LOW], 0x55);

    kit::plant_raster(19);
    kn::ds_shake_counter.set(3);
    kn::screen_shake_step();
    EXPECT_EQ(kn::ds_shake_counter.get(), 2);
    EXPECT_EQ(kn::vga_start(), 0);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 0);
}

}  // namespace
