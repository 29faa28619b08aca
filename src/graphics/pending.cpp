// Graphics routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the graphics library is completed. Every stub's name stands in the list.
#include "graphics/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "terrain_cells_update", "terrain_frame",  "video_mode_setup", "colour_remap",
    "palette_flash",        "screen_shake_step", "object_frame",  "screen_clear",
    "map_screen",           "damage_report_screen", "assignment_screen",
};
}  // namespace

std::span<const std::string_view> pending_graphics_routines() {
    return kPending;
}

void terrain_cells_update() { KN_PENDING("terrain_cells_update"); }
void terrain_frame() { KN_PENDING("terrain_frame"); }
void video_mode_setup() { KN_PENDING("video_mode_setup"); }
void colour_remap(uint16_t, uint16_t, uint16_t, uint16_t) { KN_PENDING("colour_remap"); }
void palette_flash() { KN_PENDING("palette_flash"); }
void screen_shake_step() { KN_PENDING("screen_shake_step"); }
void object_frame() { KN_PENDING("object_frame"); }
void screen_clear() { KN_PENDING("screen_clear"); }
void map_screen() { KN_PENDING("map_screen"); }
void damage_report_screen() { KN_PENDING("damage_report_screen"); }
void assignment_screen() { KN_PENDING("assignment_screen"); }

}  // namespace kn
