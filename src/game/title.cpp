// The title: the title pictures with a boat crossing the screen, the title music and the
// credits on the first start, then the mode menu with its blinking choice and the recorded
// demonstration after a long idle time.
#include <initializer_list>
#include <utility>

#include "game/helpers.h"
#include "game/shell.h"
#include "game/title.h"
#include "game/title_parts.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/pictures.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "sound/sfx_engine.h"

namespace kn {

using namespace title_parts;

namespace {

// The file names in their tables, one after the other.
uint16_t name_at(DsBlock names, uint16_t index, uint16_t bytes) {
    return static_cast<uint16_t>(names.off + index * bytes);
}

// The menu items: 0 career, 1 gunnery, 2 grenade, 3 pilot, two by two (bit 0 the column, bit 1
// the row).
constexpr uint16_t ITEM_GUNNERY = 1;
constexpr uint16_t ITEM_GRENADE = 2;
constexpr uint16_t ITEM_PILOT = 3;
constexpr uint16_t CHOSEN = 128;
constexpr uint16_t PRACTICE_THEATRE = 3;
constexpr uint16_t IDLE_PASSES_TO_DEMO = 275;
constexpr uint16_t DEMO_START_POSITION = 8;

// Where the items stand: text cells (row, column).
struct Cell {
    uint8_t row;
    uint8_t column;
};
constexpr Cell ITEM_CELLS[4] = {{11, 1}, {11, 21}, {13, 1}, {13, 21}};

// The boat crossing the title: three layers of 4 rows captured at (0, 65), drawn at x 0, 3 ... 279.
constexpr uint16_t SPRITE_Y = 65;
constexpr uint16_t SPRITE_LAST_X = 279;
constexpr uint16_t SPRITE_STEP = 3;

// The blocks the third screen's strips are loaded into, from the top.
constexpr FarBlock THIRD_SCREEN_BLOCKS[4] = {BLOCK_F5BA, BLOCK_F5C2, BLOCK_F5E4, BLOCK_F5D0};

bool title_full() { return ds_title_full.get() == 1; }

// Loads picture files into far blocks.
void preload(std::initializer_list<std::pair<uint16_t, FarBlock>> files) {
    for (const auto& [name, block] : files) load_block(name, block);
}

void set_run(uint16_t mission, uint16_t id, uint16_t sea_state) {
    ds_theatre.set(PRACTICE_THEATRE);
    ds_mission.set(mission);
    ds_mission_id.set(id);
    ds_sea_state.set(sea_state);
    // Bow gun 0, engines 1, stern weapon 0, midship weapon 0.
    constexpr uint8_t loadout[4] = {0, 1, 0, 0};
    for (uint16_t i = 0; i < 4; ++i) ds_wr8(static_cast<uint16_t>(ds_loadout.off + i), loadout[i]);
}

void choose(uint16_t item) {
    switch (item) {
    case ITEM_GUNNERY: set_run(1, 25, 1); break;
    case ITEM_GRENADE: set_run(2, 26, 1); break;
    default: set_run(0, 24, item == ITEM_PILOT ? 3 : 1); break;
    }
    ds_practice_mode.set(static_cast<uint16_t>(item + CHOSEN));
}

void start_demonstration() {
    ds_theatre.set(PRACTICE_THEATRE);
    ds_engine_noise_off.set(1);
    ds_mission.set(1);
    ds_mission_id.set(25);
    ds_demo_mode.set(1);
    // Its first pair is read from 18E1:0010.
    ds_demo_pos.set(DEMO_START_POSITION);
    ds_demo_delay.set(0);
    ds_demo_key.set(0);
    set_run(1, 25, 1);
    ds_practice_mode.set(ITEM_GUNNERY + CHOSEN);
}

// The first two screens: the first title picture (or, after a demonstration, a black screen) and
// the second picture dissolved in; then the next screen's files.
void title_opening() {
    load_palette(ds_title_palette_name.off);
    ega_pal_init();
    draw_page_select(0);
    const bool after_demo = ds_demo_mode.get() == 1;
    if (!after_demo) {
        load_block(ds_title_picture_name.off, BLOCK_F5BA);
        decode(BLOCK_F5BA);
        if (on_cga()) set_colours({{4, 682}, {7, 597}, {8, 512}, {15, 767}});
        draw_runs(0, 199, 7007, 320);
        if (on_cga()) ega_pal_apply();
    } else {
        gfx_set_colour(0);
        gfx_fill_rect(0, 319, 0, 199);
    }
    pal_fade_in_vga();
    if (!after_demo) wait_key(364);
    if (after_demo) ds_title_full.set(1);

    load_block(ds_title_second_name.off, BLOCK_F5BA);
    decode(BLOCK_F5BA);
    draw_page_select(1);
    if (on_cga()) set_colours({{1, 597}, {3, 597}, {4, 682}, {7, 597}, {9, 682}, {12, 767}, {15, 767}});
    draw_runs(0, 199, 2181, 320);
    screen_present();

    if (on_vga()) {
        preload({{name_at(ds_title_vga_strip_names, 0, 11), BLOCK_F5BA},
                 {name_at(ds_title_vga_strip_names, 1, 11), BLOCK_F5C2},
                 {name_at(ds_title_vga_strip_names, 2, 11), BLOCK_F5E4},
                 {name_at(ds_title_vga_strip_names, 3, 11), BLOCK_F5D0}});
    } else {
        preload({{name_at(ds_title_card_strip_names, 0, 12), BLOCK_F5E4},
                 {name_at(ds_title_card_strip_names, 1, 12), BLOCK_F5BA}});
    }
}

// A palette file for a screen built in the background: on VGA the screen fades out and the
// picture is drawn on the visible page; elsewhere on page 1.
void screen_palette(uint16_t name) {
    if (on_vga()) {
        pal_fade_out_vga();
    } else {
        draw_page_select(1);
    }
    load_palette(name);
    ega_pal_init();
}

// Waits for the next game tick, drawing random numbers meanwhile.
void wait_game_tick() {
    const uint16_t tick = ds_tick_count.get();
    while (ds_tick_count.get() == tick) {
        host_pump();
        random();
    }
}

void draw_sprite_layers() {
    gfx_set_colour(ds_capture_colour_1.get());
    gfx_draw_bitmap(ds_title_sprite_1, 1, 4);
    gfx_set_colour(ds_capture_colour_2.get());
    gfx_draw_bitmap(ds_title_sprite_2, 2, 4);
    gfx_set_colour(ds_capture_colour_3.get());
    gfx_draw_bitmap(ds_title_sprite_3, 2, 4);
}

// The rest of the full title: the boat crossing, the strip screen, the music, the third screen
// and the credits.
void title_full_sequence() {
    gfx_set_colour(ds_capture_colour_1.get());
    gfx_read_bitmap(ds_title_sprite_1, 1, 4);
    gfx_set_colour(ds_capture_colour_2.get());
    gfx_read_bitmap(ds_title_sprite_2, 2, 4);
    gfx_set_colour(ds_capture_colour_3.get());
    gfx_read_bitmap(ds_title_sprite_3, 2, 4);

    engine_sound_on();
    ds_tick_count.set(0);
    for (uint16_t x = 0; x <= SPRITE_LAST_X; x = static_cast<uint16_t>(x + SPRITE_STEP)) {
        wait_game_tick();
        gfx_move_to(x, SPRITE_Y);
        draw_sprite_layers();
    }
    wait_key(64);

    decode(BLOCK_F5BA);
    screen_palette(ds_title_strip_palette_name.off);
    if (on_vga()) {
        picture_draw_vga(ds_picture_buffer, 8460, 49);
        decode(BLOCK_F5C2);
        picture_draw_vga(ds_picture_buffer, 7892, 99);
        decode(BLOCK_F5E4);
        picture_draw_vga(ds_picture_buffer, 6194, 149);
        decode(BLOCK_F5D0);
        picture_draw_vga(ds_picture_buffer, 6691, 199);
        pal_fade_in_vga();
    } else {
        draw_runs(0, 199, 10940, 320);
        decode(BLOCK_F5E4);
        draw_runs(0, 96, 11928, 320);
        screen_present();
    }

    host_title_shown();

    engine_sound_off();
    music_start();
    ds_title_speed.set(1);

    for (uint16_t i = 0; i < 4; ++i) load_block(name_at(ds_title_third_names, i, 11), THIRD_SCREEN_BLOCKS[i]);
    wait_key(100);

    decode(BLOCK_F5BA);
    screen_palette(ds_title_third_palette_name.off);
    draw_strip(63, 8922);
    decode(BLOCK_F5C2);
    draw_strip(99, 6519);
    decode(BLOCK_F5E4);
    draw_strip(148, 6716);
    decode(BLOCK_F5D0);
    draw_strip(199, 5846);
    draw_page_select(0);
    if (on_vga()) {
        pal_fade_in_vga();
    } else {
        screen_present();
    }

    text_set_colours(15, 0);
    preload({{name_at(ds_menu_picture_names_2, 0, 11), BLOCK_F5BA},
             {name_at(ds_menu_picture_names_2, 1, 11), BLOCK_F5C2},
             {name_at(ds_menu_picture_names_2, 2, 11), BLOCK_F5E4}});
    credits_text(ds_title_credits);
}

// The menu screen: its lower strip and left half, and the right half in the menu's colours.
void menu_screen() {
    ds_text_off.set(1);
    draw_page_select(1);
    decode(BLOCK_F5E4);
    gfx_move_to(0, 89);
    if (title_full()) {
        pal_fade_out_vga();
    } else {
        engine_sound_on();
    }
    load_palette(ds_menu_palette_name.off);
    ega_pal_init();
    draw_runs(0, 89, 11431, 320);
    decode(BLOCK_F5C2);
    draw_runs(0, 199, 5586, 320);
    decode(BLOCK_F5BA);
    if (on_cga()) {
        set_colours({{16, 767}, {18, 597}, {26, 682}, {30, 682}});
    } else if (!on_vga()) {
        set_colours({{16, 767}, {17, 631}, {18, 631}, {20, 614}, {21, 614}, {22, 614}, {23, 631}, {26, 631},
                     {28, 631}, {31, 648}});
    }
    draw_runs(160, 199, 7883, 160);
    draw_page_select(0);
    gfx_copy_rect_from_copy_page(0, 319, 0, 199);
    pal_fade_in_vga();
    ega_pal_apply();
}

// The four items, the current one in white while it blinks on.
void draw_items(uint16_t item, bool lit) {
    uint16_t text = 0;
    for (uint16_t i = 0; i < 4; ++i) {
        const uint16_t menu_text = ds_capture_colour_1.get();  // the first capture colour serves the menu's text
        const uint16_t fore = i == item && lit ? 15 : menu_text;
        text_set_colours(fore, 7);
        text_goto_cell(ITEM_CELLS[i].row, ITEM_CELLS[i].column);
        text = print_text(ds_title_menu_texts, text);
    }
}

// A keypad move of the menu; the item it gives (the same item for any other key).
uint16_t keypad_move(uint16_t item, uint8_t key) {
    switch (key) {
    case KEY_KEYPAD_7: return 0;
    case KEY_KEYPAD_9: return 1;
    case KEY_KEYPAD_1: return 2;
    case KEY_KEYPAD_3: return 3;
    case KEY_KEYPAD_8: return item & 1;
    case KEY_KEYPAD_2: return item | 2;
    case KEY_KEYPAD_4: return item & 2;
    case KEY_KEYPAD_6: return item | 1;
    default: return item;
    }
}

// The menu loop; the item chosen (1 for the demonstration).
uint16_t menu_loop() {
    const StackLocal key_word(2);
    uint16_t item = 0;
    // b blinks the current item; d holds keypad moves off for a pass after a move.
    bool lit = false;
    int16_t debounce = 0;
    for (;;) {
        ds_wr16(key_word.offset, 0);
        input_read_key(key_word.offset);
        const uint8_t key = ds_rd8(key_word.offset);
        auto next = static_cast<int16_t>(debounce - 1);
        lit = !lit;
        if (key != 0) {
            ds_idle_count.set(0);
            if (debounce <= 1) {
                item = keypad_move(item, key);
                next = 2;
            }
            if (key == KEY_ENTER) {
                choose(item);
                lit = true;
            } else if (key == 'D' || key == 'd') {
                start_demonstration();
                lit = true;
            }
        } else {
            if (debounce == 0) next = 0;
            if (ds_idle_count.get() == IDLE_PASSES_TO_DEMO) {
                start_demonstration();
                lit = true;
            }
        }
        draw_page_select(0);
        draw_items(item, lit);
        bios_wait_ticks(2);
        ds_idle_count.set(static_cast<uint16_t>(ds_idle_count.get() + 1));
        debounce = next;
        if (ds_practice_mode.get() >= CHOSEN) return static_cast<uint16_t>(ds_practice_mode.get() - CHOSEN);
    }
}

}  // namespace

uint16_t title_menu() {
    ds_idle_count.set(0);
    ds_sfx_device.set(0);
    // Port: the DOS game faded out here, and in and dissolved on the first screens, with no timer
    // routine installed at the first title or after a practice run; its fades and dissolve wait for
    // the game tick, which then never comes. The effect engine, whose timer routine counts the game
    // tick, is turned on first, as the title turns it on later anyway; the menu's end turns it off.
    engine_sound_on();
    pal_fade_out_vga();
    ds_practice_mode.set(0);
    ds_text_off.set(0);
    file_load_near_max(ds_title_world_name.off, ds_world_a, WORLD_SLOT);

    if (ds_demo_mode.get() == 1 || title_full()) {
        title_opening();
    } else {
        preload({{name_at(ds_menu_picture_names, 0, 11), BLOCK_F5BA},
                 {name_at(ds_menu_picture_names, 1, 11), BLOCK_F5C2},
                 {name_at(ds_menu_picture_names, 2, 11), BLOCK_F5E4}});
    }

    gfx_move_to(0, SPRITE_Y);
    if (on_cga()) {
        ds_capture_colour_1.set(0);
        ds_capture_colour_2.set(2);
        ds_capture_colour_3.set(3);
        ds_menu_colour_F26E.set(0);
    } else {
        ds_capture_colour_1.set(0);
        ds_capture_colour_2.set(4);
        ds_capture_colour_3.set(12);
        ds_menu_colour_F26E.set(1);
    }
    if (title_full()) title_full_sequence();

    menu_screen();
    menu_cursor_init();
    ds_cursor_colour_1.set(ds_capture_colour_1.get());
    kbd_flush_key();
    ds_capture_colour_1.set(on_cga() ? 2 : 0);  // now the menu's text colour

    const uint16_t item = menu_loop();

    ds_capture_colour_1.set(0);
    ds_practice_mode.set(item);
    if (title_full()) music_stop();
    engine_sound_off();
    ds_text_off.set(0);
    return item;
}

}  // namespace kn
