// Impact debris: impacts recorded from the shot and hit events, the random source, the bursts of
// particles when an impact comes into view, and the particles' flight, fades, streaks and depth.
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "enhanced/debris.h"
#include "kit/kit.h"
#include "kit/terrain.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"

namespace {

// Times are in nanoseconds: the virtual clock starts at 5 s, and MS is one millisecond.
constexpr uint64_t START = 5000000000ull;
constexpr uint64_t MS = 1000000ull;

// xorshift32 from 0x13579BDF, each draw the top 24 bits of the new state over 2^24.
class RandomModel {
public:
    // The state is kept in 64 bits, so both left shifts need the mask to drop what a 32-bit
    // register would lose; the right shift cannot leave the range. The 24 bits divided by 2^24 fit
    // a double exactly, which is why draws can be compared with EXPECT_EQ, and the result stays
    // below 1.
    double next() {
        uint64_t s = state_;
        s = (s ^ (s << 13)) & 0xFFFFFFFFu;
        s = s ^ (s >> 17);
        s = (s ^ (s << 5)) & 0xFFFFFFFFu;
        state_ = s;
        return static_cast<double>(s >> 8) / 16777216.0;
    }

private:
    // A newly made model stands where the generator stands after debris_reset, so tests make one
    // right after a reset and take the same number of draws from both.
    uint64_t state_ = 0x13579BDF;
};

// The game's projection written out from its rule: bearing to a column (512 a turn, 170 straight
// ahead), depth w = 32767.5 / distance (255 within 128.5), the row below the horizon.
double model_point(const kn::ViewProjection& v, double x, double z, double h, double& sx, double& sy) {
    // Brings a difference into -32768 to just under 32768, the short way round a circle of 65536:
    // 40000 becomes -25536. fmod keeps the sign of its input, hence the extra 65536 for negative
    // remainders.
    auto wrap = [](double d) {
        d = std::fmod(d + 32768.0, 65536.0);
        return (d < 0 ? d + 65536.0 : d) - 32768.0;
    };
    // Positions wrap at 65536 and so do angles, with 65536 to a turn. atan2 takes dx first, so
    // that bearing 0 is along +z, and the heading is subtracted before the second wrap.
    const double dx = wrap(x - v.x), dz = wrap(z - v.z);
    const double a = wrap(std::atan2(dx, dz) * 65536.0 / (2 * M_PI) - v.heading);
    const double d = std::hypot(dx, dz);
    const double w = d <= 128.5 ? 255.0 : 32767.5 / d;
    sx = a / 128 + 170;
    // At distance 1000 w is about 32.77, and a point on the ground lies (512 + 32.77) / 8 = 68.1
    // rows below the horizon. A point 32 high stays at row 64 at every distance, because h * w /
    // 32 then cancels w. The clamp keeps high, near points from rising above the horizon row.
    sy = v.horizon + std::max(0.0, 512 + w - h * w / 32) / 8;
    return w;
}

class Debris : public ::testing::Test {
protected:
    // The impacts, the particles and the generator's state live in the debris module, not in the
    // fixture, so they are reset before and after each test. Tests that place no vertices rely on
    // ground at height 0.
    void SetUp() override {
        kit::fresh_terrain();
        kit::set_vertex_counts(0, 0);
        kn::debris_reset();
    }
    void TearDown() override { kn::debris_reset(); }
    kit::VirtualClock clock_{START};
};

TEST_F(Debris, TheGeneratorIsXorshift32FromItsSeed) {
    RandomModel model;
    for (int i = 0; i < 1000; ++i) {
        // The module and the model each advance by one draw per pass, so a single extra draw on
        // either side would break every later comparison.
        const double r = kn::debris_random();
        ASSERT_EQ(r, model.next()) << "draw " << i;
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    // A clear keeps the generator's state; the reset restarts it.
    kn::debris_clear();
    EXPECT_EQ(kn::debris_random(), model.next());
    kn::debris_reset();
    EXPECT_EQ(kn::debris_random(), RandomModel().next());
}

TEST_F(Debris, ALandedShotIsRecordedOnTheGroundAtFourTimesItsPoint) {
    // A flat triangle of height 20 under world (4800, 5200).
    kit::put_vertex(0, 0x01, 20, 4000, 4000);
    // The landing point (4800, 5200) lies on the line between this vertex and the next, as 4800 +
    // 5200 = 6000 + 4000, so the expected height of 20 holds on the triangle's edge too.
    kit::put_vertex(1, 0x00, 20, 6000, 4000);
    kit::put_vertex(2, 0x00, 20, 4000, 6000);
    kit::set_vertex_counts(1, 0);
    for (uint8_t kind : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Each kind starts from an empty list, so that index 0 below is the shot just landed.
        kn::debris_reset();
        clock_.set(START + kind);
        kn::debris_on_shot_landed(1200, 1300, kind);
        ASSERT_EQ(kn::debris_impacts().size(), 1u);
        const kn::DebrisImpact& i = kn::debris_impacts()[0];
        EXPECT_EQ(i.x, 4800);
        EXPECT_EQ(i.z, 5200);
        EXPECT_NEAR(i.height, 20, 1e-9);
        EXPECT_NEAR(i.floor, 20, 1e-9);
        // Kind 0 means the material is still open: an object hit may set it, otherwise the picture
        // decides when the impact is drawn. The shot's own kind survives only as the big flag, set
        // for 2 and 3.
        EXPECT_EQ(i.kind, 0);
        EXPECT_EQ(i.big, kind == 2 || kind == 3);
        EXPECT_EQ(i.time, START + kind);
    }
}

TEST_F(Debris, The65thImpactPushesOutTheOldest) {
    for (uint16_t n = 1; n <= 65; ++n) kn::debris_on_shot_landed(n, 0, 1);
    const auto& list = kn::debris_impacts();
    // The list holds 64 impacts. Shot 1 is dropped, so the front is shot 2 at x = 2 * 4 = 8 and
    // the back is shot 65 at x = 260.
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list.front().x, 8);
    EXPECT_EQ(list.back().x, 260);
}

TEST_F(Debris, AnObjectHitPutsTheNewestImpactOnTheObject) {
    struct Case {
        const char* name;
        uint8_t type;
        uint16_t theatre;
        bool impact;   // a shot landed before the hit
        uint8_t kind;  // 0: the impact stays as it was
        bool tree;
    };
    const Case cases[] = {
        {"no impact recorded", 20, 0, false, 0, false},
        {"a hulk", 48, 0, true, 0, false},
        {"a large hulk", 49, 0, true, 0, false},
        {"metal: sparks", 1, 0, true, 4, false},
        {"wood: splinters", 13, 0, true, 5, false},
        {"tree: splinters from high up", 42, 0, true, 5, true},
        {"the last tree", 46, 0, true, 5, true},
        {"bridge: sparks", 17, 0, true, 4, false},
        {"stone: chips", 9, 0, true, 7, false},
        {"sandbags: sand", 8, 0, true, 8, false},
        {"flesh: blood", 10, 0, true, 6, false},
        {"soldiers in Vietnam bleed", 20, 0, true, 6, false},
        {"type 20 in Colombia is metal", 20, 1, true, 4, false},
        {"huts in Panama are metal", 4, 2, true, 4, false},
        {"huts in Vietnam are wood", 4, 0, true, 5, false},
        {"type 47 outside Vietnam is stone", 47, 3, true, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::debris_reset();
        // Types 4, 20 and 47 change material with the theatre, so it must be set before the hit:
        // type 20 is flesh (6) in theatre 0 and metal (4) in theatre 1.
        kn::ds_theatre.set(c.theatre);
        if (c.impact) {
            kn::debris_on_shot_landed(7, 1, 1);  // an older impact, left alone
            kn::debris_on_shot_landed(100, 200, 1);
        }
        // A hit creates no impact of its own. It changes the newest one in place, keeping x and z
        // and setting kind, height and floor; with an empty list it does nothing.
        kn::debris_on_object_hit(c.type, 80);
        RandomModel model;
        if (!c.impact) {
            EXPECT_TRUE(kn::debris_impacts().empty());
            continue;
        }
        ASSERT_EQ(kn::debris_impacts().size(), 2u);
        EXPECT_EQ(kn::debris_impacts()[0].kind, 0);
        EXPECT_EQ(kn::debris_impacts()[0].x, 28);
        const kn::DebrisImpact& i = kn::debris_impacts().back();
        EXPECT_EQ(i.x, 400);
        EXPECT_EQ(i.z, 800);
        EXPECT_EQ(i.kind, c.kind);
        if (c.kind == 0) {
            EXPECT_EQ(i.height, 0);
            // The model has made no draw yet, so equality here shows that the hulk left the random
            // sequence untouched. A hulk's impact keeps kind 0 and its ground height.
            EXPECT_EQ(kn::debris_random(), model.next()) << "no draw for a hulk";
            continue;
        }
        // A hit with a material takes exactly one draw for its height: 1 to 4 units, or 3 to 14
        // for a tree. The floor goes to 0, so the pieces fall from the object to the ground.
        const double r = model.next();
        EXPECT_DOUBLE_EQ(i.height, c.tree ? 3 + 11 * r : 1 + 3 * r);
        EXPECT_EQ(i.floor, 0);
    }
}

TEST_F(Debris, MovingTheLastImpactForgetsItsMaterial) {
    // With no impact recorded the call must leave the list empty rather than touch a last element
    // that does not exist.
    kn::debris_move_last(1, 2, 3);
    EXPECT_TRUE(kn::debris_impacts().empty());

    kn::debris_on_shot_landed(7, 1, 2);
    kn::debris_on_shot_landed(100, 200, 2);
    kn::debris_on_object_hit(10, 80);
    // These are world coordinates, not multiplied by 4 as a shot's point is, and 65600 is kept
    // without wrapping at 65536. The hit before it had set kind 6, so the 0 expected below shows
    // that the material was cleared; height and floor both take the third value.
    kn::debris_move_last(1000.5, 65600, 42);
    const kn::DebrisImpact& i = kn::debris_impacts().back();
    EXPECT_EQ(i.x, 1000.5);
    EXPECT_EQ(i.z, 65600);
    EXPECT_EQ(i.height, 42);
    EXPECT_EQ(i.floor, 42);
    EXPECT_EQ(i.kind, 0);
    // The size of the shot is not part of the material: big, set by shot kind 2, outlives both the
    // hit and the move.
    EXPECT_TRUE(i.big);
    EXPECT_EQ(kn::debris_impacts().front().x, 28);

    kn::debris_clear();
    EXPECT_TRUE(kn::debris_impacts().empty());
}

// ---- Drawing. The camera at the origin looks along +z with the horizon at 0; the target is the
// game's view (picture columns 40-295, rows 64-127) at `scale` pixels per picture pixel.
class DebrisDraw : public Debris {
protected:
    static constexpr uint8_t WATER = 0x31;

    // The base set-up has to run first, as it resets the module. The palette then maps index i to
    // the opaque grey with i in each channel; tests overwrite single entries.
    void SetUp() override {
        Debris::SetUp();
        for (int i = 0; i < 256; ++i) palette_[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101);
    }
    // Builds a view filled with one colour index and one depth, so a test need not know which
    // pixel an impact falls on. The target borrows the vectors' storage, so its pointers are taken
    // after each assign, which may move that storage.
    void make_target(int scale, uint8_t colour = 0, bool with_depth = false, uint16_t depth = 0) {
        target_ = {};
        target_.width = 256 * scale;
        target_.height = 64 * scale;
        target_.origin_x = 40;
        target_.origin_y = 64;
        target_.scale_x = target_.scale_y = scale;
        picture_.assign(static_cast<size_t>(target_.width) * target_.height, colour);
        target_.pixels = picture_.data();
        depth_.assign(picture_.size(), depth);
        target_.depth = with_depth ? depth_.data() : nullptr;
        // Rows three pixels longer than the target, to show the pitch is kept.
        stride_ = target_.width + 3;
        // The layer starts at zero because changed() takes zero for an untouched pixel. Drawn
        // pixels carry alpha 0xFF, so even black ones differ from it.
        layer_.assign(static_cast<size_t>(stride_) * target_.height, 0);
    }
    void draw() {
        // The pitch is passed in bytes, four for each 32-bit pixel of the stride.
        kn::debris_draw(view_, target_, layer_.data(), stride_ * 4, palette_, WATER);
    }
    uint32_t layer(int i, int j) const { return layer_[static_cast<size_t>(j) * stride_ + i]; }
    // Every changed pixel of the layer, with its value.
    std::map<std::pair<int, int>, uint32_t> changed() const {
        std::map<std::pair<int, int>, uint32_t> out;
        for (int j = 0; j < target_.height; ++j)
            for (int i = 0; i < target_.width; ++i)
                if (layer(i, j) != 0) out[{i, j}] = layer(i, j);
        return out;
    }
    // The target pixel of a world point under the model projection.
    std::pair<double, double> pixel_of(double x, double z, double h, double* w = nullptr) const {
        // The result keeps its fraction, since callers subtract half a square's side before
        // truncating. Straight ahead is column 170, which at scale 1 gives 170 - 40 = 130. Pass w
        // to get the depth as well.
        double sx = 0, sy = 0;
        const double depth = model_point(view_, x, z, h, sx, sy);
        if (w) *w = depth;
        return {(sx - target_.origin_x) * target_.scale_x, (sy - target_.origin_y) * target_.scale_y};
    }

    kn::ViewProjection view_{};
    kn::ViewTarget target_{};
    uint32_t palette_[256]{};
    std::vector<uint8_t> picture_;
    std::vector<uint16_t> depth_;
    std::vector<uint32_t> layer_;
    int stride_ = 0;
};

TEST_F(DebrisDraw, TheKindOfAnImpactComesFromThePicture) {
    struct Case {
        const char* name;
        uint8_t colour;        // the picture under the impact
        uint32_t palette;      // its palette entry
        uint8_t shot;          // the shot kind (2 and 3 are big)
        int count;
        uint32_t colours[3];
        bool vanish, streak;
    };
    // Green ground needs green well above both other channels: 0x40 against 0x38 is 8 and against
    // 0x34 is 12, and both count as earth. Earth's three shades are the palette colour, 5/4 of it
    // and 3/4 of it: 0xC8 gives 0xFA and 0x96, while 0xF0 would give 300 and stops at 255. Shot
    // kinds 2 and 3 triple the count, 14 to 42 and 13 to 39. Index 0x37 counts as water as well as
    // 0x31.
    const Case cases[] = {
        {"water sprays", WATER, 0xFF102040, 1, 16, {0xFFFFFF, 0xDDEEFF, 0xB0D4F0}, true, false},
        {"marked water sprays", WATER | 7, 0xFF102040, 1, 16, {0xFFFFFF, 0xDDEEFF, 0xB0D4F0}, true, false},
        {"green ground throws vegetation", 0x20, 0xFF30A020, 1, 14, {0xD2E87E, 0x9AD24E, 0x6B4A2A}, false, false},
        {"a grenade on green: three times as many", 0x20, 0xFF30A020, 2, 42, {0xD2E87E, 0x9AD24E, 0x6B4A2A}, false,
         false},
        {"green only 8 above blue is earth", 0x21, 0xFF104038, 1, 13, {0x104038, 0x145046, 0x0C302A}, false, false},
        {"green only 12 above red is earth", 0x22, 0xFF344030, 1, 13, {0x344030, 0x41503C, 0x273024}, false, false},
        {"earth in its own colours", 0x23, 0xFFC86440, 3, 39, {0xC86440, 0xFA7D50, 0x964B30}, false, false},
        {"lighter clods stop at 255", 0x24, 0xFFF0A010, 1, 13, {0xF0A010, 0xFFC814, 0xB4780C}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::debris_reset();
        make_target(1, c.colour);
        palette_[c.colour] = c.palette;
        kn::debris_on_shot_landed(0, 250, c.shot);
        draw();
        // Drawing is what turns an impact into particles; the impact then leaves the list, so it
        // cannot burst again on the next frame.
        EXPECT_TRUE(kn::debris_impacts().empty()) << "the impact spawned";
        const auto& list = kn::debris_particles();
        ASSERT_EQ(static_cast<int>(list.size()), c.count);
        for (int m = 0; m < c.count; ++m) {
            EXPECT_EQ(list[m].colour, c.colours[m % 3]) << m;
            EXPECT_EQ(list[m].vanish_on_landing, c.vanish);
            EXPECT_EQ(list[m].streak, c.streak);
        }
        EXPECT_FALSE(changed().empty()) << "the burst shows at once";
    }
}

TEST_F(DebrisDraw, AHitDecidesTheKindWhateverThePicture) {
    // The picture alone would give 16 particles of spray; the 12 sparks show that the kind set by
    // the hit comes first.
    make_target(1, WATER);
    kn::debris_on_shot_landed(0, 250, 1);
    kn::debris_on_object_hit(1, 80);  // metal: sparks
    draw();
    const auto& list = kn::debris_particles();
    ASSERT_EQ(list.size(), 12u);
    const uint32_t sparks[3] = {0xFFF4C8, 0xFFD050, 0xFF9A28};
    for (size_t m = 0; m < list.size(); ++m) {
        EXPECT_EQ(list[m].colour, sparks[m % 3]);
        EXPECT_TRUE(list[m].streak);
        EXPECT_FALSE(list[m].vanish_on_landing);
        EXPECT_EQ(list[m].floor, 0);
        EXPECT_EQ(list[m].gravity, 56);
        EXPECT_EQ(list[m].drag, 0);
    }
}

TEST_F(DebrisDraw, EachParticleTakesSevenDrawsInOrder) {
    struct Case {
        const char* name;
        uint8_t shot;
        double speed_factor, size_factor;
        size_t count;
    };
    const Case cases[] = {{"a bullet", 1, 1.0, 1.0, 16}, {"a mortar shell", 3, 1.7, 1.5, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::debris_reset();
        make_target(1, WATER);
        // The shot lands 7 ns after START and is first drawn at 20 ms. The birth expected below is
        // the landing time, so a burst that appears late is already part of the way through its
        // flight.
        clock_.set(START + 7);
        kn::debris_on_shot_landed(0, 250, c.shot);  // world (0, 1000) on flat ground
        clock_.set(START + 20 * MS);
        draw();
        const auto& list = kn::debris_particles();
        ASSERT_EQ(list.size(), c.count);
        RandomModel model;
        for (size_t m = 0; m < list.size(); ++m) {
            SCOPED_TRACE(m);
            // The order is angle, speed, x, z, upward speed, life, size. Each draw has its own
            // statement, which fixes that order, and the model runs on from particle to particle,
            // so one draw too many or too few shifts all that follow. A big shot scales both
            // speeds by 1.7 and the size by 1.5, but not the spread of 2 units or the life.
            const double angle = 2 * M_PI * model.next();
            const double speed = (5 + 11 * model.next()) * c.speed_factor;
            const double x = 4 * model.next() - 2;
            const double z = 1000 + 4 * model.next() - 2;
            const double up = (24 + 20 * model.next()) * c.speed_factor;
            const double life = 0.55 + 0.35 * model.next();
            const double size = (0.7 + 0.6 * model.next()) * 0.65 * 2.5 * c.size_factor;
            const kn::DebrisParticle& p = list[m];
            EXPECT_NEAR(p.vx, std::cos(angle) * speed, 1e-9);
            EXPECT_NEAR(p.vz, std::sin(angle) * speed, 1e-9);
            EXPECT_NEAR(p.x, x, 1e-9);
            EXPECT_NEAR(p.z, z, 1e-9);
            EXPECT_NEAR(p.vup, up, 1e-9);
            EXPECT_NEAR(p.life, life, 1e-9);
            EXPECT_NEAR(p.size, size, 1e-9);
            EXPECT_EQ(p.height, 0);
            EXPECT_EQ(p.floor, 0);
            EXPECT_EQ(p.gravity, 85);
            EXPECT_EQ(p.drag, 0.8);
            EXPECT_EQ(p.birth, START + 7);
        }
    }
}

TEST_F(DebrisDraw, AnImpactOutOfViewWaitsAtMostAThirdOfASecond) {
    make_target(1, WATER);
    // A heading of 32768 is half a turn, so the impact on +z lies directly behind the camera.
    const kn::ViewProjection behind{0, 0, 32768, 0};
    struct Case {
        const char* name;
        uint64_t out_of_view;  // drawn facing away this long after the landing
        uint64_t in_view;      // then facing it (0: not)
        size_t impacts, particles;
    };
    // The limit is 0.3 s and includes its last nanosecond. An overdue impact is dropped by the
    // draw that finds it so, even when it is out of view. In the third row the particles are 200
    // ms old when first drawn, less than the shortest life of 0.55 s, so all 16 are still there.
    const Case cases[] = {
        {"kept at 0.3 s", 300 * MS, 0, 1, 0},
        {"forgotten 1 ns later", 300 * MS + 1, 0, 0, 0},
        {"comes into view in time", 100 * MS, 200 * MS, 0, 16},
        {"too late", 300 * MS + 1, 300 * MS + 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::debris_reset();
        clock_.set(START);
        kn::debris_on_shot_landed(0, 250, 1);
        view_ = behind;
        clock_.set(START + c.out_of_view);
        draw();
        if (c.in_view) {
            view_ = {};
            clock_.set(START + c.in_view);
            draw();
        }
        EXPECT_EQ(kn::debris_impacts().size(), c.impacts);
        EXPECT_EQ(kn::debris_particles().size(), c.particles);
    }
}

TEST_F(DebrisDraw, ABurstIsAddedWhileAtMost2000ParticlesLive) {
    make_target(1, WATER);
    // Being out of view and living 100 s, these fill the list without being drawn or removed.
    kn::DebrisParticle idle;  // far behind the camera, living long
    idle.z = -5000;
    idle.life = 100;
    idle.birth = START;
    struct Case {
        const char* name;
        size_t live;
        int impacts;
        size_t after;
    };
    // The limit is looked at before a burst, not during it. From 1990 the first impact brings the
    // list to 2006, and the second then finds more than 2000 and adds nothing.
    const Case cases[] = {
        {"2000 alive: the whole burst", 2000, 1, 2016},
        {"2001 alive: none", 2001, 1, 2001},
        {"the limit is tested once per impact", 1990, 2, 2006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::debris_reset();
        // Planting particles directly is not held to the limit, which is how the list can start at
        // 2001.
        for (size_t n = 0; n < c.live; ++n) kn::debris_add_particle(idle);
        for (int n = 0; n < c.impacts; ++n) kn::debris_on_shot_landed(0, 250, 1);
        draw();
        EXPECT_TRUE(kn::debris_impacts().empty()) << "every impact is consumed";
        EXPECT_EQ(kn::debris_particles().size(), c.after);
    }
}

TEST_F(DebrisDraw, ParticlesAreHiddenByTheGunFrameAndByNearerTerrain) {
    // A burst drawn the moment it lands: every particle within 2 units (x and z) of the impact.
    const double far_w_min = 32767.5 / (1000 + 3), far_w_max = 32767.5 / (1000 - 3);
    struct Case {
        const char* name;
        uint16_t object_z;  // the impact straight ahead, world z = 4 x this
        bool with_depth;
        uint16_t depth;
        bool shown;
    };
    // Depth is w times 256, and terrain hides a particle once it is nearer by a margin between 5 %
    // and 15 %. The 5 % is taken from the farthest possible particle and the 15 % from the
    // nearest, so each row holds for the whole burst. Within 128.5 units w is 255, stored as
    // 65280; 0xFFFF is just 0.4 % above that, inside the margin, so the gun frame needs a test of
    // its own.
    const Case cases[] = {
        {"no depth buffer", 250, false, 0, true},
        {"the far distance", 250, true, 0, true},
        {"terrain 5 % nearer", 250, true, static_cast<uint16_t>(far_w_min * 256 * 1.05), true},
        {"terrain 15 % nearer", 250, true, static_cast<uint16_t>(far_w_max * 256 * 1.15), false},
        {"the gun frame", 250, true, 0xFFFF, false},
        {"terrain as near as can be", 25, true, 255 * 256, true},
        {"the gun frame hides even the nearest", 25, true, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::debris_reset();
        make_target(2, WATER, c.with_depth, c.depth);
        kn::debris_on_shot_landed(0, c.object_z, 1);
        draw();
        // The burst is created even when it is hidden; depth affects the drawing alone.
        EXPECT_EQ(kn::debris_particles().size(), 16u);
        EXPECT_EQ(!changed().empty(), c.shown);
    }
}

// ---- Single particles planted as they stand.
kn::DebrisParticle thrown(double vup, double gravity, double life, uint32_t colour) {
    // Starts on the floor straight ahead at distance 1000. Size 1 at scale 1 comes to about 0.13
    // pixel there, which is drawn as one pixel, so a test can look for a single changed pixel.
    kn::DebrisParticle p;
    p.z = 1000;
    p.vup = vup;
    p.gravity = gravity;
    p.life = life;
    p.birth = START;
    p.colour = colour;
    p.size = 1;
    return p;
}

TEST_F(DebrisDraw, LandingAndAgeFadeAParticle) {
    // Thrown up at 10 units/s against gravity 20: back on the floor after exactly 1 s.
    struct Case {
        const char* name;
        kn::DebrisParticle particle;
        bool vanish;
        uint64_t age;
        uint32_t pixel;  // 0: not drawn
    };
    // Fading scales the colour and leaves alpha at 0xFF. After landing it takes 0.25 s: at 0.125 s
    // the channels 5, 3, 1 become 2.5, 1.5, 0.5 and round up to 3, 2, 1. By age it starts at 60 %
    // of the life, so 80 % is half way. The rising particles have no gravity and never land, which
    // keeps the two fades apart, and the landed ones at 1.125 s of 2 s have not reached 60 %.
    const Case cases[] = {
        {"in flight", thrown(10, 20, 2, 0x050301), false, 500 * MS, 0xFF050301},
        {"0.125 s after landing: half, rounded up", thrown(10, 20, 2, 0x050301), false, 1125 * MS, 0xFF030201},
        {"0.25 s after landing: gone", thrown(10, 20, 2, 0x050301), false, 1250 * MS, 0},
        {"spray in flight", thrown(10, 20, 2, 0x050301), true, 500 * MS, 0xFF050301},
        {"spray on the floor", thrown(10, 20, 2, 0x050301), true, 1125 * MS, 0},
        {"lying on the floor within the first 0.05 s", thrown(0, 20, 2, 0xC86440), false, 40 * MS, 0xFFC86440},
        {"lying on the floor after 0.05 s", thrown(0, 20, 2, 0xC86440), false, 125 * MS, 0xFF643220},
        {"rising, before 60 % of its life", thrown(1, 0, 1, 0xC86440), false, 500 * MS, 0xFFC86440},
        {"rising, at 80 % of its life", thrown(1, 0, 1, 0xC86440), false, 800 * MS, 0xFF643220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::debris_reset();
        make_target(1);
        kn::DebrisParticle p = c.particle;
        p.vanish_on_landing = c.vanish;
        kn::debris_add_particle(p);
        clock_.set(START + c.age);
        draw();
        const auto pixels = changed();
        if (c.pixel == 0) {
            EXPECT_TRUE(pixels.empty());
            continue;
        }
        const double t = static_cast<double>(c.age) / 1e9;
        // The height is clamped to the floor, so a landed particle is expected where it came down.
        const auto [pp, qq] = pixel_of(0, 1000, std::max(p.vup * t - p.gravity * t * t / 2, 0.0));
        ASSERT_EQ(pixels.size(), 1u);
        EXPECT_EQ(pixels.begin()->first, std::make_pair(static_cast<int>(pp - 0.5), static_cast<int>(qq - 0.5)));
        EXPECT_EQ(pixels.begin()->second, c.pixel);
    }
}

TEST_F(DebrisDraw, AParticleLivesToTheEndOfItsLife) {
    make_target(1);
    kn::debris_add_particle(thrown(1, 0, 2, 0xFFFFFF));
    clock_.set(START + 2000 * MS);
    draw();
    EXPECT_EQ(kn::debris_particles().size(), 1u);
    // The end of the life is inclusive: at exactly 2 s the particle remains, and the draw 1 ns
    // later removes it.
    clock_.set(START + 2000 * MS + 1);
    draw();
    EXPECT_TRUE(kn::debris_particles().empty());
}

TEST_F(DebrisDraw, ASquareGrowsWithScaleSizeAndNearnessAndDriftsWithDrag) {
    make_target(4);
    kn::DebrisParticle p = thrown(10, 20, 2, 0x808080);
    p.size = 8;
    p.vz = 100;
    p.drag = 2;
    kn::debris_add_particle(p);
    clock_.set(START + 500 * MS);
    draw();
    // At 0.5 s: z = 1000 + 100 (1 - e^-1) / 2, height 10 x 0.5 - 20 x 0.125 = 2.5.
    double w = 0;
    // Drag shortens the path to v * (1 - e^(-drag * t)) / drag, here 100 * 0.632 / 2 = 31.6 units
    // instead of 50.
    const auto [pp, qq] = pixel_of(0, 1000 + 100 * (1 - std::exp(-1.0)) / 2, 2.5, &w);
    // The side is scale * size * w / 256, rounded: 4 * 8 * 31.76 / 256 = 3.97, so 4 pixels. The
    // square is centred on the point, hence the 2 subtracted from each coordinate below.
    const int n = static_cast<int>(std::lround(4 * 8 * w / 256));
    ASSERT_EQ(n, 4);
    std::set<std::pair<int, int>> want;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) want.insert({static_cast<int>(pp - 2) + i, static_cast<int>(qq - 2) + j});
    std::set<std::pair<int, int>> got;
    for (const auto& [at, value] : changed()) {
        got.insert(at);
        EXPECT_EQ(value, 0xFF808080u);
    }
    EXPECT_EQ(got, want);
}

TEST_F(DebrisDraw, ASparkDrawsAFadingStreakBackAlongItsPath) {
    for (bool streak : {false, true}) {
        SCOPED_TRACE(streak);
        kn::debris_reset();
        make_target(8);
        kn::DebrisParticle p = thrown(0, 0, 2, 0xFFFFFF);
        p.z = 200;
        p.height = 5;
        p.vx = 1000;
        p.size = 0.1;
        p.streak = streak;
        kn::debris_add_particle(p);
        clock_.set(START + 500 * MS);
        draw();
        const auto [pp, qq] = pixel_of(500, 200, 5);
        const auto [bp, bq] = pixel_of(460, 200, 5);  // 0.04 s earlier
        // One square is drawn per whole pixel of the path since 0.04 s earlier, up to 12 beyond
        // the first. The path here is about 19.7 pixels long, so the limit applies; without a
        // streak just the particle's own square remains.
        const int k = streak ? std::min(static_cast<int>(std::hypot(bp - pp, bq - qq)), 12) : 0;
        std::map<std::pair<int, int>, uint32_t> want;
        for (int i = 0; i <= k; ++i) {
            // Dividing by k + 1 keeps the last square short of the earlier point and above black:
            // with k = 12 the brightness falls from 255 to 255 / 13, rounded to 20. The steps are
            // about 1.5 pixels, which keeps the one-pixel squares from overlapping.
            const double f = static_cast<double>(i) / (k + 1);
            const auto c = static_cast<uint32_t>(std::floor(255 * (1 - f) + 0.5));
            const std::pair<int, int> at{static_cast<int>(pp + (bp - pp) * f - 0.5),
                                         static_cast<int>(qq + (bq - qq) * f - 0.5)};
            ASSERT_EQ(want.count(at), 0u) << "the fixture keeps the squares apart";
            want[at] = 0xFF000000u | c << 16 | c << 8 | c;
        }
        if (streak) {
            // Makes sure that the fixture reaches the limit of 12; a shorter path would leave it
            // untested.
            ASSERT_EQ(k, 12);
        }
        EXPECT_EQ(changed(), want);
    }
}

}  // namespace
