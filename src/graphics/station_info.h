// The mission's information screens (map, damage report, assignment) with the colours they share,
// and the pieces of the 3D stations that are not the view itself: the gun window's frame pieces,
// the gun panel pieces, the message line and the windscreen cracks.
//
// The screens are composed on the spare page and shown on page 0 (copied from the copy page unless
// the machine has no third page); they end with page 0 as the game's and the library's draw page.
#pragma once

#include <cstdint>

namespace kn {

// Logical colours of the information screens: CGA (mode 4), Tandy and EGA (modes 9, 13); nothing
// on VGA.
void station_screen_colours();
// The map: the map picture and the theatre's two map strips.
void map_screen();
// The damage report: background, title and report texts, a status line per lamp record, the leaks
// and the lamp-3 line.
void damage_report_screen();
// The report's status lines: one per 3-byte record (column, row, lamp) from the offset in the
// word DS:D392 up to a record whose column and row are both 0, the plain text chosen by the lamp's
// state (lamps 0-15 from the second four texts).
// Port: the DOS game walked on until that record came, round the data segment for ever when it
// never did; the walk stops after one segment's worth of records, as the record printers do.
void damage_report_status_lines();
// The mission assignment: background, title and the mission's text.
void assignment_screen();

// Captures the six frame pieces of the gun window from the station picture on the draw page.
void gun_sprites_capture();
// Draws the gun window's pillars, bars and corners around the view for the relative gun heading
// in the low byte of `heading`.
void gun_frame_draw(uint16_t heading);
// Forces every instrument and readout to redraw at its next update (and the terrain cells to
// reload), and clears the message line (rows 0-11) of the spare page, which becomes the draw page.
void screen_clear();
// Copies the gun panel pieces of page 1 for kind 1 (left piece) or 2 (both); nothing in the chase
// view or for any other kind.
void gun_panel_copy(uint16_t kind);
// Draws the current station's windscreen cracks from page 1's crack pictures.
void window_cracks_draw();
// The packed word of the crack record at byte `p` of the crack table: ((b3 rotated right by 2,
// OR b2) << 8) OR b1; column = bits 0-5, row = bits 8-13, shape = bits 14-15.
uint16_t crack_table_entry(uint16_t p);

}  // namespace kn
