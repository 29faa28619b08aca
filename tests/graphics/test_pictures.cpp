// Drawing decoded pictures in every layout (runs, dithering, the wrap to the row above, damaged runs
// kept on the page) and the dissolve of page 1 onto page 0 on every card, on the virtual clock.
#include <cstring>
#include <vector>

#include "graphics/pictures.h"
#include "host/host.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "kit/pixels.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"

namespace {

using Runs = std::vector<std::pair<uint8_t, uint8_t>>;

constexpr uint16_t RUNS = 0x1094;  // the picture buffer
constexpr int MODES[] = {4, 9, 13, 19};

// Dither pairs with a recognisable byte per entry; logical colour 2 has two equal entries, so that
// the planar path writes its bytes once.
uint8_t pair_entry(int mode, int i) {
    if (i == 4 || i == 5) return mode == 13 ? 6 : 0x5A;
    return static_cast<uint8_t>(mode == 13 ? (i * 7 + 3) & 15 : (i * 37 + 11) & 0xFF);
}
void plant_pairs(int mode) {
    for (int i = 0; i < 64; ++i) kit::plant_ds(static_cast<uint16_t>(0xDDC1 + i), {pair_entry(mode, i)});
}

// The pixel logical colour k shows at (x, y), from the dithering rule of each layout.
uint8_t shown(int mode, int k, int x, int y) {
    switch (mode) {
    case 4: return (pair_entry(mode, 2 * k + (y & 1)) >> (6 - 2 * (x & 3))) & 3;
    case 9: {
        const uint8_t p = pair_entry(mode, 2 * k + (y & 1));
        return (x & 1) ? (p & 15) : (p >> 4);
    }
    case 13: return pair_entry(mode, 2 * k + ((x + y + 1) & 1));
    default: return static_cast<uint8_t>(k);
    }
}

// The picture model: runs laid one pixel after the other from (x0, y0), `width` to a row, each
// row the one above the last; pixels outside the page are dropped.
kit::PixelMap painted(int mode, const kit::PixelMap& background, const Runs& runs, int x0, int y0,
                      int width) {
    kit::PixelMap map = background;
    long pos = 0;
    for (const auto& [k, length] : runs) {
        for (int j = 0; j < length; ++j, ++pos) {
            const int x = x0 + static_cast<int>(pos % width);
            const int y = y0 - static_cast<int>(pos / width);
            if (x >= 0 && x < 320 && y >= 0 && y < 200) map.at(x, y) = shown(mode, k, x, y);
        }
    }
    return map;
}

kit::PixelMap background(int mode) {
    return kit::pattern_map(mode, [](int x, int y) { return static_cast<uint8_t>(x * 3 + y * 5 + 1); });
}

// Memory outside the page's bytes and the data segment, to show that nothing else was written.
struct Outside {
    uint32_t page_from, page_to;
    std::vector<uint8_t> mem;
    explicit Outside(uint32_t from, uint32_t to) : page_from(from), page_to(to), mem(kn::mem, kn::mem + kn::MEM_SIZE) {}
    bool unchanged() const {
        for (uint32_t a = 0; a < kn::MEM_SIZE; ++a) {
            if (a >= page_from && a < page_to) continue;
            if (a >= kn::DS_BASE && a < kn::DS_BASE + 0x10000) continue;
            if (kn::mem[a] != mem[a]) {
                ADD_FAILURE() << "byte at " << std::hex << a << " changed";
                return false;
            }
        }
        return true;
    }
};

TEST(PictureDraw, RunsFillRowsUpwardAndDitherInEveryLayout) {
    const struct {
        const char* what;
        Runs runs;
        int x0, y0, width;
    } cases[] = {
        // 70 pixels of the second run on its row and 130 on the row above.
        {"a run over the right edge goes on at the left edge above", {{3, 250}, {5, 200}, {1, 7}}, 0, 199, 320},
        {"a narrow picture with runs of every length", {{1, 5}, {2, 0}, {7, 37}, {2, 40}, {31, 3}, {9, 255}, {6, 1}}, 13, 120, 37},
        {"runs starting and ending inside bytes", {{4, 1}, {8, 2}, {12, 3}, {16, 5}, {20, 9}, {24, 11}}, 3, 50, 29},
    };
    for (int mode : MODES) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ": " << c.what);
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            plant_pairs(mode);
            kit::plant_draw_page(pages, 1);
            const kit::PixelMap before = background(mode);
            kit::write_page(mode, pages.seg[1], before);
            kit::plant_ds(RUNS, kit::picture_runs(c.runs));
            kit::plant_pen(static_cast<int16_t>(c.x0), static_cast<int16_t>(c.y0));
            kit::plant_gfx_colour(mode, 11);

