// The stations' overlays (windscreen cracks, gun window frame, panel pieces, message line) and the
// information screens (map, damage report, assignment) with their colours.
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/gfx.h"
#include "graphics/pictures.h"
#include "graphics/station_info.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "kit/pixels.h"
#include "kit/stations.h"
#include "machine/addresses.h"
#include "machine/dos.h"

namespace {

using Runs = kit::PictureRuns;

// The cast keeps the low byte, so the pattern wraps instead of overflowing. One step right adds 3
// and one step down adds 7, so a picture that lands a pixel off does not match. Example: (10, 2)
// gives 30 + 14 + 5 = 49.
uint8_t screen_colour(int x, int y) { return static_cast<uint8_t>(x * 3 + y * 7 + 5); }
// Other factors than screen_colour, so a test can tell whether the untouched pixels came from the
// shown page or from the spare page.
uint8_t spare_colour(int x, int y) { return static_cast<uint8_t>(x * 5 + y * 11 + 3); }

void set_chase(bool on) { kn::ds_chase_on.set(on ? 1 : 0); }
// The bytes are not in argument order: bow goes to offset 0, stern to offset 2 and midship to
// offset 3, with a zero at offset 1.
void set_loadouts(uint8_t bow, uint8_t midship, uint8_t stern) {
    kit::plant_ds(kn::ds_loadout.off, {bow, 0, stern, midship});
}

// A mission's screen: page 0 shown and drawn on, page 1 the render page holding the sheet, page 2
// the spare page and copy page; the chase view off.
kit::GfxPages station_screen(int mode) {
    // The mode must be planted first, since it yields the page segments that the lines below write
    // to.
    const kit::GfxPages pages = kit::plant_gfx_mode(mode);
    kit::write_page(mode, pages.seg[0], kit::pattern_map(mode, screen_colour));
    kit::write_page(mode, pages.seg[2], kit::pattern_map(mode, spare_colour));
    kit::plant_station_sheet(mode, pages.seg[1]);
    // Page 2 counts as a real third page here. A test that wants the case without one must change
    // these two settings after this call.
    kn::ds_spare_page.set(2);
    kn::ds_no_third_page.set(0);
    kit::plant_copy_page(pages, 2);
    set_chase(false);
    return pages;
}

// Models of the library's drawing, for the expected pictures.
// The rectangle (x1-x2, y1-y2) of `from` with its bottom-left corner moved to (dx, dy).
void copy_model(kit::PixelMap& to, const kit::PixelMap& from, int x1, int x2, int y1, int y2, int dx, int dy) {
    // Rows keep their order and dy is the lowest row written: y2 lands on dy and y1 on dy - (y2 -
    // y1). Rows 0-32 with dy 44 therefore fill rows 12-44. Source and target must be different
    // maps or not overlap, as nothing is buffered.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) to.at(dx + x - x1, dy - (y2 - y)) = from.at(x, y);
}
// A one-byte-wide bitmap from the pen upward, set bits in `colour`.
void bitmap_model(kit::PixelMap& to, int piece, int x, int y, uint8_t colour) {
    // Row 0 of the piece is its bottom row, and bit 7 is the leftmost pixel. Clear bits leave the
    // target as it was, so pieces can lie over what is already drawn.
    for (int k = 0; k < kit::FRAME_PIECES[piece].rows; ++k)
        for (int i = 0; i < 8; ++i)
            if (kit::frame_row(piece, k) & (0x80 >> i)) to.at(x + i, y - k) = colour;
}
// Both ends are included, so 120 to 127 is eight columns.
void fill_model(kit::PixelMap& to, int x1, int x2, int y1, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) to.at(x, y) = colour;
}

// ---- Windscreen cracks.

TEST(CrackTableEntry, PacksTheThreeBytes) {
    // The low byte is b1. The high byte is b2 merged with b3 rotated right by two bits: with b2
    // 06h and b3 03h, 03h becomes C0h and the high byte C6h. p is a byte offset, a multiple of 3.
    const struct {
        uint16_t p;
        uint8_t b1, b2, b3;
        uint16_t word;
    } cases[] = {
        {24, 0x0A, 0x05, 0x02, 0x850A},   // column 10, row 5, shape 2
        {0, 0xFF, 0x00, 0xFF, 0xFFFF},
        {141, 0x05, 0x3F, 0x01, 0x7F05},  // b3 bit 0 becomes bit 6 of the high byte
        {72, 0x20, 0x06, 0x03, 0xC620},   // b3 bits 0-1 become the shape bits 14-15
        {3, 0x00, 0x00, 0x04, 0x0100},    // b3 bit 2 becomes bit 0 of the high byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        kit::plant_crack_record(c.p, c.b1, c.b2, c.b3);
        EXPECT_EQ(kn::crack_table_entry(c.p), c.word);
    }
}

