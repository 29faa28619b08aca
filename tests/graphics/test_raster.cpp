// The primitive rasteriser: routine words and window rows per card; triangles, lines and their
// clipping on VGA against pixel maps worked out by hand from the fixed-point rules; the same
// primitives on EGA, CGA and Tandy equal to VGA's geometry; edges whose ends lie across the 16-bit
// wrap on every card against a model of the rules; half B's order and bound; the colour
// conversion; the end through render_parked on an unknown routine word.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/raster.h"
#include "kit/kit.h"
#include "kit/raster.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

using kit::column_x;
using kit::WindowMap;

// A horizontal run of window row y, columns from..to inclusive.
struct Span {
    int y, from, to;
};

// The window map of runs in one colour on an empty window.
WindowMap spans_map(const std::vector<Span>& spans, uint8_t colour) {
    WindowMap m;
    for (const Span& s : spans)
        for (int x = s.from; x <= s.to; ++x) m.at(x, s.y) = colour;
    return m;
}

// Nothing outside the 3D window of the page was written.
bool outside_window_clear(int mode, uint16_t seg) {
    const kit::PixelMap page = kit::read_page(mode, seg);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = y >= 64 && y <= 127 && x >= 40 && x <= 295;
            if (!inside && page.at(x, y) != 0) return false;
        }
    return true;
}

// Vertices 0-2 at (page row, screen x) and the triangle through them, in colour word `colour`.
void triangle(uint16_t seg, uint16_t colour, uint16_t r0, uint16_t x0, uint16_t r1, uint16_t x1, uint16_t r2,
              uint16_t x2) {
    kit::put_projected(0, x0, r0);
    kit::put_projected(1, x1, r1);
    kit::put_projected(2, x2, r2);
    kn::ds_colour_word.set(colour);
    kn::draw_primitive(seg, 0, 0);
}

void line(uint16_t seg, uint16_t colour, uint16_t r0, uint16_t x0, uint16_t r1, uint16_t x1) {
    kit::put_projected(0, x0, r0);
    kit::put_projected(1, x1, r1);
    kn::ds_colour_word.set(colour);
    kn::draw_primitive(seg, 1, 0);
}

// ---- Set-up.

TEST(Raster, VideoModeSetupStoresTheRoutineWordsAndWindowRows) {
    const struct {
        uint16_t mode;
        uint16_t triangle, line;
        uint16_t row0, row1, row2, row3, row4, row63;
    } cases[] = {
        {19, 0x788E, 0x7943, 0x5028, 0x5168, 0x52A8, 0x53E8, 0x5528, 0x9EE8},
        {14, 0x788E, 0x7943, 0x5028, 0x5168, 0x52A8, 0x53E8, 0x5528, 0x9EE8},
        {13, 0x4DFA, 0x4EB6, 0x0A05, 0x0A2D, 0x0A55, 0x0A7D, 0x0AA5, 0x13DD},
        {12, 0x5693, 0x5756, 0x0A14, 0x2A14, 0x4A14, 0x6A14, 0x0AB4, 0x7374},
        {9, 0x5693, 0x5756, 0x0A14, 0x2A14, 0x4A14, 0x6A14, 0x0AB4, 0x7374},
        {8, 0x46E8, 0x47CF, 0x0A0A, 0x2A0A, 0x0A5A, 0x2A5A, 0x0AAA, 0x33BA},
        {4, 0x46E8, 0x47CF, 0x0A0A, 0x2A0A, 0x0A5A, 0x2A5A, 0x0AAA, 0x33BA},
    };
    for (const auto& c : cases) {
        kn::ds_video_mode.set(c.mode);
        kn::video_mode_setup();
        EXPECT_EQ(kn::ds_span_triangle.get(), c.triangle) << c.mode;
        EXPECT_EQ(kn::ds_span_line.get(), c.line) << c.mode;
        const uint16_t want[] = {c.row0, c.row1, c.row2, c.row3, c.row4};
        for (uint16_t k = 0; k < 5; ++k) EXPECT_EQ(kn::ds_window_rows.get(k), want[k]) << c.mode << " row " << k;
        EXPECT_EQ(kn::ds_window_rows.get(63), c.row63) << c.mode;
    }
}

