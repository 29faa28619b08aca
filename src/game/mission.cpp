// A mission from start to end: the assignment text, station colours and counters; the load of the
// panel, world, theatre, terrain, station, gun and map pictures and palette; the initial state;
// and the mission loop with its hooks, pacing, redraws and map markers.
#include "game/mission.h"

#include <bit>

#include "game/boat.h"
#include "game/helpers.h"
#include "game/key_commands.h"
#include "game/messages.h"
#include "game/mission_frame.h"
#include "game/projectiles.h"
#include "game/shell.h"
#include "game/stations.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/pictures.h"
#include "graphics/raster.h"
#include "graphics/station_info.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/dos.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

// Starts a mission, loads its files and runs it until the station word says it is over.
// mission_run resets the counters and calls mission_load, which reads files into fixed slots and
// calls mission_setup partway, once the world data it works on is in place. mission_loop then
// repeats a pass: redraw a changed screen, run game_frame, bring the drawn view to the visible
// page, handle the keys. The pass word is threaded through these calls, while the rest of the
// state lives in the data segment.
constexpr uint16_t THEATRE_PRACTICE = 3;
constexpr uint16_t ASSIGNMENT_BYTES = 480;
// mission_run places blocks F5CC and F63C inside block F5C6 at these offsets, and the slots below
// must agree with them: F5C6 may fill 2900 bytes, up to F5CC, and F5CC's 3000 bytes end at 5900,
// where F63C starts.
constexpr uint16_t F5CC_OFFSET = 2900;
constexpr uint16_t F63C_OFFSET = 5900;
constexpr uint16_t ENGINE_RESERVE_FULL = 0xC544;
constexpr uint16_t SFX_SILENCE = 12;
constexpr uint16_t FULL_SCREEN_TICKS = 3;

// What each file may fill: its slot in the data segment or its far block (or the part of the
// block up to the next sub-block in use).
// Port: the DOS game loaded every mission file whatever its length, overwriting the data behind
// its slot; a longer file now ends the game with the file error. World B's cap also bounds its two
// copies between far block F5D4 and the data segment, which take the loaded length.
constexpr uint16_t SLOT_PANEL = 47;
constexpr uint16_t SLOT_WORLD_A = 18091;
constexpr uint16_t SLOT_THEATRE = 6467;
constexpr uint16_t SLOT_PALETTE = 224;
constexpr uint16_t SLOT_WORLD_B = 6780;
constexpr uint16_t SLOT_TILES = 14900;
constexpr uint16_t SLOT_F0FC = 2770;
constexpr uint16_t SLOT_F102 = 3270;
constexpr uint16_t SLOT_F63C = 3600;
constexpr uint16_t SLOT_F622 = 3340;
constexpr uint16_t SLOT_F61E = 3250;
constexpr uint16_t SLOT_F5E4 = 3100;
constexpr uint16_t SLOT_F5C6 = 2900;
constexpr uint16_t SLOT_F5BE = 8690;
constexpr uint16_t SLOT_F616 = 3100;
constexpr uint16_t SLOT_F5D0 = 6890;
constexpr uint16_t SLOT_F5CC = 3000;
constexpr uint16_t SLOT_F5C2 = 9090;
constexpr uint16_t SLOT_F5BA = 9290;
constexpr uint16_t SLOT_F612 = 4760;
constexpr uint16_t SLOT_F61A = 4880;

void load_far(uint16_t name, DsFar block, uint16_t slot) { file_load_far_max(name, block.get(), slot); }

// The pair count comes from the caller and not from the file, so a replaced picture needs the
// number at its call changed too.
void load_far_pairs(uint16_t name, DsFar block, uint16_t slot, DsWord pairs, uint16_t count) {
    load_far(name, block, slot);
    pairs.set(count);
}

