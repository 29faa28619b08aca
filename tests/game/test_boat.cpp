// The boat model: view pitch and wave bob, daylight and the mission clock, the engines and their
// thrust, the move over the map with its bounds and the water marks, the figure transfer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/boat.h"
#include "game/messages.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "host/host.h"
#include "kit/boat.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "kit/terrain.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"

namespace {

constexpr int VGA = 19;
constexpr uint16_t PAGE0 = 0xA000;

// A cleared machine with the angle tables: the boat's routines read nothing else unless a test
// plants it.
class Boat : public ::testing::Test {
protected:
    void SetUp() override {
        kit::fresh_terrain();
        kn::ds_station.set(1);
        kn::ds_bob_timers.set_byte(0, 200);
        kn::ds_bob_timers.set_byte(1, 200);
    }
};

// ---- View pitch and wave bob.

TEST_F(Boat, PitchImpulseDecaysByFourAndIsClampedToTwentyFour) {
    kn::ds_view_bob.set(10);
    std::vector<int16_t> seen;
    for (int i = 0; i < 3; ++i) {
        kn::camera_pitch_bob();
        seen.push_back(kn::ds_view_bob.gets());
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{6, 2, 0}));
    EXPECT_EQ(kn::ds_view_pitch.get(), 128);

    kn::ds_view_bob.set(static_cast<uint16_t>(-30));
    kn::camera_pitch_bob();
    EXPECT_EQ(kn::ds_view_bob.gets(), -24);
    EXPECT_EQ(kn::ds_view_pitch.get(), 176);  // (128 + 48) AND F8h

    kn::ds_view_bob.set(7);  // 3: (128 - 6) AND F8h = 120
    kn::camera_pitch_bob();
    EXPECT_EQ(kn::ds_view_pitch.get(), 120);
}

TEST_F(Boat, PitchRowFromTheBobAndTheGunElevation) {
    struct Case {
        uint16_t station;
        uint16_t position;
        uint8_t elevation;  // of the station's gun
        uint8_t row;
    };
    // Level view (pitch 128): at the pilot station f = high byte; at a gun f + elevation - 128.
    const Case cases[] = {
        {1, 0x8000, 0, 128 / 8 + 67},
        {1, 0x0000, 0, 1 + 67},           // below 8: 8
        {2, 0x1000, 0x20, 1 + 67},        // 16 + 32 - 128 < 0: 8
        {3, 0xF000, 200, 312 / 8 + 67},   // midship
        {4, 0x9000, 0x90, 160 / 8 + 67},  // stern
    };
    for (const Case& c : cases) {
        kn::ds_station.set(c.station);
        kn::ds_view_bob.set(0);
        kn::ds_bob_rate.set(0);
        kn::ds_bob_position.set(c.position);
        kit::plant_ds(kn::ds_gun_elevation.off, {0, 0, 0});
        const uint8_t gun = c.station == 2 ? 1 : c.station == 3 ? 0 : 2;
        kn::ds_gun_elevation.set_byte(gun, c.elevation);
        kn::camera_pitch_bob();
        EXPECT_EQ(kn::ds_pitch_row.get(), c.row) << "station " << c.station;
    }
}

TEST_F(Boat, BobPhasesTakeLengthAndAmplitudeFromTheMaskedRandomByte) {
    kit::plant_bob_masks({0, 0, 0x0F1F, 0x00E3});
    kn::ds_sea_state.set(2);
    kn::ds_random_bytes.set_byte(2, 0x21);  // w = 0F1Fh AND 2121h = 0101h
    kn::ds_speed_eighth.set(2);
    kn::ds_bob_position.set(0x8000);
    kn::ds_bob_rate.set(3);
    kn::ds_bob_phase.set(1);
    kn::ds_bob_timers.set_byte(0, 1);
    kn::camera_pitch_bob();
    // Length 01h - 3 x 2 + 29 = 24; amplitude 2 + (01h rotated left twice = 4) + 1 = 7, phase 2 down.
    EXPECT_EQ(kn::ds_bob_phase.get(), 2);
    EXPECT_EQ(kn::ds_bob_timers.byte(0), 24);
    EXPECT_EQ(kn::ds_bob_timers.byte(1), 24);
    EXPECT_EQ(static_cast<int8_t>(kn::ds_bob_rate.get()), -7);
    EXPECT_EQ(kn::ds_bob_position.get(), 0x8000 + 3 * 128);

    // Phase 2 runs its 24 steps, then phase 3 the same length with the velocity turned round.
    for (int i = 0; i < 23; ++i) kn::camera_pitch_bob();
    EXPECT_EQ(kn::ds_bob_phase.get(), 2);
    kn::camera_pitch_bob();
    EXPECT_EQ(kn::ds_bob_phase.get(), 3);
    EXPECT_EQ(kn::ds_bob_timers.byte(0), 24);
    EXPECT_EQ(static_cast<int8_t>(kn::ds_bob_rate.get()), 7);
    EXPECT_EQ(kn::ds_bob_position.get(), 0x8000 + 3 * 128 - 24 * 7 * 128);

    // Sea state 3: 00E3h with FFh gives length E3h + 29 = 0 (8 bits), taken as 1; phase 0 rises.
    kn::ds_sea_state.set(3);
    kn::ds_random_bytes.set_byte(2, 0xFF);
    kn::ds_speed_eighth.set(0);
    kn::ds_bob_timers.set_byte(0, 1);
    kn::camera_pitch_bob();
    EXPECT_EQ(kn::ds_bob_phase.get(), 0);
    EXPECT_EQ(kn::ds_bob_timers.byte(0), 1);
    EXPECT_EQ(kn::ds_bob_rate.get(), 1);
}

