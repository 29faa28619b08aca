// The game shell: the DOS game's main program and career loop, its configuration, the key reader
// and key waits, the game-file prompts, the exits to DOS and the title music.
#pragma once

#include <cstdint>
#include <string>

namespace kn {

// Values of ds_phase: where the main program stands.
inline constexpr uint16_t PHASE_TITLE = 0;
inline constexpr uint16_t PHASE_CAREER_START = 1;
inline constexpr uint16_t PHASE_FRONT_END = 2;
inline constexpr uint16_t PHASE_MISSION = 3;
inline constexpr uint16_t PHASE_START_UP = 255;

// ---- Main program and configuration.

// Stores the video mode the game is to use (0 keeps the configured or detected mode; else 4 CGA,
// 9 Tandy, 12 Hercules, 13 EGA, 19 VGA). Set once before game_main.
void config_set_video_choice(uint16_t mode);
// The DOS game's main program: the title, practice runs and the career, for ever.
[[noreturn]] void game_main();
// The career: front end and mission in turn, for ever; with `resume` set the first pass goes
// straight into the mission loop with the pass word `key` (a restored career mission).
[[noreturn]] void career_loop(uint16_t resume, uint16_t key);
// Waits until the game file DS:name opens with the mode at DS:mode (style 0: the prompt over the
// screen; 1: on a cleared top band), closes it; the result of wait_key(1).
uint16_t game_file_prompt(uint16_t name, uint16_t mode, uint16_t style);
// KESTRUN.CFG, the card and the joystick, the video mode and the display pages.
void config_load();

// ---- Keys. The key byte: 1-127 characters, 8 Backspace, 13 Enter and the joystick button, 128
// pause, 129-138 F1-F10, 145-153 the keypad keys 7, 8, 9, 4, 5, 6, 1, 2, 3.
inline constexpr uint8_t KEY_BACKSPACE = 8;
inline constexpr uint8_t KEY_ENTER = 13;
inline constexpr uint8_t KEY_LAST_CHARACTER = 127;
inline constexpr uint8_t KEY_PAUSE = 128;
inline constexpr uint8_t KEY_F1 = 129;
inline constexpr uint8_t KEY_F2 = 130;
inline constexpr uint8_t KEY_F3 = 131;
inline constexpr uint8_t KEY_F4 = 132;
inline constexpr uint8_t KEY_F10 = 138;
inline constexpr uint8_t KEY_KEYPAD_7 = 145;
inline constexpr uint8_t KEY_KEYPAD_8 = 146;
inline constexpr uint8_t KEY_KEYPAD_9 = 147;
inline constexpr uint8_t KEY_KEYPAD_4 = 148;
inline constexpr uint8_t KEY_KEYPAD_5 = 149;
inline constexpr uint8_t KEY_KEYPAD_6 = 150;
inline constexpr uint8_t KEY_KEYPAD_1 = 151;
inline constexpr uint8_t KEY_KEYPAD_2 = 152;
inline constexpr uint8_t KEY_KEYPAD_3 = 153;
inline constexpr uint8_t KEY_KEYPAD_FIRST = KEY_KEYPAD_7;
inline constexpr uint8_t KEY_KEYPAD_LAST = KEY_KEYPAD_3;

// One key from the demonstration, the keyboard or the joystick into the word at DS:key_word (0
// when none) and ds_key; handles E, S, Ctrl+Q, the key click and the pause.
void input_read_key(uint16_t key_word);
// The demonstration's part of input_read_key, into the byte at DS:key_byte.
void demo_next_key(uint16_t key_byte);
// Waits for a key: n = 0 without limit, else for at most n - 1 passes of one BIOS tick. The key,
// or n when none came.
uint16_t wait_key(uint16_t n);
// Drops the pending key.
void kbd_flush_key();

// ---- Exits to DOS.

// The orderly exit, with code 0.
[[noreturn]] void quit_to_dos();
// The DOS game's fatal exit: its message for code 1 (memory), 2 (file load) or 3 (roster
// write), then the exit with the code.
[[noreturn]] void fatal_exit(int16_t code);
// The port's line on what made fatal exit 1 (memory), 2 (file load) or 3 (roster write) happen:
// the file and the host's reason where a file operation failed.
std::string fatal_exit_cause(int16_t code);

// ---- Title music.

// Picks the music file for the sound card, loads it and starts it on the game's timer routine.
void music_start();
// Stops the title music and gives the timer back to the effect engine.
void music_stop();

}  // namespace kn