// The station and gun pictures, by the loadout.
void load_station_pictures() {
    load_far_pairs(ds_file_name_0BBB, ds_far_block_F0FC, SLOT_F0FC, ds_pairs_F136, 4008);
    load_far_pairs(ds_file_name_0BC2, ds_far_block_F102, SLOT_F102, ds_pairs_F138, 4471);
    load_far_pairs(ds_file_name_0BC9, ds_far_block_F63C, SLOT_F63C, ds_pairs_F100, 4013);
    load_far_pairs(ds_file_name_0BD0, ds_far_block_F622, SLOT_F622, ds_pairs_F0FA, 4295);
    load_far_pairs(ds_file_name_0BD7, ds_far_block_F61E, SLOT_F61E, ds_pairs_F0F8, 4225);
    load_far_pairs(ds_file_name_0BDE, ds_far_block_F5E4, SLOT_F5E4, ds_report_pairs, 4551);

    // The alternatives for a gun share one block, slot and pair count field, so just the chosen
    // one is in memory. The bow tests for 0 and the stern below for 1; other values take the
    // second file.
    const bool bow_0 = ds_loadout_bow.get() == 0;
    load_far_pairs(bow_0 ? ds_file_name_0BE6 : ds_file_name_0BF4, ds_far_block_F5C6, SLOT_F5C6,
                   ds_pairs_EEA4, bow_0 ? 3139 : 2428);
    load_far_pairs(bow_0 ? ds_file_name_0BED : ds_file_name_0BFB, ds_far_block_F5BE, SLOT_F5BE,
                   ds_pairs_EE9E, bow_0 ? 9496 : 10341);

    const bool stern_1 = ds_loadout_stern.get() == 1;
    load_far_pairs(stern_1 ? ds_file_name_0C02 : ds_file_name_0C10, ds_far_block_F616, SLOT_F616,
                   ds_pairs_EE9A, stern_1 ? 3054 : 3275);
    load_far_pairs(stern_1 ? ds_file_name_0C09 : ds_file_name_0C18, ds_far_block_F5D0, SLOT_F5D0,
                   ds_pairs_EED8, stern_1 ? 8245 : 7858);

    const uint8_t midship = ds_loadout_midship.get();
    load_far_pairs(midship == 0 ? ds_file_name_0C2E : midship == 1 ? ds_file_name_0C20 : ds_file_name_0C3C,
                   ds_far_block_F5CC, SLOT_F5CC, ds_pairs_EED0,
                   midship == 0 ? 3234 : midship == 1 ? 3351 : 3054);
    load_far_pairs(midship == 0 ? ds_file_name_0C35 : midship == 1 ? ds_file_name_0C27 : ds_file_name_0C43,
                   ds_far_block_F5C2, SLOT_F5C2, ds_pairs_EED4,
                   midship == 0 ? 10692 : midship == 1 ? 9962 : 8245);
}

// The mission palette; at night entries 7, 8 and 19-23 are darker and colour 23 changes on EGA
// and Tandy.
void load_palette() {
    file_load_near_max(ds_palette_file_name, ds_game_palette.off, SLOT_PALETTE);
    if (ds_daylight.get() == 0) {
        // Takes 8 off the bytes from first to last, both included. An entry is three bytes, so
        // entries 7 and 8 are bytes 21-26 and entries 19-23 are bytes 57-71. These bytes need to
        // be 8 or more, as a smaller one wraps round.
        const auto darken = [](uint16_t first, uint16_t last) {
            for (uint16_t at = first; at <= last; ++at) ds_wr8(at, static_cast<uint8_t>(ds_rd8(at) - 8));
        };
        darken(static_cast<uint16_t>(ds_game_palette.off + 3 * 7), static_cast<uint16_t>(ds_game_palette.off + 3 * 9 - 1));
        darken(static_cast<uint16_t>(ds_game_palette.off + 3 * 19), static_cast<uint16_t>(ds_game_palette.off + 3 * 24 - 1));
        // The table holds one word per colour starting at colour 16, so colour 23 is at byte 14.
        ds_wr16(static_cast<uint16_t>(ds_colour_table.off + 2 * (23 - 16)), 0x0200);
    }
    ega_pal_init();
}