// ---- VGA primitives against hand-worked maps.

struct VgaCase {
    const char* what;
    std::function<void(uint16_t seg)> draw;
    std::function<WindowMap()> want;
};

// Runs of the rows y0..y1 of a flat part whose edges move linearly in 9.7: left = l0 + dl (y - y0),
// right = r0 + dr (y - y0), the run from left >> 7 up to (right >> 7) - 1.
std::vector<Span> edges(int y0, int y1, int l0, int dl, int r0, int dr) {
    std::vector<Span> spans;
    for (int y = y0; y <= y1; ++y) {
        const int i = y - y0;
        spans.push_back({y - 64, (l0 + dl * i) >> 7, ((r0 + dr * i) >> 7) - 1});
    }
    return spans;
}

std::vector<Span> window_rows_of(std::vector<Span> spans) {
    std::vector<Span> kept;
    for (const Span& s : spans)
        if (s.y >= 0 && s.y < 64) kept.push_back(s);
    return kept;
}

const std::vector<VgaCase>& vga_cases() {
    static const std::vector<VgaCase> cases = {
        {"three corners on one row: least to greatest x",
         [](uint16_t seg) { triangle(seg, 0x0505, 80, column_x(30), 80, column_x(10), 80, column_x(50)); },
         [] { return spans_map({{16, 10, 50}}, 5); }},
        {"a run of 0 writes one pixel (a vertical line)",
         [](uint16_t seg) { line(seg, 0x0505, 80, column_x(100), 70, column_x(100)); },
         [] {
             std::vector<Span> s;
             for (int y = 6; y <= 16; ++y) s.push_back({y, 100, 100});
             return spans_map(s, 5);
         }},
        {"left edge at column 400, run 150: 38 pixels from column 0",
         [](uint16_t seg) { triangle(seg, 0x0505, 90, column_x(400), 90, column_x(37), 90, column_x(37)); },
         [] { return spans_map({{26, 0, 37}}, 5); }},
        {"left edge at column 400, run 100: nothing",
         [](uint16_t seg) { triangle(seg, 0x0505, 90, column_x(400), 90, column_x(499), 90, column_x(499)); },
         [] { return WindowMap{}; }},
        {"column 200, run 100: cut at column 255",
         [](uint16_t seg) { triangle(seg, 0x0505, 100, column_x(200), 100, column_x(299), 100, column_x(250)); },
         [] { return spans_map({{36, 200, 255}}, 5); }},
        {"top above row 64: the edges already stepped at row 64",
         // Apex (40, 100), base row 100 from 60 to 140: steps of 5120 / 60 = 85.
         [](uint16_t seg) { triangle(seg, 0x0505, 40, column_x(100), 100, column_x(60), 100, column_x(140)); },
         [] { return spans_map(window_rows_of(edges(40, 100, 12864, -85, 12991, 85)), 5); }},
        {"rows all below 127: nothing",
         [](uint16_t seg) { triangle(seg, 0x0505, 130, column_x(10), 140, column_x(90), 150, column_x(40)); },
         [] { return WindowMap{}; }},
        {"a corner at row 256 is row 0: rows 100-127 drawn, then the end",
         // Flat top at row 100 from 50 to 150, apex (256, 100): 156 rows, steps of 6400 / 156 = 41.
         [](uint16_t seg) { triangle(seg, 0x0505, 100, column_x(50), 256, column_x(100), 100, column_x(150)); },
         [] { return spans_map(edges(100, 127, 6464, 41, 19391, -41), 5); }},
        {"a line down and right: four columns a row, one column on the last",
         [](uint16_t seg) { line(seg, 0x0505, 70, column_x(20), 80, column_x(60)); },
         [] {
             std::vector<Span> s;
             for (int i = 0; i < 10; ++i) s.push_back({6 + i, 20 + 4 * i, 23 + 4 * i});
             s.push_back({16, 60, 60});
             return spans_map(s, 5);
         }},
        {"a line down and left: the run from the next row's column, one column on past the end",
         [](uint16_t seg) { line(seg, 0x0505, 80, column_x(20), 70, column_x(60)); },
         [] {
             std::vector<Span> s;
             for (int i = 0; i < 10; ++i) s.push_back({6 + i, 56 - 4 * i, 59 - 4 * i});
             s.push_back({16, 19, 19});
             return spans_map(s, 5);
         }},
        {"a line whose rows run past 256 ends at the window's bottom",
         [](uint16_t seg) { line(seg, 0x0505, 120, column_x(30), 256, column_x(30)); },
         [] {
             std::vector<Span> s;
             for (int y = 56; y <= 63; ++y) s.push_back({y, 30, 30});
             return spans_map(s, 5);
         }},
        {"both screen x words with bit 15 set: no line",
         [](uint16_t seg) { line(seg, 0x0505, 70, 0x8000, 80, 0xC000); },
         [] { return WindowMap{}; }},
    };
    return cases;
}

