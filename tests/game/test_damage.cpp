// Damage to the player's boat: hit classes and chances, component damage with its lamps and
// consequences, the loss of the boat with its debris, flooding and windscreen cracks. The chase
// view is on, so the panel's lamps and switches change state without being drawn.
#include <string>

#include <gtest/gtest.h>

#include "game/damage.h"
#include "kit/combat.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "kit/stations.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

// The starting state is one in which damage takes full effect and leaves visible traces. Table
// tests call SetUp again for each row, since a hit can change lamps, switches, throttles, station
// and mission end all at once.
class BoatDamage : public ::testing::Test {
protected:
    void SetUp() override {
        kit::combat_machine();
        kn::ds_chase_on.set(1);
        kn::ds_station.set(2);
        kn::ds_practice_mode.set(0);
        // Missions 0 and 1 only name the component, so 2 is the lowest that lets damage through.
        kn::ds_mission.set(2);
        kn::ds_shake_counter.set(0);
        kn::ds_flash_counter.set(0);
        kn::ds_hit_component.set(0x0F);
        kn::ds_leaks.set(0);
        kn::ds_flooding.set(0);
        // Losing the boat or ending the mission writes 1 here, so a 3 found afterwards means that
        // neither happened.
        kn::ds_end_reason.set(3);
        // The low bits of a lamp byte hold its state and 0x40 is an upper bit that damage keeps,
        // so a knocked-out lamp reads 0x42.
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0x40));
        kit::plant_ds(kn::ds_switches.off, kit::Bytes(17, 0x40));
        // Component c shows on lamp c + 8, no second lamps.
        for (uint16_t c = 0; c < 16; ++c) {
            // Lamps 8 to 23 keep every component off lamps 4, 6 and 7, which carry engine
            // consequences. A test that wants those remaps the component itself.
            kn::ds_component_lamps.set(c, static_cast<uint8_t>(c + 8));
            kn::ds_component_second_lamps.set(c, 0);
        }
        // Both throttles lie above 50, the halved limit, so the cut that follows an engine lamp
        // can be seen. They differ so that port and starboard cannot be mixed up.
        kit::plant_ds(kn::ds_throttle.off, {80, 90});
        kit::plant_ds(kn::ds_throttle_limits.off, {100, 100});
        kit::plant_ds(kn::ds_engine_state.off, {1, 1});
    }
    // A seed whose next random() AND `mask` is `value`.
    static uint32_t seed_for(uint16_t mask, uint16_t value) {
        return kit::seed_where([&](uint32_t s) { return (kit::random_model(s) & mask) == value; });
    }
};

TEST_F(BoatDamage, HitClassesShakeAndTheirChanceDamagesAComponent) {
    struct Case {
        const char* name;
        uint8_t hit_class;
        uint8_t chance;
        uint8_t r;
        uint8_t shake, flash, component;
    };
    // The low four bits of the draw are both the roll and the component: 4 is below chance 5 and
    // damages component 4, while 5 is not below it. Chance 16 beats every roll and 0 beats none. A
    // flash needs a heavy hit that also damages something.
    const Case cases[] = {
        {"light, damaging", 1, 5, 4, 2, 0, 4},
        {"light, at the chance", 1, 5, 5, 2, 0, 0x0F},
        {"heavy, damaging, flashes", 3, 5, 4, 8, 3, 4},
        {"heavy, missing, no flash", 3, 5, 6, 8, 0, 0x0F},
        {"class from bits 0-2", 0x0F, 16, 15, 8, 3, 15},
        {"chance 0 never damages", 4, 0, 0, 8, 0, 0x0F},
        {"component 12 shakes hard", 2, 16, 12, 8, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Every lamp knocked out: the damage stops after naming the component.
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0x42));
        // The chance is planted under the low three bits, so for class 0x0F it goes to entry 7,
        // where the hit is expected to look it up.
        kn::ds_hit_chance.set(c.hit_class & 7, c.chance);
        uint32_t seed = seed_for(15, c.r);
        kn::ds_random_seed.set(seed);
        kn::boat_hit(c.hit_class);
        // Advances the local seed once. Equality with the game's seed then shows that the hit drew
        // exactly one number, whether or not it did damage.
        kit::random_model(seed);
        EXPECT_EQ(kn::ds_random_seed.get(), seed) << "one draw";
        EXPECT_EQ(kn::ds_shake_counter.get(), c.shake);
        EXPECT_EQ(kn::ds_flash_counter.get(), c.flash);
        EXPECT_EQ(kn::ds_hit_component.get(), c.component);
        EXPECT_EQ(kit::message_line(), "") << "a knocked-out lamp makes no message";
    }
    // Class 0's chance is the byte of the component hit last.
    SetUp();
    kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0x42));
    // This 9 serves as the chance for class 0. The roll of 8 is below it, so the hit damages
    // component 8 and overwrites the same byte with 8.
    kn::ds_hit_component.set(9);
    kn::ds_random_seed.set(seed_for(15, 8));
    kn::boat_hit(0);
    EXPECT_EQ(kn::ds_hit_component.get(), 8);
}

