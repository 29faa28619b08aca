// Game routines that other code calls before they are built (see pending.cpp).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/pending.h"

namespace kn {

// ---- Front end and roster.
// The headquarters front end, until the departure on a mission.
void front_end();
// Reads KNROSTER.DAT over the roster when it is valid.
void roster_load();

// ---- Station controls and crew gunners.
// ---- Boat model.

// ---- Projectiles.
// Counts the projectile timers down and lands projectiles (once per frame).
void projectile_tick(uint16_t value);
// Each muzzle-flash timer above 0 drops by one.
void muzzle_flash_tick();
// The first free temporary object (1-35) x 2, or 35 x 2 when none is free.
uint16_t free_temp_object();
// Moves object (object x 2) toward (x, z) by the steps in ds_move_steps.
void move_toward(uint16_t object2, uint16_t x, uint16_t z);

// ---- Enemies and incoming fire (once per simulation step).
// Launches a projectile of `kind` from the boat along the heading word (angle x 256 + sub-step).
void projectile_launch(uint8_t kind, uint16_t heading);
// 256 or more when a nearer drawn object hides visible entry e2 / 2.
uint16_t line_of_sight(uint16_t e2);
// A wake at object o2 / 2's position; returns the visible entry e2 / 2's object word.
uint16_t spawn_enemy_wake(uint16_t o2, uint16_t e2);

// Counts a mission target; the message number to show.
uint16_t mission_target_check(uint16_t object2);

// ---- Boat damage and loss.
// Damages one component (0-15) with the message given.
void boat_hit_component(uint16_t component, uint16_t message);
// Flooding, one step.
void sinking_update();
// The loss of the boat.
void boat_destroyed();
// A hit on the boat of class `cls` (bits 0-2).
void boat_hit(uint8_t cls);
// A small-arms hit on the current station's windscreen.
void window_hit();

// ---- Cockpit instruments.

// ---- Station screens and view composition. Each takes the pass word and returns the new one.
// ---- Headquarters.
// Prints the BCD words of the list (0 ended) at the cells of the position table, four characters each.
void bcd_stats_print(uint16_t list, uint16_t positions);

// The names of the game routines still stubbed in src/game/pending.cpp.
std::span<const std::string_view> pending_game_routines();
// Every routine of the port still stubbed (graphics, game and enhancements), by name; empty when
// the port is complete. Defined with the enhancements' stubs, the top of the three.
std::vector<std::string_view> pending_routines();
bool is_pending(std::string_view name);

}  // namespace kn