TEST(Raster, VgaPrimitivesDrawTheirHandWorkedRows) {
    for (const VgaCase& c : vga_cases()) {
        const uint16_t seg = kit::plant_raster(19);
        c.draw(seg);
        EXPECT_EQ(kit::window_diff(kit::read_window(19, seg), c.want()), "") << c.what;
        EXPECT_TRUE(outside_window_clear(19, seg)) << c.what;
    }
}

// T (70, 100), M (90, 40), B (110, 120): split at x 100 + 20 x 20 / 40 = 110 on row 90.
WindowMap split_triangle_map() {
    std::vector<Span> s = edges(70, 90, 12864, -384, 12991, 64);
    for (const Span& lower : edges(90, 110, 5184, 512, 14271, 64)) s.push_back(lower);
    // The runs alternate the colour word's bytes from their first column.
    WindowMap m;
    for (const Span& r : s)
        for (int x = r.from; x <= r.to; ++x) m.at(x, r.y) = ((x - r.from) & 1) ? 6 : 5;
    return m;
}

TEST(Raster, SplitTriangleIsTheSameWhicheverCornerComesFirst) {
    const uint16_t rows[3] = {70, 90, 110};
    const uint16_t xs[3] = {column_x(100), column_x(40), column_x(120)};
    const int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (const auto& o : orders) {
        const uint16_t seg = kit::plant_raster(19);
        triangle(seg, 0x0605, rows[o[0]], xs[o[0]], rows[o[1]], xs[o[1]], rows[o[2]], xs[o[2]]);
        EXPECT_EQ(kit::window_diff(kit::read_window(19, seg), split_triangle_map()), "")
            << o[0] << o[1] << o[2];
    }
}

TEST(Raster, TypeTwoTakesTheVertexBeforeAsItsFirstCorner) {
    const uint16_t seg = kit::plant_raster(19);
    kit::put_projected(4, column_x(30), 80);
    kit::put_projected(5, column_x(200), 80);  // skipped by type 2
    kit::put_projected(6, column_x(10), 80);
    kit::put_projected(7, column_x(50), 80);
    kn::ds_colour_word.set(0x0505);
    kn::draw_primitive(seg, 2, 5);
    EXPECT_EQ(kit::window_diff(kit::read_window(19, seg), spans_map({{16, 10, 50}}, 5)), "");
}

// ---- The same primitives on the other cards.

TEST(Raster, EgaCgaAndTandyDrawTheGeometryOfVga) {
    for (const VgaCase& c : vga_cases()) {
        uint16_t seg = kit::plant_raster(19);
        c.draw(seg);
        const WindowMap vga = kit::read_window(19, seg);
        for (int mode : {13, 4, 9}) {
            seg = kit::plant_raster(mode);
            c.draw(seg);
            EXPECT_EQ(kit::window_diff(kit::read_window(mode, seg), kit::masked(vga, mode)), "")
                << c.what << " mode " << mode;
            EXPECT_TRUE(outside_window_clear(mode, seg)) << c.what << " mode " << mode;
        }
    }
}

