// Station controls: heading steps, aiming, turning, firing, throttles, steering and reloads.
#include "game/controls.h"

#include "game/instruments.h"
#include "game/mission.h"
#include "game/projectiles.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

// Indices into ds_heading / ds_heading_step and ds_gun_elevation.
constexpr uint16_t BOAT = 0;
constexpr uint16_t HEADING_BOW = 1;
// Headings and elevations number the guns differently: midship is 2 here but 0 among the
// elevations, stern 3 but 2. Only the bow gun is 1 in both.
constexpr uint16_t HEADING_MIDSHIP = 2;
constexpr uint16_t HEADING_STERN = 3;
constexpr uint16_t ELEVATION_MIDSHIP = 0;
constexpr uint16_t ELEVATION_BOW = 1;
constexpr uint16_t ELEVATION_STERN = 2;

constexpr uint8_t UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8, FIRE = 0x10;

// Ready is a value above the whole countdown. A shot sets the counter one lower, and reload_tick
// takes it down to 1 and then back to ready.
constexpr uint8_t MORTAR_READY = 48;
constexpr uint8_t LAUNCHER_READY = 8;
constexpr uint8_t IDLE = 8;
// Bit 7 of the jet steering is the direction of travel; the low 7 bits are the helm, 0-125 with 64
// straight.
constexpr uint8_t ASTERN = 0x80;

// A heading word has the angle in the high byte and eighths of an angle unit in the low byte, so
// slow turns add up between whole units.
uint16_t heading_word(uint16_t i) {
    return static_cast<uint16_t>(ds_heading.byte(i) << 8 | ds_heading_step.byte(i));
}
void set_heading_word(uint16_t i, uint16_t w) {
    ds_heading.set_byte(i, static_cast<uint8_t>(w >> 8));
    ds_heading_step.set_byte(i, static_cast<uint8_t>(w & 0xFF));
}

bool switch_on(uint16_t off) { return (ds_rd8(off) & 1) != 0; }

// One bearing step of a gun, refused when the new bearing relative to the boat falls inside the
// gun's blocked arc (relative bearing + bias, 8 bits, at most 65).
void gun_turn(uint16_t gun, uint8_t bias, bool plus, uint8_t code) {
    ds_wr16(ds_view_band_top.off, 0);
    const uint16_t w = plus ? heading_step_plus(heading_word(gun), code) : heading_step_minus(heading_word(gun), code);
    // With bias 32 a gun at relative bearing 33 gives 65 and is refused, while 34 gives 66 and
    // passes. The bow gun's bias, 160 as a byte, moves the same arc to bearings 96-161.
    const uint8_t rel = static_cast<uint8_t>((w >> 8) - ds_heading.byte(BOAT) + bias);
    if (rel > 65) set_heading_word(gun, w);
}

// Elevation up (bit 1) and down (bit 2), kept within 96-255.
void gun_elevate(uint16_t elevation, uint8_t bits, uint8_t code) {
    const uint8_t r = ds_step_sizes.byte(code);
    const int e = ds_gun_elevation.byte(elevation);
    // A step that would leave the range is dropped, not shortened: from 253 a step of 4 changes
    // nothing. The value is read again for the down test, so both bits together normally cancel
    // out.
    if ((bits & UP) && e + r < 256) ds_gun_elevation.set_byte(elevation, static_cast<uint8_t>(e + r));
    const int e2 = ds_gun_elevation.byte(elevation);
    if ((bits & DOWN) && e2 - r >= 96) ds_gun_elevation.set_byte(elevation, static_cast<uint8_t>(e2 - r));
}

// Bias of the arc test: midship and stern guns are blocked ahead, the bow gun astern.
constexpr uint8_t BIAS_AFT_GUN = 32;
constexpr uint8_t BIAS_BOW_GUN = static_cast<uint8_t>(-96);

