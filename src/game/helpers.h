// Helpers shared by the game logic and the station screens: packed-BCD arithmetic for scores,
// statistics and the mission clock; the clearing of data-segment bytes; the printers of the game's
// text records; the presenting dissolve and the title credits; and the palette requests routed to
// whichever card is in use.
//
// Text records, the one text format of the game's menus, folders, messages and screens: a column
// byte and a row byte (8 x 8 cells), then characters below 80h, ended by one byte of 80h or more;
// when that byte is AAh it also ends the list, else the next record's column byte follows. Many
// texts are two lists one behind the other, printed in two pairs of colours: the second call
// starts at the offset the first returned. All offsets are data-segment offsets and wrap there.
#pragma once

#include <cstdint>

namespace kn {

// ---- Packed BCD: four decimal digits, one per nibble, thousands in bits 12-15.

// Thousands x 1000 + hundreds x 100 + tens x 10 + units, each nibble taken as 0-15.
uint16_t bcd_to_bin(uint16_t bcd);
// The last four decimal digits of n.
uint16_t bin_to_bcd(uint16_t n);
// a + 1; 9999 stays 9999.
uint16_t bcd_inc(uint16_t a);
// a + b, at most 9999.
uint16_t bcd_add(uint16_t a, uint16_t b);

// ---- Data-segment bytes.

// Zeroes `count` bytes from DS:first; the offsets wrap in the segment.
void clear_bytes(uint16_t first, uint16_t count);

// ---- Texts, in the caller's text colours and draw page.

// Prints the record list at base + start; returns the offset, relative to base, of the byte after
// the list's AAh.
uint16_t print_records(uint16_t base, uint16_t start);
// Prints the characters at base + start up to the byte of 80h or more, from the current text
// cell; returns the offset, relative to base, of the byte after that terminator.
uint16_t print_text(uint16_t base, uint16_t start);
// Prints `count` characters from `text` at the current text cell (none when 0 or less).
void print_chars(uint16_t text, int16_t count);

// Page 0 becomes the draw page (the game's and the library's), then page 1 dissolves onto it.
void screen_present();
// The title credits at `base`: pages of record lists, each ended by AAh, printed over each other
// on page 0 with a pause between them; a record whose column and row are both 0 follows the last
// page. A key after a page's pause ends them.
void credits_text(uint16_t base);

// ---- Palettes by card (the game's video mode: 19 VGA, 13 EGA, 9 Tandy, 4 CGA and Hercules).

// The VGA palette routines, on VGA only.
void pal_apply_vga();
void pal_black_vga();
void pal_fade_in_vga();
void pal_fade_out_vga();
// Sets a logical colour's value (on Tandy only the value's low byte).
void ega_pal_entry(uint16_t colour, uint16_t value);
// Loads the logical colours of the current card from the palette file's tables (not on VGA).
void ega_pal_apply();
// Loads the palette registers on EGA and Tandy (on Tandy from the table turned into Tandy colours
// in place), then the logical colours.
void ega_pal_init();

}  // namespace kn
