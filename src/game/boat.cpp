// The player's boat as a simulated body: view pitch and wave bob, the mission clock and daylight,
// the engines and their thrust, the move over the map and the water marks, the figure transfer.
#include "game/boat.h"
#include "game/controls.h"

#include "game/helpers.h"
#include "game/instruments.h"
#include "game/key_commands.h"
#include "game/messages.h"
#include "game/mission.h"
#include "game/projectiles.h"
#include "graphics/terrain.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

// Advances the player's boat and what depends on it, with nearly all state kept in the game's own
// data memory. Engine thrust comes back as a packed forward and sideways pair, which propulsion
// adds up into a speed and a turn rate. The motion code then moves the boat by that speed or, when
// it is zero, runs the figure transfer, and updates the camera afterwards. The clock counts calls
// and triggers the daylight change each minute. Angles are bytes with 256 to a turn, so the
// narrowing casts are part of the arithmetic.
constexpr uint8_t ASTERN = 0x80;

constexpr uint8_t MSG_CAREER_HOURS = 19;
constexpr uint8_t MSG_CAREER_HOURS_ON = 20;
constexpr uint8_t MSG_TRANSFER_DONE = 22;
constexpr uint8_t MSG_DEADLINE = 31;
constexpr uint16_t CAREER_WAIT_TICKS = 768;
constexpr uint8_t STEPS_PER_SECOND = 15;

constexpr uint8_t SFX_TRANSFER = 4;
constexpr uint8_t FIGURE_TO_BOAT = 36;
constexpr uint8_t RESULT_TRANSFER = 5;

// A heading folded into the first quarter: s(fold(a)) is |sin a|, s(64 - fold(a)) is |cos a|.
uint8_t fold(uint8_t a) {
    // The angles 64 and 192 give 64, and 0 and 128 give 0. Angle 80 gives 64 - 16 = 48, because a
    // sine just past its peak equals the one as far before it.
    return (a & 0x40) == 0 ? static_cast<uint8_t>(a & 63) : static_cast<uint8_t>(64 - (a & 63));
}
// S(i): the sine of i/256 of a turn (i = 0-64) as a 16-bit fraction; s(i) its high byte.
uint16_t sine16(uint8_t i) { return cs_sine_table.word(static_cast<uint16_t>(2 * i)); }
uint8_t sine8(uint8_t i) { return static_cast<uint8_t>(sine16(i) >> 8); }

uint16_t reserve(uint8_t n) { return ds_rd16(static_cast<uint16_t>(ds_engine_reserve_1.off + 2 * n)); }
void set_reserve(uint8_t n, uint16_t v) { ds_wr16(static_cast<uint16_t>(ds_engine_reserve_1.off + 2 * n), v); }

// The engine's reserve is empty: it is switched off and marked dry.
void run_dry(uint8_t n) {
    // The switch is operated only when its low bit is clear. The switch and lamp bytes are written
    // after that call, so the dry marks are what remains.
    set_reserve(n, 0);
    const uint16_t sw = static_cast<uint16_t>(ds_switch_engine_1.off + n);
    if ((ds_rd8(sw) & 1) == 0) engine_switch(n);
    ds_wr8(sw, 0x15);
    ds_wr8(static_cast<uint16_t>(ds_lamp_engine_1.off + n), 0x95);
}

// Takes `amount` from the reserve, or runs the engine dry when the reserve is not above it.
void drain(uint8_t n, uint16_t amount) {
    const uint16_t r = reserve(n);
    // A reserve equal to the amount also runs dry. An amount of 0 leaves a filled reserve
    // unchanged, but an empty one goes through run_dry again.
    if (r > amount) {
        set_reserve(n, static_cast<uint16_t>(r - amount));
    } else {
        run_dry(n);
    }
}

