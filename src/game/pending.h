// Game routines that other code calls before they are built (see pending.cpp).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/pending.h"

namespace kn {

// ---- Station controls and crew gunners.
// Direction and fire input of the station.
void controls_poll();
// Reload counters and ready lamps, one step.
void reload_tick();
// The three crew gunners; a 32-bit value, low half for the instruments, high half for the
// projectiles.
uint32_t crew_gunners(uint16_t key);
// Moves ds_speed one unit toward the target speed.
void accelerate_speed(int8_t target);
// Turn the boat and all three guns together by the step code's step.
void rotate_headings_plus(uint8_t step);
void rotate_headings_minus(uint8_t step);
// Throttles and steering from the direction bits and the step code.
void pilot_throttle_controls(uint8_t bits, uint8_t step);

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
uint16_t missile_update(uint16_t key);
void incoming_fire(uint16_t key);
void enemy_update(uint16_t key);

// ---- Boat damage and loss.
// Flooding, one step.
void sinking_update();
// The loss of the boat.
void boat_destroyed();

// ---- Cockpit instruments.
// Sets and redraws one lamp (low 6 bits the lamp, bits 6-7 the operation, high byte a state).
uint16_t indicator_draw(uint16_t a);
// Sets and redraws one switch (0-16), the same word form.
uint16_t switch_draw(uint16_t a);
// Redraws the 30 lamps.
uint16_t panel_redraw_all(uint16_t a);
// Counts the blink timer down and toggles blinking lamps.
uint16_t panel_blink(uint16_t a);
// Pilot station: throttle and reserve needles, lever pictures.
uint16_t throttle_needles(uint16_t a);
// Pilot station: the jet marker.
uint16_t jet_marker(uint16_t a);
// Pilot station looking right: the radar's sweep and contacts.
uint16_t radar_scope(uint16_t a);

// ---- Station screens and view composition. Each takes the pass word and returns the new one.
uint16_t pilot_screen(uint16_t key);
uint16_t bow_screen(uint16_t key);
uint16_t midship_screen(uint16_t key);
uint16_t stern_screen(uint16_t key);
uint16_t chase_view_screen(uint16_t key);
// Composes one frame of the current station from page `source` onto page `destination`.
uint16_t view_present(uint16_t source, uint16_t destination, uint16_t key);

// The names of the game routines still stubbed in src/game/pending.cpp.
std::span<const std::string_view> pending_game_routines();
// Every routine of the port still stubbed (graphics, game and enhancements), by name; empty when
// the port is complete. Defined with the enhancements' stubs, the top of the three.
std::vector<std::string_view> pending_routines();
bool is_pending(std::string_view name);

}  // namespace kn