            kn::picture_draw(RUNS, static_cast<int16_t>(c.runs.size()), static_cast<uint16_t>(c.width));
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[1]),
                                    painted(mode, before, c.runs, c.x0, c.y0, c.width)),
                      "");
            EXPECT_EQ(kn::ds_gfx_pen_x.get(), c.x0);
            EXPECT_EQ(kn::ds_gfx_pen_y.get(), c.y0);
            EXPECT_EQ(kn::ds_gfx_colour.get(), 11);
            EXPECT_EQ(kit::read_page(mode, pages.seg[0]), kit::PixelMap{});  // page 0 untouched
        }
    }
}

TEST(PictureDraw, NoRunsOrNoWidthDrawNothing) {
    for (int mode : MODES) {
        SCOPED_TRACE(mode);
        const kit::GfxPages pages = kit::plant_gfx_mode(mode);
        plant_pairs(mode);
        kit::write_page(mode, pages.seg[0], background(mode));
        kit::plant_ds(RUNS, kit::picture_runs({{1, 10}, {2, 10}}));
        kit::plant_pen(5, 100);
        kit::plant_gfx_colour(mode, 7);
        for (int16_t count : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) kn::picture_draw(RUNS, count, 320);
        kn::picture_draw(RUNS, 2, 0);  // a width of 0 would never use a run up
        EXPECT_EQ(kit::read_page(mode, pages.seg[0]), background(mode));
        EXPECT_EQ(kn::ds_gfx_pen_x.get(), 5);
        EXPECT_EQ(kn::ds_gfx_pen_y.get(), 100);
        EXPECT_EQ(kn::ds_gfx_colour.get(), 7);
    }
}

TEST(PictureDraw, RunsPastThePageAreNotDrawn) {
    // Damaged runs: more rows than lie above the pen, a picture hanging over the right side and
    // one starting left of it. Only pixels of the page are drawn, and nothing outside the page.
    const struct {
        const char* what;
        Runs runs;
        int x0, y0, width;
    } cases[] = {
        {"above the top row", Runs(20, {3, 255}), 0, 5, 320},
        {"over the right side", {{3, 255}, {4, 255}, {5, 100}}, 300, 150, 64},
        {"left of the left side", {{3, 255}, {4, 255}}, -20, 100, 64},
        {"below the bottom row", {{3, 255}, {4, 255}, {5, 255}}, 0, 201, 320},
    };
    for (int mode : MODES) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ": " << c.what);
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            plant_pairs(mode);
            kit::plant_draw_page(pages, 1);
            kit::write_page(mode, pages.seg[1], background(mode));
            kit::plant_ds(RUNS, kit::picture_runs(c.runs));
            kit::plant_pen(static_cast<int16_t>(c.x0), static_cast<int16_t>(c.y0));
            const uint32_t page = kn::linear(pages.seg[1], 0);
            const Outside outside(page, page + (mode == 19 ? 64000 : 0x8000));
            std::vector<uint8_t> planes;
            for (int p = 0; p < 4; ++p)
                planes.insert(planes.end(), kn::card().planes[p], kn::card().planes[p] + 0x10000);

            kn::picture_draw(RUNS, static_cast<int16_t>(c.runs.size()), static_cast<uint16_t>(c.width));
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[1]),
                                    painted(mode, background(mode), c.runs, c.x0, c.y0, c.width)),
                      "");
            EXPECT_TRUE(outside.unchanged());
            if (mode == 13) {
                // EGA page 1 is plane bytes 8000-15999 (page size 2000h from A000h: A200h).
                const uint32_t from = (pages.seg[1] - 0xA000u) * 16, to = from + 8000;
                for (int p = 0; p < 4; ++p) {
                    for (uint32_t o = 0; o < 0x10000; ++o) {
                        if (o >= from && o < to) continue;
                        ASSERT_EQ(kn::card().planes[p][o], planes[p * 0x10000 + o]) << p << " " << o;
                    }
                }
            }
        }
    }
}

TEST(PictureDrawVga, FullRowsFromTheStartRowUpwardOnTheGamesPage) {
    const kit::GfxPages pages = kit::plant_gfx_mode(19);
    kn::ds_draw_page.set(2);  // the game's draw page, not the library's
    kit::write_page(19, pages.seg[2], background(19));
    const Runs runs = {{3, 250}, {5, 70}, {6, 200}, {7, 0}, {8, 255}, {9, 255}, {10, 90}, {11, 1}};
    kit::plant_ds(RUNS, kit::picture_runs(runs));
    kn::picture_draw_vga(RUNS, static_cast<uint16_t>(runs.size()), 120);
    EXPECT_EQ(kit::map_diff(kit::read_page(19, pages.seg[2]), painted(19, background(19), runs, 0, 120, 320)), "");
    EXPECT_EQ(kit::read_page(19, pages.seg[0]), kit::PixelMap{});
    EXPECT_EQ(kit::read_page(19, pages.seg[1]), kit::PixelMap{});
}

