// The high-resolution view render: scale factors, colours and background, water marks, the
// previous scene and t, moving objects, depth, the merge order, the far world, spotlights and the
// gun window's pillars.
#include <algorithm>
#include <cmath>

#include "enhanced/view3d.h"
#include "kit/kit.h"
#include "kit/view_scene.h"

namespace {

using kit::scene_put;
using kit::scene_put_byte;
using kit::scene_put_word;

// A scene of nothing but sky, band and water: horizon 55 (picture row 119), sky 3, water 1,
// daylight, low detail (no water marks).
std::unique_ptr<kn::Scene> plain_scene(uint64_t time = 1'000'000'000) {
    auto s = kit::blank_scene(time);
    kit::scene_camera(*s, 20000, 20000, 0, 100, 128);
    scene_put(*s, kn::ds_sky_colours, 0, 3);
    scene_put(*s, kn::ds_sky_colours, 1, 1);
    scene_put(*s, kn::ds_daylight, 1);
    scene_put_byte(*s, kn::ds_detail, 0, 1);
    return s;
}

// The game's view at scale 1 with depth.
struct View : kit::TargetBuffer {
    View(double scale = 1, double ox = 40, double oy = 64)
        : kit::TargetBuffer(static_cast<int>(256 * scale), static_cast<int>(64 * scale), ox, oy, scale, scale, true,
                            0xEE, 0x5555) {}
};

View render(const kn::Scene& s, const kn::Scene* previous = nullptr, double t = 1, double scale = 1) {
    View v(scale);
    kn::view3d_render(s, previous, t, v.target);
    return v;
}

class View3dRender : public ::testing::Test {
protected:
    void SetUp() override { kit::plant_scale_records(); }
};

TEST_F(View3dRender, SpriteScaleFactorsFromTheScalerRecords) {
    struct Case {
        int step;
        double h, v;
    } cases[] = {
        {0, 2 / 56.0, 1 / 24.0},
        {23, 1, 1},
        {30, 1 + kit::scale_record_horizontal_bits(6) / 56.0, 1 + 7 / 24.0},
        {47, 2, 2},
        {71, 3, 3},
        {72, 3, 3 + 1 / 24.0},
        {95, 3, 4},
    };
    const kn::SpriteScaleFactors& f = kn::sprite_scale_factors();
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(f.horizontal[c.step], c.h) << c.step;
        EXPECT_DOUBLE_EQ(f.vertical[c.step], c.v) << c.step;
    }
    // Built once: a change to the image is seen only after the reset.
    kit::plant_cs(kn::cs_sprite_scale_records.seg, kn::cs_sprite_scale_records.off, kit::Bytes(240, 0));
    EXPECT_DOUBLE_EQ(kn::sprite_scale_factors().horizontal[23], 1);
    kn::sprite_scale_factors_reset();
    EXPECT_DOUBLE_EQ(kn::sprite_scale_factors().horizontal[23], 0);
}

TEST_F(View3dRender, ColoursAndBackground) {
    struct Case {
        const char* what;
        uint8_t flash, previous_flash;
        bool compatible;
        uint8_t sky, water;
    } cases[] = {
        {"plain", 0, 0, true, 3, 1},
        {"flash running", 2, 0, true, 15, 14},
        {"flash on its last step", 1, 1, true, 15, 14},
        {"after the flash", 0, 1, true, 14, 1},
        {"after the flash, previous not compatible", 0, 1, false, 3, 1},
        {"previous flash still running", 0, 2, true, 3, 1},
    };
    for (const auto& c : cases) {
        auto s = plain_scene();
        auto p = plain_scene(c.compatible ? 950'000'000 : 100'000'000);
        scene_put(*s, kn::ds_flash_counter, c.flash);
        scene_put(*p, kn::ds_flash_counter, c.previous_flash);
        for (double scale : {1.0, 2.5}) {
            View v(scale);
            const kn::ViewRenderResult r = kn::view3d_render(*s, p.get(), 0.5, v.target);
            EXPECT_EQ(r.colours, c.sky | c.water << 8) << c.what;
            EXPECT_DOUBLE_EQ(r.horizon, 119) << c.what;
            // Sky above picture row 119, two band rows of colour 8, water below; depth 0.
            for (int j = 0; j < v.target.height; ++j) {
                const double y = 64 + (j + 0.5) / scale;
                const uint8_t want = y < 119 ? c.sky : y < 121 ? 8 : c.water;
                for (int i = 0; i < v.target.width; i += 37) {
                    ASSERT_EQ(v.at(i, j), want) << c.what << " scale " << scale << " row " << j;
                    ASSERT_EQ(v.depth_at(i, j), 0);
                }
            }
        }
    }
}