// One coordinate of the move: the step m (a sine high byte x |speed|) with its 8-bit fraction,
// toward + or -, refused at the bounds when the low byte's carry or borrow would pass them.
void move_axis(DsBlock coords, uint16_t fraction_at, uint16_t m, bool plus, uint16_t high_limit,
               uint16_t low_limit) {
    // m is in units of 1/8192 of a map unit. 0x5A00 is 2.8125 units: the whole part is 2, and the
    // fraction byte is the low byte of 0x5A * 8, which is 208, or 0.8125 * 256.
    uint16_t whole = static_cast<uint16_t>(m >> 13);
    const auto frac = static_cast<uint8_t>((m >> 8) * 8);
    const uint8_t f = ds_rd8(fraction_at);
    const uint16_t pos = coords.word(0);
    const auto low = static_cast<uint8_t>(pos);
    uint16_t moved = pos;
    if (plus) {
        const unsigned sum = f + frac;
        // The fraction is stored before the bounds are tested, so it advances even when the move
        // is refused.
        ds_wr8(fraction_at, static_cast<uint8_t>(sum));
        whole = static_cast<uint16_t>(whole + (sum >> 8));
        const unsigned l = low + (whole & 0xFF);
        if (l > 0xFF) {
            // The limit is tested only when the low byte carries, against the position before the
            // move. With 0x26FF, 0x26FE + 3 still goes to 0x2701, and the next carry, out of
            // 0x27xx, is refused.
            if (pos > high_limit) return;
            moved = static_cast<uint16_t>((pos & 0xFF00) + 0x100 + (l & 0xFF));
        } else {
            moved = static_cast<uint16_t>((pos & 0xFF00) | l);
        }
    } else {
        const bool borrow = frac > f;
        ds_wr8(fraction_at, static_cast<uint8_t>(f - frac));
        whole = static_cast<uint16_t>(whole + (borrow ? 1 : 0));
        const auto w = static_cast<uint8_t>(whole);
        // The mirror of the carry case: with a low limit of 0x0500, a borrow from 0x05xx is still
        // taken and one from 0x04xx is refused.
        if (w > low) {
            if (pos < low_limit) return;
            moved = static_cast<uint16_t>((pos & 0xFF00) - 0x100 + static_cast<uint8_t>(low - w));
        } else {
            moved = static_cast<uint16_t>((pos & 0xFF00) | static_cast<uint8_t>(low - w));
        }
    }
    coords.set_word(0, moved);
}

}  // namespace