// Effect, flash, elevation and launch common to every weapon.
void launch(uint8_t kind, uint16_t effect, DsByte flash, uint8_t flash_time, uint16_t elevation, uint16_t gun) {
    // The projectile call takes just the kind and the heading; the elevation goes through
    // ds_shot_elevation and so has to be set before it.
    sfx_play(effect);
    flash.set(flash_time);
    ds_shot_elevation.set(ds_gun_elevation.byte(elevation));
    projectile_launch(kind, heading_word(gun));
}

}  // namespace

// Subtracts the step from the eighths and borrows whole angle units as needed. Angle 64 with 2
// eighths less a step of 5 gives -3, so one unit is borrowed: angle 63 with 5 eighths. The angle
// wraps from 0 to 255.
uint16_t heading_step_minus(uint16_t heading, uint8_t code) {
    const uint8_t r = ds_step_sizes.byte(code);
    uint8_t angle = static_cast<uint8_t>(heading >> 8);
    const uint8_t sub = static_cast<uint8_t>(heading & 0xFF);
    const uint8_t diff = static_cast<uint8_t>(sub - r);
    if (sub >= r) return static_cast<uint16_t>(angle << 8 | diff);
    uint8_t k = 1;
    while (k <= 7 && static_cast<int8_t>(static_cast<uint8_t>(diff + 8 * k)) < 0) ++k;
    angle = static_cast<uint8_t>(angle - k);  // k is 8 when no smaller one does
    return static_cast<uint16_t>(angle << 8 | (diff & 7));
}

// The counterpart with a carry: 6 eighths plus a step of 5 make 11, which is one angle unit and 3
// eighths. At most 8 units are carried.
uint16_t heading_step_plus(uint16_t heading, uint8_t code) {
    const uint8_t r = ds_step_sizes.byte(code);
    uint8_t angle = static_cast<uint8_t>(heading >> 8);
    const uint8_t c = static_cast<uint8_t>((heading & 0xFF) + r);
    if (c >= 8) angle = static_cast<uint8_t>(angle + (c / 8 < 8 ? c / 8 : 8));
    return static_cast<uint16_t>(angle << 8 | (c & 7));
}

void aim_bow_left(uint8_t code) { gun_turn(HEADING_BOW, BIAS_BOW_GUN, false, code); }
void aim_bow_right(uint8_t code) { gun_turn(HEADING_BOW, BIAS_BOW_GUN, true, code); }
void aim_midship_left(uint8_t code) { gun_turn(HEADING_MIDSHIP, BIAS_AFT_GUN, false, code); }
void aim_midship_right(uint8_t code) { gun_turn(HEADING_MIDSHIP, BIAS_AFT_GUN, true, code); }
void aim_stern_left(uint8_t code) { gun_turn(HEADING_STERN, BIAS_AFT_GUN, false, code); }
void aim_stern_right(uint8_t code) { gun_turn(HEADING_STERN, BIAS_AFT_GUN, true, code); }

// The pass word comes back unchanged in all three aim functions. Left and right are tested
// separately, so both bits together make a step each way.
uint16_t aim_bow(uint8_t bits, uint8_t code, uint16_t pass) {
    gun_elevate(ELEVATION_BOW, bits, code);
    if (bits & LEFT) aim_bow_left(code);
    if (bits & RIGHT) aim_bow_right(code);
    return pass;
}

uint16_t aim_midship(uint8_t bits, uint8_t code, uint16_t pass) {
    gun_elevate(ELEVATION_MIDSHIP, bits, code);
    if (bits & LEFT) aim_midship_left(code);
    if (bits & RIGHT) aim_midship_right(code);
    return pass;
}

uint16_t aim_stern(uint8_t bits, uint8_t code, uint16_t pass) {
    gun_elevate(ELEVATION_STERN, bits, code);
    if (bits & LEFT) aim_stern_left(code);
    if (bits & RIGHT) aim_stern_right(code);
    return pass;
}

