// Hills stop shots: with the setting on, the loaded terrain between the 3D view's camera and the
// target stops a shot. A hit on an object hidden behind a hill is dropped, a grenade or mortar shell
// that would burst behind a hill bursts in front of it, and a blocked shot's debris rises from the
// hillside. Terrain outside the loaded cells counts as flat and never blocks.
#include <algorithm>
#include <cmath>

#include "enhanced/debris.h"
#include "enhanced/view3d.h"
#include "host/host.h"
#include "machine/addresses.h"

namespace kn {

namespace {

constexpr double CAMERA_LINE_HEIGHT = 32;  // the sight line leaves the camera this high
constexpr double TARGET_LINE_HEIGHT = 8;   // and arrives this high above the target's ground
constexpr double FIRST_SAMPLE = 48;        // no sample nearer the camera or the target than this
constexpr double SAMPLE_STEP = 24;
constexpr double SHELL_STEP = 8;           // a stopped shell moves back towards the camera by this
constexpr double SHELL_FLAT = 2;           // until the ground is no higher than this

}  // namespace

void gameplay_install(const Settings& settings) {
    if (!settings.hills_stop_bullets) return;
    host_set_shot_blocked_handler(hills_shot_blocked);
    host_set_shell_stopped_handler(hills_shell_stopped);
    host_add_shot_landed_observer(hills_shot_landed);
}

bool hills_line_of_sight(double target_x, double target_z, double& out_x, double& out_z, double& out_height) {
    const double cx = ds_camera_x.get();
    const double cz = ds_camera_z.get();
    const double dx = wrapped_difference(target_x, cx);
    const double dz = wrapped_difference(target_z, cz);
    const double d = std::hypot(dx, dz);
    if (d < 2 * FIRST_SAMPLE) return false;
    const double ground = terrain_height(target_x, target_z);
    const double rise = ground + TARGET_LINE_HEIGHT - CAMERA_LINE_HEIGHT;
    for (double m = FIRST_SAMPLE; m < d - FIRST_SAMPLE; m += SAMPLE_STEP) {
        const double x = cx + dx * m / d;
        const double z = cz + dz * m / d;
        const double h = terrain_height(x, z);
        if (h > CAMERA_LINE_HEIGHT + (m / d) * rise) {
            out_x = x;
            out_z = z;
            out_height = h;
            return true;
        }
    }
    return false;
}

bool hills_shot_blocked(uint16_t object) {
    const double x = 4.0 * ds_rd16(static_cast<uint16_t>(ds_object_x.off + object));
    const double z = 4.0 * ds_rd16(static_cast<uint16_t>(ds_object_z.off + object));
    double bx = 0, bz = 0, bh = 0;
    return hills_line_of_sight(x, z, bx, bz, bh);
}

bool hills_shell_stopped(uint8_t kind, uint16_t& x, uint16_t& z) {
    if (kind != SHOT_GRENADE && kind != SHOT_MORTAR) return false;
    double bx = 0, bz = 0, bh = 0;
    if (!hills_line_of_sight(4.0 * x, 4.0 * z, bx, bz, bh)) return false;
    const double cx = ds_camera_x.get();
    const double cz = ds_camera_z.get();
    const double ex = wrapped_difference(bx, cx);
    const double ez = wrapped_difference(bz, cz);
    const double distance = std::hypot(ex, ez);
    double l = distance;
    while (l > FIRST_SAMPLE) {
        if (terrain_height(cx + ex * l / distance, cz + ez * l / distance) <= SHELL_FLAT) break;
        l -= SHELL_STEP;
    }
    l = std::max(l, FIRST_SAMPLE);
    const auto quarter = [](double world) {
        return static_cast<uint16_t>(std::lround(std::fmod(world + 65536.0, 65536.0) / 4));
    };
    x = quarter(cx + ex * l / distance);
    z = quarter(cz + ez * l / distance);
    return true;
}

void hills_shot_landed(uint16_t x, uint16_t z, uint8_t) {
    double bx = 0, bz = 0, bh = 0;
    if (hills_line_of_sight(4.0 * x, 4.0 * z, bx, bz, bh)) debris_move_last(bx, bz, bh);
}

}  // namespace kn
