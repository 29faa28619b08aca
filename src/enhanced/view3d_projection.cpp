// The game's view projection in floating point: the camera of a scene, interpolated towards the
// previous one, the rule that says when two scenes may be interpolated, and the projection of one
// world point into picture coordinates.
#include <cmath>

#include "enhanced/view3d.h"

namespace kn {

double wrapped_difference(double a, double b) {
    // "mod" is the non-negative remainder, so the result lies in [-32768, 32768). Dividing by
    // 65,536 is exact, and so is the subtraction of the whole turns.
    const double d = a - b + 32768.0;
    double r = d - 65536.0 * std::floor(d * (1.0 / 65536.0));
    if (r < 0) r += 65536.0;
    if (r >= 65536.0) r -= 65536.0;
    return r - 32768.0;
}

double ViewProjection::point(double px, double pz, double height, double& sx, double& sy) const {
    const double dx = wrapped_difference(px, x);
    const double dz = wrapped_difference(pz, z);
    // 65536 / 2 pi: a turn of the game's 16-bit heading.
    const double a = wrapped_difference(std::atan2(dx, dz) * 10430.378350470453, heading);
    const double d = std::hypot(dx, dz);
    const double w = d <= 128.5 ? 255.0 : 32767.5 / d;
    sx = a / 128.0 + 170.0;
    sy = horizon + std::max(0.0, 512.0 + w - height * w / 32.0) / 8.0;
    return w;
}

namespace {

// The five camera values of one scene, all from its copy of the data segment.
ViewCamera scene_camera(const Scene& s) {
    ViewCamera c;
    c.x = scene_get(s, ds_camera_x);
    c.z = scene_get(s, ds_camera_z);
    c.heading = scene_word(s, ds_view_heading.off);
    const uint8_t pitch_row = scene_get(s, ds_pitch_row);
    const uint8_t view_pitch = scene_get(s, ds_view_pitch);
    const uint8_t p = static_cast<uint8_t>(pitch_row - (view_pitch >> 3) - 29);
    c.horizon = p <= 60 ? p : 61;
    c.sprite_horizon = pitch_row + (static_cast<uint8_t>(256 - view_pitch) >> 3) - 44;
    return c;
}

}  // namespace

ViewCamera view3d_camera(const Scene& scene, const Scene* previous, double t) {
    ViewCamera c = scene_camera(scene);
    if (!previous) return c;
    const ViewCamera p = scene_camera(*previous);
    const double m = 1.0 - t;
    c.x -= wrapped_difference(c.x, p.x) * m;
    c.z -= wrapped_difference(c.z, p.z) * m;
    c.heading -= wrapped_difference(c.heading, p.heading) * m;
    c.horizon -= (c.horizon - p.horizon) * m;
    c.sprite_horizon -= (c.sprite_horizon - p.sprite_horizon) * m;
    return c;
}

ViewProjection view3d_projection(const Scene& scene, const Scene* previous, double t) {
    const ViewCamera c = view3d_camera(scene, previous, t);
    return ViewProjection{c.x, c.z, c.heading, c.horizon};
}

bool view3d_compatible(const Scene& older, const Scene& newer) {
    if (!older.valid || !newer.valid) return false;
    if (scene_get(older, ds_station) != scene_get(newer, ds_station) ||
        scene_get(older, ds_pilot_look) != scene_get(newer, ds_pilot_look) ||
        scene_get(older, ds_chase_on) != scene_get(newer, ds_chase_on))
        return false;
    // Unsigned: a newer scene taken before the older one gives a huge difference and fails.
    if (newer.time - older.time > 500'000'000ull) return false;
    const double heading = wrapped_difference(scene_word(newer, ds_view_heading.off),
                                              scene_word(older, ds_view_heading.off));
    if (std::fabs(heading) >= 8192) return false;
    const double dx = wrapped_difference(scene_get(newer, ds_camera_x), scene_get(older, ds_camera_x));
    const double dz = wrapped_difference(scene_get(newer, ds_camera_z), scene_get(older, ds_camera_z));
    return std::fabs(dx) < 2048 && std::fabs(dz) < 2048;
}

}  // namespace kn
