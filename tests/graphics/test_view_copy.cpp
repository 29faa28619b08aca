// The view-window copies: every shape on every card moves exactly the window's pixels from the
// render page to the displayed page, and hands back the shape's fixed source offset.
#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/view_copy.h"
#include "kit/kit.h"
#include "kit/pixels.h"

namespace {

// The window shapes as the station layouts describe them: for each destination pixel of the shape,
// the source pixel it shows (-1: not part of the shape).
struct ShapeModel {
    std::vector<int> source = std::vector<int>(320 * 200, -1);
    int count = 0;
    void take(int dx, int dy, int sx, int sy) {
        int& s = source[static_cast<size_t>(dy) * 320 + dx];
        ASSERT_EQ(s, -1) << "destination (" << dx << "," << dy << ") taken twice";
        s = sy * 320 + sx;
        ++count;
    }
};

// Destination (x, y) from source (x + 8, y + 52) over x1-x2, rows y1-y2.
void gun_rows(ShapeModel& m, int x1, int x2, int y1, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) m.take(x, y, x + 8, y + 52);
}

ShapeModel shape_model(int shape) {
    ShapeModel m;
    switch (shape) {
    case 1:
        for (int k = 0; k < 5; ++k)
            for (int x = 24 + 16 * k; x <= 39 + 16 * k; ++x)
                for (int y = 64; y <= 127; ++y) m.take(x, y - 34 - k, x + 16, y);
        for (int j = 0; j < 8; ++j)
            for (int x = 128; x <= 247 - 16 * j; ++x) m.take(x, 80 + j, x - 8, 120 + j);
        for (int j = 0; j < 3; ++j)
            for (int x = 280 + 16 * j; x <= 319; ++x) m.take(x, 80 + j, x - 24, 120 + j);
        break;
    case 2:
        for (int j = 0; j < 8; ++j) {
            for (int x = 24; x <= 143 - 16 * j; ++x) m.take(x, 80 + j, x + 16, 120 + j);
            for (int x = 176 + 16 * j; x <= 295; ++x) m.take(x, 80 + j, x, 120 + j);
        }
        break;
    case 3:
        for (int k = 0; k < 5; ++k)
            for (int x = 216 + 16 * k; x <= 231 + 16 * k; ++x)
                for (int y = 64; y <= 127; ++y) m.take(x, y - 38 + k, x, y);
        for (int j = 0; j < 8; ++j)
            for (int x = 72 + 16 * j; x <= 191; ++x) m.take(x, 80 + j, x + 24, 120 + j);
        for (int j = 0; j < 3; ++j)
            for (int x = 0; x <= 39 - 16 * j; ++x) m.take(x, 80 + j, x + 40, 120 + j);
        break;
    case 4:
        gun_rows(m, 32, 47, 56, 56);
        gun_rows(m, 64, 255, 56, 56);
        gun_rows(m, 272, 287, 56, 56);
        gun_rows(m, 64, 255, 57, 57);
        gun_rows(m, 72, 247, 58, 66);
        gun_rows(m, 88, 231, 67, 70);
        gun_rows(m, 96, 103, 71, 71);
        gun_rows(m, 112, 207, 71, 71);
        gun_rows(m, 216, 223, 71, 71);
        gun_rows(m, 112, 207, 72, 75);
        break;
    default: {
        // Shapes 5-8: the head, rows of 48 pixels, rows of two runs of width w at both ends.
        const int params[4][3] = {{4, 6, 8}, {4, 6, 16}, {6, 4, 16}, {2, 2, 16}};
        const auto [full, pairs, w] = params[shape - 5];
        gun_rows(m, 56, 263, 57, 65);
        gun_rows(m, 136, 183, 66, 65 + full);
        gun_rows(m, 136, 135 + w, 66 + full, 65 + full + pairs);
        gun_rows(m, 184 - w, 183, 66 + full, 65 + full + pairs);
        break;
    }
    }
    return m;
}

using Dispatcher = uint16_t (*)(uint16_t, uint16_t, uint16_t);
constexpr Dispatcher DISPATCHERS[9] = {nullptr,        kn::view_copy_1, kn::view_copy_2,
                                        kn::view_copy_3, kn::view_copy_4, kn::view_copy_5,
                                        kn::view_copy_6, kn::view_copy_7, kn::view_copy_8};

// The render page's pixels differ between neighbours in every direction the shapes shift by.
uint8_t source_colour(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x >> 3) * 3 + (y >> 1) * 5 + (x * y >> 6)); }
uint8_t screen_colour(int x, int y) { return static_cast<uint8_t>(x * 11 + y * 3 + 2); }

struct Case {
    int shape, mode, pixels;
    uint16_t pass;
};