// The expected result of one crack: the seven sheet rows 33-39 of an 8-pixel-wide picture, with x
// already worked out from the record's column.
struct Crack {
    int shape, x, row;  // picture 0-3 copied to x, rows 8 row - 7 to 8 row - 1
};
// One three-byte table record as planted: b1 the column, b2 the row, and b3 the shape in its low
// two bits.
struct Record {
    uint16_t p;
    uint8_t b1, b2, b3;
};

// Bit n of the station's crack byte selects the record at base + 3n, so 80h with base 120 reads
// record 141. x is 8 * column - 8, so column 10 gives 72; the pilot's left look adds 104 (176) and
// the right look subtracts 104 (column 20: 152 - 104 = 48). Several cases also plant a record at
// the same bit of another base, which must not be drawn.
TEST(WindowCracks, EachStationsRecordsAtItsPlaceAndLook) {
    const struct {
        const char* what;
        uint16_t station;
        uint8_t bow, midship, stern;
        uint16_t look;
        bool chase;
        uint8_t cracks;
        std::vector<Record> records;
        std::vector<Crack> drawn;
    } cases[] = {
        {"bow, loadout 0: records from 24", 2, 0, 0, 0, 1, false, 0x03,
         {{24, 0x0A, 0x05, 0x02}, {27, 0x03, 0x02, 0x01}}, {{2, 72, 5}, {1, 16, 2}}},
        {"bow, another loadout: records from 48", 2, 3, 0, 0, 1, false, 0x04,
         {{54, 0x0A, 0x05, 0x02}, {30, 0x0C, 0x03, 0x00}}, {{2, 72, 5}}},
        {"midship, loadout 0: records from 120", 3, 0, 0, 0, 1, false, 0x80,
         {{141, 0x05, 0x02, 0x04}, {117, 0x06, 0x04, 0x00}}, {{0, 32, 3}}},
        {"midship, another loadout: records from 96", 3, 0, 1, 0, 1, false, 0x80,
         {{141, 0x05, 0x02, 0x04}, {117, 0x06, 0x04, 0x00}}, {{0, 40, 4}}},
        {"stern, loadout 0: records from 72", 4, 0, 0, 0, 1, false, 0x02,
         {{75, 0x20, 0x06, 0x03}, {99, 0x01, 0x01, 0x00}}, {{3, 248, 6}}},
        {"stern, another loadout: records from 96", 4, 0, 0, 2, 1, false, 0x02,
         {{75, 0x20, 0x06, 0x03}, {99, 0x01, 0x01, 0x00}}, {{0, 0, 1}}},
        {"pilot looking left", 1, 0, 0, 0, 0, false, 0x01, {{0, 0x0A, 0x05, 0x02}}, {{2, 176, 5}}},
        {"pilot looking ahead", 1, 0, 0, 0, 1, false, 0x01, {{0, 0x0A, 0x05, 0x02}}, {{2, 72, 5}}},
        {"pilot looking right", 1, 0, 0, 0, 2, false, 0x01, {{0, 0x14, 0x05, 0x02}}, {{2, 48, 5}}},
        {"a pilot crack at column 40 looking left lies at x 416 and is skipped", 1, 0, 0, 0, 0, false, 0x03,
         {{0, 0x28, 0x05, 0x00}, {3, 0x02, 0x02, 0x00}}, {{0, 112, 2}}},
        {"column 0 ahead lies at x -8 and is skipped", 1, 0, 0, 0, 1, false, 0x01, {{0, 0x00, 0x03, 0x00}}, {}},
        {"nothing at the map station", 5, 0, 0, 0, 1, false, 0xFF, {{0, 0x0A, 0x05, 0x02}}, {}},
        {"nothing in the chase view", 2, 0, 0, 0, 1, true, 0x01, {{24, 0x0A, 0x05, 0x02}}, {}},
    };
    // Each case runs on a freshly planted screen in both modes, so nothing drawn by the case
    // before can reach the comparison.
    for (int mode : {19, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ": " << c.what);
            const kit::GfxPages pages = station_screen(mode);
            // Empties the whole table first, in steps of one record, so that records of an earlier
            // case cannot stand in for ones this case did not plant.
            for (uint16_t p = 0; p < kn::cs_crack_table.size; p += 3) kit::plant_crack_record(p, 0, 0, 0);
            for (const Record& r : c.records) kit::plant_crack_record(r.p, r.b1, r.b2, r.b3);
            kn::ds_station.set(c.station);
            set_loadouts(c.bow, c.midship, c.stern);
            kn::ds_pilot_look.set(c.look);
            set_chase(c.chase);
            // The crack bits are one byte per station, indexed by the station number itself, so
            // station 1 uses offset 1 and not 0.
            kit::plant_ds(static_cast<uint16_t>(kn::ds_window_cracks.off + c.station), {c.cracks});
            const kit::PixelMap sheet = kit::read_page(mode, pages.seg[1]);
            // Taken before the draw call, so the comparison also fails if a pixel outside the
            // expected cracks changes. A case with no cracks expects the page exactly as it was.
            kit::PixelMap want = kit::read_page(mode, pages.seg[0]);
            for (const Crack& d : c.drawn)
                copy_model(want, sheet, 256 + 8 * d.shape, 263 + 8 * d.shape, 33, 39, d.x, 8 * d.row - 1);

            kn::window_cracks_draw();
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "");
        }
    }
}

