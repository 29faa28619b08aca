// Hills stop shots: the sight line over the loaded terrain, the blocked hit, the shell pulled back
// in front of a hill, the debris moved to the hillside, the install, and the rule working through
// the game's own hit test.
#include <string>

#include <gtest/gtest.h>

#include "enhanced/debris.h"
#include "game/projectiles.h"
#include "host/host.h"
#include "host/settings.h"
#include "kit/combat.h"
#include "kit/shell.h"
#include "kit/sprites.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

// A flat triangle of height h: corners (cx - half, z0), (cx + half, z0), (cx, z0 + depth); along
// x = cx it covers z from z0 to z0 + depth.
void plant_flat(uint16_t v, uint8_t h, double cx, double z0, double half, double depth) {
    kit::put_vertex(v, 0x01, h, static_cast<uint16_t>(cx - half), static_cast<uint16_t>(z0));
    kit::put_vertex(static_cast<uint16_t>(v + 1), 0, h, static_cast<uint16_t>(cx + half), static_cast<uint16_t>(z0));
    kit::put_vertex(static_cast<uint16_t>(v + 2), 0, h, static_cast<uint16_t>(cx), static_cast<uint16_t>(z0 + depth));
}

void place_camera(uint16_t x, uint16_t z) {
    kn::ds_camera_x.set(x);
    kn::ds_camera_z.set(z);
}

class Hills : public ::testing::Test {
protected:
    void SetUp() override {
        kit::fresh_terrain();
        kit::set_vertex_counts(0, 0);
        kn::debris_reset();
        place_camera(1000, 1000);
    }
    void TearDown() override { kn::debris_reset(); }
    // A ridge of height h across the line x = 1000 from z 1400 to 1700.
    void plant_ridge(uint8_t h) {
        plant_flat(0, h, 1000, 1400, 300, 300);
        kit::set_vertex_counts(1, 0);
    }
};

