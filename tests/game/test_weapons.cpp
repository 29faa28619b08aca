// The weapons of the three guns by loadout: the projectile each launches along its gun's heading,
// the effect it plays, the flash it lights, the shell-fired event of the mortar and the launcher,
// and the elevation handed to the launch.
#include <gtest/gtest.h>

#include "game/controls.h"
#include "kit/combat.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

using namespace kn;

enum Gun { BOW, MIDSHIP, STERN };

// Headings (angle, sub-step) and elevations of the guns, all different.
constexpr uint8_t ANGLE[3] = {0x11, 0x22, 0x33};
constexpr uint8_t SUBSTEP[3] = {1, 2, 3};
constexpr uint8_t ELEVATION[3] = {160, 150, 170};

struct WeaponCase {
    const char* what;
    Gun gun;
    uint8_t loadout;
    uint8_t barrel;       // the bow's barrel counter DS:D644 before the shot
    uint8_t kind;         // projectile kind
    const char* effect;
    uint16_t flash;       // the flash timer lit
    uint8_t flash_value;
    const char* shell;    // shell-fired events
};

class Weapons : public ::testing::Test {
protected:
    void SetUp() override {
        kit::combat_machine();
        kit::shells_start();
        kit::plant_sine_table();
        kit::plant_ds(ds_switches.off, kit::Bytes(17, 0));
        kit::plant_ds(ds_projectile_timers.off, kit::Bytes(32, 0));
        kit::plant_ds(ds_projectiles.off, kit::Bytes(256, 0));
        kit::plant_ds(ds_muzzle_flash.off, {0, 0, 0, 0});
        kit::plant_ds(ds_heading.off, {0, ANGLE[BOW], ANGLE[MIDSHIP], ANGLE[STERN], 0, SUBSTEP[BOW],
                                       SUBSTEP[MIDSHIP], SUBSTEP[STERN]});
        // ds_gun_elevation holds midship, bow, stern.
        kit::plant_ds(ds_gun_elevation.off, {ELEVATION[MIDSHIP], ELEVATION[BOW], ELEVATION[STERN]});
        ds_reload_mortar.set(48);
        ds_reload_launcher.set(8);
        ds_time_compression.set(1);  // the midship twin .50 fires on every step
        ds_step_counter.set(0);
    }
    static uint8_t slot31(int field) { return ds_projectiles.byte(static_cast<uint16_t>(8 * 31 + field)); }
};

TEST_F(Weapons, EachGunAndLoadoutLaunchesItsProjectile) {
    const WeaponCase cases[] = {
        {"bow twin .50, counter even: barrel B", BOW, 0, 0, 4, "1", 0xB83B, 2, ""},
        {"bow twin .50, counter odd: barrel A", BOW, 0, 1, 4, "1", 0xB83A, 2, ""},
        {"bow minigun", BOW, 1, 0, 5, "3", 0xB83A, 2, ""},
        {"bow minigun, any other loadout", BOW, 7, 1, 5, "3", 0xB83A, 2, ""},
        {"midship mortar", MIDSHIP, 0, 0, 3, "8", 0xB839, 2, "3"},
        {"midship twin .50", MIDSHIP, 1, 0, 4, "1", 0xB839, 2, ""},
        {"midship M60", MIDSHIP, 2, 0, 1, "2", 0xB839, 1, ""},
        {"midship M60, any loadout from 2", MIDSHIP, 9, 0, 1, "2", 0xB839, 1, ""},
        {"stern grenade launcher", STERN, 0, 0, 2, "8", 0xB83C, 2, "2"},
        {"stern M60", STERN, 1, 0, 1, "2", 0xB83C, 1, ""},
    };
    for (const WeaponCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ds_loadout_bow.set(c.gun == BOW ? c.loadout : 0);
        ds_loadout_midship.set(c.gun == MIDSHIP ? c.loadout : 0);
        ds_loadout_stern.set(c.gun == STERN ? c.loadout : 0);
        ds_bow_barrel.set(c.barrel);
        kit::effects_start();
        const uint16_t pass = 0x4321;
        const uint16_t r = c.gun == BOW ? fire_bow(pass) : c.gun == MIDSHIP ? fire_station3(pass) : fire_station4(pass);
        EXPECT_EQ(r, pass);
        EXPECT_NE(ds_projectile_timers.byte(31), 0);
        EXPECT_EQ(ds_projectile_timers.byte(30), 0);  // one projectile only
        EXPECT_EQ(slot31(0), c.kind);
        EXPECT_EQ(slot31(6), ANGLE[c.gun]);
        EXPECT_EQ(slot31(5), SUBSTEP[c.gun]);
        EXPECT_EQ(ds_shot_elevation.get(), ELEVATION[c.gun]);
        EXPECT_EQ(kit::effects(), c.effect);
        EXPECT_EQ(kit::shells(), c.shell);
        for (uint16_t f = ds_muzzle_flash.off; f < ds_muzzle_flash.off + 4; ++f)
            EXPECT_EQ(ds_rd8(f), f == c.flash ? c.flash_value : 0) << std::hex << f;
        if (c.gun == BOW && c.loadout == 0) {
            EXPECT_EQ(ds_bow_barrel.get(), c.barrel + 1);
        }
    }
}

// The mortar and the launcher raise their event only when they fire: not while they reload.
TEST_F(Weapons, NoShellEventWhileReloading) {
    ds_loadout_midship.set(0);
    ds_loadout_stern.set(0);
    ds_reload_mortar.set(47);
    ds_reload_launcher.set(7);
    kit::effects_start();
    fire_station3(0);
    fire_station4(0);
    EXPECT_EQ(kit::shells(), "");
    EXPECT_EQ(kit::effects(), "");
    EXPECT_EQ(ds_projectile_timers.byte(31), 0);
}

}  // namespace
