// The music player and its sound-card detection: the routines the title music starts, stops and
// feeds with its file.
#pragma once

#include <cstdint>

#include "machine/memory.h"

namespace kn {

// Chooses the music back end (flags: 1 Tandy, 2 CMS, 4 AdLib, 8 MPU-401) and loads the AdLib
// timbre bank into `timbre_buffer` when the AdLib is chosen.
uint16_t sound_detect(uint16_t flags, FarPtr cms_buffer, FarPtr timbre_buffer);
// Starts the music stream at buffer + 1.
void music_play(FarPtr buffer, uint16_t repeat);
// Stops the player and silences every voice.
void music_silence();
// One player tick, from the game's timer routine.
void music_tick();
// The music file: open ("rb", the handle or FFFFh), read (the count read, 0 on failure), close.
uint16_t mus_open(uint16_t name);
uint16_t mus_read(uint16_t handle, FarPtr buffer, uint16_t count);
void mus_close(uint16_t handle);
// Gives an AdLib voice the timbre at segment:offset (the driver's set-voice-timbre).
void adlib_call(uint16_t voice, uint16_t offset, uint16_t segment);

}  // namespace kn
