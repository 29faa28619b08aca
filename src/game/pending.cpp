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
    "indicator_draw",
    "switch_draw",
    "panel_redraw_all",
    "panel_blink",
    "throttle_needles",
    "jet_marker",
    "radar_scope",
    "jet_indicator_draw",
    "pilot_screen",
    "bow_screen",
    "midship_screen",
    "stern_screen",
    "chase_view_screen",
    "view_present",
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
uint16_t indicator_draw(uint16_t) { KN_PENDING("indicator_draw"); }
uint16_t switch_draw(uint16_t) { KN_PENDING("switch_draw"); }
uint16_t panel_redraw_all(uint16_t) { KN_PENDING("panel_redraw_all"); }
uint16_t panel_blink(uint16_t) { KN_PENDING("panel_blink"); }
uint16_t throttle_needles(uint16_t) { KN_PENDING("throttle_needles"); }
uint16_t jet_marker(uint16_t) { KN_PENDING("jet_marker"); }
uint16_t radar_scope(uint16_t) { KN_PENDING("radar_scope"); }
uint16_t jet_indicator_draw(uint16_t) { KN_PENDING("jet_indicator_draw"); }
uint16_t pilot_screen(uint16_t) { KN_PENDING("pilot_screen"); }
uint16_t bow_screen(uint16_t) { KN_PENDING("bow_screen"); }
uint16_t midship_screen(uint16_t) { KN_PENDING("midship_screen"); }
uint16_t stern_screen(uint16_t) { KN_PENDING("stern_screen"); }
uint16_t chase_view_screen(uint16_t) { KN_PENDING("chase_view_screen"); }
uint16_t view_present(uint16_t, uint16_t, uint16_t) { KN_PENDING("view_present"); }

}  // namespace kn