// The picture drawn on page 1 at load.
void draw_load_picture() {
    draw_page_select(1);
    // Borrows block F5BA and ds_map_pairs. mission_load puts another picture in both afterwards,
    // so this one has to be decoded and drawn before that.
    load_far_pairs(ds_file_name_0C57, ds_far_block_F5BA, SLOT_F5BA, ds_map_pairs, 11957);
    lzw_decode_picture(ds_far_block_F5BA.get(), ds_far(ds_picture_buffer));
    gfx_move_to(0, 199);
    const auto mode = static_cast<uint8_t>(ds_video_mode.get());
    if (mode == GFX_MODE_TANDY || mode == GFX_MODE_EGA) ega_pal_entry(20, 631);
    if (mode == GFX_MODE_VGA) {
        picture_draw_vga(ds_picture_buffer, ds_map_pairs.get(), 199);
    } else {
        picture_draw(ds_picture_buffer, static_cast<int16_t>(ds_map_pairs.get()), 320);
    }
    ega_pal_apply();
}

// The station colours by card.
void station_colours() {
    // The lists below fill these members by position. The first four go to single fields and the
    // last five to consecutive bytes of ds_station_colours, whose byte 1 (f107) redraw and
    // mission_run take as the sight's capture colour.
    struct Colours {
        uint8_t ecb2, f146, ecae, ecaf, f106, f107, f108, f109, f10a;
    };
    const auto mode = static_cast<uint8_t>(ds_video_mode.get());
    Colours c{};
    if (mode == GFX_MODE_CGA) {
        c = {3, 2, 2, 3, 3, 0, 2, 2, 0};
    } else if (mode == GFX_MODE_TANDY || mode == GFX_MODE_EGA) {
        c = {14, 7, 8, 12, 15, 7, 8, 8, static_cast<uint8_t>(ds_daylight.get() != 0 ? 8 : 0)};
    } else if (mode == GFX_MODE_VGA) {
        c = {14, 16, 8, 12, 20, 21, 22, 23, 23};
    } else {
        return;
    }
    ds_gun_colour_ECB2.set(c.ecb2);
    ds_pillar_capture_colour.set(c.f146);
    ds_gun_colour_ECAE.set(c.ecae);
    ds_gun_colour_ECAF.set(c.ecaf);
    const uint8_t overlays[5] = {c.f106, c.f107, c.f108, c.f109, c.f10a};
    for (uint16_t i = 0; i < 5; ++i) ds_wr8(static_cast<uint16_t>(ds_station_colours.off + i), overlays[i]);
}

// The map's markers on the visible page: the mission's place (not in practice) and the boat.
void map_markers() {
    const uint16_t b = ds_map_blink.get();
    ds_map_blink.set(static_cast<uint16_t>(b + 1));
    // The low two bits of the count run through colours 0-3. The boat's pixel uses this colour and
    // its bitmap the one before it: with b = 0 they are 0 and 3.
    gfx_set_colour(b & 3);
    const uint16_t theatre = ds_theatre.get();
    if (theatre != THEATRE_PRACTICE) {
        // A theatre has eight entries of two bytes, x then y, so theatre 1, mission 3 is at byte
        // 22.
        const auto w = static_cast<uint16_t>(2 * (theatre * 8 + ds_mission.get()));
        gfx_move_to(ds_rd8(static_cast<uint16_t>(ds_mission_markers + w)),
                    static_cast<uint16_t>(ds_rd8(static_cast<uint16_t>(ds_mission_markers + w + 1)) - 24));
        gfx_draw_bitmap(ds_mission_marker_bitmap, 1, 8);
    }
    // 64 units make a map pixel, and z is cut to an even number and counted upwards. The demo
    // start, x 0B00h and z 0FF0h, gives 44 and 62, so the pixel is at 68, 118 and the bitmap is
    // drawn from 65, 121.
    const auto x = static_cast<uint16_t>(ds_object_x.word(0) >> 6);
    const auto z = static_cast<uint16_t>((ds_object_z.word(0) >> 6) & 0xFE);
    gfx_put_pixel(static_cast<int16_t>(x + 24), static_cast<int16_t>((180 - z) & 0xFF));
    gfx_set_colour((b + 3) & 3);
    gfx_move_to(static_cast<uint16_t>(x + 21), static_cast<uint16_t>((183 - z) & 0xFF));
    gfx_draw_bitmap(ds_boat_marker_bitmap, 1, 7);
}