TEST_F(View3dRender, WaterMarksByAge) {
    // Horizon 30 (picture row 94): mark u lies on picture row 94 + u; with the offset 0 it is
    // mark u. Marks elsewhere lie at column 290 (outside the columns checked), age 0.
    auto s = plain_scene();
    kit::scene_camera(*s, 20000, 20000, 0, 75, 128);
    scene_put_byte(*s, kn::ds_detail, 0, 0);
    for (uint16_t k = 0; k < 32; ++k) scene_put(*s, kn::ds_water_mark_pos, k, 250);
    struct Mark {
        int u, age, column;
        std::vector<std::tuple<int, int, uint8_t>> pixels;  // dx, dy, colour (7 the mark, 1 water)
    } marks[] = {
        {4, 30, 50, {{0, 0, 7}, {1, 0, 1}, {2, -1, 1}}},
        {12, 15, 80, {{0, 0, 1}, {1, 0, 7}, {2, -1, 7}}},
        {15, 5, 100, {{0, 0, 7}, {1, 0, 1}}},
        {20, 20, 120, {{0, 0, 1}, {1, 0, 7}, {2, -1, 7}, {2, 0, 7}, {3, -1, 7}, {1, 1, 7}, {4, 0, 1}}},
        {23, 25, 150, {{0, 0, 1}, {1, 0, 1}, {2, -1, 1}, {2, 0, 7}, {3, -1, 7}, {1, 1, 7}}},
        {26, 30, 180, {{0, 0, 1}, {1, 0, 1}, {2, -1, 1}, {6, -2, 7}, {4, -1, 7}, {2, 1, 7}, {3, -1, 1}}},
        {29, 12, 210, {{0, 0, 1}, {1, 0, 7}, {2, -1, 7}}},
    };
    for (const auto& m : marks) {
        scene_put(*s, kn::ds_water_mark_pos, static_cast<uint16_t>(m.u), static_cast<uint8_t>(m.column - 40));
        scene_put(*s, kn::ds_water_mark_age, static_cast<uint16_t>(m.u), static_cast<uint8_t>(m.age));
    }
    const View v = render(*s);
    for (const auto& m : marks)
        for (const auto& [dx, dy, colour] : m.pixels)
            EXPECT_EQ(v.at(m.column + dx - 40, 94 + m.u + dy - 64), colour) << "mark " << m.u << " at " << dx << "," << dy;
    // Marks stop above picture row 127: u 0-32 lie on rows 94-126 only.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(v.at(i, 63), 1) << i;
    // Low detail: no marks at all.
    scene_put_byte(*s, kn::ds_detail, 0, 1);
    const View low = render(*s);
    for (int j = 32; j < 64; ++j)
        for (int i = 0; i < 256; ++i) ASSERT_EQ(low.at(i, j), 1) << i << "," << j;
}