// ---- The gun window's frame and panel pieces.

constexpr uint8_t LARGE_SIGHTS = 0x21;  // DS:F107
constexpr uint8_t PILLARS = 0x22;      // DS:F109
constexpr uint8_t SMALL_SIGHTS = 0x23;  // DS:F10A

// The five colours all differ, and the first and third belong to no piece tested here, so reading
// a neighbouring entry gives a visible mismatch.
void plant_station_colours() {
    kit::plant_ds(kn::ds_station_colours.off, {0x20, LARGE_SIGHTS, 0x24, PILLARS, SMALL_SIGHTS});
}

// b is the low byte of the heading. With c = b - 64 the lower left pillar is at x = 128 - 2c and
// the upper one at x - 8, each dropped left of column 40: c 44 gives 40 and 32, so only the lower
// stays. With e = b - 208 the right one is at x = 294 - 2e and x + 8, dropped past column 288: e 3
// gives 288 and 296. The bars go with the upper pillar.
TEST(GunFrameDraw, PillarsFollowTheHeadingAndTheCornersStay) {
    struct Op {
        bool fill;
        // The fields change meaning with `fill`; a bitmap takes its pen row from y1, and its y2 is
        // just a zero.
        int piece_or_x1, x_or_x2, y1, y2;  // bitmap: piece, pen x, pen y; fill: x1, x2, y1, y2
    };
    const struct {
        const char* what;
        uint16_t heading;
        std::vector<Op> pillars;
    } cases[] = {
        {"b 64: the left pillar at x 128 and 120 with its bars", 0x0340,
         {{false, 4, 128, 127, 0}, {false, 4, 120, 95, 0}, {true, 120, 127, 96, 127}, {true, 40, 120, 64, 127}}},
        {"b 104 (c 40): both left pillars and the short bar only", 104,
         {{false, 4, 48, 127, 0}, {false, 4, 40, 95, 0}, {true, 40, 47, 96, 127}}},
        {"b 108 (c 44): only the lower left pillar", 108, {{false, 4, 40, 127, 0}}},
        {"b 113 (c 49): no pillar", 113, {}},
        {"b F0h (e 32): the right pillar at x 230 and 238 with its bars", 0xF0,
         {{false, 5, 230, 127, 0}, {false, 5, 238, 95, 0}, {true, 238, 245, 96, 127}, {true, 246, 295, 64, 127}}},
        {"b D3h (e 3): only the lower right pillar", 0xD3, {{false, 5, 288, 127, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kit::GfxPages pages = station_screen(19);
        kit::plant_frame_bitmaps();
        plant_station_colours();
        kit::PixelMap want = kit::read_page(19, pages.seg[0]);
        // The pillar parts share one colour, so their order among themselves makes no difference
        // to the expected picture.
        for (const Op& op : c.pillars) {
            if (op.fill)
                fill_model(want, op.piece_or_x1, op.x_or_x2, op.y1, op.y2, PILLARS);
            else
                bitmap_model(want, op.piece_or_x1, op.x_or_x2, op.y1, PILLARS);
        }
        // The corners come last because the bars can cover them: the fill of columns 40-120 and
        // rows 64-127 includes the pens at (40, 108) and (40, 93), where the sights' colours must
        // win.
        bitmap_model(want, 0, 40, 108, LARGE_SIGHTS);
        bitmap_model(want, 1, 288, 108, LARGE_SIGHTS);
        bitmap_model(want, 2, 40, 93, SMALL_SIGHTS);
        bitmap_model(want, 3, 288, 93, SMALL_SIGHTS);

        kn::gun_frame_draw(c.heading);
        EXPECT_EQ(kit::map_diff(kit::read_page(19, pages.seg[0]), want), "");
    }
}

TEST(GunSpritesCapture, ReadsTheSixPiecesInTheirColours) {
    constexpr uint8_t SIGHT_CAPTURE = 0x31;
    constexpr uint8_t PILLAR_CAPTURE = 0x33;
    // Three of the four colours are each looked for by some piece and 40h by none, so every piece
    // meets both matching and foreign pixels, including the colours of the other pieces.
    const uint8_t palette[4] = {SIGHT_CAPTURE, SMALL_SIGHTS, PILLAR_CAPTURE, 0x40};
    const kit::GfxPages pages = station_screen(19);
    // The product term keeps the pattern from repeating evenly, so a capture from a shifted place
    // is unlikely to read the same bits.
    kit::write_page(19, pages.seg[0], kit::pattern_map(19, [&](int x, int y) {
                        return palette[(x * 7 + y * 3 + (x * y >> 3)) & 3];
                    }));
    plant_station_colours();
    // The large sights and the pillars are captured by colours of their own, not by those they are
    // drawn in. The small sights use their drawing colour, planted by the line above.
    kn::ds_sight_capture_colour.set(SIGHT_CAPTURE);
    kn::ds_pillar_capture_colour.set(PILLAR_CAPTURE);
    const kit::PixelMap screen = kit::read_page(19, pages.seg[0]);
    kn::gun_sprites_capture();

    // Pen positions in piece order, bottom row first. The four sights lie 8 columns left of and 52
    // rows above the places where gun_frame_draw puts them: (32, 56) here against (40, 108) there.
    const struct {
        int x, y;
        uint8_t colour;
    } at[6] = {{32, 56, SIGHT_CAPTURE},  {280, 56, SIGHT_CAPTURE},  {32, 41, SMALL_SIGHTS},
               {280, 41, SMALL_SIGHTS},  {96, 47, PILLAR_CAPTURE},  {88, 47, PILLAR_CAPTURE}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < kit::FRAME_PIECES[i].rows; ++k) {
            // Rebuilds the byte from the screen: a bit is set only where the pixel equals this
            // piece's colour, the leftmost pixel in bit 7. The bytes are stored from the bottom
            // row upward, the order in which bitmap_model reads them.
            uint8_t row = 0;
            for (int b = 0; b < 8; ++b)
                if (screen.at(at[i].x + b, at[i].y - k) == at[i].colour) row = static_cast<uint8_t>(row | (0x80 >> b));
            EXPECT_EQ(kn::ds_rd8(static_cast<uint16_t>(kit::FRAME_PIECES[i].off + k)), row) << "row " << k;
        }
    }
}

// Both pieces are 32 columns by 33 rows and end on row 44, so they begin on row 12, just below the
// message line's rows 0-11. The right piece keeps its sheet column 288, while the left one moves
// from 256 to 0.
TEST(GunPanelCopy, KindsOneAndTwoOutsideTheChaseView) {
    const struct {
        const char* what;
        uint16_t kind;
        bool chase, left, right;
    } cases[] = {
        {"kind 1: the left piece", 1, false, true, false},
        {"kind 2: both pieces", 2, false, true, true},
        {"kind 3: nothing", 3, false, false, false},
        {"kind 0: nothing", 0, false, false, false},
        {"the chase view: nothing", 2, true, false, false},
    };
    for (int mode : {19, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ": " << c.what);
            const kit::GfxPages pages = station_screen(mode);
            set_chase(c.chase);
            const kit::PixelMap sheet = kit::read_page(mode, pages.seg[1]);
            kit::PixelMap want = kit::read_page(mode, pages.seg[0]);
            if (c.right) copy_model(want, sheet, 288, 319, 0, 32, 288, 44);
            if (c.left) copy_model(want, sheet, 256, 287, 0, 32, 0, 44);
            kn::gun_panel_copy(c.kind);
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "");
        }
    }
}