// Draws the screen of the station (or the chase view) again after a change.
uint16_t redraw(uint16_t key) {
    ds_sight_capture_colour.set(ds_station_colours.byte(1));
    screen_clear();
    if (ds_chase_on.get() != 0) {
        key = chase_view_screen(key);
    } else {
        switch (current_station()) {
        case Station::pilot: key = pilot_screen(key); break;
        case Station::bow: key = bow_screen(key); break;
        case Station::midship: key = midship_screen(key); break;
        case Station::stern: key = stern_screen(key); break;
        case Station::chase_screen: key = chase_view_screen(key); break;
        case Station::map: map_screen(); break;
        case Station::damage: damage_report_screen(); break;
        case Station::assignment: assignment_screen(); break;
        default: break;
        }
    }
    ds_shown_chase.set(ds_chase_on.get());
    // With the flag set, the shown station keeps its old value for this redraw. If it differs from
    // ds_station, screen_changed still reports a change and the next pass draws once more.
    if (ds_chase_dropped.get() != 0) {
        ds_chase_dropped.set(0);
    } else {
        ds_shown_station.set(ds_station.get());
    }
    ds_shown_look.set(ds_pilot_look.get());
    draw_page_select(0);
    return key;
}

// Compares with the copies that redraw and mission_run record. A new field that selects a screen
// needs such a copy updated there, or the screen would be redrawn on every pass.
bool screen_changed() {
    return ds_chase_on.get() != ds_shown_chase.get() || ds_station.get() != ds_shown_station.get() ||
           ds_pilot_look.get() != ds_shown_look.get();
}

}  // namespace

void mission_run() {
    host_mission_started();
    const FarPtr block = ds_far_block_F5C6.get();
    // Both pointers must be set before mission_load, as load_station_pictures reads files through
    // them.
    ds_far_block_F5CC.set(block.plus(F5CC_OFFSET));
    ds_far_block_F63C.set(block.plus(F63C_OFFSET));
    engine_sound_off();

    // A theatre takes 16 bytes, one word for each of eight missions: theatre 2, mission 3 reads
    // the word at byte 38. The text is copied out now because mission_load reads a world file over
    // ds_world_a.
    const uint16_t k = ds_rd16(static_cast<uint16_t>(ds_assignment_offsets + 16 * ds_theatre.get() +
                                                     2 * ds_mission.get()));
    const auto text = static_cast<uint16_t>(ds_world_a + k);
    for (uint16_t i = 0; i < ASSIGNMENT_BYTES; ++i)
        ds_wr8(static_cast<uint16_t>(ds_assignment_text.off + i), ds_rd8(static_cast<uint16_t>(text + i)));

    station_colours();

    // Port: the game clears 4 bytes from DS:0B49, but the crack bytes are DS:0B49 + station for
    // stations 1-4, so the stern's byte (DS:0B4D) was never cleared and its cracks stayed on the
    // windscreen into every later mission. All 5 bytes are cleared.
    clear_bytes(ds_window_cracks.off, ds_window_cracks.size);
    clear_bytes(ds_mission_counters.off, ds_mission_counters.size);
    ds_unknown_B542.set(0);
    ds_friendly_hits.set(0);
    ds_clock_seconds.set(0);
    // A mission-ending message leaves state 2 behind, in which show_message refuses to print;
    // without this reset the next mission would show no messages.
    ds_message_state.set(0);
    ds_speed.set(0);
    ds_mission_result.set(0);
    ds_end_reason.set(3);
    ds_engine_reserve_1.set(ENGINE_RESERVE_FULL);
    ds_engine_reserve_2.set(ENGINE_RESERVE_FULL);

    mission_load();

    ds_clock_steps.set(0);
    ds_chase_on.set(0);
    ds_shown_chase.set(0);
    screen_clear();
    // Records the screen drawn below as the shown one, so the first pass of mission_loop does not
    // draw it again.
    ds_shown_station.set(ds_station.get());
    ds_shown_look.set(ds_pilot_look.get());
    ds_sight_capture_colour.set(ds_station_colours.byte(1));

    uint16_t key = text;
    if (current_station() == Station::pilot) {
        key = pilot_screen(key);
    } else {
        if (current_station() == Station::bow) key = bow_screen(key);
        if (current_station() == Station::stern) key = stern_screen(key);
    }
    engine_sound_on();
    mission_loop(key);
}

