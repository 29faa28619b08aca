// One mission frame: the frame counter and screen shake, then at the crew stations the terrain
// cells, the view heading, 1, 2 or 4 simulation steps, the message line and the 3D view.
#include "game/mission_frame.h"

#include "game/boat.h"
#include "game/controls.h"
#include "game/damage.h"
#include "game/enemies.h"
#include "game/instruments.h"
#include "game/messages.h"
#include "game/mission.h"
#include "game/projectiles.h"
#include "game/routes.h"
#include "graphics/gfx.h"
#include "graphics/raster.h"
#include "graphics/terrain.h"
#include "graphics/visible.h"
#include "machine/addresses.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

constexpr uint16_t BACKSPACE_STEPS = 4;

// Simulation steps of this frame: 4 while Backspace is held, else 2 ^ the time compression.
uint16_t steps() {
    if (ds_kbd_backspace.get() != 0) return BACKSPACE_STEPS;
    const uint8_t t = ds_time_compression.get();
    return t < 16 ? static_cast<uint16_t>(1u << t) : 0;
}

// The view heading of the station (or of the chase view) for this frame.
void view_heading() {
    const uint16_t s = ds_station.get();
    uint8_t angle = 0;
    if (ds_chase_on.get() != 0) {
        angle = ds_chase_heading.get();
    } else {
        angle = ds_rd8(static_cast<uint16_t>(ds_heading.off - 1 + s));
        if (current_station() == Station::pilot) {
            const uint16_t look = ds_pilot_look.get();
            if (look == LOOK_RIGHT) angle = static_cast<uint8_t>(angle + LOOK_OFFSET);
            if (look == LOOK_LEFT) angle = static_cast<uint8_t>(angle - LOOK_OFFSET);
        }
    }
    ds_view_angle.set(angle);
    const uint8_t step = ds_rd8(static_cast<uint16_t>(ds_heading_step.off - 1 + s));
    ds_view_substep.set(step);
    ds_wr8(ds_view_heading.off, static_cast<uint8_t>((step << 5) | (step >> 3)));
}

}  // namespace

uint16_t game_frame(uint16_t key) {
    ds_frame_counter.set(static_cast<uint16_t>(ds_frame_counter.get() + 1));
    screen_shake_step();
    if (current_station() > Station::stern) return key;

    engine_sound_update();
    terrain_cells_update();
    view_heading();

    uint16_t n = steps();
    for (uint16_t i = 0; i < n; ++i) {
        key = missile_update(key);
        incoming_fire(key);
        sinking_update();
        enemy_update(key);
        message_sequencer();
    }
    if (ds_crashed.get() != 0) {
        ds_crashed.set(0);
        boat_destroyed();
        ds_chase_heading.set(static_cast<uint8_t>(ds_chase_heading.get() ^ 0x80));
    }
    message_line_draw();

    if (at_crew_station()) {
        n = steps();
        for (uint16_t i = 0; i < n; ++i) {
            reload_tick();
            key = boat_motion(key);
            camera_pitch_bob();
            propulsion();
            crew_pilot();
            mission_clock_tick();
        }
        const uint32_t v = crew_gunners(key);
        panel_blink(throttle_needles(jet_marker(static_cast<uint16_t>(v))));
        draw_page_select(1);
        palette_flash();
        terrain_frame();
        object_frame();
        projectile_tick(static_cast<uint16_t>(v >> 16));
        muzzle_flash_tick();
    }
    draw_page_select(0);
    return key;
}

}  // namespace kn