// Two movements are combined: a bob of the view that dies away, and a wave in four phases. The
// wave moves out, back, out the other way and back again, and a new random wave is drawn each time
// it has returned.
void camera_pitch_bob() {
    int p = ds_view_bob.gets();
    // The bob shrinks by 4 a call and settles at 0 once within 4 of it, so it cannot swing around
    // zero. The clamp comes after that: 40 becomes 36 and then 24.
    if (p > 4) {
        p -= 4;
    } else if (p < -4) {
        p += 4;
    } else {
        p = 0;
    }
    if (p > 24) p = 24;
    if (p < -24) p = -24;
    ds_view_bob.set(static_cast<uint16_t>(p));
    // The pitch is centred on 128 and rounded down to a multiple of 8: a bob of 5 gives 118,
    // stored as 112.
    ds_view_pitch.set(static_cast<uint8_t>((128 - 2 * p) & 0xF8));

    auto v = static_cast<int8_t>(ds_bob_rate.get());
    const int q = ds_bob_position.get() + 128 * v;
    const bool keeps = v >= 0 ? q <= 0xFFFF : q > 0;
    if (keeps) {
        ds_bob_position.set(static_cast<uint16_t>(q));
    } else {
        // The wave has hit the end of its range, so the phase ends in this call: a timer of 1 runs
        // out below. The reload value becomes the steps already made, so the way back is as long
        // as the way out: with length 30 and 12 left, it is 18.
        ds_bob_timers.set_byte(1, static_cast<uint8_t>(ds_bob_timers.byte(1) - ds_bob_timers.byte(0)));
        ds_bob_timers.set_byte(0, 1);
    }

    int f = ds_bob_position.get() >> 8;
    const Station station = current_station();
    if (station >= Station::bow && station <= Station::stern) {
        const uint8_t gun = station == Station::bow ? 1 : station == Station::midship ? 0 : 2;
        // At a gun station the gun's elevation is added and the view pitch taken off. A negative
        // result is treated as the lowest row.
        f = f + ds_gun_elevation.byte(gun) - ds_view_pitch.get();
        if (f < 0) f = 8;
    }
    if (f < 8) f = 8;
    if (f > 496) f = 496;
    // After the clamp to 8 to 496, this gives rows 68 to 129.
    ds_pitch_row.set(static_cast<uint8_t>(f / 8 + 67));

    const auto left = static_cast<uint8_t>(ds_bob_timers.byte(0) - 1);
    ds_bob_timers.set_byte(0, left);
    if (left != 0) return;
    ds_bob_timers.set_byte(0, ds_bob_timers.byte(1));
    const uint8_t ended = ds_bob_phase.get();
    const auto phase = static_cast<uint8_t>((ended + 1) & 3);
    ds_bob_phase.set(phase);
    // The end of an even phase turns the wave round at the same rate and with the same length. The
    // end of an odd phase leads to phase 0 or 2 with a new wave.
    if ((ended & 1) == 0) {
        v = static_cast<int8_t>(-v);
    } else {
        const uint8_t r = ds_random_bytes.byte(2);
        // The random byte is repeated in both halves, so the sea state's mask picks the bits for
        // the length from the low half and those for the amplitude from the high half.
        const uint16_t w = ds_bob_masks.get(ds_sea_state.get()) & static_cast<uint16_t>(r * 0x0101);
        const uint8_t eighth = ds_speed_eighth.get();
        // Speed shortens the waves: low bits of 10 and a speed eighth of 4 give 10 - 12 + 29 = 27
        // steps. A length of 0 would wrap to 256 steps when counted down, so it becomes 1.
        auto length = static_cast<uint8_t>((w & 0xFF) - 3 * eighth + 29);
        if (length == 0) length = 1;
        ds_bob_timers.set_byte(0, length);
        ds_bob_timers.set_byte(1, length);
        const auto high = static_cast<uint8_t>(w >> 8);
        // The high bits are rotated left by two, so 0x41 becomes 0x05, and speed adds to the
        // amplitude. Phase 0 starts upwards in position and phase 2 downwards.
        const auto u = static_cast<uint8_t>(eighth + static_cast<uint8_t>((high << 2) | (high >> 6)));
        const auto amplitude = static_cast<uint8_t>(u + 1);
        v = static_cast<int8_t>(phase == 0 ? amplitude : static_cast<uint8_t>(0 - amplitude));
    }
    ds_bob_rate.set(static_cast<uint8_t>(v));
}

// Hours are BCD, which keeps their order under plain comparison, while minutes are plain numbers.
// The evening mirrors the morning: twilight 1 then 2 before day at 06:07, and twilight 2 then 1
// from 19:55.
void time_of_day() {
    const uint8_t h = ds_clock_hours.get();
    const uint8_t m = ds_clock_minutes.get();
    uint8_t day = 0;
    uint8_t twilight = 0;
    if (h == 0x06) {
        if (m <= 3) {
            twilight = 1;
        } else if (m <= 6) {
            twilight = 2;
        } else {
            day = 1;
        }
    } else if (h > 0x06 && h < 0x19) {
        day = 1;
    } else if (h == 0x19) {
        if (m <= 54) {
            day = 1;
        } else if (m <= 57) {
            twilight = 2;
        } else {
            twilight = 1;
        }
    }
    // The colours are set up again only when the light has changed.
    if (ds_daylight.get() == day && ds_twilight.get() == twilight) return;
    ds_daylight.set(day);
    ds_twilight.set(twilight);
    ds_cells_index.set(0xFFFF);
    const uint16_t mode = ds_video_mode.get();
    const uint16_t masks = mode == 19 ? 0x1018 : mode == 4 ? 0x0101 : 0x0408;
    ds_colour_alternation.set(0, static_cast<uint8_t>(masks));
    ds_colour_alternation.set(1, static_cast<uint8_t>(masks >> 8));
    // Four colours per state: day is set 0, night 1, twilight 1 is set 2 and twilight 2 is set 3.
    // Mode 4 has its own sets 16 bytes on, so its night begins at byte 20.
    const auto i = static_cast<uint16_t>(4 * static_cast<uint8_t>(twilight + 1 - day) + (mode == 4 ? 16 : 0));
    for (uint16_t k = 0; k < 4; ++k) ds_sky_colours.set(k, ds_daylight_colours.byte(static_cast<uint16_t>(i + k)));
}

