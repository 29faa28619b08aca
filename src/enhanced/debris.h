// Impact debris (particles thrown up where shots land), the height of the loaded terrain, and the
// rule that hills stop shots.
#pragma once

#include <cstdint>
#include <vector>

#include "enhanced/view3d.h"
#include "host/settings.h"

namespace kn {

struct DebrisImpact {
    double x = 0, z = 0;   // world units
    double height = 0;     // where the particles start
    double floor = 0;      // where they land
    uint8_t kind = 0;      // 0 decided from the picture, 1-8 a row of the kind table
    bool big = false;      // a grenade or mortar shell
    uint64_t time = 0;     // host clock (ns) when recorded
};

struct DebrisParticle {
    double x = 0, z = 0, height = 0, floor = 0;
    double vx = 0, vz = 0, vup = 0;
    double gravity = 0, drag = 0, life = 0;
    uint64_t birth = 0;
    uint32_t colour = 0;   // 0xRRGGBB
    double size = 0;
    bool streak = false;
    bool vanish_on_landing = false;
};

struct DebrisKind {
    int32_t count;
    uint32_t colours[3];   // all zero: from the picture
    double speed_min, speed_max, up_min, up_max, gravity, drag, life_min, life_max, size;
    bool streak;
};
extern const DebrisKind debris_kinds[9];

void debris_install();
void debris_on_shot_landed(uint16_t x, uint16_t z, uint8_t kind);
void debris_on_object_hit(uint8_t type, uint16_t object);
void debris_move_last(double x, double z, double height);
void debris_clear();
void debris_draw(const ViewProjection& projection, const ViewTarget& target, uint32_t* argb, int pitch,
                 const uint32_t palette[256], uint8_t water);
// The highest height of the live loaded terrain at a world point; 0 where no triangle covers it.
double terrain_height(double x, double z);

// Open for tests: the lists and the random source.
const std::vector<DebrisImpact>& debris_impacts();
const std::vector<DebrisParticle>& debris_particles();
double debris_random();
// Empties both lists and restarts the random source from its first state.
void debris_reset();
// Adds one live particle as it stands (tests).
void debris_add_particle(const DebrisParticle& particle);

// ---- Hills stop shots (only with the setting on).
void gameplay_install(const Settings& settings);
// True when a hill blocks the line from the camera to the target (world units), with the first
// blocking sample's point and ground height.
bool hills_line_of_sight(double target_x, double target_z, double& out_x, double& out_z, double& out_height);
bool hills_shot_blocked(uint16_t object);
bool hills_shell_stopped(uint8_t kind, uint16_t& x, uint16_t& z);
void hills_shot_landed(uint16_t x, uint16_t z, uint8_t kind);

}  // namespace kn