void mission_load() {
    const uint16_t t = ds_theatre.get();
    ds_flash_midship.set(0);
    ds_flash_stern.set(0);
    ds_flash_latch_midship.set(0);
    ds_flash_latch_stern.set(0);
    ds_flash_latch_midship_old.set(0);
    ds_flash_latch_stern_old.set(0);
    ds_pilot_look.set(1);

    file_load_near_max(ds_practice_mode.get() == 0 ? ds_panel_name_career : ds_panel_name_practice,
                       ds_lamps.off, SLOT_PANEL);
    const auto world_names = static_cast<uint16_t>(ds_world_a_names + 20 * t);
    file_load_near_max(world_names, ds_world_a, SLOT_WORLD_A);
    load_far(static_cast<uint16_t>(world_names + 10), ds_far_block_F5D4, SLOT_WORLD_B);
    // ds_file_length belongs to the latest load, so it is saved before the next file is read.
    ds_world_b_length.set(static_cast<uint16_t>(ds_file_length.get()));
    file_load_near_max(static_cast<uint16_t>(ds_theatre_file_names + 9 * t), ds_theatre_data, SLOT_THEATRE);
    // mission_setup recolours world B in this near copy. The copy back after that call gives the
    // far block the recoloured bytes.
    far_to_near_copy(ds_far_block_F5D4.get(), ds_world_b, ds_world_b_length.get());
    load_far(ds_tiles_name, ds_tile_block, SLOT_TILES);
    ds_tile_length.set(static_cast<uint16_t>(ds_file_length.get()));

    // Has to follow the loading of both worlds and come before load_palette, which reads the
    // daylight value this leaves.
    mission_setup();

    near_to_far_copy(ds_world_b, ds_far_block_F5D4.get(), ds_world_b_length.get());
    load_station_pictures();

    engine_sound_on();
    pal_fade_out_vga();
    engine_sound_off();
    load_palette();
    draw_load_picture();
    load_far_pairs(ds_file_name_0C61, ds_far_block_F5BA, SLOT_F5BA, ds_map_pairs, 3849);

    // A theatre has two names of 8 bytes here and two count words, one pair of each for the two
    // map pictures.
    const auto maps = static_cast<uint16_t>(ds_map_picture_names + 16 * t);
    load_far_pairs(maps, ds_far_block_F612, SLOT_F612, ds_map_pairs_F0E6,
                   ds_rd16(static_cast<uint16_t>(ds_map_pair_counts + 4 * t)));
    load_far_pairs(static_cast<uint16_t>(maps + 8), ds_far_block_F61A, SLOT_F61A, ds_map_pairs_F0EC,
                   ds_rd16(static_cast<uint16_t>(ds_map_pair_counts + 4 * t + 2)));
}

