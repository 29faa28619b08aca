// The cursor menus of the front end: the three-layer cursor captured from its picture, its moves
// over a table of item positions, the tick mark drawn when an item is chosen, and the choice menu.
#include "game/helpers.h"
#include "game/shell.h"
#include "game/title.h"
#include "game/title_parts.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/pictures.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/interrupts.h"
#include "machine/memory.h"

namespace kn {

using namespace title_parts;

namespace {

// The cursor: three layers of 3 bytes x 21 rows.
constexpr uint16_t CURSOR_ROW_BYTES = 3;
constexpr uint16_t CURSOR_ROWS = 21;
// The cursor picture: 86 runs, 24 pixels wide, drawn at the right edge of page 1.
constexpr uint16_t CURSOR_PICTURE_X = 296;
constexpr uint16_t CURSOR_PICTURE_Y = 35;
constexpr int16_t CURSOR_PICTURE_RUNS = 86;
// Three row bytes of eight pixels each; 296 + 24 = 320, so the picture ends exactly at the right
// edge of a 320-pixel screen.
constexpr uint16_t CURSOR_PICTURE_WIDTH = 24;
// Where the cursor and the two markers stand in that picture.
constexpr uint16_t CURSOR_AT_Y = 20;
constexpr uint16_t MISSION_MARKER_Y = 28;
constexpr uint16_t BOAT_MARKER_Y = 35;

// The band a menu cursor moves in.
constexpr uint16_t BAND_X1 = 32;
constexpr uint16_t BAND_X2 = 239;

constexpr uint16_t TICK_STEPS = 9;

constexpr uint16_t DEBOUNCE_PASSES = 2;
// The theatre menu's cursor starts on its last item.
constexpr uint16_t THEATRE_POSITIONS = 0x7ED3;
constexpr uint16_t CHOICE_ONLY_SHOW = 255;
constexpr uint16_t CHOICE_ESCAPE_1 = 254;
constexpr uint16_t CHOICE_ESCAPE_2 = 253;

// Draws at the current graphics position, so the caller must have moved there first.
void draw_layer(uint16_t colour, uint16_t bitmap) {
    gfx_set_colour(colour);
    gfx_draw_bitmap(bitmap, CURSOR_ROW_BYTES, CURSOR_ROWS);
}

void capture(uint16_t colour, uint16_t bitmap, uint16_t row_bytes, uint16_t rows) {
    gfx_set_colour(colour);
    gfx_read_bitmap(bitmap, row_bytes, rows);
}

// An item takes four bytes, its x word and then its y word: item 3 has x at positions + 12 and y
// at positions + 14.
uint16_t item_x(uint16_t positions, uint16_t item) { return ds_rd16(static_cast<uint16_t>(positions + 4 * item)); }
uint16_t item_y(uint16_t positions, uint16_t item) {
    return ds_rd16(static_cast<uint16_t>(positions + 4 * item + 2));
}

}  // namespace

void menu_cursor_init() {
    file_load_near_max(ds_cursor_picture_name.off, ds_picture_buffer, RUNS_SLOT);
    draw_page_select(1);
    gfx_move_to(CURSOR_PICTURE_X, CURSOR_PICTURE_Y);
    if (on_cga()) {
        for (const CardColour& c : {CardColour{8, 512}, CardColour{7, 767}, CardColour{0, 512}, CardColour{11, 767},
                                    CardColour{12, 682}, CardColour{15, 682}, CardColour{6, 597}}) {
            ega_pal_set(c.colour, c.value);
        }
    }
    picture_draw(ds_picture_buffer, CURSOR_PICTURE_RUNS, CURSOR_PICTURE_WIDTH);
    ega_pal_apply();
    gfx_move_to(CURSOR_PICTURE_X, CURSOR_AT_Y);
    if (on_cga()) {
        // Colours 2 and 3 serve twice: they select the layer captured below and later paint it in
        // menu_cursor_draw. Layer 1 is painted in ds_cursor_colour_1 instead, which is not set
        // here.
        ds_capture_colour_1.set(0);
        ds_capture_colour_2.set(1);
        ds_capture_colour_3.set(2);
        ds_menu_colour_F26E.set(2);
        ds_marker_colour.set(2);
    } else {
        ds_capture_colour_1.set(6);
        ds_capture_colour_2.set(8);
        ds_capture_colour_3.set(12);
        ds_menu_colour_F26E.set(1);
        ds_marker_colour.set(15);
    }
    // The three layers share the one gfx_move_to above; they differ only in the colour selected
    // before the read.
    capture(ds_capture_colour_1.get(), ds_cursor_bitmap_1.off, CURSOR_ROW_BYTES, CURSOR_ROWS);
    capture(ds_capture_colour_2.get(), ds_cursor_bitmap_2.off, CURSOR_ROW_BYTES, CURSOR_ROWS);
    capture(ds_capture_colour_3.get(), ds_cursor_bitmap_3.off, CURSOR_ROW_BYTES, CURSOR_ROWS);
    gfx_set_colour(ds_marker_colour.get());
    gfx_move_to(CURSOR_PICTURE_X, MISSION_MARKER_Y);
    gfx_read_bitmap(ds_marker_mission.off, 1, ds_marker_mission.size);
    gfx_move_to(CURSOR_PICTURE_X, BOAT_MARKER_Y);
    gfx_read_bitmap(ds_marker_boat.off, 1, ds_marker_boat.size);
}

// Expects the graphics position to be set already. Restoring the band first erases the old cursor,
// so y1 to y2 must cover every row the cursor can touch, or remains of it stay on screen. Page 0
// is left selected.
void menu_cursor_draw(uint16_t y1, uint16_t y2) {
    draw_page_select(0);
    gfx_copy_rect_from_copy_page(BAND_X1, BAND_X2, y1, y2);
    draw_layer(ds_cursor_colour_1.get(), ds_cursor_bitmap_1.off);
    draw_layer(ds_capture_colour_2.get(), ds_cursor_bitmap_2.off);
    draw_layer(ds_capture_colour_3.get(), ds_cursor_bitmap_3.off);
}

void menu_cursor_move(uint16_t item, uint16_t positions, uint16_t y1, uint16_t y2) {
    gfx_move_to(item_x(positions, item), item_y(positions, item));
    menu_cursor_draw(y1, y2);
}

// Returns the key that ends the closing wait, or 9 when none comes: wait_key counts before it
// waits, so its limit of 9 gives eight one-tick waits. A key pressed then is consumed.
uint16_t menu_tick_mark(uint16_t x, uint16_t y, uint16_t y1, uint16_t y2) {
    // In the front end the office mouth closes first.
    if (ds_phase.get() == PHASE_FRONT_END) gfx_copy_rect(0, 31, 32, 35, 256, 36, 1, 0);
    for (uint16_t i = 0; i < TICK_STEPS; ++i) {
        // The path's steps are signed bytes.
        const auto dx = static_cast<int8_t>(ds_rd8(static_cast<uint16_t>(ds_title_tick_path + 2 * i)));
        // Each step is a dx, dy pair measured from the item's x and y, not from the previous step;
        // a byte of 0xFF means -1.
        const auto dy = static_cast<int8_t>(ds_rd8(static_cast<uint16_t>(ds_title_tick_path + 2 * i + 1)));
        const auto px = static_cast<uint16_t>(x + dx);
        const auto py = static_cast<uint16_t>(y + dy);
        // Set again on each step because drawing the cursor's layers changes the current colour.
        gfx_set_colour(ds_tick_mark_colour.get());
        // The mark grows on page 1, which the cursor's band is restored from.
        draw_page_select(1);
        // The cursor follows one pixel left of the new dot: with x = 100 and dx = 2 the dot lands
        // at 101 and the cursor at 100.
        gfx_put_pixel(static_cast<int16_t>(px - 1), static_cast<int16_t>(py - 1));
        gfx_move_to(static_cast<uint16_t>(px - 2), static_cast<uint16_t>(py - 1));
        menu_cursor_draw(y1, y2);
        bios_wait_ticks(1);
    }
    return wait_key(TICK_STEPS);
}

// Stops at zero; wrapping to 65535 would make choice_menu ignore moves and escapes for a very long
// time.
void menu_debounce_step() {
    if (ds_menu_debounce.get() != 0) ds_menu_debounce.set(static_cast<uint16_t>(ds_menu_debounce.get() - 1));
}

// Returns the chosen item's index, or 255, 254 or 253 for the special endings, so item indices
// must stay below 253.
uint16_t choice_menu(uint16_t flag, uint16_t positions, uint16_t steps, uint16_t y1, uint16_t y2,
                     uint16_t escape1, uint16_t count, uint16_t escape2) {
    draw_page_select(0);
    // Saved before the cursor is first drawn, so the copy holds a background without it. Only rows
    // 40 to 199 are saved, and the band y1 to y2 has to lie within them.
    gfx_copy_rect_to_copy_page(0, 319, 40, 199);
    ds_menu_debounce.set(DEBOUNCE_PASSES);
    uint16_t item = positions == THEATRE_POSITIONS ? static_cast<uint16_t>(count - 1) : 0;
    menu_cursor_move(item, positions, y1, y2);
    // As a signed word only 32767 passes this test; the menu is then left on screen with its
    // cursor and no key is read.
    if (static_cast<int16_t>(flag) > 32766) return CHOICE_ONLY_SHOW;

    for (;;) {
        const uint8_t key = folder_pass_key(Debounce::step);
        if (key == 0) continue;
        // Enter is tested before the debounce count and works at once, while other keys are
        // dropped, not queued, until the count reaches zero.
        if (key == KEY_ENTER) break;
        if (ds_menu_debounce.get() != 0) continue;
        // Key 0 was skipped above, so an escape code of 0 never matches. Escapes are tested before
        // moves and win if they are keypad keys.
        if (key == escape1) return CHOICE_ESCAPE_1;
        if (key == escape2) return CHOICE_ESCAPE_2;
        if (key < KEY_KEYPAD_FIRST || key > KEY_KEYPAD_LAST || key == KEY_KEYPAD_5) continue;
        const auto step = static_cast<int8_t>(ds_rd8(static_cast<uint16_t>(steps + key - KEY_KEYPAD_FIRST)));
        const auto moved = static_cast<int16_t>(item + step);
        // Moves stop at the ends instead of wrapping: with count 4, item 3 and step 1 give 4,
        // which is refused without restarting the debounce.
        if (moved < 0 || moved >= static_cast<int16_t>(count) || moved == static_cast<int16_t>(item)) continue;
        item = static_cast<uint16_t>(moved);
        menu_cursor_move(item, positions, y1, y2);
        ds_menu_debounce.set(DEBOUNCE_PASSES);
    }
    menu_tick_mark(item_x(positions, item), item_y(positions, item), y1, y2);
    // Removes the cursor but keeps the tick mark, which was drawn into the page this copy comes
    // from.
    gfx_copy_rect_from_copy_page(BAND_X1, BAND_X2, y1, y2);
    return item;
}

}  // namespace kn