TEST(Raster, RunsOnTheOtherCardsKeepTheirNeighbours) {
    // Runs starting and ending inside a byte, and a run inside one byte, over a filled window.
    const struct {
        int from, to;
    } runs[] = {{3, 3}, {5, 6}, {1, 14}, {9, 30}, {0, 254}, {250, 255}};
    for (int mode : {13, 4, 9}) {
        for (const auto& r : runs) {
            const uint16_t seg = kit::plant_raster(mode);
            WindowMap want;
            for (int x = 0; x < 256; ++x) want.at(x, 20) = 1;
            kit::write_window(mode, seg, want);
            triangle(seg, 0x0202, 84, column_x(r.from), 84, column_x(r.to), 84, column_x(r.from));
            for (int x = r.from; x <= r.to; ++x) want.at(x, 20) = 2;
            EXPECT_EQ(kit::window_diff(kit::read_window(mode, seg), want), "") << mode << " " << r.from;
        }
    }
}

// ---- Edges whose two ends lie 32,768 or more apart in 9.7 (a corner left of the window, the
// other end inside), on every card. The model below follows the rules in plain ints, without the
// 16-bit wrap: the ends keep their signed columns, and a step divides the difference truncating
// toward zero (the magnitude divided, the sign kept).

// The run of one window row from 9.7 columns l to r (r one past the last), clipped as the span
// routines clip: a left end below column 0 cuts the run there (nothing when r is below 0), a run
// reaching past 255 ends at 255, and a run of 0 or 1 is one pixel.
void model_run(WindowMap& m, uint8_t colour, int page_row, int l, int count) {
    if (page_row < 64 || page_row > 127) return;
    if (l >= 256) return;
    if (l < 0) {
        count += l;
        if (count < 0) return;
        l = 0;
    }
    if (l + count >= 256) count = 256 - l;
    for (int x = l; x < l + std::max(count, 1); ++x) m.at(x, page_row - 64) = colour;
}

// A flat part from page row `top` to `bottom` with its apex x and base ends a and b (any order):
// a flat bottom (from_apex) widens from the apex, a flat top narrows toward it.
void model_flat(WindowMap& m, uint8_t colour, int top, int bottom, int apex, int a, int b, bool from_apex) {
    const int l = std::min(a, b), r = std::max(a, b);
    const int n = bottom - top;
    const int step_l = n == 0 ? l - apex : (l - apex) / n;
    const int step_r = n == 0 ? r - apex : (r - apex) / n;
    for (int i = 0; i <= n; ++i) {
        const int left = from_apex ? apex + 64 + step_l * i : l + 64 - step_l * i;
        const int right = from_apex ? apex + 191 + step_r * i : r + 191 - step_r * i;
        model_run(m, colour, top + i, left >> 7, (right >> 7) - (left >> 7));
    }
}

// A line from x_top on page row `top` to x_bottom on `bottom`: each row runs from its column to the
// next row's, and the last row one column on in the line's direction.
void model_line(WindowMap& m, uint8_t colour, int top, int bottom, int x_top, int x_bottom) {
    const int n = bottom - top;
    const int s = n == 0 ? x_top - x_bottom : (x_top - x_bottom) / n;
    int x = x_top;
    for (int i = 0; i <= n; ++i) {
        const int step = (i == n && n > 0 && s != 0) ? (s < 0 ? -128 : 128) : s;
        const int c1 = (x + 64) >> 7;
        const int c2 = (x + 64 - step) >> 7;
        if (c2 >= c1) model_run(m, colour, top + i, c1, c2 - c1);
        else model_run(m, colour, top + i, c2, c1 - c2);
        x -= step;
    }
}

int x_of(int column) { return column * 128; }

struct WrapCase {
    const char* what;
    std::function<void(uint16_t seg)> draw;
    std::function<WindowMap()> want;
};