void mission_setup() {
    uint16_t mask = 0;
    do {
        // Draws again until 4 to 8 of the 16 bits are set: 0007h has three and is refused, 00FFh
        // has eight and is kept.
        mask = random();
    } while (std::popcount(mask) < 4 || std::popcount(mask) > 8);
    ds_scenery_mask.set(mask);

    if (ds_demo_mode.get() != 0) {
        ds_object_x.set_word(0, 0x0B00);
        ds_object_z.set_word(0, 0x0FF0);
    }
    const auto cache_segment = [](DsFar block) {
        const FarPtr p = block.get();
        // Gives the first paragraph that starts after the pointer: 2000:0005 gives 2001h. An
        // aligned pointer moves on as well, 2000:0010 giving 2002h, so up to 16 bytes at the front
        // of the block are skipped.
        return static_cast<uint16_t>(p.seg() + p.off() / 16 + 1);
    };
    ds_sprite_seg_high.set(cache_segment(ds_far_block_F0DA));
    ds_sprite_seg_low.set(cache_segment(ds_far_block_F0E0));
    video_mode_setup();

    for (uint16_t i = 0; i < 3; ++i) ds_wr8(static_cast<uint16_t>(ds_gunner_sweeps.off + i), 1);
    ds_crashed.set(0);
    ds_kbd_backspace.set(0);
    ds_leaks.set(0);
    ds_flooding.set(0);
    ds_time_compression.set(0);
    ds_shake_counter.set(0);
    clear_bytes(ds_engine_state.off, 2);
    clear_bytes(ds_throttle.off, 2);
    // One byte per crew station, in the order pilot, bow, midship, stern, which view_heading
    // indexes by station - 1. Midship and stern start half a turn round, 128 of 256 steps.
    const uint8_t headings[4] = {0, 0, 0x80, 0x80};
    for (uint16_t i = 0; i < 4; ++i) ds_wr8(static_cast<uint16_t>(ds_heading.off + i), headings[i]);
    clear_bytes(ds_heading_step.off, 4);
    ds_bob_rate.set(0);
    ds_route_mode.set(0);
    ds_fire_at_will.set(0);
    ds_visible_count.set(0);
    ds_flash_counter.set(0);
    ds_unknown_D70D.set(0);
    // No minute equals FFh, so message_line_draw prints the clock the first time it can.
    ds_readout_minutes.set(0xFF);
    ds_daylight.set(0xFF);
    ds_view_pitch.set(0x80);
    ds_bob_high.set(0x7F);
    ds_jet_steering.set(0x40);
    ds_reload_launcher.set(8);
    ds_reload_mortar.set(0x30);
    for (uint16_t i = 0; i < 3; ++i) ds_wr8(static_cast<uint16_t>(ds_gun_elevation.off + i), 0xC0);
    ds_wr8(ds_bob_timers.off, 8);
    ds_wr8(static_cast<uint16_t>(ds_bob_timers.off + 1), 8);

    // Practice modes 1-3 start with both engines on and both throttles at this speed. Otherwise
    // the engines stay off with the throttles at 0, and 8 is just the ordered speed.
    uint8_t speed = 8;
    switch (ds_practice_mode.get()) {
    case 1: speed = 70; break;
    case 2: speed = 55; break;
    case 3: speed = 8; break;
    default: break;
    }
    if (ds_practice_mode.get() >= 1 && ds_practice_mode.get() <= 3) {
        ds_wr8(ds_engine_state.off, 1);
        ds_wr8(static_cast<uint16_t>(ds_engine_state.off + 1), 1);
        ds_wr8(ds_throttle.off, speed);
        ds_wr8(static_cast<uint16_t>(ds_throttle.off + 1), speed);
    }
    ds_ordered_speed.set(speed);

    clear_bytes(ds_projectile_timers.off, ds_projectile_timers.size);
    clear_bytes(ds_incoming_fire.off, ds_incoming_fire.size);
    // Port: the DOS game left the transfer, salvo and missile state of the last mission standing
    // when that mission ended early; a stale transfer flag stopped the boat for the whole next
    // mission. They now start as a normal end leaves them.
    clear_bytes(ds_transfer.off, ds_transfer.size);
    clear_bytes(ds_salvo.off, ds_salvo.size);
    ds_missile_age.set(0);
    ds_missile_object.set(0);
    ds_launcher_object.set(0);

    const uint16_t t = ds_theatre.get();
    ds_missile_setting.set(ds_rd8(static_cast<uint16_t>(ds_theatre_missiles.off + t)));
    ds_route_mode.set(2);
    ds_route_previous.set(0);
    ds_branch.set(t == 0 ? 1 : 2);
    ds_route_direction.set(1);

    // Target records are 10 bytes apart and go by ds_mission, while the clock records below go by
    // ds_mission_id.
    const auto targets = static_cast<uint16_t>(ds_target_table + 10 * ds_mission.get());
    for (uint16_t i = 0; i < ds_mission_targets.size; ++i)
        ds_wr8(static_cast<uint16_t>(ds_mission_targets.off + i), ds_rd8(static_cast<uint16_t>(targets + i)));

    if (ds_special_flag.get() != 0) {
        // o counts objects but the call takes a word offset, so object 36 is passed as 72. The
        // base itself is left alone, and a base of 36 or less changes nothing.
        for (uint16_t o = 36; o < ds_scenery_base.get(); ++o)
            set_object_type_word(static_cast<uint16_t>(2 * o), 22);
    }
    const uint8_t limit = ds_loadout_engines.get() != 0 ? 103 : 59;
    ds_wr8(ds_throttle_limits.off, limit);
    ds_wr8(static_cast<uint16_t>(ds_throttle_limits.off + 1), limit);

    const auto clock = static_cast<uint16_t>(ds_clock_records + 4 * ds_mission_id.get());
    // The record is the start hour and minute, then the deadline hour and minute.
    // message_line_draw prints the start hour as BCD and the minute as plain binary, so the table
    // has to keep that mix.
    ds_clock_hours.set(ds_rd8(clock));
    ds_clock_minutes.set(ds_rd8(static_cast<uint16_t>(clock + 1)));
    ds_deadline_hour.set(ds_rd8(static_cast<uint16_t>(clock + 2)));
    ds_deadline_minute.set(ds_rd8(static_cast<uint16_t>(clock + 3)));
    time_of_day();

    // Recoloured for the card in place: world A's colour bytes (its words +2 and +4 bound them;
    // the card's table starts where they end) and world B's (its words +0 and +2).
    const auto in_world = [](uint16_t block, uint16_t word) {
        return static_cast<uint16_t>(block + ds_rd16(static_cast<uint16_t>(block + word)));
    };
    const uint16_t table = in_world(ds_world_a, 4);
    colour_remap(DGROUP, in_world(ds_world_a, 2), table, table);
    // World B is translated with world A's table. The remap works in place, so it must run once on
    // freshly loaded data; a second run would translate bytes that are already translated.
    colour_remap(DGROUP, in_world(ds_world_b, 0), in_world(ds_world_b, 2), table);
}

