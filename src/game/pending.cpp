// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed. Every stub's name stands in the list.
#include "game/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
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
    "indicator_draw",
    "switch_draw",
    "panel_redraw_all",
    "panel_blink",
    "throttle_needles",
    "jet_marker",
    "radar_scope",
    "pilot_screen",
    "bow_screen",
    "midship_screen",
    "stern_screen",
    "chase_view_screen",
    "view_present",
};
}  // namespace

std::span<const std::string_view> pending_game_routines() { return kPending; }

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
uint16_t indicator_draw(uint16_t) { KN_PENDING("indicator_draw"); }
uint16_t switch_draw(uint16_t) { KN_PENDING("switch_draw"); }
uint16_t panel_redraw_all(uint16_t) { KN_PENDING("panel_redraw_all"); }
uint16_t panel_blink(uint16_t) { KN_PENDING("panel_blink"); }
uint16_t throttle_needles(uint16_t) { KN_PENDING("throttle_needles"); }
uint16_t jet_marker(uint16_t) { KN_PENDING("jet_marker"); }
uint16_t radar_scope(uint16_t) { KN_PENDING("radar_scope"); }
uint16_t pilot_screen(uint16_t) { KN_PENDING("pilot_screen"); }
uint16_t bow_screen(uint16_t) { KN_PENDING("bow_screen"); }
uint16_t midship_screen(uint16_t) { KN_PENDING("midship_screen"); }
uint16_t stern_screen(uint16_t) { KN_PENDING("stern_screen"); }
uint16_t chase_view_screen(uint16_t) { KN_PENDING("chase_view_screen"); }
uint16_t view_present(uint16_t, uint16_t, uint16_t) { KN_PENDING("view_present"); }

}  // namespace kn
