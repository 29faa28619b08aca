// Rectangle fills and page copies in the four layouts the game plays in (modes 4, 9, 13, 19),
// compared pixel by pixel with a model of what each operation must leave on the page.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/gfx_draw.h"
#include "kit/kit.h"
#include "machine/addresses.h"
#include "kit/pixels.h"
#include "kit/video.h"
#include "machine/video.h"

namespace {

// The tests below that check drawing loop over these modes, except the clipped fill, which takes
// 13 and 19. The values are also the ones `granularity` tells apart, so a mode added here needs
// its own pixels-per-byte case there or it falls through to 1.
const int MODES[] = {4, 9, 13, 19};

// A colour that uses every bit the mode has and differs from the background where it matters.
uint8_t draw_colour(int mode) { return mode == 19 ? 0xB7 : static_cast<uint8_t>(0x0B & kit::colour_mask(mode)); }

// Backgrounds that vary within every byte and from row to row.
uint8_t picture_a(int x, int y) { return static_cast<uint8_t>(x * 5 + y * 3 + (x >> 3) + 1); }
// The factors differ from those of `picture_a`, so pixels taken from the wrong page show up. At
// (0, 0) this gives 64 and `picture_a` gives 1, which differ even in their low two bits.
uint8_t picture_b(int x, int y) { return static_cast<uint8_t>(x * 11 + y * 7 + (y >> 2) + 0x40); }

// Pixels per byte of the copies: whole bytes move in the packed and planar layouts.
int granularity(int mode) { return mode == 4 ? 4 : mode == 9 ? 2 : mode == 13 ? 8 : 1; }

// Both ends of each range are part of the rectangle, so {5, 5, 7, 7} is a single pixel. The fields
// stand in the argument order of the fill and copy calls: both x, then both y.
struct Rect {
    uint16_t x1, x2, y1, y2;
    const char* what;
};

TEST(GfxFill, FillsExactlyTheRectangleInEveryLayout) {
    const Rect rects[] = {
        {5, 5, 7, 7, "one pixel"},
        {1, 2, 0, 0, "two pixels inside one packed byte"},
        {3, 12, 10, 11, "across a planar byte boundary"},
        {7, 8, 99, 103, "two pixels straddling bytes, rows in every bank"},
        {8, 15, 1, 1, "one planar byte"},
        {13, 250, 37, 42, "unaligned edges"},
        {317, 319, 196, 199, "bottom-right corner"},
        {0, 319, 0, 199, "whole screen"},
    };
    for (int mode : MODES) {
        // The count restarts for each mode, so a rectangle meets the same page in every layout:
        // the even entries go to page 0, the odd ones to page 1, and the whole screen, entry 7, to
        // page 1.
        int n = 0;
        for (const Rect& r : rects) {
            const int page = n++ & 1;  // alternate between the display page and page 1
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            const kit::PixelMap a = kit::pattern_map(mode, picture_a);
            const kit::PixelMap b = kit::pattern_map(mode, picture_b);
            kit::write_page(mode, pages.seg[0], a);
            kit::write_page(mode, pages.seg[1], b);
            kit::plant_draw_page(pages, page);
            kit::plant_gfx_colour(mode, draw_colour(mode));

            kn::gfx_fill_rect(r.x1, r.x2, r.y1, r.y2);

            // The expected page starts from its own background, so a fill that spills into the
            // neighbouring pixels of a shared byte fails as surely as one that stops short.
            kit::PixelMap want = page ? b : a;
            for (int y = r.y1; y <= r.y2; ++y)
                for (int x = r.x1; x <= r.x2; ++x) want.at(x, y) = draw_colour(mode);
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[page]), want), "")
                << "mode " << mode << ", " << r.what;
            // With different pictures on the two pages, a fill sent to the wrong segment is caught
            // here as well as in the check above.
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[1 - page]), page ? a : b), "")
                << "mode " << mode << ", " << r.what << ": the other page";
        }
    }
}