void mission_clock_tick() {
    const auto steps = static_cast<uint8_t>(ds_clock_steps.get() + 1);
    if (steps < STEPS_PER_SECOND) {
        ds_clock_steps.set(steps);
        return;
    }
    ds_clock_steps.set(0);
    const uint8_t seconds = ds_clock_seconds.get();
    ds_clock_seconds.set(static_cast<uint8_t>(seconds + 1));
    // `seconds` is the value before the increment, so 59 passes and a minute has 60 seconds.
    if (seconds <= 58) return;

    ds_clock_seconds.set(0);
    ds_clock_minutes.set(static_cast<uint8_t>(ds_clock_minutes.get() + 1));
    // This runs before the minute and hour roll over, so it can see minute 60 with the old hour.
    // On the clock's path the first dawn step therefore comes at 06:01.
    time_of_day();
    if (ds_clock_minutes.get() == 60) {
        ds_clock_minutes.set(0);
        // The hour counts in BCD: 0x09 is followed by 0x10, and 0x24 goes back to 0.
        uint16_t hours = bcd_inc(ds_clock_hours.get());
        if (hours >= 0x24) hours = 0;
        ds_clock_hours.set(static_cast<uint8_t>(hours));
        ds_mission_counters.set_word(2, bcd_inc(ds_mission_counters.word(2)));
        if ((ds_career_hours.get() & 0xFF) == 0x24) {
            show_message(MSG_CAREER_HOURS);
            // The wait pumps the host at least once. The 16-bit difference holds when the tick
            // count wraps: from 65300, a count of 532 is 768 ticks later.
            const uint16_t start = ds_tick_count.get();
            do {
                host_pump();
            } while (ds_tick_count.get() == start ||
                     static_cast<uint16_t>(ds_tick_count.get() - start) < CAREER_WAIT_TICKS);
            show_message(MSG_CAREER_HOURS_ON);
        }
    }
    // Reached once a minute, so the message comes once when the clock meets the deadline. Hour 0
    // with minute 0 means no deadline, so midnight cannot be one.
    const uint8_t dm = ds_deadline_minute.get();
    const uint8_t dh = ds_deadline_hour.get();
    if ((dm != 0 || dh != 0) && ds_clock_minutes.get() == dm && ds_clock_hours.get() == dh) {
        show_message(MSG_DEADLINE);
    }
}

void end_mission() { set_station(Station::over); }

