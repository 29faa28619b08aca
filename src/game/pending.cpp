// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed. Every stub's name stands in the list.
#include "game/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "front_end",
    "roster_load",
    "controls_poll",
    "reload_tick",
    "crew_gunners",
    "accelerate_speed",
    "rotate_headings_plus",
    "rotate_headings_minus",
    "pilot_throttle_controls",
    "projectile_tick",
    "muzzle_flash_tick",
    "free_temp_object",
    "move_toward",
    "missile_update",
    "incoming_fire",
    "enemy_update",
    "sinking_update",
    "boat_destroyed",
    "bcd_stats_print",
};
}  // namespace

std::span<const std::string_view> pending_game_routines() { return kPending; }

void front_end() { KN_PENDING("front_end"); }
void roster_load() { KN_PENDING("roster_load"); }
void controls_poll() { KN_PENDING("controls_poll"); }
void reload_tick() { KN_PENDING("reload_tick"); }
uint32_t crew_gunners(uint16_t) { KN_PENDING("crew_gunners"); }
void accelerate_speed(int8_t) { KN_PENDING("accelerate_speed"); }
void rotate_headings_plus(uint8_t) { KN_PENDING("rotate_headings_plus"); }
void rotate_headings_minus(uint8_t) { KN_PENDING("rotate_headings_minus"); }
void pilot_throttle_controls(uint8_t, uint8_t) { KN_PENDING("pilot_throttle_controls"); }
void projectile_tick(uint16_t) { KN_PENDING("projectile_tick"); }
void muzzle_flash_tick() { KN_PENDING("muzzle_flash_tick"); }
uint16_t free_temp_object() { KN_PENDING("free_temp_object"); }
void move_toward(uint16_t, uint16_t, uint16_t) { KN_PENDING("move_toward"); }
uint16_t missile_update(uint16_t) { KN_PENDING("missile_update"); }
void incoming_fire(uint16_t) { KN_PENDING("incoming_fire"); }
void enemy_update(uint16_t) { KN_PENDING("enemy_update"); }
void sinking_update() { KN_PENDING("sinking_update"); }
void boat_destroyed() { KN_PENDING("boat_destroyed"); }
void bcd_stats_print(uint16_t, uint16_t) { KN_PENDING("bcd_stats_print"); }

}  // namespace kn
