// The music player: sound-card detection, the music and timbre-bank files, the stream reader
// run by the game's timer interrupt, and the back ends it hands each note to.
#pragma once

#include <cstdint>

#include "machine/memory.h"

namespace kn {

// Values of ds_music_device, the device the back-end table was filled for.
inline constexpr uint16_t MUSIC_SPEAKER = 0;
inline constexpr uint16_t MUSIC_TANDY = 1;
inline constexpr uint16_t MUSIC_CMS = 2;
inline constexpr uint16_t MUSIC_ADLIB = 4;
inline constexpr uint16_t MUSIC_MT32 = 8;

// The music block's size (its far pointer at ds_far_block_F5BE) and the stream's end mark.
inline constexpr uint16_t MUSIC_BLOCK_BYTES = 8690;
inline constexpr uint8_t MUSIC_STREAM_END = 0xFC;

// Flags of sound_detect: the devices it may look for.
inline constexpr uint16_t DETECT_TANDY = 1;
inline constexpr uint16_t DETECT_CMS = 2;
inline constexpr uint16_t DETECT_ADLIB = 4;
inline constexpr uint16_t DETECT_MPU401 = 8;

// The MPU-401 commands the player and the detection send.
inline constexpr uint8_t MPU_UART_MODE = 0x3F;
inline constexpr uint8_t MPU_RESET = 0xFF;

// The AdLib driver's INT 65h functions the player and the detection call.
inline constexpr uint16_t ADLIB_INIT = 0;
inline constexpr uint16_t ADLIB_NOTE_ON = 19;
inline constexpr uint16_t ADLIB_NOTE_OFF = 20;
inline constexpr uint16_t ADLIB_SET_TIMBRE = 21;

// The slots of the back-end table, as data-segment offsets of their far addresses.
inline constexpr uint16_t MUSIC_SLOT_NOTE_ON = 0xF294;
inline constexpr uint16_t MUSIC_SLOT_NOTE_OFF = 0xF298;
inline constexpr uint16_t MUSIC_SLOT_PROGRAM = 0xF29C;

// ---- Detection and files.
// Stops the player and fills the back-end table for the first device found among `flags`
// (MPU-401, then AdLib with its timbre bank read into `timbre_buffer`, then CMS, then the
// speaker or the Tandy chip). Returns the device chosen; the game does not use the result.
uint16_t sound_detect(uint16_t flags, FarPtr cms_buffer, FarPtr timbre_buffer);
// Opens the data-segment file name for reading: the handle, or FFFFh.
uint16_t mus_open(uint16_t name);
// Reads up to `count` bytes: the count read, or 0 when the read failed.
uint16_t mus_read(uint16_t handle, FarPtr buffer, uint16_t count);
void mus_close(uint16_t handle);
// INT 65h function 21: voice `voice` takes the timbre at segment:offset.
void adlib_call(uint16_t voice, uint16_t offset, uint16_t segment);

// The probes. Each wait for a card is a bounded number of port reads.
uint16_t mpu_reset();              // FEh when the MPU-401 acknowledged the second reset, else 0
uint16_t mpu_command(uint8_t command);  // FEh when acknowledged, else 0
uint16_t adlib_driver_present();   // the driver's version word when its signature is found, else 0
uint16_t cms_detect();             // the card probe at ds_card_port; bit 1 for a working FM timer
void cms_opl_write(uint16_t reg_value);  // register in the high byte, value in the low byte
void cms_opl_delay();              // five status reads of the FM port
bool cms_opl_wait(uint8_t mask, uint8_t value);  // up to 64 reads for (status ^ value) & mask == 0
bool cms_dsp_write(uint8_t value); // waits for the DSP to take a byte, then writes it
bool cms_dsp_read(uint8_t* value); // waits for the DSP to offer a byte, then reads it

// Routines of the detection that it performs itself or that the game never calls.
void adlib_driver_init();                 // INT 65h function 0
void adlib_load_bin(FarPtr timbre_buffer);  // the timbre bank read of the AdLib detection
[[noreturn]] void cms_driver_init();

// ---- The player.
// Starts the stream at buffer + 1; `repeat` is kept for music_resume.
void music_play(FarPtr buffer, uint16_t repeat);
// Stops the player and silences every voice of the back end.
void music_silence();
// Starts the player again where it stopped, when a repeat was asked for.
void music_resume();
// One tick of the player, from the game's timer interrupt.
void music_tick();
// An emulated far call through the back-end table entry at DS:`slot`.
void music_backend_call(uint16_t slot, uint16_t voice, uint16_t note_or_program, uint16_t velocity);

// The back ends, as the table's far addresses name them.
void adlib_note_on(uint16_t voice, uint16_t note, uint16_t velocity);
void adlib_note_off(uint16_t voice);
void adlib_program(uint16_t voice, uint16_t program);
void speaker_note_on(uint16_t voice, uint16_t note, uint16_t velocity);
void speaker_note_off(uint16_t voice);
void speaker_program(uint16_t voice, uint16_t program);

}  // namespace kn