// Starts the transfer of five figures when the stopped boat is near its target, and moves them
// along on later calls. Transfer byte 0 says that it is running and byte 1 counts the figures
// still on their way. Missions other than 2, 4 and 10 return w unchanged.
uint16_t mission_stop(uint16_t w) {
    const uint16_t id = ds_mission_id.get();
    if (id != 2 && id != 4 && id != 10) return w;
    // Each mission has a row of ten bytes, five target words, one for each figure.
    const auto row = static_cast<uint16_t>(ds_target_table + 10 * ds_mission.get());
    const uint16_t r = ds_rd16(row);
    const uint16_t boat_x = ds_object_x.word(0);
    const uint16_t boat_z = ds_object_z.word(0);

    if (ds_transfer.byte(0) != 0) {
        for (uint16_t k = 0; k < 5; ++k) {
            const auto figure = static_cast<uint16_t>(1 + k);
            const uint16_t type = ds_object_type.word(figure);
            if (type == 0) continue;
            uint16_t gx = boat_x;
            uint16_t gz = boat_z;
            // The low byte of the type tells the direction: 36 walks to the boat's present
            // position, while another value walks to the figure's own target in the row.
            if ((type & 0xFF) != FIGURE_TO_BOAT) {
                w = ds_rd16(static_cast<uint16_t>(row + 2 * k));
                gx = object_x(w);
                gz = object_z(w);
            }
            const auto dx = static_cast<int16_t>(gx - ds_object_x.word(figure));
            const auto dz = static_cast<int16_t>(gz - ds_object_z.word(figure));
            // The distance is the sum of both axes, so 9 and -6 make 15 and count as arrived. A
            // figure further away takes its steps and is looked at again on the next call.
            const auto distance = static_cast<uint16_t>((dx < 0 ? -dx : dx) + (dz < 0 ? -dz : dz));
            if (distance > 15) {
                ds_move_steps.set(0, 2);
                ds_move_steps.set(1, 2);
                move_toward(static_cast<uint16_t>(2 * figure), gx, gz);
                continue;
            }
            // Type 0 takes the figure out of later calls, so each arrival is counted once. The
            // last one ends the transfer and sets the mission result.
            ds_object_type.set_word(figure, 0);
            const auto walking = static_cast<uint8_t>(ds_transfer.byte(1) - 1);
            ds_transfer.set_byte(1, walking);
            if (walking == 0) {
                ds_transfer.set_byte(0, 0);
                ds_mission_result.set(RESULT_TRANSFER);
                ds_lamps.set_byte(3, static_cast<uint8_t>(ds_lamps.byte(3) | 3));
                sfx_play(SFX_TRANSFER);
                show_message_page0(MSG_TRANSFER_DONE);
                break;
            }
        }
        return w;
    }

    if (lamp_state(3) != LAMP_KNOCKED_OUT) return w;
    const uint16_t rx = object_x(r);
    const uint16_t rz = object_z(r);
    const auto dx = static_cast<int16_t>(rx - boat_x);
    const auto dz = static_cast<int16_t>(rz - boat_z);
    // A square of 127 units to each side of the boat, measured to the first target of the row.
    if (dx < -127 || dx > 127 || dz < -127 || dz > 127) return w;
    ds_transfer.set_byte(0, 1);
    ds_transfer.set_byte(1, 5);
    const bool landing = id == 2;
    for (uint16_t k = 0; k < 5; ++k) {
        const auto figure = static_cast<uint16_t>(1 + k);
        // The high byte numbers the figures from 5 down to 1. The low byte is 37 for landing,
        // which starts beside the boat, and 36 for figures that start at the targets and come
        // aboard.
        ds_object_type.set_word(figure, static_cast<uint16_t>(((5 - k) << 8) + FIGURE_TO_BOAT + (landing ? 1 : 0)));
        if (landing) {
            // In a row beside the boat: x + 50, + 34, + 18, + 2, - 14.
            ds_object_x.set_word(figure, static_cast<uint16_t>(boat_x + 50 - 16 * k));
            ds_object_z.set_word(figure, boat_z);
        } else {
            const auto at = static_cast<uint16_t>(r + 2 * k);
            ds_object_x.set_word(figure, object_x(at));
            ds_object_z.set_word(figure, object_z(at));
        }
    }
    return landing ? 0 : static_cast<uint16_t>(r + 10);
}

// Leaves a wake, then turns the thrust of both engines into speed and turning. engine_thrust also
// uses up reserve and advances the start and stop counts, so it must run exactly once per engine
// in each step.
void propulsion() {
    if (ds_detail.byte(0) == 0) {
        auto timer = static_cast<uint8_t>(ds_wake_timer.get() - 1);
        if (timer == 0) {
            timer = 17;
            uint8_t t = ds_throttle.byte(0);
            // The second engine's throttle is used when the first is at 11 or below. If both are,
            // no wake is placed and the timer restarts at 17.
            if (t <= 11) t = ds_throttle.byte(1);
            if (t > 11) {
                // More throttle gives a denser wake: 40 makes the next one due after 17 - 4 = 13
                // calls, with a high byte of 70 - 16 = 54.
                timer = static_cast<uint8_t>(17 - ((t - 8) >> 3));
                const auto wake = static_cast<uint16_t>(((70 - ((t - 8) >> 1)) << 8) | 63);
                object_place(free_temp_object(), wake, object_x(0), object_z(0));
            }
        }
        ds_wake_timer.set(timer);
    }

    const uint32_t a = engine_thrust(0);
    const uint32_t b = engine_thrust(1);
    // The cast drops the carry out of the forward half. The sideways halves are shifted down
    // before they are added, so that carry cannot reach them either.
    const auto forward = static_cast<uint16_t>(a + b);
    const auto target = static_cast<int8_t>(forward >> 8);
    accelerate_speed(target);
    accelerate_speed(target);

    const auto side = static_cast<int16_t>(static_cast<uint16_t>((a >> 16) + (b >> 16)));
    const auto magnitude = static_cast<uint16_t>(side < 0 ? -side : side);
    // A sideways sum of 20000 gives rate 39, and anything above 55 is held there. The sign picks
    // the direction of the turn further down.
    const auto rate = static_cast<uint8_t>((magnitude >> 9) & 127);
    ds_turn_rate.set(rate < 55 ? rate : 55);
    if (side < 0) {
        rotate_headings_plus(4);
    } else {
        rotate_headings_minus(4);
        const auto speed = static_cast<int8_t>(ds_speed.get());
        ds_speed_eighth.set(static_cast<uint8_t>((speed < 0 ? -speed : speed) >> 3));
    }
    if (current_station() == Station::pilot) radar_scope(ds_station.get());
}