const std::vector<WrapCase>& wrap_cases() {
    static const std::vector<WrapCase> cases = {
        {"flat bottom: apex (70, 32), base row 80 from -32 to 96",
         [](uint16_t seg) { triangle(seg, 0x0303, 70, column_x(32), 80, column_x(-32), 80, column_x(96)); },
         [] {
             WindowMap m;
             model_flat(m, 3, 70, 80, x_of(32), x_of(-32), x_of(96), true);
             return m;
         }},
        {"flat top: row 70 from -40 to 90, apex (90, 20)",
         [](uint16_t seg) { triangle(seg, 0x0303, 70, column_x(-40), 70, column_x(90), 90, column_x(20)); },
         [] {
             WindowMap m;
             model_flat(m, 3, 70, 90, x_of(20), x_of(-40), x_of(90), false);
             return m;
         }},
        {"flat bottom with both base ends left of the window",
         [](uint16_t seg) { triangle(seg, 0x0303, 66, column_x(10), 76, column_x(-60), 76, column_x(-20)); },
         [] {
             WindowMap m;
             model_flat(m, 3, 66, 76, x_of(10), x_of(-60), x_of(-20), true);
             return m;
         }},
        {"split triangle: T (70, 40), M (80, -40), B (100, 60)",
         [](uint16_t seg) { triangle(seg, 0x0303, 70, column_x(40), 80, column_x(-40), 100, column_x(60)); },
         [] {
             // The long edge crosses M's row at 40 + 10 x 20 columns / 30 rows.
             const int split = x_of(40) + (10 * x_of(20)) / 30;
             WindowMap m;
             model_flat(m, 3, 70, 80, x_of(40), x_of(-40), split, true);
             model_flat(m, 3, 80, 100, x_of(60), x_of(-40), split, false);
             return m;
         }},
        {"line from (70, -32) down to (85, 40)",
         [](uint16_t seg) { line(seg, 0x0303, 70, column_x(-32), 85, column_x(40)); },
         [] {
             WindowMap m;
             model_line(m, 3, 70, 85, x_of(-32), x_of(40));
             return m;
         }},
        {"line from (64, -100) down to (120, 100)",
         [](uint16_t seg) { line(seg, 0x0303, 120, column_x(100), 64, column_x(-100)); },
         [] {
             WindowMap m;
             model_line(m, 3, 64, 120, x_of(-100), x_of(100));
             return m;
         }},
    };
    return cases;
}

TEST(Raster, EdgesAcrossTheSixteenBitWrapOnEveryCard) {
    // The first case by hand: steps of 8192 / 10 = 819 either way from the apex (32 x 128), so row
    // 75 runs from (4096 + 64 - 5 x 819) >> 7 = 0 to ((4096 + 191 + 5 x 819) >> 7) - 1 = 64.
    {
        WindowMap m = wrap_cases()[0].want();
        for (int x = 0; x < 256; ++x) EXPECT_EQ(m.at(x, 11), x <= 64 ? 3 : 0) << "model, column " << x;
    }
    const struct {
        const char* card;
        int mode;
        uint16_t (*plant)(int);
    } cards[] = {
        {"VGA", 19, kit::plant_raster},
        {"EGA", 13, kit::plant_raster},
        {"Tandy", 9, kit::plant_raster},
        {"CGA", 4, kit::plant_raster},
        {"Hercules", 4, [](int) { return kit::plant_raster_hercules(); }},
    };
    for (const auto& card : cards)
        for (const WrapCase& c : wrap_cases()) {
            const uint16_t seg = card.plant(card.mode);
            c.draw(seg);
            EXPECT_EQ(kit::window_diff(kit::read_window(card.mode, seg), kit::masked(c.want(), card.mode)), "")
                << c.what << " on " << card.card;
            EXPECT_TRUE(outside_window_clear(card.mode, seg)) << c.what << " on " << card.card;
        }
}

// ---- Half B.

