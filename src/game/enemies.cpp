// Enemy behaviour and incoming fire: the homing missile, the animations of the visible objects,
// the enemy units' detection of the boat, their fire and movement, and the arrival of that fire.
#include "game/enemies.h"

#include "game/messages.h"
#include "game/projectiles.h"
#include "game/damage.h"
#include "graphics/terrain.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

// An index bound. Object references are byte offsets, twice the index, so fire halves the
// reference before comparing it with this.
constexpr uint16_t TEMP_OBJECTS = 35;
constexpr uint16_t MISSILE = 18;
constexpr uint16_t EXPLOSION = 0x034B;  // type 75, state 3
// Counted in age units: the age starts at 1 and grows when the step counter is a multiple of 8, so
// a missile lasts about 65 x 8 = 520 steps at most.
constexpr uint8_t MISSILE_LIFETIME = 66;
constexpr uint8_t MESSAGE_MISSILE = 47;
constexpr uint8_t MESSAGE_SALVO = 53;
// The salvo's value of behaviour bits 2-4, tested in place with 0x1C; shifted down it is kind 5,
// which incoming_fire tests for.
constexpr uint8_t SALVO = 0x14;
constexpr uint16_t SINGLE_SLOTS = 8;

// The random bytes DS:0088-008B, read without advancing the generator.
uint8_t random_byte(uint16_t i) { return ds_rd8(static_cast<uint16_t>(ds_random_seed.off + i)); }

uint8_t behaviour(uint8_t t) { return ds_rd8(static_cast<uint16_t>(ds_type_behaviour + 2 * t)); }
uint8_t damage(uint8_t t) { return ds_rd8(static_cast<uint16_t>(ds_type_damage + 2 * t)); }
uint8_t distance_class(uint16_t e) { return static_cast<uint8_t>(ds_visible_distance.word(e) >> 8); }
uint8_t steps() { return static_cast<uint8_t>(ds_step_counter.get()); }

// A temporary object with the type word at (x, z).
void place_mark(uint16_t type, uint16_t x, uint16_t z) { object_place(free_temp_object(), type, x, z); }

// The phase of a byte: its low nibble rotated left by one bit within the nibble, as the high
// nibble, over its high nibble.
uint8_t phase(uint8_t x) {
    // Example: 0x1A has low nibble A, which rotates to 5, giving 0x51. Neighbouring inputs land
    // far apart, so units that add the step counter to their phase do not all act on the same
    // step.
    const uint8_t lo = x & 0x0F;
    const uint8_t rot = static_cast<uint8_t>(((lo << 1) | (lo >> 3)) & 0x0F);
    return static_cast<uint8_t>(rot << 4 | x >> 4);
}

// Ends the flight and frees the single missile slot. The object reference is copied first because
// the globals are cleared before the hit test. Damage needs the missile on the boat's exact
// position and then a clear random bit; each boat_hit call still makes its own chance roll.
void missile_explode() {
    const uint16_t m2 = ds_missile_object.get();
    set_object_type_word(m2, EXPLOSION);
    ds_missile_age.set(0);
    ds_launcher_object.set(0);
    ds_missile_object.set(0);
    if (object_x(m2) != object_x(0) || object_z(m2) != object_z(0) || (random_byte(1) & 0x20) != 0) return;
    const uint16_t theatre = ds_theatre.get();
    const int rolls = theatre >= 2 ? 5 : theatre == 1 ? 3 : 2;
    for (int i = 0; i < rolls; ++i) boat_hit(7);
}