TEST_F(View3dRender, PreviousSceneAndT) {
    auto s = kit::busy_scene(false, 1'000'000'000);
    auto p = kit::busy_scene(false, 934'000'000);
    scene_put(*p, kn::ds_camera_x, static_cast<uint16_t>(kit::BUSY_CAMERA_X - 120));
    scene_put_word(*p, kn::ds_view_heading, 0, 65000);
    const View alone = render(*s);
    const View at_one = render(*s, p.get(), 1);
    EXPECT_EQ(at_one.px, alone.px);
    EXPECT_EQ(at_one.depth, alone.depth);
    const View beyond = render(*s, p.get(), 7);
    EXPECT_EQ(beyond.px, alone.px);
    const View half = render(*s, p.get(), 0.5);
    EXPECT_NE(half.px, alone.px);
    EXPECT_EQ(render(*s, p.get(), -3).px, render(*s, p.get(), 0).px);
    // Not compatible (another station): ignored at any t.
    scene_put(*p, kn::ds_station, 3);
    EXPECT_EQ(render(*s, p.get(), 0.25).px, alone.px);
    // The previous scene's flash on its last step: at t = 1 only the sky changes, to 14.
    scene_put(*p, kn::ds_station, 2);
    scene_put(*p, kn::ds_flash_counter, 1);
    const View after = render(*s, p.get(), 1);
    int changed = 0;
    for (size_t k = 0; k < alone.px.size(); ++k)
        if (after.px[k] != alone.px[k]) {
            ++changed;
            ASSERT_EQ(alone.px[k], 3) << k;
            ASSERT_EQ(after.px[k], 14) << k;
        }
    EXPECT_GT(changed, 1000);
}

// A scene with one visible object (entry 1, object 40) of a solid 4 x 4 sprite of colour 9.
std::unique_ptr<kn::Scene> one_object(uint16_t x, uint16_t z, uint8_t type, uint64_t time = 1'000'000'000) {
    auto s = plain_scene(time);
    scene_put(*s, kn::ds_visible_first, 1);
    scene_put(*s, kn::ds_visible_count, 2);
    scene_put_word(*s, kn::ds_visible_objects, 2, 80);
    scene_put_byte(*s, kn::ds_visible_column, 1, 64);
    scene_put_word(*s, kn::ds_object_type, 80, type);
    scene_put_word(*s, kn::ds_object_x, 80, x);
    scene_put_word(*s, kn::ds_object_z, 80, z);
    scene_put_byte(*s, kn::ds_sprite_kinds, type, 0x40);
    s->object_sprite[1].lower = {4, 4, std::vector<uint8_t>(16, 9)};
    s->object_has_sprite[1] = true;
    return s;
}

TEST_F(View3dRender, MovingObjectsInterpolateOnlyShortMoves) {
    // Camera at (20000, 20000); the object ahead at x 5000 (world 20000), z 5250.
    struct Case {
        const char* what;
        int dx, dz;
        uint8_t previous_type;
        double want_x, want_z;
    } cases[] = {
        {"moved 40 across", 40, 0, 6, 4980, 5250},
        {"moved 64 both ways", -64, 64, 6, 5032, 5218},
        {"moved 65", 65, 0, 6, 5000, 5250},
        {"retyped", 40, 0, 7, 5000, 5250},
    };
    for (const auto& c : cases) {
        auto s = one_object(5000, 5250, 6);
        auto p = one_object(static_cast<uint16_t>(5000 - c.dx), static_cast<uint16_t>(5250 - c.dz), c.previous_type,
                            980'000'000);
        auto want = one_object(static_cast<uint16_t>(c.want_x), static_cast<uint16_t>(c.want_z), 6);
        const View got = render(*s, p.get(), 0.5);
        EXPECT_EQ(std::count(got.px.begin(), got.px.end(), 9) > 0, true) << c.what;
        EXPECT_EQ(got.px, render(*want).px) << c.what;
    }
}

TEST_F(View3dRender, SpritePartSampling) {
    kn::SpritePart part{3, 2, {1, 0, 2, 3, 4, 0}};
    kit::TargetBuffer tb(12, 8, 0, 0, 2, 2, true, 50, 0);
    const uint16_t depth_fill[3] = {0, 100, 60000};
    for (size_t k = 0; k < tb.depth.size(); ++k) tb.depth[k] = depth_fill[k % 3];
    auto s = kit::blank_scene();
    auto st = kit::render_state(*s, tb.target);
    // Picture (1, 1) to (4, 3): target columns 2-7, rows 2-5; each source pixel 2 x 2.
    kn::view3d_sprite_part(*st, part, 5000, 1, 1, 3, 2);
    const uint8_t want[4][6] = {{1, 1, 50, 50, 2, 2}, {1, 1, 50, 50, 2, 2}, {3, 3, 4, 4, 50, 50}, {3, 3, 4, 4, 50, 50}};
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 12; ++i) {
            const bool inside = j >= 2 && j < 6 && i >= 2 && i < 8;
            const uint8_t colour = inside ? want[j - 2][i - 2] : 50;
            EXPECT_EQ(tb.at(i, j), colour) << i << "," << j;
            const uint16_t before = depth_fill[(static_cast<size_t>(j) * 12 + i) % 3];
            // Sprites store their depth only where it is smaller; transparent samples leave it.
            const uint16_t depth = inside && colour != 50 ? std::min<uint16_t>(before, 5000) : before;
            EXPECT_EQ(tb.depth_at(i, j), depth) << i << "," << j;
        }
    // Zero sizes draw nothing.
    const auto before = tb.px;
    kn::view3d_sprite_part(*st, kn::SpritePart{0, 2, {}}, 1, 1, 1, 3, 2);
    kn::view3d_sprite_part(*st, part, 1, 1, 1, 0, 2);
    kn::view3d_sprite_part(*st, part, 1, 1, 1, 3, -1);
    EXPECT_EQ(tb.px, before);
}

