// The high-resolution view's rasteriser against a per-pixel model written here, and the terrain
// primitive on scene vertices: seams, lines, depth.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "enhanced/view3d.h"
#include "kit/kit.h"
#include "kit/view_scene.h"

namespace {

struct Pt {
    double x, y, w;
};

// The x extent of the triangle (target pixels) on the rows y in [lo, hi]: its corners inside the
// band and the crossings of its sides with the band's two lines. False when the band misses it.
bool band_extent(const Pt p[3], double lo, double hi, double& left, double& right) {
    left = std::numeric_limits<double>::infinity();
    right = -left;
    auto take = [&](double x) {
        left = std::min(left, x);
        right = std::max(right, x);
    };
    for (int k = 0; k < 3; ++k)
        if (p[k].y >= lo && p[k].y <= hi) take(p[k].x);
    for (int k = 0; k < 3; ++k) {
        const Pt& a = p[k];
        const Pt& b = p[(k + 1) % 3];
        for (double y : {lo, hi}) {
            if (a.y == b.y) continue;
            const double s = (y - a.y) / (b.y - a.y);
            if (s >= 0 && s <= 1) take(a.x + s * (b.x - a.x));
        }
    }
    return left <= right;
}

// The model: a row whose centre lies within the triangle's rows takes the triangle's extent on
// its centre line; a row within half a picture pixel above or below takes the extent inside its
// band; the span covers the pixel centres from its left end to its right end plus one picture
// pixel. Depth: the plane through the corners by barycentric weights, clamped to their range.
struct Model {
    std::vector<uint8_t> lit;
    std::vector<double> w;
};
Model model(const Pt p[3], int width, int height, double sx, double sy) {
    Model m{std::vector<uint8_t>(static_cast<size_t>(width) * height, 0),
            std::vector<double>(static_cast<size_t>(width) * height, 0)};
    const double top = std::min({p[0].y, p[1].y, p[2].y}), bottom = std::max({p[0].y, p[1].y, p[2].y});
    const double hy = sy / 2;
    const double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    const double wlo = std::min({p[0].w, p[1].w, p[2].w}), whi = std::max({p[0].w, p[1].w, p[2].w});
    for (int j = 0; j < height; ++j) {
        const double c = j + 0.5;
        if (c < top - hy || c >= bottom + hy) continue;  // the rows within half a picture pixel
        double left, right;
        bool any = true;
        if (bottom - top < 1e-9) {
            left = std::min({p[0].x, p[1].x, p[2].x});
            right = std::max({p[0].x, p[1].x, p[2].x});
        } else if (c >= top && c <= bottom) {
            any = band_extent(p, c, c, left, right);
        } else {
            any = band_extent(p, std::max(c - hy, top), std::min(c + hy, bottom), left, right);
        }
        if (!any) continue;
        for (int i = 0; i < width; ++i) {
            const double x = i + 0.5;
            if (x < left || x >= right + sx) continue;
            m.lit[static_cast<size_t>(j) * width + i] = 1;
            double v = whi;
            if (std::fabs(area) >= 1e-9) {
                const double b1 = ((x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (c - p[0].y)) / area;
                const double b2 = ((p[1].x - p[0].x) * (c - p[0].y) - (x - p[0].x) * (p[1].y - p[0].y)) / area;
                v = std::clamp(p[0].w + b1 * (p[1].w - p[0].w) + b2 * (p[2].w - p[0].w), wlo, whi);
            }
            m.w[static_cast<size_t>(j) * width + i] = v;
        }
    }
    return m;
}

// Draws a triangle given in picture coordinates and compares every pixel with the model.
void expect_model(const Pt pic[3], double scale_x, double scale_y, const std::string& what) {
    constexpr int W = 96, H = 40;
    const double ox = 40, oy = 64;
    kit::TargetBuffer tb(W, H, ox, oy, scale_x, scale_y, true, 0, 7);
    auto st = kit::render_state(*kit::blank_scene(), tb.target);
    const double x[3] = {pic[0].x, pic[1].x, pic[2].x}, y[3] = {pic[0].y, pic[1].y, pic[2].y};
    const double w[3] = {pic[0].w, pic[1].w, pic[2].w};
    kn::view3d_triangle(*st, 5, true, x, y, w);
    Pt t[3];
    for (int k = 0; k < 3; ++k) t[k] = {(pic[k].x - ox) * scale_x, (pic[k].y - oy) * scale_y, pic[k].w};
    const Model m = model(t, W, H, scale_x, scale_y);
    int wrong = 0;
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            const size_t k = static_cast<size_t>(j) * W + i;
            if (tb.px[k] != (m.lit[k] ? 5 : 0)) {
                if (++wrong <= 3) ADD_FAILURE() << what << ": pixel " << i << "," << j << " lit " << int(tb.px[k] != 0);
                continue;
            }
            const double want = m.lit[k] ? std::floor(256 * m.w[k]) : 7;
            if (std::fabs(tb.depth[k] - want) > 1 && ++wrong <= 3)
                ADD_FAILURE() << what << ": depth at " << i << "," << j << " " << tb.depth[k] << " want " << want;
        }
}

TEST(View3dRaster, TrianglesMatchThePerPixelModel) {
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> px(30, 75), py(58, 82), pw(1, 255), tiny(-0.3, 0.3);
    int n = 0;
    for (double scale : {1.0, 2.5, 4.0}) {
        for (int k = 0; k < 200; ++k) {
            Pt p[3];
            for (auto& q : p) q = {px(rng), py(rng), pw(rng)};
            const int shape = k % 5;
            if (shape == 1) {  // a sliver: the third point near the first side
                const double s = std::uniform_real_distribution<double>(0, 1)(rng);
                p[2].x = p[0].x + s * (p[1].x - p[0].x) + tiny(rng) * 0.01;
                p[2].y = p[0].y + s * (p[1].y - p[0].y) + tiny(rng) * 0.01;
            } else if (shape == 2) {  // a flat top or bottom
                p[1].y = p[0].y;
            } else if (shape == 3) {  // less than a picture pixel tall
                p[1].y = p[0].y + tiny(rng);
                p[2].y = p[0].y + tiny(rng);
            } else if (shape == 4) {  // a huge corner far off to one side
                p[2].x = (k % 2 ? 1 : -1) * std::pow(10.0, 6 + k % 7);
            }
            expect_model(p, scale, scale, "scale " + std::to_string(scale) + " case " + std::to_string(k));
            ++n;
        }
        // Unequal scales.
        Pt p[3] = {{41.2, 60.3, 10}, {70.9, 70.1, 200}, {52.4, 79.6, 90}};
        expect_model(p, scale, scale * 1.5, "stretched " + std::to_string(scale));
    }
    EXPECT_EQ(n, 600);
}

TEST(View3dRaster, WholePixelTriangleCoversItsColumnsInclusive) {
    // At scale 1 from (40, 64) a target pixel is a picture pixel: a triangle with corners on whole
    // pixels covers every column from its left end through its right end on each row it spans.
    kit::TargetBuffer tb(40, 20, 40, 64, 1, 1);
    auto st = kit::render_state(*kit::blank_scene(), tb.target);
    const double x[3] = {50, 60, 50}, y[3] = {70, 70, 80}, w[3] = {1, 1, 1};
    kn::view3d_triangle(*st, 3, false, x, y, w);
    // Rows are taken from half a picture pixel above the top corner: picture row 69's band reaches
    // the top side, 50-60. Row 70's centre line crosses the sides at 50 and 59.5, row 75's at 50
    // and 54.5, row 79's at 50 and 50.5: each covers the pixel holding its right end.
    auto span = [&](int row) {
        int first = -1, last = -1;
        for (int i = 0; i < 40; ++i)
            if (tb.at(i, row - 64)) {
                if (first < 0) first = i + 40;
                last = i + 40;
            }
        return std::pair(first, last);
    };
    EXPECT_EQ(span(68), std::pair(-1, -1));
    EXPECT_EQ(span(69), std::pair(50, 60));
    EXPECT_EQ(span(70), std::pair(50, 59));
    EXPECT_EQ(span(75), std::pair(50, 54));
    EXPECT_EQ(span(79), std::pair(50, 50));
    EXPECT_EQ(span(80), std::pair(-1, -1));
}

TEST(View3dRaster, DepthOfFlatAndCollinearTriangles) {
    struct Case {
        const char* what;
        bool depth_wanted;
        double x[3], y[3], w[3];
        int row, first, last;  // the lit columns of a target row
        uint16_t depth;
    } cases[] = {
        {"flat terrain writes 0", false, {44, 52, 48}, {68, 68, 75}, {200, 10, 30}, 6, 5, 11, 0},
        {"collinear: span between the extreme ends, the largest w", true, {45, 49, 53}, {70, 70, 70}, {20, 90, 40},
         5, 5, 13, 90 * 256},
    };
    for (const auto& c : cases) {
        kit::TargetBuffer tb(30, 12, 40, 64, 1, 1, true, 0, 999);
        auto st = kit::render_state(*kit::blank_scene(), tb.target);
        kn::view3d_triangle(*st, 4, c.depth_wanted, c.x, c.y, c.w);
        for (int i = 0; i < 30; ++i) {
            const bool in = i >= c.first && i <= c.last;
            EXPECT_EQ(tb.at(i, c.row), in ? 4 : 0) << c.what << " column " << i;
            EXPECT_EQ(tb.depth_at(i, c.row), in ? c.depth : 999) << c.what << " column " << i;
        }
    }
}

TEST(View3dRaster, NonFiniteOrFarOffTrianglesDrawNothing) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x[3], y[3];
    } cases[] = {
        {{45, inf, 50}, {66, 70, 75}}, {{45, 48, 50}, {66, nan, 75}}, {{-500, -400, -450}, {66, 70, 75}},
        {{45, 48, 50}, {300, 310, 320}}, {{45, 48, 50}, {0, 10, 20}},
    };
    for (const auto& c : cases) {
        kit::TargetBuffer tb(30, 12, 40, 64, 2, 2, true, 0, 9);
        auto st = kit::render_state(*kit::blank_scene(), tb.target);
        const double w[3] = {10, 20, 30};
        kn::view3d_triangle(*st, 4, true, c.x, c.y, w);
        EXPECT_EQ(std::count(tb.px.begin(), tb.px.end(), 0), 30 * 12);
        EXPECT_EQ(std::count(tb.depth.begin(), tb.depth.end(), 9), 30 * 12);
    }
}

