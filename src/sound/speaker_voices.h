// The speaker music voices: three voice records that run small scripts from the game's timer
// interrupt, and the output step that lets the voice of highest priority drive the speaker.
#pragma once

#include <cstdint>

namespace kn {

// Voice records at DS:E684, 22 bytes each (voice 0, 1, 2). Field offsets within a record:
inline constexpr uint16_t VOICE_BYTES = 22;
inline constexpr uint16_t VOICE_ACTIVE = 0;     // byte: 80h when started, 0 when ended
inline constexpr uint16_t VOICE_PRIORITY = 1;   // byte, compared unsigned
inline constexpr uint16_t VOICE_SCRIPT = 2;     // word: offset of the next script byte
inline constexpr uint16_t VOICE_SEGMENT = 4;    // word: segment of the script
inline constexpr uint16_t VOICE_WAIT = 6;       // signed word: the script runs when it goes negative
inline constexpr uint16_t VOICE_REGISTERS = 8;  // register r at 8 + 2r (0: sound on, 1: divisor, 2)
inline constexpr uint16_t VOICE_FLAGS = 14;     // word: 8086 flags of the last compare
inline constexpr uint16_t VOICE_SP = 16;        // word: 0, 2 or 4 bytes of return stack in use
inline constexpr uint16_t VOICE_STACK = 18;     // two return offsets

// The handler offsets that name the script operations in the operation table.
inline constexpr uint16_t SPK_OP_END = 0x01E3;
inline constexpr uint16_t SPK_OP_SET = 0x01E5;
inline constexpr uint16_t SPK_OP_WAIT = 0x01F3;
inline constexpr uint16_t SPK_OP_RETURN = 0x01FB;
inline constexpr uint16_t SPK_OP_ADD = 0x0218;
inline constexpr uint16_t SPK_OP_BRANCH = 0x0226;
inline constexpr uint16_t SPK_OP_COMPARE = 0x0266;
inline constexpr uint16_t SPK_OP_POKE = 0x027A;

// Clears voice 0, turns the speaker off and notes whether the machine is a Tandy.
void speaker_music_reset();
// Starts the script at DS:`script` on voice `voice` (0-2: that voice; 3 and above: a free voice,
// else the one of lowest priority when `priority` beats it). Returns the record's offset from
// DS:E684 (0, 22 or 44), or FFFFh when no voice was free for the priority.
uint16_t speaker_voice_start(uint16_t script, uint16_t priority, uint16_t voice);
// speaker_voice_start at priority 100 on a voice of its own choice.
uint16_t speaker_voice_play(uint16_t script);
// One game timer tick: runs the voices, then the output step.
void speaker_music_tick();

}  // namespace kn
