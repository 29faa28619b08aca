// Damage to the player's boat: hits and their chance, damaged components with their lamps, leaks
// and flooding, windscreen cracks, the loss of the boat; and the hit routine's damage table.
#include "game/damage.h"

#include "game/messages.h"
#include "game/instruments.h"
#include "game/mission.h"
#include "game/projectiles.h"
#include "game/title.h"
#include "graphics/station_info.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

constexpr uint8_t SHAKE_LIGHT = 2;
constexpr uint8_t SHAKE_HEAVY = 8;
constexpr uint8_t HEAVY_CLASS = 3;
constexpr uint8_t FLASH_FRAMES = 3;
constexpr uint8_t MSG_BOAT_LOST = 3;
constexpr uint8_t MSG_COMPONENT = 10;
constexpr uint8_t MSG_FLOODING = 11;
constexpr uint8_t MSG_MISSION_OVER = 13;
constexpr uint8_t END_BOAT_LOST = 1;

constexpr uint8_t LAMP_ON = 3;
constexpr uint8_t LAMP_ENGINE_FIRST = 4;
constexpr uint8_t LAMP_ENGINE_LAST = 7;
constexpr uint8_t LAMP_PORT_LIMIT = 6;
constexpr uint8_t LAMP_STARBOARD_LIMIT = 7;
constexpr uint8_t LAMP_STERN_GUN = 10;
constexpr uint8_t LAMP_BOW_GUN = 12;
constexpr uint8_t LAMP_MIDSHIP_GUN = 13;
constexpr uint8_t LAMP_LEAKS = 14;
constexpr uint16_t SECOND_LAMP_BLINKS = 0x8500;

constexpr uint8_t COMPONENT_STERN_GUN = 3;
constexpr uint8_t COMPONENT_MIDSHIP_GUN = 4;
constexpr uint8_t COMPONENT_BOW_GUN = 9;
constexpr uint8_t COMPONENT_ENGINE_1 = 11;
constexpr uint8_t COMPONENT_ENGINE_2 = 12;
constexpr uint8_t COMPONENT_FATAL_LAST = 14;
constexpr uint8_t COMPONENT_MISSION_OVER = 15;
constexpr uint8_t LOSS_BITS = 0x0C;

constexpr uint16_t SWITCH_ENGINE_1_DEAD = 0x0501;
constexpr uint16_t SWITCH_ENGINE_2_DEAD = 0x0502;
constexpr uint16_t SWITCH_MAIN_DEAD = 0x0500;

constexpr uint8_t CHASE_DISTANCE = 56;
constexpr uint16_t SFX_BOAT_LOST = 7;
constexpr uint16_t TYPE_WORD_SUNK = 48;

constexpr uint8_t FLOOD_STEP = 91;
constexpr uint8_t LEAKS_LOW = 2;
constexpr uint8_t LEAKS_HIGH = 128;
constexpr uint8_t FLOODING_LIMIT = 15;
constexpr uint8_t CRACK_CHANCE_BITS = 0x18;

// The debris of a lost boat: type word and offset from the boat, in the order they are placed.
struct Debris {
    uint16_t type_word;
    int16_t dx;
    int16_t dz;
};
constexpr Debris DEBRIS[8] = {
    {0x0248, 0, 5},  {0x054B, 3, 3},  {0x084B, -3, 3}, {0x0248, 0, -5},
    {0x054B, 3, -3}, {0x084B, -3, -3}, {0x0B48, -5, 0}, {0x0648, 5, 0},
};

const uint8_t* g_test_damage_table = nullptr;  // test seam; not game state

// Halves an engine's throttle limit and brings its throttle down to it.
void halve_limit(uint16_t engine) {
    const auto limit = static_cast<uint8_t>(ds_throttle_limits.byte(engine) >> 1);
    ds_throttle_limits.set_byte(engine, limit);
    if (ds_throttle.byte(engine) > limit) ds_throttle.set_byte(engine, limit);
}

}  // namespace

uint8_t damage_table_byte(uint8_t index) {
    // Port: the place of the game's table is not known; see PROVISIONAL_DAMAGE_TABLE.
    const uint8_t i = index & 31;
    return g_test_damage_table != nullptr ? g_test_damage_table[i] : PROVISIONAL_DAMAGE_TABLE[i];
}

bool damage_table_provisional() { return !cs_damage_table_known; }

void damage_table_set_for_test(const uint8_t* bytes) { g_test_damage_table = bytes; }

void boat_hit(uint8_t hit_class) {
    const uint8_t c = hit_class & 7;
    ds_shake_counter.set(c < HEAVY_CLASS ? SHAKE_LIGHT : SHAKE_HEAVY);
    const auto r = static_cast<uint8_t>(random() & 15);
    // Class 0's chance is the byte that holds the component hit last.
    if (r >= ds_hit_chance.get(c)) return;
    if (c >= HEAVY_CLASS) ds_flash_counter.set(FLASH_FRAMES);
    boat_hit_component(r, MSG_COMPONENT);
}

