// One-bit bitmaps drawn and read back, the clipped pixel and lines, in modes 4, 9, 13 and 19,
// compared pixel by pixel with a model of the page.
#include <cstdlib>
#include <vector>

#include "graphics/gfx_draw.h"
#include "kit/kit.h"
#include "machine/addresses.h"
#include "kit/pixels.h"
#include "machine/video.h"

namespace {

// Checks the bitmap, pixel and line routines by running them against a planted page and building
// the expected page separately in a PixelMap. Each test first plants a mode, then the pen, colour,
// clip or data its call needs, makes the call, and reads the page back through the kit, where an
// empty map_diff means every pixel agrees. The routines take their state from the emulated data
// segment rather than from arguments, so planting has to come before the call. The line tests
// share line_points as their model, which is itself checked against a line traced by hand.
const int MODES[] = {4, 9, 13, 19};
constexpr uint16_t BITMAP_AT = 0x8000;  // a free place in the data segment for bitmaps
// 100h bytes above BITMAP_AT, while the longest bitmap planted here is 9 bytes, so the two areas
// do not overlap.
constexpr uint16_t READ_AT = 0x8100;

// Mode 19 gets a full byte with high bits set; the other modes get 0Bh cut to their mask, so a
// two-bit mask leaves 3.
uint8_t draw_colour(int mode) { return mode == 19 ? 0xB7 : static_cast<uint8_t>(0x0B & kit::colour_mask(mode)); }
// In four colours x * 5 repeats every 4 pixels, so a write displaced by a whole byte could go
// unseen. The x >> 3 term shifts the pattern by one from each group of eight columns to the next.
uint8_t picture(int x, int y) { return static_cast<uint8_t>(x * 5 + y * 3 + (x >> 3) + 1); }

struct Pen {
    int16_t x, y;
};

TEST(GfxBitmap, DrawsSetBitsUpwardFromThePenAtAnyX) {
    struct Bitmap {
        std::vector<uint8_t> bytes;
        uint16_t row_bytes;
        const char* what;
    };
    const Bitmap bitmaps[] = {
        {{0x81}, 1, "one byte 81h"},
        {{0xC3, 0x5A, 0x81, 0x00, 0xFF, 0x01}, 2, "two bytes by three rows"},
        {{0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x01, 0x24, 0x42, 0x99}, 3, "three bytes by three rows"},
    };
    // Pens on and off byte boundaries. Every bitmap must fit the page, because the model does no
    // clipping: three rows from y 2 end on row 0, and 24 pixels from x 293 end at 316.
    const Pen pens[] = {{3, 50}, {0, 50}, {8, 2}, {13, 101}, {7, 103}, {1, 3}, {293, 199}};
    for (int mode : MODES) {
        for (const Bitmap& bm : bitmaps) {
            for (const Pen& pen : pens) {
                const kit::GfxPages pages = kit::plant_gfx_mode(mode);
                // A patterned background shows whether clear bits leave the pixels under them
                // alone; on a blank page, painting them in colour 0 would pass.
                const kit::PixelMap bg = kit::pattern_map(mode, picture);
                kit::write_page(mode, pages.seg[0], bg);
                kit::plant_ds(BITMAP_AT, bm.bytes);
                kit::plant_pen(pen.x, pen.y);
                kit::plant_gfx_colour(mode, draw_colour(mode));
                const uint16_t rows = static_cast<uint16_t>(bm.bytes.size() / bm.row_bytes);

                kn::gfx_draw_bitmap(BITMAP_AT, bm.row_bytes, rows);

                // Row k on screen row pen y - k; byte j bit b on pixel pen x + 8j + (7 - b).
                kit::PixelMap want = bg;
                // The highest bit is leftmost: 81h with the pen at (3, 50) sets x 3 (bit 7) and x
                // 10 (bit 0). Later rows of the bitmap go up the screen.
                for (int k = 0; k < rows; ++k)
                    for (int j = 0; j < bm.row_bytes; ++j)
                        for (int b = 0; b < 8; ++b)
                            if (bm.bytes[k * bm.row_bytes + j] >> b & 1)
                                want.at(pen.x + 8 * j + 7 - b, pen.y - k) = draw_colour(mode);
                EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "")
                    << "mode " << mode << ", " << bm.what << " at (" << pen.x << ", " << pen.y << ")";
                EXPECT_EQ(kit::read_ds(BITMAP_AT, bm.bytes.size()), bm.bytes) << "the bitmap is not changed";
            }
        }
    }
}

