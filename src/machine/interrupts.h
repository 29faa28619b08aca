// The timer interrupt dispatch: the host's timer handler and the far call to a saved INT 08h routine.
#pragma once

#include <cstdint>

#include "machine/memory.h"

namespace kn {

// The handler every caller gives kn::host_set_timer: runs the routine whose far address stands
// in the INT 08h vector.
void timer_interrupt();
// Runs the timer routine at `handler` (a far address of the DOS game) as the dispatch does; the
// effect engine and the AdLib clock chain to the vector they replaced through it.
void run_int8_handler(FarPtr handler);
// Waits until the BIOS tick count has advanced by n (nothing for n <= 0), pumping the host.
void bios_wait_ticks(int16_t n);
// The host's keyboard handler: one PC XT scancode byte for the game's keyboard routine.
void kbd_byte(uint8_t byte);
// The host's focus-lost handler: releases both Shift keys.
void kbd_focus_lost();

}  // namespace kn