TEST_F(Boat, BobPassingTheEndsCutsThePhaseShort) {
    kn::ds_bob_phase.set(0);
    kn::ds_bob_timers.set_byte(0, 30);
    kn::ds_bob_timers.set_byte(1, 50);
    kn::ds_bob_position.set(0xF000);
    kn::ds_bob_rate.set(40);  // + 5120 passes 65535
    kn::camera_pitch_bob();
    EXPECT_EQ(kn::ds_bob_position.get(), 0xF000);
    EXPECT_EQ(kn::ds_bob_phase.get(), 1);                 // the phase ended in this step
    EXPECT_EQ(kn::ds_bob_timers.byte(0), 20);             // the shortened length, 50 - 30
    EXPECT_EQ(static_cast<int8_t>(kn::ds_bob_rate.get()), -40);

    kn::ds_bob_phase.set(2);
    kn::ds_bob_timers.set_byte(0, 30);
    kn::ds_bob_position.set(128 * 40);  // - 5120 reaches exactly 0: passes
    kn::ds_bob_rate.set(static_cast<uint8_t>(-40));
    kn::camera_pitch_bob();
    EXPECT_EQ(kn::ds_bob_position.get(), 128 * 40);
    EXPECT_EQ(kn::ds_bob_phase.get(), 3);
}

// ---- Daylight.

TEST_F(Boat, DaylightPhasesFromTheClock) {
    kit::plant_daylight_colours();
    struct Case {
        uint8_t hours;  // BCD
        uint8_t minutes;
        uint8_t daylight;
        uint8_t twilight;
    };
    const Case cases[] = {
        {0x00, 0, 0, 0},  {0x05, 59, 0, 0}, {0x05, 60, 0, 0},  // 05:59 -> 06:00 still night
        {0x06, 0, 0, 1},  {0x06, 3, 0, 1},  {0x06, 4, 0, 2},  {0x06, 6, 0, 2},  {0x06, 7, 1, 0},
        {0x09, 30, 1, 0}, {0x10, 0, 1, 0},  {0x19, 54, 1, 0}, {0x19, 55, 0, 2}, {0x19, 57, 0, 2},
        {0x19, 58, 0, 1}, {0x19, 60, 0, 1},  // 19:59 -> 20:00: twilight 1 until 20:01
        {0x20, 0, 0, 0},  {0x20, 1, 0, 0},  {0x23, 59, 0, 0},
    };
    for (const Case& c : cases) {
        kn::ds_video_mode.set(VGA);
        kn::ds_daylight.set(0xFF);
        kn::ds_cells_index.set(0x0042);
        kn::ds_clock_hours.set(c.hours);
        kn::ds_clock_minutes.set(c.minutes);
        kn::time_of_day();
        SCOPED_TRACE(testing::Message() << std::hex << int(c.hours) << ":" << std::dec << int(c.minutes));
        EXPECT_EQ(kn::ds_daylight.get(), c.daylight);
        EXPECT_EQ(kn::ds_twilight.get(), c.twilight);
        EXPECT_EQ(kn::ds_cells_index.get(), 0xFFFF);
        const int phase = c.daylight ? 0 : 1 + c.twilight;  // day, night, twilight 1, twilight 2
        for (uint16_t k = 0; k < 4; ++k)
            EXPECT_EQ(kn::ds_sky_colours.get(k), kit::daylight_colour(4 * phase + k)) << k;
    }
}

TEST_F(Boat, DaylightChangeSetsTheCardsMasksAndColoursOnlyWhenItChanges) {
    kit::plant_daylight_colours();
    struct Case {
        uint16_t mode;
        uint8_t mask_low;
        uint8_t mask_high;
        int colour_base;
    };
    const Case cases[] = {{19, 0x18, 0x10, 0}, {4, 0x01, 0x01, 16}, {13, 0x08, 0x04, 0}, {9, 0x08, 0x04, 0}};
    for (const Case& c : cases) {
        kn::ds_video_mode.set(c.mode);
        kn::ds_daylight.set(1);
        kn::ds_twilight.set(0);
        kn::ds_clock_hours.set(0x19);
        kn::ds_clock_minutes.set(56);  // twilight 2: entry 12
        kn::time_of_day();
        EXPECT_EQ(kn::ds_colour_alternation.get(0), c.mask_low) << c.mode;
        EXPECT_EQ(kn::ds_colour_alternation.get(1), c.mask_high) << c.mode;
        EXPECT_EQ(kn::ds_sky_colours.get(0), kit::daylight_colour(c.colour_base + 12)) << c.mode;
    }
    // Unchanged: nothing is touched.
    kn::ds_cells_index.set(0x0042);
    kn::ds_sky_colours.set(0, 0x99);
    kn::time_of_day();
    EXPECT_EQ(kn::ds_cells_index.get(), 0x0042);
    EXPECT_EQ(kn::ds_sky_colours.get(0), 0x99);
}