// ---- The message line.

TEST(ScreenClear, ForcesTheRedrawsAndClearsTheMessageLine) {
    // Station 10 is the exception that keeps one pair of bytes, and station 3 stands for the
    // ordinary case.
    for (uint16_t station : {3, 10}) {
        SCOPED_TRACE(station);
        const kit::GfxPages pages = station_screen(19);
        // Fills 24 bytes at each place with a marker before the call. Any byte still 5Ah
        // afterwards was left alone.
        for (uint16_t o : {0xB80C, 0xD643, 0xD6B7, 0xD963, 0xD9AB})
            kit::plant_ds(o, std::vector<uint8_t>(24, 0x5A));
        kn::ds_station.set(station);
        const kit::PixelMap shown = kit::read_page(19, pages.seg[0]);
        // The clearing is expected on the spare page, rows 0-11 over the full width, with the rest
        // of its pattern kept.
        kit::PixelMap want = kit::read_page(19, pages.seg[2]);
        fill_model(want, 0, 319, 0, 11, 0);

        kn::screen_clear();
        // The two bytes at D9ADh become FFh, except at station 10, where they keep the marker.
        const uint8_t cell = station == 10 ? 0x5A : 0xFF;
        // Each expected range starts and ends with a 5Ah marker, so a write one byte too early or
        // too late is caught as well as a missing one.
        const struct {
            uint16_t from;
            kit::Bytes bytes;
        } expected[] = {
            {0xB80D, {0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A, 0x5A, 0x5A, 0x5A, 0xFF, 0xFF, 0x5A}},
            {0xD644, {0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x5A}},
            {0xD6B8, {0x5A, 64, 0x5A}},
            {0xD964, {0x5A, 0, 0, 0x5A}},
            {0xD9AC, {0x5A, cell, cell, 0x5A}},
        };
        for (const auto& e : expected)
            EXPECT_EQ(kit::read_ds(e.from, e.bytes.size()), e.bytes) << std::hex << e.from;
        EXPECT_EQ(kit::map_diff(kit::read_page(19, pages.seg[2]), want), "");
        // The shown page must not change: the call clears only the page being prepared.
        EXPECT_EQ(kit::map_diff(kit::read_page(19, pages.seg[0]), shown), "");
        // The page number is held in two variables, and both must name the spare page for later
        // drawing to go there.
        EXPECT_EQ(kn::ds_draw_page.get(), 2);
        EXPECT_EQ(kn::ds_gfx_draw_page.get(), 2);
    }
}

