// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed. Every stub's name stands in the list.
#include "game/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "front_end",
    "roster_load",
    "projectile_tick",
    "muzzle_flash_tick",
    "free_temp_object",
    "move_toward",
    "mission_target_check",
    "boat_hit_component",
    "sinking_update",
    "boat_destroyed",
    "projectile_launch",
    "line_of_sight",
    "spawn_enemy_wake",
    "boat_hit",
    "window_hit",
    "bcd_stats_print",
};
}  // namespace

std::span<const std::string_view> pending_game_routines() { return kPending; }

void front_end() { KN_PENDING("front_end"); }
void roster_load() { KN_PENDING("roster_load"); }
void projectile_tick(uint16_t) { KN_PENDING("projectile_tick"); }
void muzzle_flash_tick() { KN_PENDING("muzzle_flash_tick"); }
uint16_t free_temp_object() { KN_PENDING("free_temp_object"); }
void move_toward(uint16_t, uint16_t, uint16_t) { KN_PENDING("move_toward"); }
uint16_t mission_target_check(uint16_t) { KN_PENDING("mission_target_check"); }
void boat_hit_component(uint16_t, uint16_t) { KN_PENDING("boat_hit_component"); }
void sinking_update() { KN_PENDING("sinking_update"); }
void boat_destroyed() { KN_PENDING("boat_destroyed"); }
void projectile_launch(uint8_t, uint16_t) { KN_PENDING("projectile_launch"); }
uint16_t line_of_sight(uint16_t) { KN_PENDING("line_of_sight"); }
uint16_t spawn_enemy_wake(uint16_t, uint16_t) { KN_PENDING("spawn_enemy_wake"); }
void boat_hit(uint8_t) { KN_PENDING("boat_hit"); }
void window_hit() { KN_PENDING("window_hit"); }
void bcd_stats_print(uint16_t, uint16_t) { KN_PENDING("bcd_stats_print"); }

}  // namespace kn