// ---- The mission clock, with the message line.

class MissionClock : public ::testing::Test {
protected:
    void SetUp() override {
        pages_ = kit::mission_screen();
        kit::plant_daylight_colours();
        kn::text_set_colours(15, 0);
        kn::ds_video_mode.set(VGA);
        kn::ds_message_state.set(0);
        kn::ds_station.set(1);
        kn::ds_practice_mode.set(0);
        kn::ds_deadline_hour.set(0);
        kn::ds_deadline_minute.set(0);
        kn::ds_career_hours.set(0x0100);
        kn::ds_clock_steps.set(0);
        kn::ds_clock_seconds.set(0);
    }
    static std::string line() { return kit::text_at(VGA, PAGE0, kit::MESSAGE_ROW, 6, 3, 15); }
    static void at(uint8_t hours, uint8_t minutes) {
        kn::ds_clock_hours.set(hours);
        kn::ds_clock_minutes.set(minutes);
    }
    kit::GfxPages pages_;
};

TEST_F(MissionClock, AMinuteIsNineHundredStepsAndTheDeadlineComesOnce) {
    at(0x10, 0);
    kn::ds_deadline_hour.set(0x10);
    kn::ds_deadline_minute.set(1);
    for (int i = 0; i < 899; ++i) kn::mission_clock_tick();
    EXPECT_EQ(kn::ds_clock_minutes.get(), 0);
    EXPECT_EQ(kn::ds_clock_seconds.get(), 59);
    EXPECT_EQ(kn::ds_clock_steps.get(), 14);
    EXPECT_NE(line(), "M31");
    kn::mission_clock_tick();
    EXPECT_EQ(kn::ds_clock_minutes.get(), 1);
    EXPECT_EQ(kn::ds_clock_seconds.get(), 0);
    EXPECT_EQ(line(), "M31");
    EXPECT_EQ(kn::ds_daylight.get(), 1);  // the minute's change looked at the daylight

    kn::show_message(0);
    for (int i = 0; i < 900; ++i) kn::mission_clock_tick();
    EXPECT_EQ(kn::ds_clock_minutes.get(), 2);
    EXPECT_EQ(line(), "   ");
}

TEST_F(MissionClock, NoDeadlineAtMidnightWhenNoneIsSet) {
    at(0x23, 59);
    kn::ds_clock_seconds.set(59);
    kn::ds_clock_steps.set(14);
    kn::ds_mission_counters.set_word(2, 0x0099);
    kn::mission_clock_tick();
    EXPECT_EQ(kn::ds_clock_hours.get(), 0x00);  // 23h wraps to 00h
    EXPECT_EQ(kn::ds_clock_minutes.get(), 0);
    EXPECT_EQ(kn::ds_mission_counters.word(2), 0x0100);
    EXPECT_NE(line(), "M31");  // deadline 00:00 means none

    at(0x09, 59);
    kn::ds_clock_seconds.set(59);
    kn::ds_clock_steps.set(14);
    kn::mission_clock_tick();
    EXPECT_EQ(kn::ds_clock_hours.get(), 0x10);  // BCD
}

uint16_t g_ticks_seen = 0;
std::string g_line_at_first_tick;
void count_tick() {
    if (g_ticks_seen++ == 0) g_line_at_first_tick = kit::text_at(VGA, PAGE0, kit::MESSAGE_ROW, 6, 3, 15);
    kn::ds_tick_count.set(static_cast<uint16_t>(kn::ds_tick_count.get() + 1));
}

TEST_F(MissionClock, CareerHoursAtTwentyFourWaitBetweenTwoMessages) {
    kit::VirtualClock clock;
    g_ticks_seen = 0;
    g_line_at_first_tick.clear();
    kn::host_reset_clock();
    kn::host_set_timer(5041, count_tick);
    kn::ds_tick_count.set(0xFF00);  // the difference is taken in 16 bits
    kn::ds_career_hours.set(0x0324);
    at(0x08, 59);
    kn::ds_clock_seconds.set(59);
    kn::ds_clock_steps.set(14);
    kn::mission_clock_tick();
    kn::host_set_timer(0, nullptr);
    EXPECT_EQ(g_line_at_first_tick, "M19");
    EXPECT_EQ(line(), "M20");
    EXPECT_EQ(g_ticks_seen, 768);
    EXPECT_EQ(kn::ds_tick_count.get(), static_cast<uint16_t>(0xFF00 + 768));
    EXPECT_EQ(kn::ds_clock_hours.get(), 0x09);
}

TEST_F(MissionClock, EndMissionSetsStationNine) {
    kn::end_mission();
    EXPECT_EQ(kn::ds_station.get(), 9);
}

