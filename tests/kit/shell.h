// Test builders for the game shell: a machine ready for the configuration (card tables, the
// configuration file's open mode, the DOS arena), a record of the effects played, keys that arrive
// at given BIOS ticks, and a summary of the machine state an exit leaves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "machine/video.h"

namespace kit {

// The card tables planted by shell_machine. Card indices: 0 CGA, 1 Tandy, 2 EGA, 3 VGA,
// 4 Hercules, 5 unusable. Per graphics mode as detected: 4 -> 0, 9 -> 1, 11 -> 4, 13, 15 and 16
// -> 2, 17-19 -> 3, every other mode 5. Game video mode per card index: 4, 9, 13, 19, 12, and 77 for the unusable card.
inline constexpr uint8_t CARD_VIDEO_MODES[6] = {4, 9, 13, 19, 12, 77};
uint8_t card_of_mode(int mode);

// Loads the synthetic KN.EXE, makes a fresh machine of this card with the graphics tables, lays
// the DOS arena down, plants the card tables, "rb" as KESTRUN.CFG's open mode and a stream table
// of 20 entries (the first five in use, as DOS's own), and hands the host the game folder `folder`
// (created when missing).
void shell_machine(kn::Machine machine, const std::filesystem::path& folder);

// A game folder whose synthetic KN.EXE carries what the shell's start reads from the image (the
// archive and configuration file names and modes, the stream table, the card tables and the
// graphics library's per-mode tables), with the archive ARC and its directory ARC.DIR holding one
// file, and no KESTRUN.CFG: the program started on it runs up to the title.
std::filesystem::path shell_game_folder(const std::string& tag);

// ---- Effects: every effect the game starts, as its number 0-12 (the program table is planted so
// that effect n's program is 7000h + n; the engine counts as installed).
void effects_start();
std::string effects();  // "12 0" for effect 12 then effect 0; "" for none

// ---- Keys at BIOS ticks: the game timer stays off, the BIOS tick runs at 18.2 Hz on a virtual
// clock, and at BIOS tick `tick` (counted from keys_at's call) the key byte goes into the keyboard
// routine's character byte, as a key press leaves it.
struct TimedKey {
    uint32_t tick;
    uint8_t key;
};
// `each_tick`, when given, runs at every BIOS tick after the keys of that tick were delivered.
void keys_at(const std::vector<TimedKey>& keys, void (*each_tick)(uint32_t tick) = nullptr);
// BIOS ticks since keys_at.
uint32_t ticks_since_keys_at();

}  // namespace kit