TEST_F(View3dRender, SpritePlacement) {
    // A sprite of a 6 x 4 lower part (colour 9) under a 4 x 2 upper part (colour 10, offset value
    // 255), kind C0h (size 1,536 world units), 1,000 units ahead of the camera at (20000, 20000)
    // and 100 to the side or not, drawn at 4x. The column is the exact bearing, 128 heading units
    // a picture column from column 168; the bottom 48 + the sprite horizon (72) + 65,535 / (2 x the
    // distance) / 8; a part is centred on the column by half its width, the upper part a further
    // 255 / 512 of its width to the left, and stands on the lower one. The scale step is
    // atan2(1,536, 2 x distance) x 128 / pi, between 24 and 48: the kit's records give the factors
    // 1 + horizontal bits / 56 and 1 + (k + 1) / 24 of its record k, blended by the fraction.
    struct Case {
        const char* what;
        uint16_t x, heading;
        double column, bottom, w1, h1;  // by hand, to 0.01
    } cases[] = {
        // dx 0: bearing 0. Distance 1,000: bottom 120 + 32.77 / 8; step 26.68 between records
        // 2 (7 of 56 bits) and 3 (9 bits): kx 1.125 + 0.68 x 2 / 56, ky 1.125 + 0.68 / 24.
        {"ahead", 5000, 0, 168, 124.10, 6.90, 4.61},
        // dx -100, dz 1,000: atan2 -0.09967 rad, -1,039.6 heading units, column 168 - 8.12.
        // Distance 1,005: bottom 120 + 32.61 / 8; step 26.59.
        {"to the left, where the angle runs backwards", 4975, 0, 159.88, 124.08, 6.88, 4.60},
        // The same object, the camera turned to heading 64,512 (-1,024): the bearing less the
        // heading wraps to -15.6, column 168 - 0.12.
        {"turned towards it across the wrap", 4975, 64512, 167.88, 124.08, 6.88, 4.60},
    };
    auto factor = [](int step, bool horizontal) {
        const int k = step % 24;
        return step / 24 + (horizontal ? kit::scale_record_horizontal_bits(k) / 56.0 : (k + 1) / 24.0);
    };
    for (const auto& c : cases) {
        auto s = one_object(c.x, 5250, 6);
        kit::scene_camera(*s, 20000, 20000, c.heading, 100, 128);
        scene_put_byte(*s, kn::ds_sprite_kinds, 6, 0xC0);
        s->object_sprite[1].lower = {6, 4, std::vector<uint8_t>(24, 9)};
        s->object_sprite[1].upper = {4, 2, std::vector<uint8_t>(8, 10)};
        s->object_sprite[1].upper_offset = 255;
        const double pi = 3.141592653589793;
        const double dx = 4.0 * c.x - 20000, dz = 1000, d = std::hypot(dx, dz);
        double bearing = std::atan2(dx, dz) * 65536 / (2 * pi) - c.heading;
        while (bearing < -32768) bearing += 65536;
        const double column = bearing / 128 + 168;
        const double bottom = 72 + 48 + 65535 / (2 * d) / 8;
        const double m = std::atan2(1536.0, 2 * d) * 128 / pi;
        const int st = static_cast<int>(m);
        const double kx = factor(st, true) + (factor(st + 1, true) - factor(st, true)) * (m - st);
        const double ky = factor(st, false) + (factor(st + 1, false) - factor(st, false)) * (m - st);
        const double w1 = 6 * kx, h1 = 4 * ky, w2 = 4 * kx, h2 = 2 * ky;
        ASSERT_NEAR(column, c.column, 0.01) << c.what;
        ASSERT_NEAR(bottom, c.bottom, 0.01) << c.what;
        ASSERT_NEAR(w1, c.w1, 0.01) << c.what;
        ASSERT_NEAR(h1, c.h1, 0.01) << c.what;
        const double left1 = column - w1 / 2, left2 = column - w2 / 2 - 255 * w2 / 512;
        const double top1 = bottom - h1, top2 = top1 - h2;
        const View v = render(*s, nullptr, 1, 4);
        int lower = 0, upper = 0;
        for (int j = 0; j < v.target.height; ++j)
            for (int i = 0; i < v.target.width; ++i) {
                const double x = 40 + (i + 0.5) / 4, y = 64 + (j + 0.5) / 4;
                const bool in1 = x >= left1 && x < left1 + w1 && y >= top1 && y < bottom;
                const bool in2 = x >= left2 && x < left2 + w2 && y >= top2 && y < top1;
                // Sky 3 above picture row 119, the band 8 on 119-120, water 1 below.
                const uint8_t want = in1 ? 9 : in2 ? 10 : y < 119 ? 3 : y < 121 ? 8 : 1;
                ASSERT_EQ(v.at(i, j), want) << c.what << " at " << i << "," << j;
                ASSERT_EQ(v.depth_at(i, j), 0);  // over the water: the smaller depth
                lower += in1;
                upper += in2;
            }
        // 6.9 x 4.6 and 4.6 x 2.3 picture pixels at 4x.
        EXPECT_GT(lower, 480) << c.what;
        EXPECT_GT(upper, 150) << c.what;
    }
}