// ---- Engines.

struct EngineCase {
    const char* what;
    uint8_t state;
    uint8_t throttle;
    uint8_t jet;
    uint8_t angle;  // the engine's fixed angle
    uint8_t state_after;
    uint8_t throttle_after;
    int16_t forward;
    int16_t turn;
};

class Engine : public Boat {
protected:
    void SetUp() override {
        Boat::SetUp();
        kn::ds_station.set(2);  // no power scaling
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0));
        kn::ds_lamps.set_byte(4, 3);  // no damage drain
        kn::ds_lamps.set_byte(5, 3);
        kn::ds_random_bytes.set_byte(3, 1);  // no throttle drain
        kn::ds_engine_reserve_1.set(1000);
        kn::ds_engine_reserve_2.set(1000);
    }
    static uint32_t run(uint8_t n, uint8_t state, uint8_t throttle, uint8_t jet) {
        kn::ds_engine_state.set_byte(n, state);
        kn::ds_throttle.set_byte(n, throttle);
        kn::ds_jet_steering.set(jet);
        return kn::engine_thrust(n);
    }
    // Both engines running at throttle 25, the jet at `jet`, the boat going back at speed -40.
    static void both_engines_at_25(uint8_t jet) {
        kn::ds_detail.set_byte(0, 1);
        kit::plant_engine_angles(0, 0);
        kn::ds_engine_state.set_byte(0, 1);
        kn::ds_engine_state.set_byte(1, 1);
        kn::ds_throttle.set_byte(0, 25);
        kn::ds_throttle.set_byte(1, 25);
        kn::ds_jet_steering.set(jet);
        kn::ds_speed.set(static_cast<uint8_t>(-40));
    }
};

TEST_F(Engine, ThrustAndTurnAgainstTheSineTable) {
    // Throttle 25: v = 16, u = 2048; S(64) = FFFFh gives 2047, S(32) = B505h gives 1448.
    const EngineCase cases[] = {
        {"straight ahead", 1, 25, 64, 0, 1, 25, 2047, 0},
        {"jet at 32: turn positive", 1, 25, 32, 0, 1, 25, 1448, 1448},
        {"jet at 96: past 64 the turn is negated", 1, 25, 96, 0, 1, 25, 1448, -1448},
        {"the engine's angle adds to the jet", 1, 25, 64, 0xE0, 1, 25, 1448, 1448},
        {"astern: half the thrust, negative", 1, 25, 0xC0, 0, 1, 25, -1023, 0},
        {"angle 80h: no thrust, full turn negated", 1, 25, 0x80, 0, 1, 25, 0, -2047},
        {"throttle 9: nothing", 1, 9, 64, 0, 1, 9, 0, 0},
        {"throttle 3: below idle, nothing", 1, 3, 64, 0, 1, 3, 0, 0},
        {"off: throttle 0, astern bit cleared", 0, 20, 0xC0, 0, 0, 0, 0, 0},
        {"stopping from 128", 128, 20, 0xC0, 0, 130, 8 - 0, 0, 0},
        {"stopping from 254 is off", 254, 20, 64, 0, 0, 0, 0, 0},
        {"stopping from 255 is off", 255, 20, 64, 0, 0, 0, 0, 0},
        {"starting from 127 shows 1", 127, 20, 0xC0, 0, 125, 1, 0, 0},
        {"starting at 2 would reach 1; at 4 shows 8", 4, 20, 64, 0, 2, 8, 0, 0},
    };
    for (const EngineCase& c : cases) {
        kit::plant_engine_angles(c.angle, 0);
        const uint32_t r = run(0, c.state, c.throttle, c.jet);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kn::ds_engine_state.byte(0), c.state_after);
        EXPECT_EQ(kn::ds_throttle.byte(0), c.throttle_after);
        EXPECT_EQ(static_cast<int16_t>(r & 0xFFFF), c.forward);
        EXPECT_EQ(static_cast<int16_t>(r >> 16), c.turn);
        if (c.state != 1) {
            EXPECT_EQ(kn::ds_jet_steering.get() & 0x80, 0);
        }
    }
}

TEST_F(Engine, PowerLampOfThePilotStationScalesTheThrust) {
    kn::ds_station.set(1);
    kit::plant_engine_angles(0, 0);
    const struct {
        uint8_t lamp;
        int16_t forward;
        int16_t turn;
    } cases[] = {{3, 1448, -1448}, {2, 362, -362}, {1, 724, -724}, {0, 724, -724}};
    for (const auto& c : cases) {
        kn::ds_lamps.set_byte(9, c.lamp);  // lamp 8 + 1: the starboard engine's
        const uint32_t r = run(1, 1, 25, 96);
        EXPECT_EQ(static_cast<int16_t>(r & 0xFFFF), c.forward) << int(c.lamp);
        EXPECT_EQ(static_cast<int16_t>(r >> 16), c.turn) << int(c.lamp);
    }
}

