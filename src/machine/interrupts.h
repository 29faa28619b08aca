// The emulated PC's interrupts: timer dispatch by the INT 08h vector, the game's timer and keyboard
// routines with their install and restore, and the BIOS joystick services.
#pragma once

#include <cstdint>

#include "machine/memory.h"

namespace kn {

// ---- Timer.
// The host's timer handler, one call per emulated PIT channel-0 tick: runs the routine whose far
// address stands in the INT 08h vector.
void timer_interrupt();
// The same dispatch on a given address (the chain of a routine to the vector it replaced).
void run_int8_handler(FarPtr handler);
// The game's INT 08h routine (221B:0CE2): the game tick, music, speaker voices, and every 5th time
// the vector it replaced.
void menu_timer_isr();
// Puts the game's timer routine on INT 08h at divisor 3400h, and takes it off again.
void timer_install();
void timer_restore();
// Waits until the BIOS tick count has advanced by n (nothing for n <= 0), pumping the host.
void bios_wait_ticks(int16_t n);

// ---- Keyboard.
// The host's keyboard handler: one PC XT set-1 scancode byte, prefixes first. Dropped unless the
// game's keyboard routine is installed; completes a keyboard LED update the routine asked for.
void kbd_byte(uint8_t byte);
// The host's focus-lost handler: releases both Shifts.
void kbd_focus_lost();
// The game's INT 09h routine (221B:0A9C) for one scancode byte.
void kbd_isr(uint8_t byte);
void kbd_install();
void kbd_restore();
bool kbd_isr_installed();

// ---- Joystick (the BIOS services over the host's first gamepad). Only odd stick numbers exist.
// Axis positions 8 to 503, centre 256; 0xFFFF when the stick is absent.
uint16_t joystick_axis(uint16_t stick);
uint16_t joystick_axis_y(uint16_t stick);
// Button bits: 1 the first button, 2 the second; 0 when absent.
uint16_t joystick_button(uint16_t stick);
// Takes the current position as the centre and stores the thresholds; 0xFFFF when absent, else 0.
uint16_t joystick_calibrate(uint16_t stick);
// The button as a key (13 or 0) and the direction as a keypad scancode 47h-51h (not 4Ch), or 0.
void joystick_read(uint16_t stick, uint8_t* button_key, uint8_t* direction_key);

}  // namespace kn