// Returns the sideways thrust in the upper 16 bits and the forward thrust in the lower, both
// signed. The throttle, the engine state and the reserve are updated on the way.
uint32_t engine_thrust(uint8_t n) {
    const auto throttle_at = static_cast<uint16_t>(ds_throttle.off + n);
    uint8_t t = ds_rd8(throttle_at);

    const uint8_t d = lamp_state(static_cast<uint8_t>(4 + n));
    // Any lamp state other than 3 costs 16 times its value in reserve on every call; state 2 takes
    // 32.
    if (d != 3) drain(n, static_cast<uint16_t>(16 * d));

    const auto state_at = static_cast<uint16_t>(ds_engine_state.off + n);
    const uint8_t s = ds_rd8(state_at);
    int16_t forward = 0;
    int16_t turn = 0;
    // State 0 is stopped and 1 is running. From 2 to 127 it counts down by two to 1, and from 128
    // it counts up by two until it wraps to 0. Thrust is made in state 1 alone, and the other
    // states clear the astern bit.
    if (s == 0) {
        t = 0;
        ds_jet_steering.set(ds_jet_steering.get() & static_cast<uint8_t>(~ASTERN));
    } else if (s >= 128) {
        const unsigned next = s + 2u;
        const auto now = static_cast<uint8_t>(next > 0xFF ? 0 : next);
        ds_wr8(state_at, now);
        // While stopping, the throttle falls with the count: 0x90 gives 7, 0xF0 gives 1 and the
        // end gives 0.
        t = now == 0 ? 0 : static_cast<uint8_t>(8 - ((now >> 4) & 7));
        ds_jet_steering.set(ds_jet_steering.get() & static_cast<uint8_t>(~ASTERN));
    } else if (s >= 2) {
        // The count stops at 1 from even and odd values alike and never reaches 0, which would
        // mean stopped. The throttle rises meanwhile: 0x50 gives 3 and 1 gives 8.
        const auto now = static_cast<uint8_t>(s - 2 < 1 ? 1 : s - 2);
        ds_wr8(state_at, now);
        if (now == 1) indicator_draw(static_cast<uint16_t>((n + 1) | 0x300));
        t = static_cast<uint8_t>(8 - ((now >> 4) & 7));
        ds_jet_steering.set(ds_jet_steering.get() & static_cast<uint8_t>(~ASTERN));
    } else {
        // Throttle 9 or less makes no thrust. 20 leaves 11, so u is 1408.
        const auto over = static_cast<int8_t>(t - 9);
        const uint32_t v = over > 0 ? static_cast<uint32_t>(over) : 0;
        const auto angle = static_cast<uint8_t>(ds_jet_steering.get() + ds_engine_angles.byte(n));
        const auto sa = static_cast<int8_t>(angle);
        const unsigned m = sa < 0 ? static_cast<unsigned>(-sa) : static_cast<unsigned>(sa);
        // The angle is folded to 0 to 64, where 64 is all forward and 0 all sideways; past 64 the
        // sideways part changes sign.
        const auto o = static_cast<uint8_t>(m <= 64 ? m : 128 - m);
        const uint32_t u = v * 128;
        const uint32_t along = sine16(o) * u;
        // Astern gives half the forward thrust, reversed. Its bit 0x80 is also part of the angle
        // as half a turn: 48 becomes 176, so m is 80, o is still 48 and the sideways part is
        // reversed.
        forward = (ds_jet_steering.get() & ASTERN) != 0 ? static_cast<int16_t>(-static_cast<int32_t>(along >> 17))
                                                      : static_cast<int16_t>(along >> 16);
        turn = static_cast<int16_t>((sine16(static_cast<uint8_t>(64 - o)) * u) >> 16);
        if (m > 64) turn = static_cast<int16_t>(-turn);
    }
    ds_wr8(throttle_at, t);

    // On about one call in 32 the engine burns a quarter of its throttle value.
    if ((ds_random_bytes.byte(3) & 0x1F) == 0) drain(n, static_cast<uint16_t>(t >> 2));

    // Lost power weakens the thrust only while the pilot's station is manned: state 3 keeps all of
    // it, 2 leaves a quarter and the others half.
    if (current_station() == Station::pilot) {
        const uint8_t power = lamp_state(static_cast<uint8_t>(8 + n));
        if (power == 2) {
            forward = static_cast<int16_t>(forward >> 2);
            turn = static_cast<int16_t>(turn >> 2);
        } else if (power != 3) {
            forward = static_cast<int16_t>(forward >> 1);
            turn = static_cast<int16_t>(turn >> 1);
        }
    }
    // Both halves pass through uint16_t first; otherwise the sign bits of a negative forward
    // thrust would overwrite the sideways half.
    return (static_cast<uint32_t>(static_cast<uint16_t>(turn)) << 16) | static_cast<uint16_t>(forward);
}

