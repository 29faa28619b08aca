// Keyboard tables for tests of the game's keyboard routine, planted in place in the loaded image.
#pragma once

#include <cstdint>

#include "kit/kit.h"

namespace kit {

// Plants a made-up set of the keyboard routine's tables at their code-segment place (221B:093E):
// - extended codes: E0 1C -> 60h (the extended Enter), E0 1D -> 61h (right Ctrl), E0 35 -> 35h,
//   E0 38 -> 38h, the Pause key -> 63h, E0 47..51 (the grey cursor keys) -> 66h..6Dh (direction
//   slots 0-7), E0 52 -> 64h, E0 53 -> 65h; 0 elsewhere;
// - characters: a US layout (letters lower case without Shift, upper case with it; 1Ch -> 13,
//   0Eh -> 8, F1-F10 -> 129-138); the keypad 47h..53h gives 17h 18h 19h - 14h 15h 16h + 11h 12h
//   13h 10h 1Eh (Num Lock turns them into digits and the point); 63h -> 80h; 66h..6Dh -> 145-148,
//   150-153; the same characters with and without Shift where not said otherwise;
// - direction slots 0-7: up-left, up, up-right, left, right, down-left, down, down-right (set
//   masks 5 1 9 4 8 6 2 0Ah, clear masks their complements);
// - keypad slots: 47h-51h -> 1Fh 20h 21h 0 22h 0 23h 0 24h 25h 26h (slot number + 1Fh).
void plant_keyboard_tables();

// The bytes of the synthetic tables, for a test that reads a table entry back.
Bytes keyboard_tables();

}  // namespace kit
