// The player's shots: projectile slots, aim and flight, landings, the hit test with damage and
// destruction, mission targets and score; line of sight, free temporary objects and moving objects.
#include "game/projectiles.h"

#include "game/damage.h"
#include "game/helpers.h"
#include "game/messages.h"
#include "game/instruments.h"
#include "game/title.h"
#include "graphics/gfx.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

constexpr uint16_t SLOTS = 32;
// The fields are packed without padding: kind byte, the x, z and heading words at odd offsets,
// range byte, 1 + 2 + 2 + 2 + 1 = 8.
constexpr uint16_t SLOT_BYTES = 8;
// Slot record fields.
constexpr uint16_t REC_KIND = 0;
constexpr uint16_t REC_X = 1;
constexpr uint16_t REC_Z = 3;
constexpr uint16_t REC_HEADING = 5;
constexpr uint16_t REC_RANGE = 7;

constexpr uint8_t KIND_GRENADE = 2;
constexpr uint8_t KIND_MORTAR = 3;

// Temporary objects 1-35 (x 2 in the object words); objects below 36 are the boat and these.
constexpr uint16_t TEMP_FIRST = 1;
constexpr uint16_t TEMP_LAST = 35;
// Twice object number 36, since object words are addressed by byte offset.
constexpr uint16_t FIRST_WORLD_OBJECT2 = 72;
constexpr uint16_t OBJECT_33_2 = 66;
constexpr uint16_t OBJECT_34_2 = 68;

// Object types.
constexpr uint8_t TYPE_STRUCTURE_A = 16;
constexpr uint8_t TYPE_STRUCTURE_B = 17;
constexpr uint8_t TYPE_MISSILE = 18;
constexpr uint8_t TYPE_LAUNCHER = 19;
constexpr uint8_t TYPE_LAST_ALERTED = 24;
constexpr uint8_t TYPE_ARMED_FIRST = 23;
constexpr uint8_t TYPE_FRIENDLY_FIRST = 25;
constexpr uint8_t TYPE_FRIENDLY_LAST = 39;
constexpr uint8_t TYPE_STRUCTURE_C = 32;
constexpr uint8_t TYPE_STRUCTURE_D = 33;
constexpr uint8_t TYPE_SMALL_WRECK_LIMIT = 42;
constexpr uint8_t TYPE_HULK = 48;
constexpr uint8_t TYPE_HULK_LARGE = 49;
constexpr uint8_t TYPE_RUIN_A = 50;
constexpr uint8_t TYPE_RUIN_B = 51;
constexpr uint8_t TYPE_RUIN_C = 55;
constexpr uint8_t TYPE_NO_DAMAGE_LAST = 62;
constexpr uint8_t TYPE_SOLID_LIMIT = 63;
constexpr uint8_t TYPE_LINE_OF_SIGHT_SKIP = 53;
constexpr uint8_t TYPE_BURST = 75;
// What a destroyed object becomes, by bits 0-2 of its damage byte (7: 75 when the byte is exactly
// 7, else 24).
constexpr uint8_t NEW_TYPE[8] = {48, 49, 50, 51, 0, 56, 55, 24};
constexpr uint8_t DAMAGE_BYTE_BURSTS = 7;
constexpr uint8_t DAMAGE_BYTE_SHELLS_ONLY = 1;

constexpr uint16_t TYPE_WORD_WAKE = 0x0A3F;
constexpr uint16_t TYPE_WORD_SPLASH = 0x0342;
constexpr uint16_t TYPE_WORD_BURST = 0x034B;
constexpr uint16_t TYPE_WORD_WRECK = 0x0448;

constexpr uint8_t ALERT_DISTANCE_CLASS = 6;
constexpr uint8_t STATE_ALERTED = 0x80;
// Bits 3-5 of the state byte hold the damage level, so levels go in steps of 8 from 0 to 56.
constexpr uint8_t STATE_LEVEL = 0x38;
constexpr uint8_t MISSILE_LEVEL = 48;
// A sum of 56 or more destroys. A missile is judged as already at 48, so 8 more points finish it.
constexpr uint8_t LEVEL_SURVIVES = 55;
constexpr uint8_t RANDOM_PASS_BITS = 0x0C;

