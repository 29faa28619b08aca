// The screens of the four 3D stations (pilot, bow, midship and stern gun) and of the chase view,
// and the composition of each frame: the gun frame and the sights drawn over the rendered view on
// page 1, then the view copied into the station's windows.
//
// Each routine takes the pass word of the mission loop and returns the value the pass goes on
// with: the view copies' result when a frame was composed, else the word it was given.
#pragma once

#include <cstdint>

namespace kn {

// The station screens: composed on the spare page (pictures, panel positions, captured sights),
// one view frame drawn, shown on page 0 with the station's message (41 pilot, 42 bow, 43
// midship, 40 stern).
uint16_t pilot_screen(uint16_t key);
uint16_t bow_screen(uint16_t key);
uint16_t midship_screen(uint16_t key);
uint16_t stern_screen(uint16_t key);
// The chase view's screen on page 0: its texts and the mission's statistics.
uint16_t chase_view_screen(uint16_t key);
// Puts back the world tables a picture may have overwritten, redraws the panel and the cracks and
// draws one frame into the station's windows (none in the chase view); page 0 is left the draw page.
uint16_t view_restore(uint16_t key);
// Latches the midship and stern muzzle-flash timers for the next frame's composition, the last
// latches kept as the previous frame's.
void flash_latch();
// Composes one frame of the current station from render page `source` onto page `destination`.
// Keeps nothing outside the game's memory and calls no host service.
uint16_t view_present(uint16_t source, uint16_t destination, uint16_t key);

// One barrel's sights of the bow gun with loadout 0: the flash (timer byte DS:timer, at x
// flash_x, bitmaps f1 and f2), the small sight (small_x, s1, s2) and the large sight (large_x,
// b1-b3, their firing versions 81 bytes on while the barrel's timer runs).
void gun_sight_overlay(uint16_t timer, uint16_t flash_x, uint16_t f1, uint16_t f2, uint16_t small_x,
                       uint16_t s1, uint16_t s2, uint16_t large_x, uint16_t b1, uint16_t b2, uint16_t b3);
// The midship or stern muzzle flash from the latched flag DS:latched and the previous frame's
// DS:previous: the flash sight and the flash picture onto the gun panel of page 0.
void gun_flash_overlay(uint16_t latched, uint16_t previous);

}  // namespace kn
