// Game routines that other code calls before they are built (see pending.cpp).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/pending.h"

namespace kn {

// ---- Boat model.
// Daylight phase from the mission clock; colours when it changes.
void time_of_day();
// Orientation, move or stop, camera; one simulation step. Pass word in and out.
uint16_t boat_motion(uint16_t key);
// Pitch decay, wave bob and the view's pitch row, one step.
void camera_pitch_bob();
// Wake, thrust into speed and turning, one step.
void propulsion();
// One step of the mission clock.
void mission_clock_tick();
// ds_station := 9: the mission loop ends.
void end_mission();

// ---- Station controls and crew gunners.
// Direction and fire input of the station.
void controls_poll();
// Reload counters and ready lamps, one step.
void reload_tick();
// The three crew gunners; a 32-bit value, low half for the instruments, high half for the
// projectiles.
uint32_t crew_gunners(uint16_t key);

// ---- Projectiles.
// Counts the projectile timers down and lands projectiles (once per frame).
void projectile_tick(uint16_t value);
// Each muzzle-flash timer above 0 drops by one.
void muzzle_flash_tick();

// ---- Enemies and incoming fire (once per simulation step).
uint16_t missile_update(uint16_t key);
void incoming_fire(uint16_t key);
void enemy_update(uint16_t key);

// ---- Boat damage and loss.
// Flooding, one step.
void sinking_update();
// The loss of the boat.
void boat_destroyed();

// ---- River routes and the crew pilot.
void crew_pilot();
// Reads route point j (low byte) of the cell: a 64-bit record.
uint64_t route_point(uint16_t j, uint16_t cell);
// Moves the crew pilot's target to the next point; the new point's link x 256 + byte 4.
uint16_t route_advance(uint16_t a, uint16_t b, uint16_t cell);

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