// A scene with the camera at (10000, 10000) looking along +z and three vertices.
std::unique_ptr<kn::Scene> primitive_scene(const uint16_t x[3], const uint16_t z[3], const uint8_t h[3]) {
    auto s = kit::blank_scene();
    kit::scene_camera(*s, 10000, 10000, 0, 100, 128);
    for (uint16_t v = 0; v < 3; ++v) kit::scene_vertex(*s, static_cast<uint16_t>(100 + v), 0, h[v], x[v], z[v]);
    return s;
}

TEST(View3dRaster, TerrainPrimitives) {
    const uint16_t ahead_x[3] = {9900, 10100, 10000}, ahead_z[3] = {11000, 11000, 12000};
    const uint8_t flat[3] = {0, 0, 0}, raised[3] = {0, 30, 0};
    struct Case {
        const char* what;
        int i, type;
        bool drawn;
        bool depth;
    } cases[] = {
        {"type 0 from vertex i", 100, 0, true, false},
        {"type 2 from vertex i - 1", 101, 2, true, false},
        {"type 3 from vertex i - 1", 101, 3, true, false},
        {"a line draws nothing", 100, 1, false, false},
        {"first vertex before 0", 0, 2, false, false},
        {"past vertex 1021", 1022, 0, false, false},
    };
    for (const auto& c : cases) {
        for (bool high : {false, true}) {
            auto s = primitive_scene(ahead_x, ahead_z, high ? raised : flat);
            // Types 2 and 3 at i = 101 take vertices 100, 102 and 103 (101, the raised one, is not a corner).
            if (c.i == 101) {
                kit::scene_vertex(*s, 102, 0, 0, ahead_x[1], ahead_z[1]);
                kit::scene_vertex(*s, 103, 0, 0, ahead_x[2], ahead_z[2]);
            }
            kit::TargetBuffer tb(256, 64, 40, 64, 1, 1, true, 0, 1234);
            auto st = kit::render_state(*s, tb.target);
            kn::view3d_primitive(*st, c.i, c.type, 6);
            const auto lit = std::count(tb.px.begin(), tb.px.end(), 6);
            EXPECT_EQ(lit > 0, c.drawn) << c.what;
            if (!c.drawn) {
                EXPECT_EQ(std::count(tb.depth.begin(), tb.depth.end(), 1234), 256 * 64) << c.what;
                continue;
            }
            // Depth: 0 for flat ground; w x 256 (well above 0) where a corner is raised.
            for (size_t k = 0; k < tb.px.size(); ++k)
                if (tb.px[k] == 6) {
                    if (high && c.i == 100) EXPECT_GT(tb.depth[k], 1000) << c.what;
                    else EXPECT_EQ(tb.depth[k], 0) << c.what;
                }
        }
    }
}