TEST(PictureDrawVga, RunsPastThePageAreNotDrawn) {
    const struct {
        Runs runs;
        uint16_t row;
    } cases[] = {
        {Runs(260, {4, 255}), 199},   // 207 rows of pixels from the bottom row up
        {Runs(10, {4, 255}), 200},    // starting below the page
        {{{4, 200}, {5, 255}}, 0},    // the top row, then above it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const kit::GfxPages pages = kit::plant_gfx_mode(19);
        kn::ds_draw_page.set(1);
        kit::write_page(19, pages.seg[1], background(19));
        kit::plant_ds(RUNS, kit::picture_runs(c.runs));
        const uint32_t page = kn::linear(pages.seg[1], 0);
        const Outside outside(page, page + 64000);
        kn::picture_draw_vga(RUNS, static_cast<uint16_t>(c.runs.size()), c.row);
        EXPECT_EQ(kit::map_diff(kit::read_page(19, pages.seg[1]), painted(19, background(19), c.runs, 0, c.row, 320)), "");
        EXPECT_TRUE(outside.unchanged());
    }
}

// ---- The dissolve.

std::vector<kit::PixelMap> g_first_step;
int g_mode = 0;
kit::GfxPages g_pages;

// The game's timer routine as the dissolve sees it: the tick moves on. The first tick keeps
// page 0 as the first step left it.
void game_tick() {
    if (kn::ds_tick_count.get() == 0) g_first_step.push_back(kit::read_page(g_mode, g_pages.seg[0]));
    kn::ds_tick_count.set(static_cast<uint16_t>(kn::ds_tick_count.get() + 1));
}

class Dissolve : public ::testing::Test {
protected:
    void SetUp() override {
        g_first_step.clear();
        kn::host_set_timer(0x3400, game_tick);
        kn::host_reset_clock();
    }
    void TearDown() override { kn::host_set_timer(0, nullptr); }
    kit::VirtualClock clock_;
};

TEST_F(Dissolve, EveryCardEndsWithPage0EqualToPage1) {
    const struct {
        int layout;      // the library's mode for the page layout
        uint16_t game;   // the game's video mode
        uint16_t ticks;  // game ticks the dissolve takes
    } cases[] = {{19, 19, 64}, {4, 4, 64}, {4, 12, 64}, {9, 9, 64}, {13, 13, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "game mode " << c.game);
        g_first_step.clear();
        g_mode = c.layout;
        g_pages = kit::plant_gfx_mode(c.layout);
        kn::ds_video_mode.set(c.game);
        kit::plant_dissolve_tables();
        // Every colour of the card in both pages, different at every pixel.
        const kit::PixelMap p0 = kit::pattern_map(c.layout, [](int x, int y) { return static_cast<uint8_t>(x + 2 * y); });
        const kit::PixelMap p1 = kit::pattern_map(c.layout, [](int x, int y) { return static_cast<uint8_t>(x + 2 * y + 1); });
        kit::write_page(c.layout, g_pages.seg[0], p0);
        kit::write_page(c.layout, g_pages.seg[1], p1);
        kn::ds_tick_count.set(0);

        kn::dissolve_page1_to_0();
        EXPECT_EQ(kit::map_diff(kit::read_page(c.layout, g_pages.seg[0]), p1), "");
        EXPECT_EQ(kit::read_page(c.layout, g_pages.seg[1]), p1);
        EXPECT_EQ(kn::ds_tick_count.get(), c.ticks);
        // The counters of cells and cell rows run down to 0.
        EXPECT_EQ(kn::ds_rd8(0xB7E2), 0);
        EXPECT_EQ(kn::ds_rd8(0xB7E3), 0);

        if (c.ticks != 0) {
            // After the first step: the pixel of column columns[0], cell row rows[0] / 40 of
            // every cell came from page 1, every other pixel is page 0's.
            ASSERT_EQ(g_first_step.size(), 1u);
            const int col = kit::dissolve_column(0), row = kit::DISSOLVE_CELL_ROWS[0];
            kit::PixelMap want = p0;
            for (int y = row; y < 200; y += 8)
                for (int x = col; x < 320; x += 8) want.at(x, y) = p1.at(x, y);
            EXPECT_EQ(kit::map_diff(g_first_step[0], want), "");
        }
    }
}

TEST(DissolveDeathTest, ATandyRowValueTooLargeForTheByteDivideEnds) {
    kit::plant_gfx_mode(9);
    kit::plant_dissolve_tables();
    kit::plant_ds_word(0xDA1D, 10240);  // the row value of the first step: a quotient of 256
    EXPECT_FATAL(kn::dissolve_page1_to_0(), "run-time error R6003");
}

}  // namespace