TEST(Raster, HalfBDrawsItsFirst510VerticesFromTheLastDown) {
    for (uint16_t count : {512, 3}) {
        const uint16_t seg = kit::plant_raster(19);
        for (uint16_t v = 512; v < 1024; ++v) kit::put_projected(v, 0x8000, 70, 0);  // behind: no line
        // Lines (type 1) along row 70 draw from the second vertex's column back to the first's:
        // 1021 columns 10-19, 1022 would draw 20-29; 512 draws 5-14 over 1021 when it comes after.
        kit::put_projected(1021, column_x(10), 70, 0x40 | 9);
        kit::put_projected(1022, column_x(20), 70, 0x40 | 11);
        kit::put_projected(1023, column_x(30), 70, 0x40 | 12);
        kit::put_projected(512, column_x(5), 70, 0x40 | 7);
        kit::put_projected(513, column_x(15), 70, 0);
        // 514 a one-row triangle when three vertices count.
        kit::put_projected(514, column_x(100), 75, 3);
        kit::put_projected(515, column_x(110), 75, 0);
        kit::put_projected(516, column_x(105), 75, 0);
        kn::ds_vertex_count.set(1, count);
        kn::draw_group_b();
        WindowMap want;
        if (count == 512)
            for (int x = 15; x <= 19; ++x) want.at(x, 6) = 9;
        for (int x = 5; x <= 14; ++x) want.at(x, 6) = 7;
        for (int x = 100; x <= 110; ++x) want.at(x, 11) = 3;
        EXPECT_EQ(kit::window_diff(kit::read_window(19, seg), want), "") << count;
    }
}

// ---- Colour conversion.

TEST(Raster, ColourRemapPerCard) {
    constexpr uint16_t SOURCE = 0x6000;
    constexpr uint16_t TABLE = 0x6100;
    constexpr uint16_t DEST = 0x5000;
    const uint8_t values[4] = {3, 15, 16, 40};
    const struct {
        uint16_t mode;
        uint16_t start, end;
        int converted;  // bytes written from start
    } cases[] = {
        {4, SOURCE, SOURCE + 4, 4},  {9, SOURCE, SOURCE + 4, 4},  {13, SOURCE, SOURCE + 4, 4},
        {19, SOURCE, SOURCE + 4, 0}, {5, SOURCE, SOURCE + 4, 0},
        // An end at or below the start converts the byte at the start alone.
        {4, SOURCE + 2, SOURCE, 1},  {13, SOURCE + 2, SOURCE + 2, 1}, {9, SOURCE + 3, SOURCE + 1, 1},
    };
    for (const auto& c : cases) {
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        kit::plant_ds(SOURCE, {values[0], values[1], values[2], values[3]});
        for (int i = 0; i < 256; ++i) kn::ds_wr8(static_cast<uint16_t>(TABLE + i), static_cast<uint8_t>(0x80 + i));
        kn::ds_video_mode.set(c.mode);
        kn::colour_remap(DEST, c.start, c.end, TABLE);
        int written = 0;
        for (uint32_t o = 0; o < 0x10000; ++o) {
            const uint8_t got = kn::seg_rd8(DEST, static_cast<uint16_t>(o));
            const int i = static_cast<int>(o) - SOURCE;
            const bool in_range = o >= c.start && static_cast<int>(o) < c.start + c.converted;
            if (!in_range) {
                EXPECT_EQ(got, 0) << c.mode << " offset " << o;
                if (got != 0) break;
                continue;
            }
            ++written;
            const uint8_t v = values[i];
            const uint8_t want = c.mode == 4 ? static_cast<uint8_t>(0x80 + v)
                                             : static_cast<uint8_t>(v < 16 ? v : 0x80 + 16 + v);
            EXPECT_EQ(got, want) << c.mode << " offset " << o;
        }
        EXPECT_EQ(written, c.converted) << c.mode;
        EXPECT_EQ(kit::read_ds(SOURCE, 4), (kit::Bytes{3, 15, 16, 40})) << c.mode;
    }
}

// ---- Unknown routine words.

TEST(RasterDeathTest, UnknownSpanRoutineWordsEndThroughRenderParked) {
    EXPECT_FATAL(
        {
            const uint16_t seg = kit::plant_raster(19);
            kn::ds_span_triangle.set(0x1234);
            triangle(seg, 0x0505, 70, column_x(10), 80, column_x(20), 90, column_x(5));
        },
        "render: the triangle span routine \\[D8F8\\] is not ported");
    EXPECT_FATAL(
        {
            const uint16_t seg = kit::plant_raster(13);
            kn::ds_span_line.set(0x788E);  // the VGA triangle routine is no line routine
            line(seg, 0x0505, 70, column_x(10), 80, column_x(20));
        },
        "render: the line span routine \\[D8FA\\] is not ported");
}

}  // namespace