TEST_F(BoatDamage, PracticeAndTheFirstTwoMissionsOnlyNameTheComponent) {
    struct Case {
        const char* name;
        uint16_t practice, mission;
    };
    const Case cases[] = {{"practice", 0x81, 5}, {"mission 0", 0, 0}, {"mission 1", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_practice_mode.set(c.practice);
        kn::ds_mission.set(c.mission);
        // The lamp and the seed are chosen so that both an engine cut and a leak would be
        // possible. Unchanged limits, throttles and leaks therefore show that the damage was held
        // back, not that the roll was lucky.
        kn::ds_component_lamps.set(5, 6);  // the port engine's lamp
        kn::ds_random_seed.set(seed_for(3, 0));
        kn::boat_hit_component(5, 10);
        EXPECT_EQ(kit::message_line(), "M10C5");
        EXPECT_EQ(kn::ds_lamps.byte(6), 0x40);
        EXPECT_EQ(kit::read_ds(kn::ds_throttle_limits.off, 2), (kit::Bytes{100, 100}));
        EXPECT_EQ(kit::read_ds(kn::ds_throttle.off, 2), (kit::Bytes{80, 90}));
        EXPECT_EQ(kn::ds_leaks.get(), 0);
    }
}

TEST_F(BoatDamage, ComponentDamageAndItsConsequences) {
    // The defaults describe a plain hit at the bow station, so a row names only what differs from
    // that. A new consequence needs a field here, a default for the untouched case and a check in
    // the loop.
    struct Case {
        const char* name;
        uint8_t component;
        uint8_t lamp;
        uint8_t lamp_byte = 0x40;
        uint16_t station = 2;
        uint8_t second = 0;
        uint8_t random2 = 0x04;  // byte DS:008A: the boat survives engine damage
        bool leak = false;
        // Afterwards.
        uint8_t lamp_after = 0x42;
        uint16_t station_after = 2;
        uint8_t limits[2] = {100, 100};
        uint8_t throttles[2] = {80, 90};
        uint8_t leaks = 0;
        uint8_t engines[2] = {1, 1};
        uint8_t switch1 = 0x40, switch2 = 0x40;
        uint8_t second_after = 0x40;
    };
    // A lamp in state 3 goes to 1, so 0x43 becomes 0x41. Losing the gun one is standing at moves
    // the player to station 7; the same gun lost from elsewhere does not. An engine lamp halves
    // its limit from 100 to 50 and pulls the throttle down with it, 80 to 50.
    const Case cases[] = {
        {.name = "a plain component", .component = 5, .lamp = 9},
        {.name = "a lamp in state 3 goes to 1", .component = 3, .lamp = 9, .lamp_byte = 0x43, .station = 4,
         .lamp_after = 0x41, .station_after = 4},
        {.name = "a locked lamp keeps its state", .component = 5, .lamp = 9, .lamp_byte = 0x44, .lamp_after = 0x44},
        {.name = "the stern gun at the stern", .component = 3, .lamp = 9, .station = 4, .station_after = 7},
        {.name = "the midship gun at midship", .component = 4, .lamp = 9, .station = 3, .station_after = 7},
        {.name = "the bow gun at the bow", .component = 9, .lamp = 9, .station = 2, .station_after = 7},
        {.name = "the stern gun elsewhere", .component = 3, .lamp = 9, .station = 2, .second = 20},
        {.name = "a second lamp blinks", .component = 5, .lamp = 9, .second = 20, .second_after = 0xC5},
        {.name = "the port engine's lamp", .component = 5, .lamp = 6, .limits = {50, 100},
         .throttles = {50, 90}},
        {.name = "the starboard engine's lamp", .component = 5, .lamp = 7, .limits = {100, 50},
         .throttles = {80, 50}},
        {.name = "an engine lamp leaks one time in four", .component = 5, .lamp = 4, .leak = true, .leaks = 1},
        {.name = "engine 1", .component = 11, .lamp = 11, .second = 21, .engines = {0, 1}, .switch1 = 0x45,
         .second_after = 0xC5},
        {.name = "engine 2", .component = 12, .lamp = 11, .engines = {1, 0}, .switch2 = 0x45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the plants below, because it rewrites the lamp map and all the lamp
        // bytes.
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_component_lamps.set(c.component, c.lamp);
        kn::ds_component_second_lamps.set(c.component, c.second);
        kn::ds_lamps.set_byte(c.lamp, c.lamp_byte);
        // A leak needs the low two bits of the draw to be 0. The other rows use 1, so an engine
        // lamp in them cuts the throttle without leaking.
        uint32_t seed = seed_for(3, c.leak ? 0 : 1);
        kn::ds_random_seed.set(seed);
        // Only engine lamps draw a random number; the loss rolls of components 11-14 read DS:008A.
        if (c.component >= 11 && c.component <= 14) kn::ds_random_bytes.set_byte(2, c.random2);
        kn::boat_hit_component(c.component, 10);
        // The message appears for the locked lamp too, unlike a lamp already in state 2, which
        // ends the damage silently.
        EXPECT_EQ(kit::message_line(), "M10C" + std::to_string(c.component));
        EXPECT_EQ(kn::ds_lamps.byte(c.lamp), c.lamp_after);
        EXPECT_EQ(kn::ds_station.get(), c.station_after);
        EXPECT_EQ(kit::read_ds(kn::ds_throttle_limits.off, 2), (kit::Bytes{c.limits[0], c.limits[1]}));
        EXPECT_EQ(kit::read_ds(kn::ds_throttle.off, 2), (kit::Bytes{c.throttles[0], c.throttles[1]}));
        EXPECT_EQ(kn::ds_leaks.get(), c.leaks);
        EXPECT_EQ(kit::read_ds(kn::ds_engine_state.off, 2), (kit::Bytes{c.engines[0], c.engines[1]}));
        EXPECT_EQ(kn::ds_switches.byte(1), c.switch1);
        EXPECT_EQ(kn::ds_switches.byte(2), c.switch2);
        // A second lamp of 0 means there is none, so lamp byte 0 is not checked.
        if (c.second != 0) {
            EXPECT_EQ(kn::ds_lamps.byte(c.second), c.second_after);
        }
        EXPECT_EQ(kn::ds_end_reason.get(), 3);
    }
}

// Component 15 ends the mission but leaves the boat's type word alone, whereas a lost boat turns
// into the wreck, type 48. The end reason is 1 in both cases, so the type word is what tells them
// apart.
TEST_F(BoatDamage, Component15EndsTheMissionAndEnginesMayLoseTheBoat) {
    kn::boat_hit_component(15, 10);
    EXPECT_EQ(kn::ds_switches.byte(0), 0x45);
    EXPECT_EQ(kn::ds_end_reason.get(), 1);
    EXPECT_EQ(kit::message_line(), "M13");
    EXPECT_EQ(kn::ds_object_type.word(0), 0) << "the boat floats";

    // Components 11-14 lose the boat when bits 2-3 of DS:008A are clear.
    for (uint8_t c : {11, 12, 13, 14}) {
        SCOPED_TRACE(c);
        SetUp();
        // 0x13 is binary 00010011: bits 2 and 3 are clear although others are set, so the roll
        // must look at those two alone. The 0x04 of the previous test sets bit 2 and the boat
        // survives.
        kn::ds_random_bytes.set_byte(2, 0x13);
        kn::boat_hit_component(c, 10);
        EXPECT_EQ(kn::ds_end_reason.get(), 1);
        EXPECT_EQ(kn::ds_object_type.word(0), 48);
    }
}

TEST_F(BoatDamage, AKnockedOutGunPanelIsCopiedOntoTheDisplayAtItsStation) {
    struct Case {
        const char* name;
        uint8_t lamp, lamp_byte;
        uint16_t station;
        bool copied;
    };
    // Each panel lamp belongs to one station: 12 to the bow at 2, 13 to midship at 3, 10 to the
    // stern at 4. Both the lamp state and the matching station are needed for a copy.
    const Case cases[] = {
        {"bow panel at the bow", 12, 2, 2, true},     {"bow panel at midship", 12, 2, 3, false},
        {"midship panel at midship", 13, 2, 3, true}, {"stern panel at the stern", 10, 1, 4, true},
        {"a lamp byte of 0 copies nothing", 10, 0, 4, false}, {"another lamp", 9, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Undoes the fixture's chase view, so that the player is looking at the station whose
        // panel is refreshed.
        kn::ds_chase_on.set(0);
        kit::plant_station_sheet(19, kit::GFX_PAGE1_SEG);
        kn::ds_station.set(c.station);
        kn::ds_lamps.set_byte(c.lamp, c.lamp_byte);
        kn::ds_draw_page.set(1);
        // Both pages are read after all the planting and just before the call, so any difference
        // comes from the refresh. The composed page is the source and must come through unchanged,
        // and the draw page must be back at 1.
        const kit::PixelMap shown = kit::read_page(19, 0xA000);
        const kit::PixelMap composed = kit::read_page(19, kit::GFX_PAGE1_SEG);
        kn::damage_panel_refresh(c.lamp);
        EXPECT_EQ(kit::read_page(19, 0xA000) != shown, c.copied);
        EXPECT_TRUE(kit::read_page(19, kit::GFX_PAGE1_SEG) == composed);
        EXPECT_EQ(kn::ds_draw_page.get(), 1);
    }
}

// The boat is lost from a station first, which switches to the chase view at distance 56, facing
// half a turn from the view angle: 0x30 + 0x80 = 0xB0. Speed, ordered speed and both throttles
// drop to 0.
TEST_F(BoatDamage, TheLostBoatLeavesAWreckAndEightDebris) {
    kn::ds_chase_on.set(0);
    kn::ds_chase_distance.set(100);
    kn::ds_view_angle.set(0x30);
    kn::ds_view_rebuild.set(0);
    kn::ds_speed.set(0x12);
    kn::ds_ordered_speed.set(9);
    kit::set_object(0, 0x0001, 1000, 2000);
    kit::set_object(1, 0x0142, 0, 0);  // taken: the debris go to 2-9
    kn::ds_mission_counters.set_word(0, 0);
    kn::boat_destroyed();
    EXPECT_EQ(kn::ds_end_reason.get(), 1);
    EXPECT_EQ(kn::ds_chase_on.get(), 1);
    EXPECT_EQ(kn::ds_chase_distance.get(), 56);
    EXPECT_EQ(kn::ds_chase_heading.get(), 0xB0);
    EXPECT_EQ(kn::ds_view_rebuild.get(), 1);
    EXPECT_EQ(kit::effects(), "7");
    EXPECT_EQ(kn::ds_flash_counter.get(), 3);
    EXPECT_EQ(kn::ds_speed.get(), 0);
    EXPECT_EQ(kit::read_ds(kn::ds_throttle.off, 2), (kit::Bytes{0, 0}));
    EXPECT_EQ(kn::ds_ordered_speed.get(), 0);
    EXPECT_EQ(kit::object_type_word(0), 48);
    struct Piece {
        uint16_t type_word, x, z;
    };
    // The pieces lie in a ring around the boat at 1000, 2000: 5 units away along an axis or 3 and
    // 3 on a diagonal. The order matters, because piece i is expected in object 2 + i.
    const Piece debris[8] = {{0x0248, 1000, 2005}, {0x054B, 1003, 2003}, {0x084B, 997, 2003},
                             {0x0248, 1000, 1995}, {0x054B, 1003, 1997}, {0x084B, 997, 1997},
                             {0x0B48, 995, 2000},  {0x0648, 1005, 2000}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto o = static_cast<uint16_t>(2 + i);
        EXPECT_EQ(kit::object_type_word(o), debris[i].type_word);
        EXPECT_EQ(kit::object_x(o), debris[i].x);
        EXPECT_EQ(kit::object_z(o), debris[i].z);
    }
    EXPECT_EQ(kn::ds_switches.byte(0), 0x45);
    EXPECT_EQ(kit::message_line(), "M3");
    EXPECT_EQ(kn::ds_mission_counters.word(0), 1);

    // In the chase view the camera stays; with every temporary object taken the debris overwrite
    // object 35 one after another.
    SetUp();
    kn::ds_chase_distance.set(100);
    kn::ds_view_rebuild.set(0);
    // Objects 1 to 35 are filled so that no free place is left. All eight pieces then land in
    // object 35, where the last one, 0x0648 at x 1005, remains, and object 34 keeps its planted
    // type.
    for (uint16_t o = 1; o <= 35; ++o) kit::set_object(o, 0x0142, 0, 0);
    kit::set_object(0, 0x0001, 1000, 2000);
    kn::boat_destroyed();
    EXPECT_EQ(kn::ds_chase_distance.get(), 100);
    EXPECT_EQ(kn::ds_view_rebuild.get(), 0);
    EXPECT_EQ(kit::object_type_word(35), 0x0648);
    EXPECT_EQ(kit::object_x(35), 1005);
    EXPECT_EQ(kit::object_type_word(34), 0x0142);
}

TEST_F(BoatDamage, FloodingGrowsOnlyAtStep91) {
    struct Case {
        const char* name;
        uint8_t lamp14, leaks, flooding;
        uint16_t step;
        uint8_t leaks_after, flooding_after;
        std::string message;
    };
    // Each flooding adds the leaks minus one: with 3 leaks 5 becomes 7, with 2 leaks 0 becomes 1,
    // and 1 leak adds nothing. Only the low byte of the step counts, so 0x015B floods like 0x5B,
    // which is 91. The lamp rows use step 90 to keep flooding out of them.
    const Case cases[] = {
        {"the leak lamp raises the leaks", 2, 0, 0, 90, 2, 0, ""},
        {"a lamp byte above 2 does not", 3, 0, 0, 90, 0, 0, ""},
        {"never lowers them", 1, 2, 0, 90, 2, 0, ""},
        {"step 91 floods", 0, 3, 5, 91, 3, 7, "M11"},
        {"the step counter's low byte", 0, 3, 5, 0x015B, 3, 7, "M11"},
        {"leak 1 does not flood", 0, 1, 5, 91, 1, 5, ""},
        {"leaks above 128 do not flood", 0, 129, 5, 91, 129, 5, ""},
        {"leaks 2 flood by one", 0, 2, 0, 91, 2, 1, "M11"},
        {"15 is still afloat", 0, 3, 13, 91, 3, 15, "M11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The whole lamp byte is replaced, without the fixture's 0x40, because the comparison is
        // with the full value 2.
        kn::ds_lamps.set_byte(14, c.lamp14);
        kn::ds_leaks.set(c.leaks);
        kn::ds_flooding.set(c.flooding);
        kn::ds_step_counter.set(c.step);
        kn::sinking_update();
        EXPECT_EQ(kn::ds_leaks.get(), c.leaks_after);
        EXPECT_EQ(kn::ds_flooding.get(), c.flooding_after);
        EXPECT_EQ(kit::message_line(), c.message);
    }
}

// 14 + 2 would be 16, past the limit of 15. The boat is lost instead and the flooding byte keeps
// its old 14.
TEST_F(BoatDamage, FloodingPast15SinksTheBoat) {
    kn::ds_leaks.set(3);
    kn::ds_flooding.set(14);
    kn::ds_step_counter.set(91);
    kn::sinking_update();
    EXPECT_EQ(kn::ds_flooding.get(), 14);
    EXPECT_EQ(kn::ds_end_reason.get(), 1);
    EXPECT_EQ(kit::object_type_word(0), 48);
}

TEST_F(BoatDamage, WindscreenCracksOnlyAtTheCrewStations) {
    struct Case {
        const char* name;
        uint16_t station;
        uint8_t random1;
        uint8_t cracks_after;  // of the station's byte (stations 1-4)
    };
    // The low three bits pick the crack and bits 3 and 4 must both be clear. 0x05 sets bit 5, so
    // 0x01 becomes 0x21. In 0xE0 the top bits are ignored and crack 0 is chosen, which is already
    // there, so the byte stays 0x01.
    const Case cases[] = {
        {"bow, crack 5", 2, 0x05, 0x21},  {"pilot, crack 0", 1, 0xE0, 0x01},
        {"bit 3 set: no crack", 2, 0x0D, 0x01}, {"bit 4 set: no crack", 4, 0x12, 0x01},
        {"stern, crack 7", 4, 0x07, 0x81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The bytes are indexed by station number, so the first one belongs to no crew station.
        // Starting the others at 1 shows that a new crack is added to the old ones instead of
        // replacing them.
        kit::plant_ds(kn::ds_window_cracks.off, {0, 1, 1, 1, 1});
        kn::ds_station.set(c.station);
        kn::ds_draw_page.set(1);
        kit::plant_random_bytes(0, c.random1, 0, 0);
        kn::window_hit();
        EXPECT_EQ(kn::ds_window_cracks.byte(c.station), c.cracks_after);
        EXPECT_EQ(kn::ds_draw_page.get(), 1);
    }
    // At the damage report (and every screen past the crew stations) nothing is kept: the bytes
    // after the crack bytes (the career panel's file name) stay as they are.
    for (uint16_t station : {5, 6, 7, 8, 9}) {
        SCOPED_TRACE(station);
        SetUp();
        const kit::Bytes before = kit::read_ds(kn::ds_window_cracks.off, 15);
        kn::ds_station.set(station);
        // 0x02 has bits 3 and 4 clear and would crack a windscreen at a crew station, so the
        // unchanged 15 bytes are due to the station and not to the roll.
        kit::plant_random_bytes(0, 0x02, 0, 0);
        kn::window_hit();
        EXPECT_EQ(kit::read_ds(kn::ds_window_cracks.off, 15), before);
    }
}

// Without a planted table every byte reads 0x38. The inner scope matters: the planted table
// answers while its object lives, and the last check shows that the provisional value returns once
// it is destroyed.
TEST(DamageTable, ProvisionalUntilItsPlaceIsKnown) {
    EXPECT_TRUE(kn::damage_table_provisional());
    for (uint8_t i = 0; i < 32; ++i) EXPECT_EQ(kn::damage_table_byte(i), 0x38);
    {
        kit::DamageTable table(0);
        table.set(9, 0x81);
        EXPECT_EQ(kn::damage_table_byte(9), 0x81);
        EXPECT_EQ(kn::damage_table_byte(8), 0);
    }
    EXPECT_EQ(kn::damage_table_byte(9), 0x38);
}

}  // namespace