// ---- Colours of the information screens.

TEST(StationScreenColours, ThePairsOfEachCard) {
    // Each list holds colour numbers, not byte offsets, in rising order as the scan below collects
    // them.
    const struct {
        int mode;
        std::vector<int> changed;
    } cases[] = {
        {19, {}},
        {4, {4, 7, 8, 14, 15, 19, 20, 21, 22, 23, 25, 26}},
        {9, {19, 20, 21, 22, 23, 25, 26}},
        {13, {19, 20, 21, 22, 23, 25, 26}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        kit::plant_gfx_mode(c.mode);
        // A known filler in all 32 pairs, so a pair counts as changed once either of its bytes is
        // no longer 13h.
        kit::plant_ds(kn::ds_gfx_dither_pairs.off, kit::Bytes(64, 0x13));
        // The whole segment is compared, not just the table, so a stray write elsewhere in it
        // fails the test.
        const kit::Bytes before = kit::read_ds(0, 0x10000);
        kn::station_screen_colours();
        const kit::Bytes after = kit::read_ds(0, 0x10000);
        std::vector<int> changed;
        // The counter is wider than 16 bits because it must reach 10000h to end the loop; a
        // uint16_t would wrap to 0.
        for (uint32_t o = 0; o < 0x10000; ++o) {
            if (before[o] == after[o]) continue;
            const int i = static_cast<int>(o) - kn::ds_gfx_dither_pairs.off;
            ASSERT_TRUE(i >= 0 && i < 64) << "DS:" << std::hex << o << " changed";
            // Two bytes make one colour, so offsets 30 and 31 both give 15. As the scan rises,
            // checking the last entry is enough to list a colour once.
            if (changed.empty() || changed.back() != i / 2) changed.push_back(i / 2);
        }
        EXPECT_EQ(changed, c.changed);
    }
    // Values: CGA 15 := 255h (01 01 01 01 on both rows), 8 := 200h; EGA 21 := 277h (7 and 7).
    kit::plant_gfx_mode(4);
    kn::station_screen_colours();
    // Byte offsets are twice the colour number: 30 for colour 15, then 16 for colour 8 and 42 for
    // colour 21.
    EXPECT_EQ(kit::read_ds(kn::ds_gfx_dither_pairs.off + 30, 2), (kit::Bytes{0x55, 0x55}));
    EXPECT_EQ(kit::read_ds(kn::ds_gfx_dither_pairs.off + 16, 2), (kit::Bytes{0x00, 0x00}));
    kit::plant_gfx_mode(13);
    kn::station_screen_colours();
    EXPECT_EQ(kit::read_ds(kn::ds_gfx_dither_pairs.off + 42, 2), (kit::Bytes{0x07, 0x07}));
}

// ---- The information screens.

class InfoScreen : public ::testing::Test {
protected:
    kit::GfxPages pages;
    // Call this at the start of each case, also inside loops. The heap must be set up before
    // lzw_alloc, and the pages are planted after it. It returns void because ASSERT_TRUE can only
    // be used in a function that does.
    void start(int mode) {
        kit::plant_gfx_mode(mode);
        kn::dos_heap_init();
        kit::plant_lzw_data();
        ASSERT_TRUE(kn::lzw_alloc());
        pages = station_screen(mode);
        kit::plant_code_font();
        kn::ds_text_off.set(0);
    }
    // Runs after every test of the fixture, even after a failed assertion, so the buffers of
    // lzw_alloc are released without each test doing it.
    void TearDown() override { kn::lzw_free(); }
};

// The picture model: runs laid from (x0, y0) rightward, `width` to a row, rows upward.
void picture_model(kit::PixelMap& map, const Runs& runs, int x0, int y0, int width,
                   const std::function<uint8_t(uint8_t)>& shown) {
    // The position runs on across runs and rows, so a run may wrap. With width 320, runs of 200
    // and 200 put the second on columns 200-319 of the bottom row and 0-79 of the row above.
    int pos = 0;
    for (const auto& [k, length] : runs)
        for (int j = 0; j < length; ++j, ++pos) map.at(x0 + pos % width, y0 - pos / width) = shown(k);
}

TEST_F(InfoScreen, TheMapFromItsPictureAndTheTheatresStrips) {
    // The runs add up to 640 pixels, two full rows of 320, so the step up to the next row is
    // tested. The upper strip's 340 do the same at width 240, with 100 pixels on its second row.
    const Runs map = {{4, 200}, {8, 200}, {15, 150}, {20, 90}};
    const Runs upper = {{26, 240}, {10, 100}};
    const Runs lower = {{2, 50}, {14, 30}};
    for (int mode : {19, 4}) {
        SCOPED_TRACE(mode);
        start(mode);
        kit::plant_map_pictures(map, upper, lower);
        // The model starts from the spare page, not the shown one: the map is built there and the
        // whole page then copied to page 0, so both pages must end up equal to it.
        kit::PixelMap want = kit::read_page(mode, pages.seg[2]);
        // VGA shows the colour bytes; on CGA the map's own colour set: before the map picture 4 is
        // 2FFh, 8 200h, 15 255h, 20 2AAh; for the strips 26 is 2AAh, 10 2FFh, 2 255h, 14 200h.
        auto first = [mode](uint8_t k) -> uint8_t {
            // On CGA the value's low byte repeats one two-bit pixel: FFh shows 3, 00h shows 0, 55h
            // shows 1 and AAh shows 2.
            if (mode == 19) return k;
            return k == 4 ? 3 : k == 8 ? 0 : k == 15 ? 1 : 2;
        };
        // A second set, because the colours are changed between the map and the strips. Changing
        // them too early or too late would give one of the pictures the wrong pixels.
        auto then = [mode](uint8_t k) -> uint8_t {
            if (mode == 19) return k;
            return k == 26 ? 2 : k == 10 ? 3 : k == 2 ? 1 : 0;
        };
        picture_model(want, map, 0, 199, 320, first);
        picture_model(want, upper, 40, 93, 240, then);
        picture_model(want, lower, 40, 165, 240, then);

        kn::map_screen();
        EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "");
        EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[2]), want), "");
        // Drawing must be back on the shown page when the screen is finished, in both page
        // variables.
        EXPECT_EQ(kn::ds_draw_page.get(), 0);
        EXPECT_EQ(kn::ds_gfx_draw_page.get(), 0);
    }
}

