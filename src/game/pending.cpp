// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed. Every stub's name stands in the list.
#include "game/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "time_of_day",
    "boat_motion",
    "camera_pitch_bob",
    "propulsion",
    "mission_clock_tick",
    "end_mission",
    "controls_poll",
    "reload_tick",
    "crew_gunners",
    "projectile_tick",
    "muzzle_flash_tick",
    "missile_update",
    "incoming_fire",
    "enemy_update",
    "sinking_update",
    "boat_destroyed",
    "crew_pilot",
    "route_point",
    "route_advance",
    "indicator_draw",
    "switch_draw",
    "panel_redraw_all",
    "panel_blink",
    "throttle_needles",
    "jet_marker",
    "pilot_screen",
    "bow_screen",
    "midship_screen",
    "stern_screen",
    "chase_view_screen",
    "view_present",
};
}  // namespace

std::span<const std::string_view> pending_game_routines() { return kPending; }

void time_of_day() { KN_PENDING("time_of_day"); }
uint16_t boat_motion(uint16_t) { KN_PENDING("boat_motion"); }
void camera_pitch_bob() { KN_PENDING("camera_pitch_bob"); }
void propulsion() { KN_PENDING("propulsion"); }
void mission_clock_tick() { KN_PENDING("mission_clock_tick"); }
void end_mission() { KN_PENDING("end_mission"); }
void controls_poll() { KN_PENDING("controls_poll"); }
void reload_tick() { KN_PENDING("reload_tick"); }
uint32_t crew_gunners(uint16_t) { KN_PENDING("crew_gunners"); }
void projectile_tick(uint16_t) { KN_PENDING("projectile_tick"); }
void muzzle_flash_tick() { KN_PENDING("muzzle_flash_tick"); }
uint16_t missile_update(uint16_t) { KN_PENDING("missile_update"); }
void incoming_fire(uint16_t) { KN_PENDING("incoming_fire"); }
void enemy_update(uint16_t) { KN_PENDING("enemy_update"); }
void sinking_update() { KN_PENDING("sinking_update"); }
void boat_destroyed() { KN_PENDING("boat_destroyed"); }
void crew_pilot() { KN_PENDING("crew_pilot"); }
uint64_t route_point(uint16_t, uint16_t) { KN_PENDING("route_point"); }
uint16_t route_advance(uint16_t, uint16_t, uint16_t) { KN_PENDING("route_advance"); }
uint16_t indicator_draw(uint16_t) { KN_PENDING("indicator_draw"); }
uint16_t switch_draw(uint16_t) { KN_PENDING("switch_draw"); }
uint16_t panel_redraw_all(uint16_t) { KN_PENDING("panel_redraw_all"); }
uint16_t panel_blink(uint16_t) { KN_PENDING("panel_blink"); }
uint16_t throttle_needles(uint16_t) { KN_PENDING("throttle_needles"); }
uint16_t jet_marker(uint16_t) { KN_PENDING("jet_marker"); }
uint16_t pilot_screen(uint16_t) { KN_PENDING("pilot_screen"); }
uint16_t bow_screen(uint16_t) { KN_PENDING("bow_screen"); }
uint16_t midship_screen(uint16_t) { KN_PENDING("midship_screen"); }
uint16_t stern_screen(uint16_t) { KN_PENDING("stern_screen"); }
uint16_t chase_view_screen(uint16_t) { KN_PENDING("chase_view_screen"); }
uint16_t view_present(uint16_t, uint16_t, uint16_t) { KN_PENDING("view_present"); }

}  // namespace kn
