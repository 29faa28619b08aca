// The mission's key commands: the key tables read in place, each handler's effect and refusals,
// the crew pilot's replies, the identification and the panel switches.
#include <string>

#include <gtest/gtest.h>

#include "game/key_commands.h"
#include "game/messages.h"
#include "graphics/gfx_draw.h"
#include "kit/boat.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

constexpr int VGA = 19;
constexpr uint16_t PAGE0 = 0xA000;
constexpr uint16_t PASS_WORD = 0x1234;
constexpr uint8_t F1 = 129;

uint8_t fkey(int n) { return static_cast<uint8_t>(F1 + n - 1); }

class KeyCommands : public ::testing::Test {
protected:
    void SetUp() override {
        kit::mission_screen();
        kn::text_set_colours(15, 0);
        kn::ds_station.set(1);
        kn::ds_chase_on.set(0);
        kn::ds_pilot_look.set(1);
        kn::ds_practice_mode.set(0);
        kn::ds_demo_mode.set(0);
        kn::ds_message_state.set(0);
        kn::ds_message_delay.set(0);
        kn::ds_reply.set(0);
        kn::ds_speed.set(0);
        kn::ds_mission.set(0);
        kn::ds_identified.set(0);
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0));
        kit::plant_ds(kn::ds_switches.off, kit::Bytes(17, 0));
        kn::show_message(0);
    }
    static uint16_t press(uint8_t key) {
        kn::ds_key.set(key);
        return kn::key_dispatch(PASS_WORD);
    }
    // The message line's text: "" when blank.
    static std::string shown() {
        std::string s = kit::text_at(VGA, PAGE0, kit::MESSAGE_ROW, 6, 3, 15);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

using KeyCommandsDeathTest = KeyCommands;

TEST_F(KeyCommands, StationKeysAndTheirRefusals) {
    struct Case {
        const char* name;
        uint8_t key;
        uint16_t station = 1;
        uint16_t practice = 0;
        uint16_t demo = 0;
        uint16_t lamp = 0;  // a station lamp knocked out (its DS offset), 0 none
        uint8_t chase = 0;
        uint16_t station_after;
        uint16_t look_after;
        uint8_t chase_after;
        std::string message;
    };
    const uint16_t pilot = kn::ds_lamp_pilot.off, bow = kn::ds_lamp_bow.off;
    const uint16_t midship = kn::ds_lamp_midship.off, stern = kn::ds_lamp_stern.off;
    const Case cases[] = {
        {"M: the map", 'm', 1, 0, 0, 0, 1, 5, 1, 0, ""},
        {"period: the assignment", '.', 2, 0, 0, 0, 0, 8, 1, 0, ""},
        {"slash: the damage report", '/', 3, 0, 0, 0, 0, 7, 1, 0, ""},
        {"Z: looking left", 'z', 2, 0, 0, 0, 1, 1, 0, 0, ""},
        {"X: looking ahead", 'X', 5, 0, 0, 0, 0, 1, 1, 0, ""},
        {"C: looking right", 'c', 4, 3, 0, 0, 0, 1, 2, 0, ""},
        {"Z refused in gunnery practice", 'z', 2, 1, 0, 0, 0, 2, 1, 0, "M25"},
        {"Z refused in grenade practice", 'z', 4, 2, 0, 0, 0, 4, 1, 0, "M25"},
        {"Z in the demonstration", 'z', 2, 1, 1, 0, 0, 1, 0, 0, ""},
        {"Z refused at the map says nothing", 'z', 5, 2, 0, 0, 0, 5, 1, 0, ""},
        {"Z with the pilot knocked out", 'z', 2, 0, 0, pilot, 0, 2, 1, 0, "M18"},
        {"V: the bow gun", 'v', 1, 1, 0, 0, 1, 2, 1, 0, ""},
        {"V refused in grenade practice", 'v', 4, 2, 0, 0, 0, 4, 1, 0, "M25"},
        {"V refused in pilot practice", 'v', 1, 3, 1, 0, 0, 1, 1, 0, "M27"},
        {"V with the bow gun knocked out", 'v', 1, 0, 0, bow, 0, 1, 1, 0, "M18"},
        {"N: the midship gun", 'n', 1, 0, 0, 0, 0, 3, 1, 0, ""},
        {"N refused in gunnery practice", 'n', 2, 1, 0, 0, 0, 2, 1, 0, "M25"},
        {"N refused in pilot practice", 'n', 1, 3, 0, 0, 0, 1, 1, 0, "M27"},
        {"N in the demonstration", 'n', 2, 1, 1, 0, 0, 3, 1, 0, ""},
        {"N with the midship gun knocked out", 'n', 2, 0, 0, midship, 0, 2, 1, 0, "M18"},
        {"B: the stern gun in grenade practice", 'b', 1, 2, 0, 0, 0, 4, 1, 0, ""},
        {"B refused in gunnery practice", 'b', 2, 1, 0, 0, 0, 2, 1, 0, "M25"},
        {"B refused in pilot practice", 'b', 1, 3, 0, 0, 0, 1, 1, 0, "M27"},
        {"B with the stern gun knocked out", 'b', 1, 0, 0, stern, 0, 1, 1, 0, "M18"},
        {"B knocked out at the report says nothing", 'b', 7, 0, 0, stern, 0, 7, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_practice_mode.set(c.practice);
        kn::ds_demo_mode.set(c.demo);
        kn::ds_chase_on.set(c.chase);
        if (c.lamp != 0) kn::ds_wr8(c.lamp, 0x82);  // state 2 with the blink bit
        EXPECT_EQ(press(c.key), PASS_WORD);
        EXPECT_EQ(kn::ds_station.get(), c.station_after);
        EXPECT_EQ(kn::ds_pilot_look.get(), c.look_after);
        EXPECT_EQ(kn::ds_chase_on.get(), c.chase_after);
        EXPECT_EQ(shown(), c.message);
    }
}

TEST_F(KeyCommands, ChaseViewDetailFireAtWillAndBranches) {
    // Comma: station 2 with the chase view from the current view angle.
    kn::ds_view_angle.set(0x33);
    kn::ds_view_rebuild.set(0);
    kn::ds_station.set(5);
    press(',');
    EXPECT_EQ(kn::ds_station.get(), 2);
    EXPECT_EQ(kn::ds_chase_on.get(), 1);
    EXPECT_EQ(kn::ds_chase_heading.get(), 0x33);
    EXPECT_EQ(kn::ds_view_rebuild.get(), 1);
    EXPECT_EQ(shown(), "M37");
    // Again with the chase view on: nothing.
    kn::show_message(0);
    kn::ds_station.set(3);
    kn::ds_view_angle.set(0x44);
    press(',');
    EXPECT_EQ(kn::ds_station.get(), 3);
    EXPECT_EQ(kn::ds_chase_heading.get(), 0x33);
    EXPECT_EQ(shown(), "");

    // D: full and reduced detail, only at the crew stations.
    kn::ds_detail.set_byte(0, 0);
    kn::ds_view_rebuild.set(0);
    press('d');
    EXPECT_EQ(kn::ds_detail.byte(0), 1);
    EXPECT_EQ(kn::ds_detail_limit.get(), 22);
    EXPECT_EQ(kn::ds_view_rebuild.get(), 1);
    EXPECT_EQ(shown(), "M55");
    press('D');
    EXPECT_EQ(kn::ds_detail.byte(0), 0);
    EXPECT_EQ(kn::ds_detail_limit.get(), 255);
    EXPECT_EQ(shown(), "M54");
    kn::ds_station.set(6);
    press('d');
    EXPECT_EQ(kn::ds_detail.byte(0), 0);

    // F10: fire at will on and off.
    kn::ds_station.set(2);
    kn::ds_fire_at_will.set(0);
    press(fkey(10));
    EXPECT_EQ(kn::ds_fire_at_will.get(), 1);
    EXPECT_EQ(shown(), "M6");
    press(fkey(10));
    EXPECT_EQ(kn::ds_fire_at_will.get(), 0);
    EXPECT_EQ(shown(), "M9");

    // F5 and F6: the branch at the next fork, and the pilot's answer.
    press(fkey(5));
    EXPECT_EQ(kn::ds_branch.get(), 1);
    EXPECT_EQ(shown(), "M32");
    EXPECT_EQ(kn::ds_reply.get(), 36);
    press(fkey(6));
    EXPECT_EQ(kn::ds_branch.get(), 2);
    EXPECT_EQ(shown(), "M35");
}

TEST_F(KeyCommands, PilotReplies) {
    struct Case {
        const char* name;
        uint16_t station;
        uint8_t chase;
        uint8_t pilot_lamp;
        uint16_t speed;
        uint8_t state;
        uint8_t reply;
    };
    const Case cases[] = {
        {"at the wheel", 1, 0, 0, 5, 0, 33},
        {"at the wheel, in the chase view", 1, 1, 0, 0, 0, 36},
        {"pilot knocked out", 2, 0, 2, 5, 0, 18},
        {"the boat moves", 3, 0, 0, 0xFFF0, 0, 2},
        {"the boat stands", 4, 0, 0, 0, 0, 36},
        {"a mission-ending message is pending", 2, 0, 0, 0, 2, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::ds_station.set(c.station);
        kn::ds_chase_on.set(c.chase);
        kn::ds_lamp_pilot.set(c.pilot_lamp);
        kn::ds_speed.set(c.speed);
        kn::ds_message_state.set(c.state);
        kn::ds_reply.set(77);
        kn::pilot_command_reply();
        EXPECT_EQ(kn::ds_reply.get(), c.reply);
        EXPECT_EQ(kn::ds_message_state.get(), c.state == 2 ? 2 : 1);
    }
}

TEST_F(KeyCommands, FasterAndSlower) {
    struct Case {
        const char* name;
        uint8_t key;  // 8 faster, 7 slower
        uint16_t station;
        uint16_t speed;
        uint8_t ordered, limit_1, limit_2;
        uint8_t state;
        uint8_t ordered_after, reply;
        const char* message;
    };
    const Case cases[] = {
        {"faster from a standing boat", 8, 2, 0, 8, 59, 59, 0, 23, 2, "M28"},
        {"faster past engine 1's limit", 8, 2, 0, 8, 20, 59, 0, 20, 50, "M28"},
        {"faster past engine 2's limit only", 8, 2, 0, 20, 59, 30, 0, 30, 2, "M28"},
        {"faster, moving, past the limit", 8, 3, 7, 50, 59, 103, 0, 59, 50, "M28"},
        {"faster, moving", 8, 3, 7, 8, 59, 59, 0, 23, 2, "M28"},
        {"faster at the wheel", 8, 1, 0, 8, 59, 59, 0, 23, 33, "M28"},
        {"faster wraps in 8 bits", 8, 1, 0, 250, 255, 255, 0, 9, 33, "M28"},
        {"faster with an ending message", 8, 2, 0, 8, 20, 59, 2, 20, 50, "M7"},
        {"slower", 7, 2, 5, 30, 59, 59, 0, 15, 2, "M48"},
        {"slower from 24", 7, 1, 0, 24, 59, 59, 0, 9, 33, "M48"},
        {"slower from 23 is idle", 7, 2, 5, 23, 59, 59, 0, 8, 36, "M48"},
        {"slower from 143 is idle", 7, 1, 0, 143, 59, 59, 0, 8, 36, "M48"},
        {"slower from 142", 7, 2, 0, 142, 59, 59, 0, 127, 36, "M48"},
        {"slower to idle with an ending message", 7, 2, 0, 20, 59, 59, 2, 8, 36, "M7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_speed.set(c.speed);
        kn::ds_ordered_speed.set(c.ordered);
        kn::ds_wr8(kn::ds_throttle_limits.off, c.limit_1);
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_throttle_limits.off + 1), c.limit_2);
        if (c.state == 2) {
            kn::show_message(7);
            kn::ds_reply.set(2);
        }
        press(fkey(c.key));
        EXPECT_EQ(kn::ds_ordered_speed.get(), c.ordered_after);
        EXPECT_EQ(kn::ds_reply.get(), c.reply);
        EXPECT_EQ(shown(), c.message);
    }
}

TEST_F(KeyCommands, ReturnToBase) {
    struct Case {
        const char* name;
        uint16_t station;
        uint8_t flooding, d506, d508, d507, d509;
        bool returned;
    };
    const Case cases[] = {
        {"afloat and running", 1, 15, 0, 0, 0, 0, false},
        {"flooded", 2, 16, 0, 0, 0, 0, true},
        {"both engines knocked out", 3, 0, 0x82, 0x06, 0x02, 0x0A, true},
        {"one engine knocked out", 4, 0, 0x02, 0x02, 0x02, 0x01, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_flooding.set(c.flooding);
        kn::ds_lamp_pair_D506.set(c.d506);
        kn::ds_lamp_pair_D508.set(c.d508);
        kn::ds_lamp_pair_D507.set(c.d507);
        kn::ds_lamp_pair_D509.set(c.d509);
        kn::ds_end_reason.set(3);
        kn::ds_mission_returns.set(0x0009);
        press('\t');
        EXPECT_EQ(shown(), "M7");
        EXPECT_EQ(kn::ds_message_state.get(), 2);
        EXPECT_EQ(kn::ds_message_delay.get(), 6);
        EXPECT_EQ(kn::ds_end_reason.get(), c.returned ? 2 : 3);
        EXPECT_EQ(kn::ds_mission_returns.get(), c.returned ? 0x0010 : 0x0009);
    }
    // Messages in the next 6 steps are ignored.
    kn::message_sequencer();
    kn::show_message(28);
    EXPECT_EQ(shown(), "M7");
    // Not at the full-screen stations.
    SetUp();
    kn::ds_station.set(5);
    press('\t');
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(kn::ds_message_state.get(), 0);
}

// Visible-list entries for the identification.
struct Entry {
    uint8_t column;
    uint8_t fraction;
    uint16_t object_x2;
    uint8_t type;
    uint8_t distance_class;
};

void plant_visible(uint16_t first, const std::vector<Entry>& entries) {
    kn::ds_visible_first.set(first);
    kn::ds_visible_count.set(static_cast<uint16_t>(entries.size()));
    for (uint16_t e = 0; e < entries.size(); ++e) {
        const Entry& x = entries[e];
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_visible_column.off + e), x.column);
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_visible_sector.off + e), x.fraction);
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_visible_objects.off + 2 * e), x.object_x2);
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_visible_distance.off + 2 * e), static_cast<uint16_t>(x.distance_class << 8 | 0x55));
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_object_type.off + x.object_x2), static_cast<uint16_t>(0x0300 | x.type));
    }
}