// Turns the boat and the three guns by the same step. The guns keep their bearing relative to the
// boat, so a turn cannot bring one into its blocked arc.
void rotate_headings_minus(uint8_t code) {
    ds_wr16(ds_view_band_top.off, 0);
    for (uint16_t i = 0; i < 4; ++i) set_heading_word(i, heading_step_minus(heading_word(i), code));
}

void rotate_headings_plus(uint8_t code) {
    ds_wr16(ds_view_band_top.off, 0);
    for (uint16_t i = 0; i < 4; ++i) set_heading_word(i, heading_step_plus(heading_word(i), code));
}

// Moves the signed speed one unit a call towards the target, and the view bob by 5 the same way:
// from -3 with target 2 the speed becomes -2. Nothing changes while the first transfer byte is
// set.
void accelerate_speed(int8_t target) {
    const int8_t speed = static_cast<int8_t>(ds_speed.get());
    if (target == speed || ds_transfer.byte(0) != 0) return;
    const bool up = target > speed;
    ds_speed.set(static_cast<uint8_t>(speed + (up ? 1 : -1)));
    ds_view_bob.set(static_cast<uint16_t>(ds_view_bob.get() + (up ? 5 : -5)));
}

// Merges keyboard and joystick, then hands the bits to the chase view if it is on, or else to the
// controls of the current station.
void controls_poll() {
    if (!at_crew_station()) return;
    const Station station = current_station();
    uint8_t b = static_cast<uint8_t>((ds_kbd_directions.get() | ds_joystick_bits.get()) & 0x1F);
    if (b == 0) return;

    if (ds_chase_on.get() != 0) {
        const uint8_t d = ds_chase_distance.get();
        if (b & UP) {
            // The distance moves in steps of 8. The upper stop at 248 matters because 8 more would
            // wrap the byte to 0.
            if (d > 40) ds_chase_distance.set(static_cast<uint8_t>(d - 8));
        } else if (b & DOWN) {
            if (d != 248) ds_chase_distance.set(static_cast<uint8_t>(d + 8));
        }
        if (b & LEFT)
            ds_chase_heading.set(static_cast<uint8_t>(ds_chase_heading.get() + 4));
        else if (b & RIGHT)
            ds_chase_heading.set(static_cast<uint8_t>(ds_chase_heading.get() - 4));
        // The chase view uses up the input, so nothing is steered, aimed or fired while it is on.
        return;
    }

    const uint8_t code = ds_switch_control_rate.get() & 3;
    // With this switch on the pilot's controls are dead, and the guns can still be aimed but not
    // fired.
    if (switch_on(ds_switch_main.off)) {
        b = static_cast<uint8_t>(b & ~FIRE);
        if (b == 0 || station == Station::pilot) return;
    }
    switch (station) {
    case Station::pilot:
        if (b & FIRE) pilot_slow_down();
        pilot_throttle_controls(b, code);
        break;
    case Station::bow:
        // Firing comes before aiming, so the shot leaves on the heading and elevation from before
        // this step's movement. The other two guns keep the same order.
        if (b & FIRE) fire_bow(0);
        aim_bow(b, code, 0);
        break;
    case Station::midship:
        if (b & FIRE) fire_station3(0);
        aim_midship(b, code, 0);
        break;
    default:
        if (b & FIRE) fire_station4(0);
        aim_stern(b, code, 0);
        break;
    }
}

uint16_t fire_bow(uint16_t pass) {
    // Either switch being on keeps the gun from firing, and the call then has no effect at all.
    if (switch_on(ds_switch_bow_gun.off) || switch_on(ds_switch_bow_fire.off)) return pass;
    if (ds_loadout_bow.get() == 0) {
        // Twin .50: the two barrels flash by turns.
        const uint8_t n = ds_bow_barrel.get();
        // Just the lowest bit is used, so the wrap of the byte after 255 does not disturb the
        // alternation.
        ds_bow_barrel.set(static_cast<uint8_t>(n + 1));
        launch(4, 1, (n & 1) ? ds_flash_bow_1 : ds_flash_bow_2, 2, ELEVATION_BOW, HEADING_BOW);
    } else {
        launch(5, 3, ds_flash_bow_1, 2, ELEVATION_BOW, HEADING_BOW);  // minigun
    }
    return pass;
}

