// Graphics routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the graphics library is completed. Every stub's name stands in the list.
#include "graphics/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "sky_water_vga",
    "sky_water_ega",
    "sky_water_cga",
    "sky_water_tandy",
    "water_marks_vga",
    "water_marks_ega",
    "water_marks_cga",
    "water_marks_tandy",
    "draw_group_b",
    "video_mode_setup",
    "colour_remap",
    "palette_flash",
    "screen_shake_step",
    "draw_primitive",
    "spotlights",
};
}  // namespace

std::span<const std::string_view> pending_graphics_routines() {
    return kPending;
}

uint16_t sky_water_vga(uint16_t, uint16_t, uint8_t, uint8_t) { KN_PENDING("sky_water_vga"); }
uint16_t sky_water_ega(uint16_t, uint16_t, uint8_t, uint8_t) { KN_PENDING("sky_water_ega"); }
uint16_t sky_water_cga(uint16_t, uint16_t, uint8_t, uint8_t) { KN_PENDING("sky_water_cga"); }
uint16_t sky_water_tandy(uint16_t, uint16_t, uint8_t, uint8_t) { KN_PENDING("sky_water_tandy"); }
void water_marks_vga(uint16_t, uint16_t, uint8_t, uint8_t, uint16_t, uint16_t) { KN_PENDING("water_marks_vga"); }
void water_marks_ega(uint16_t, uint16_t, uint8_t, uint8_t, uint16_t, uint16_t) { KN_PENDING("water_marks_ega"); }
void water_marks_cga(uint16_t, uint16_t, uint8_t, uint8_t, uint16_t, uint16_t) { KN_PENDING("water_marks_cga"); }
void water_marks_tandy(uint16_t, uint16_t, uint8_t, uint8_t, uint16_t, uint16_t) { KN_PENDING("water_marks_tandy"); }
void draw_group_b() { KN_PENDING("draw_group_b"); }
void video_mode_setup() { KN_PENDING("video_mode_setup"); }
void colour_remap(uint16_t, uint16_t, uint16_t, uint16_t) { KN_PENDING("colour_remap"); }
void palette_flash() { KN_PENDING("palette_flash"); }
void screen_shake_step() { KN_PENDING("screen_shake_step"); }
void draw_primitive(uint16_t, uint16_t, uint16_t) { KN_PENDING("draw_primitive"); }
void spotlights() { KN_PENDING("spotlights"); }

}  // namespace kn