TEST(GfxFill, ClippedFillDrawsOnlyTheOverlapWithTheClipRectangle) {
    struct Case {
        // Signed, because the clipped fill must accept corners left of or above the screen: -5..15
        // by -3..25 comes down to 10..15 by 20..25, 36 pixels.
        int16_t x1, x2, y1, y2;
        bool draws;
    };
    // Clip rectangle x 10-100, y 20-80.
    const Case cases[] = {
        {20, 30, 30, 40, true},     {-5, 15, -3, 25, true},   {90, 200, 70, 150, true},
        {-100, 400, -100, 400, true}, {0, 10, 50, 50, true},   {100, 100, 80, 80, true},
        {-20, 9, 30, 40, false},    {101, 120, 30, 40, false}, {30, 40, 0, 19, false},
        {30, 40, 81, 90, false},
    };
    // No draw page is planted in this test: the fill is expected on page 0, as `plant_gfx_mode`
    // leaves things.
    for (int mode : {13, 19}) {
        for (const Case& c : cases) {
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            const kit::PixelMap a = kit::pattern_map(mode, picture_a);
            kit::write_page(mode, pages.seg[0], a);
            kit::plant_clip(10, 100, 20, 80);
            kit::plant_gfx_colour(mode, draw_colour(mode));

            kn::gfx_fill_rect_clipped(c.x1, c.x2, c.y1, c.y2);

            kit::PixelMap want = a;
            int painted = 0;
            // The clip edges are inclusive. Rectangle 0..10 still paints column 10, and 100, 80
            // paints the corner pixel, while -20..9 gives a loop from 10 to 9 that never runs.
            for (int y = std::max<int>(c.y1, 20); y <= std::min<int>(c.y2, 80); ++y)
                for (int x = std::max<int>(c.x1, 10); x <= std::min<int>(c.x2, 100); ++x, ++painted)
                    want.at(x, y) = draw_colour(mode);
            // This checks the table rather than the fill: the overlap worked out here must agree
            // with the `draws` flag, so a mistyped case cannot pass unnoticed as an empty one.
            EXPECT_EQ(painted > 0, c.draws);
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "")
                << "mode " << mode << " rect " << c.x1 << ".." << c.x2 << " x " << c.y1 << ".." << c.y2;
        }
    }
}

// `want` with the rectangle of `from` copied into it, widened to whole bytes of the mode.
kit::PixelMap with_copied(const kit::PixelMap& want, const kit::PixelMap& from, int mode, const Rect& r) {
    kit::PixelMap out = want;
    const int g = granularity(mode);
    // The left end rounds down to the first pixel of its byte and the right end up to the last of
    // its byte. Columns 13..250 become 8..255 in mode 13, 12..251 in modes 4 and 9, and stay as
    // they are in mode 19.
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1 / g * g; x <= r.x2 / g * g + g - 1; ++x) out.at(x, y) = from.at(x, y);
    return out;
}

TEST(GfxCopy, CopyPageCopiesMoveWholeBytesBetweenTheCopyPageAndTheScreen) {
    const Rect rects[] = {
        {1, 6, 0, 1, "small, unaligned"},
        {13, 250, 37, 42, "unaligned edges, rows in every bank"},
        {40, 295, 64, 127, "the chase view's window"},
        {9, 9, 199, 199, "one pixel of the bottom row"},
    };
    for (int mode : MODES) {
        // In the bank layouts the screen side is the display buffer at B800h whatever the draw
        // page is; make page 2 the draw page there to show it.
        const bool bank = mode == 4 || mode == 9;
        for (const Rect& r : rects) {
            for (bool to_copy_page : {false, true}) {
                const kit::GfxPages pages = kit::plant_gfx_mode(mode);
                const kit::PixelMap a = kit::pattern_map(mode, picture_a);
                const kit::PixelMap b = kit::pattern_map(mode, picture_b);
                const kit::PixelMap c = kit::pattern_map(mode, [](int x, int y) { return x ^ y; });
                kit::write_page(mode, pages.seg[0], a);
                kit::write_page(mode, pages.seg[1], b);
                kit::write_page(mode, pages.seg[2], c);
                // Page 1 is the copy page in every mode and page 0 the screen side, so one pair of
                // expected maps serves all four layouts.
                kit::plant_copy_page(pages, 1);
                kit::plant_draw_page(pages, bank ? 2 : 0);

                if (to_copy_page)
                    kn::gfx_copy_rect_to_copy_page(r.x1, r.x2, r.y1, r.y2);
                else
                    kn::gfx_copy_rect_from_copy_page(r.x1, r.x2, r.y1, r.y2);

                const char* dir = to_copy_page ? "to the copy page" : "from the copy page";
                // Only the receiving page changes, and the pixels keep their coordinates. The
                // source page is compared too, so a copy run in the wrong direction fails on both.
                const kit::PixelMap want0 = to_copy_page ? a : with_copied(a, b, mode, r);
                const kit::PixelMap want1 = to_copy_page ? with_copied(b, a, mode, r) : b;
                EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want0), "")
                    << "mode " << mode << " " << r.what << " " << dir << ": page 0";
                EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[1]), want1), "")
                    << "mode " << mode << " " << r.what << " " << dir << ": page 1";
                // In modes 4 and 9 page 2 is the draw page, so this is the check that fails if the
                // copy follows the draw page instead of the display buffer.
                EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[2]), c), "")
                    << "mode " << mode << " " << r.what << " " << dir << ": page 2";
                // In write mode 1 the EGA stores its latches instead of the byte the CPU writes,
                // so a copy that left this register changed would spoil later drawing.
                EXPECT_EQ(kn::card().gc[kn::GC_MODE], 0) << "write mode restored";
            }
        }
    }
}

