// The crew gunners: who works, the sweep to the blocked arc and back, the gun chosen by the
// working set, and the target search.
#include <gtest/gtest.h>

#include "game/controls.h"
#include "kit/enemies.h"
#include "kit/kit.h"
#include "machine/addresses.h"

namespace {

using namespace kn;

class CrewGunners : public ::testing::Test {
protected:
    void SetUp() override {
        kit::load_synthetic();
        kit::plant_step_sizes({8, 8, 4, 0, 12, 10, 5, 20});
        kit::clear_switches();
        kit::plant_loadouts(0, 1, 1);
        kit::plant_visible({});
        kit::plant_ds(ds_heading.off, {0, 40, 200, 40, 0, 0, 0, 0});
        kit::plant_ds(ds_gun_elevation.off, {128, 128, 128});
        kit::plant_ds(ds_gunner_sweeps.off, {0, 0, 0});
        ds_fire_at_will.set(1);
        ds_chase_on.set(0);
        ds_station.set(1);
        ds_demo_mode.set(0);
        ds_lamp_bow.set(3);
        ds_lamp_stern.set(3);
        ds_lamp_midship.set(3);
        kit::set_random_bytes(0xFF, 0, 0, 0);
    }
    // The headings of bow, midship and stern guns.
    static kit::Bytes guns() { return kit::read_ds(static_cast<uint16_t>(ds_heading.off + 1), 3); }
};

// With no target the stern gun sweeps left (down from 40) to the edge of its arc at 34, turns
// back on the step the arc stops it, and sweeps right.
TEST_F(CrewGunners, SweepToTheBlockedArcAndBack) {
    std::vector<int> stern;
    for (int i = 0; i < 9; ++i) {
        crew_gunners(0);
        stern.push_back(ds_heading.byte(3));
    }
    EXPECT_EQ(stern, (std::vector<int>{39, 38, 37, 36, 35, 34, 34, 35, 36}));
    EXPECT_EQ(ds_gunner_sweeps.byte(1), 1);
    // The bow gun sweeps left freely from 40, the midship gun from 200.
    EXPECT_EQ(ds_heading.byte(1), 31);
    EXPECT_EQ(ds_heading.byte(2), 191);
}

TEST_F(CrewGunners, TheBowGunSweepsRightIntoItsArcAstern) {
    kit::plant_ds(ds_heading.off, {0, 93, 200, 40});
    ds_gunner_sweeps.set_byte(0, 1);
    std::vector<int> bow;
    for (int i = 0; i < 5; ++i) {
        crew_gunners(0);
        bow.push_back(ds_heading.byte(1));
    }
    EXPECT_EQ(bow, (std::vector<int>{94, 95, 95, 94, 93}));
    EXPECT_EQ(ds_gunner_sweeps.byte(0), 0);
}

struct WorkCase {
    const char* what;
    uint16_t station;
    uint16_t demo;
    uint8_t lamp;      // of the stern gun
    uint8_t random88;  // bit 6: the stern gunner's random bit
    bool works;
};

TEST_F(CrewGunners, WhoWorks) {
    const WorkCase cases[] = {
        {"steady lamp", 1, 0, 3, 0xFF, true},
        {"player at the stern", 4, 0, 3, 0, false},
        {"demonstration at the stern", 4, 1, 3, 0, true},
        {"knocked out", 1, 0, 2, 0, false},
        {"knocked out, blinking", 1, 0, 0x82, 0, false},
        {"lamp 0, random bit set", 1, 0, 0, 0x40, false},
        {"lamp 0, random bit clear", 1, 0, 0, 0xBF, true},
        {"lamp 1, other bits set", 1, 0, 1, 0xA0, true},
    };
    for (const WorkCase& c : cases) {
        SetUp();
        ds_station.set(c.station);
        ds_demo_mode.set(c.demo);
        ds_lamp_stern.set(c.lamp);
        kit::set_random_bytes(c.random88, 0, 0, 0);
        crew_gunners(0);
        EXPECT_EQ(ds_heading.byte(3) != 40, c.works) << c.what;
    }
}

// Each gunner has its own random bit of DS:0088 that keeps it idle while its lamp is not steady:
// bit 5 the bow, bit 6 the stern, bit 7 the midship gunner. An idle gun keeps its heading; a
// working one sweeps one step left (bow 40 -> 39, midship 200 -> 199, stern 40 -> 39).
TEST_F(CrewGunners, EachGunnerHasItsOwnRandomBit) {
    struct Case {
        uint8_t random88;
        kit::Bytes guns;  // bow, midship, stern
    };
    const Case cases[] = {
        {0x20, {40, 199, 39}},
        {0x40, {39, 199, 40}},
        {0x80, {39, 200, 39}},
        {0xE0, {40, 200, 40}},
        {0x1F, {39, 199, 39}},
    };
    for (const Case& c : cases) {
        SetUp();
        ds_lamp_bow.set(1);
        ds_lamp_stern.set(0);
        ds_lamp_midship.set(0);
        kit::set_random_bytes(c.random88, 0, 0, 0);
        crew_gunners(0);
        EXPECT_EQ(guns(), c.guns) << std::hex << int(c.random88);
    }
}

// The pass value goes through the aim or fire routine of each working gunner in turn, and what the
// last one returned fills both halves of the result; with no gunner at work it comes back as it was.
TEST_F(CrewGunners, ThePassValueGoesThroughTheWorkingGunners) {
    EXPECT_EQ(crew_gunners(0x1234), 0x12341234u);  // all three sweep
    EXPECT_EQ(guns(), (kit::Bytes{39, 199, 39}));
    ds_station.set(2);
    ds_lamp_stern.set(2);
    ds_lamp_midship.set(2);
    EXPECT_EQ(crew_gunners(0xBEEF), 0xBEEFBEEFu);  // none works
    EXPECT_EQ(guns(), (kit::Bytes{39, 199, 39}));
    ds_lamp_stern.set(3);
    EXPECT_EQ(crew_gunners(0x0F0F), 0x0F0F0F0Fu);  // the stern alone
    EXPECT_EQ(guns(), (kit::Bytes{39, 199, 38}));
    EXPECT_EQ(gunner_bow(0x7777), 0x7777);
    EXPECT_EQ(gunner_stern(0x8888), 0x8888);
    EXPECT_EQ(gunner_midship(0x9999), 0x9999);
}

TEST_F(CrewGunners, NoneWorkWithoutFireAtWillOrInTheChaseView) {
    ds_fire_at_will.set(0);
    crew_gunners(0);
    EXPECT_EQ(guns(), (kit::Bytes{40, 200, 40}));
    ds_fire_at_will.set(1);
    ds_chase_on.set(1);
    crew_gunners(0);
    EXPECT_EQ(guns(), (kit::Bytes{40, 200, 40}));
}

TEST_F(CrewGunners, TheMidshipGunnerNeverWorksTheMortar) {
    kit::plant_loadouts(0, 1, 0);
    crew_gunners(0);
    EXPECT_EQ(guns(), (kit::Bytes{39, 200, 39}));
    kit::plant_loadouts(0, 1, 2);
    crew_gunners(0);
    EXPECT_EQ(guns(), (kit::Bytes{38, 199, 38}));
}

TEST_F(CrewGunners, GunnerKeyAimsTheGunOfTheWorkingSet) {
    const kit::Bytes expected[] = {{39, 200, 40}, {40, 200, 39}, {40, 199, 40}};
    for (uint8_t g = 0; g < 3; ++g) {
        kit::plant_ds(static_cast<uint16_t>(ds_heading.off + 1), {40, 200, 40});
        kit::plant_ds(ds_gun_elevation.off, {128, 128, 128});
        ds_scratch_B7E2.set(g);
        EXPECT_EQ(gunner_key(4 | 1, 0, 0x5A5A), 0x5A5A) << "gun " << int(g);
        EXPECT_EQ(guns(), expected[g]) << "gun " << int(g);
        // Elevations are kept midship, bow, stern.
        const uint16_t elevation = g == 0 ? 1 : g == 1 ? 2 : 0;
        EXPECT_EQ(ds_gun_elevation.byte(elevation), 136) << "gun " << int(g);
    }
}

TEST_F(CrewGunners, GunnerFireFiresTheGunOfTheWorkingSet) {
    kit::plant_loadouts(1, 0, 0);
    ds_reload_mortar.set(48);
    ds_reload_launcher.set(8);
    ds_scratch_B7E2.set(1);
    EXPECT_EQ(gunner_fire(0x1357), 0x1357);
    EXPECT_EQ(ds_reload_launcher.get(), 7);
    EXPECT_EQ(ds_reload_mortar.get(), 48);
    ds_scratch_B7E2.set(2);
    EXPECT_EQ(gunner_fire(0x2468), 0x2468);
    EXPECT_EQ(ds_reload_mortar.get(), 47);
    ds_flash_bow_1.set(0);
    ds_scratch_B7E2.set(0);
    EXPECT_EQ(gunner_fire(0xFEDC), 0xFEDC);
    EXPECT_EQ(ds_flash_bow_1.get(), 2);
}

TEST_F(CrewGunners, TargetsOutOfReachAreIgnored) {
    // Too far (distance class 19), a type that does not count, or outside 56-96 columns: sweep.
    kit::plant_visible({
        {40, 5, 19, 76},
        {41, 16, 10, 76},
        {42, 24, 10, 76},
        {43, 5, 10, 55},
        {44, 5, 10, 97},
    });
    // With the view angle 0 the bow gun at 0 sees each entry at its own column.
    ds_view_angle.set(0);
    kit::plant_ds(ds_heading.off, {0, 0, 128, 128});
    crew_gunners(0);
    EXPECT_EQ(guns(), (kit::Bytes{255, 127, 127}));
}

struct AimCase {
    uint8_t column;  // with view angle 0 and the stern gun at 0: c = column
    uint8_t sector;
    uint8_t depth;
    uint8_t elevation;
    uint8_t heading;
    uint8_t substep;
    uint8_t to_elevation;
};

TEST_F(CrewGunners, TurnAndElevateTowardATarget) {
    const AimCase cases[] = {
        {60, 0, 100, 128, 128, 0, 128},  // far left: one step of rate 8 left
        {90, 0, 100, 128, 128, 0, 128},
        {73, 0, 100, 128, 128, 0, 128},  // near: rate 4 left
        {76, 0, 100, 96, 128, 0, 104},   // on the line: 100 + 14 + 96 = 210, folded 45: up at rate 8
        {76, 0, 100, 140, 128, 0, 140},  // 254: folded 1: fires (elevation unchanged)
    };
    const uint16_t expected_heading[] = {0x7F00, 0x8100, 0x7F04, 0x8000, 0x8000};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const AimCase& c = cases[i];
        SetUp();
        kit::plant_loadouts(0, 1, 0);
        ds_lamp_bow.set(2);
        kit::plant_visible({{40, 5, 10, c.column, c.sector, c.depth}});
        ds_view_angle.set(128);
        ds_view_substep.set(0);
        kit::plant_ds(ds_heading.off, {0, 0, 0, c.heading, 0, 0, 0, c.substep});
        ds_gun_elevation.set_byte(2, c.elevation);
        crew_gunners(0);
        EXPECT_EQ(ds_heading.byte(3) << 8 | ds_heading_step.byte(3), expected_heading[i]) << "case " << i;
        EXPECT_EQ(ds_gun_elevation.byte(2), c.to_elevation) << "case " << i;
    }
}