uint16_t boat_motion(uint16_t w) {
    const uint8_t h = ds_heading.byte(0);
    // The heading picks one of eight sectors of 32: 112 to 143 is sector 0, and heading 0 is
    // sector 4.
    set_object_state(0, static_cast<uint8_t>(static_cast<uint8_t>(h - 112) >> 5));
    w = ds_speed.get() != 0 ? boat_move(w) : mission_stop(w);
    // The camera is read after the move, so it follows the boat's new position.
    const PointXZ camera = camera_position();
    ds_camera_x.set(camera.x);
    ds_camera_z.set(camera.z);
    return w;
}

uint16_t boat_move(uint16_t w) {
    const uint8_t h = ds_heading.byte(0);
    const auto speed = static_cast<int8_t>(ds_speed.get());
    const uint16_t n = speed < 0 ? static_cast<uint16_t>(-speed) : static_cast<uint16_t>(speed);
    // g is the direction of travel, which is opposite to the heading when going astern. The sine
    // sizes are the same for both, so fh can come from h.
    const auto g = static_cast<uint8_t>(speed < 0 ? h - 128 : h);
    const uint8_t fh = fold(h);

    // z takes the cosine and grows for g from 192 through 0 to 63; x takes the sine and grows for
    // g below 128.
    move_axis(ds_object_z, ds_boat_fraction.at(1), static_cast<uint16_t>(sine8(static_cast<uint8_t>(64 - fh)) * n),
              (static_cast<uint8_t>(g + 64) & 128) == 0, 0x26FF, 0x0500);
    move_axis(ds_object_x, ds_boat_fraction.at(0), static_cast<uint16_t>(sine8(fh) * n), g < 128, 0x3EFF, 0x0500);

    // The water marks ahead: r is the view's angle to the boat.
    const uint16_t view_at = static_cast<uint16_t>(ds_heading.off - 1 + ds_station.get());
    // Going astern turns r by half a turn after c has been folded, which reverses the flow of the
    // water without changing its size.
    auto r = static_cast<uint8_t>(ds_rd8(view_at) - h);
    const uint8_t c = fold(r);
    if (speed < 0) r = static_cast<uint8_t>(r + 128);
    const auto f = static_cast<uint16_t>(sine8(static_cast<uint8_t>(64 - c)) * n);
    // The marks move at half the boat's map scale: 0x5A00 is 1 whole and 104/256 here. The
    // fraction is kept between calls, so slow movement is not lost.
    auto whole = static_cast<uint8_t>(f >> 14);
    const auto frac = static_cast<uint8_t>((f >> 8) * 4);
    const uint8_t mark_frac = ds_mark_offset_fraction.get();
    // True for r from 192 through 0 to 63, the half turn ahead, where the offset shrinks; behind,
    // it grows.
    if ((static_cast<uint8_t>(r - 64) & 128) != 0) {
        const unsigned sum = mark_frac + frac;
        ds_mark_offset_fraction.set(static_cast<uint8_t>(sum));
        whole = static_cast<uint8_t>(whole + (sum >> 8));
        ds_water_mark_offset.set(static_cast<uint8_t>(ds_water_mark_offset.get() - whole));
    } else {
        const bool borrow = frac > mark_frac;
        ds_mark_offset_fraction.set(static_cast<uint8_t>(mark_frac - frac));
        whole = static_cast<uint8_t>(whole + (borrow ? 1 : 0));
        ds_water_mark_offset.set(static_cast<uint8_t>(ds_water_mark_offset.get() + whole));
    }

    // The water marks sideways.
    const auto j = static_cast<uint16_t>(sine8(c) * n);
    // Below 2048 the column would be 0: the marks do not shift sideways and w is returned
    // unchanged.
    if (j < 2048) return w;
    const auto column = static_cast<uint16_t>(j >> 11);
    // The marks form a ring of 32 that starts at a quarter of the offset. Sixteen pairs with a
    // common step each cover all of them once.
    uint8_t i = (ds_water_mark_offset.get() >> 2) & 31;
    for (uint16_t k = 0; k < 16; ++k) {
        const uint8_t b = cs_mark_steps.byte(static_cast<uint16_t>(column + 10 * k));
        // One table byte holds the whole shift in its low two bits and the fraction step in the
        // others: 0x86 is a shift of 2 and a fraction of 0x84.
        const auto step = static_cast<uint8_t>(b & 0xFC);
        const auto shift = static_cast<uint8_t>(b & 3);
        for (const uint8_t mark : {i, static_cast<uint8_t>((i + 1) & 31)}) {
            const uint8_t mf = ds_mark_fractions.get(mark);
            const uint8_t pos = ds_water_mark_pos.get(mark);
            if (r < 128) {
                // The two directions undo each other exactly. With step 132 and shift 2, fraction
                // 100 borrows to 224 and the mark moves 3 up; the other way, 224 carries back to
                // 100 and it moves 3 down.
                const uint8_t borrow = step > mf ? 1 : 0;
                ds_mark_fractions.set(mark, static_cast<uint8_t>(mf - step));
                ds_water_mark_pos.set(mark, static_cast<uint8_t>(pos + shift + borrow));
            } else {
                const unsigned sum = mf + step;
                ds_mark_fractions.set(mark, static_cast<uint8_t>(sum));
                ds_water_mark_pos.set(mark, static_cast<uint8_t>(pos - shift - (sum >> 8)));
            }
        }
        i = static_cast<uint8_t>((i + 2) & 31);
    }
    return static_cast<uint16_t>(column + 160);
}

// Stores the direction of travel with the sizes of its sine and cosine, and returns the cosine
// part of the speed. The stored sine is what vec_scale multiplies by, so this has to run first.
uint16_t heading_vector(uint8_t a) {
    const uint8_t fa = fold(a);
    const uint8_t s = sine8(fa);
    const uint8_t c = sine8(static_cast<uint8_t>(64 - fa));
    const auto speed = static_cast<int8_t>(ds_speed.get());
    ds_move_vector.set_byte(0, static_cast<uint8_t>(speed < 0 ? a - 128 : a));
    ds_move_vector.set_byte(1, s);
    ds_move_vector.set_byte(2, c);
    const uint16_t n = speed < 0 ? static_cast<uint16_t>(-speed) : static_cast<uint16_t>(speed);
    return static_cast<uint16_t>(c * n);
}

// Only the low 16 bits of the product are kept, so a value up to 257 cannot overflow whatever sine
// is stored.
uint16_t vec_scale(uint16_t a) { return static_cast<uint16_t>(a * ds_move_vector.byte(1)); }

}  // namespace kn