TEST_F(Engine, AFullStopTakesSixtyFourSteps) {
    kn::ds_engine_state.set_byte(1, 128);
    std::vector<uint8_t> throttles;
    for (int i = 0; i < 64; ++i) {
        kn::engine_thrust(1);
        throttles.push_back(kn::ds_throttle.byte(1));
        if (i < 63) {
            ASSERT_NE(kn::ds_engine_state.byte(1), 0) << "step " << i + 1;
        }
    }
    EXPECT_EQ(kn::ds_engine_state.byte(1), 0);
    EXPECT_EQ(throttles.front(), 8);   // 130: 8 - 0
    EXPECT_EQ(throttles[62], 1);       // 254: 8 - 7
    EXPECT_EQ(throttles.back(), 0);
}

TEST_F(Engine, AFullStartTakesSixtyThreeSteps) {
    kn::ds_engine_state.set_byte(0, 127);
    std::vector<uint8_t> throttles;
    for (int i = 0; i < 62; ++i) {
        kn::engine_thrust(0);
        throttles.push_back(kn::ds_throttle.byte(0));
    }
    EXPECT_EQ(kn::ds_engine_state.byte(0), 3);
    EXPECT_EQ(throttles.front(), 1);  // 125: 8 - 7
    EXPECT_EQ(throttles.back(), 8);   // 3: 8 - 0
    kn::engine_thrust(0);
    EXPECT_EQ(kn::ds_engine_state.byte(0), 1);
    EXPECT_EQ(kn::ds_lamps.byte(1) & 3, 3);
}

TEST_F(Engine, ReservesDrainWithDamageAndThrottleAndRunDry) {
    // Damage: lamp 4 + n in state d takes 16d a step; state 3 takes nothing.
    kn::ds_lamps.set_byte(4, 2);
    kn::ds_engine_reserve_1.set(100);
    run(0, 0, 0, 64);
    EXPECT_EQ(kn::ds_engine_reserve_1.get(), 68);

    // The throttle's drain when the random byte's low five bits are 0: T >> 2.
    kn::ds_lamps.set_byte(5, 3);
    kn::ds_random_bytes.set_byte(3, 0x40);
    kn::ds_engine_reserve_2.set(100);
    run(1, 1, 21, 64);
    EXPECT_EQ(kn::ds_engine_reserve_2.get(), 95);

    // A reserve not above the drain runs dry: switch 15h, lamp 1 + n 95h (the switch already set:
    // no switching).
    kn::ds_random_bytes.set_byte(3, 1);
    kn::ds_lamps.set_byte(5, 1);
    kn::ds_engine_reserve_2.set(16);
    kn::ds_switches.set_byte(2, 1);
    run(1, 1, 21, 64);
    EXPECT_EQ(kn::ds_engine_reserve_2.get(), 0);
    EXPECT_EQ(kn::ds_switches.byte(2), 0x15);
    EXPECT_EQ(kn::ds_lamps.byte(2), 0x95);
    // An undamaged engine (d = 0) with an empty reserve runs dry too.
    kn::ds_lamps.set_byte(4, 0);
    kn::ds_engine_reserve_1.set(0);
    kn::ds_switches.set_byte(1, 1);
    run(0, 1, 21, 64);
    EXPECT_EQ(kn::ds_lamps.byte(1), 0x95);
}

TEST_F(Engine, PropulsionSetsTheTurnRateAndTheSpeedEighth) {
    both_engines_at_25(32);
    kn::propulsion();
    // side = 2 x 1448 = 2896: (2896 >> 9) AND 127 = 5.
    EXPECT_EQ(kn::ds_turn_rate.get(), 5);
}

// Both engines at throttle 25 give forward 1448 each (target speed 2896 >> 8 = 11) and a turn of
// +1448 each with the jet at 32, -1448 at 96: rate (2896 >> 9) = 5. A turn that is not negative
// turns the four headings down by the rate and then stores |speed| >> 3 of the speed just reached
// (-40 + 2 = -38: 4) in DS:B819; a negative turn turns them up and leaves DS:B819.
TEST_F(Engine, PropulsionRefreshesTheSpeedEighthOnlyWhenTurningDown) {
    struct Case {
        uint8_t jet;
        uint16_t heading;  // the boat's angle x 256 + sub-step afterwards
        uint8_t eighth;
    };
    const Case cases[] = {{32, 0x3F03, 4}, {96, 0x4005, 0x77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.jet));
        both_engines_at_25(c.jet);
        kn::ds_heading.set_byte(0, 0x40);
        kn::ds_heading_step.set_byte(0, 0);
        kn::ds_speed_eighth.set(0x77);
        kn::propulsion();
        EXPECT_EQ(static_cast<int8_t>(kn::ds_speed.get()), -38);
        EXPECT_EQ(kn::ds_turn_rate.get(), 5);
        EXPECT_EQ(kn::ds_heading.byte(0) << 8 | kn::ds_heading_step.byte(0), c.heading);
        EXPECT_EQ(kn::ds_speed_eighth.get(), c.eighth);
    }
}

