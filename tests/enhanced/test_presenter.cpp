// The presenter's decisions: the layout boxes, the coverage of the picture by the scene's view,
// the interpolation factor, the redraw decision and the layer's haze colours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enhanced/presenter.h"

namespace {

constexpr uint64_t MS = 1000000;

TEST(PresentLayout, BoxesForOutputSizes) {
    const struct {
        int ow, oh;
        bool square;
        int x, y, width, height;
        double sx, sy;
        int margin;
    } cases[] = {
        {1920, 1080, false, 240, 0, 1440, 1080, 4.5, 5.4, 28},  // margin min(28, 240 / 4.5 = 53.3)
        {1920, 1080, true, 96, 0, 1728, 1080, 5.4, 5.4, 18},    // 96 / 5.4 = 17.8
        {1000, 1000, false, 0, 125, 1000, 750, 3.125, 3.75, 0},
        {1600, 800, true, 160, 0, 1280, 800, 4, 4, 28},
        {0, 0, false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ow) + "x" + std::to_string(c.oh) + (c.square ? " square" : " 4:3"));
        const kn::PresentBox box = kn::present_enhanced_box(c.ow, c.oh, c.square);
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.height, c.height);
        EXPECT_DOUBLE_EQ(box.sx, c.sx);
        EXPECT_DOUBLE_EQ(box.sy, c.sy);
        EXPECT_EQ(kn::present_widen_margin(box), c.margin);
    }
    // The plain box takes the exact 4:3 size down to whole pixels and centres the exact box.
    const struct {
        int ow, oh, x, y, width, height;
    } plain[] = {
        {1920, 1080, 240, 0, 1440, 1080},
        {1000, 1000, 0, 125, 1000, 750},
        {1001, 700, 33, 0, 933, 700},  // 933.33 wide, (1001 - 933.33) / 2 = 33.8
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE("plain " + std::to_string(c.ow) + "x" + std::to_string(c.oh));
        const kn::PresentBox box = kn::present_plain_box(c.ow, c.oh);
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.height, c.height);
    }
}

TEST(PresentRedraw, EachOverlayTitleAndScreenshotForceADrawing) {
    const kn::PresentOverlays none;
    EXPECT_FALSE(kn::present_changed(false, none, none, false, false));
    EXPECT_TRUE(kn::present_changed(true, none, none, false, false));
    EXPECT_TRUE(kn::present_changed(false, none, none, true, false));   // title to restore
    EXPECT_TRUE(kn::present_changed(false, none, none, false, true));   // F12
    // Each overlay, shown now or at the previous call (so its going is drawn too).
    for (int k = 0; k < 3; ++k) {
        kn::PresentOverlays one;
        (k == 0 ? one.keyboard : k == 1 ? one.note : one.prompt) = true;
        EXPECT_TRUE(kn::present_changed(false, one, none, false, false)) << k;
        EXPECT_TRUE(kn::present_changed(false, none, one, false, false)) << k;
    }
    // The enhanced path draws on a change, while interpolating, on a new size or a mask that
    // became valid or invalid; not otherwise.
    EXPECT_FALSE(kn::present_enhanced_redraw(false, false, false, true, true));
    EXPECT_FALSE(kn::present_enhanced_redraw(false, false, false, false, false));
    EXPECT_TRUE(kn::present_enhanced_redraw(true, false, false, true, true));
    EXPECT_TRUE(kn::present_enhanced_redraw(false, true, false, true, true));
    EXPECT_TRUE(kn::present_enhanced_redraw(false, false, true, true, true));
    EXPECT_TRUE(kn::present_enhanced_redraw(false, false, false, true, false));
    EXPECT_TRUE(kn::present_enhanced_redraw(false, false, false, false, true));
}

