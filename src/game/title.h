// The title sequence and its mode menu; the cursor menus and tick mark of the headquarters; the
// office screen with its face animation, the speech area and the folder frame; the pass of the
// folder loops.
//
// Positions are screen pixels (320 x 200, y down). A position table holds one (x, y) word pair
// per item; a step table one signed byte per keypad key 7, 8, 9, 4, 5, 6, 1, 2, 3 (codes 145-153),
// added to the item when that key is pressed. All offsets are data-segment offsets.
#pragma once

#include <cstdint>

namespace kn {

// ---- The title.

// The title sequence when it is due (at the first call and after a demonstration that ran to its
// end), then the mode menu: 0 career, 1 gunnery practice (also the demonstration), 2 grenade
// practice, 3 pilot practice. A choice also sets the run settings (theatre, mission, mission id,
// sea state, loadout).
uint16_t title_menu();

// ---- Menus.

// Draws the cursor picture on page 1 and captures from it the cursor's three layers and the two
// map markers.
void menu_cursor_init();
// Restores the band x 32-239, y1-y2 of page 0 from the copy page and draws the cursor at the pen.
void menu_cursor_draw(uint16_t y1, uint16_t y2);
// The pen to item `item`'s position in the table, then menu_cursor_draw.
void menu_cursor_move(uint16_t item, uint16_t positions, uint16_t y1, uint16_t y2);
// Animates the tick mark at (x, y) with the cursor following its tip, then wait_key(9): the key,
// or 9 when none came.
uint16_t menu_tick_mark(uint16_t x, uint16_t y, uint16_t y1, uint16_t y2);
// The cursor menu over `count` items: the item chosen with Enter, 254 for `escape1`, 253 for
// `escape2`; 255 at once (the cursor shown, nothing read) when `flag` is above 32766.
uint16_t choice_menu(uint16_t flag, uint16_t positions, uint16_t steps, uint16_t y1, uint16_t y2,
                     uint16_t escape1, uint16_t count, uint16_t escape2);
// One step of the menus' debounce (ds_menu_debounce), down to 0.
void menu_debounce_step();

// ---- The office.

// The office screen, drawn on page 1 and shown on page 0 (faded in on VGA).
void office_draw();
// Redraws the office below the folder area and the speech area, shows them, and draws the face.
void office_restore();
// One step of the office animation: eyes, mouth and, when it has been quiet, a calmer face.
void office_idle();
// Draws the face of ds_face_state unless a folder is open.
void office_face_draw();
// Clears the speech area (x 0-319, y 144-199).
void speech_clear();
// Draws the folder frame on page 1 with its label (the letter and the digit in the template).
void folder_draw(uint16_t letter, uint16_t digit);
// Shows the folder on page 0 over the office.
void folder_present();
// wait_key with the office animation at every pass: 0 when a key came, else n.
uint16_t wait_key_idle(uint16_t n);

// ---- Folder loops. Each pass: a BIOS tick, in the menus and some folders a debounce step, the
// office animation, then the key.

enum class Debounce : uint8_t { keep, step };
// The pass up to its key: a BIOS tick, the debounce step when asked, office_idle.
void folder_pass(Debounce debounce);
// The key of a pass: the key word := 0, then input_read_key; 0 when none came.
uint8_t folder_key();
// folder_pass, then folder_key.
uint8_t folder_pass_key(Debounce debounce);

}  // namespace kn
