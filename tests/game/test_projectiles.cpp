// The player's shots: slots, aim, flight and landing, the hit test with its damage and destruction,
// the outline and line-of-sight tests, broken structures, mission targets, moving objects and the
// free temporary objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/projectiles.h"
#include "kit/combat.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "kit/sprites.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

// Every test in the fixture starts with the boat here. The aim test expects impact points as
// offsets from this position, so its x and z differ to show up a swapped axis.
constexpr uint16_t BOAT_X = 1000;
constexpr uint16_t BOAT_Z = 2000;

// A slot's record is 8 bytes: the kind at byte 0, the x word at 1, the z word at 3, the heading
// word at 5 and the range byte at 7. The words therefore start at odd offsets and are read by byte
// address. The timers lie outside the record, in an array of their own.
uint16_t slot_word(int slot, int field) {
    return kn::ds_rd16(static_cast<uint16_t>(kn::ds_projectiles.off + 8 * slot + field));
}
uint8_t slot_byte(int slot, int field) {
    return kn::ds_rd8(static_cast<uint16_t>(kn::ds_projectiles.off + 8 * slot + field));
}
// Objects 1 to 35 are the temporary ones. A nonzero low byte of the type word, here 42h, makes an
// object count as taken; a state bit alone does not, as the tests with 8000h show.
void take_all_temporaries() {
    for (uint16_t o = 1; o <= 35; ++o) kit::set_object(o, 0x0142, 0, 0);
}

class Projectiles : public ::testing::Test {
protected:
    // The tests of the derived fixture also call this again for each case of a loop, so that what
    // one case destroyed or counted does not reach the next.
    void SetUp() override {
        kit::combat_machine();
        kit::events_start();
        kit::place_boat(BOAT_X, BOAT_Z);
        kit::plant_sine_table();
    }
};