TEST_F(InfoScreen, TheDamageReportsTextsByLampsAndLeaks) {
    // A status record is (column, row, lamp), and the lamp's value selects the text. (0, 4, 16)
    // prints S1 at column 0 of row 4 and (10, 4, 2) prints L2 at column 10, hence the eight dots
    // between them. Column 0 alone must not end the list.
    const struct {
        const char* what;
        std::vector<kit::StatusRecord> status;
        uint8_t leaks, lamp3;
        std::string row4, row6, row20;
        bool leaks_red;
        std::string row22;
        bool lamp3_red;
    } cases[] = {
        {"a (0, r) record is printed; lamps 16 on take the first texts", {{0, 4, 16}, {10, 4, 2}}, 0, 0x03,
         "S1........L2", "", "DRY", false, "ENGINE OK", true},
        {"the list stops at (0, 0)", {{3, 6, 2}}, 1, 0x06, "", "...L2", "DRIP", false, "ENGINE OUT", true},
        {"other leak rates in red", {}, 9, 0x01, "", "", "SINKING", true, "ENGINE OK", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(19);
        kit::plant_report_picture({{0x41, 255}, {0x42, 65}});
        kit::plant_damage_report(c.status);
        // A record behind the end of the list, which must not be printed.
        const uint16_t behind = static_cast<uint16_t>(kit::REPORT_STATUS + 3 * c.status.size() + 3);
        // Skips the records and the three bytes of the end mark. If the list were read too far, L2
        // would show up at column 20 of row 4.
        kit::plant_ds(behind, {20, 4, 2, 0, 0, 0});
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0));
        // The top bit is set as well, yet the expected text is still S1, so that bit must not take
        // part in choosing the text.
        kit::plant_ds(static_cast<uint16_t>(kn::ds_lamps.off + 16), {0x81});
        kit::plant_ds(static_cast<uint16_t>(kn::ds_lamps.off + 2), {0x02});
        kit::plant_ds(static_cast<uint16_t>(kn::ds_lamps.off + 3), {c.lamp3});
        kn::ds_leaks.set(c.leaks);

        kn::damage_report_screen();
        const uint16_t shown = pages.seg[0];
        EXPECT_EQ(kit::text_row(shown, 0, 4, 7), "REPORT");
        EXPECT_EQ(kit::text_row(shown, 2, 0, 7), "HULL");
        EXPECT_EQ(kit::text_row(shown, 4, 0, 7), c.row4);
        EXPECT_EQ(kit::text_row(shown, 6, 0, 7), c.row6);
        // The row is read in the colour it should have, so a right text in the wrong colour fails
        // too.
        EXPECT_EQ(kit::text_row(shown, 20, c.leaks_red ? 4 : 0, 7), c.row20);
        EXPECT_EQ(kit::text_row(shown, 22, c.lamp3_red ? 4 : 0, 7), c.row22);
        // The picture's runs of 255 and 65 fill exactly one row of 320, the bottom one. Columns
        // 254 and 255 are the two sides of the change from 41h to 42h.
        EXPECT_EQ(kit::linear_pixel(shown, 254, 199), 0x41) << "the background";
        EXPECT_EQ(kit::linear_pixel(shown, 255, 199), 0x42);
        EXPECT_EQ(kn::ds_draw_page.get(), 0);
        EXPECT_EQ(kn::ds_text_colours_fore.get(), 0) << "plain text colours at the end";
    }
}