TEST(View3dRaster, PrimitiveBehindTheCameraStaysCompact) {
    // Two corners either side of straight behind the camera project near 170 - 256 and 170 + 256:
    // taken relative to the first corner, the triangle stays a few columns wide on one side.
    const uint16_t x[3] = {9990, 10010, 10000}, z[3] = {8000, 8000, 7000};
    const uint8_t h[3] = {0, 0, 0};
    auto s = primitive_scene(x, z, h);
    kit::TargetBuffer tb(700, 64, -180, 64, 1, 1);
    auto st = kit::render_state(*s, tb.target);
    kn::view3d_primitive(*st, 100, 0, 6);
    int first = 1000, last = -1;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 700; ++i)
            if (tb.at(i, j) == 6) {
                first = std::min(first, i);
                last = std::max(last, i);
            }
    ASSERT_GE(last, 0);
    EXPECT_LT(last - first, 8);
    // Around column -86 (target column 94), or 426 (target column 606).
    const bool near_left = std::abs(first - 94) < 6, near_right = std::abs(first - 606) < 6;
    EXPECT_TRUE(near_left || near_right) << first;
}

TEST(View3dRaster, VertexIsProjectedOncePerRender) {
    auto s = kit::blank_scene();
    kit::scene_camera(*s, 10000, 10000, 0, 100, 128);
    kit::scene_vertex(*s, 7, 0, 0, 10000, 10100);
    kit::TargetBuffer tb(8, 8, 40, 64, 1, 1);
    auto st = kit::render_state(*s, tb.target);
    kn::view3d_vertex(*st, 7);
    EXPECT_TRUE(st->vertex_done[7]);
    EXPECT_DOUBLE_EQ(st->vertex_sx[7], 170);
    EXPECT_DOUBLE_EQ(st->vertex_w[7], 255);
    // A change to the scene after the first projection is not seen until the cache is cleared.
    kit::scene_vertex(*s, 7, 0, 0, 10100, 10000);
    kn::view3d_vertex(*st, 7);
    EXPECT_DOUBLE_EQ(st->vertex_sx[7], 170);
    st->vertex_done[7] = false;
    kn::view3d_vertex(*st, 7);
    EXPECT_DOUBLE_EQ(st->vertex_sx[7], 298);
}

TEST(View3dRaster, FarCellProjectionFollowsTheListOrder) {
    auto s = kit::blank_scene();
    kit::scene_camera(*s, 10000, 10000, 0, 100, 128);
    kit::TargetBuffer tb(8, 8, 40, 64, 1, 1);
    auto st = kit::render_state(*s, tb.target);
    const std::vector<kn::FarVertex> cell = {{0, 0, 10000, 10100}, {0, 64, 11000, 10000}, {0, 0, 10000, 9000}};
    std::vector<double> sx(9, -1), sy, w;
    kn::view3d_project_cell(*st, cell, sx, sy, w);
    ASSERT_EQ(sx.size(), 3u);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_DOUBLE_EQ(sx[0], 170);
    EXPECT_DOUBLE_EQ(sx[1], 298);
    EXPECT_DOUBLE_EQ(sx[2], -86);
    EXPECT_DOUBLE_EQ(w[1], 32.7675);
    EXPECT_DOUBLE_EQ(sy[1], 55 + (512 + 32.7675 - 64 * 32.7675 / 32) / 8);
}

}  // namespace
