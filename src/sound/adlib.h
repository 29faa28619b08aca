// The AdLib sound driver ADLIB.COM as translated: file check and load, resident install, the
// INT 65h entry and its functions, the timer clock, and the OPL2 engine behind them.
//
// The driver's image lives at segment 0B00h of kn::mem (see the drv_ places of
// machine/addresses.h); every routine here reads its tables and keeps its state there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/memory.h"

namespace kn {

// ---- File check, install, INT 65h, clock.

// Bytes of the only driver file the port translates.
inline constexpr uint32_t ADLIB_COM_BYTES = 13280;

// The 32-bit FNV-1a digest of a block of bytes (the identity of a driver file).
uint32_t adlib_digest(const uint8_t* data, size_t size);

// Checks the file at `path` and loads it behind a program segment prefix at 0B00:0000. False with
// `error` set when the file cannot be opened or read (naming the host's reason) or is not the
// driver the port translates.
bool adlib_load(const std::string& path, std::string& error);
// The driver's resident install: buffers, INT 65h, the OPL chip, and its clock on INT 08h.
void adlib_install();
// The game's INT 65h: the driver's dispatcher while the vector holds the driver's entry.
void int65(uint16_t function, FarPtr args);
// The driver's INT 65h dispatcher; `args` points at the function's argument words.
void adl_int65_handler(uint16_t function, FarPtr args);
// INT 65h functions 0 (init), 19 (note on), 20 (note off) and 21 (set voice timbre).
void adl_fn_init();
void adl_note_on(uint16_t voice, uint16_t pitch);
void adl_note_off(uint16_t voice);
void adl_set_voice_timbre(uint16_t voice, FarPtr timbre);
// The driver's installed test: its version word when the 19 bytes before the INT 65h entry are
// the driver's signature, else 0.
uint16_t adl_driver_installed();
// True for the far address of the driver's INT 08h routine; the timer dispatch then runs
// adl_clock_isr.
bool adlib_is_clock_isr(FarPtr handler);
// True for the far address of the driver's INT 65h entry.
bool adlib_is_int65(FarPtr handler);
// The driver's INT 08h routine: chains to the vector it replaced and counts ticks.
void adl_clock_isr();
// Ends the program for a path of the driver that the game never takes.
[[noreturn]] void adl_not_ported(const char* what);

// Pieces of the install and set-up that the game does not call on their own.
void adl_install_int65();
void adl_driver_setup(uint16_t pool_start, uint16_t pool_bytes, uint16_t port);
void adl_pit_set_ch0(uint16_t divisor);
void adl_clock_install();
uint16_t adl_seq_tick();
void adl_snd_output(uint8_t reg, uint8_t value);
int32_t adl_ldiv(int32_t dividend, int32_t divisor);
int32_t adl_lmul(int32_t a, int32_t b);
uint8_t adl_inp();
void adl_sound_cold_init(uint16_t port);

// ---- The OPL2 engine.

// Builds the f-number tables, the block and semitone tables, the transposes and row pointers.
void adl_init_fnums();
// The base f-number (times 8) of a pitch num / den semitone above the table's first note.
int32_t adl_calc_prem_fnum(uint16_t num, uint16_t den);
// Silences and resets the chip and the engine state.
void adl_sound_warm_init();
// Stores the wave-select flag and writes 0 to every slot's waveform register.
void adl_set_wave_sel(uint16_t on);
// Loads the default modulator or carrier parameters into all 18 slots.
void adl_init_slot_params();
// Loads one slot's 13 parameters (low bytes of the words at `params`) and waveform, then writes
// its registers.
void adl_set_slot_param(uint16_t slot, FarPtr params, uint16_t waveform);
// Writes every register of one slot.
void adl_snd_set_all_prm(uint16_t slot);
// Clears the event-pointer words of the driver's sequencer.
void adl_clear_event_ptrs();

// Routines of the engine that the game never reaches; each behaves as the driver's routine.
void adl_set_fnum(uint16_t offset, uint16_t num, uint16_t den);
void adl_init_slot_volume();
void adl_set_slot_prm(uint16_t slot, uint16_t param, uint16_t value);
void adl_set_pitch_range(uint16_t range);
void adl_set_perc_mode(uint16_t on);
void adl_set_gparam(FarPtr params);
void adl_init_fnum_ptrs();
void adl_set_mode(uint16_t percussion);
void adl_set_fn0a_value(uint16_t value);
void adl_init_event_queue();
void adl_init_event_pool();
void adl_init_voice_state();
void adl_clear_voice_flags();
void adl_set_tempo(uint16_t tempo);
uint16_t adl_event_slot_a(uint16_t kind, uint16_t voice);
uint16_t adl_event_slot_b(uint16_t kind, uint16_t voice);
void adl_sound_chut(uint16_t voice);
void adl_set_freq(uint16_t voice, uint16_t pitch, uint16_t keybits);
void adl_snd_s_am_vib_rhythm();
void adl_snd_set_prm(uint16_t slot, uint16_t param);
void adl_snd_s_ksl_level(uint16_t slot);
void adl_snd_s_avek(uint16_t slot);
void adl_snd_s_feed_fm(uint16_t slot);
void adl_snd_s_att_decay(uint16_t slot);
void adl_snd_s_sus_release(uint16_t slot);
void adl_snd_wave_select(uint16_t slot);
void adl_snd_s_note_sel();

}  // namespace kn