// The animation of the temporary and scenery objects by their type.
void animate(uint16_t o2, uint8_t t, uint8_t s) {
    const uint8_t n = steps();
    auto set = [&](uint8_t type, uint8_t state) {
        set_object_type_word(o2, static_cast<uint16_t>(state << 8 | type));
    };
    // Types 40 and 41 alternate every 16 steps, keeping their state.
    if (t == 40 || t == 41) {
        if ((n & 15) == 0) set(t == 40 ? 41 : 40, s);
    } else if (t == 51 || t == 52) {
        // 51 becomes 52 and 52 becomes 53, where the sequence stops because no branch handles 53.
        if ((n & 7) == 0) set(static_cast<uint8_t>(t + 1), s);
    } else if (t >= 63 && t <= 65) {
        // The state counts rounds of 63, 64, 65, one type every second step. From type 63, state 3
        // drops to 2 on entering 64; when 63 comes round with state 1 the object is removed
        // without waiting for an even step.
        if (t == 63 && s == 1) {
            set_object_type_word(o2, 0);
        } else if ((n & 1) == 0) {
            if (t == 63) set(64, static_cast<uint8_t>(s - 1));
            else set(t == 64 ? 65 : 63, s);
        }
    } else if (t >= 66 && t <= 81) {
        // The state is a countdown within each type, and 0 is treated like 1 instead of wrapping.
        // The explosion 0x034B runs 75 with states 2 and 1, then 76 to 81 for one step each, and
        // is cleared on its ninth update.
        if (s != 0) s = static_cast<uint8_t>(s - 1);
        if (s != 0) {
            set(t, s);
        } else if (t == 67 || t == 71 || t == 74 || t == 81) {
            set_object_type_word(o2, 0);
        } else if (t == 66) {
            set(67, 2);
        } else if (t >= 68 && t <= 70) {
            set(static_cast<uint8_t>(t + 1), 2);
        } else if (t == 72 || t == 73) {
            set(static_cast<uint8_t>(t + 1), 4);
        } else {
            set(static_cast<uint8_t>(t + 1), 1);  // 75-80
        }
    } else if (t >= 82 && t <= 254) {
        if (s != 0) s = static_cast<uint8_t>(s - 1);
        if (s != 0) set(t, s);
        else set_object_type_word(o2, 0);
    }
}

// Detection of the boat by a unit that looks: v from the distance class, easier at night, much
// easier with the throttles high and with a spotlight lit.
void detect(uint16_t o2, uint8_t t, uint8_t s, uint8_t v) {
    // The order matters: the 4 is added before the divisions. With h = 23 the caller passes 11,
    // which becomes 15, then 15 / 4 = 3 with high throttles, then 3 / 2 = 1 with the spotlight.
    if (ds_daylight.get() == 0) v = static_cast<uint8_t>(v + 4);
    if (ds_throttle.byte(0) + ds_throttle.byte(1) >= 136) v = static_cast<uint8_t>(v / 4);
    if (ds_spotlight_lit.get() != 0) v = static_cast<uint8_t>(v / 2);
    // Success sets state bits 0x80 and 0x40 together, which lets enemy_unit go on to may_fire at a
    // later look; the direction and other low bits are kept.
    if (v <= 17 && random_byte(0) < ds_detect_chance.get(v))
        set_object_type_word(o2, static_cast<uint16_t>((s | 0xC0) << 8 | t));
}

// Every test must pass, and the line of sight is asked last, only for units that passed the rest.
// The launcher of the missile in flight is held back until that missile is gone.
bool may_fire(uint16_t e, uint16_t o2, uint8_t s, uint8_t b, uint8_t d, uint8_t h) {
    const uint16_t theatre = ds_theatre.get();
    if (d < 64 || ds_launcher_object.get() == o2) return false;
    uint8_t f = static_cast<uint8_t>(phase(static_cast<uint8_t>(2 * e)) + steps());
    // For kinds 0 to 2 bits 1-5 are dropped before the mask test, so fewer bits can block the shot
    // and these units fire at least as often.
    if ((b & 0x1C) < 9) f &= 0xC1;
    if ((f & ds_alert_masks.get(theatre)) != 0) return false;
    // The damage byte is at least 64 here, so its top two bits give 1 to 3 and taking off state
    // bit 3 cannot go below 0. Example: 0x80 with that bit set gives 2 - 1 = 1.
    const uint16_t weapon_class = static_cast<uint16_t>((d >> 6) - ((s >> 3) & 1));
    if ((random_byte(2) & ds_weapon_masks.get(weapon_class)) != 0) return false;
    const uint8_t kind = (b >> 2) & 7;
    if (kind == 0 || (kind == 1 && h > 11)) return false;
    if (h / 2 >= ds_fire_range.get(theatre)) return false;
    if (s & 0x20) return false;
    return line_of_sight(static_cast<uint16_t>(2 * e)) < 256;
}

