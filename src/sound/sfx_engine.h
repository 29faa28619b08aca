// The game's sound-effect engine: an interpreter of 2-byte commands that plays one effect at a
// time on the PC speaker from its own timer interrupt. Its whole state is the data-segment block
// DS:DA48-DB1D, so a copy of the block is a complete engine.
#pragma once

#include <cstdint>

namespace kn {

// A copy of the engine's working state, byte for byte as it stands at DS:DA48-DB1D.
inline constexpr uint16_t SFX_STATE_BYTES = 214;
struct SfxEngineState {
    uint8_t bytes[SFX_STATE_BYTES];
};
// Copies the live block out of, or into, the data segment.
void sfx_state_save(SfxEngineState& out);
void sfx_state_load(const SfxEngineState& in);

// Installs the engine once: set-up, INT 08h taken over, the timer at divisor 5,041.
void engine_sound_on();
// Removes it once: speaker off, the saved INT 08h vector back, the timer at 18.2 Hz.
void engine_sound_off();
// Starts effect `id` (0-12 through the program table, 13 and above as the program's data
// offset) when the engine is installed, and raises the effect-played event with the program.
void sfx_play(uint16_t id);
void sfx_play_far(uint16_t id);
// The boat's engine sound, once per game frame: rewrites the Engine effect's notes from the
// throttles and plays it when nothing plays.
void engine_sound_update();
// The engine's timer routine (22ED:00A3): the game tick on 4 of every 13 interrupts, the saved
// routine on the 13th, then one engine step.
void sfx_timer_isr();
// One engine step on the block in place (also run by the FM effects on their copies).
void sfx_timer_tick();
// The DOS game's step of the secondary effect: the fifth channel slot (index 8), started by the
// secondary request and timed by the secondary tempo and tempo shift, stepped as the channels
// of sfx_timer_tick are. Nothing requests a secondary effect (the set-up only clears the
// request), so nothing calls it and it returns at once.
void sfx_secondary_step();

// The engine's inner routines. `index` is 2 x the channel number.
void sfx_install();
void sfx_speaker_init();
void sfx_remove();
void sfx_silence();
void sfx_channel_step(uint16_t index);
void sfx_channel_start(uint16_t index);
void sfx_channel_run(uint16_t index);
void sfx_channel_transfer(uint16_t index);
void sfx_parse_command(uint16_t index);
uint16_t sfx_note_duration(uint8_t value);
void sfx_note_on(uint16_t note, uint16_t index);         // note = octave << 8 | note number
void sfx_control(uint16_t command, uint16_t index);      // command = sub-command << 8 | 13
void sfx_raw_pitch(uint16_t command, uint16_t index);    // command = octave << 8 | 14
void sfx_cmd_legato(uint8_t value);
void sfx_cmd_tempo_shift(uint8_t value, bool down);
void sfx_cmd_raw_length(uint8_t value);
void sfx_cmd_tempo(uint8_t value);
void sfx_cmd_envelope(uint8_t value);
void sfx_cmd_volume(uint8_t value);
void sfx_tandy_envelope();

}  // namespace kn