uint16_t fire_station3(uint16_t pass) {
    if (switch_on(ds_switch_midship_gun.off) || switch_on(ds_switch_midship_fire.off)) return pass;
    const uint8_t loadout = ds_loadout_midship.get();
    if (loadout == 0) {
        if (ds_reload_mortar.get() != MORTAR_READY) return pass;
        // Starts the reload at 47; 47 calls of reload_tick make the mortar ready again.
        ds_reload_mortar.set(MORTAR_READY - 1);
        host_shell_fired(3);
        launch(3, 8, ds_flash_midship, 2, ELEVATION_MIDSHIP, HEADING_MIDSHIP);
    } else if (loadout == 1) {
        // The twin .50 at normal time fires on every other step only.
        if (ds_time_compression.get() == 0 && (ds_step_counter.get() & 1) == 0) return pass;
        launch(4, 1, ds_flash_midship, 2, ELEVATION_MIDSHIP, HEADING_MIDSHIP);
    } else {
        launch(1, 2, ds_flash_midship, 1, ELEVATION_MIDSHIP, HEADING_MIDSHIP);  // M60
    }
    return pass;
}

uint16_t fire_station4(uint16_t pass) {
    if (switch_on(ds_switch_stern_gun.off) || switch_on(ds_switch_stern_fire.off)) return pass;
    if (ds_loadout_stern.get() == 0) {
        if (ds_reload_launcher.get() != LAUNCHER_READY) return pass;
        // Starts at 7, so this reload takes 7 ticks.
        ds_reload_launcher.set(LAUNCHER_READY - 1);
        host_shell_fired(2);
        launch(2, 8, ds_flash_stern, 2, ELEVATION_STERN, HEADING_STERN);
    } else {
        launch(1, 2, ds_flash_stern, 1, ELEVATION_STERN, HEADING_STERN);  // M60
    }
    return pass;
}

// Takes up to four steps towards idle, lowering whichever throttle is not below the other, so
// unequal engines level out first. From 12 and 9, the first drops to 9, and by the fourth step
// both are at 8.
void pilot_slow_down() {
    for (int i = 0; i < 4; ++i) {
        const uint8_t t0 = ds_throttle.byte(0);
        if (t0 > IDLE && t0 >= ds_throttle.byte(1)) ds_throttle.set_byte(0, static_cast<uint8_t>(t0 - 1));
        const uint8_t t1 = ds_throttle.byte(1);
        if (t1 > IDLE && t1 >= ds_throttle.byte(0)) ds_throttle.set_byte(1, static_cast<uint8_t>(t1 - 1));
    }
}

// Up and down are relative to the direction of travel: the key that matches it raises the throttle
// up to the engine's limit, the opposite key lowers it. An engine whose state is not 1 is left
// alone.
void throttle_step(uint8_t engine, uint8_t bits) {
    if (ds_engine_state.byte(engine) != 1) return;
    const uint8_t t = ds_throttle.byte(engine);
    const uint8_t other = ds_throttle.byte(static_cast<uint16_t>(engine ^ 1));
    const uint8_t limit = ds_throttle_limits.byte(engine);
    const bool astern = (ds_jet_steering.get() & ASTERN) != 0;
    const bool up = (bits & UP) != 0, down = (bits & DOWN) != 0;
    if ((down && astern) || (up && !astern)) {
        if (t < limit) ds_throttle.set_byte(engine, static_cast<uint8_t>(t + 1));
    } else if (down || up) {
        // With both engines idle, engine 0 flips the shared direction bit and goes to 9. Engine 1,
        // stepped next, already sees the new direction and simply rises to 9, so the bit is not
        // flipped back.
        if (t == IDLE) {
            // Through idle the boat changes direction.
            ds_jet_steering.set(static_cast<uint8_t>(ds_jet_steering.get() ^ ASTERN));
            ds_throttle.set_byte(engine, IDLE + 1);
        } else if (t >= other) {
            // The engine that is behind waits until the other has come down to it.
            ds_throttle.set_byte(engine, static_cast<uint8_t>(t - 1));
        }
    }
}

