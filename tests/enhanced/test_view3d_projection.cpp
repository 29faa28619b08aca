// The high-resolution view's projection: wrapped differences, a scene's camera and its
// interpolation, the compatibility of two scenes, the projection of world points and the
// rectangle fill.
#include <cmath>
#include <limits>

#include "enhanced/view3d.h"
#include "kit/kit.h"
#include "kit/view_scene.h"

namespace {

using kit::scene_put;

// The difference a - b is brought into [-32768, 32768) by adding or taking off whole turns of
// 65536. 65000 - 500 is 64500, which becomes -1036, and exactly half a turn comes out as -32768
// whichever operand is the larger. Inputs may be fractional or outside one turn: 100000.5 loses
// two turns and gives -31071.5.
TEST(View3dProjection, WrappedDifferenceLiesInTheHalfOpenTurn) {
    struct Case {
        double a, b, want;
    } cases[] = {
        {0, 0, 0},           {65000, 500, -1036},   {500, 65000, 1036},       {32768, 0, -32768},
        {0, 32768, -32768},  {-1, 0, -1},           {100000.5, 0, -31071.5},  {1000, -64536, 0},
        {32767.75, 0, 32767.75},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(kn::wrapped_difference(c.a, c.b), c.want) << c.a << " - " << c.b;
}

TEST(View3dProjection, CameraOfOneScene) {
    // pitch row, view pitch -> horizon (0-61) and the sprite horizon (no wrap).
    struct Case {
        // At view pitch 128 the sprite horizon is the horizon plus 17, so row 105 gives 60 and 77.
        // Row 106 reaches the upper limit 61. Row 20 has the sprite horizon -8, which would put
        // the horizon at -25, yet 61 is expected and not 0: a value below the range also ends at
        // the top.
        uint8_t pitch_row, view_pitch;
        double horizon, sprite_horizon;
    } cases[] = {
        {100, 128, 55, 72}, {105, 128, 60, 77}, {106, 128, 61, 78},
        {100, 0, 61, 56},   {20, 128, 61, -8},  {90, 200, 36, 53},
    };
    for (const auto& c : cases) {
        auto s = kit::blank_scene();
        kit::scene_camera(*s, 1234, 65000, 0xABCD, c.pitch_row, c.view_pitch);
        // With no previous scene t must have no effect, so 0.3 has to return the scene's own
        // values exactly.
        const kn::ViewCamera cam = kn::view3d_camera(*s, nullptr, 0.3);
        EXPECT_EQ(cam.x, 1234);
        EXPECT_EQ(cam.z, 65000);
        EXPECT_EQ(cam.heading, 0xABCD);
        // The casts to int make the message print numbers, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(cam.horizon, c.horizon) << int(c.pitch_row) << "/" << int(c.view_pitch);
        EXPECT_EQ(cam.sprite_horizon, c.sprite_horizon) << int(c.pitch_row) << "/" << int(c.view_pitch);
        const kn::ViewProjection p = kn::view3d_projection(*s, nullptr, 0.3);
        EXPECT_EQ(p.horizon, c.horizon);
    }
}

// Each value is the current one less (1 - t) times its difference from the previous one, and x and
// heading take that difference the short way round. From 65000 to 1000 is 1536, so t = 0.5 gives
// 232. From heading 65436 to 100 is 200, so halfway is 0.
TEST(View3dProjection, CameraInterpolatesAcrossTheWrap) {
    auto now = kit::blank_scene();
    auto before = kit::blank_scene();
    kit::scene_camera(*now, 1000, 300, 100, 100, 128);        // horizon 55, sprite 72
    kit::scene_camera(*before, 65000, 300, 65436, 90, 200);   // horizon 36, sprite 53
    const kn::ViewCamera half = kn::view3d_camera(*now, before.get(), 0.5);
    EXPECT_DOUBLE_EQ(half.x, 1000 - 1536 * 0.5);
    EXPECT_DOUBLE_EQ(half.z, 300);
    EXPECT_DOUBLE_EQ(half.heading, 0);
    EXPECT_DOUBLE_EQ(half.horizon, 45.5);
    EXPECT_DOUBLE_EQ(half.sprite_horizon, 62.5);
    const kn::ViewCamera quarter = kn::view3d_camera(*now, before.get(), 0.25);
    // 1000 - 0.75 * 1536 = -152: the interpolated position is not brought back into 0-65535, so
    // its users must accept values outside that range.
    EXPECT_DOUBLE_EQ(quarter.x, -152);
    const kn::ViewCamera at_one = kn::view3d_camera(*now, before.get(), 1);
    EXPECT_DOUBLE_EQ(at_one.x, 1000);
    EXPECT_DOUBLE_EQ(at_one.horizon, 55);
    // t is not clamped here: t = 0 is the previous scene, t = 2 runs on past the current one.
    EXPECT_DOUBLE_EQ(kn::view3d_camera(*now, before.get(), 0).horizon, 36);
    // 55 + 19 = 74 lies above 61, so the limit applies to each scene's horizon before the
    // interpolation and not to the result.
    EXPECT_DOUBLE_EQ(kn::view3d_camera(*now, before.get(), 2).horizon, 74);
}

// Each row makes one change to a pair that is otherwise compatible. The time limit is inclusive,
// while the limits on heading (8192) and camera position (2048) are exclusive in both directions
// and measured across the wrap: camera x from 65535 to 1000 is a move of only 1001.
TEST(View3dProjection, Compatibility) {
    struct Case {
        const char* what;
        void (*change)(kn::Scene& older, kn::Scene& newer);
        bool want;
    } cases[] = {
        {"same", [](kn::Scene&, kn::Scene&) {}, true},
        {"0.5 s apart", [](kn::Scene& o, kn::Scene& n) { n.time = o.time + 500'000'000; }, true},
        {"0.5 s + 1 ns", [](kn::Scene& o, kn::Scene& n) { n.time = o.time + 500'000'001; }, false},
        {"newer taken first", [](kn::Scene& o, kn::Scene& n) { n.time = o.time - 1; }, false},
        {"older not valid", [](kn::Scene& o, kn::Scene&) { o.valid = false; }, false},
        {"newer not valid", [](kn::Scene&, kn::Scene& n) { n.valid = false; }, false},
        {"other station", [](kn::Scene&, kn::Scene& n) { scene_put(n, kn::ds_station, 3); }, false},
        {"other look", [](kn::Scene&, kn::Scene& n) { scene_put(n, kn::ds_pilot_look, 2); }, false},
        {"chase view", [](kn::Scene&, kn::Scene& n) { scene_put(n, kn::ds_chase_on, 1); }, false},
        {"headings across the wrap",
         [](kn::Scene& o, kn::Scene& n) { kit::scene_put_word(o, kn::ds_view_heading, 0, 65000);
                                           kit::scene_put_word(n, kn::ds_view_heading, 0, 500); }, true},
        {"heading 8191", [](kn::Scene&, kn::Scene& n) { kit::scene_put_word(n, kn::ds_view_heading, 0, 8191); }, true},
        {"heading 8192", [](kn::Scene&, kn::Scene& n) { kit::scene_put_word(n, kn::ds_view_heading, 0, 8192); }, false},
        {"heading -8192",
         [](kn::Scene&, kn::Scene& n) { kit::scene_put_word(n, kn::ds_view_heading, 0, 65536 - 8192); }, false},
        {"camera x across the wrap",
         [](kn::Scene& o, kn::Scene& n) { scene_put(o, kn::ds_camera_x, 65535); scene_put(n, kn::ds_camera_x, 1000); },
         true},
        {"camera x 2048", [](kn::Scene&, kn::Scene& n) { scene_put(n, kn::ds_camera_x, 2048); }, false},
        {"camera z 2047", [](kn::Scene&, kn::Scene& n) { scene_put(n, kn::ds_camera_z, 2047); }, true},
        {"camera z -2048", [](kn::Scene&, kn::Scene& n) { scene_put(n, kn::ds_camera_z, 65536 - 2048); }, false},
    };
    for (const auto& c : cases) {
        // Times are in nanoseconds, so the unchanged pair is 66 ms apart, well inside the half
        // second.
        auto older = kit::blank_scene(1'000'000'000);
        auto newer = kit::blank_scene(1'066'000'000);
        for (kn::Scene* s : {older.get(), newer.get()}) {
            scene_put(*s, kn::ds_station, 2);
            scene_put(*s, kn::ds_pilot_look, 1);
        }
        // The change must come after the common station and look are set, or they would overwrite
        // it.
        c.change(*older, *newer);
        EXPECT_EQ(kn::view3d_compatible(*older, *newer), c.want) << c.what;
    }
}

// The expected w is 32767.5 / distance held to 1-255: a distance of 100 gives 255, 1,000 gives
// 32.7675. The column is 170 plus the bearing less the heading, over 128, so a quarter turn
// (16384) moves it 128 columns to 298. The row is the horizon plus (512 + w - height * w / 32) /
// 8, never above the horizon: at height 255 and w 255 the sum is negative, which leaves row 10.
TEST(View3dProjection, PointsOfTheWorld) {
    const kn::ViewProjection cam{1000, 2000, 0, 10};
    struct Case {
        const char* what;
        kn::ViewProjection p;
        double x, z, height;
        double w, sx, sy;
    } cases[] = {
        {"ahead, near", cam, 1000, 2100, 0, 255, 170, 10 + 767.0 / 8},
        {"ahead at 32767.5", cam, 1000, 34767.5, 0, 1, 170, 10 + 513.0 / 8},
        {"right, raised", cam, 2000, 2000, 64, 32.7675, 298, 10 + (512 + 32.7675 - 64 * 32.7675 / 32) / 8},
        {"behind", cam, 1000, 1000, 0, 32.7675, 170 - 256, 10 + (512 + 32.7675) / 8},
        {"left, under the horizon floor", cam, 900, 2000, 255, 255, 42, 10},
        {"heading a quarter turn", kn::ViewProjection{1000, 2000, 16384, 0}, 2000, 2000, 0, 32.7675, 170,
         (512 + 32.7675) / 8},
        {"across the coordinate wrap", kn::ViewProjection{65500, 0, 0, 0}, 100, 0, 0, 32767.5 / 136, 298,
         (512 + 32767.5 / 136) / 8},
    };
    for (const auto& c : cases) {
        double sx = 0, sy = 0;
        // The point's w is the return value; its column and row come back through the last two
        // arguments.
        const double w = c.p.point(c.x, c.z, c.height, sx, sy);
        EXPECT_NEAR(w, c.w, 1e-9) << c.what;
        EXPECT_NEAR(sx, c.sx, 1e-9) << c.what;
        EXPECT_NEAR(sy, c.sy, 1e-9) << c.what;
    }
}

// An edge lying exactly on a pixel centre counts on the left and top but not on the right and
// bottom, so rectangles that share a side neither overlap nor leave a gap. At scale 2.5, x from 41
// to 43 fills columns 2-6: the centre of column 2 is 41 and that of column 7 is 43.
TEST(View3dProjection, RectangleFillCoversThePixelCentresInside) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double scale, x1, y1, x2, y2;
    } cases[] = {
        {1, 41, 65, 45, 67},        {2.5, 41, 65, 43, 66.3},   {4, 39.9, 63, 50.13, 80},
        {2.5, 0, 0, 30, 60},        {2.5, 100, 0, 200, 100},   {1, 45, 66, 42, 70},
        {3, -1e30, -1e30, 1e30, 1e30}, {1, 42, nan, 44, 66},
    };
    for (const auto& c : cases) {
        kit::TargetBuffer tb(16, 12, 40, 64, c.scale, c.scale, true, 7, 321);
        auto st = kit::render_state(*kit::blank_scene(), tb.target);
        kn::view3d_fill_rect(*st, 9, c.x1, c.y1, c.x2, c.y2);
        for (int j = 0; j < 12; ++j)
            for (int i = 0; i < 16; ++i) {
                const double px = 40 + (i + 0.5) / c.scale, py = 64 + (j + 0.5) / c.scale;
                // Reversed edges and a NaN edge make this false for every pixel, so nothing may be
                // filled. The edges at 1e30 make it true everywhere, and such values do not fit an
                // int, so the fill has to limit them before any conversion.
                const bool inside = c.x1 <= px && px < c.x2 && c.y1 <= py && py < c.y2;
                ASSERT_EQ(tb.at(i, j), inside ? 9 : 7) << "scale " << c.scale << " rect " << c.x1 << "," << c.y1
                                                       << " pixel " << i << "," << j;
                // The fill writes colour only: the depth keeps its starting value inside the
                // rectangle too.
                ASSERT_EQ(tb.depth_at(i, j), 321);
            }
    }
}

}  // namespace
