// The cockpit instruments: the 30 lamps and 17 switches of the panel (pictures copied from the
// sheet on page 1, with blinking), and at the pilot station the throttle and reserve needles, the
// throttle levers, the jet marker, the helm picture and the radar scope. Every instrument redraws
// only what changed since its last drawing; the caches screen_clear sets force a full redraw.
//
// A lamp or switch byte: bits 0-1 the state (2 a knocked-out part), bit 2 the lock (the state
// cannot be set), bits 3-6 the stations where it is seen (8 stern, 16 pilot, 32 bow, 64 midship),
// bit 7 blinking (lamps only).
#pragma once

#include <cstdint>

#include "machine/addresses.h"

namespace kn {

// The state bits of a lamp or switch byte, and the state that shows a knocked-out part.
inline constexpr uint8_t LAMP_STATE = 0x03;
inline constexpr uint8_t LAMP_KNOCKED_OUT = 2;
// The state of lamp `lamp` in ds_lamps.
inline uint8_t lamp_state(uint8_t lamp) { return ds_lamps.byte(lamp) & LAMP_STATE; }
// A lamp byte whose part is knocked out.
inline bool knocked_out(uint8_t lamp_byte) { return (lamp_byte & LAMP_STATE) == LAMP_KNOCKED_OUT; }

// The word form of lamps and switches: low 6 bits the number, bits 6-7 the operation, high byte
// the new state bits (operation 0).
inline constexpr uint16_t PANEL_SET = 0x00;     // set state, lock and blink bits unless locked
inline constexpr uint16_t PANEL_REDRAW = 0x40;  // redraw only
inline constexpr uint16_t PANEL_TOGGLE = 0x80;  // lamps: toggle a blinking lamp (switches: clear)
inline constexpr uint16_t PANEL_CLEAR = 0xC0;   // clear the lock and blink bits

// Sets and redraws lamp a AND 3Fh. 0xFF in the low byte returns a; a lamp of 30 or more returns
// (a AND FF00h) OR the number; in the chase view the lamp's new byte comes back in the low byte
// (4 for a locked lamp under operation 0, 40h under a redraw), above station 4 its byte, and 0
// when it was drawn or has no place; a lamp not seen at the station returns a AND FF00h.
uint16_t indicator_draw(uint16_t a);
// The same for switch a AND 3Fh (0-16); operations 80h and C0h both clear the flags, and a
// switch always shows its own state's picture.
uint16_t switch_draw(uint16_t a);
// Redraws the 30 lamps; (a AND FF00h) OR 5Eh.
uint16_t panel_redraw_all(uint16_t a);
// Redraws the 17 switches; (a AND FF00h) OR 51h.
uint16_t panel_switches_redraw(uint16_t a);
// Counts the blink timer down; once it has run out, toggles every blinking lamp at each call and
// returns (a AND FF00h) OR 9Eh, else returns a.
uint16_t panel_blink(uint16_t a);

// Pilot station: the throttle and reserve needles and the two lever pictures; a is returned.
uint16_t throttle_needles(uint16_t a);
// Erases the needle whose end point is in the scratch (FFh low byte: none) and draws the one
// ending at e (x low byte, y high byte), with the gauge and colours in the scratch.
void needle_draw(uint16_t e);
// Pilot station: the jet marker on the steering scale; 0 when it was drawn, else a.
uint16_t jet_marker(uint16_t a);
// Pilot station: the helm picture for the look; 0 (a at other stations).
uint16_t jet_indicator_draw(uint16_t a);
// Pilot station looking right: four steps of the radar's sweep and the contacts of the visible
// list; a at other looks, 0 or 2 when no contact is plotted (view rebuilt or switches off, the
// radar knocked out), else the object word of the last entry examined or 0 when it was plotted.
uint16_t radar_scope(uint16_t a);
// One radar contact: screen column byte c, distance d.
void radar_plot(uint8_t c, uint16_t d);

}  // namespace kn