TEST_F(Hills, TheSightLineRunsFrom32UnitsUpTo8AboveTheTarget) {
    struct Case {
        const char* name;
        uint8_t ridge;        // 0: none
        uint8_t ground;       // a plain under everything (0: none)
        uint16_t cam_z;
        double tx, tz;
        bool blocked;
        double bx = 0, bz = 0, bh = 0;
    };
    const Case cases[] = {
        {"no hills: never blocked", 0, 0, 1000, 1000, 3000, false},
        {"a high plain, the target 96 away", 0, 200, 1000, 1000, 1096, false},
        {"a high plain, the target 97 away: the first sample", 0, 200, 1000, 1000, 1097, true, 1000, 1048, 200},
        {"a ridge of 100: its first sample", 100, 0, 1000, 1000, 2000, true, 1000, 1408, 100},
        // The line falls from 32 to 8 over 1000 units: below 20 only beyond m = 500.
        {"a ridge of 20: where the line has dropped below it", 20, 0, 1000, 1000, 2000, true, 1000, 1504, 20},
        // Over 1200 units the line is exactly 20 at m = 600: level is not above.
        {"a ridge level with the line", 20, 0, 1000, 1000, 2200, true, 1000, 1624, 20},
        {"a ridge of 7 never blocks", 7, 0, 1000, 1000, 2000, false},
        {"a target just beyond the ridge's near edge", 100, 0, 1000, 1000, 1450, false},
        // From z 65,000 across the wrap to z 1000; the ridge moved to z 0-300.
        {"across the wrap: the sample is not wrapped", 101, 0, 65000, 1000, 1000, true, 1000, 65552, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        place_camera(1000, c.cam_z);
        uint16_t vertices = 0;
        if (c.ridge == 101) {
            plant_flat(0, 100, 1000, 0, 300, 300);
            vertices = 1;
        } else if (c.ridge) {
            plant_flat(0, c.ridge, 1000, 1400, 300, 300);
            vertices = 1;
        }
        if (c.ground) {
            plant_flat(3, c.ground, 10000, 0, 10000, 20000);
            vertices = 4;
        }
        kit::set_vertex_counts(vertices, 0);
        double bx = -1, bz = -1, bh = -1;
        EXPECT_EQ(kn::hills_line_of_sight(c.tx, c.tz, bx, bz, bh), c.blocked);
        if (c.blocked) {
            EXPECT_NEAR(bx, c.bx, 1e-9);
            EXPECT_NEAR(bz, c.bz, 1e-9);
            EXPECT_NEAR(bh, c.bh, 1e-9);
        }
    }
}

TEST_F(Hills, AShellBehindAHillBurstsInFrontOfIt) {
    struct Case {
        const char* name;
        uint8_t kind;
        bool ridge;
        uint8_t low_ground;  // ground of this height from near the camera up to the ridge (0: none)
        uint16_t cam_z;
        bool moved;
        uint16_t x, z;    // the landing point afterwards (object units)
    };
    // The target at world (1000, 2400), object (250, 600).
    const Case cases[] = {
        {"a rifle shot is not moved", 1, true, 0, 1000, false, 250, 600},
        {"a machine-gun shot is not moved", 4, true, 0, 1000, false, 250, 600},
        {"no hill: the grenade stays", 2, false, 0, 1000, false, 250, 600},
        // Blocked at z 1408; z 1400 is still on the ridge's edge, z 1392 is flat.
        {"a grenade steps back to flat ground", 2, true, 0, 1000, true, 250, 348},
        {"a mortar shell likewise", 3, true, 0, 1000, true, 250, 348},
        {"never nearer the camera than 48", 3, true, 20, 1000, true, 250, 262},
        {"ground of exactly 2 counts as flat", 3, true, 2, 1000, true, 250, 348},
        // The camera at z 1003: blocked at 1411, back over 1403 to 1395; 1395 / 4 = 348.75.
        {"the point is rounded to object units", 3, true, 0, 1003, true, 250, 349},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        place_camera(1000, c.cam_z);
        uint16_t vertices = 0;
        if (c.ridge) {
            plant_flat(0, 100, 1000, 1400, 300, 300);
            vertices = 1;
        }
        if (c.low_ground) {
            plant_flat(3, c.low_ground, 1000, 1030, 400, 370);
            vertices = 4;
        }
        kit::set_vertex_counts(vertices, 0);
        uint16_t x = 250, z = 600;
        EXPECT_EQ(kn::hills_shell_stopped(c.kind, x, z), c.moved);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(z, c.z);
    }
}

TEST_F(Hills, TheDebrisOfABlockedShotRisesFromTheHillside) {
    for (bool ridge : {false, true}) {
        SCOPED_TRACE(ridge);
        SetUp();
        if (ridge) plant_ridge(100);
        kn::debris_on_shot_landed(250, 600, 1);
        kn::debris_on_object_hit(10, 80);  // blood, 1-4 units up
        kn::hills_shot_landed(250, 600, 1);
        const kn::DebrisImpact& i = kn::debris_impacts().back();
        EXPECT_EQ(i.x, 1000);
        EXPECT_EQ(i.z, ridge ? 1408 : 2400);
        EXPECT_EQ(i.kind, ridge ? 0 : 6);
        EXPECT_EQ(i.floor, ridge ? 100 : 0);
        if (ridge) {
            EXPECT_EQ(i.height, 100);
        }
    }
}

bool always_blocked(uint16_t) { return true; }
bool always_moved(uint8_t, uint16_t& x, uint16_t&) {
    x = 1;
    return true;
}

// The observers stay registered for the whole program, so the installs are tried in one test:
// first with the setting off (nothing set), then the debris and the rule as the enhanced install
// orders them.
TEST_F(Hills, TheInstallSetsTheHooksOnlyWithTheSettingAndAfterTheDebris) {
    kn::host_set_shot_blocked_handler(always_blocked);
    kn::host_set_shell_stopped_handler(always_moved);
    kn::Settings settings;
    settings.hills_stop_bullets = false;
    kn::gameplay_install(settings);
    EXPECT_TRUE(kn::host_shot_blocked(80)) << "the handler set before is kept";
    uint16_t x = 250, z = 600;
    EXPECT_TRUE(kn::host_shell_stopped(2, x, z));
    kn::host_shot_landed(250, 600, 1);
    EXPECT_TRUE(kn::debris_impacts().empty()) << "no observer yet";

    kn::debris_install();
    settings.hills_stop_bullets = true;
    kn::gameplay_install(settings);
    plant_ridge(100);
    kit::plant_ds_word(static_cast<uint16_t>(kn::ds_object_x.off + 80), 250);
    kit::plant_ds_word(static_cast<uint16_t>(kn::ds_object_z.off + 80), 600);
    EXPECT_TRUE(kn::host_shot_blocked(80));
    EXPECT_FALSE(kn::host_shot_blocked(82)) << "object 41 stands at the camera's side of the ridge";
    x = 250;
    z = 600;
    EXPECT_TRUE(kn::host_shell_stopped(2, x, z));
    EXPECT_EQ(z, 348);
    // The debris records the landing first, then the rule moves it to the hillside.
    kn::host_shot_landed(250, 600, 1);
    ASSERT_EQ(kn::debris_impacts().size(), 1u);
    EXPECT_EQ(kn::debris_impacts()[0].z, 1408);
    kn::host_object_hit(1, 80);
    EXPECT_EQ(kn::debris_impacts()[0].kind, 4) << "the hit observer is the debris'";

    kn::host_set_shot_blocked_handler(nullptr);
    kn::host_set_shell_stopped_handler(nullptr);
}

// ---- Through the game's hit test: object 40 (entry word 80) at object (500, 600), dead ahead of
// the shot as the game's hit tests lay it out; the camera 1400 units short of it.
class HillsHitTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::combat_machine();
        kit::events_start();
        kit::place_boat(1000, 2000);
        kit::plant_sine_table();
        kn::ds_view_angle.set(0);
        kn::ds_view_substep.set(0);
        kn::ds_shot_heading.set(0);
        kn::ds_shot_range.set(100);
        kit::plant_sprite_outline(5, 8, 10);
        kit::plant_visible_entry(0, {.object = 0, .column = 76, .depth = 100, .slot = 5});
        kit::plant_visible_entry(1, {.object = 40, .column = 76, .depth = 100, .slot = 5});
        kit::set_visible_count(2);
        kit::set_object(40, 0x0014, 500, 600);
        kit::plant_type_damage(20, 0x04);  // destroyed and freed
        kit::plant_random_bytes(0, 0, 0, 0);
        kn::ds_shot.set(1);
        kn::ds_missile_object.set(0);
        place_camera(2000, 1000);
        kit::set_vertex_counts(0, 0);
    }
    void TearDown() override { kn::host_set_shot_blocked_handler(nullptr); }
};

TEST_F(HillsHitTest, AHillDropsTheHitAndRaisesNoEvent) {
    struct Case {
        const char* name;
        bool rule;
        bool ridge;
        std::string events;
        uint16_t type_word;
    };
    const Case cases[] = {
        {"the game alone: hit", false, true, "hit 20 80; destroyed 20 0", 0x0000},
        {"the rule, open ground: hit", true, false, "hit 20 80; destroyed 20 0", 0x0000},
        {"the rule, a ridge between: dropped", true, true, "", 0x0014},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kit::DamageTable table(0x38);
        if (c.ridge) {
            plant_flat(0, 100, 2000, 1400, 300, 300);
            kit::set_vertex_counts(1, 0);
        }
        if (c.rule) kn::host_set_shot_blocked_handler(kn::hills_shot_blocked);
        kn::hit_objects();
        EXPECT_EQ(kit::events(), c.events);
        EXPECT_EQ(kit::object_type_word(40), c.type_word);
    }
}

}  // namespace
