// Station controls: heading-step arithmetic, gun arcs and elevation bounds, turning the boat,
// chase-camera keys, the main switch, throttles and steering, firing refusals and reloads.
#include <gtest/gtest.h>

#include "game/controls.h"
#include "kit/enemies.h"
#include "kit/kit.h"
#include "machine/addresses.h"

namespace {

using namespace kn;

// Rates by step code: 0-3 aiming, 4 the boat's turn, 5-7 jet steering.
const std::vector<uint8_t> STEP_SIZES = {8, 2, 4, 100, 12, 10, 5, 20};

// The tests share one planted machine state and change only the bytes a case needs. Several of
// them read the game's data straight from memory, so the layout of neighbouring bytes matters as
// much as the functions under test.
class Controls : public ::testing::Test {
protected:
    // Also called by the blocked-arc test inside its loop, so it has to put back whatever a case
    // may have changed. The planted values mean idle and ready: throttles at 8, reload counters at
    // 48 and 8, steering at 64, which is straight ahead.
    void SetUp() override {
        kit::load_synthetic();
        kit::plant_step_sizes(STEP_SIZES);
        kit::clear_switches();
        kit::plant_loadouts(0, 0, 1);
        // Four angle bytes come first (boat, bow, midship, stern), then their four sub-step bytes
        // in the same order, so this clears both halves of every heading.
        kit::plant_ds(ds_heading.off, {0, 0, 0, 0, 0, 0, 0, 0});
        kit::plant_ds(ds_gun_elevation.off, {128, 128, 128});
        kit::plant_ds(ds_incoming_shots.off, kit::Bytes(16, 0));
        ds_station.set(1);
        ds_chase_on.set(0);
        ds_kbd_directions.set(0);
        ds_joystick_bits.set(0);
        ds_jet_steering.set(64);
        ds_helm.set(1);
        kit::plant_ds(ds_engine_state.off, {1, 1});
        kit::plant_ds(ds_throttle.off, {8, 8});
        kit::plant_ds(ds_throttle_limits.off, {20, 20});
        ds_reload_mortar.set(48);
        ds_reload_launcher.set(8);
        ds_time_compression.set(0);
        ds_step_counter.set(0);
        kit::plant_ds(ds_flash_midship.off, {0, 0, 0, 0});
    }
    // Index 0 is the boat itself and 1 to 3 are the guns. The angle and its sub-step are set
    // together, because a left-over sub-step would change where the next step carries or borrows.
    static void gun(uint16_t i, uint8_t angle, uint8_t sub = 0) {
        ds_heading.set_byte(i, angle);
        ds_heading_step.set_byte(i, sub);
    }
    // Both inputs are written on each call, so a joystick value from an earlier press cannot
    // linger, and then the controls are polled exactly once.
    static void press(uint8_t keys, uint8_t joystick = 0) {
        ds_kbd_directions.set(keys);
        ds_joystick_bits.set(joystick);
        controls_poll();
    }
};

struct StepCase {
    uint16_t heading;
    uint8_t code;
    uint16_t minus;
    uint16_t plus;
};

// Headings as angle x 256 + sub-step; the expected values from angle x 8 + sub plus or minus the
// rate, except where a large rate meets the bound of 8 angle units.
TEST_F(Controls, HeadingStepArithmetic) {
    // One angle unit is 8 sub-steps. 0x1001 is 16 x 8 + 1 = 129; minus 4 gives 125 = 15 x 8 + 5,
    // hence 0x0F05. In the rate 100 row 512 - 100 = 412 = 51 x 8 + 4: the angle stops at 64 - 8 =
    // 56, but the sub-step 4 still comes from the full subtraction.
    const StepCase cases[] = {
        {0x1005, 1, 0x1003, 0x1007},  // rate 2 within the sub-steps
        {0x1001, 2, 0x0F05, 0x1005},  // rate 4 borrows one angle unit
        {0x1007, 2, 0x1003, 0x1103},  // rate 4 carries one
        {0x0000, 4, 0xFE04, 0x0104},  // rate 12 wraps below 0
        {0xFF06, 4, 0xFE02, 0x0102},  // and above 255
        {0x0503, 7, 0x0207, 0x0707},  // rate 20: 43 - 20 = 23, 43 + 20 = 63
        {0x4000, 3, 0x3804, 0x4804},  // rate 100: both directions stop at 8 angle units
    };
    for (const StepCase& c : cases) {
        EXPECT_EQ(heading_step_minus(c.heading, c.code), c.minus) << std::hex << c.heading << " code " << int(c.code);
        EXPECT_EQ(heading_step_plus(c.heading, c.code), c.plus) << std::hex << c.heading << " code " << int(c.code);
    }
}

struct ArcCase {
    uint16_t gun;  // heading index: 1 bow, 2 midship, 3 stern
    uint8_t boat;
    uint8_t from;
    uint8_t bits;  // 4 left, 8 right
    uint8_t to;
};

// Midship and stern guns cannot turn into -32..+33 off the bow, the bow gun not into 96..161.
TEST_F(Controls, GunsStopAtTheirBlockedArcs) {
    // A step at rate 8 is one angle unit, so the rows sit right beside a blocked arc. The arc
    // turns with the boat: with the boat at 200 a bow gun at 39 would step to 40, and 40 - 200 is
    // 96 modulo 256, the first blocked angle, so it stays at 39.
    const ArcCase cases[] = {
        {3, 0, 34, 4, 34},     {3, 0, 34, 8, 35},     {3, 0, 223, 8, 223}, {3, 0, 223, 4, 222},
        {3, 100, 134, 4, 134}, {3, 100, 134, 8, 135}, {2, 0, 34, 4, 34},   {2, 0, 223, 8, 223},
        {1, 0, 95, 8, 95},     {1, 0, 95, 4, 94},     {1, 0, 162, 4, 162}, {1, 0, 162, 8, 163},
        {1, 200, 39, 8, 39},
    };
    for (const ArcCase& c : cases) {
        SetUp();
        gun(0, c.boat);
        gun(c.gun, c.from);
        // A nonzero value is planted so that the clearing can be seen. The check after the call
        // covers refused steps as well as taken ones.
        ds_wr16(ds_view_band_top.off, 0x1234);
        if (c.gun == 1) aim_bow(c.bits, 0, 0);
        else if (c.gun == 2) aim_midship(c.bits, 0, 0);
        else aim_stern(c.bits, 0, 0);
        EXPECT_EQ(ds_heading.byte(c.gun), c.to) << "gun " << c.gun << " boat " << int(c.boat) << " from " << int(c.from);
        EXPECT_EQ(ds_rd16(ds_view_band_top.off), 0) << "the view band is cleared by a bearing step";
    }
}

struct ElevationCase {
    uint8_t from;
    uint8_t bits;  // 1 up, 2 down
    uint8_t to;
};

// A step of 8 that would leave the range is refused whole, not shortened to the bound: 247 reaches
// 255 but 248 stays, and 104 reaches 96 but 103 stays. With both bits set, 250 cannot rise and
// comes down to 242.
TEST_F(Controls, ElevationStaysWithin96And255) {
    const ElevationCase cases[] = {
        {247, 1, 255}, {248, 1, 248}, {250, 1, 250}, {104, 2, 96}, {103, 2, 103}, {250, 3, 242},
    };
    for (const ElevationCase& c : cases) {
        // Elevations are indexed midship 0, bow 1, stern 2, unlike the headings, where the bow is
        // 1 and midship 2. The calls below follow the elevation order, and the inner loop proves
        // that the other two bytes are left alone.
        for (uint16_t g = 0; g < 3; ++g) {
            kit::plant_ds(ds_gun_elevation.off, {128, 128, 128});
            ds_gun_elevation.set_byte(g, c.from);
            if (g == 0) aim_midship(c.bits, 0, 0);
            else if (g == 1) aim_bow(c.bits, 0, 0);
            else aim_stern(c.bits, 0, 0);
            EXPECT_EQ(ds_gun_elevation.byte(g), c.to) << "elevation " << g << " from " << int(c.from);
            for (uint16_t other = 0; other < 3; ++other) {
                if (other != g) {
                    EXPECT_EQ(ds_gun_elevation.byte(other), 128);
                }
            }
        }
    }
}

// The midship and stern guns start at 30 and 34 with the boat at 0, in or next to the arc that
// would stop them when aimed by hand. They turn all the same, because the guns are carried round
// with the hull.
TEST_F(Controls, TurningTheBoatTurnsAllFourHeadingsWithoutArcs) {
    kit::plant_ds(ds_heading.off, {0, 100, 30, 34, 1, 0, 7, 3});
    rotate_headings_minus(4);  // rate 12
    // Rate 12 taken from each heading: the boat is 0 x 8 + 1 = 1, and 1 - 12 wraps to 2037 = 254 x
    // 8 + 5. The stern gun is 34 x 8 + 3 = 275, and 263 gives 32 with sub-step 7.
    EXPECT_EQ(kit::read_ds(ds_heading.off, 8), (kit::Bytes{254, 98, 29, 32, 5, 4, 3, 7}));
    // The opposite turn restores every byte, including the boat's wrap past 0, so no sub-steps are
    // lost on the way.
    rotate_headings_plus(4);
    EXPECT_EQ(kit::read_ds(ds_heading.off, 8), (kit::Bytes{0, 100, 30, 34, 1, 0, 7, 3}));
}

// The argument acts as a target, not as an amount: 3 and -5 each move the speed one unit towards
// them, and -2 changes nothing once the speed is -2. The pitch is kicked by 5 in the direction of
// the change, so the two moves cancel out to 0.
TEST_F(Controls, AccelerateSpeedMovesOneUnitAndKicksThePitch) {
    ds_speed.set(static_cast<uint8_t>(-2));
    ds_view_bob.set(0);
    ds_transfer.set_byte(0, 0);
    accelerate_speed(3);
    EXPECT_EQ(static_cast<int8_t>(ds_speed.get()), -1);
    EXPECT_EQ(ds_view_bob.gets(), 5);
    accelerate_speed(-5);
    EXPECT_EQ(static_cast<int8_t>(ds_speed.get()), -2);
    EXPECT_EQ(ds_view_bob.gets(), 0);
    accelerate_speed(-2);
    EXPECT_EQ(static_cast<int8_t>(ds_speed.get()), -2);
    ds_transfer.set_byte(0, 1);
    accelerate_speed(10);
    EXPECT_EQ(static_cast<int8_t>(ds_speed.get()), -2) << "no speed change while figures are transferred";
}

struct ChaseCase {
    uint8_t bits;
    uint8_t distance;
    uint8_t to_distance;
    uint8_t to_heading;  // from 100
};

TEST_F(Controls, ChaseCameraKeys) {
    // The distance moves by 8 and the limit is tested before the step: 41 may still go to 33,
    // while 40 stays. The heading moves by 4, and bit 4 wins when 4 and 8 are both held. The added
    // fire bit 0x10 does not disturb the turn.
    const ChaseCase cases[] = {
        {1, 48, 40, 100}, {1, 41, 33, 100}, {1, 40, 40, 100}, {2, 240, 248, 100}, {2, 248, 248, 100},
        {3, 40, 40, 100}, {4, 64, 64, 104}, {8, 64, 64, 96},  {12, 64, 64, 104},  {0x18, 64, 64, 96},
    };
    for (const ChaseCase& c : cases) {
        ds_chase_on.set(1);
        ds_station.set(2);
        ds_chase_distance.set(c.distance);
        ds_chase_heading.set(100);
        press(c.bits);
        EXPECT_EQ(ds_chase_distance.get(), c.to_distance) << "bits " << int(c.bits) << " distance " << int(c.distance);
        EXPECT_EQ(ds_chase_heading.get(), c.to_heading) << "bits " << int(c.bits);
    }
    EXPECT_EQ(ds_heading.byte(1), 0) << "the chase keys leave the guns alone";
}

TEST_F(Controls, StationsAimWithKeyboardOrJoystickAtTheControlRate) {
    ds_switch_control_rate.set(1);  // rate 2
    ds_station.set(4);
    // Station 4 works the gun with heading index 3. Starting at sub-step 4 leaves room for two
    // steps of 2, so neither the keyboard step nor the joystick step has to borrow from the angle.
    gun(3, 100, 4);
    press(4);
    EXPECT_EQ(ds_heading_step.byte(3), 2);
    press(0, 4);
    EXPECT_EQ(ds_heading_step.byte(3), 0);
    ds_station.set(5);
    // A step taken here would borrow, since 100 x 8 - 2 is 99 x 8 + 6, and would leave sub-step 6.
    // The 0 checked next therefore shows that nothing moved.
    press(4);
    EXPECT_EQ(ds_heading_step.byte(3), 0) << "no controls outside stations 1-4";
}

TEST_F(Controls, MainSwitchLeavesThePilotAloneAndTheGunsAimOnly) {
    ds_switch_main.set(1);
    // At 12 the throttles have room to come down, so either the down key or the fire key would
    // show in these bytes if it got through.
    kit::plant_ds(ds_throttle.off, {12, 12});
    press(0x10 | 2);
    EXPECT_EQ(kit::read_ds(ds_throttle.off, 2), (kit::Bytes{12, 12}));
    press(0x10 | 8);
    EXPECT_EQ(ds_jet_steering.get(), 64);
    // A gun station aims without firing (firing would launch a projectile and flash).
    ds_station.set(3);
    gun(2, 100);
    press(0x10 | 4);
    EXPECT_EQ(ds_heading.byte(2), 99);
    EXPECT_EQ(ds_flash_midship.get(), 0);
    press(0x10);
    EXPECT_EQ(ds_heading.byte(2), 99);
}

// The direction of travel is bit 7 of the steering byte and belongs to the whole boat, so a step
// on one throttle can reverse both engines.
struct ThrottleCase {
    uint8_t t, other, limit;
    bool astern;
    uint8_t bits;
    uint8_t to;
    bool to_astern;
};

TEST_F(Controls, ThrottleStep) {
    // Bit 1 opens a throttle ahead and bit 2 opens it astern; the opposite bit closes it towards
    // idle, 8. A lower throttle waits for the higher one: 10 beside 12 stays at 10. At idle the
    // same key flips the direction and opens to 9.
    const ThrottleCase cases[] = {
        {10, 8, 20, false, 1, 11, false},  // up ahead: away from idle
        {20, 8, 20, false, 1, 20, false},  // at the limit
        {10, 8, 20, true, 2, 11, true},    // down astern: away from idle
        {10, 8, 20, false, 2, 9, false},   // toward idle, the higher throttle
        {10, 12, 20, false, 2, 10, false}, // the other, higher one comes down first
        {10, 10, 20, true, 1, 9, true},    // equal: comes down
        {8, 8, 20, false, 2, 9, true},     // at idle: the boat reverses
        {8, 8, 20, true, 1, 9, false},
        {10, 8, 20, false, 0, 10, false},  // no up or down
        {10, 8, 20, false, 3, 11, false},  // both: away from idle
    };
    for (const ThrottleCase& c : cases) {
        kit::plant_ds(ds_throttle.off, {c.t, c.other});
        kit::plant_ds(ds_throttle_limits.off, {c.limit, c.limit});
        ds_jet_steering.set(c.astern ? 0xC0 : 0x40);
        throttle_step(0, c.bits);
        EXPECT_EQ(ds_throttle.byte(0), c.to) << int(c.t) << " other " << int(c.other) << " bits " << int(c.bits);
        EXPECT_EQ(ds_throttle.byte(1), c.other);
        EXPECT_EQ(ds_jet_steering.get(), c.to_astern ? 0xC0 : 0x40);
    }
    // State 0x81 still has bit 0 set but is refused, so the whole byte has to be 1. The last table
    // row left the steering at 0x40, ahead, where bit 1 would otherwise have opened this throttle
    // to 11.
    kit::plant_ds(ds_engine_state.off, {1, 0x81});
    kit::plant_ds(ds_throttle.off, {10, 10});
    throttle_step(1, 1);
    EXPECT_EQ(ds_throttle.byte(1), 10) << "only a running engine takes steps";
}

TEST_F(Controls, PilotThrottlesStepFourTimesAndTheFireKeySlowsDown) {
    ds_station.set(1);
    press(1);
    EXPECT_EQ(kit::read_ds(ds_throttle.off, 2), (kit::Bytes{12, 12}));
    // Down ahead from idle: engine 1 reverses to 9, then engine 2 (now astern) opens, and so on.
    kit::plant_ds(ds_throttle.off, {8, 8});
    press(2);
    EXPECT_EQ(kit::read_ds(ds_throttle.off, 2), (kit::Bytes{12, 12}));
    EXPECT_EQ(ds_jet_steering.get(), 0xC0);

    // Four rounds, engine 1 before engine 2, and the lower throttle waits. Engine 1 goes 13, 12,
    // 11, 10 while engine 2 holds at 10; in the last round they are equal, so engine 2 drops to 9.
    kit::plant_ds(ds_throttle.off, {14, 10});
    pilot_slow_down();
    EXPECT_EQ(kit::read_ds(ds_throttle.off, 2), (kit::Bytes{10, 9}));
    // Slowing down ends at idle. The rounds left over after 8 do not reverse the boat, as the down
    // key would.
    kit::plant_ds(ds_throttle.off, {9, 9});
    pilot_slow_down();
    EXPECT_EQ(kit::read_ds(ds_throttle.off, 2), (kit::Bytes{8, 8}));
    kit::plant_ds(ds_throttle.off, {16, 16});
    // The reversal above left the boat astern for the two direct calls; the fire key is tried
    // going ahead.
    ds_jet_steering.set(0x40);
    press(0x10);
    EXPECT_EQ(kit::read_ds(ds_throttle.off, 2), (kit::Bytes{12, 12}));
}

TEST_F(Controls, SteeringPastTheEndsStopsThereAndNothingElse) {
    // The first eight bytes are aim counters. Those with a count lose one, 0 and 0x40 have no
    // count left and stay, and the last two bytes lie past the counters.
    kit::plant_ds(ds_incoming_shots.off, {6, 0, 31, 0x40, 1, 0, 0, 0, 5, 5});
    ds_jet_steering.set(0x83);
    pilot_throttle_controls(4, 0);  // 3 - 10
    EXPECT_EQ(ds_jet_steering.get(), 0x80);
    EXPECT_EQ(ds_helm.get(), 1);
    EXPECT_EQ(kit::read_ds(ds_incoming_shots.off, 10), (kit::Bytes{5, 0, 30, 0x40, 0, 0, 0, 0, 5, 5}))
        << "steering lowers the aim of the single shots only";
    // 120 + 10 would be 130, so the low seven bits stop at 125. As at the lower end, the helm
    // keeps its earlier value.
    ds_jet_steering.set(120);
    pilot_throttle_controls(8, 0);
    EXPECT_EQ(ds_jet_steering.get(), 125);
    EXPECT_EQ(ds_helm.get(), 1);
}

// A step that would cross 64 stops on it and sets the helm to 0: 70 - 10 would be 60, and astern
// 60 + 5 would be 65. The next press starts from 64 exactly and moves away, to 54 with helm 2.
TEST_F(Controls, SteeringStopsAtStraight) {
    ds_jet_steering.set(70);
    pilot_throttle_controls(4, 0);
    EXPECT_EQ(ds_jet_steering.get(), 64);
    EXPECT_EQ(ds_helm.get(), 0);
    pilot_throttle_controls(4, 0);
    EXPECT_EQ(ds_jet_steering.get(), 54);
    EXPECT_EQ(ds_helm.get(), 2);
    ds_jet_steering.set(0x80 | 60);
    pilot_throttle_controls(8, 1);  // rate 5
    EXPECT_EQ(ds_jet_steering.get(), 0x80 | 64);
    EXPECT_EQ(ds_helm.get(), 0);
}

TEST_F(Controls, WeaponsThatCannotFireDoNothing) {
    // Blocking switches of each gun.
    const uint16_t blocks[][3] = {{0xD525, 2, 0}, {0xD526, 2, 0}, {0xD529, 3, 0}, {0xD52A, 3, 0},
                                  {0xD52E, 4, 0}, {0xD52F, 4, 0}};
    // Each row turns on one switch alone. The mortar and launcher counters are checked as well as
    // the flashes, because a shot would also start a reload.
    for (const auto& b : blocks) {
        kit::clear_switches();
        ds_wr8(b[0], 1);
        if (b[1] == 2) fire_bow(0);
        else if (b[1] == 3) fire_station3(0);
        else fire_station4(0);
        EXPECT_EQ(kit::read_ds(ds_flash_midship.off, 4), kit::Bytes(4, 0)) << std::hex << b[0];
        EXPECT_EQ(ds_reload_mortar.get(), 48);
        EXPECT_EQ(ds_reload_launcher.get(), 8);
    }
    kit::clear_switches();
    // A reloading mortar and launcher.
    kit::plant_loadouts(0, 0, 0);
    ds_reload_mortar.set(30);
    ds_reload_launcher.set(3);
    // A refused shot returns its argument unchanged, so odd values are passed to make that
    // visible. Pulling the trigger does not restart or shorten the reload either.
    EXPECT_EQ(fire_station3(0x55), 0x55);
    EXPECT_EQ(fire_station4(0x66), 0x66);
    EXPECT_EQ(ds_reload_mortar.get(), 30);
    EXPECT_EQ(ds_reload_launcher.get(), 3);
    // The midship twin .50 at normal time on an even step.
    kit::plant_loadouts(0, 0, 1);
    ds_step_counter.set(6);
    fire_station3(0);
    EXPECT_EQ(ds_flash_midship.get(), 0);
}

// Each gun is held by its own two switches alone: with a loadout that is ready to fire (the mortar
// midship, the launcher astern), its gun or fire switch on stops it, and every switch of the other
// two guns on does not.
TEST_F(Controls, EachGunIsHeldByItsOwnSwitchesOnly) {
    struct Gun {
        const char* name;
        uint16_t (*fire)(uint16_t);
        DsByte gun_switch, fire_switch;
    };
    const Gun guns[] = {
        {"bow", fire_bow, ds_switch_bow_gun, ds_switch_bow_fire},
        {"midship", fire_station3, ds_switch_midship_gun, ds_switch_midship_fire},
        {"stern", fire_station4, ds_switch_stern_gun, ds_switch_stern_fire},
    };
    enum class On { none, own_gun, own_fire, others };
    // The first case proves that the planted gun can fire at all; without it, the two held cases
    // would pass for a gun that was merely not ready.
    const std::pair<On, bool> cases[] = {{On::none, true}, {On::own_gun, false}, {On::own_fire, false}, {On::others, true}};
    for (const Gun& g : guns) {
        for (const auto& [on, fires] : cases) {
            SCOPED_TRACE(testing::Message() << g.name << " gun, case " << static_cast<int>(on));
            kit::clear_switches();
            // The mortar is used midship because the twin .50 would not fire on step 0, where the
            // fixture leaves the counter. The reload counters are planted afresh since a shot in
            // the previous case has spent them.
            kit::plant_loadouts(0, 0, 0);
            ds_reload_mortar.set(48);
            ds_reload_launcher.set(8);
            kit::plant_ds(ds_flash_midship.off, {0, 0, 0, 0});
            if (on == On::own_gun) g.gun_switch.set(1);
            if (on == On::own_fire) g.fire_switch.set(1);
            if (on == On::others) {
                for (const Gun& other : guns) {
                    if (&other == &g) continue;
                    other.gun_switch.set(1);
                    other.fire_switch.set(1);
                }
            }
            g.fire(0);
            // The guns flash different bytes, so the four are compared together and any change
            // counts as a shot.
            EXPECT_EQ(kit::read_ds(ds_flash_midship.off, 4) != kit::Bytes(4, 0), fires);
        }
    }
}

TEST_F(Controls, MortarAndLauncherStartReloading) {
    kit::plant_loadouts(0, 0, 0);
    // Elevation index 0 is the midship gun. 150 differs from the 128 of the others, so the shot's
    // elevation can only match if it was taken from the right gun.
    ds_gun_elevation.set_byte(0, 150);
    fire_station3(0);
    EXPECT_EQ(ds_reload_mortar.get(), 47);
    EXPECT_EQ(ds_flash_midship.get(), 2);
    EXPECT_EQ(ds_shot_elevation.get(), 150);
    fire_station4(0);
    EXPECT_EQ(ds_reload_launcher.get(), 7);
    EXPECT_EQ(ds_flash_stern.get(), 2);
}

// The bow gun fires twice running on the same even step, so the every-other-step limit is the
// midship gun's. Barrel 0 flashes the second lamp first, and the next shot flashes the first.
TEST_F(Controls, TwinFiftiesAlternateBarrelsAndTheMidshipOneFiresEveryOtherStep) {
    ds_bow_barrel.set(0);
    fire_bow(0);
    EXPECT_EQ(ds_flash_bow_2.get(), 2);
    EXPECT_EQ(ds_flash_bow_1.get(), 0);
    fire_bow(0);
    EXPECT_EQ(ds_flash_bow_1.get(), 2);
    int shots = 0;
    for (uint16_t step = 0; step < 10; ++step) {
        ds_step_counter.set(step);
        // Cleared before each trigger pull so that a flash left from an earlier step is not
        // counted again. Of steps 0 to 9 the five odd ones fire.
        ds_flash_midship.set(0);
        fire_station3(0);
        shots += ds_flash_midship.get() == 2;
    }
    EXPECT_EQ(shots, 5);
}

// Firing leaves the counters at 47 and 7, one below ready, yet a single tick does not make them
// ready again: they return to 48 and 8 after 47 and 7 ticks.
TEST_F(Controls, ReloadsTakeFortySevenAndSevenSteps) {
    ds_reload_mortar.set(47);
    ds_reload_launcher.set(7);
    int mortar = 0, launcher = 0;
    for (int step = 1; step <= 60; ++step) {
        reload_tick();
        // Steps start at 1, so 0 stands for not ready yet and only the first return to full is
        // recorded. The loop runs on to 60 so that the lamps are read well after both reloads.
        if (mortar == 0 && ds_reload_mortar.get() == 48) mortar = step;
        if (launcher == 0 && ds_reload_launcher.get() == 8) launcher = step;
    }
    EXPECT_EQ(mortar, 47);
    EXPECT_EQ(launcher, 7);
    EXPECT_EQ(ds_lamps.byte(25) & 3, 3);
    EXPECT_EQ(ds_lamps.byte(28) & 3, 3);
}

TEST_F(Controls, EvadeIncomingCountsDownTheEightAimCounters) {
    // The low five bits are the count and the top three are kept: 0xBF becomes 0xBE, while 0x20
    // and 0 have no count and stay. The ninth byte would turn into 0xA4 if the loop ran one too
    // far.
    kit::plant_ds(ds_incoming_shots.off, {0x26, 0x20, 0xBF, 1, 0, 0xE1, 2, 3, 0xA5});
    evade_incoming();
    EXPECT_EQ(kit::read_ds(ds_incoming_shots.off, 9), (kit::Bytes{0x25, 0x20, 0xBE, 0, 0, 0xE0, 1, 2, 0xA5}));
}

}  // namespace