TEST_F(KeyCommands, IdentifyScansTheCentreOfTheView) {
    struct Case {
        const char* name;
        uint16_t station;
        uint16_t look;
        uint16_t first;
        std::vector<Entry> entries;  // scanned from the last down to `first`
        uint16_t identified;
        uint16_t result;
    };
    const Case cases[] = {
        {"an enemy at the centre", 2, 1, 1, {{0, 0, 0, 0, 0}, {76, 3, 80, 10, 1}}, 80, 80},
        {"a candidate, then an enemy nearer the start", 2, 1, 1,
         {{0, 0, 0, 0, 0}, {76, 0, 100, 12, 1}, {70, 0, 90, 45, 1}, {60, 0, 94, 12, 1}}, 100, 100},
        {"type 57 stops at the candidate", 3, 1, 1,
         {{0, 0, 0, 0, 0}, {76, 0, 100, 12, 1}, {70, 0, 92, 57, 1}, {71, 0, 90, 45, 2}}, 90, 92},
        {"type 57 before any candidate", 3, 1, 1, {{0, 0, 0, 0, 0}, {76, 0, 100, 12, 1}, {70, 0, 92, 57, 1}}, 0, 92},
        {"the crew's own objects and far objects are skipped", 4, 1, 1,
         {{0, 0, 0, 0, 0}, {76, 0, 70, 10, 1}, {77, 0, 80, 10, 0}, {76, 0, 82, 58, 1}}, 0, 70},
        {"type 60 needs neither", 4, 1, 1, {{0, 0, 0, 0, 0}, {76, 0, 50, 60, 0}}, 50, 50},
        {"the first candidate is kept", 4, 1, 1,
         {{0, 0, 0, 0, 0}, {76, 0, 96, 41, 1}, {76, 0, 98, 56, 1}}, 98, 96},
        {"the window edges: columns 68 and 83", 2, 1, 1,
         {{0, 0, 0, 0, 0}, {67, 0, 80, 10, 1}, {84, 0, 82, 10, 1}, {83, 7, 84, 10, 1}}, 84, 84},
        {"a fraction past 7 leaves the window", 2, 1, 1, {{0, 0, 0, 0, 0}, {83, 8, 84, 10, 1}}, 0, PASS_WORD},
        {"the entries before the first are not scanned", 2, 1, 1, {{76, 0, 80, 10, 1}}, 0, PASS_WORD},
        {"the chase view scans entry 0", 2, 1, 0, {{76, 0, 80, 10, 1}}, 80, 80},
        {"the pilot looking right", 1, 2, 1, {{0, 0, 0, 0, 0}, {76, 0, 80, 10, 1}, {36, 0, 82, 10, 1}}, 82, 82},
        {"the pilot looking left", 1, 0, 1, {{0, 0, 0, 0, 0}, {76, 0, 80, 10, 1}, {116, 0, 82, 10, 1}}, 82, 82},
        {"looking right counts only at the pilot station", 2, 2, 1, {{0, 0, 0, 0, 0}, {36, 0, 82, 10, 1}}, 0, PASS_WORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_pilot_look.set(c.look);
        kn::ds_identified.set(0x77);
        plant_visible(c.first, c.entries);
        EXPECT_EQ(press(fkey(9)), c.result);
        EXPECT_EQ(kn::ds_identified.get(), c.identified);
        EXPECT_EQ(shown(), "M4");
        EXPECT_EQ(kn::ds_reply.get(), 5);
    }
}

TEST_F(KeyCommands, FKeysAtFullScreenStationsGoToTheControls) {
    for (uint16_t station : {5, 6, 7, 8}) {
        SCOPED_TRACE(station);
        kn::ds_station.set(station);
        kn::ds_fire_at_will.set(0);
        press(fkey(10));
        press(fkey(5));
        EXPECT_EQ(kn::ds_fire_at_will.get(), 0);
        EXPECT_EQ(shown(), "");
    }
}

TEST_F(KeyCommandsDeathTest, AnOffsetThatIsNoHandlerIsFatal) {
    kit::plant_cs(kn::cs_tables_seg, static_cast<uint16_t>(kn::cs_key_handlers.off + 2 * 'q'), {0x34, 0x12});
    EXPECT_FATAL(press('q'), "key_dispatch: 0919:1234 is not a key handler");
    kit::plant_ds_word(static_cast<uint16_t>(kn::ds_fkey_handlers.off + 2 * 3), 0x0000);
    EXPECT_FATAL(press(fkey(4)), "key_dispatch: 0919:0000 is not a key handler");
    EXPECT_FATAL(kn::key_handler_run(0x0931, PASS_WORD), "key_dispatch: 0919:0931 is not a key handler");
}

TEST_F(KeyCommands, TimeCompressionCyclesAndLeavesItsFlag) {
    const uint16_t flag = static_cast<uint16_t>(kn::ds_world_a + kn::ds_rd16(kn::ds_world_a));
    kn::ds_wr8(flag, 0x41);
    kn::ds_time_compression.set(0);
    const std::pair<uint8_t, const char*> steps[] = {{1, "M45"}, {2, "M46"}, {0, "M44"}, {1, "M45"}};
    for (const auto& [t, message] : steps) {
        press('+');
        EXPECT_EQ(kn::ds_time_compression.get(), t);
        EXPECT_EQ(shown(), message);
        EXPECT_EQ(kn::ds_rd8(flag), 0x61);  // set by the first press and never cleared
    }
    kn::ds_station.set(5);
    press('+');
    EXPECT_EQ(kn::ds_time_compression.get(), 1);
}

TEST_F(KeyCommands, PanelSwitchesAndEngines) {
    // A switch without a lamp answers 255 and changes its switch byte.
    EXPECT_EQ(kn::panel_switch_toggle(0x04), 255);
    EXPECT_EQ(kn::ds_switches.byte(3) & 1, 1);
    // Engine 1's switch, off (bit 0 set), is toggled on: from state 0 or running (1) it starts
    // (127); in a start or stop sequence the count turns round (NOT of its high bits); with its
    // lamp at 3 it starts too, at 1 or 2 nothing changes.
    struct Case {
        uint8_t lamp, state, state_after;
    };
    const Case cases[] = {{0, 0, 127}, {0, 0x81, 0x7F}, {3, 0, 127}, {1, 0, 0}, {2, 0x81, 0x81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lamp);
        kn::ds_wr8(kn::ds_switch_engine_1.off, 1);  // toggled to 0 by engine_switch
        kn::ds_lamp_engine_1.set(c.lamp);
        kn::ds_wr8(kn::ds_engine_state.off, c.state);
        kn::engine_switch(0);
        EXPECT_EQ(kn::ds_engine_state.byte(0), c.state_after);
    }
}

TEST_F(KeyCommands, PanelSwitchOneAtThePilotStationStartsTheEnginesThatAreOff) {
    struct Case {
        uint8_t main, engine_1, engine_2;
        uint16_t result;
        uint8_t state_1, state_2;
    };
    // The main switch is toggled first (record 0Ch drives switch 0); bit 0 set after it lets the
    // engines whose switches are off (bit 0 set) start.
    const Case cases[] = {
        {0, 1, 0, 0, 127, 0},           // main now set: engine 1 off, started
        {0, 1, 1, 1, 127, 127},         // both off: both started, the pass word 1
        {0, 0, 0, PASS_WORD, 0, 0},     // both on already
        {1, 1, 1, PASS_WORD, 0, 0},     // main now clear: nothing
    };
    for (const Case& c : cases) {
        SetUp();
        kn::ds_station.set(1);
        kn::ds_switch_main.set(c.main);
        kn::ds_wr8(kn::ds_switch_engine_1.off, c.engine_1);
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_switch_engine_1.off + 1), c.engine_2);
        kit::plant_ds(kn::ds_engine_state.off, {0, 0});
        EXPECT_EQ(press(fkey(1)), c.result);
        EXPECT_EQ(kn::ds_switch_main.get() & 1, c.main ^ 1);
        EXPECT_EQ(kn::ds_engine_state.byte(0), c.state_1);
        EXPECT_EQ(kn::ds_engine_state.byte(1), c.state_2);
    }
}