TEST_F(View3dRender, MergeOrderAndLeftOutEntries) {
    // One flat half-A triangle reaching from 300 to 3,000 units ahead, over which the object's
    // sprite (1,000 ahead) stands; the key's average against the entry's depth byte decides which
    // is drawn first.
    struct Case {
        const char* what;
        uint16_t key;
        uint8_t depth;
        uint8_t column;
        uint16_t object_word;
        bool sprite_on_top, sprite_drawn;
    } cases[] = {
        {"terrain farther", 0x1020, 0x18, 64, 80, true, true},
        {"terrain nearer", 0x2030, 0x20, 64, 80, false, true},
        {"boat's object behind", 0x1020, 0x18, 200, 70, true, false},
        {"world object behind", 0x1020, 0x18, 200, 72, true, true},
    };
    for (const auto& c : cases) {
        auto s = one_object(5000, 5250, 6);
        if (c.object_word != 80) {
            scene_put_word(*s, kn::ds_visible_objects, 2, c.object_word);
            scene_put_word(*s, kn::ds_object_type, c.object_word, 6);
            scene_put_word(*s, kn::ds_object_x, c.object_word, 5000);
            scene_put_word(*s, kn::ds_object_z, c.object_word, 5250);
        }
        scene_put_byte(*s, kn::ds_visible_column, 1, c.column);
        scene_put_byte(*s, kn::ds_visible_depth, 1, c.depth);
        kit::scene_vertex(*s, 0, 12, 0, 19000, 23000);
        kit::scene_vertex(*s, 1, 12, 0, 21000, 23000);
        kit::scene_vertex(*s, 2, 12, 0, 20000, 20300);
        scene_put(*s, kn::ds_vertex_count, 0, 1);
        scene_put(*s, kn::ds_primitive_order, 0, 0);
        scene_put(*s, kn::ds_primitive_keys, 0, c.key);
        const View v = render(*s);
        const auto sprite = std::count(v.px.begin(), v.px.end(), 9);
        const auto terrain = std::count(v.px.begin(), v.px.end(), 12);
        EXPECT_GT(terrain, 0) << c.what;
        if (!c.sprite_drawn) {
            EXPECT_EQ(sprite, 0) << c.what;
            continue;
        }
        // On top, the sprite shows whole (its full count); under the terrain, only where none lies.
        auto alone = one_object(5000, 5250, 6);
        const View a = render(*alone);
        const auto whole = std::count(a.px.begin(), a.px.end(), 9);
        EXPECT_GT(whole, 0) << c.what;
        EXPECT_EQ(sprite == whole, c.sprite_on_top) << c.what << " " << sprite << " of " << whole;
    }
}