TEST(DamageReportStatus, AListWithoutItsEndStopsAfterOneSegment) {
    // Every byte of the segment non-zero: records (1, 1, 1) all round, the status texts empty.
    std::vector<uint8_t> saved(kn::mem + kn::DS_BASE, kn::mem + kn::DS_BASE + 0x10000);
    std::memset(kn::mem + kn::DS_BASE, 0x01, 0x10000);
    // Points all eight status texts at one planted empty text. Otherwise the fill would make each
    // pointer 0101h, leading into the filled bytes.
    for (uint16_t i = 0; i < 8; ++i) kit::plant_ds_word(static_cast<uint16_t>(kn::ds_report_status_texts.off + 2 * i), 0x8080);
    kit::plant_ds(0x8080, {0x80});
    constexpr uint16_t START = 0x4141;
    kn::ds_report_status.set(START);
    // Record 21,845, the last of the segment, starts one byte before the first: (5, 6, ...).
    kit::plant_ds(START - 1, {5, 6});
    kn::damage_report_status_lines();
    // The cursor keeps the place of the last record handled: column 5 and pixel row 6 * 8 = 48.
    // Stopping one record sooner or going on for another would leave a different place.
    EXPECT_EQ(kn::ds_text_cursor_column.get(), 5);
    EXPECT_EQ(kn::ds_text_cursor_row.get(), 48);
    std::memcpy(kn::mem + kn::DS_BASE, saved.data(), saved.size());
}