TEST(PresentSmoothMotion, TheNewestCaptureIsReachedOneIntervalAfterIt) {
    const uint64_t T = 5000 * MS;
    const struct {
        uint64_t apart, since;  // ms between the captures, ms since the newest
        double t;
        bool interpolating;
    } cases[] = {
        {66, 0, 0, true},    {66, 33, 0.5, true},  {66, 66, 1, false},  {66, 100, 1, false},
        {10, 10, 0.5, true},  // under 20 ms apart: a 20 ms span
        {400, 100, 0.5, true}, {400, 200, 1, false},  // over 200 ms apart: a 200 ms span
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.apart) + " ms apart, " + std::to_string(c.since) + " ms on");
        const kn::SmoothMotion m = kn::present_smooth_t(T + c.since * MS, T, T - c.apart * MS);
        EXPECT_DOUBLE_EQ(m.t, c.t);
        EXPECT_EQ(m.interpolating, c.interpolating);
    }
}

// A scene whose screen map shows the view at its home place (picture (40 + vx, 64 + vy)), with
// view pixels of value (vx + vy) & 0xFF, and video memory that shows the same.
struct CoverageFixture {
    std::unique_ptr<kn::Scene> scene = std::make_unique<kn::Scene>();
    std::vector<uint8_t> video = std::vector<uint8_t>(65536, 0);
    uint8_t mask[64000] = {};
    CoverageFixture() {
        for (auto& row : scene->screen_map)
            for (auto& m : row) m = -1;
        for (int vy = 0; vy < 64; ++vy) {
            for (int vx = 0; vx < 256; ++vx) {
                scene->view[vy][vx] = static_cast<uint8_t>(vx + vy + 1);
                scene->screen_map[64 + vy][40 + vx] = static_cast<int16_t>(vy << 8 | vx);
                video[(64 + vy) * 320 + 40 + vx] = static_cast<uint8_t>(vx + vy + 1);
            }
        }
        scene->valid = true;
        scene->time = 1000 * MS;
    }
    // Makes the first `percent` of the mapped pixels (in address order) differ.
    void spoil(int percent) {
        int n = 64 * 256 * percent / 100;
        for (int a = 0; a < 64000 && n > 0; ++a)
            if (scene->screen_map[a / 320][a % 320] != -1) {
                video[a] ^= 0xFF;
                --n;
            }
    }
};

TEST(PresentCoverage, ARecentSceneNeedsOneMatchAnOldOneNinetyPercent) {
    const struct {
        int spoiled;     // percent of mapped pixels that differ
        uint64_t age;    // ms since the capture
        bool valid;
    } cases[] = {
        {50, 250, true}, {50, 300, false}, {10, 300, true}, {11, 300, false}, {100, 0, false}, {0, 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spoiled) + "% spoiled, " + std::to_string(c.age) + " ms old");
        CoverageFixture f;
        f.spoil(c.spoiled);
        const kn::Coverage cov =
            kn::present_coverage(f.mask, *f.scene, f.video.data(), 0, f.scene->time + c.age * MS);
        EXPECT_EQ(cov.mapped, 64u * 256u);
        EXPECT_EQ(cov.matched, 64u * 256u - 64u * 256u * c.spoiled / 100);
        EXPECT_EQ(cov.valid, c.valid);
        int set = 0;
        for (uint8_t m : f.mask) set += m;
        EXPECT_EQ(static_cast<uint32_t>(set), cov.matched);
    }
}

TEST(PresentCoverage, TheMaskFollowsTheDisplayStart) {
    CoverageFixture f;
    // The display starts 3 rows further on: picture row y shows video row y + 3.
    const uint16_t start = 3 * 320;
    const kn::Coverage cov = kn::present_coverage(f.mask, *f.scene, f.video.data(), start, f.scene->time);
    EXPECT_TRUE(cov.valid);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool home = y + 3 >= 64 && y + 3 < 128 && x >= 40 && x < 296;
            ASSERT_EQ(f.mask[y * 320 + x], home ? 1 : 0) << x << "," << y;
        }
    // Addresses wrap at 64 KB; those from 64,000 up have no screen-map entry, whatever the video
    // memory holds there.
    for (int a = 64000; a < 65536; ++a) f.video[a] = 1;
    const uint16_t wrap = static_cast<uint16_t>(65536 - 64 * 320);
    kn::present_coverage(f.mask, *f.scene, f.video.data(), wrap, f.scene->time);
    for (int i = 64000 - wrap; i < 65536 - wrap; ++i) ASSERT_EQ(f.mask[i], 0) << i;
    EXPECT_EQ(f.mask[128 * 320 + 40], 1);         // address 20,520: row 64, column 40
    EXPECT_EQ(f.mask[(128 + 63) * 320 + 295], 1);  // row 127, column 295
    EXPECT_EQ(f.mask[(128 + 63) * 320 + 296], 0);
}