constexpr uint8_t MSG_DAMAGED = 14;
constexpr uint8_t MSG_DESTROYED = 15;
constexpr uint8_t MSG_FRIENDLY = 21;
constexpr uint8_t MSG_OBJECTIVE = 22;
constexpr uint8_t OBJECTIVE_TARGETS = 3;
constexpr uint16_t LAMP_OBJECTIVE_ON = 0x0303;
constexpr uint16_t SFX_OBJECTIVE = 4;
constexpr uint16_t SFX_EXPLOSION = 8;
constexpr uint16_t TARGETS = 5;

constexpr uint16_t ELEVATION_ONE_STEP = 13;
constexpr uint8_t RANGE_TOP = 237;
constexpr uint16_t FIRST_SLOT_HIGH = 105;
constexpr uint16_t HIT_CENTRE = 0x4C00;
constexpr uint16_t HIT_SPREAD = 2496;
// Positions whose XOR is at most this share all bits above the low ten, so they lie in the same
// 1024-unit block.
constexpr uint16_t NEAR_BITS = 1023;

// Offset of the mission counter words the kills count in (word 2 of the mission counters on).
constexpr uint16_t SCORE_BASE = 4;

uint16_t slot_record(uint16_t slot) { return static_cast<uint16_t>(ds_projectiles.off + SLOT_BYTES * slot); }

uint16_t entry_object(uint16_t e) { return ds_visible_objects.word(e); }

// The first temporary object whose type byte is 0 (its state byte does not count: the alert of a
// landing may have set bit 7 on a free object). False when none is free.
bool find_free_temp(uint16_t& object2) {
    for (uint16_t o = TEMP_FIRST; o <= TEMP_LAST; ++o) {
        if (object_type(static_cast<uint16_t>(2 * o)) == 0) {
            object2 = static_cast<uint16_t>(2 * o);
            return true;
        }
    }
    // On failure object2 keeps the caller's value; free_temp_object relies on that for its
    // fallback.
    return false;
}

// Byte i of the cached sprite record of slot s (slot 0 reads the word before the offset table, as
// the game's own lookup does).
uint8_t sprite_record_byte(uint8_t slot, uint16_t i) {
    const uint16_t seg = slot < FIRST_SLOT_HIGH ? ds_sprite_seg_low.get() : ds_sprite_seg_high.get();
    const uint16_t record = cs_sprite_offsets.word(static_cast<uint16_t>(slot - 1));
    return seg_rd8(seg, static_cast<uint16_t>(record + i));
}

// The negation is done in 32 bits, so -32768 gives 32768 instead of overflowing.
uint16_t magnitude(int16_t d) { return d < 0 ? static_cast<uint16_t>(-static_cast<int32_t>(d)) : static_cast<uint16_t>(d); }

// Moves one coordinate toward its target by at most the step in `step`, without passing it; a
// step used toward lower values is left negated in its word.
uint16_t step_toward(uint16_t axis, uint16_t pos, uint16_t target) {
    // The signed 16-bit difference takes the short way round the coordinate wrap: from 65530 to 4
    // it is +10, not a long way back.
    const auto d = static_cast<int16_t>(target - pos);
    if (d == 0) return pos;
    const uint16_t s = ds_move_steps.get(axis);
    const uint16_t ad = magnitude(d);
    if (d > 0) return ad <= s ? target : static_cast<uint16_t>(pos + s);
    ds_move_steps.set(axis, static_cast<uint16_t>(-s));
    return ad <= s ? target : static_cast<uint16_t>(pos - s);
}

}  // namespace

// A timer of 0 marks a slot as free. Slot 0 is the overflow slot: it is handed out even while its
// own shot is in flight, and the new shot then replaces that one.
uint16_t projectile_alloc() {
    for (uint16_t s = SLOTS - 1; s >= 1; --s)
        if (ds_projectile_timers.byte(s) == 0) return s;
    return 0;
}