// On the gun's line the gunner fires when the elevation error o = depth + 14 (255 from depth 242)
// + elevation, folded to its distance from a multiple of 256, is below 4, or when o reaches 256
// while the elevation is 104 or less; otherwise it moves the elevation (up below 256, down from
// it; rate 4 (code 2) when the folded error is below 8, else 8 (code 1)). The stern gun with the
// M60: a shot is projectile kind 1 in slot 31 and the stern's flash 1.
TEST_F(CrewGunners, OnTheLineTheGunnerFiresByEitherRule) {
    struct Case {
        const char* what;
        uint8_t depth;
        uint8_t elevation;
        bool fires;
        uint8_t elevation_after;
    };
    const Case cases[] = {
        {"o 254: folded 1", 100, 140, true, 140},
        {"o 259: folded 3", 100, 145, true, 145},
        {"o 260: folded 4, elevation above 104", 100, 146, false, 142},
        {"o 251: folded 4", 100, 137, false, 141},
        {"o 250: folded 5", 100, 136, false, 140},
        {"o 247: folded 8", 100, 133, false, 141},
        {"o 359, elevation 104", 241, 104, true, 104},
        {"o 218, elevation 104: below 256 no shot", 100, 104, false, 112},
        {"o 360, elevation 105", 241, 105, false, 97},
        {"depth 245 counts as 241: o 505, folded 6", 245, 250, false, 246},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kit::plant_loadouts(0, 1, 0);
        ds_lamp_bow.set(2);
        kit::plant_ds(ds_projectile_timers.off, kit::Bytes(32, 0));
        kit::plant_ds(static_cast<uint16_t>(ds_projectiles.off + 8 * 31), kit::Bytes(8, 0));
        ds_flash_stern.set(0);
        kit::plant_visible({{40, 5, 10, 76, 0, c.depth}});
        ds_view_angle.set(128);
        ds_view_substep.set(0);
        kit::plant_ds(ds_heading.off, {0, 0, 0, 128, 0, 0, 0, 0});
        ds_gun_elevation.set_byte(2, c.elevation);
        crew_gunners(0);
        EXPECT_EQ(ds_projectile_timers.byte(31) != 0, c.fires);
        EXPECT_EQ(ds_projectiles.byte(8 * 31), c.fires ? 1 : 0);
        EXPECT_EQ(ds_flash_stern.get(), c.fires ? 1 : 0);
        EXPECT_EQ(ds_gun_elevation.byte(2), c.elevation_after);
        EXPECT_EQ(ds_heading.byte(3) << 8 | ds_heading_step.byte(3), 0x8000);
    }
}

}  // namespace