void boat_hit_component(uint8_t component, uint8_t message) {
    ds_hit_component.set(component);
    if (component == COMPONENT_ENGINE_2) ds_shake_counter.set(SHAKE_HEAVY);
    const uint8_t lamp = ds_component_lamps.get(component);
    if (lamp_state(lamp) == LAMP_KNOCKED_OUT) return;
    show_message(message);
    if (ds_practice_mode.get() != 0 || ds_mission.get() < 2) return;

    if (lamp >= LAMP_ENGINE_FIRST && lamp <= LAMP_ENGINE_LAST) {
        if (lamp == LAMP_STARBOARD_LIMIT) halve_limit(1);
        if (lamp == LAMP_PORT_LIMIT) halve_limit(0);
        if ((random() & 3) == 0) ds_leaks.set(static_cast<uint8_t>(ds_leaks.get() + 1));
    }
    const uint8_t d = lamp_state(lamp);
    if (d == LAMP_KNOCKED_OUT) return;
    indicator_draw(static_cast<uint16_t>((d == LAMP_ON ? 0x100 : 0x200) + lamp));
    damage_panel_refresh(lamp);
    if (d == LAMP_ON) return;

    if (component >= COMPONENT_ENGINE_1 && component <= COMPONENT_FATAL_LAST &&
        (ds_random_bytes.byte(2) & LOSS_BITS) == 0) {
        boat_destroyed();
        return;
    }
    const Station station = current_station();
    switch (component) {
    case COMPONENT_STERN_GUN:
        if (station == Station::stern) set_station(Station::damage);
        return;
    case COMPONENT_MIDSHIP_GUN:
        if (station == Station::midship) set_station(Station::damage);
        return;
    case COMPONENT_BOW_GUN:
        if (station == Station::bow) set_station(Station::damage);
        return;
    case COMPONENT_ENGINE_1:
        switch_draw(SWITCH_ENGINE_1_DEAD);
        ds_engine_state.set_byte(0, 0);
        break;
    case COMPONENT_ENGINE_2:
        switch_draw(SWITCH_ENGINE_2_DEAD);
        ds_engine_state.set_byte(1, 0);
        break;
    case COMPONENT_MISSION_OVER:
        panel_redraw_all(switch_draw(SWITCH_MAIN_DEAD));
        ds_end_reason.set(END_BOAT_LOST);
        show_message(MSG_MISSION_OVER);
        return;
    default:
        break;
    }
    const uint8_t second = ds_component_second_lamps.get(component);
    if (second != 0) indicator_draw(static_cast<uint16_t>(SECOND_LAMP_BLINKS | second));
}

void damage_panel_refresh(uint8_t lamp) {
    const Station station = current_station();
    const bool manned = (lamp == LAMP_STERN_GUN && station == Station::stern) ||
                        (lamp == LAMP_BOW_GUN && station == Station::bow) ||
                        (lamp == LAMP_MIDSHIP_GUN && station == Station::midship);
    if (!manned) return;
    const uint16_t page = ds_draw_page.get();
    ds_draw_page.set(0);
    gun_panel_copy(ds_lamps.byte(lamp));
    ds_draw_page.set(page);
}

void boat_destroyed() {
    ds_end_reason.set(END_BOAT_LOST);
    if (ds_chase_on.get() == 0) {
        ds_chase_on.set(1);
        ds_chase_distance.set(CHASE_DISTANCE);
        ds_chase_heading.set(static_cast<uint8_t>(ds_view_angle.get() - 128));
        ds_view_rebuild.set(1);
    }
    sfx_play(SFX_BOAT_LOST);
    ds_flash_counter.set(FLASH_FRAMES);
    ds_speed.set(0);
    ds_throttle.set_byte(0, 0);
    ds_throttle.set_byte(1, 0);
    ds_ordered_speed.set(0);
    ds_object_type.set_word(0, TYPE_WORD_SUNK);

    const uint16_t x = ds_object_x.word(0);
    const uint16_t z = ds_object_z.word(0);
    for (const Debris& d : DEBRIS) {
        object_place(free_temp_object(), d.type_word, static_cast<uint16_t>(x + d.dx),
                     static_cast<uint16_t>(z + d.dz));
    }
    panel_redraw_all(switch_draw(SWITCH_MAIN_DEAD));
    show_message(MSG_BOAT_LOST);
    ds_mission_counters.set_word(0, 1);
}

void sinking_update() {
    const uint8_t a = ds_lamps.byte(LAMP_LEAKS);
    if (a <= 2 && ds_leaks.get() < a) ds_leaks.set(a);
    if (static_cast<uint8_t>(ds_step_counter.get()) != FLOOD_STEP) return;
    const uint8_t leaks = ds_leaks.get();
    if (leaks < LEAKS_LOW || leaks > LEAKS_HIGH) return;
    const auto f = static_cast<uint8_t>(leaks + ds_flooding.get() - 1);
    if (f > FLOODING_LIMIT) {
        boat_destroyed();
        return;
    }
    ds_flooding.set(f);
    show_message(MSG_FLOODING);
}

void window_hit() {
    const uint8_t b = ds_random_bytes.byte(1);
    if ((b & CRACK_CHANCE_BITS) != 0) return;
    const uint16_t station = ds_station.get();
    // Port: the game set the bit at DS:0B49 + station whatever the station; at stations 5-9 that
    // lies in the career panel's file name (DS:0B4E), and a small-arms hit that had just sent the
    // player to the damage report corrupted it, so the next career mission ended with a file
    // error. Outside the crew stations no crack is kept.
    if (at_crew_station())
        ds_window_cracks.set_byte(station, static_cast<uint8_t>(ds_window_cracks.byte(station) | (1 << (b & 7))));
    const uint16_t page = ds_draw_page.get();
    ds_draw_page.set(0);
    window_cracks_draw();
    ds_draw_page.set(page);
}

}  // namespace kn