TEST_F(KeyCommands, ReverseCourse) {
    kn::ds_route_direction.set(1);
    press(fkey(4));
    EXPECT_EQ(kn::ds_route_direction.get(), 0);
    EXPECT_EQ(shown(), "M30");
}

// F1 and F2 at the wheel read the main switch one way: bit 0 set is off. F1 toggles it and, when
// it is off after that, switches on every engine whose switch is off; F2 switches the engines only
// while it is off, each engine with a reserve and its lamp pair whole. An engine switched from off
// (0) or running (1) starts (127) when its switch is now on and stops (128) when it is now off.
TEST_F(KeyCommands, PilotPanelKeysReadTheMainSwitchOneWay) {
    struct Case {
        const char* name;
        int key;
        uint8_t main;
        uint8_t switch_1, switch_2;  // the engines' switches, bit 0 set = off
        uint8_t state_1, state_2;    // 0 stopped, 1 running
        uint16_t reserve_2;
        uint8_t pair_2;              // engine 2's lamp pair DS:D509: lamp 7, which engine 1's switch
                                     // sets as well unless it is locked
        uint16_t result;
        uint8_t main_after, switch_1_after, switch_2_after, state_1_after, state_2_after;
    };
    const Case cases[] = {
        {"F1 turns the main switch off: stopped engines start", 1, 0, 1, 1, 0, 0, 9, 0, 1, 1, 0, 0, 127, 127},
        {"F1 turns it off: running engines, switches on, stay", 1, 0, 0, 0, 1, 1, 9, 0, PASS_WORD, 1, 0, 0, 1, 1},
        {"F1 turns it off: only the engine whose switch is off", 1, 0, 1, 0, 0, 1, 9, 0, 0, 1, 0, 0, 127, 1},
        {"F1 turns it on: stopped engines stay", 1, 1, 1, 1, 0, 0, 9, 0, PASS_WORD, 0, 1, 1, 0, 0},
        {"F1 turns it on: running engines stay", 1, 1, 0, 0, 1, 1, 9, 0, PASS_WORD, 0, 0, 0, 1, 1},
        {"F2 with the main switch off: stopped engines start", 2, 1, 1, 1, 0, 0, 9, 0, PASS_WORD, 1, 0, 0, 127, 127},
        {"F2 with the main switch off: running engines stop", 2, 1, 0, 0, 1, 1, 9, 0, PASS_WORD, 1, 1, 1, 128, 128},
        {"F2 with it off: engine 2's reserve empty", 2, 1, 1, 1, 0, 0, 0, 0, PASS_WORD, 1, 0, 1, 127, 0},
        {"F2 with it off: engine 2's pair knocked out (locked)", 2, 1, 0, 0, 1, 1, 9, 0x06, PASS_WORD, 1, 1, 0, 128, 1},
        {"F2 with the main switch on: stopped engines stay", 2, 0, 1, 1, 0, 0, 9, 0, PASS_WORD, 0, 1, 1, 0, 0},
        {"F2 with the main switch on: running engines stay", 2, 0, 0, 0, 1, 1, 9, 0, PASS_WORD, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_station.set(1);
        kn::ds_switch_main.set(c.main);
        kit::plant_ds(kn::ds_switch_engine_1.off, {c.switch_1, c.switch_2});
        kit::plant_ds(kn::ds_engine_state.off, {c.state_1, c.state_2});
        kn::ds_engine_reserve_1.set(9);
        kn::ds_engine_reserve_2.set(c.reserve_2);
        kn::ds_lamp_pair_D509.set(c.pair_2);
        EXPECT_EQ(press(fkey(c.key)), c.result);
        EXPECT_EQ(kn::ds_switch_main.get(), c.main_after);
        EXPECT_EQ(kit::read_ds(kn::ds_switch_engine_1.off, 2), (kit::Bytes{c.switch_1_after, c.switch_2_after}));
        EXPECT_EQ(kit::read_ds(kn::ds_engine_state.off, 2), (kit::Bytes{c.state_1_after, c.state_2_after}));
    }
}

// The switch a switch record drives, as the kit plants the records.
uint8_t switch_of(uint16_t record) { return kit::SWITCH_OF_RECORD[record / 2]; }

// F1, F2 and F3 at each station toggle the switches of their records and no other; F3 at a gun
// toggles record 04h as well when its first toggle's lamp answer has the low byte 1 (a lamp
// record of the toggle operation, 80h + lamp, on a lamp at state 1 that does not blink).
TEST_F(KeyCommands, PanelKeysToggleTheirStationsSwitches) {
    struct Case {
        const char* name;
        int key;
        uint16_t station;
        uint16_t answer_one = 0;  // a record whose lamp answer is made 1, 0 none
        std::vector<uint16_t> records;
    };
    const Case cases[] = {
        {"F1 at the bow", 1, 2, 0, {0x12}},
        {"F1 at the midship gun", 1, 3, 0, {0x10}},
        {"F1 at the stern", 1, 4, 0, {0x1C}},
        {"F2 at the bow: two switches", 2, 2, 0, {0x16, 0x14}},
        {"F2 at the midship gun", 2, 3, 0, {0x0E}},
        {"F2 at the stern", 2, 4, 0, {0x1A}},
        {"F3 at the wheel", 3, 1, 0, {0x04}},
        {"F3 at the bow", 3, 2, 0, {0x02}},
        {"F3 at the midship gun", 3, 3, 0, {0x06}},
        {"F3 at the stern", 3, 4, 0, {0x18}},
        {"F3 at the bow, answer 1", 3, 2, 0x02, {0x02, 0x04}},
        {"F3 at the midship gun, answer 1", 3, 3, 0x06, {0x06, 0x04}},
        {"F3 at the stern, answer 1", 3, 4, 0x18, {0x18, 0x04}},
        {"F3 at the stern, another record's answer 1", 3, 4, 0x02, {0x18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_station.set(c.station);
        const kit::Bytes before = {0x11, 0x10, 0x09, 0x08, 0x41, 0x40, 0x21, 0x20, 0x11,
                                   0x10, 0x09, 0x08, 0x41, 0x40, 0x21, 0x20, 0x11};
        kit::plant_ds(kn::ds_switches.off, before);
        if (c.answer_one != 0) {
            const uint8_t lamp = kit::LAMP_OF_RECORD[c.answer_one / 2];
            kit::plant_cs(kn::cs_tables_seg, static_cast<uint16_t>(kn::cs_switch_records.off + c.answer_one + 1),
                          {static_cast<uint8_t>(0x80 | lamp)});
            kn::ds_lamps.set_byte(lamp, 0x01);
        }
        EXPECT_EQ(press(fkey(c.key)), PASS_WORD);
        kit::Bytes want = before;
        for (uint16_t r : c.records) want[switch_of(r)] ^= 1;
        EXPECT_EQ(kit::read_ds(kn::ds_switches.off, 17), want);
    }
}

// Minus cycles the control-rate switch (switch 12) through its positions 0, 1, 2 and back to 0
// (3 as 2), at the crew stations only; a locked switch stays.
TEST_F(KeyCommands, MinusStepsTheControlRateSwitch) {
    struct Case {
        uint16_t station;
        uint8_t before, after;
    };
    const Case cases[] = {{1, 0x10, 0x11}, {2, 0x21, 0x22}, {3, 0x42, 0x40}, {4, 0x0B, 0x08},
                          {1, 0x16, 0x16}, {5, 0x10, 0x10}, {8, 0x11, 0x11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "station " << c.station << " byte " << int(c.before));
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_switch_control_rate.set(c.before);
        EXPECT_EQ(press('-'), PASS_WORD);
        EXPECT_EQ(kn::ds_switch_control_rate.get(), c.after);
        kit::Bytes others = kit::read_ds(kn::ds_switches.off, 17);
        others[12] = 0;
        EXPECT_EQ(others, kit::Bytes(17, 0));
    }
}

// A switch record flips its switch's bit 0 and sets its lamps: a one-lamp record its lamp to 3
// when the switch is now off (bit 0 set) and 0 when on; a two-lamp record its lamp likewise and
// the next lamp the other way round; a record without a lamp answers 255. The lamps here are the
// stern's, so that at the wheel none is drawn and each answers its new state in the high byte.
TEST_F(KeyCommands, PanelSwitchToggleSetsItsLamps) {
    struct Case {
        const char* name;
        uint16_t record;
        uint8_t switch_before;
        uint16_t result;
        std::vector<std::pair<uint8_t, uint8_t>> lamps;  // lamp, its byte after
    };
    // Record 08h: switch 1, lamps 6 and 7; record 10h: switch 8, lamp 25; record 04h: switch 3.
    const Case cases[] = {
        {"two lamps, the switch turned off", 0x08, 0x10, 0x0000, {{6, 0x0B}, {7, 0x08}}},
        {"two lamps, the switch turned on", 0x08, 0x11, 0x0300, {{6, 0x08}, {7, 0x0B}}},
        {"one lamp, turned off", 0x10, 0x10, 0x0300, {{25, 0x0B}}},
        {"one lamp, turned on", 0x10, 0x11, 0x0000, {{25, 0x08}}},
        {"no lamp", 0x04, 0x10, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0x09));  // the stern's, state 1
        const uint8_t sw = switch_of(c.record);
        kn::ds_switches.set_byte(sw, c.switch_before);
        EXPECT_EQ(kn::panel_switch_toggle(c.record), c.result);
        EXPECT_EQ(kn::ds_switches.byte(sw), c.switch_before ^ 1);
        kit::Bytes want(30, 0x09);
        for (const auto& [lamp, byte] : c.lamps) want[lamp] = byte;
        EXPECT_EQ(kit::read_ds(kn::ds_lamps.off, 30), want);
    }
}

// F4 turns the crew pilot round: the direction along the route flips and, from the current
// point, either the route goes on to the next point the new way (and the pilot answers when there
// is one), or, on a point whose link byte is negative (a fork, a jump back, no such point), the
// pilot heads back for the previous point. A river in cell 90 (origin x 5120, z 5120), tile 1:
// points 0-4 at x byte 64, z bytes 20, 40, 60, 80, 100; point 1 a fork, point 3 a jump back.
TEST_F(KeyCommands, ReverseCourseTurnsThePilotAlongTheRoute) {
    constexpr uint16_t CELL = 90;
    constexpr uint16_t ORIGIN = 5120;
    kit::KitTile river;
    river.route = {{0, 64, 20}, {0x83, 64, 40}, {0, 64, 60}, {0xFE, 64, 80}, {0, 64, 100}};
    struct Case {
        const char* name;
        uint8_t direction, point, previous;
        uint8_t direction_after, point_after, previous_after, link_after;
        uint8_t target_z;  // the z byte of the point the pilot heads for
        uint8_t reply;     // 36: the pilot's answer (the boat stands), 0 none
    };
    const Case cases[] = {
        {"on toward higher numbers: the next point, a jump back, answers", 1, 2, 1, 0, 3, 2, 0, 80, 36},
        {"on toward lower numbers: the fork before, answers", 0, 2, 3, 1, 1, 2, 0, 40, 36},
        {"past the last point: no point, no answer", 1, 4, 3, 0, 5, 4, 0, 0, 0},
        {"on the fork: back to the previous point", 0, 1, 2, 1, 1, 1, 0x83, 60, 0},
        {"on the jump back: back to the previous point", 1, 3, 4, 0, 3, 3, 0xFE, 100, 0},
        {"on no point: back to the previous point", 0, 9, 0, 1, 9, 9, 0xFF, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kit::plant_terrain_tables();
        kit::plant_route_tables();
        kit::plant_tile_block({kit::KitTile{}, river}, 0x6000);
        kit::fill_cell_map(0);
        kn::ds_cell_map.set(CELL, 1);
        kn::ds_station.set(2);
        kn::ds_route_mode.set(2);
        kn::ds_route_direction.set(c.direction);
        kn::ds_route_point.set(c.point);
        kn::ds_route_previous.set(c.previous);
        kn::ds_route_link.set(0);
        kn::ds_route_cell.set(CELL);
        kn::ds_route_target.set(0x12345678);
        EXPECT_EQ(press(fkey(4)), PASS_WORD);
        EXPECT_EQ(shown(), "M30");
        EXPECT_EQ(kn::ds_route_direction.get(), c.direction_after);
        EXPECT_EQ(kn::ds_route_point.get(), c.point_after);
        EXPECT_EQ(kn::ds_route_previous.get(), c.previous_after);
        EXPECT_EQ(kn::ds_route_link.get(), c.link_after);
        EXPECT_EQ(kn::ds_route_mode.get(), 1);
        EXPECT_EQ(kn::ds_route_cell.get(), CELL);
        if (c.target_z != 0) {
            EXPECT_EQ(kn::ds_route_target_x.get(), ORIGIN + 8 * 64);
            EXPECT_EQ(kn::ds_route_target_z.get(), ORIGIN + 8 * c.target_z);
        }
        EXPECT_EQ(kn::ds_reply.get(), c.reply);
        EXPECT_EQ(kn::ds_message_state.get(), 1);
    }
}

}  // namespace