// A timer of 0 marks a slot free. The search goes from 31 down to 1, and slot 0 is the answer when
// none of those is free, whether its own timer runs or not. With all 32 busy a new shot thus takes
// over slot 0.
TEST_F(Projectiles, SlotsAreTakenHighestFirstAndSlot0WhenAllRun) {
    struct Case {
        const char* name;
        std::vector<int> busy;
        uint16_t slot;
    };
    std::vector<int> from1(31);
    for (int i = 0; i < 31; ++i) from1[i] = i + 1;
    std::vector<int> all = from1;
    all.push_back(0);
    std::vector<int> all_but_5;
    for (int i = 1; i < 32; ++i)
        if (i != 5) all_but_5.push_back(i);
    const Case cases[] = {
        {"all free", {}, 31}, {"31 busy", {31}, 30}, {"only 5 free above 0", all_but_5, 5},
        {"1-31 busy", from1, 0}, {"all 32 busy", all, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the busy slots of one case would stay busy in the next. The 9 below stands
        // for any running timer.
        for (int s = 0; s < 32; ++s) kn::ds_projectile_timers.set_byte(static_cast<uint16_t>(s), 0);
        for (int s : c.busy) kn::ds_projectile_timers.set_byte(static_cast<uint16_t>(s), 9);
        EXPECT_EQ(kn::projectile_alloc(), c.slot);
    }
}

// The range byte is 237 less the elevation, kept at 0 from 237 up: 200 gives 37. The expected
// times fit (elevation - 120) / 8 + 2 in whole numbers from 120 up, so 200 gives 10 + 2 = 12 and
// 255 gives 16 + 2 = 18. A higher elevation has a smaller range byte, flies longer and lands
// farther away.
TEST_F(Projectiles, TheAimGivesFlightTimeRangeAndImpactPoint) {
    // Sine words 0, 804 (T1), 65530 (T127), 65535 (T128). Elevation 200: range byte 37, factor
    // 65535 / 37 = 1771, a full leg 1771 x 65535 >> 16 = 1770, an eighth of it 221 (-222 negative).
    struct Case {
        const char* name;
        uint8_t elevation;
        uint16_t heading;
        uint8_t timer, range;
        int16_t dx, dz;
    };
    // Heading 0 points along +z and 4000h along +x. The eighth is taken by a shift that rounds
    // down, so 1770 / 8 = 221.25 becomes 221 one way and -222 the other. For elevation 119 the
    // steps are 65535 / 118 = 555, then 554, then 69.
    const Case cases[] = {
        {"quarter 0", 200, 0x0000, 12, 37, 0, 221},
        {"quarter 1", 200, 0x4000, 12, 37, 221, 0},
        {"quarter 2", 200, 0x8000, 12, 37, 0, -222},
        {"quarter 3", 200, 0xC000, 12, 37, -222, 0},
        // Sub-step 3: v = 402 + 201, u = 65535 - 2 - 1; 1771 x 603 >> 16 = 16 (x 2), h 1770.
        {"sub-step bits 0 and 1", 200, 0x0003, 12, 37, 2, 221},
        {"sub-step bit 2 does not count", 200, 0x0004, 12, 37, 0, 221},
        // 65535 / 137 = 478 -> 477 -> 59; below 120 a single step.
        {"low elevation flies one step", 100, 0x0000, 1, 137, 0, 59},
        {"119 flies one step", 119, 0x0000, 1, 118, 0, 69},
        // Range byte 2: 65535 / 2 = 32767 -> 32766 -> 4095; 0 and 1 take 7FFFh as well.
        {"range byte 2", 235, 0x0000, 16, 2, 0, 4095},
        {"range byte 1", 236, 0x0000, 16, 1, 0, 4095},
        {"237 gives range byte 0", 237, 0x0000, 16, 0, 0, 4095},
        {"above 237 range byte 0", 240, 0x0000, 17, 0, 0, 4095},
        {"255 flies 18 steps", 255, 0x4000, 18, 0, 4095, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first argument packs the kind in its high byte and the elevation in its low byte.
        // Slot 6 is named outright, so the aim is tested apart from the choice of a slot.
        kn::projectile_aim(static_cast<uint16_t>(0x0300 | c.elevation), 6, c.heading);
        EXPECT_EQ(kn::ds_projectile_timers.byte(6), c.timer);
        EXPECT_EQ(slot_byte(6, 0), 3);
        EXPECT_EQ(slot_word(6, 5), c.heading);
        EXPECT_EQ(slot_byte(6, 7), c.range);
        EXPECT_EQ(slot_word(6, 1), static_cast<uint16_t>(BOAT_X + c.dx));
        EXPECT_EQ(slot_word(6, 3), static_cast<uint16_t>(BOAT_Z + c.dz));
    }
}

// The elevation fired is the set elevation plus the bob's high byte less the view pitch, kept
// within 0 to 255 and then to the kind's maximum. For example 85h - 80h = 5 makes 200 into 205,
// whose range byte is 237 - 205 = 32. With a maximum of 180 the byte is 237 - 180 = 57.
TEST_F(Projectiles, TheLaunchAddsTheBobAndKeepsTheKindsMaximum) {
    struct Case {
        const char* name;
        uint8_t elevation, bob_high, pitch, maximum;
        uint8_t range;  // 237 - the elevation fired, 0 above 237
    };
    const Case cases[] = {
        {"bob up 5", 200, 0x85, 0x80, 255, 32},
        {"bob down 10", 200, 0x76, 0x80, 255, 47},
        {"kept to 255", 250, 0x8A, 0x80, 255, 0},
        {"kept to 0", 3, 0x76, 0x80, 255, 237},
        {"the kind's maximum", 200, 0x80, 0x80, 180, 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With each timer cleared the launch takes slot 31, which is where the checks below look.
        for (int s = 0; s < 32; ++s) kn::ds_projectile_timers.set_byte(static_cast<uint16_t>(s), 0);
        kn::ds_shot_elevation.set(c.elevation);
        kn::ds_bob_high.set(c.bob_high);
        kn::ds_view_pitch.set(c.pitch);
        kn::ds_elevation_max.set(4, c.maximum);
        kn::projectile_launch(4, 0x1203);
        EXPECT_EQ(slot_byte(31, 0), 4);
        EXPECT_EQ(slot_word(31, 5), 0x1203);
        EXPECT_EQ(slot_byte(31, 7), c.range);
        // The bob goes into this one shot and not into the stored elevation; otherwise it would
        // add up from shot to shot.
        EXPECT_EQ(kn::ds_shot_elevation.get(), c.elevation);
    }
}

// Slots 3 and 7 have one step left and land in this tick, while slot 9 still flies. The two
// landings share heading and range but differ in kind and place, so the order of the events shows
// which slot was served first.
TEST_F(Projectiles, TheTickCountsDownAndLandsFromSlot31Down) {
    auto plant_slot = [](int slot, uint8_t timer, uint8_t kind, uint16_t x, uint16_t z) {
        kn::ds_projectile_timers.set_byte(static_cast<uint16_t>(slot), timer);
        const auto rec = static_cast<uint16_t>(kn::ds_projectiles.off + 8 * slot);
        kn::ds_wr8(rec, kind);
        kn::ds_wr16(static_cast<uint16_t>(rec + 1), x);
        kn::ds_wr16(static_cast<uint16_t>(rec + 3), z);
        kn::ds_wr16(static_cast<uint16_t>(rec + 5), 0x2001);
        kn::ds_wr8(static_cast<uint16_t>(rec + 7), 77);
    };
    plant_slot(3, 1, 1, 10, 20);
    plant_slot(7, 1, 3, 30, 40);
    plant_slot(9, 5, 2, 50, 60);
    // Object 1 is free although a landing's alert set bit 7 of its state.
    kit::set_object(1, 0x8000, 0, 0);

    // While this flag is set the whole tick is skipped: timers stand still and nothing lands, so
    // no shot is tested against a list about to be replaced.
    kn::ds_view_rebuild.set(1);
    kn::projectile_tick(0x1234);
    EXPECT_EQ(kn::ds_projectile_timers.byte(9), 5) << "no flight while the list is to be rebuilt";
    EXPECT_EQ(kit::events(), "");

    kn::ds_view_rebuild.set(0);
    kn::projectile_tick(0x1234);
    EXPECT_EQ(kn::ds_projectile_timers.byte(9), 4);
    EXPECT_EQ(kn::ds_projectile_timers.byte(7), 0);
    EXPECT_EQ(kn::ds_projectile_timers.byte(3), 0);
    EXPECT_EQ(kit::events(), "landed 30 40 3; landed 10 20 1");
    EXPECT_EQ(kit::object_type_word(1), 0x034B) << "a mortar shell bursts";
    EXPECT_EQ(kit::object_x(1), 30);
    // The burst for slot 7 took object 1, so the splash for slot 3 finds object 2. The kind of the
    // shot selects the type word: 3 gives 034Bh, 1 gives 0342h.
    EXPECT_EQ(kit::object_type_word(2), 0x0342) << "a bullet splashes";
    EXPECT_EQ(kit::object_z(2), 20);
    EXPECT_EQ(kn::ds_alert_value.get(), 0x1234);
    // The shot words are shared by all landings and hold the last one served. Slot 3 landed after
    // slot 7, so its kind 1 remains.
    EXPECT_EQ(kn::ds_shot.get(), 1);
    EXPECT_EQ(kn::ds_shot_heading.get(), 0x2001);
    EXPECT_EQ(kn::ds_shot_range.get(), 77);
}

// The blocking test may shift the landing point, here to 100 + 5 = 105 and 200 - 7 = 193, and the
// shifted point is the one used for the event and the burst. With no temporary object free, object
// 35 is overwritten.
TEST_F(Projectiles, ALandingMayBeMovedAlertsNearUnitsAndTakesObject35WhenAllAreTaken) {
    take_all_temporaries();
    kit::stop_shells(true, 5, -7);
    kn::ds_projectile_timers.set_byte(0, 1);
    const auto rec = kn::ds_projectiles.off;
    kn::ds_wr8(rec, 2);
    kn::ds_wr16(static_cast<uint16_t>(rec + 1), 100);
    kn::ds_wr16(static_cast<uint16_t>(rec + 3), 200);
    kn::ds_wr16(static_cast<uint16_t>(rec + 5), 0x8000);  // far off every entry's bearing
    kn::ds_view_angle.set(0);
    kn::ds_view_substep.set(0);
    // Entries: a unit near (type 24, class 6), one far (class 7), a type above 24 near.
    kit::set_object(40, 0x0018, 0, 0);
    kit::set_object(41, 0x0014, 0, 0);
    kit::set_object(42, 0x0019, 0, 0);
    // The alert depends on the high byte of the distance: 06FFh is class 6 and sets bit 15 of the
    // type word, while 0700h, one unit farther, is class 7 and does not. Object 42 is nearer than
    // both but its type 25 is past the limit of 24.
    kit::plant_visible_entry(0, {.object = 40, .distance = 0x06FF});
    kit::plant_visible_entry(1, {.object = 41, .distance = 0x0700});
    kit::plant_visible_entry(2, {.object = 42, .distance = 0x0100});
    for (int e = 0; e < 3; ++e) kn::ds_visible_sprite_slot.set_byte(static_cast<uint16_t>(e), 0);
    kit::set_visible_count(3);
    kn::projectile_impact(0, 9);
    EXPECT_EQ(kit::events(), "landed 105 193 2");
    EXPECT_EQ(kit::object_type_word(35), 0x034B);
    EXPECT_EQ(kit::object_x(35), 105);
    EXPECT_EQ(kit::object_z(35), 193);
    EXPECT_EQ(kit::object_type_word(40), 0x8018);
    EXPECT_EQ(kit::object_type_word(41), 0x0014);
    EXPECT_EQ(kit::object_type_word(42), 0x0019);
}

// ---- The hit test over the list. Entry 2 holds object 40 (the object under test) dead ahead of
// the shot, entry 1 object 41 (type 1, indestructible) also in the outline, entry 0 the boat.
class Hits : public Projectiles {
protected:
    // The base set-up must run first, since the lines after it plant over the fresh machine.
    // Heading 0, view 0 and column 76 put the three entries dead ahead, and range 100 equals their
    // depth. A case therefore misses or passes an object only through what it changes itself.
    void SetUp() override {
        Projectiles::SetUp();
        kn::ds_view_angle.set(0);
        kn::ds_view_substep.set(0);
        kn::ds_shot_heading.set(0);
        kn::ds_shot_range.set(100);
        kit::plant_sprite_outline(5, 8, 10);
        kit::plant_visible_entry(0, {.object = 0, .column = 76, .depth = 100, .slot = 5});
        kit::plant_visible_entry(1, {.object = 41, .column = 76, .depth = 100, .slot = 5});
        kit::plant_visible_entry(2, {.object = 40, .column = 76, .depth = 100, .slot = 5});
        kit::set_visible_count(3);
        kit::set_object(0, 0x0000, BOAT_X, BOAT_Z);
        kit::set_object(41, 0x0001, 0, 0);
        kit::plant_type_damage(1, 0);
        kn::ds_friendly_hits.set(0);
        kn::ds_fire_at_will.set(1);
        kn::ds_mission_result.set(0);
        // Five zero words mean no object is a mission target, so a kill gives its ordinary
        // message. The zero random bytes below keep armed types from letting a shot pass by
        // chance.
        kit::plant_ds(kn::ds_mission_targets.off, kit::Bytes(10, 0));
        kit::plant_random_bytes(0, 0, 0, 0);
        kn::ds_missile_object.set(0);
    }
};

// The list is tested from its last entry down, so object 40 is hit before object 41. The second
// number of a hit event is the object number doubled: 80 is object 40 and 82 is object 41. A
// second hit event in a case means the shot went on past the first object.
TEST_F(Hits, DamageAndDestructionByTypeKindAndDamageByte) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t type;
        uint8_t state;
        uint8_t damage_byte;
        uint8_t table = 0;  // the byte at (damage byte AND 18h) OR kind; every other byte 0
        uint8_t random1 = 0;
        bool blocked = false;
        std::string events;
        uint16_t type_word;
        std::string message;
        uint16_t wreck = 0;  // object 1's type word afterwards
        uint8_t friendly = 0;
        // After a kill this holds the level the object had before the shot, and after survival the
        // new level. EEh remains where the test ends before a level is read.
        uint8_t level = 0xEE;  // ds_shot_elevation afterwards (EEh: as it was)
        std::string effects = "";
    };
    // The level is state bits 3 to 5. State 48h holds level 8: adding 2Fh gives 55 and state 77h,
    // adding 30h gives 56 and destroys. With bit 7 set in the table byte, its other bits are ORed
    // in: A0h on level 30h stays 30h, where adding 20h would have destroyed. Bits 0 to 2 of the
    // damage byte choose what a destroyed object becomes: 0 gives 48, 2 gives 50, 4 frees it, 5
    // gives 56, 6 gives 55, and 7 gives 75 or 24.
    const Case cases[] = {
        {"a blocked shot ends the test", 1, 20, 0, 0x08, 0x40, 0, true, "", 0x0014, ""},
        {"types 50-62 take no damage", 1, 50, 0, 0x08, 0x40, 0, false, "hit 50 80", 0x0032, ""},
        {"types 48 and 49 let the shot go on", 1, 48, 0, 0x08, 0x40, 0, false, "hit 48 80; hit 1 82", 0x0030, "", 0, 0, 0},
        {"an indestructible object", 1, 20, 0x08, 0x00, 0x40, 0, false, "hit 20 80", 0x0814, "", 0, 0, 8},
        {"damage byte 1: bullets do nothing", 1, 20, 0x08, 0x01, 0x40, 0, false, "hit 20 80", 0x0814, "", 0, 0, 8},
        {"damage byte 1: a shell makes 48", 3, 20, 0x08, 0x01, 0x40, 0, false, "hit 20 80", 0x0830, "", 0, 0, 8},
        {"damage byte 1: a grenade makes 49 from 42", 2, 44, 0x08, 0x01, 0x40, 0, false, "hit 44 80", 0x0831, "", 0, 0, 8},
        {"armed types let a shot pass on random bits", 1, 23, 0, 0x08, 0x40, 0x04, false, "hit 23 80; hit 1 82", 0x0017, "", 0, 0, 0},
        {"survives at 55", 1, 20, 0x48, 0x08, 0x2F, 0, false, "hit 20 80", 0x7714, "M14", 0, 0, 55},
        {"survives: the level joins the state", 4, 20, 0x48, 0x10, 0x10, 0, false, "hit 20 80", 0x5814, "M14", 0, 0, 24},
        {"bit 7: the table byte ORed", 1, 20, 0x30, 0x18, 0xA0, 0, false, "hit 20 80", 0x3014, "M14", 0, 0, 0x30},
        {"destroyed above 55", 1, 20, 0x48, 0x08, 0x30, 0, false, "hit 20 80; destroyed 20 48", 0x4830, "M15", 0x0448, 0, 8},
        {"damage byte 7 bursts", 5, 20, 0x48, 0x07, 0x38, 0, false, "hit 20 80; destroyed 20 75", 0x014B, "M15", 0x0448, 0, 8, "8"},
        {"bits 0-2 7, not exactly 7: 24", 5, 20, 0x00, 0x0F, 0x38, 0, false, "hit 20 80; destroyed 20 24", 0x0018, "M15", 0x0448, 0, 0},
        {"4 frees the object", 1, 20, 0x00, 0x04, 0x38, 0, false, "hit 20 80; destroyed 20 0", 0x0000, "M15", 0x0448, 0, 0},
        {"no wreck for 50", 1, 20, 0x00, 0x02, 0x38, 0, false, "hit 20 80; destroyed 20 50", 0x0032, "M15", 0, 0, 0},
        {"no wreck for 55", 1, 20, 0x00, 0x06, 0x38, 0, false, "hit 20 80; destroyed 20 55", 0x0037, "M15", 0, 0, 0},
        {"no wreck for the launcher", 1, 19, 0x00, 0x00 | 0x05, 0x38, 0, false, "hit 19 80; destroyed 19 56", 0x0038, "M15", 0, 0, 0},
        {"a friendly object", 1, 30, 0x00, 0x02, 0x38, 0, false, "hit 30 80; destroyed 30 50", 0x0032, "M21", 0, 1, 0},
        {"a friendly object survives silently", 1, 30, 0x00, 0x02, 0x00, 0, false, "hit 30 80", 0x001E, "M21", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kit::DamageTable table(0);
        // Only the one entry the case should use is nonzero. A lookup with the wrong damage bits
        // or kind would read 0 and show as a survival.
        table.set(static_cast<uint8_t>((c.damage_byte & 0x18) | c.kind), c.table);
        kn::ds_shot.set(c.kind);
        kn::ds_shot_elevation.set(0xEE);
        kit::set_object(40, static_cast<uint16_t>(c.state << 8 | c.type), 500, 600);
        kit::plant_type_damage(c.type, c.damage_byte);
        kit::plant_random_bytes(0, c.random1, 0, 0);
        kit::block_shots(c.blocked);
        kn::hit_objects();
        EXPECT_EQ(kit::events(), c.events);
        EXPECT_EQ(kit::object_type_word(40), c.type_word);
        EXPECT_EQ(kit::message_line(), c.message);
        // Object 1 is the first free temporary object, so a wreck appears there, at the place of
        // the object destroyed. A 0 means that no wreck was made.
        EXPECT_EQ(kit::object_type_word(1), c.wreck);
        if (c.wreck != 0) {
            EXPECT_EQ(kit::object_x(1), 500);
            EXPECT_EQ(kit::object_z(1), 600);
        }
        EXPECT_EQ(kn::ds_friendly_hits.get(), c.friendly);
        // Hitting a friendly object switches fire at will off, even when the object survives.
        EXPECT_EQ(kn::ds_fire_at_will.get(), c.friendly ? 0 : 1);
        EXPECT_EQ(kn::ds_shot_elevation.get(), c.level);
        EXPECT_EQ(kit::effects(), c.effects);
    }
}

// The missile is object 34, known by its doubled number 68. It starts at level 48 although its
// state is 0, so a table byte of 8 would already destroy it, as 48 + 8 = 56 is above 55. Its three
// words are cleared by the hit itself, not by its destruction.
TEST_F(Hits, TheMissileIsHitAtLevel48AndItsWordsCleared) {
    kit::DamageTable table(0);
    kn::ds_shot.set(1);
    kit::set_object(34, 0x0012, 700, 800);
    kit::plant_visible_entry(2, {.object = 34, .column = 76, .depth = 100, .slot = 5});
    kit::plant_type_damage(18, 0x08);
    kn::ds_missile_object.set(68);
    kn::ds_launcher_object.set(90);
    kn::ds_missile_age.set(3);
    kn::hit_objects();
    EXPECT_EQ(kit::events(), "hit 18 68");
    EXPECT_EQ(kn::ds_missile_object.get(), 0);
    EXPECT_EQ(kn::ds_launcher_object.get(), 0);
    EXPECT_EQ(kn::ds_missile_age.get(), 0);
    // Table byte 0 + level 48 = 48: it survives, the level in its state.
    EXPECT_EQ(kit::object_type_word(34), 0x3012);
    EXPECT_EQ(kit::message_line(), "M14");
}

// With objects 1 to 35 taken the wreck overwrites object 34, or 33 while the missile occupies 34,
// so that a missile in flight is not turned into a wreck. The object not chosen must keep its
// 0142h.
TEST_F(Hits, TheWreckTakesObject34Or33WhenNoTemporaryIsFree) {
    for (uint16_t missile : {0, 68}) {
        SCOPED_TRACE(missile);
        SetUp();
        // 38h is 56, enough to destroy an object at level 0 in one shot whichever entry is read.
        kit::DamageTable table(0x38);
        take_all_temporaries();
        kn::ds_missile_object.set(missile);
        kn::ds_shot.set(1);
        kit::set_object(40, 0x0014, 500, 600);
        kit::plant_type_damage(20, 0x08);
        kn::hit_objects();
        const uint16_t wreck = missile == 68 ? 33 : 34;
        EXPECT_EQ(kit::object_type_word(wreck), 0x0448);
        EXPECT_EQ(kit::object_x(wreck), 500);
        EXPECT_EQ(kit::object_type_word(missile == 68 ? 34 : 33), 0x0142);
    }
}

// The type's score picks the counter: score 3 reaches the word at byte 4 + 2 x 3 = 10. The
// counters are packed decimal, so 0099h plus one is 0100h and not 009Ah. The target list holds
// doubled object numbers, here 80 in its second word.
TEST_F(Hits, AKillCountsInItsMissionCounterAndTargetsCountOnce) {
    kit::DamageTable table(0x38);
    kn::ds_shot.set(1);
    kit::set_object(40, 0x0014, 500, 600);
    kit::plant_type_damage(20, 0x08);
    kit::plant_type_score(20, 3);
    kit::plant_ds_word(static_cast<uint16_t>(kn::ds_mission_counters.off + 4 + 6), 0x0099);
    kit::plant_ds(kn::ds_mission_targets.off, {0, 0, 80, 0, 0, 0, 0, 0, 0, 0});
    kn::hit_objects();
    EXPECT_EQ(kn::ds_rd16(static_cast<uint16_t>(kn::ds_mission_counters.off + 4 + 6)), 0x0100);
    EXPECT_EQ(kn::ds_mission_result.get(), 1);
    EXPECT_EQ(kit::message_line(), "M15");
}

// The mission result counts the targets destroyed. Going from 2 to 3 returns message 22, sets the
// low two lamp bits while leaving bit 4 alone, and plays the effect. The fourth target still
// counts but returns the ordinary 15 without a second effect. The page selected for drawing must
// be the same afterwards.
TEST_F(Hits, TheThirdTargetLightsTheObjectiveLampOnce) {
    kit::plant_ds(kn::ds_mission_targets.off, {80, 0, 82, 0, 0, 0, 0, 0, 0, 0});
    kn::ds_chase_on.set(1);
    kn::ds_lamps.set_byte(3, 0x10);
    kn::ds_draw_page.set(1);
    kn::ds_mission_result.set(2);
    EXPECT_EQ(kn::mission_target_check(80), 22);
    EXPECT_EQ(kn::ds_mission_result.get(), 3);
    EXPECT_EQ(kn::ds_lamps.byte(3), 0x13);
    EXPECT_EQ(kit::effects(), "4");
    EXPECT_EQ(kn::ds_draw_page.get(), 1);
    EXPECT_EQ(kn::mission_target_check(82), 15);
    EXPECT_EQ(kn::ds_mission_result.get(), 4);
    EXPECT_EQ(kit::effects(), "4");
    EXPECT_EQ(kn::mission_target_check(84), 15) << "no target";
    EXPECT_EQ(kn::ds_mission_result.get(), 4);
}

// A quarter step is 64 heading units, so 0900h is 36 of them: width 20 covers that and 17 does
// not. The shot may reach at most 2 past the object's depth, so range 102 hits depth 100 and 103
// misses. Beyond that the rows set how far the shot may fall short: with two rows and range 100,
// depth 114 is in and 122 is out.
TEST_F(Hits, TheOutlineTest) {
    struct Case {
        const char* name;
        uint16_t heading;  // of the shot; the entry lies at column 76, fraction 0, the view at 0
        uint8_t slot, width, rows1, rows2;
        uint8_t depth, range;
        uint16_t hit;
    };
    const Case cases[] = {
        {"dead ahead", 0x0000, 5, 8, 10, 0, 100, 100, 1},
        {"36 quarter steps off, wide enough", 0x0900, 5, 20, 10, 0, 100, 100, 1},
        {"36 quarter steps off, too narrow", 0x0900, 5, 17, 10, 0, 100, 100, 0},
        {"the other side", 0xF700, 5, 20, 10, 0, 100, 100, 1},
        {"2496 is the widest", 0xF63A, 5, 20, 10, 0, 100, 100, 1},
        {"beyond 2496", 0x0A00, 5, 127, 10, 0, 100, 100, 0},
        {"short of the object", 0x0000, 5, 8, 10, 0, 100, 103, 0},
        {"at its foot", 0x0000, 5, 8, 10, 0, 100, 102, 1},
        {"above it", 0x0000, 5, 8, 2, 0, 122, 100, 0},
        {"within its height", 0x0000, 5, 8, 2, 0, 114, 100, 1},
        {"part 2 rows count", 0x0000, 5, 8, 1, 1, 114, 100, 1},
        // 8 x 30 rows reach 240, but (4 x 30 + 12) x 2 wraps to 8.
        {"the outline's sum wraps: in", 0x0000, 5, 12, 30, 0, 106, 100, 1},
        {"the outline's sum wraps: out", 0x0000, 5, 12, 30, 0, 107, 100, 0},
        {"a slot of the high segment", 0x0000, 120, 8, 10, 0, 100, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::plant_sprite_outline(c.slot, c.width, c.rows1, c.rows2);
        kit::plant_visible_entry(2, {.object = 40, .column = 76, .depth = c.depth, .slot = c.slot});
        kn::ds_shot_heading.set(c.heading);
        kn::ds_shot_range.set(c.range);
        EXPECT_EQ(kn::hit_test(2), c.hit);
    }
}

// Slot n has its offset word at entry n - 1, so slot 0 falls one word before the table and is not
// treated as empty here. The bytes 00h 50h are offset 5000h, low byte first. In the record, byte 3
// is the width, 4 the rows of part 1 and 6 those of part 2. Taking the rows away turns the hit
// into a miss, which proves that this record was read.
TEST_F(Hits, Slot0ReadsTheWordBeforeTheOffsetTable) {
    // Slot 0 takes its record offset from 1919:583B, in the low cache segment.
    kit::plant_cs(kn::cs_sprite_offsets.seg, static_cast<uint16_t>(kn::cs_sprite_offsets.off - 2), {0x00, 0x50});
    kn::far_wr8(kn::FarPtr(kit::SPRITE_SEG_LOW, 0x5000), 3, 8);
    kn::far_wr8(kn::FarPtr(kit::SPRITE_SEG_LOW, 0x5000), 4, 10);
    kn::far_wr8(kn::FarPtr(kit::SPRITE_SEG_LOW, 0x5000), 6, 0);
    kit::plant_visible_entry(2, {.object = 40, .column = 76, .depth = 100, .slot = 0});
    EXPECT_EQ(kn::hit_test(2), 1);
    kn::far_wr8(kn::FarPtr(kit::SPRITE_SEG_LOW, 0x5000), 4, 0);
    EXPECT_EQ(kn::hit_test(2), 0);
}

// The argument is the entry's index doubled, so 2 asks about entry 1; the hit test, by contrast,
// takes the plain index. A result of 256 or more means hidden and carries the hider's sprite slot
// less one: slot 5 answers 256 + 4 = 260. Anything below 256 means in sight.
TEST_F(Hits, LineOfSight) {
    struct Case {
        const char* name;
        uint16_t object;
        uint8_t type, slot, column;
        bool hidden;
    };
    // Entry 1 at column 100; entry 2 the candidate, its sprite 16 wide (w = 4).
    const Case cases[] = {
        {"3 columns off", 40, 20, 5, 103, true},
        {"-4 is in", 40, 20, 5, 104, true},
        {"+4 is out", 40, 20, 5, 96, false},
        {"+3 is in", 40, 20, 5, 97, true},
        {"a temporary object", 35, 20, 5, 100, false},
        {"type 16", 40, 16, 5, 100, false},
        {"type 53", 40, 53, 5, 100, false},
        {"no sprite", 40, 20, 0, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 stands for no sprite, so for that case the outline goes to slot 1, which no entry
        // uses.
        kit::plant_sprite_outline(c.slot == 0 ? 1 : c.slot, 16, 4);
        kit::set_object(c.object, c.type, 0, 0);
        kit::plant_visible_entry(0, {.object = 40, .column = 100, .slot = 5});
        kit::plant_visible_entry(1, {.object = 41, .column = 100, .slot = 0});
        kit::plant_visible_entry(2, {.object = c.object, .column = c.column, .slot = c.slot});
        kit::set_visible_count(3);
        const uint16_t r = kn::line_of_sight(2);
        if (c.hidden) {
            EXPECT_EQ(r, 256 + c.slot - 1);
        } else {
            EXPECT_LT(r, 256);
        }
    }
    // The first hider after the entry answers; entries before it do not count.
    kit::plant_sprite_outline(9, 16, 4);
    kit::set_object(40, 20, 0, 0);
    kit::set_object(42, 20, 0, 0);
    kit::plant_visible_entry(0, {.object = 42, .column = 100, .slot = 9});
    kit::plant_visible_entry(1, {.object = 41, .column = 100, .slot = 0});
    kit::plant_visible_entry(2, {.object = 40, .column = 100, .slot = 5});
    kit::plant_visible_entry(3, {.object = 42, .column = 100, .slot = 9});
    kit::set_visible_count(4);
    // Entries 2 and 3 could both hide entry 1. Slot 5 gives 260 and slot 9 would give 264, so the
    // value tells which one answered. Entry 3 is the last, so nothing after it can hide it.
    EXPECT_EQ(kn::line_of_sight(2), 256 + 4);
    EXPECT_LT(kn::line_of_sight(6), 256);
}

// Near means that x and z agree above their low ten bits: 1000h and 13FFh match, while 1400h does
// not, although it is only one farther. Of the tile word only the low byte changes; the 02h above
// it must survive. A break sets the cell index to FFFFh to force a reload, and without a break the
// index stays.
TEST_F(Projectiles, StructuresBreakNextToADestroyedObject) {
    struct Case {
        const char* name;
        uint8_t old_type;
        uint8_t tile;
        uint16_t sx;
        uint8_t broken;  // the tile byte afterwards
    };
    const Case cases[] = {
        {"below 92", 16, 80, 0x1000, 98}, {"92", 17, 92, 0x1000, 0},     {"94", 32, 94, 0x1000, 93},
        {"95", 33, 95, 0x1000, 93},       {"96", 16, 96, 0x1000, 99},    {"97", 16, 97, 0x1000, 99},
        {"93 stays", 16, 93, 0x1000, 93}, {"98 stays", 16, 98, 0x1000, 98},
        {"1023 apart in the bits", 16, 80, 0x13FF, 98}, {"a bit above 9 differs", 16, 80, 0x1400, 80},
        {"other old types", 20, 80, 0x1000, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::set_object(40, 0, 0x1000, 0x2000);
        kit::plant_structures({{static_cast<uint16_t>(0x0200 | c.tile), c.sx, 0x2000}});
        kn::ds_cells_index.set(0x0012);
        // The 80 is object 40's number doubled and has nothing to do with tile 80 in the cases.
        kn::terrain_structure_break(c.old_type, 80);
        EXPECT_EQ(kn::ds_structure_tile.get(0), 0x0200 | c.broken);
        EXPECT_EQ(kn::ds_cells_index.get(), c.broken != c.tile ? 0xFFFF : 0x0012);
    }
    // From the last entry down: the last near one breaks, alone.
    kit::plant_structures({{80, 0x1000, 0x2000}, {81, 0x1000, 0x2000}});
    kn::terrain_structure_break(16, 80);
    EXPECT_EQ(kn::ds_structure_tile.get(0), 80);
    EXPECT_EQ(kn::ds_structure_tile.get(1), 98);
}

// A count word of 33 would make an entry 32 of the x array (its tile word), the z array (its x)
// and the word after the arrays (its z). Planted so that this entry lies at the destroyed object
// with a breakable tile, it is not walked: structure 0's x stays, and no reload is forced.
TEST_F(Projectiles, AStructureCountAbove32BreaksNoOtherData) {
    std::vector<kit::KitStructure> s(32, {80, 0x3000, 0x3000});  // none near the object
    s[0] = {80, 0x0050, 0x1000};  // x 0050h: tile byte 80 as entry 32's tile word
    kit::plant_structures(s, 33);
    const auto after_arrays = static_cast<uint16_t>(kn::ds_structure_z.at(32));
    kit::plant_ds_word(after_arrays, 0x2000);  // entry 32's z
    kit::set_object(40, 0, 0x1000, 0x2000);
    kn::ds_cells_index.set(0x0012);
    kn::terrain_structure_break(16, 80);
    // Had entry 32 been walked, its tile 80 would have become 98, and this x would read 0062h.
    EXPECT_EQ(kn::ds_structure_x.get(0), 0x0050);
    EXPECT_EQ(kn::ds_structure_z.get(0), 0x1000);
    EXPECT_EQ(kn::ds_rd16(after_arrays), 0x2000);
    EXPECT_EQ(kn::ds_cells_index.get(), 0x0012);
    // The same entry within the count breaks as usual (the fixture does reach it).
    kit::plant_structures({{80, 0x1000, 0x2000}});
    kn::terrain_structure_break(16, 80);
    EXPECT_EQ(kn::ds_structure_tile.get(0), 98);
}

// The step words are both input and output. The step of the shorter leg is halved, a step toward a
// smaller coordinate is negated, and a step that would pass the target stops on it. From x 100 to
// 98 with step 4 the object lands on 98, not 96, while the word keeps FFFCh. Equal legs halve
// neither step. Distances are taken modulo 65536, so FFFEh to 0002h is 4 upward.
TEST_F(Projectiles, MoveTowardAPoint) {
    struct Case {
        const char* name;
        uint16_t x, z, sx, sz, tx, tz;
        uint16_t nx, nz, step_x, step_z;
    };
    const Case cases[] = {
        {"x only: the shorter z step halves", 100, 100, 4, 4, 110, 100, 104, 100, 4, 2},
        {"reaches x, z steps", 100, 100, 4, 4, 102, 130, 102, 104, 2, 4},
        {"both down, equal legs", 100, 100, 4, 4, 90, 90, 96, 96, 0xFFFC, 0xFFFC},
        {"reaches a point below, the step negated", 100, 100, 4, 4, 98, 100, 98, 100, 0xFFFC, 2},
        {"across the wrap", 0xFFFE, 100, 8, 8, 0x0002, 100, 0x0002, 100, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::set_object(40, 0x14, c.x, c.z);
        // Set afresh for each case, because the move leaves the words halved or negated.
        kn::ds_move_steps.set(0, c.sx);
        kn::ds_move_steps.set(1, c.sz);
        kn::move_toward(80, c.tx, c.tz);
        EXPECT_EQ(kit::object_x(40), c.nx);
        EXPECT_EQ(kit::object_z(40), c.nz);
        EXPECT_EQ(kn::ds_move_steps.get(0), c.step_x);
        EXPECT_EQ(kn::ds_move_steps.get(1), c.step_z);
    }
}

// Objects are returned as doubled numbers: object 2 is 4, and 70 is object 35, the fallback when
// none is free. Finding an object does not reserve it, so the wake below still gets object 2.
TEST_F(Projectiles, FreeTemporaryObjectsAndWakes) {
    kit::set_object(1, 0x0142, 0, 0);
    kit::set_object(2, 0x8000, 0, 0);  // alerted, but free
    EXPECT_EQ(kn::free_temp_object(), 4);
    kit::set_object(40, 0x14, 300, 400);
    kit::plant_visible_entry(7, {.object = 123});
    // The 14 is entry 7 doubled, and the result is that entry's object doubled, 2 x 123 = 246. The
    // wake is placed where object 40 lies.
    EXPECT_EQ(kn::spawn_enemy_wake(80, 14), 246);
    EXPECT_EQ(kit::object_type_word(2), 0x0A3F);
    EXPECT_EQ(kit::object_x(2), 300);
    EXPECT_EQ(kit::object_z(2), 400);
    take_all_temporaries();
    EXPECT_EQ(kn::free_temp_object(), 70);
}

// A flash byte counts down by one and stops at 0 instead of wrapping to 255; 255 itself is an
// ordinary value and becomes 254. The score is packed decimal, so one more than 0999h carries
// through three digits to 1000h.
TEST_F(Projectiles, MuzzleFlashesFadeAndScoresCount) {
    kit::plant_ds(kn::ds_muzzle_flash.off, {0, 1, 5, 255});
    kn::muzzle_flash_tick();
    EXPECT_EQ(kit::read_ds(kn::ds_muzzle_flash.off, 4), (kit::Bytes{0, 0, 4, 254}));
    kit::plant_ds_word(static_cast<uint16_t>(kn::ds_mission_counters.off + 8), 0x0999);
    kn::score_add(4);
    EXPECT_EQ(kn::ds_rd16(static_cast<uint16_t>(kn::ds_mission_counters.off + 8)), 0x1000);
}

}  // namespace