void evade_incoming() {
    for (uint16_t k = 0; k < 8; ++k) {
        // The low five bits count down and stop at 0, so the subtraction never borrows from the
        // upper three: 0x61 becomes 0x60 and stays there.
        const uint8_t d = ds_incoming_shots.get(k);
        if ((d & 31) != 0) ds_incoming_shots.set(k, static_cast<uint8_t>(d - 1));
    }
}

void pilot_throttle_controls(uint8_t bits, uint8_t code) {
    for (int i = 0; i < 4; ++i) {
        throttle_step(0, bits);
        throttle_step(1, bits);
    }
    if ((bits & (LEFT | RIGHT)) == 0) return;
    evade_incoming();
    // The helm has step sizes of its own, entries 5-8 of the table, picked by the same control
    // rate.
    const uint8_t s = ds_step_sizes.byte(static_cast<uint16_t>(5 + code));
    const uint8_t jet = ds_jet_steering.get();
    const uint8_t astern = jet & ASTERN;
    const int a = jet & 0x7F;
    int n;
    uint8_t helm = ds_helm.get();
    if (bits & LEFT) {
        n = a - s;
        if (n < 0) {
            // At either end the helm is pinned to 0 or 125 with the direction bit kept. The return
            // skips both the helm picture and the jet indicator.
            ds_jet_steering.set(astern);
            return;
        }
        // Crossing the middle takes two steps: from 68 a step of 8 would give 60 but stops at 64,
        // and the next one goes on.
        if (n < 64 && a > 64) n = 64;  // the helm stops at straight
        // The helm value runs round 0-2, downwards for left and upwards for right.
        helm = helm == 0 ? 2 : static_cast<uint8_t>(helm - 1);
    } else {
        n = a + s;
        if (n > 124) {
            ds_jet_steering.set(static_cast<uint8_t>(astern | 125));
            return;
        }
        if (a < 64 && n > 64) n = 64;
        helm = helm >= 2 ? 0 : static_cast<uint8_t>(helm + 1);
    }
    ds_helm.set(helm);
    const uint8_t now = static_cast<uint8_t>(astern | n);
    ds_jet_steering.set(now);
    // The byte is passed on sign-extended, so going astern gives a negative word: 0xC0 becomes
    // 0xFFC0.
    jet_indicator_draw(static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(now))));
}

// Each weapon's indicator is drawn on every tick of its reload, with 0x200 while it counts and
// 0x300 on the tick that makes it ready. A ready weapon draws nothing.
void reload_tick() {
    const uint8_t m = ds_reload_mortar.get();
    if (m != MORTAR_READY) {
        const uint8_t next = m == 1 ? MORTAR_READY : static_cast<uint8_t>(m - 1);
        ds_reload_mortar.set(next);
        indicator_draw(static_cast<uint16_t>(25 | (next == MORTAR_READY ? 0x300 : 0x200)));
    }
    const uint8_t l = ds_reload_launcher.get();
    if (l != LAUNCHER_READY) {
        const uint8_t next = l == 1 ? LAUNCHER_READY : static_cast<uint8_t>(l - 1);
        ds_reload_launcher.set(next);
        indicator_draw(static_cast<uint16_t>(28 | (next == LAUNCHER_READY ? 0x300 : 0x200)));
    }
}

}  // namespace kn