TEST_F(Engine, AWakeObjectEverySeventeenStepsOrFewerAtFullDetail) {
    kn::ds_detail.set_byte(0, 0);
    kit::place_boat(0x2222, 0x3333);
    kn::ds_wake_timer.set(1);
    kn::ds_throttle.set_byte(0, 11);  // not above 11: the starboard throttle counts
    kn::ds_throttle.set_byte(1, 30);
    kn::ds_engine_state.set_byte(0, 1);
    kn::ds_engine_state.set_byte(1, 1);
    kn::propulsion();
    EXPECT_EQ(kn::ds_wake_timer.get(), 17 - (22 >> 3));
    // The wake: type 63, state 70 - (22 >> 1), at the boat.
    bool found = false;
    for (uint16_t o = 1; o <= 35; ++o) {
        if (kn::ds_object_type.word(o) == ((59 << 8) | 63)) {
            found = kn::ds_object_x.word(o) == 0x2222 && kn::ds_object_z.word(o) == 0x3333;
        }
    }
    EXPECT_TRUE(found);
}

// ---- The move.

class Move : public Boat {
protected:
    void SetUp() override {
        Boat::SetUp();
        kn::ds_heading.set_byte(0, 0);
        kn::ds_heading.set_byte(1, 0);
        kn::ds_heading.set_byte(3, 0);
        kit::plant_mark_steps(3, 0x05);
    }
};

TEST_F(Move, MapBoundsRefuseTheCarryOrBorrowPastThem) {
    struct Case {
        const char* what;
        uint8_t heading;
        int8_t speed;
        uint16_t x, z;
        uint8_t fx, fz;
        uint16_t x_after, z_after;
    };
    // Speed 32 along an axis: the step is 255 x 32 = 8160: no whole unit, fraction 248.
    const Case cases[] = {
        {"+z fraction carries", 0, 32, 0x1000, 0x1000, 0, 0x10, 0x1000, 0x1001},
        {"+z fraction does not carry", 0, 32, 0x1000, 0x1000, 0, 0x07, 0x1000, 0x1000},
        {"+z at 26FFh still carries into the high byte", 0, 32, 0x1000, 0x26FF, 0, 0x10, 0x1000, 0x2700},
        {"+z at 27FFh is refused", 0, 32, 0x1000, 0x27FF, 0, 0x10, 0x1000, 0x27FF},
        {"astern at heading 128 goes +z", 128, -32, 0x1000, 0x1000, 0, 0x10, 0x1000, 0x1001},
        {"-z borrows", 128, 32, 0x1000, 0x1000, 0, 0x00, 0x1000, 0x0FFF},
        {"-z from 0500h into 04FFh", 128, 32, 0x1000, 0x0500, 0, 0x00, 0x1000, 0x04FF},
        {"-z below 0500h is refused", 128, 32, 0x1000, 0x0400, 0, 0x00, 0x1000, 0x0400},
        {"-x from 0500h into 04FFh", 192, 32, 0x0500, 0x1000, 0, 0, 0x04FF, 0x1000},
        {"-x below 0500h is refused", 192, 32, 0x0400, 0x1000, 0, 0, 0x0400, 0x1000},
        {"+x at 3EFFh still carries", 64, 32, 0x3EFF, 0x1000, 0x10, 0, 0x3F00, 0x1000},
        {"+x at 3FFFh is refused", 64, 32, 0x3FFF, 0x1000, 0x10, 0, 0x3FFF, 0x1000},
        {"speed 127 moves three whole units", 0, 127, 0x1000, 0x1000, 0, 0, 0x1000, 0x1003},
    };
    for (const Case& c : cases) {
        kn::ds_heading.set_byte(0, c.heading);
        kn::ds_speed.set(static_cast<uint8_t>(c.speed));
        kit::place_boat(c.x, c.z, c.fx, c.fz);
        kn::boat_move(0x1234);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kn::ds_object_x.word(0), c.x_after);
        EXPECT_EQ(kn::ds_object_z.word(0), c.z_after);
    }
    // 127 x 255 = 32385: three whole units and fraction (126 x 8) AND FFh = F0h.
    EXPECT_EQ(kn::ds_boat_fraction.get(1), 0xF0);
}

TEST_F(Move, WaterMarksScrollAheadWithTheView) {
    // Pilot station: the view looks along the motion; offset - G with the fraction + H.
    kn::ds_speed.set(32);  // F = 8160: G = 0, H = (31 x 4) AND FFh = 124
    kit::place_boat(0x1000, 0x1000);
    kn::ds_water_mark_offset.set(0x40);
    kn::ds_mark_offset_fraction.set(200);  // + 124 carries
    EXPECT_EQ(kn::boat_move(0x1234), 0x1234);
    EXPECT_EQ(kn::ds_mark_offset_fraction.get(), static_cast<uint8_t>(200 + 124));
    EXPECT_EQ(kn::ds_water_mark_offset.get(), 0x3F);

    // Stern gun looking back (heading 128 from the boat's): the marks come toward it.
    kn::ds_station.set(4);
    kn::ds_heading.set_byte(3, 128);
    kn::ds_mark_offset_fraction.set(100);  // - 124 borrows
    kn::boat_move(0);
    EXPECT_EQ(kn::ds_mark_offset_fraction.get(), static_cast<uint8_t>(100 - 124));
    EXPECT_EQ(kn::ds_water_mark_offset.get(), 0x40);
}