// Type 20 tries a missile on one random pattern in 4, type 23 on one in 16 and only from distance
// class 3. If one is already flying, the roll fails or no temporary object is free, the unit fires
// an ordinary shot instead.
void fire(uint16_t e, uint16_t o2, uint8_t t, uint8_t b, uint8_t h) {
    if (t == 20 || (t == 23 && h >= 3)) {
        const uint8_t m = t == 20 ? 3 : 15;
        if (ds_missile_age.get() == 0 && (random_byte(1) & m) == 0) {
            const uint16_t missile = free_temp_object();
            if (missile / 2 < TEMP_OBJECTS) {
                set_object_type_word(missile, MISSILE);
                set_object_position(missile, object_x(o2), object_z(o2));
                ds_missile_object.set(missile);
                ds_launcher_object.set(o2);
                // A nonzero age is what marks a missile as in flight, for missile_update and for
                // the one-at-a-time test above.
                ds_missile_age.set(1);
                // The first aim point is slightly off the boat; missile_update replaces it with
                // the true position once a sight check succeeds.
                ds_missile_target_x.set(static_cast<uint16_t>(object_x(0) + 2));
                ds_missile_target_z.set(static_cast<uint16_t>(object_z(0) + 1));
                show_message(MESSAGE_MISSILE);
                return;
            }
        }
    }
    schedule_shot(b, static_cast<uint16_t>(2 * e));
}

void move_unit(uint16_t e, uint16_t o2, uint8_t b) {
    const uint8_t n = steps();
    // The state is read afresh because detect may have set the alert bits earlier in this step;
    // storing the caller's older copy would erase them.
    uint8_t s = object_state(o2);
    if (b < 128) {
        // Directions are eighths of a turn, so flipping bit 2 reverses the unit: 1 becomes 5.
        if ((n & 63) == 0) s ^= 4;  // patrol: turn about
    } else if ((n & 7) == 0) {
        spawn_enemy_wake(o2, static_cast<uint16_t>(2 * e));
        if ((n & 15) == 0) {
            // One eighth of a turn every 16 steps closes a circle in 128. The mask wraps both
            // ways: 7 + 1 gives 0, and 0 - 1 gives 7.
            const uint8_t dir = static_cast<uint8_t>((s + (b < 192 ? 1 : -1)) & 7);
            s = static_cast<uint8_t>((s & 0xF8) | dir);
        }
    }
    // Only the state byte is stored: the wake may have taken this very object (the last temporary
    // object when all are busy), and its type then stays the wake's.
    set_object_state(o2, s);
    // Two sets of eight signed (dx, dz) byte pairs, the set chosen by behaviour bit 5. Direction 3
    // in the second set reads bytes 16 + 6 = 22 and 23.
    const uint16_t i = static_cast<uint16_t>(16 * ((b >> 5) & 1) + 2 * (s & 7));
    const auto dx = static_cast<int8_t>(ds_unit_steps.get(i));
    const auto dz = static_cast<int8_t>(ds_unit_steps.get(static_cast<uint16_t>(i + 1)));
    set_object_position(o2, static_cast<uint16_t>(object_x(o2) + dx), static_cast<uint16_t>(object_z(o2) + dz));
}

void enemy_unit(uint16_t e, uint16_t o2, uint8_t t, uint8_t s) {
    const uint8_t h = distance_class(e);
    const uint8_t b = behaviour(t);
    const uint8_t d = damage(t);
    if (h > 23 || b < 32) return;
    const uint8_t mask = ds_alert_masks.get(ds_theatre.get());
    // Masking off the low three bits makes a look last for runs of 8 steps. may_fire then applies
    // the whole mask with a phase taken from the list entry, not from the object.
    const bool looks = (static_cast<uint8_t>(phase(static_cast<uint8_t>(o2)) + steps()) & mask & 0xF8) == 0;
    if (looks) {
        // One stage per step: a unit that detects the boat now cannot fire before its next update.
        // Bit 0x80 alone still needs detection, but with the distance divided by 8 instead of 2.
        if ((s & 0x80) == 0) {
            detect(o2, t, s, static_cast<uint8_t>(h / 2));
        } else if ((s & 0x40) == 0) {
            detect(o2, t, s, static_cast<uint8_t>(h / 8));
        } else if (may_fire(e, o2, s, b, d, h)) {
            fire(e, o2, t, b, h);
        }
    }
    // Movement does not depend on looking or on alert; state bit 0x10 stops it.
    if (b >= 64 && (s & 0x10) == 0 && (d & 0x20) != 0) move_unit(e, o2, b);
}

}  // namespace

