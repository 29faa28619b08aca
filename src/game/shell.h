// The game shell: the DOS game's main program, its key reader and waits, and its exits.
#pragma once

#include <cstdint>

namespace kn {

// The DOS game's fatal exit: its message for code 1 (memory), 2 (file load) or 3 (roster
// write), then the exit with the code.
[[noreturn]] void fatal_exit(int16_t code);
// Stores the video mode the game is to use (0 keeps the configured or detected mode).
void config_set_video_choice(uint16_t mode);
// The DOS game's main program; never returns.
[[noreturn]] void game_main();

// One key from the keyboard, the joystick or the demonstration, never waiting: written (0-255,
// 0 = none) into the word at DS:`key_word` and into ds_key.
void input_read_key(uint16_t key_word);
// Waits for a key: n = 0 without limit, else for at most n - 1 passes of one BIOS tick; the key,
// or n when none came.
uint16_t wait_key(uint16_t n);

}  // namespace kn