TEST_F(View3dRender, DepthAfterARender) {
    auto s = plain_scene();
    // A flat triangle on the left, a raised one on the right.
    kit::scene_vertex(*s, 512, 0x05, 0, 19000, 21000);
    kit::scene_vertex(*s, 513, 0x05, 0, 19800, 21000);
    kit::scene_vertex(*s, 514, 0x05, 0, 19400, 20600);
    kit::scene_vertex(*s, 515, 0x06, 0, 20200, 21000);
    kit::scene_vertex(*s, 516, 0x06, 40, 21000, 21000);
    kit::scene_vertex(*s, 517, 0x06, 40, 20600, 20600);
    scene_put(*s, kn::ds_vertex_count, 1, 6);
    // Half B is drawn from its last vertex: vertex 512 + 1 - 1 = 512 and 515 form the triangles.
    scene_put(*s, kn::ds_vertex_attr, 513, 0);
    scene_put(*s, kn::ds_vertex_attr, 514, 0);
    scene_put(*s, kn::ds_vertex_attr, 516, 0);
    scene_put(*s, kn::ds_vertex_attr, 517, 0);
    View v = render(*s);
    s->gun = true;
    s->gun_bearing = 208;  // the right pillar's lower bitmap, columns 294-301
    s->gun_frame_colour = 30;
    std::fill(std::begin(s->gun_right_bitmap), std::end(s->gun_right_bitmap), 0xFF);
    kn::gun_frame_hires(v.target, *s, nullptr, 1);
    int flat = 0, raised = 0, frame = 0;
    for (size_t k = 0; k < v.px.size(); ++k) {
        if (v.px[k] == 5) {
            ++flat;
            EXPECT_EQ(v.depth[k], 0);
        } else if (v.px[k] == 6) {
            ++raised;
            // w at 600-1400 units: 23-55, so w x 256 lies in 5,800-14,100.
            EXPECT_GE(v.depth[k], 5800);
            EXPECT_LE(v.depth[k], 14100);
        } else if (v.px[k] == 30) {
            ++frame;
            EXPECT_EQ(v.depth[k], 0xFFFF);
        } else {
            EXPECT_EQ(v.depth[k], 0);
        }
    }
    EXPECT_GT(flat, 0);
    EXPECT_GT(raised, 0);
    EXPECT_GT(frame, 0);
}

TEST_F(View3dRender, GunPillars) {
    // Pillars of solid bitmaps; lit columns per band of picture rows (first, last), -1 none.
    struct Case {
        const char* what;
        uint8_t bearing;
        int upper_first, upper_last, lower_first, lower_last;  // rows 64-95, rows 96-127
    } cases[] = {
        {"136: none", 136, -1, -1, -1, -1},
        {"64: left at 128, both bars", 64, 40, 127, 40, 135},
        {"112: only the left's lower bitmap", 112, -1, -1, 32, 39},
        {"208: only the right's lower bitmap", 208, -1, -1, 294, 301},
        {"0: right at 198, both bars", 0, 206, 295, 198, 295},
    };
    for (const auto& c : cases) {
        auto s = plain_scene();
        s->gun = true;
        s->gun_bearing = c.bearing;
        s->gun_frame_colour = 30;
        std::fill(std::begin(s->gun_left_bitmap), std::end(s->gun_left_bitmap), 0xFF);
        std::fill(std::begin(s->gun_right_bitmap), std::end(s->gun_right_bitmap), 0xFF);
        kit::TargetBuffer tb(320, 64, 0, 64, 1, 1, true, 0, 7);
        kn::gun_frame_hires(tb.target, *s, nullptr, 1);
        for (int j = 0; j < 64; ++j) {
            const int first = j < 32 ? c.upper_first : c.lower_first, last = j < 32 ? c.upper_last : c.lower_last;
            for (int i = 0; i < 320; ++i) {
                const bool lit = first >= 0 && i >= first && i <= last;
                ASSERT_EQ(tb.at(i, j), lit ? 30 : 0) << c.what << " at " << i << "," << 64 + j;
                ASSERT_EQ(tb.depth_at(i, j), lit ? 0xFFFF : 7) << c.what;
            }
        }
    }
}