TEST_F(Move, WaterMarksMoveSidewaysFromTwoThousandFortyEight) {
    // Bow gun looking at 64 from the heading: c = 64, J = 255 x n.
    kn::ds_station.set(2);
    kn::ds_heading.set_byte(1, 64);
    kn::ds_water_mark_offset.set(0x40);  // first mark 16
    kit::place_boat(0x1000, 0x1000);
    for (uint16_t m = 0; m < 32; ++m) {
        kn::ds_water_mark_pos.set(m, static_cast<uint8_t>(100 + m));
        kn::ds_mark_fractions.set(m, m == 20 ? 0x10 : 0);
    }
    kn::ds_speed.set(7);  // J = 1785: nothing sideways
    EXPECT_EQ(kn::boat_move(0x1234), 0x1234);
    EXPECT_EQ(kn::ds_water_mark_pos.get(16), 116);

    kn::ds_speed.set(32);  // J = 8160: column 3, where every row holds 05h (K 4, L 1)
    EXPECT_EQ(kn::boat_move(0x1234), 3 + 160);
    for (uint16_t m = 0; m < 32; ++m) {
        // r = 64 is below 128: fraction - 4; the borrow adds to L.
        const bool borrow = m != 20;
        EXPECT_EQ(kn::ds_water_mark_pos.get(m), static_cast<uint8_t>(100 + m + 1 + (borrow ? 1 : 0))) << m;
        EXPECT_EQ(kn::ds_mark_fractions.get(m), m == 20 ? 0x0C : 0xFC) << m;
    }

    // The other side (r = 192): fraction + K with carry, position - L - carry.
    kn::ds_heading.set_byte(1, 192);
    kn::boat_move(0);
    EXPECT_EQ(kn::ds_water_mark_pos.get(16), static_cast<uint8_t>(116 + 2 - 2));
    EXPECT_EQ(kn::ds_mark_fractions.get(16), 0x00);
    EXPECT_EQ(kn::ds_water_mark_pos.get(20), static_cast<uint8_t>(120 + 1 - 1));
    EXPECT_EQ(kn::ds_mark_fractions.get(20), 0x10);
}

TEST_F(Move, HeadingVectorAndVecScale) {
    kn::ds_speed.set(static_cast<uint8_t>(-10));
    // Heading 32: |sin| = |cos| = B5h (181).
    EXPECT_EQ(kn::heading_vector(32), 181 * 10);
    EXPECT_EQ(kn::ds_move_vector.byte(0), 160);
    EXPECT_EQ(kn::vec_scale(10), 1810);
    kn::ds_speed.set(20);
    EXPECT_EQ(kn::heading_vector(64), 0);  // cos 0
    EXPECT_EQ(kn::vec_scale(20), 255 * 20);
}

TEST_F(Move, BoatMotionSetsTheOrientationAndTheCamera) {
    kn::ds_chase_on.set(0);
    kn::ds_mission_id.set(0);
    kn::ds_speed.set(0);
    kit::place_boat(0x1234, 0x2345);
    const struct {
        uint8_t heading;
        uint8_t orientation;
    } cases[] = {{112, 0}, {143, 0}, {144, 1}, {0, 4}, {111, 7}, {208, 3}};
    for (const auto& c : cases) {
        kn::ds_heading.set_byte(0, c.heading);
        EXPECT_EQ(kn::boat_motion(0x4321), 0x4321);
        EXPECT_EQ(kn::ds_object_type.word(0) >> 8, c.orientation) << int(c.heading);
    }
    EXPECT_EQ(kn::ds_camera_try_x.get(), 0x1234);
    EXPECT_EQ(kn::ds_camera_try_z.get(), 0x2345);
    EXPECT_NE(kn::ds_camera_x.get(), 0);
}

// ---- The figure transfer.

class Transfer : public ::testing::Test {
protected:
    static constexpr uint16_t RENDEZVOUS = 60;  // objects 60-64
    void SetUp() override {
        pages_ = kit::mission_screen();
        kit::effects_start();
        kn::text_set_colours(15, 0);
        kn::ds_message_state.set(0);
        kn::ds_mission.set(1);
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0));
        kn::ds_lamps.set_byte(3, 2);
        kit::plant_ds(kn::ds_transfer.off, {0, 0});
        kit::place_boat(0x2000, 0x3000);
        for (uint16_t k = 0; k < 5; ++k) {
            kit::plant_ds_word(static_cast<uint16_t>(kn::ds_target_table + 10 + 2 * k),
                               static_cast<uint16_t>(2 * (RENDEZVOUS + k)));
            kit::set_object(static_cast<uint16_t>(RENDEZVOUS + k), 7, static_cast<uint16_t>(0x2000 + 100 + 10 * k),
                            static_cast<uint16_t>(0x3000 - 120 - k));
            kit::set_object(static_cast<uint16_t>(1 + k), 0, 0, 0);
        }
    }
    kit::GfxPages pages_;
};

