// The crew gunners: at the guns the player does not man, each searches the visible list for a
// target near its gun's line, turns and elevates toward it and fires, or sweeps its arc.
#include "game/controls.h"
#include "game/instruments.h"
#include "game/mission.h"
#include "game/projectiles.h"
#include "machine/addresses.h"

namespace kn {

namespace {

constexpr uint8_t LEFT = 4, RIGHT = 8;

// The gunner's working set: sweep byte, heading byte, gun, sub-step, elevation.
void gunner_load(uint16_t sweep, uint16_t heading, uint8_t gun, uint8_t substep, uint8_t elevation) {
    ds_scratch_B7DC.set(sweep);
    ds_scratch_B7DE.set(heading);
    ds_scratch_B7E2.set(gun);
    ds_scratch_B7E3.set(substep);
    ds_scratch_B7E9.set(elevation);
}

// Whether the crew works the gun of this station: not while the player mans it (outside the
// demonstration), not when its lamp shows it knocked out, and, unless the lamp is steady (3), not
// when the random bit is set.
bool gunner_works(Station station, DsByte lamp, uint8_t random_bit) {
    if (current_station() == station && ds_demo_mode.get() == 0) return false;
    const uint8_t state = lamp.get() & LAMP_STATE;
    if (state == LAMP_KNOCKED_OUT) return false;
    if (state != 3 && (ds_rd8(ds_random_seed.off) & random_bit) != 0) return false;
    return true;
}

bool target_type(uint8_t t) { return (t >= 1 && t <= 15) || (t >= 18 && t <= 23); }

}  // namespace

uint16_t gunner_key(uint8_t bits, uint8_t code, uint16_t pass) {
    const uint8_t gun = ds_scratch_B7E2.get();  // the crew gunner's gun
    switch (gun) {
    case 0: return aim_bow(bits, code, pass);
    case 1: return aim_stern(bits, code, pass);
    default: return aim_midship(bits, code, pass);
    }
}

uint16_t gunner_fire(uint16_t pass) {
    const uint8_t gun = ds_scratch_B7E2.get();  // the crew gunner's gun
    switch (gun) {
    case 0: return fire_bow(pass);
    case 1: return fire_station4(pass);
    default: return fire_station3(pass);
    }
}

uint16_t gunner_aim(uint16_t pass) {
    const uint16_t heading_at = ds_scratch_B7DE.get();  // the crew gunner's heading byte
    const uint8_t h = ds_rd8(heading_at);
    for (int e = static_cast<int>(ds_visible_count.get()) - 1; e >= 0; --e) {
        const auto entry = static_cast<uint16_t>(e);
        if ((ds_visible_distance.word(entry) >> 8) >= 19) break;
        const uint16_t o2 = ds_visible_objects.word(entry);
        if (!target_type(object_type(o2))) continue;
        const uint8_t c = static_cast<uint8_t>(ds_visible_column.byte(entry) + ds_view_angle.get() - h);
        if (c < 56 || c > 96) continue;
        if (line_of_sight(static_cast<uint16_t>(2 * entry)) >= 256) continue;
        if (c < 72 || c > 80) return gunner_key(c < 76 ? LEFT : RIGHT, 0, pass);
        const uint8_t substep = ds_scratch_B7E3.get();  // the crew gunner's heading sub-step
        const auto fine = static_cast<uint8_t>((c - 76) * 8 + ds_visible_sector.byte(entry) + ds_view_substep.get() -
                                               substep);
        // The fine turn goes toward the side of the whole offset.
        if ((fine & 0xF8) != 0) return gunner_key(static_cast<int8_t>(fine) < 0 ? LEFT : RIGHT, 2, pass);
        const uint8_t d = ds_visible_depth.byte(entry);
        const uint8_t elevation = ds_scratch_B7E9.get();  // the crew gunner's elevation
        const int o = (d >= 242 ? 255 : d + 14) + elevation;
        const uint8_t low = static_cast<uint8_t>(o & 0xFF);
        const uint8_t folded = low >= 128 ? static_cast<uint8_t>(255 - low) : low;
        if (folded < 4 || (o >= 256 && elevation <= 104)) return gunner_fire(pass);
        return gunner_key(o < 256 ? 1 : 2, folded < 8 ? 2 : 1, pass);
    }
    // No target: sweep toward the blocked arc, and back when the arc stops the gun.
    const uint16_t sweep_at = ds_scratch_B7DC.get();  // the crew gunner's sweep byte
    const uint16_t before = static_cast<uint16_t>(ds_rd8(heading_at) << 8 | ds_rd8(static_cast<uint16_t>(heading_at + 4)));
    const uint16_t result = gunner_key((ds_rd8(sweep_at) & 1) ? RIGHT : LEFT, 1, pass);
    const uint16_t after = static_cast<uint16_t>(ds_rd8(heading_at) << 8 | ds_rd8(static_cast<uint16_t>(heading_at + 4)));
    if (after == before) ds_wr8(sweep_at, static_cast<uint8_t>(ds_rd8(sweep_at) ^ 1));
    return result;
}

uint16_t gunner_bow(uint16_t pass) {
    gunner_load(ds_gunner_sweeps.off, static_cast<uint16_t>(ds_heading.off + 1), 0, ds_heading_step.byte(1),
                ds_gun_elevation.byte(1));
    return gunner_aim(pass);
}

uint16_t gunner_stern(uint16_t pass) {
    gunner_load(static_cast<uint16_t>(ds_gunner_sweeps.off + 1), static_cast<uint16_t>(ds_heading.off + 3), 1,
                ds_heading_step.byte(3), ds_gun_elevation.byte(2));
    return gunner_aim(pass);
}

uint16_t gunner_midship(uint16_t pass) {
    gunner_load(static_cast<uint16_t>(ds_gunner_sweeps.off + 2), static_cast<uint16_t>(ds_heading.off + 2), 2,
                ds_heading_step.byte(2), ds_gun_elevation.byte(0));
    return gunner_aim(pass);
}

uint32_t crew_gunners(uint16_t pass) {
    // The pass value goes through each working gunner's aim or fire routine in turn; what the last
    // one returned fills both halves of the result.
    uint16_t w = pass;
    if (ds_fire_at_will.get() != 0 && ds_chase_on.get() == 0) {
        if (gunner_works(Station::bow, ds_lamp_bow, 0x20)) w = gunner_bow(w);
        if (gunner_works(Station::stern, ds_lamp_stern, 0x40)) w = gunner_stern(w);
        if (ds_loadout_midship.get() != 0 && gunner_works(Station::midship, ds_lamp_midship, 0x80))
            w = gunner_midship(w);
    }
    return static_cast<uint32_t>(w) << 16 | w;
}

}  // namespace kn
