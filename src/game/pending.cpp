// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed. Every stub's name stands in the list.
#include "game/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "front_end",
    "roster_load",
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
    "bcd_stats_print",
};
}  // namespace

std::span<const std::string_view> pending_game_routines() { return kPending; }

void front_end() { KN_PENDING("front_end"); }
void roster_load() { KN_PENDING("roster_load"); }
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
void bcd_stats_print(uint16_t, uint16_t) { KN_PENDING("bcd_stats_print"); }

}  // namespace kn