void mission_loop(uint16_t key) {
    while (current_station() != Station::over) {
        key = host_mission_pass(key);
        if (at_crew_station()) host_frame_pace();
        host_pump();
        const uint16_t start = ds_tick_count.get();

        // Comes before game_frame, so a station chosen by a key in the last pass has its screen
        // drawn before its view is.
        if (screen_changed()) key = redraw(key);
        if (current_station() == Station::map) map_markers();

        input_read_key(ds_pass_key.off);
        flash_latch();

        game_frame(key);

        // game_frame draws the 3D view on page 1, and it is brought to the visible page 0 here.
        // The station is read again because the frame may have ended the mission.
        if (ds_chase_on.get() != 0) {
            gfx_copy_rect(40, 295, 64, 127, 40, 75, 1, 0);
            if (at_crew_station()) host_frame_drawn();
        } else if (at_crew_station()) {
            key = view_present(1, 0, key);
            host_frame_drawn();
        }

        key = key_dispatch(key);
        // With time compressed a pass covers more simulation steps, so the keys are read and
        // handled a second time. The demo keeps to one reading.
        if (ds_time_compression.get() != 0 && ds_demo_mode.get() == 0) {
            input_read_key(ds_pass_key.off);
            key = key_dispatch(key);
        }
        random();

        // Full-screen stations skip host_frame_pace, so the pass is stretched to 3 ticks here.
        // Station 9 is included, so the last pass waits too. The 16-bit difference holds when the
        // tick count wraps: start FFFEh and now 0001h give 3.
        if (current_station() >= Station::map) {
            host_pump();
            while (static_cast<uint16_t>(ds_tick_count.get() - start) < FULL_SCREEN_TICKS) {
                random();
                host_pump();
            }
        }
    }
    gfx_set_display_offset(0, 0);
    sfx_play_far(SFX_SILENCE);
    engine_sound_off();
    host_mission_ended();
}

}  // namespace kn