// Returns the pass value if no missile flies or if the launcher ends the flight; otherwise the
// launcher's list offset, even when the missile explodes after this move.
uint16_t missile_update(uint16_t pass) {
    const uint8_t age0 = ds_missile_age.get();
    if (age0 == 0) return pass;
    if ((ds_step_counter.get() & 7) == 0) ds_missile_age.set(static_cast<uint8_t>(age0 + 1));
    const uint16_t launcher = ds_launcher_object.get();
    const uint8_t launcher_type = static_cast<uint8_t>(object_type_word(launcher));
    if (launcher_type == 24 || launcher_type == 49) {
        missile_explode();
        return pass;
    }
    const uint16_t count = ds_visible_count.get();
    // The remembered entry is only a hint, since the visible list can change and fire does not set
    // it. On a mismatch the list is searched, and a launcher no longer in it ends the flight, as
    // the sight check needs its entry.
    uint16_t kept = static_cast<uint16_t>(ds_launcher_entry.get() / 2);
    if (ds_visible_objects.word(kept) != launcher) {
        int e = static_cast<int>(count) - 1;
        while (e >= 0 && ds_visible_objects.word(static_cast<uint16_t>(e)) != launcher) --e;
        if (e < 0) {
            missile_explode();
            return pass;
        }
        kept = static_cast<uint16_t>(e);
    }
    const uint16_t e2 = static_cast<uint16_t>(2 * kept);
    ds_launcher_entry.set(e2);
    // The aim point follows the boat only on every fourth step with clear sight. Otherwise the
    // missile goes on to the last seen position, where missile_explode does no damage if the boat
    // has left.
    if ((ds_step_counter.get() & 3) == 0 && line_of_sight(e2) < 256) {
        ds_missile_target_x.set(object_x(0));
        ds_missile_target_z.set(object_z(0));
    }
    const uint16_t step = ds_missile_setting.get();
    ds_move_steps.set(0, step);
    ds_move_steps.set(1, step);
    const uint16_t m2 = ds_missile_object.get();
    const uint16_t tx = ds_missile_target_x.get(), tz = ds_missile_target_z.get();
    move_toward(m2, tx, tz);
    if ((object_x(m2) == tx && object_z(m2) == tz) || ds_missile_age.get() >= MISSILE_LIFETIME) missile_explode();
    return e2;
}

void enemy_update(uint16_t) {
    // While a view rebuild is pending nothing advances here, not even the step counter.
    if (ds_view_rebuild.get() != 0) return;
    const uint8_t n = ds_kbd_backspace.get() != 0 ? 2 : ds_time_compression.get();
    if ((ds_step_counter.get() & ((1u << n) - 1)) == 0) {
        // The world's time-compression flag, once per frame of 1, 2 or 4 steps.
        const uint16_t at = static_cast<uint16_t>(ds_world_a + ds_rd16(ds_world_a));
        ds_wr8(at, static_cast<uint8_t>(ds_rd8(at) ^ 0x20));
    }
    ds_step_counter.set(static_cast<uint16_t>(ds_step_counter.get() + 1));

    for (int e = static_cast<int>(ds_visible_count.get()) - 1; e >= 0; --e) {
        const auto entry = static_cast<uint16_t>(e);
        const uint16_t o2 = ds_visible_objects.word(entry);
        const uint16_t w = object_type_word(o2);
        const auto t = static_cast<uint8_t>(w & 0xFF);
        const auto s = static_cast<uint8_t>(w >> 8);
        if (t == 0) continue;
        if (t <= 24) enemy_unit(entry, o2, t, s);
        else animate(o2, t, s);
    }
}