TEST(GfxCopy, GeneralCopyPutsTheBottomLeftCornerOnTheDestination) {
    struct Case {
        Rect r;
        // `dx` and `dy` place the bottom-left corner, not the top-left; `src` and `dst` are page
        // numbers that index `before` and `want`.
        uint16_t dx, dy, src, dst;
    };
    const Case cases[] = {
        {{40, 295, 64, 127, "the chase view"}, 40, 75, 1, 0},
        {{0, 7, 0, 1, "two rows to rows 50 and 49"}, 8, 50, 1, 0},
        {{1, 6, 3, 4, "unaligned source and destination"}, 17, 100, 1, 0},
        {{100, 180, 10, 20, "within one page"}, 20, 150, 0, 0},
        {{8, 23, 0, 0, "one row to the bottom row"}, 200, 199, 2, 1},
        {{3, 300, 101, 104, "rows in every bank to other banks"}, 5, 198, 2, 0},
    };
    for (int mode : MODES) {
        const int g = granularity(mode);
        for (const Case& c : cases) {
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            kit::PixelMap before[3] = {kit::pattern_map(mode, picture_a), kit::pattern_map(mode, picture_b),
                                       kit::pattern_map(mode, [](int x, int y) { return x ^ (y * 3); })};
            for (int p = 0; p < 3; ++p) kit::write_page(mode, pages.seg[p], before[p]);

            kn::gfx_copy_rect(c.r.x1, c.r.x2, c.r.y1, c.r.y2, c.dx, c.dy, c.src, c.dst);

            // Byte column x1 / g onward of row y2 - k lands on byte column dx / g onward of row dy - k.
            kit::PixelMap want[3] = {before[0], before[1], before[2]};
            // The width is counted in whole bytes from the source columns alone. For 1..6 sent to
            // column 17 it is 8 pixels landing on 16..23 in modes 4, 9 and 13, but 6 pixels on
            // 17..22 in mode 19.
            const int width = (c.r.x2 / g - c.r.x1 / g + 1) * g;
            // Rows are matched from the bottom up: the chase view's row 127 lands on 75 and its
            // row 64 on 12. Reading from `before` keeps the source unaltered when both pages are
            // the same.
            for (int k = 0; k <= c.r.y2 - c.r.y1; ++k)
                for (int i = 0; i < width; ++i)
                    want[c.dst].at(c.dx / g * g + i, c.dy - k) = before[c.src].at(c.r.x1 / g * g + i, c.r.y2 - k);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[p]), want[p]), "")
                    << "mode " << mode << ", " << c.r.what << ": page " << p;
            EXPECT_EQ(kn::card().gc[kn::GC_MODE], 0) << "write mode restored";
        }
    }
}

TEST(GfxRect, ModesWithoutDrawingBodiesTouchNothing) {
    for (int mode : {0, 3, 6, 7, 10, 11}) {
        const kit::GfxPages pages = kit::plant_gfx_mode(mode);
        // Two nonzero bytes for the bitmap calls and, at 8002h, the character for
        // `text_draw_char`. Being nonzero, they would also show a bitmap read that stored blank
        // pixels over them.
        kit::plant_ds(0x8000, {0xC3, 0x81, 'A'});
        kit::plant_pen(10, 10);
        // Both snapshots must follow the planting, which itself writes to memory, and precede the
        // first call.
        std::vector<uint8_t> before(kn::mem, kn::mem + kn::MEM_SIZE);
        auto card_before = std::make_unique<kn::CardState>(kn::card());

        kn::gfx_fill_rect(0, 100, 0, 100);
        kn::gfx_fill_rect_clipped(0, 100, 0, 100);
        kn::gfx_copy_rect_from_copy_page(0, 100, 0, 100);
        kn::gfx_copy_rect_to_copy_page(0, 100, 0, 100);
        kn::gfx_copy_rect(0, 100, 0, 100, 50, 150, 1, 0);
        kn::gfx_draw_bitmap(0x8000, 1, 2);
        kn::gfx_read_bitmap(0x8000, 1, 2);
        kn::gfx_put_pixel(5, 5);
        kn::gfx_line_to(50, 20);
        kn::gfx_line_to(10, 60);
        const uint8_t column = kn::ds_text_cursor_column.get();
        kn::text_draw_char(0x8002);

        // Only the text column moved.
        EXPECT_EQ(kn::ds_text_cursor_column.get(), static_cast<uint8_t>(column + 1)) << "mode " << mode;
        // The one permitted change is patched into the snapshot, so the comparison below can still
        // cover the whole of memory, with the cursor byte included.
        before[kn::DS_BASE + kn::ds_text_cursor_column.off] = static_cast<uint8_t>(column + 1);
        EXPECT_TRUE(std::memcmp(before.data(), kn::mem, kn::MEM_SIZE) == 0) << "mode " << mode;
        EXPECT_TRUE(std::memcmp(card_before.get(), &kn::card(), sizeof(kn::CardState)) == 0) << "mode " << mode;
        (void)pages;
    }
}

}  // namespace