TEST(LayerHaze, HazeColoursFromTheSkyAndWater) {
    uint32_t palette[256] = {};
    palette[1] = 0xFF000000;  // black sky
    palette[2] = 0xFF204060;
    palette[3] = 0xFFC8C8C8;  // sky (200, 200, 200), luma 200
    palette[4] = 0xFF000064;  // water (0, 0, 100)
    palette[5] = 0xFF505050;  // sky (80, 80, 80), luma 80
    palette[6] = 0xFF0A141E;  // water (10, 20, 30)
    // A black sky pulls nothing (k 0): the haze would be the average, darker than the water, so
    // the band runs straight to the water colour.
    kn::LayerHaze h = kn::layer_haze(palette, 1, 2);
    EXPECT_EQ(h.k, 0);
    EXPECT_EQ(h.haze, 0xFF204060u);
    // A bright sky: k 0.25. Average (100, 100, 150), a quarter of the way to (160, 200, 235):
    // (115, 125, 171.25).
    h = kn::layer_haze(palette, 3, 4);
    EXPECT_DOUBLE_EQ(h.k, 0.25);
    EXPECT_EQ(h.haze, 0xFF737DABu);
    // Luma 80: k 0.125. Average (45, 50, 55), then (59.375, 68.75, 77.5): halves away from zero.
    h = kn::layer_haze(palette, 5, 6);
    EXPECT_DOUBLE_EQ(h.k, 0.125);
    EXPECT_EQ(h.haze, 0xFF3B454Eu);
    EXPECT_EQ(h.sky, 0xFF505050u);
    EXPECT_EQ(h.water, 0xFF0A141Eu);
}

TEST(LayerHaze, TheBandRunsFourRowsSkyToHazeAndOneRowHazeToWater) {
    kn::LayerHaze h;
    h.sky = 0xFFC8C8C8;   // (200, 200, 200)
    h.haze = 0xFF737DAB;  // (115, 125, 171)
    h.water = 0xFF000064; // (0, 0, 100)
    const double horizon = 100;
    const struct {
        double p;
        bool in;
        uint32_t colour;
        bool exact;  // else within one per channel (near the end of a part)
    } rows[] = {
        {96.99, false, 0, true},
        {97.0, true, 0xFFC8C8C8, true},    // u 0: the sky
        {99.0, true, 0xFF9EA3BA, true},    // u 0.5, s 0.5: (157.5, 162.5, 185.5) rounded up
        {100.99, true, 0xFF737DAB, false},  // u about 1: the haze
        {101.0, true, 0xFF737DAB, true},   // the second part starts at the haze
        {101.5, true, 0xFF3A3F88, true},   // s 0.5: (57.5, 62.5, 135.5)
        {101.99, true, 0xFF000064, false},  // s about 1: the water
        {102.0, false, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.p);
        uint32_t c = 0;
        ASSERT_EQ(kn::layer_band_colour(h, r.p, horizon, c), r.in);
        if (!r.in) continue;
        if (r.exact) {
            EXPECT_EQ(c, r.colour);
            continue;
        }
        for (int s = 0; s <= 16; s += 8)
            EXPECT_NEAR(static_cast<int>((c >> s) & 0xFF), static_cast<int>((r.colour >> s) & 0xFF), 1);
    }
}

}  // namespace