TEST(GfxBitmap, ColourWordRepeatsTheColourInThePackedLayouts) {
    // Mode 4 packs two bits a pixel, so colour 2 (binary 10) fills the word as AAAAh; mode 9 packs
    // four, so colour 5 gives 5555h.
    const struct {
        int mode;
        uint8_t colour;
        uint16_t word;
    } cases[] = {{4, 2, 0xAAAA}, {4, 3, 0xFFFF}, {9, 5, 0x5555}, {9, 0x0C, 0xCCCC}};
    for (const auto& c : cases) {
        kit::plant_gfx_mode(c.mode);
        kit::plant_gfx_colour(c.mode, c.colour);
        // A zero byte has no set bits, so this case concerns the colour word and not the pixels.
        kit::plant_ds(BITMAP_AT, {0x00});
        kn::gfx_draw_bitmap(BITMAP_AT, 1, 1);
        EXPECT_EQ(kn::ds_gfx_colour_word.get(), c.word) << "mode " << c.mode;
    }
}

TEST(GfxBitmap, ReadsOneBitsWherePixelsHaveTheCurrentColour) {
    // The read is 24 pixels wide and 4 rows high: from x 296 it ends exactly on column 319, and
    // from y 3 on row 0.
    const Pen pens[] = {{0, 50}, {3, 50}, {13, 101}, {5, 3}, {296, 199}};
    const uint16_t row_bytes = 3;
    const uint16_t rows = 4;
    for (int mode : MODES) {
        for (const Pen& pen : pens) {
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            // Values run from 0 to 4, so colour 2 turns up on some rows and is absent from others.
            // With the pen at (0, 50), row 50 has none and gives three zero bytes; row 49 has it
            // at every fifth x from 0, giving 84h 21h 08h.
            const kit::PixelMap bg = kit::pattern_map(mode, [](int x, int y) { return (x * x + 3 * y) % 5; });
            kit::write_page(mode, pages.seg[1], bg);
            // The picture is on page 1 and the draw page is pointed there, so the read has to
            // follow the draw page instead of assuming page 0.
            kit::plant_draw_page(pages, 1);
            kit::plant_pen(pen.x, pen.y);
            kit::plant_gfx_colour(mode, 2);

            kn::gfx_read_bitmap(READ_AT, row_bytes, rows);

            std::vector<uint8_t> want(row_bytes * rows, 0);
            for (int k = 0; k < rows; ++k)
                for (int j = 0; j < row_bytes; ++j)
                    for (int b = 0; b < 8; ++b)
                        if (bg.at(pen.x + 8 * j + 7 - b, pen.y - k) == 2)
                            want[k * row_bytes + j] = static_cast<uint8_t>(want[k * row_bytes + j] | (1 << b));
            EXPECT_EQ(kit::read_ds(READ_AT, want.size()), want)
                << "mode " << mode << " at (" << pen.x << ", " << pen.y << ")";
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[1]), bg), "") << "reading draws nothing";
            EXPECT_EQ(kn::card().gc[kn::GC_MODE], 0) << "read mode restored";
        }
    }
}

TEST(GfxPixel, PlotsOnlyInsideTheClipRectangle) {
    struct Point {
        int16_t x, y;
        bool inside;
    };
    // Clip rectangle x 10-100, y 20-80; points on every side of it and at every position in a byte.
    std::vector<Point> points = {{10, 20, true},  {100, 80, true},  {9, 20, false},  {101, 50, false},
                                 {50, 19, false}, {50, 81, false},  {-1, -1, false}, {300, 150, false},
                                 {10, 80, true},  {100, 20, true}};
    // Nine columns cover all eight bit positions and the step into the next byte; four rows cover
    // each scan-line bank of the interleaved layouts.
    for (int16_t x = 16; x < 25; ++x)
        for (int16_t y = 40; y < 44; ++y) points.push_back({x, y, true});
    for (int mode : MODES) {
        const kit::GfxPages pages = kit::plant_gfx_mode(mode);
        const kit::PixelMap bg = kit::pattern_map(mode, picture);
        kit::write_page(mode, pages.seg[0], bg);
        kit::plant_clip(10, 100, 20, 80);
        kit::plant_gfx_colour(mode, draw_colour(mode));
        // One model collects all the points and is compared once per mode, so a pixel plotted for
        // an outside point shows up as a difference.
        kit::PixelMap want = bg;
        for (const Point& p : points) {
            kn::gfx_put_pixel(p.x, p.y);
            // Outside points must not reach the model: (-1, -1) has no pixel there.
            if (p.inside) want.at(p.x, p.y) = draw_colour(mode);
        }
        EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "") << "mode " << mode;
    }
}