TEST_F(Transfer, StartsNearTheRendezvousInPickupAndLandingMissionsOnly) {
    kn::ds_mission_id.set(3);
    EXPECT_EQ(kn::mission_stop(0x1111), 0x1111);
    EXPECT_EQ(kn::ds_transfer.byte(0), 0);

    // Pickup (id 4): figures of type 36 at the rendezvous objects; the pass word R + 10.
    kn::ds_mission_id.set(4);
    EXPECT_EQ(kn::mission_stop(0x1111), 2 * RENDEZVOUS + 10);
    EXPECT_EQ(kn::ds_transfer.byte(0), 1);
    EXPECT_EQ(kn::ds_transfer.byte(1), 5);
    for (uint16_t k = 0; k < 5; ++k) {
        EXPECT_EQ(kn::ds_object_type.word(1 + k), ((5 - k) << 8) + 36) << k;
        EXPECT_EQ(kn::ds_object_x.word(1 + k), 0x2000 + 100 + 10 * k) << k;
        EXPECT_EQ(kn::ds_object_z.word(1 + k), 0x3000 - 120 - k) << k;
    }

    // Landing (id 2): type 37 beside the boat; the pass word 0.
    kn::ds_transfer.set_byte(0, 0);
    kn::ds_mission_id.set(2);
    EXPECT_EQ(kn::mission_stop(0x1111), 0);
    const int16_t along[5] = {50, 34, 18, 2, -14};
    for (uint16_t k = 0; k < 5; ++k) {
        EXPECT_EQ(kn::ds_object_type.word(1 + k), ((5 - k) << 8) + 37) << k;
        EXPECT_EQ(kn::ds_object_x.word(1 + k), static_cast<uint16_t>(0x2000 + along[k])) << k;
        EXPECT_EQ(kn::ds_object_z.word(1 + k), 0x3000) << k;
    }
}

TEST_F(Transfer, WaitsForTheLampAndTheDistance) {
    kn::ds_mission_id.set(10);
    kn::ds_lamps.set_byte(3, 1);
    EXPECT_EQ(kn::mission_stop(7), 7);
    EXPECT_EQ(kn::ds_transfer.byte(0), 0);
    kn::ds_lamps.set_byte(3, 2);
    kit::set_object(RENDEZVOUS, 7, 0x2000 + 128, 0x3000);  // 128 away in x
    EXPECT_EQ(kn::mission_stop(7), 7);
    EXPECT_EQ(kn::ds_transfer.byte(0), 0);
    kit::set_object(RENDEZVOUS, 7, 0x2000 - 127, 0x3000 + 127);
    EXPECT_EQ(kn::mission_stop(7), 2 * RENDEZVOUS + 10);
    EXPECT_EQ(kn::ds_transfer.byte(0), 1);
}

TEST_F(Transfer, FiguresAtTheirGoalsLeaveAndTheLastEndsTheTransfer) {
    kn::ds_mission_id.set(2);
    kn::ds_transfer.set_byte(0, 1);
    kn::ds_transfer.set_byte(1, 3);
    // Three figures left: one coming aboard (type 36) 15 from the boat, two walking ashore at their
    // rendezvous objects (objects 3 and 4: rows 2 and 3).
    kit::set_object(2, 0x0424, 0x2000 + 10, 0x3000 - 5);
    kit::set_object(4, 0x0225, 0x2000 + 100 + 20 + 3, 0x3000 - 120 - 2);
    kit::set_object(5, 0x0125, 0x2000 + 100 + 40, 0x3000 - 120 - 4 + 15);
    EXPECT_EQ(kn::mission_stop(0x0777), 2 * (RENDEZVOUS + 4));  // the last rendezvous word read
    for (uint16_t k = 1; k <= 5; ++k) EXPECT_EQ(kn::ds_object_type.word(k), 0) << k;
    EXPECT_EQ(kn::ds_transfer.byte(0), 0);
    EXPECT_EQ(kn::ds_transfer.byte(1), 0);
    EXPECT_EQ(kn::ds_mission_result.get(), 5);
    EXPECT_EQ(kn::ds_lamps.byte(3), 3);
    EXPECT_EQ(kit::effects(), "4");
    EXPECT_EQ(kit::text_at(VGA, PAGE0, kit::MESSAGE_ROW, 6, 3, 15), "M22");
}

TEST_F(Transfer, AFigureFarFromItsGoalWalks) {
    kn::ds_mission_id.set(4);
    kn::ds_transfer.set_byte(0, 1);
    kn::ds_transfer.set_byte(1, 1);
    kit::set_object(1, 0x0524, 0x2000 + 16, 0x3000);
    kn::mission_stop(0);
    EXPECT_EQ(kn::ds_move_steps.get(0), 0xFFFE);  // the step, used toward -x, is left negated
    EXPECT_EQ(kn::ds_object_type.word(1), 0x0524);
    EXPECT_EQ(kn::ds_transfer.byte(0), 1);
}

}  // namespace
