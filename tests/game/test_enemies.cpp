// Enemy behaviour and incoming fire: detection, the fire conditions, the animation table,
// movement, salvos and single shots into the incoming slots, arrivals, and the homing missile.
#include <cstdlib>

#include <gtest/gtest.h>

#include "game/enemies.h"
#include "game/messages.h"
#include "graphics/gfx_draw.h"
#include "kit/enemies.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "machine/addresses.h"

namespace {

using namespace kn;

constexpr uint16_t UNIT = 40;     // the enemy unit's object
constexpr uint8_t UNIT_TYPE = 5;
constexpr uint16_t WORLD_FLAG = 0x0100;  // the time-compression flag at world A + this

class Enemies : public ::testing::Test {
protected:
    void SetUp() override {
        kit::mission_screen();
        text_set_colours(15, 0);
        ds_station.set(1);
        ds_message_state.set(0);
        ds_message_delay.set(0);
        ds_theatre.set(0);
        ds_daylight.set(1);
        ds_spotlight_lit.set(0);
        ds_view_rebuild.set(0);
        ds_kbd_backspace.set(0);
        ds_time_compression.set(0);
        ds_step_counter.set(0);
        ds_missile_age.set(0);
        ds_missile_object.set(0);
        ds_launcher_object.set(0);
        ds_wr16(ds_world_a, WORLD_FLAG);
        ds_wr8(static_cast<uint16_t>(ds_world_a + WORLD_FLAG), 0);
        kit::plant_ds(ds_throttle.off, {8, 8});
        kit::plant_ds(ds_incoming_shots.off, kit::Bytes(16, 0));
        kit::plant_ds(ds_incoming_fire.off, kit::Bytes(16, 0));
        kit::plant_detect_chances(std::vector<uint8_t>(18, 0));
        kit::plant_theatre_tables({});
        kit::set_random_bytes(0, 0, 0xFF, 0);
        kit::plant_visible({});
    }
    // The unit alone in the visible list.
    static void unit(uint8_t state, uint8_t distance_class, uint8_t type = UNIT_TYPE) {
        kit::plant_visible({{UNIT, static_cast<uint16_t>(state << 8 | type), distance_class, 0, 0, 0, 1000, 2000}});
    }
    static uint8_t state() { return static_cast<uint8_t>(kit::type_word_of(UNIT) >> 8); }
    static bool any_incoming() { return kit::read_ds(ds_incoming_fire.off, 16) != kit::Bytes(16, 0); }
};

struct DetectCase {
    const char* what;
    uint8_t state;
    uint8_t h;
    bool night;
    uint8_t throttles;  // each
    bool spotlight;
    uint8_t v;
};

// The chance table holds 1 at the expected v only and the random byte is 0: the unit is alerted
// exactly when its v is the expected one.
TEST_F(Enemies, DetectionChanceByDistanceNightThrottlesAndSpotlight) {
    const DetectCase cases[] = {
        {"day, throttles 135", 0, 16, false, 67, false, 8},
        {"day, throttles 136", 0, 16, false, 68, false, 2},
        {"night", 0, 16, true, 8, false, 12},
        {"night, throttles 136", 0, 16, true, 68, false, 3},
        {"spotlight", 0, 16, false, 8, true, 4},
        {"night, throttles, spotlight", 0, 16, true, 68, true, 1},
        {"odd class", 0, 17, false, 8, false, 8},
        {"quiet, class 23", 0, 23, false, 8, false, 11},
        {"alerted without contact", 0x80, 23, false, 8, false, 2},
        {"alerted without contact, night", 0x80, 23, true, 8, false, 6},
    };
    for (const DetectCase& c : cases) {
        for (uint8_t probe = 0; probe < 18; ++probe) {
            SetUp();
            kit::plant_type(UNIT_TYPE, 32, 0);
            std::vector<uint8_t> chances(18, 0);
            chances[probe] = 1;
            kit::plant_detect_chances(chances);
            ds_daylight.set(c.night ? 0 : 1);
            kit::plant_ds(ds_throttle.off, {c.throttles, static_cast<uint8_t>(c.throttles + (c.throttles == 67 ? 1 : 0))});
            ds_spotlight_lit.set(c.spotlight ? 1 : 0);
            unit(c.state, c.h);
            enemy_update(0);
            EXPECT_EQ(state() == (c.state | 0xC0), probe == c.v) << c.what << ", probe v " << int(probe);
        }
    }
}

TEST_F(Enemies, DetectionNeedsTheRandomByteBelowTheChance) {
    kit::plant_type(UNIT_TYPE, 32, 0);
    kit::plant_detect_chances(std::vector<uint8_t>(18, 100));
    kit::set_random_bytes(100, 0, 0, 0);
    unit(0, 10);
    enemy_update(0);
    EXPECT_EQ(state(), 0);
    kit::set_random_bytes(99, 0, 0, 0);
    enemy_update(0);
    EXPECT_EQ(state(), 0xC0);
}

TEST_F(Enemies, NothingBeyondDistanceClass23OrWithoutBehaviour) {
    kit::plant_detect_chances(std::vector<uint8_t>(18, 255));
    kit::plant_type(UNIT_TYPE, 0x60, 0x20);
    kit::plant_theatre_tables({{0, 0, 0, 0}, {0, 0, 0, 0}, std::vector<int8_t>(32, 5), {0, 0, 0, 0}});
    unit(0, 24);
    enemy_update(0);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(kit::x_of(UNIT), 1000);
    kit::plant_type(UNIT_TYPE, 31, 0x20);
    unit(0, 10);
    enemy_update(0);
    EXPECT_EQ(state(), 0);
}

struct PhaseCase {
    uint16_t object;
    uint16_t counter;  // before the step's increment
    bool looks;
};

// The look phase of object o: phi(2o) + the step counter, AND the theatre's mask AND F8h, is 0.
// phi(0Eh) = D0h (low nibble 1110 rotated to 1101, over high nibble 0); phi(50h) = 05h.
TEST_F(Enemies, UnitsLookInTheirPhase) {
    const PhaseCase cases[] = {
        {7, 0x2F, true}, {7, 0x2E, false}, {7, 0x36, true}, {7, 0x37, false}, {40, 0x00, true}, {40, 0x02, false},
    };
    for (const PhaseCase& c : cases) {
        SetUp();
        kit::plant_type(UNIT_TYPE, 32, 0);
        kit::plant_detect_chances(std::vector<uint8_t>(18, 255));
        kit::plant_theatre_tables({{0xF8, 0, 0, 0}});
        ds_step_counter.set(c.counter);
        kit::plant_visible({{c.object, UNIT_TYPE, 10}});
        enemy_update(0);
        EXPECT_EQ(kit::type_word_of(c.object) >> 8 == 0xC0, c.looks) << "object " << c.object << " counter " << c.counter;
    }
}

struct FireCase {
    const char* what;
    uint8_t behaviour;
    uint8_t damage;
    uint8_t state;
    uint8_t h;
    uint8_t alert_mask;
    uint8_t weapon_mask_0;
    uint8_t weapon_mask_1;
    uint8_t fire_range;
    bool own_missile;
};

// The base case (kind 2, class 1, range 10, class 10, in contact) would fire; each case breaks
// one condition, so that nothing is scheduled and the unit keeps its state.
TEST_F(Enemies, EachFireConditionFailingAloneHoldsFire) {
    const FireCase cases[] = {
        {"weapon class below 64", 0x28, 0x3F, 0xC0, 10, 0, 0, 0, 10, false},
        {"its own missile flies", 0x28, 0x40, 0xC0, 10, 0, 0, 0, 10, true},
        {"fire phase", 0x28, 0x40, 0xC0, 10, 0x01, 0, 0, 10, false},
        {"weapon mask", 0x28, 0x40, 0xC0, 10, 0, 0, 0x01, 10, false},
        {"lower weapon mask by state bit 3", 0x28, 0x40, 0xC8, 10, 0, 0x80, 0, 10, false},
        {"no weapon", 0x20, 0x40, 0xC0, 10, 0, 0, 0, 10, false},
        {"kind 1 beyond class 11", 0x24, 0x40, 0xC0, 12, 0, 0, 0, 10, false},
        {"out of range", 0x28, 0x40, 0xC0, 10, 0, 0, 0, 5, false},
        {"never fires", 0x28, 0x40, 0xE0, 10, 0, 0, 0, 10, false},
    };
    for (const FireCase& c : cases) {
        SetUp();
        kit::plant_type(UNIT_TYPE, c.behaviour, c.damage);
        kit::plant_theatre_tables({{c.alert_mask, 0, 0, 0}, {c.weapon_mask_0, c.weapon_mask_1, 0, 0}, std::vector<int8_t>(32, 0),
                                   {c.fire_range, 0, 0, 0}});
        unit(c.state, c.h);
        if (c.own_missile) ds_launcher_object.set(2 * UNIT);
        enemy_update(0);
        EXPECT_FALSE(any_incoming()) << c.what;
        EXPECT_EQ(state(), c.state) << c.what;
    }
}

TEST_F(Enemies, AUnitInContactFiresASingleShot) {
    kit::plant_type(UNIT_TYPE, 0x29, 0x40);  // kind 2, aim 6 + 8
    kit::plant_theatre_tables({{0, 0, 0, 0}, {0, 0, 0, 0}, std::vector<int8_t>(32, 0), {10, 0, 0, 0}});
    unit(0xC0, 10);
    enemy_update(0);
    EXPECT_EQ(ds_incoming_shots.get(0), (0x29 * 8 + 6) & 0xFF);
    EXPECT_EQ(ds_incoming_fire.byte(0), (10 >> 2) + 1);
}

struct AnimationCase {
    uint8_t type;
    uint8_t state;
    uint16_t counter;  // after the step's increment
    uint16_t to;       // type word
};

TEST_F(Enemies, AnimationTable) {
    const AnimationCase cases[] = {
        {40, 5, 16, 0x0529}, {40, 5, 15, 0x0528}, {41, 5, 32, 0x0528},
        {51, 0, 8, 0x0034},  {52, 0, 8, 0x0035},  {51, 0, 9, 0x0033},
        {63, 1, 3, 0},       {63, 5, 2, 0x0440},  {63, 5, 3, 0x053F},  {64, 4, 2, 0x0441}, {65, 4, 2, 0x043F},
        {66, 3, 1, 0x0242},  {66, 1, 1, 0x0243},  {67, 1, 1, 0},       {68, 1, 1, 0x0245}, {69, 1, 1, 0x0246},
        {70, 1, 1, 0x0247},  {71, 1, 1, 0},       {72, 1, 1, 0x0449},  {73, 1, 1, 0x044A}, {74, 1, 1, 0},
        {75, 3, 1, 0x024B},  {75, 1, 1, 0x014C},  {80, 1, 1, 0x0151},  {81, 1, 1, 0},
        {82, 1, 1, 0},       {84, 3, 1, 0x0254},  {254, 1, 1, 0},
        {30, 5, 16, 0x051E}, {255, 3, 1, 0x03FF}, {45, 2, 16, 0x022D},
    };
    for (const AnimationCase& c : cases) {
        SetUp();
        ds_step_counter.set(static_cast<uint16_t>(c.counter - 1));
        kit::plant_visible({{7, static_cast<uint16_t>(c.state << 8 | c.type), 30}});
        enemy_update(0);
        EXPECT_EQ(kit::type_word_of(7), c.to) << "type " << int(c.type) << " state " << int(c.state) << " step " << c.counter;
    }
}

TEST_F(Enemies, AWakeOfStateNLastsSixNSteps) {
    kit::plant_visible({{7, 0x033F, 30}});
    int steps = 0;
    while (kit::type_word_of(7) != 0 && steps < 100) {
        enemy_update(0);
        ++steps;
    }
    // States 3, 2 cycle 63 -> 64 -> 65 -> 63 over six steps each; state 1 of type 63 goes at once.
    EXPECT_GE(steps, 12);
    EXPECT_LE(steps, 14);
}

struct MoveCase {
    const char* what;
    uint8_t behaviour;
    uint8_t damage;
    uint8_t state;
    uint16_t counter;  // after the increment
    int dx;
    uint8_t to_state;
};

// Unit step pair p = (p + 1, -(p + 1)); pair 8 x (B bit 5) + direction.
TEST_F(Enemies, MovementByTheBehaviourBits) {
    std::vector<int8_t> steps;
    for (int p = 0; p < 16; ++p) {
        steps.push_back(static_cast<int8_t>(p + 1));
        steps.push_back(static_cast<int8_t>(-(p + 1)));
    }
    const MoveCase cases[] = {
        {"patrol", 0x40, 0x20, 0x02, 5, 3, 0x02},
        {"second half of the table", 0x60, 0x20, 0x02, 5, 11, 0x02},
        {"patrol turns about every 64 steps", 0x40, 0x20, 0x02, 64, 7, 0x06},
        {"cruise between the wakes", 0x80, 0x20, 0x03, 5, 4, 0x03},
        {"stationary", 0x40, 0x20, 0x12, 5, 0, 0x12},
        {"cannot move", 0x40, 0x00, 0x02, 5, 0, 0x02},
        {"no movement bits", 0x30, 0x20, 0x02, 5, 0, 0x02},
    };
    for (const MoveCase& c : cases) {
        SetUp();
        kit::plant_type(UNIT_TYPE, c.behaviour, c.damage);
        kit::plant_theatre_tables({{0, 0, 0, 0}, {0, 0, 0, 0}, steps, {0, 0, 0, 0}});
        ds_step_counter.set(static_cast<uint16_t>(c.counter - 1));
        unit(c.state, 10);
        enemy_update(0);
        EXPECT_EQ(kit::x_of(UNIT), 1000 + c.dx) << c.what;
        EXPECT_EQ(kit::z_of(UNIT), 2000 - c.dx) << c.what;
        EXPECT_EQ(state(), c.to_state) << c.what;
    }
}

TEST_F(Enemies, CruisersTurnEverySixteenSteps) {
    std::vector<int8_t> steps;
    for (int p = 0; p < 16; ++p) {
        steps.push_back(static_cast<int8_t>(p + 1));
        steps.push_back(0);
    }
    const uint8_t behaviours[] = {0x80, 0xC0};
    const uint8_t expected[] = {0x03, 0x01};
    for (int i = 0; i < 2; ++i) {
        SetUp();
        kit::plant_type(UNIT_TYPE, behaviours[i], 0x20);
        kit::plant_theatre_tables({{0, 0, 0, 0}, {0, 0, 0, 0}, steps, {0, 0, 0, 0}});
        ds_step_counter.set(15);
        unit(0x02, 10);
        enemy_update(0);
        EXPECT_EQ(state(), expected[i]);
        EXPECT_EQ(kit::x_of(UNIT), 1000 + expected[i] + 1);
    }
}

// A cruiser whose wake finds every temporary object busy takes the last one, which may be the
// cruiser itself: the wake's type stays, and the movement stores the unit's state byte alone.
TEST_F(Enemies, AMovingUnitThatIsTheWakesObjectKeepsTheWakesType) {
    constexpr uint16_t LAST_TEMP = 35;
    constexpr uint8_t WAKE_TYPE = 63;
    for (uint16_t o = 1; o < LAST_TEMP; ++o) ds_wr16(static_cast<uint16_t>(ds_object_type.off + 2 * o), 0x0101);
    std::vector<int8_t> steps(32, 0);
    steps[2 * 3] = 5;  // direction 3: x + 5
    kit::plant_type(UNIT_TYPE, 0x80, 0x20);
    kit::plant_theatre_tables({{0, 0, 0, 0}, {0, 0, 0, 0}, steps, {0, 0, 0, 0}});
    ds_step_counter.set(7);  // 8 after the increment: a wake, no turn
    kit::plant_visible({{LAST_TEMP, static_cast<uint16_t>(0x03 << 8 | UNIT_TYPE), 10, 0, 0, 0, 1000, 2000}});
    enemy_update(0);
    EXPECT_EQ(kit::type_word_of(LAST_TEMP), 0x03 << 8 | WAKE_TYPE);
    EXPECT_EQ(kit::x_of(LAST_TEMP), 1005);
    EXPECT_EQ(kit::z_of(LAST_TEMP), 2000);
}

TEST_F(Enemies, NothingWhileTheVisibleListIsStale) {
    ds_view_rebuild.set(1);
    ds_step_counter.set(15);
    kit::plant_visible({{7, 0x0128, 30}});
    enemy_update(0);
    EXPECT_EQ(ds_step_counter.get(), 15);
    EXPECT_EQ(kit::type_word_of(7), 0x0128);
    EXPECT_EQ(ds_rd8(static_cast<uint16_t>(ds_world_a + WORLD_FLAG)), 0);
}

// The flag bit flips once per frame of 1, 2 or 4 steps (Backspace counts as 4).
TEST_F(Enemies, TimeCompressionFlagFlipsOncePerFrame) {
    struct Case {
        uint8_t compression;
        uint8_t backspace;
        int flips;  // in 8 steps
    } cases[] = {{0, 0, 8}, {1, 0, 4}, {2, 0, 2}, {0, 1, 2}};
    for (const Case& c : cases) {
        SetUp();
        ds_time_compression.set(c.compression);
        ds_kbd_backspace.set(c.backspace);
        ds_wr8(static_cast<uint16_t>(ds_world_a + WORLD_FLAG), 0x41);
        int flips = 0;
        uint8_t last = 0x41;
        for (int i = 0; i < 8; ++i) {
            enemy_update(0);
            const uint8_t now = ds_rd8(static_cast<uint16_t>(ds_world_a + WORLD_FLAG));
            EXPECT_EQ(now & ~0x20, 0x41);
            flips += now != last;
            last = now;
        }
        EXPECT_EQ(flips, c.flips) << "compression " << int(c.compression) << " backspace " << int(c.backspace);
        EXPECT_EQ(ds_step_counter.get(), 8);
    }
}

TEST_F(Enemies, SalvoOfEightRocketsSevenStepsApart) {
    kit::set_random_bytes(0, 0, 0, 0x1F);
    ds_heading.set_byte(0, 77);
    ds_speed.set(static_cast<uint8_t>(-3));
    unit(0xC0, 12);
    schedule_shot(0x34, 0);
    kit::Bytes shots, timers;
    for (int k = 0; k < 8; ++k) {
        shots.push_back(static_cast<uint8_t>(0xB8 + k));
        timers.push_back(static_cast<uint8_t>(12 / 4 + 1 + 7 * k));
    }
    EXPECT_EQ(kit::read_ds(static_cast<uint16_t>(ds_incoming_shots.off + 8), 8), shots);
    EXPECT_EQ(kit::read_ds(static_cast<uint16_t>(ds_incoming_fire.off + 8), 8), timers);
    EXPECT_EQ(kit::read_ds(ds_incoming_fire.off, 8), kit::Bytes(8, 0));
    EXPECT_EQ(ds_salvo_heading.get(), 77);
    EXPECT_EQ(ds_salvo_speed.get(), 0xFD);
}

TEST_F(Enemies, ASalvoIsRefusedWhileOneFlies) {
    unit(0xC0, 12);
    ds_incoming_fire.set_byte(15, 1);
    ds_heading.set_byte(0, 77);
    ds_salvo_heading.set(5);
    schedule_shot(0x34, 0);
    EXPECT_EQ(kit::read_ds(static_cast<uint16_t>(ds_incoming_fire.off + 8), 8), (kit::Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(kit::read_ds(static_cast<uint16_t>(ds_incoming_shots.off + 8), 8), kit::Bytes(8, 0));
    EXPECT_EQ(ds_salvo_heading.get(), 5);
}

TEST_F(Enemies, ASingleShotWithoutAFreeSlotIsDropped) {
    unit(0xC0, 12);
    kit::plant_ds(ds_incoming_fire.off, kit::Bytes(8, 3));
    kit::plant_ds(ds_object_type.off + 2, kit::Bytes(70, 0));
    schedule_shot(0x28, 0);
    EXPECT_EQ(kit::read_ds(ds_incoming_fire.off, 16), (kit::Bytes{3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(kit::read_ds(ds_object_type.off + 2, 70), kit::Bytes(70, 0)) << "no firing mark either";
}

struct SingleCase {
    uint8_t behaviour;
    uint8_t type;
    uint16_t mark;
};

TEST_F(Enemies, ASingleShotTakesTheFirstFreeSlotAndMarksTheUnit) {
    const SingleCase cases[] = {{0x28, 5, 0x0153}, {0x28, 14, 0x0154}, {0x2D, 5, 0x0152}, {0x33, 13, 0x0152}};
    for (const SingleCase& c : cases) {
        SetUp();
        kit::plant_ds(ds_object_type.off + 2, kit::Bytes(70, 0));
        unit(0xC0, 9, c.type);
        kit::plant_ds(ds_incoming_fire.off, {1, 2});
        schedule_shot(c.behaviour, 0);
        EXPECT_EQ(ds_incoming_shots.get(2), static_cast<uint8_t>(c.behaviour * 8 + 6));
        EXPECT_EQ(ds_incoming_fire.byte(2), 9 / 4 + 1);
        EXPECT_EQ(kit::type_word_of(1), c.mark);
        EXPECT_EQ(kit::x_of(1), 1000);
        EXPECT_EQ(kit::z_of(1), 2000);
    }
}

TEST_F(Enemies, IncomingTimersCountDown) {
    kit::plant_ds(ds_incoming_fire.off, {5, 0, 2, 0, 0, 0, 0, 0, 9, 16, 23, 30, 37, 44, 51, 58});
    incoming_fire(0);
    EXPECT_EQ(kit::read_ds(ds_incoming_fire.off, 16), (kit::Bytes{4, 0, 1, 0, 0, 0, 0, 0, 8, 15, 22, 29, 36, 43, 50, 57}));
}

// A salvo rocket hits when its spread angle brings it within 11 of the boat's heading (no speed
// change): the burst 34Bh, else the splash 244h, by the rocket's aim a (spread[a] = a - 16).
TEST_F(Enemies, SalvoRocketsHitWithinElevenOfTheHeading) {
    std::vector<uint8_t> spread;
    for (int a = 0; a < 32; ++a) spread.push_back(static_cast<uint8_t>(a - 16));
    for (int a = 0; a < 32; ++a) {
        SetUp();
        kit::plant_salvo_spread(spread);
        kit::plant_ds(ds_object_type.off + 2, kit::Bytes(70, 0));
        ds_salvo_heading.set(100);
        ds_salvo_speed.set(4);
        ds_speed.set(4);
        ds_heading.set_byte(0, 100);
        ds_incoming_shots.set(8, static_cast<uint8_t>(0xA0 | a));
        ds_incoming_fire.set_byte(8, 1);
        incoming_fire(0);
        const int delta = a - 16;
        bool found = false;
        for (uint16_t o = 1; o <= 35; ++o) {
            const uint16_t w = kit::type_word_of(o);
            if (w == 0x034B || w == 0x0244) {
                EXPECT_EQ(w, delta >= -11 && delta <= 11 ? 0x034B : 0x0244) << "delta " << delta;
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << "delta " << delta;
    }
}

// A seed whose next random() gives r in its low 6 bits and leaves byte DS:0089 with bit 0 as
// given (the run-time's generator: seed x 1103515245 + 12345, the result bits 16-30).
uint32_t seed_for(uint8_t r, uint8_t b89_bit0) {
    for (uint32_t seed = 0;; ++seed) {
        const uint32_t next = seed * 1103515245u + 12345u;
        if (((next >> 16) & 63) == r && ((next >> 8) & 1) == b89_bit0) return seed;
    }
}

struct ArrivalCase {
    const char* what;
    uint8_t descriptor;
    uint8_t r;
    bool night;
    uint8_t b89;  // bit 0 of DS:0089 after the draw; set, it spoils the aim at night
    uint16_t mark;  // 0: none
};

TEST_F(Enemies, SingleShotArrivals) {
    const ArrivalCase cases[] = {
        {"aim 6, r 0: hit", 0x66, 0, false, 0, 0x024B},
        {"aim 6, r 6: hit", 0x66, 6, false, 0, 0x024B},
        {"aim 6, r 7: miss", 0x66, 7, false, 0, 0x0244},
        {"aim lowered to 0, r 0: hit", 0x60, 0, false, 0, 0x024B},
        {"aim 0, r 1: miss", 0x60, 1, false, 0, 0x0244},
        {"aim 30, r 30: hit", 0x7E, 30, false, 0, 0x024B},
        {"night, bit 0 clear: hit", 0x66, 3, true, 0, 0x024B},
        {"night, bit 0 set: miss", 0x66, 3, true, 1, 0x0244},
        {"day, bit 0 set: hit", 0x66, 3, false, 1, 0x024B},
        {"small arms hit: the windscreen, no mark", 0x46, 3, false, 0, 0},
        {"small arms miss", 0x46, 9, false, 0, 0x0242},
    };
    for (const ArrivalCase& c : cases) {
        SetUp();
        kit::plant_ds(ds_object_type.off + 2, kit::Bytes(70, 0));
        ds_object_x.set_word(0, 3000);
        ds_object_z.set_word(0, 4000);
        ds_daylight.set(c.night ? 0 : 1);
        const uint32_t seed = seed_for(c.r, c.b89);
        ds_random_seed.set(seed);
        ds_incoming_shots.set(3, c.descriptor);
        ds_incoming_fire.set_byte(3, 1);
        incoming_fire(0);
        EXPECT_EQ(kit::type_word_of(1), c.mark) << c.what;
        if (c.mark == 0) continue;
        const int reach = c.mark == 0x024B ? 3 : 15;
        // The mark's offsets come from the seed's high word right after the shot's own draw; the
        // hit on the boat draws again, so the seed left at the end is of no use here.
        const uint16_t rw = static_cast<uint16_t>((seed * 1103515245u + 12345u) >> 16);
        EXPECT_EQ(kit::x_of(1), 3000 + (rw & (c.mark == 0x024B ? 7 : 31)) - reach) << c.what;
        EXPECT_EQ(kit::z_of(1), 4000 + ((rw >> 8) & (c.mark == 0x024B ? 7 : 31)) - reach) << c.what;
        EXPECT_LE(std::abs(kit::x_of(1) - 3000), reach + 1) << c.what;
    }
}

TEST_F(Enemies, AtNightBitZeroOfTheRandomByteSpoilsTheAim) {
    // Over all seeds giving r = 0 with aim 6, the night hits are those with bit 0 of DS:0089
    // clear after the draw.
    int hits = 0, tries = 0;
    for (uint32_t seed = 0; tries < 40; ++seed) {
        const uint32_t next = seed * 1103515245u + 12345u;
        if (((next >> 16) & 63) != 0) continue;
        ++tries;
        SetUp();
        kit::plant_ds(ds_object_type.off + 2, kit::Bytes(70, 0));
        ds_daylight.set(0);
        ds_random_seed.set(seed);
        ds_incoming_shots.set(0, 0x66);
        ds_incoming_fire.set_byte(0, 1);
        incoming_fire(0);
        const bool expect_hit = ((next >> 8) & 1) == 0;
        EXPECT_EQ(kit::type_word_of(1), expect_hit ? 0x024B : 0x0244) << "seed " << seed;
        hits += expect_hit;
    }
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, 40);
}

// The run-time's generator: seed x 1103515245 + 12345; each draw gives bits 16-30.
uint16_t draw(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint16_t>((seed >> 16) & 0x7FFF);
}

// A seed whose first `shots` draws give r in their low 6 bits (the shot's own draw, when there is
// one) and whose next draw, the boat's hit roll, does not pick component 12 (its hit shakes the
// screen as a heavy one whatever the class).
uint32_t seed_for_arrival(int shots, uint8_t r) {
    for (uint32_t seed = 1;; ++seed) {
        uint32_t s = seed;
        if (shots > 0 && (draw(s) & 63) != r) continue;
        if ((draw(s) & 15) != 12) return seed;
    }
}

// What an arrival plays, and the class of the hit it hands to the boat: effect 10 on the arrival
// of small arms (kinds 0-2), 11 of heavier fire; on a hit 9 for small arms and 7 for the rest, and
// the boat takes a hit of the shot's kind, of class 5 from a salvo rocket. The class shows in the
// chance table (only its byte lets the hit reach a component, whose lamp is knocked out already,
// so nothing more follows), in the shake (2 for classes 0-2, 8 above) and in the flash (3 for
// classes 3-7).
TEST_F(Enemies, ArrivalsPlayTheirEffectsAndHitTheBoatWithTheShotsClass) {
    struct Case {
        const char* what;
        uint8_t slot;
        uint8_t descriptor;
        uint8_t r;           // the shot's draw, low 6 bits (single shots)
        const char* effects;
        int hit_class;       // -1: no hit
    };
    const Case cases[] = {
        {"kind 1, aim 6, r 0: hit", 3, 0x26, 0, "10 9", 1},
        {"kind 2, aim 6, r 6: hit", 0, 0x46, 6, "10 9", 2},
        {"kind 2, aim 6, r 9: miss", 3, 0x46, 9, "10", -1},
        {"kind 3, aim 6, r 0: hit", 7, 0x66, 0, "11 7", 3},
        {"kind 3, aim 6, r 9: miss", 3, 0x66, 9, "11", -1},
        {"kind 4, aim 30, r 30: hit", 3, 0x9E, 30, "11 7", 4},
        {"kind 6, aim 6, r 2: hit", 3, 0xC6, 2, "11 7", 6},
        {"kind 7, aim 14, r 14: hit", 5, 0xEE, 14, "11 7", 7},
        {"salvo rocket on the heading: hit", 8, 0xA0 | 16, 0, "11 7", 5},
        {"salvo rocket 15 off the heading: miss", 12, 0xA0 | 31, 0, "11", -1},
    };
    std::vector<uint8_t> spread;
    for (int a = 0; a < 32; ++a) spread.push_back(static_cast<uint8_t>(a - 16));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kit::effects_start();
        kit::plant_salvo_spread(spread);
        kit::plant_ds(ds_object_type.off + 2, kit::Bytes(70, 0));
        ds_salvo_heading.set(100);
        ds_heading.set_byte(0, 100);
        ds_salvo_speed.set(0);
        ds_speed.set(0);
        // Every component's lamp is lamp 0, knocked out.
        kit::plant_ds(ds_component_lamps.at(0), kit::Bytes(16, 0));
        ds_lamps.set_byte(0, 2);
        ds_hit_component.set(0xEE);
        for (uint16_t k = 1; k < 8; ++k) ds_hit_chance.set(k, k == c.hit_class ? 16 : 0);
        ds_shake_counter.set(0);
        ds_flash_counter.set(0);
        ds_random_seed.set(seed_for_arrival(c.slot >= 8 ? 0 : 1, c.r));  // a rocket draws no r
        ds_incoming_shots.set(c.slot, c.descriptor);
        ds_incoming_fire.set_byte(c.slot, 1);
        incoming_fire(0);
        EXPECT_EQ(kit::effects(), c.effects);
        if (c.hit_class < 0) {
            EXPECT_EQ(ds_hit_component.get(), 0xEE);
            EXPECT_EQ(ds_shake_counter.get(), 0);
            continue;
        }
        EXPECT_LE(ds_hit_component.get(), 15) << "the hit's class has no chance to damage";
        EXPECT_EQ(ds_shake_counter.get(), c.hit_class <= 2 ? 2 : 8);
        EXPECT_EQ(ds_flash_counter.get(), c.hit_class <= 2 ? 0 : 3);
    }
}

// A salvo rocket's window of hits narrows with the change of speed since the launch: with
// m = 88 - |launch speed - speed| (the difference as a signed byte) it hits while delta, the
// angle of its impact off the boat's heading, lies in -(m >> 3) .. (m >> 2) - (m >> 3).
TEST_F(Enemies, ASpeedChangeNarrowsTheSalvosWindow) {
    struct Case {
        uint8_t launch_speed;
        uint8_t speed;
        int low, high;  // the deltas that hit, worked out by hand
    };
    const Case cases[] = {
        {4, 4, -11, 11},      // m 88
        {4, 12, -10, 10},     // m 80
        {12, 4, -10, 10},     // m 80
        {0, 40, -6, 6},       // m 48
        {0xF0, 0x34, -2, 3},  // -16 - 52 = -68: m 20
        {100, 0x9C, -4, 4},   // 100 - (-100) = 200, as a signed byte -56: m 32
    };
    std::vector<uint8_t> spread;
    for (int a = 0; a < 32; ++a) spread.push_back(static_cast<uint8_t>(a - 16));
    kit::plant_salvo_spread(spread);
    for (uint16_t k = 0; k < 8; ++k) ds_hit_chance.set(k, 0);  // a hit damages nothing
    ds_salvo_heading.set(200);
    ds_heading.set_byte(0, 200);
    for (const Case& c : cases) {
        for (int a = 0; a < 32; ++a) {
            kit::plant_ds(ds_object_type.off + 2, kit::Bytes(70, 0));
            ds_salvo_speed.set(c.launch_speed);
            ds_speed.set(c.speed);
            ds_incoming_shots.set(9, static_cast<uint8_t>(0xA0 | a));
            ds_incoming_fire.set_byte(9, 1);
            incoming_fire(0);
            const int delta = a - 16;
            const bool hit = delta >= c.low && delta <= c.high;
            EXPECT_EQ(kit::type_word_of(1), hit ? 0x034B : 0x0244)
                << "speeds " << int(c.launch_speed) << ", " << int(c.speed) << " delta " << delta;
        }
    }
}

TEST_F(Enemies, MissileExplodesAtAge66) {
    kit::plant_visible({{0, 0x0001, 0, 0, 0, 0, 500, 500}, {9, 0x0012, 10, 0, 0, 0, 700, 700}, {UNIT, 20, 10}});
    ds_missile_object.set(2 * 9);
    ds_launcher_object.set(2 * UNIT);
    ds_missile_target_x.set(20000);
    ds_missile_target_z.set(20000);
    ds_missile_setting.set(1);
    ds_missile_age.set(65);
    ds_step_counter.set(7);
    EXPECT_EQ(missile_update(0x1234), 2 * 2) << "the launcher's entry x 2";
    EXPECT_EQ(ds_missile_age.get(), 65);
    EXPECT_EQ(ds_launcher_entry.get(), 4);
    ds_step_counter.set(8);
    missile_update(0x1234);
    EXPECT_EQ(kit::type_word_of(9), 0x034B);
    EXPECT_EQ(ds_missile_age.get(), 0);
}

struct LaunchCase {
    const char* what;
    uint8_t type;
    uint8_t h;
    uint8_t b89;
    bool missile_flying;  // another unit's
    bool launches;
};

TEST_F(Enemies, MissileLaunchOrSingleShot) {
    const LaunchCase cases[] = {
        {"type 20", 20, 10, 0x04, false, true},
        {"type 20, random bits 0-1", 20, 10, 0x02, false, false},
        {"type 23 at class 3", 23, 3, 0x10, false, true},
        {"type 23, random bits 0-3", 23, 3, 0x08, false, false},
        {"type 23 nearer than class 3", 23, 2, 0, false, false},
        {"a missile in flight", 20, 10, 0, true, false},
        {"another type", 19, 10, 0, false, false},
    };
    for (const LaunchCase& c : cases) {
        SetUp();
        kit::plant_ds(ds_object_type.off + 2, kit::Bytes(70, 0));
        ds_object_x.set_word(0, 3000);
        ds_object_z.set_word(0, 4000);
        kit::plant_type(c.type, 0x28, 0x40);
        kit::plant_theatre_tables({{0, 0, 0, 0}, {0, 0, 0, 0}, std::vector<int8_t>(32, 0), {10, 0, 0, 0}});
        kit::set_random_bytes(0, c.b89, 0, 0);
        if (c.missile_flying) {
            ds_missile_age.set(5);
            ds_missile_object.set(2 * 30);
            ds_launcher_object.set(2 * 50);
            ds_object_type.set_word(30, 0x0012);
        }
        unit(0xC0, c.h, c.type);
        enemy_update(0);
        if (c.launches) {
            EXPECT_EQ(kit::type_word_of(1), 0x0012) << c.what;
            EXPECT_EQ(kit::x_of(1), 1000) << c.what;
            EXPECT_EQ(kit::z_of(1), 2000) << c.what;
            EXPECT_EQ(ds_missile_object.get(), 2) << c.what;
            EXPECT_EQ(ds_launcher_object.get(), 2 * UNIT) << c.what;
            EXPECT_EQ(ds_missile_age.get(), 1) << c.what;
            EXPECT_EQ(ds_missile_target_x.get(), 3002) << c.what;
            EXPECT_EQ(ds_missile_target_z.get(), 4001) << c.what;
            EXPECT_FALSE(any_incoming()) << c.what;
        } else {
            EXPECT_EQ(ds_incoming_fire.byte(0), c.h / 4 + 1) << c.what;
            EXPECT_EQ(kit::type_word_of(1), 0x0153) << c.what << ": the firing mark";
        }
    }
}

// A missile exploding on the boat makes 2, 3 or 5 hit rolls by theatre: each roll draws one
// random number (the hit chance of class 7 is 0 here, so no component is damaged).
TEST_F(Enemies, MissileOnTheBoatRollsByTheatre) {
    const int rolls[] = {2, 3, 5, 5};
    for (uint16_t theatre = 0; theatre < 4; ++theatre) {
        SetUp();
        ds_theatre.set(theatre);
        ds_wr8(static_cast<uint16_t>(ds_hit_component.off + 7), 0);
        kit::plant_visible({{0, 0x0001, 0, 0, 0, 0, 500, 600}, {9, 0x0012, 0, 0, 0, 0, 500, 600}, {UNIT, 24, 10}});
        ds_missile_object.set(2 * 9);
        ds_launcher_object.set(2 * UNIT);
        ds_missile_age.set(3);
        const uint32_t seed = 0x12345600;  // byte DS:0089 = 56h: bit 5 clear
        ds_random_seed.set(seed);
        missile_update(0);
        uint32_t expected = seed;
        for (int i = 0; i < rolls[theatre]; ++i) expected = expected * 1103515245u + 12345u;
        EXPECT_EQ(ds_random_seed.get(), expected) << "theatre " << theatre;
        EXPECT_EQ(kit::type_word_of(9), 0x034B);
    }
}

TEST_F(Enemies, MissileOnTheBoatMissesWithBitFiveOfTheRandomByte) {
    kit::plant_visible({{0, 0x0001, 0, 0, 0, 0, 500, 600}, {9, 0x0012, 0, 0, 0, 0, 500, 600}, {UNIT, 49, 10}});
    ds_missile_object.set(2 * 9);
    ds_launcher_object.set(2 * UNIT);
    ds_missile_age.set(3);
    ds_theatre.set(2);
    ds_random_seed.set(0x00002000);
    missile_update(0);
    EXPECT_EQ(ds_random_seed.get(), 0x00002000u) << "no hit roll";
    EXPECT_EQ(kit::type_word_of(9), 0x034B);
}

TEST_F(Enemies, MissileWithoutAMissileDoesNothing) {
    EXPECT_EQ(missile_update(0x1234), 0x1234);
    EXPECT_EQ(ds_missile_age.get(), 0);
}

TEST_F(Enemies, MissileExplodesWhenItsLauncherIsLostOrLeavesTheList) {
    struct Case {
        const char* what;
        uint8_t launcher_type;
        bool in_list;
    } cases[] = {{"launcher destroyed (24)", 24, true}, {"launcher wrecked (49)", 49, true}, {"launcher out of sight", 20, false}};
    for (const Case& c : cases) {
        SetUp();
        std::vector<kit::VisibleEntry> list = {{0, 0x0001, 0, 0, 0, 0, 500, 500}, {9, 0x0012, 10, 0, 0, 0, 700, 700}};
        if (c.in_list) list.push_back({UNIT, c.launcher_type, 10});
        kit::plant_visible(list);
        ds_object_type.set_word(UNIT, c.launcher_type);
        ds_missile_object.set(2 * 9);
        ds_launcher_object.set(2 * UNIT);
        ds_missile_age.set(10);
        EXPECT_EQ(missile_update(0x1234), 0x1234) << c.what;
        EXPECT_EQ(kit::type_word_of(9), 0x034B) << c.what;
        EXPECT_EQ(ds_missile_age.get(), 0) << c.what;
        EXPECT_EQ(ds_missile_object.get(), 0) << c.what;
        EXPECT_EQ(ds_launcher_object.get(), 0) << c.what;
    }
}

}  // namespace