// The sum is made in int so that both ends can be clipped: 250 + 20 gives 255, and 5 - 10 gives 0.
uint8_t elevation_add_clamped(int8_t value) {
    const int v = ds_shot_elevation.get() + value;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void projectile_launch(uint8_t kind, uint16_t heading) {
    const uint16_t slot = projectile_alloc();
    // Boat bob minus view pitch, cut to a signed byte, corrects this one shot; ds_shot_elevation
    // itself stays as it was. The limit for the kind is applied after the correction, so bob
    // cannot carry a weapon past it.
    const auto bob = static_cast<int8_t>(ds_bob_high.get() - ds_view_pitch.get());
    uint8_t e = elevation_add_clamped(bob);
    const uint8_t top = ds_elevation_max.get(kind);
    if (e > top) e = top;
    projectile_aim(static_cast<uint16_t>(kind << 8 | e), slot, heading);
}

// The whole flight is settled here. The impact point is worked out from the boat's position at
// launch and the slot then just counts down, so later boat movement does not shift the landing.
// Higher elevation means a longer flight, a smaller range byte and a farther impact.
void projectile_aim(uint16_t kind_elevation, uint16_t slot, uint16_t heading) {
    const auto kind = static_cast<uint8_t>(kind_elevation >> 8);
    const auto e = static_cast<uint8_t>(kind_elevation);
    // Elevation 160 gives 160 / 8 - 13 = 7 ticks. Below 120 the flight lasts 1 tick, because a
    // timer of 0 would mean a free slot and the shot would never land.
    const int steps = e / 8 - ELEVATION_ONE_STEP;
    ds_projectile_timers.set_byte(slot, static_cast<uint8_t>(steps < 1 ? 1 : steps));

    const uint16_t rec = slot_record(slot);
    ds_wr8(static_cast<uint16_t>(rec + REC_KIND), kind);
    ds_wr16(static_cast<uint16_t>(rec + REC_HEADING), heading);
    const uint8_t range = e > RANGE_TOP ? 0 : static_cast<uint8_t>(RANGE_TOP - e);
    ds_wr8(static_cast<uint16_t>(rec + REC_RANGE), range);
    // The reach is the reciprocal of the range byte: elevation 160 gives range 77 and c = 851.
    // Ranges 0 and 1 get the value range 2 has, 0x7FFF, which avoids dividing by zero and keeps
    // the products below within a signed word.
    const uint16_t c = range < 2 ? 0x7FFF : static_cast<uint16_t>(0xFFFF / range);

    // Sine and cosine of the heading within its quarter, from the table's half-angle steps and
    // two bits of the sub-step.
    const auto angle = static_cast<uint8_t>(heading >> 8);
    const auto sub = static_cast<uint8_t>(heading);
    const uint16_t quarter = angle >> 6;
    const uint16_t k = angle & 63;
    // The sine reads the table upward from 2k and the cosine reads it downward from 128 - 2k. With
    // k from 0 to 63 the highest word read is 128, so the table needs 129 words.
    uint16_t v = cs_sine_table.word(static_cast<uint16_t>(2 * k));
    const auto dv = static_cast<uint16_t>(cs_sine_table.word(static_cast<uint16_t>(2 * k + 1)) - v);
    uint16_t u = cs_sine_table.word(static_cast<uint16_t>(128 - 2 * k));
    const auto du = static_cast<uint16_t>(u - cs_sine_table.word(static_cast<uint16_t>(127 - 2 * k)));
    // Bit 1 adds half of the table difference and bit 0 a quarter. The cosine falls while the sine
    // rises, so its share is subtracted.
    if (sub & 2) {
        v = static_cast<uint16_t>(v + (dv >> 1));
        u = static_cast<uint16_t>(u - (du >> 1));
    }
    if (sub & 1) {
        v = static_cast<uint16_t>(v + (dv >> 2));
        u = static_cast<uint16_t>(u - (du >> 2));
    }
    const auto g = static_cast<int16_t>((uint32_t{c} * v) >> 16);
    const auto h = static_cast<int16_t>((uint32_t{c} * u) >> 16);
    int16_t dx = g;
    int16_t dz = h;
    // Turns the first-quarter offsets into the heading's own quarter. Angle 0 points along +z, 64
    // along +x, 128 along -z and 192 along -x.
    switch (quarter) {
    case 1:
        dx = h;
        dz = static_cast<int16_t>(-g);
        break;
    case 2:
        dx = static_cast<int16_t>(-g);
        dz = static_cast<int16_t>(-h);
        break;
    case 3:
        dx = static_cast<int16_t>(-h);
        dz = g;
        break;
    default:
        break;
    }
    ds_wr16(static_cast<uint16_t>(rec + REC_X), static_cast<uint16_t>(object_x(0) + (dx >> 3)));
    ds_wr16(static_cast<uint16_t>(rec + REC_Z), static_cast<uint16_t>(object_z(0) + (dz >> 3)));
}

void projectile_tick(uint16_t value) {
    if (ds_view_rebuild.get() != 0) return;
    // Slot 0 is walked too, as the overflow slot may hold a shot.
    for (uint16_t s = SLOTS; s-- > 0;) {
        uint8_t t = ds_projectile_timers.byte(s);
        if (t == 0) continue;
        --t;
        // The timer is stored before the landing, so the slot already counts as free while
        // projectile_impact reads its record.
        ds_projectile_timers.set_byte(s, t);
        if (t == 0) projectile_impact(s, value);
    }
}

// Hands the slot's record to the hit code through ds_shot, ds_shot_heading and ds_shot_range,
// which must be set before mark_near_objects. The hit test works from heading and range; x and z
// just place the splash or burst.
void projectile_impact(uint16_t slot, uint16_t value) {
    const uint16_t rec = slot_record(slot);
    const uint8_t kind = ds_rd8(static_cast<uint16_t>(rec + REC_KIND));
    ds_shot.set(kind);
    ds_shot_heading.set(ds_rd16(static_cast<uint16_t>(rec + REC_HEADING)));
    ds_shot_range.set(ds_rd8(static_cast<uint16_t>(rec + REC_RANGE)));
    uint16_t x = ds_rd16(static_cast<uint16_t>(rec + REC_X));
    uint16_t z = ds_rd16(static_cast<uint16_t>(rec + REC_Z));
    const uint16_t temp = free_temp_object();
    host_shell_stopped(kind, x, z);
    host_shot_landed(x, z, kind);
    object_place(temp, kind == KIND_GRENADE || kind == KIND_MORTAR ? TYPE_WORD_BURST : TYPE_WORD_SPLASH, x, z);
    mark_near_objects(value);
}

// Units are alerted whether or not the shot hits anything, and before the hit test, so an object
// destroyed by this shot may already carry the alert bit.
void mark_near_objects(uint16_t value) {
    ds_alert_value.set(value);
    const uint16_t count = ds_visible_count.get();
    for (uint16_t e = 0; e < count; ++e) {
        const uint16_t o = entry_object(e);
        // The high byte is the distance in steps of 256, so class 6 reaches up to a distance word
        // of 0x06FF.
        const auto distance_class = static_cast<uint8_t>(ds_visible_distance.word(e) >> 8);
        if (object_type(o) <= TYPE_LAST_ALERTED && distance_class <= ALERT_DISTANCE_CLASS)
            set_object_state(o, static_cast<uint8_t>(object_state(o) | STATE_ALERTED));
    }
    hit_objects();
}

// Follows the shot from the nearest entry outward. `continue` lets it pass on to the next farther
// object and `return` ends it, so one landing damages at most one object. From here on
// ds_shot_elevation serves as scratch for the damage level.
void hit_objects() {
    const uint16_t count = ds_visible_count.get();
    for (uint16_t e = count; e-- > 0;) {
        const uint16_t o = entry_object(e);
        const uint8_t t = object_type(o);
        if (o < FIRST_WORLD_OBJECT2 && t != TYPE_MISSILE) continue;
        if (t == 0 || t >= TYPE_SOLID_LIMIT) continue;
        if (hit_test(e) == 0) continue;
        if (host_shot_blocked(o)) return;
        host_object_hit(t, o);
        // Types 50-62 stop the shot without taking damage, while the hulks 48 and 49 let it
        // through to what lies behind.
        if (t >= TYPE_RUIN_A && t <= TYPE_NO_DAMAGE_LAST) return;
        if (t == TYPE_HULK || t == TYPE_HULK_LARGE) continue;

        const bool friendly = t >= TYPE_FRIENDLY_FIRST && t <= TYPE_FRIENDLY_LAST;
        if (t == TYPE_MISSILE) {
            ds_missile_age.set(0);
            ds_launcher_object.set(0);
            ds_missile_object.set(0);
            ds_shot_elevation.set(MISSILE_LEVEL);
        } else {
            ds_shot_elevation.set(static_cast<uint8_t>(object_state(o) & STATE_LEVEL));
            if (t >= TYPE_ARMED_FIRST) {
                // For types 23 and up the hit counts when bits 2 and 3 of the random byte are both
                // clear; otherwise the shot flies on. A friendly hit is therefore counted and
                // reported just in the first case.
                if ((ds_random_bytes.byte(1) & RANDOM_PASS_BITS) != 0) continue;
                if (friendly) {
                    ds_friendly_hits.set(static_cast<uint8_t>(ds_friendly_hits.get() + 1));
                    ds_fire_at_will.set(0);
                    show_message_page0(MSG_FRIENDLY);
                }
            }
        }
        ds_shot_hit_type.set(t);

        const auto d = static_cast<uint8_t>(ds_type_traits.get(t) >> 8);
        if (d == 0) return;
        const uint8_t kind = ds_shot.get();
        if (d == DAMAGE_BYTE_SHELLS_ONLY) {
            if (kind == KIND_GRENADE || kind == KIND_MORTAR)
                set_object_type(o, t < TYPE_SMALL_WRECK_LIMIT ? TYPE_HULK : TYPE_HULK_LARGE);
            return;
        }
        const uint8_t n = d == DAMAGE_BYTE_BURSTS ? TYPE_BURST : NEW_TYPE[d & 7];

        // Bits 3-4 of the damage byte pick a row of eight and the kind picks the column: damage
        // byte 0x0A with a mortar (3) reads entry 8 + 3 = 11.
        const uint8_t a = damage_table_byte(static_cast<uint8_t>((d & 0x18) | kind));
        const uint8_t level = ds_shot_elevation.get();  // during a hit, the object's damage level
        // A plain table byte adds up over hits: 16 on level 32 makes 48, which survives, and 24
        // makes 56, which destroys. With bit 7 set the value is ORed in, so 0x90 on level 16 stays
        // at 16 however often it hits.
        const auto damage = static_cast<uint8_t>((a & 0x80) ? ((a & 0x7F) | level) : (a + level));
        uint8_t message = MSG_DAMAGED;
        if (damage <= LEVEL_SURVIVES) {
            ds_shot_elevation.set(damage);
            // The mask 0xC7 clears the old level in bits 3-5 and keeps the alert in bit 7.
            set_object_state(o, static_cast<uint8_t>((object_state(o) & 0xC7) | damage));
        } else {
            if (n == TYPE_BURST) {
                set_object_state(o, 1);
                sfx_play(SFX_EXPLOSION);
            }
            host_target_destroyed(t, n);
            set_object_type(o, n);
            // Needs the old type t, since the table already holds the new one.
            terrain_structure_break(t, o);
            if (t != TYPE_MISSILE && t != TYPE_LAUNCHER && n != TYPE_RUIN_A && n != TYPE_RUIN_B && n != TYPE_RUIN_C) {
                uint16_t wreck = 0;
                // With no free temporary object the wreck takes over object 34, or 33 when 34 is
                // the missile in flight, so the missile is not overwritten.
                if (!find_free_temp(wreck)) wreck = ds_missile_object.get() == OBJECT_34_2 ? OBJECT_33_2 : OBJECT_34_2;
                object_place(wreck, TYPE_WORD_WRECK, object_x(o), object_z(o));
            }
            const uint8_t score = ds_type_score.get(t);
            if (score != 0) score_add(static_cast<uint16_t>(2 * score));
            message = static_cast<uint8_t>(mission_target_check(o));
        }
        // A friendly hit has already shown its own message, which this one would replace.
        if (!friendly) show_message_page0(message);
        return;
    }
}

uint16_t hit_test(uint16_t entry) {
    const uint16_t column = ds_visible_column.byte(entry);
    const uint16_t fraction = ds_visible_sector.byte(entry);
    const uint16_t view = static_cast<uint16_t>(ds_view_angle.get() << 8 | ds_view_substep.get());
    // Undoes the view direction, so the result is the entry's offset from the shot's heading,
    // wrapping at 16 bits. When heading and view agree, an entry at column 76 with fraction 0
    // gives exactly HIT_CENTRE.
    const auto w = static_cast<uint16_t>((column << 8 | fraction) - ds_shot_heading.get() + view);
    const uint16_t d = magnitude(static_cast<int16_t>(w - HIT_CENTRE));
    // Keeps whole columns and turns bits 1-2 of the fraction into quarters, so that dividing by 64
    // counts quarter columns: 0x0104 becomes 0x0180, which is 6. The spread limit of 2496 is 39
    // quarters.
    const auto d2 = static_cast<uint16_t>((d & 0xFF00) | ((d & 6) * 32));
    if (d2 > HIT_SPREAD) return 0;
    const uint16_t x = d2 / 64;

    const uint8_t slot = ds_visible_sprite_slot.byte(entry);
    const uint8_t width = sprite_record_byte(slot, 3);
    const auto rows = static_cast<uint8_t>(sprite_record_byte(slot, 4) + sprite_record_byte(slot, 6));
    if ((x & 0xFF) > ((2 * width) & 0xFF)) return 0;
    // The added 2 is the tolerance on one side: depth 100 passes with shot range 102 (r = 0) but
    // not with 103, where r turns negative and sets bit 7. On the other side the limit grows with
    // the sprite's rows.
    const auto r = static_cast<uint8_t>(ds_visible_depth.byte(entry) - ds_shot_range.get() + 2);
    if (r & 0x80) return 0;
    if (r > ((8 * rows) & 0xFF)) return 0;
    if (x + r > 255) return 0;
    return x + r <= (((4 * rows + width) * 2) & 0xFF) ? 1 : 0;
}

uint16_t line_of_sight(uint16_t entry2) {
    const uint16_t e = entry2 / 2;
    const uint8_t column = ds_visible_column.byte(e);
    const uint16_t count = ds_visible_count.get();
    // Later entries are nearer, so the walk starts just after the entry itself.
    for (uint16_t f = static_cast<uint16_t>(e + 1); f < count; ++f) {
        const uint16_t o = entry_object(f);
        if (o < FIRST_WORLD_OBJECT2) continue;
        const uint8_t t = object_type(o);
        if (t == TYPE_STRUCTURE_A || t == TYPE_LINE_OF_SIGHT_SKIP) continue;
        const uint8_t slot = ds_visible_sprite_slot.byte(f);
        if (slot == 0) continue;
        const int w = sprite_record_byte(slot, 3) / 4;
        const auto diff = static_cast<int8_t>(column - ds_visible_column.byte(f));
        // The span includes its lower edge but not its upper: width 12 gives w = 3 and hides
        // differences from -3 to 2. A width below 4 hides nothing.
        if (-w <= diff && diff < w) return static_cast<uint16_t>(256 + slot - 1);
    }
    // Callers only compare the result with 256.
    return 0;
}

void terrain_structure_break(uint8_t old_type, uint16_t object2) {
    if (old_type != TYPE_STRUCTURE_A && old_type != TYPE_STRUCTURE_B && old_type != TYPE_STRUCTURE_C &&
        old_type != TYPE_STRUCTURE_D)
        return;
    const uint16_t x = object_x(object2);
    const uint16_t z = object_z(object2);
    // Port: the game walks as many entries as the count word says. Above 32 the entries read the
    // x and z arrays and the words after them, and breaking such an entry rewrote another
    // structure's position; the arrays hold 32 entries, so no more are walked.
    for (uint16_t i = structures_in_use(); i-- > 0;) {
        // This compares blocks, not distance: 0 and 1023 match, while 1000 and 1030 do not.
        if ((ds_structure_x.get(i) ^ x) > NEAR_BITS || (ds_structure_z.get(i) ^ z) > NEAR_BITS) continue;
        const uint16_t word = ds_structure_tile.get(i);
        const auto tile = static_cast<uint8_t>(word);
        // These tiles have no broken form here, so the search goes on to another structure in the
        // block. Otherwise tiles below 92 become 98, 92 becomes 0, 94 and 95 become 93, and 96 and
        // 97 become 99. The first match from the top index ends the search.
        if (tile == 93 || tile > 97) continue;
        uint8_t broken = 99;
        if (tile < 92) broken = 98;
        else if (tile == 92) broken = 0;
        else if (tile == 94 || tile == 95) broken = 93;
        ds_structure_tile.set(i, static_cast<uint16_t>((word & 0xFF00) | broken));
        ds_cells_index.set(0xFFFF);
        return;
    }
}

uint16_t mission_target_check(uint16_t object2) {
    for (uint16_t i = 0; i < TARGETS; ++i) {
        if (ds_mission_targets.word(i) != object2) continue;
        ds_mission_result.set(static_cast<uint8_t>(ds_mission_result.get() + 1));
        // Just the count of exactly three reports the objective; a fourth or fifth target gives
        // the ordinary message again.
        if (ds_mission_result.get() != OBJECTIVE_TARGETS) return MSG_DESTROYED;
        // The lamp is drawn on page 0, so the caller's draw page is saved and put back.
        const uint16_t page = ds_draw_page.get();
        draw_page_select(0);
        indicator_draw(LAMP_OBJECTIVE_ON);
        draw_page_select(page);
        sfx_play(SFX_OBJECTIVE);
        return MSG_OBJECTIVE;
    }
    return MSG_DESTROYED;
}

void score_add(uint16_t offset) {
    const auto at = static_cast<uint16_t>(ds_mission_counters.off + SCORE_BASE + offset);
    // The counters are BCD, so 0x0009 goes to 0x0010. The offset is in bytes: score index 3
    // arrives as 6 and lands 10 bytes into the counters.
    ds_wr16(at, bcd_inc(ds_rd16(at)));
}

void move_toward(uint16_t object2, uint16_t x, uint16_t z) {
    const uint16_t ox = object_x(object2);
    const uint16_t oz = object_z(object2);
    const uint16_t adx = magnitude(static_cast<int16_t>(x - ox));
    const uint16_t adz = magnitude(static_cast<int16_t>(z - oz));
    // The axis with less way to go moves at half step; equal distances leave both whole. With
    // steps 8 and 8, and 100 to go in x but 40 in z, the object moves 8 and 4. The halved, and
    // perhaps negated, steps stay in ds_move_steps, so a caller must set them again before the
    // next move.
    if (adx < adz) ds_move_steps.set(0, static_cast<uint16_t>(ds_move_steps.get(0) >> 1));
    if (adz < adx) ds_move_steps.set(1, static_cast<uint16_t>(ds_move_steps.get(1) >> 1));
    ds_wr16(static_cast<uint16_t>(ds_object_x.off + object2), step_toward(0, ox, x));
    ds_wr16(static_cast<uint16_t>(ds_object_z.off + object2), step_toward(1, oz, z));
}

uint16_t spawn_enemy_wake(uint16_t object2, uint16_t entry2) {
    object_place(free_temp_object(), TYPE_WORD_WAKE, object_x(object2), object_z(object2));
    return ds_rd16(static_cast<uint16_t>(ds_visible_objects.off + entry2));
}

uint16_t free_temp_object() {
    uint16_t object2 = 2 * TEMP_LAST;
    // The result needs no test: if nothing is free, object2 still holds 70 and the caller reuses
    // object 35.
    find_free_temp(object2);
    return object2;
}

void muzzle_flash_tick() {
    for (uint16_t i = 0; i < ds_muzzle_flash.size; ++i) {
        const uint8_t t = ds_muzzle_flash.byte(i);
        // Stopping at 0 keeps the byte from wrapping to 255 and lighting the flash again.
        if (t > 0) ds_muzzle_flash.set_byte(i, static_cast<uint8_t>(t - 1));
    }
}

}  // namespace kn