TEST_F(InfoScreen, TheAssignmentAndTheFirstMissionsExtraLines) {
    // The extra line needs mission 1 together with a theatre below 3. Theatre 3, mission 2 and
    // mission 0 each break one condition, and an empty row5 means that nothing may be printed
    // there.
    const struct {
        uint16_t mission, theatre;
        std::string row5;
    } cases[] = {{1, 0, "TAKE CARE"}, {1, 2, "TAKE CARE"}, {1, 3, ""}, {2, 0, ""}, {0, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mission " << c.mission << " theatre " << c.theatre);
        start(19);
        kit::plant_report_picture({{0x41, 255}, {0x42, 65}});
        kit::plant_assignment_texts();
        kn::ds_mission.set(c.mission);
        kn::ds_theatre.set(c.theatre);

        kn::assignment_screen();
        const uint16_t shown = pages.seg[0];
        EXPECT_EQ(kit::text_row(shown, 0, 4, 7), "ORDERS");
        EXPECT_EQ(kit::text_row(shown, 3, 0, 7), "GO NORTH");
        EXPECT_EQ(kit::text_row(shown, 5, 0, 7), c.row5);
        // The bottom row shows that the background picture was unpacked beneath the texts.
        EXPECT_EQ(kit::linear_pixel(shown, 0, 199), 0x41) << "the background";
        EXPECT_EQ(kn::ds_draw_page.get(), 0);
    }
}

TEST_F(InfoScreen, WithoutAThirdPageTheScreenIsDrawnOnPage0Itself) {
    start(19);
    // Set after start, which plants a third page. The spare page is now the shown page itself, so
    // the copy from page 2 must not take place.
    kn::ds_no_third_page.set(1);
    kn::ds_spare_page.set(0);
    kit::plant_report_picture({{0x41, 255}, {0x42, 65}});
    kit::plant_assignment_texts();
    // Read before the call as a reference for the last check: page 2 must keep its pattern when it
    // is not available for drawing.
    const kit::PixelMap spare = kit::read_page(19, pages.seg[2]);
    kn::assignment_screen();
    EXPECT_EQ(kit::text_row(pages.seg[0], 3, 0, 7), "GO NORTH");
    EXPECT_EQ(kit::linear_pixel(pages.seg[0], 100, 199), 0x41);
    EXPECT_EQ(kit::map_diff(kit::read_page(19, pages.seg[2]), spare), "") << "page 2 untouched";
}

// ---- The map on Tandy and EGA.

// Runs laid from (x0, y0) rightward, `width` to a row, rows upward, each pixel from the value of
// its logical colour.
void valued_picture_model(kit::PixelMap& map, int mode, const Runs& runs, int x0, int y0, int width,
                          const std::map<uint8_t, uint16_t>& values) {
    int pos = 0;
    for (const auto& [k, length] : runs) {
        for (int j = 0; j < length; ++j, ++pos) {
            const int x = x0 + pos % width, y = y0 - pos / width;
            // The pixel depends on its position as well as its colour, since a value such as 278h
            // mixes 7 and 8. at() throws for a colour missing from the table, so a gap in it
            // cannot pass as value 0.
            map.at(x, y) = kit::picture_pixel_of_value(mode, values.at(k), x, y);
        }
    }
}

// On Tandy and EGA the map is drawn in the information screens' colours but for colour 19, which
// is 2FFh for it, and the theatre's strips with colour 26 changed from 266h to 2AAh.
TEST_F(InfoScreen, TheMapsColoursOnTandyAndEga) {
    // 540 pixels: the bottom row is full and the next holds 220. The run of colour 20 starts at
    // column 300, so it crosses the row end with 20 pixels below and 40 above.
    const Runs map = {{19, 100}, {26, 100}, {22, 100}, {20, 60}, {21, 60}, {25, 60}, {23, 60}};
    const Runs upper = {{26, 240}, {19, 240}};
    const Runs lower = {{22, 120}, {25, 120}, {26, 120}, {21, 120}};
    // Both modes share this table; picture_pixel_of_value turns each value into the pixel for the
    // mode. Colours 19 and 20 look alike here, as do 25 and 26 until the strips change 26.
    std::map<uint8_t, uint16_t> values = {{19, 0x2FF}, {20, 0x2FF}, {21, 0x277}, {22, 0x278},
                                          {23, 0x200}, {25, 0x266}, {26, 0x266}};
    for (int mode : {9, 13}) {
        SCOPED_TRACE(mode);
        start(mode);
        kit::plant_map_pictures(map, upper, lower);
        kit::PixelMap want = kit::read_page(mode, pages.seg[2]);
        valued_picture_model(want, mode, map, 0, 199, 320, values);
        // A copy, so the map keeps 266h for colour 26 on the next pass while the strips use 2AAh.
        // Colour 26 occurs in all three pictures, which shows that the change falls after the map
        // and before the upper strip.
        std::map<uint8_t, uint16_t> strips = values;
        strips[26] = 0x2AA;
        valued_picture_model(want, mode, upper, 40, 93, 240, strips);
        valued_picture_model(want, mode, lower, 40, 165, 240, strips);

        kn::map_screen();
        EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "");
        EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[2]), want), "");
    }
}

}  // namespace