// The points of a line from (x0, y0) to (x1, y1): along the longer axis one point per step, the
// other coordinate the nearest to the true line, halves rounded away from the start.
std::vector<std::pair<int, int>> line_points(int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    const int major = std::max(dx, dy);
    const int minor = std::min(dx, dy);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i <= major; ++i) {
        // Adding major before dividing by 2 * major rounds to nearest, with halves up. From (0, 0)
        // to (2, 1), step 1 gives (2 + 2) / 4 = 1. A single point has major 0 and would divide by
        // zero, hence the test.
        const int j = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
        // The signs are applied after rounding, so halves move away from the start in every
        // direction. On an exact diagonal j equals i, and either branch gives the same point.
        out.push_back(dx >= dy ? std::pair{x0 + sx * i, y0 + sy * j} : std::pair{x0 + sx * j, y0 + sy * i});
    }
    return out;
}

TEST(GfxLine, TheModelAgreesWithAHandTracedLine) {
    // (10, 10) to (13, 11): straight with error -1, diagonal with error 1, straight with error -3.
    const std::vector<std::pair<int, int>> want = {{10, 10}, {11, 10}, {12, 11}, {13, 11}};
    EXPECT_EQ(line_points(10, 10, 13, 11), want);
}

TEST(GfxLine, DrawsLinesInEveryOctantAndMovesThePen) {
    struct Line {
        int16_t x0, y0, x1, y1;
    };
    // Includes both shallow and steep slopes in each direction, exact diagonals, a nearly vertical
    // line with a single sideways step, and (0, 0) to (2, 1), whose middle point is an exact half.
    const Line lines[] = {
        {10, 10, 13, 11},   {160, 100, 200, 110}, {160, 100, 170, 140}, {160, 100, 150, 140},
        {160, 100, 120, 110}, {160, 100, 120, 90},  {160, 100, 150, 60},  {160, 100, 170, 60},
        {160, 100, 200, 90},  {160, 100, 130, 70},  {160, 100, 190, 130}, {3, 198, 318, 1},
        {100, 50, 101, 199},  {0, 0, 2, 1},
    };
    for (int mode : MODES) {
        for (const Line& l : lines) {
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            kit::plant_pen(l.x0, l.y0);
            kit::plant_gfx_colour(mode, draw_colour(mode));

            kn::gfx_line_to(l.x1, l.y1);

            // No background is written here, so the page planted for each line has to match an
            // untouched map everywhere off the line.
            kit::PixelMap want;
            for (auto [x, y] : line_points(l.x0, l.y0, l.x1, l.y1)) want.at(x, y) = draw_colour(mode);
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "")
                << "mode " << mode << " (" << l.x0 << ", " << l.y0 << ") to (" << l.x1 << ", " << l.y1 << ")";
            EXPECT_EQ(kn::ds_gfx_pen_x.gets(), l.x1);
            EXPECT_EQ(kn::ds_gfx_pen_y.gets(), l.y1);
        }
    }
}

TEST(GfxLine, LinesAreClippedAndStraightOnesStillMoveThePen) {
    struct Case {
        int16_t x0, y0, x1, y1;
        const char* what;
    };
    const Case cases[] = {
        {50, 30, 50, 60, "vertical inside"},
        {50, 60, 50, 30, "vertical, upward"},
        {50, 0, 50, 199, "vertical across the clip"},
        {5, 30, 5, 60, "vertical left of the clip"},
        {50, 50, 50, 50, "start equals end"},
        {5, 5, 5, 5, "start equals end, outside"},
        {0, 30, 319, 30, "horizontal across the clip"},
        {0, 10, 50, 10, "horizontal above the clip"},
        {120, 40, 101, 40, "horizontal right of the clip"},
        {0, 0, 60, 40, "sloped, starting outside"},
        {90, 70, 130, 95, "sloped, ending outside"},
    };
    // Clip rectangle x 10-100, y 20-80.
    for (int mode : MODES) {
        for (const Case& c : cases) {
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            kit::plant_clip(10, 100, 20, 80);
            kit::plant_pen(c.x0, c.y0);
            kit::plant_gfx_colour(mode, draw_colour(mode));

            kn::gfx_line_to(c.x1, c.y1);

            // The whole line is computed first and then filtered, so clipping may drop points but
            // never shift them. From (0, 0) to (60, 40), step 29 is still on row 19 and the first
            // pixel kept is (30, 20).
            kit::PixelMap want;
            for (auto [x, y] : line_points(c.x0, c.y0, c.x1, c.y1))
                if (x >= 10 && x <= 100 && y >= 20 && y <= 80) want.at(x, y) = draw_colour(mode);
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "") << "mode " << mode << ", " << c.what;
            // The pen must reach the requested end even if nothing was drawn: the line from (5,
            // 30) to (5, 60) lies wholly outside, yet leaves the pen at (5, 60).
            EXPECT_EQ(kn::ds_gfx_pen_x.gets(), c.x1) << c.what;
            EXPECT_EQ(kn::ds_gfx_pen_y.gets(), c.y1) << c.what;
        }
    }
}

}  // namespace
