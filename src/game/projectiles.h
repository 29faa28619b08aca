// The player's shots from launch to effect: the 32 projectile slots, their aim and flight, the
// landing with its splash or burst, the alert of nearby units and the hit test over the visible
// list with damage, destruction, wrecks, broken structures, score and mission targets; and the
// helpers the enemies and the crew share (the object table's words, line of sight, free temporary
// objects, moving objects).
#pragma once

#include <cstdint>

#include "machine/addresses.h"

namespace kn {

// ---- The object table (object 0 the boat, 1-35 the temporary objects), by object x 2, the byte
// offset of an object's words: the type word (low byte the type, high byte the state) and the
// x and z coordinates in object units.

inline uint16_t object_type_word(uint16_t object2) {
    return ds_rd16(static_cast<uint16_t>(ds_object_type.off + object2));
}
inline void set_object_type_word(uint16_t object2, uint16_t w) {
    ds_wr16(static_cast<uint16_t>(ds_object_type.off + object2), w);
}
inline uint8_t object_type(uint16_t object2) { return ds_rd8(static_cast<uint16_t>(ds_object_type.off + object2)); }
inline void set_object_type(uint16_t object2, uint8_t t) {
    ds_wr8(static_cast<uint16_t>(ds_object_type.off + object2), t);
}
inline uint8_t object_state(uint16_t object2) {
    return ds_rd8(static_cast<uint16_t>(ds_object_type.off + object2 + 1));
}
inline void set_object_state(uint16_t object2, uint8_t s) {
    ds_wr8(static_cast<uint16_t>(ds_object_type.off + object2 + 1), s);
}
inline uint16_t object_x(uint16_t object2) { return ds_rd16(static_cast<uint16_t>(ds_object_x.off + object2)); }
inline uint16_t object_z(uint16_t object2) { return ds_rd16(static_cast<uint16_t>(ds_object_z.off + object2)); }
inline void set_object_position(uint16_t object2, uint16_t x, uint16_t z) {
    ds_wr16(static_cast<uint16_t>(ds_object_x.off + object2), x);
    ds_wr16(static_cast<uint16_t>(ds_object_z.off + object2), z);
}
// The type word, then the position.
inline void object_place(uint16_t object2, uint16_t type_word, uint16_t x, uint16_t z) {
    set_object_type_word(object2, type_word);
    set_object_position(object2, x, z);
}

// ---- Projectiles.

// Launches a projectile of `kind` (1 M60, 2 grenade, 3 mortar, 4 twin .50, 5 minigun) from the boat
// at the heading word (angle x 256 + sub-step) with the elevation in ds_shot_elevation.
void projectile_launch(uint8_t kind, uint16_t heading);
// The highest free slot of 31 down to 1; slot 0 when all are in flight.
uint16_t projectile_alloc();
// ds_shot_elevation plus the signed value, kept within 0-255.
uint8_t elevation_add_clamped(int8_t value);
// Fills the slot: flight time, kind, heading, range byte and impact point. `kind_elevation` is
// kind x 256 + elevation.
void projectile_aim(uint16_t kind_elevation, uint16_t slot, uint16_t heading);
// Counts the flight timers down and lands the projectiles whose timer runs out (once a frame);
// nothing while the visible list is to be rebuilt.
void projectile_tick(uint16_t value);
// One landing of the projectile in `slot`.
void projectile_impact(uint16_t slot, uint16_t value);
// The alert and hit part of a landing.
void mark_near_objects(uint16_t value);
// The hit test of the landed shot over the visible list, from the nearest entry.
void hit_objects();
// 1 when the landed shot lies within the outline of visible entry `entry`, else 0.
uint16_t hit_test(uint16_t entry);
// 256 or more (256 + the hiding entry's slot - 1) when a nearer drawn object hides the entry at
// byte offset `entry2` (entry x 2) of the list; below 256 when it is in sight.
uint16_t line_of_sight(uint16_t entry2);
// Breaks the terrain structure next to a destroyed object of old type 16, 17, 32 or 33.
void terrain_structure_break(uint8_t old_type, uint16_t object2);
// Counts a destroyed mission target (object x 2): the message to show, 22 at the third target,
// else 15.
uint16_t mission_target_check(uint16_t object2);
// Counts one kill in the mission counter word at DS:B52E + offset.
void score_add(uint16_t offset);
// Moves object x 2 toward (x, z) by the steps in ds_move_steps (x, then z).
void move_toward(uint16_t object2, uint16_t x, uint16_t z);
// A wake at the object's position in the first free temporary object; returns the visible list's
// object word of entry x 2 `entry2`.
uint16_t spawn_enemy_wake(uint16_t object2, uint16_t entry2);
// The first free temporary object (1-35) x 2, or 35 x 2 when none is free.
uint16_t free_temp_object();
// Each muzzle-flash timer above 0 drops by one.
void muzzle_flash_tick();

}  // namespace kn