// Takes the offset of a visible-list entry, not an object. Slots 0-7 hold single shots and 8-15
// one salvo; a timer of 0 means a free slot, so timers are set to at least 1.
void schedule_shot(uint8_t b, uint16_t e2) {
    const uint16_t e = static_cast<uint16_t>(e2 / 2);
    const uint8_t h = distance_class(e);
    if ((b & 0x1C) == SALVO) {
        for (uint16_t k = SINGLE_SLOTS; k < 16; ++k)
            if (ds_incoming_fire.byte(k) != 0) return;
        ds_salvo_heading.set(ds_heading.byte(0));
        ds_salvo_speed.set(ds_speed.get());
        show_message(MESSAGE_SALVO);
        for (uint16_t k = 0; k < 8; ++k) {
            // Kind 5 in the top three bits, the spread index below. The random bits are the same
            // for all eight shots, because the generator does not advance in this loop.
            ds_incoming_shots.set(static_cast<uint16_t>(SINGLE_SLOTS + k),
                                  static_cast<uint8_t>((0xA0 + k) | (random_byte(3) & 0x18)));
            // Arrivals are 7 steps apart: distance class 8 gives timers 3, 10, 17 and so on up to
            // 52.
            ds_incoming_fire.set_byte(static_cast<uint16_t>(SINGLE_SLOTS + k), static_cast<uint8_t>((h >> 2) + 1 + 7 * k));
        }
        return;
    }
    uint16_t k = 0;
    while (k < SINGLE_SLOTS && ds_incoming_fire.byte(k) != 0) ++k;
    if (k == SINGLE_SLOTS) return;
    // Behaviour bits 2-4 move up to become the kind, bits 0-1 become aim bits 3-4. Example: 0x4D
    // gives 0x6E, kind 3 with aim 14.
    ds_incoming_shots.set(k, static_cast<uint8_t>(b * 8 + 6));
    ds_incoming_fire.set_byte(k, static_cast<uint8_t>((h >> 2) + 1));
    const uint16_t unit = ds_visible_objects.word(e);
    const uint8_t t = static_cast<uint8_t>(object_type_word(unit));
    const uint16_t mark = (b & 0x1C) >= 9 ? 0x0152 : (t >= 13 && t <= 15) ? 0x0154 : 0x0153;
    place_mark(mark, object_x(unit), object_z(unit));
}

void incoming_fire(uint16_t) {
    for (uint16_t k = 0; k < 16; ++k) {
        const uint8_t timer = ds_incoming_fire.byte(k);
        if (timer == 0) continue;
        // The shot lands on the call that finds the timer at 1, and storing 0 frees its slot at
        // the same time.
        ds_incoming_fire.set_byte(k, static_cast<uint8_t>(timer - 1));
        if (timer != 1) continue;
        const uint8_t d = ds_incoming_shots.get(k);
        const uint8_t kind = d >> 5;
        const uint8_t aim = d & 31;
        const bool small_arms = kind <= 2;
        sfx_play(small_arms ? 10 : 11);
        const uint16_t bx = object_x(0), bz = object_z(0);
        if (kind == 5) {
            const uint8_t angle = static_cast<uint8_t>(ds_salvo_heading.get() + cs_salvo_spread.byte(aim));
            const uint8_t delta = static_cast<uint8_t>(angle - ds_heading.byte(0));
            const int diff = static_cast<int8_t>(static_cast<uint8_t>(ds_salvo_speed.get() - ds_speed.get()));
            const uint8_t m = static_cast<uint8_t>(88 - (diff < 0 ? -diff : diff));
            uint16_t mark = 0x0244;
            // The byte sum tests both sides at once: at unchanged speed m is 88, so a delta from
            // -11 to 11 hits, while -12 wraps to 255 and misses. A speed change of 40 narrows this
            // to -6 to 6, so both turning and changing speed help the boat.
            if (static_cast<uint8_t>((m >> 3) + delta) <= (m >> 2)) {
                sfx_play(7);
                boat_hit(5);
                mark = EXPLOSION;
            }
            const Offset16 off = polar_small(static_cast<uint8_t>(angle + 128), 16);
            place_mark(mark, static_cast<uint16_t>(bx + off.dx), static_cast<uint16_t>(bz + off.dz));
            continue;
        }
        const uint8_t r = static_cast<uint8_t>(random() & 63);
        // Read before boat_hit, which draws from the generator again; the mark's scatter thus
        // comes from this shot's own draw.
        const uint16_t rw = ds_rd16(static_cast<uint16_t>(ds_random_seed.off + 2));
        // Aim 14 hits on 15 of the 64 values; with daylight 0 a further random bit must also be
        // clear.
        const bool hit = r <= aim && (ds_daylight.get() != 0 || (random_byte(1) & 1) == 0);
        if (hit) {
            sfx_play(small_arms ? 9 : 7);
            boat_hit(kind);
            if (small_arms) {
                window_hit();
                continue;
            }
            place_mark(0x024B, static_cast<uint16_t>(bx + (rw & 7) - 3), static_cast<uint16_t>(bz + ((rw >> 8) & 7) - 3));
        } else {
            // A miss scatters from -15 to +16 on each axis, against -3 to +4 for the hit mark
            // above.
            place_mark(small_arms ? 0x0242 : 0x0244, static_cast<uint16_t>(bx + (rw & 31) - 15),
                       static_cast<uint16_t>(bz + ((rw >> 8) & 31) - 15));
        }
    }
}

}  // namespace kn