// Every shape on every card: 5,704, 1,024, 5,704, 3,072, 2,160, 2,256, 2,288 and 2,032 pixels.
constexpr Case CASES[] = {
    {1, 19, 5704, 0xA028}, {2, 19, 1024, 0xA028}, {3, 19, 5704, 0xA0D8}, {4, 19, 3072, 0xA078},
    {5, 19, 2160, 0xA090}, {6, 19, 2256, 0xA090}, {7, 19, 2288, 0xA090}, {8, 19, 2032, 0x9910},
    {1, 13, 5704, 0x1405}, {2, 13, 1024, 0x1405}, {3, 13, 5704, 0x141B}, {4, 13, 3072, 0x140F},
    {5, 13, 2160, 0x1412}, {6, 13, 2256, 0x1412}, {7, 13, 2288, 0x1412}, {8, 13, 2032, 0x1322},
    {1, 4, 5704, 0x140A},  {2, 4, 1024, 0x140A},  {3, 4, 5704, 0x1436},  {4, 4, 3072, 0x141E},
    {5, 4, 2160, 0x1424},  {6, 4, 2256, 0x1424},  {7, 4, 2288, 0x1424},  {8, 4, 2032, 0x1334},
    {1, 9, 5704, 0x1414},  {2, 9, 1024, 0x1414},  {3, 9, 5704, 0x146C},  {4, 9, 3072, 0x143C},
    {5, 9, 2160, 0x1448},  {6, 9, 2256, 0x1448},  {7, 9, 2288, 0x1448},  {8, 9, 2032, 0x5308},
};

TEST(ViewCopy, EveryShapeOnEveryCardMovesExactlyItsWindow) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(::testing::Message() << "shape " << c.shape << " mode " << c.mode);
        const ShapeModel model = shape_model(c.shape);
        ASSERT_EQ(model.count, c.pixels);
        const kit::GfxPages pages = kit::plant_gfx_mode(c.mode);
        const kit::PixelMap source = kit::pattern_map(c.mode, source_colour);
        kit::write_page(c.mode, pages.seg[1], source);

        // Two runs over screens that differ in every pixel: a pixel the copy writes shows a change
        // in at least one of them, whatever value it got.
        std::vector<bool> changed(320 * 200, false);
        for (int pass = 0; pass < 2; ++pass) {
            const kit::PixelMap screen =
                kit::pattern_map(c.mode, [pass](int x, int y) { return static_cast<uint8_t>(screen_colour(x, y) + pass); });
            kit::write_page(c.mode, pages.seg[0], screen);
            EXPECT_EQ(DISPATCHERS[c.shape](1, 0, pass ? 0xFFFF : 0x1234), c.pass);

            kit::PixelMap want = screen;
            for (size_t i = 0; i < model.source.size(); ++i)
                if (model.source[i] >= 0) want.px[i] = source.px[static_cast<size_t>(model.source[i])];
            const kit::PixelMap got = kit::read_page(c.mode, pages.seg[0]);
            EXPECT_EQ(kit::map_diff(got, want), "");
            EXPECT_EQ(kit::map_diff(kit::read_page(c.mode, pages.seg[1]), source), "") << "source page written";
            for (size_t i = 0; i < got.px.size(); ++i)
                if (got.px[i] != screen.px[i]) changed[i] = true;
        }
        int written = 0;
        for (bool b : changed) written += b;
        EXPECT_EQ(written, c.pixels);
    }
}

TEST(ViewCopy, TheSideWindowsAreSheared) {
    const struct {
        int shape, sx, sy, dx, dy;
    } samples[] = {{1, 40, 64, 24, 30}, {1, 104, 64, 88, 26}, {3, 216, 64, 216, 26}, {3, 280, 64, 280, 30}};
    for (int mode : {19, 13, 4, 9}) {
        for (const auto& s : samples) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " shape " << s.shape << " source (" << s.sx
                                              << "," << s.sy << ")");
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            // One marked source pixel on a blank render page.
            const uint8_t mark = kit::colour_mask(mode);
            kit::page_put(mode, pages.seg[1], s.sx, s.sy, mark);
            DISPATCHERS[s.shape](1, 0, 0);
            EXPECT_EQ(kit::page_pixel(mode, pages.seg[0], s.dx, s.dy), mark);
        }
    }
}

TEST(ViewCopy, TheVariantsTakeSegmentsAndTheDispatcherThePageTable) {
    // Pages 2 and 1 exchanged: page 2 is the source, page 1 the destination.
    const kit::GfxPages pages = kit::plant_gfx_mode(19);
    kit::write_page(19, pages.seg[2], kit::pattern_map(19, source_colour));
    EXPECT_EQ(kn::view_copy_2(2, 1, 0), 0xA028);
    EXPECT_EQ(kit::linear_pixel(pages.seg[1], 24, 80), source_colour(40, 120));
    EXPECT_EQ(kit::linear_pixel(pages.seg[0], 24, 80), 0) << "page 0 untouched";
    // A variant called directly with (destination, source) segments.
    EXPECT_EQ(kn::view_copy_2_vga(pages.seg[0], pages.seg[2]), 0xA028);
    EXPECT_EQ(kit::linear_pixel(pages.seg[0], 295, 80), source_colour(295, 120));
}

}  // namespace