TEST_F(View3dRender, GunPillarsInterpolateAndNeedAGun) {
    auto s = plain_scene();
    auto p = plain_scene();
    s->gun = p->gun = true;
    s->gun_bearing = 6;
    p->gun_bearing = 250;  // 12 steps across the wrap: halfway is traverse 0
    s->gun_frame_colour = 30;
    std::fill(std::begin(s->gun_right_bitmap), std::end(s->gun_right_bitmap), 0xFF);
    kit::TargetBuffer half(320, 64, 0, 64, 1, 1);
    kn::gun_frame_hires(half.target, *s, p.get(), 0.5);
    s->gun_bearing = 0;
    kit::TargetBuffer at_zero(320, 64, 0, 64, 1, 1);
    kn::gun_frame_hires(at_zero.target, *s, nullptr, 1);
    EXPECT_EQ(half.px, at_zero.px);
    EXPECT_GT(std::count(half.px.begin(), half.px.end(), 30), 0);
    s->gun = false;
    kit::TargetBuffer none(320, 64, 0, 64, 1, 1);
    kn::gun_frame_hires(none.target, *s, nullptr, 1);
    EXPECT_EQ(std::count(none.px.begin(), none.px.end(), 0), 320 * 64);
}

TEST_F(View3dRender, GunFrameBitmapRowsAndBits) {
    uint8_t bitmap[32] = {};
    bitmap[0] = 0x80;
    bitmap[31] = 0x01;
    kit::TargetBuffer tb(16, 40, 0, 90, 1, 1);
    kn::gun_frame_bitmap(tb.target, 4, bitmap, 2, 127);
    EXPECT_EQ(std::count(tb.px.begin(), tb.px.end(), 4), 2);
    EXPECT_EQ(tb.at(2, 127 - 90), 4);
    EXPECT_EQ(tb.at(9, 96 - 90), 4);
}

// The beam table in the image: row 3 of the table lights 10 columns either side (150) on its
// first row and nothing (160) on the others.
void plant_beam() {
    kit::Bytes table(190, 160);
    table[30] = 150;
    kit::plant_cs(kn::cs_beam_table.seg, kn::cs_beam_table.off, table);
}

TEST_F(View3dRender, SpotlightLightsItsRun) {
    // Station 0, bow gun elevation 128, pitch row 100: table row 3, beam row 45 (picture 109);
    // lamp state 1 makes the beam heading 32: the centre at 168.25, the run [158.25, 179.25).
    plant_beam();
    auto s = plain_scene();
    scene_put_byte(*s, kn::ds_gun_elevation, 1, 128);
    kit::TargetBuffer tb(256, 64, 40, 64, 1, 1, true, 3, 77);
    tb.px[static_cast<size_t>(109 - 64) * 256 + 165 - 40] = 0x13;  // bit 4 set: left alone
    auto st = kit::render_state(*s, tb.target);
    kn::view3d_spotlight(*st, 1, 1);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 256; ++i) {
            const int x = 40 + i, y = 64 + j;
            uint8_t want = 3;
            if (y == 109 && x >= 158 && x <= 178) want = 11;
            if (y == 109 && x == 165) want = 0x13;
            ASSERT_EQ(tb.at(i, j), want) << x << "," << y;
            ASSERT_EQ(tb.depth_at(i, j), 77);
        }
}

TEST_F(View3dRender, SpotlightsOnlyAtNightWithLampsAndSwitches) {
    plant_beam();
    struct Case {
        const char* what;
        void (*change)(kn::Scene&);
        bool lit;
    } cases[] = {
        {"bow lamp", [](kn::Scene&) {}, true},
        {"daylight", [](kn::Scene& s) { scene_put(s, kn::ds_daylight, 1); }, false},
        {"chase view", [](kn::Scene& s) { scene_put(s, kn::ds_chase_on, 1); }, false},
        {"main switch", [](kn::Scene& s) { scene_put(s, kn::ds_switch_main, 1); }, false},
        {"bow switch 8", [](kn::Scene& s) { scene_put_byte(s, kn::ds_switches, 8, 1); }, false},
        {"bow switch 5", [](kn::Scene& s) { scene_put_byte(s, kn::ds_switches, 5, 1); }, false},
        {"bow lamp knocked out", [](kn::Scene& s) { scene_put(s, kn::ds_lamp_bow_gun, 2); }, false},
        {"bow lamp state 5 is not knocked out", [](kn::Scene& s) { scene_put(s, kn::ds_lamp_bow_gun, 5); }, true},
        {"a midship switch leaves the bow", [](kn::Scene& s) { scene_put_byte(s, kn::ds_switches, 13, 1); }, true},
    };
    for (const auto& c : cases) {
        auto s = plain_scene();
        scene_put(*s, kn::ds_daylight, 0);
        scene_put_byte(*s, kn::ds_gun_elevation, 1, 128);
        // Only the bow's light can shine: the midship and stern lamps are knocked out.
        scene_put(*s, kn::ds_lamp_midship_gun, 2);
        scene_put(*s, kn::ds_lamp_stern_gun, 2);
        c.change(*s);
        const View v = render(*s);
        EXPECT_EQ(v.at(168 - 40, 109 - 64) == 11, c.lit) << c.what;
    }
}

// A world of two cells ahead of the camera (20000, 20000) whose half A holds the same triangle
// in two colours; the nearer cell's colour must win.
TEST_F(View3dRender, FarCellsFarthestFirstAndNoLines) {
    auto s = plain_scene();
    auto world = std::make_shared<kn::FarWorld>();
    auto cell = [](double oz, uint8_t colour, uint8_t type) {
        kn::FarCell c;
        c.origin_x = 20000;
        c.origin_z = oz;
        c.half_a = {{static_cast<uint8_t>(type << 6 | colour), 0, 19000, 26000},
                    {0, 0, 21000, 26000},
                    {0, 0, 20000, 24000}};
        return c;
    };
    world->cells.push_back(cell(30000, 5, 0));
    world->cells.push_back(cell(26000, 6, 0));
    world->cells.push_back(cell(34000, 7, 0));
    s->far = world;
    View with_far(1);
    with_far.target.draw_far = true;
    kn::view3d_render(*s, nullptr, 1, with_far.target);
    EXPECT_GT(std::count(with_far.px.begin(), with_far.px.end(), 6), 10);
    EXPECT_EQ(std::count(with_far.px.begin(), with_far.px.end(), 5), 0);
    EXPECT_EQ(std::count(with_far.px.begin(), with_far.px.end(), 7), 0);
    // Without draw_far, or as lines, nothing of the far world shows.
    const View without = render(*s);
    EXPECT_EQ(std::count(without.px.begin(), without.px.end(), 6), 0);
    world->cells = {cell(26000, 6, 1)};
    View lines(1);
    lines.target.draw_far = true;
    kn::view3d_render(*s, nullptr, 1, lines.target);
    EXPECT_EQ(lines.px, without.px);
}

TEST_F(View3dRender, FarHalvesDrawOrder) {
    // Two identical triangles (vertices 0-2 and 3-5) in colours 5 and 6. Half A goes from its last
    // vertex to its first (5 on top); half B by key, ties in vertex order (6 on top).
    auto tri = [](uint8_t colour) {
        return std::vector<kn::FarVertex>{{colour, 0, 19000, 26000}, {0, 0, 21000, 26000}, {0, 0, 20000, 24000}};
    };
    for (bool half_b : {false, true}) {
        auto s = plain_scene();
        auto world = std::make_shared<kn::FarWorld>();
        kn::FarCell c;
        c.origin_x = 20000;
        c.origin_z = 26000;
        auto& half = half_b ? c.half_b : c.half_a;
        half = tri(5);
        const auto second = tri(6);
        half.insert(half.end(), second.begin(), second.end());
        world->cells.push_back(c);
        s->far = world;
        View v(1);
        v.target.draw_far = true;
        kn::view3d_render(*s, nullptr, 1, v.target);
        const uint8_t top = half_b ? 6 : 5, under = half_b ? 5 : 6;
        EXPECT_GT(std::count(v.px.begin(), v.px.end(), top), 10) << half_b;
        EXPECT_EQ(std::count(v.px.begin(), v.px.end(), under), 0) << half_b;
    }
}

TEST_F(View3dRender, BusySceneAtEveryScaleFillsTheTarget) {
    auto s = kit::busy_scene(true);
    for (double scale : {1.0, 2.5, 4.0}) {
        View v(scale);
        v.target.draw_far = true;
        kn::view3d_render(*s, nullptr, 1, v.target);
        kn::gun_frame_hires(v.target, *s, nullptr, 1);
        EXPECT_EQ(std::count(v.px.begin(), v.px.end(), 0xEE), 0) << scale;
        EXPECT_EQ(std::count(v.depth.begin(), v.depth.end(), 0x5555), 0) << scale;
    }
}

}  // namespace
