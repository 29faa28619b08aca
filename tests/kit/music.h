// Test builders for the music player: music streams, the music and timbre-bank files, and the
// KN.EXE data of the speaker back end (note table, note scripts, note-off script).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// ---- Music streams. Every event is followed by its delay; `running` leaves the status out.
class MusicStream {
public:
    // The byte in front of the stream, which the player skips.
    static constexpr uint8_t LEAD_BYTE = 0x5A;

    MusicStream& note_on(uint8_t voice, uint8_t note, uint8_t velocity, uint16_t delay);
    MusicStream& note_off(uint8_t voice, uint16_t delay);                      // 8n
    MusicStream& program(uint8_t voice, uint8_t program, uint16_t delay);      // Cn
    MusicStream& loop_mark(uint16_t delay, uint8_t voice = 0);                 // Dn and its byte
    // Data bytes under the running status, then the delay.
    MusicStream& running(const Bytes& data, uint16_t delay);
    MusicStream& end();                                                        // FC
    // Any bytes as they stand.
    MusicStream& raw(const Bytes& bytes);
    // A delay as the player reads it: one byte below 80h; else two bytes, for delays whose low
    // byte is below 80h and whose high byte is below 40h.
    MusicStream& delay(uint16_t ticks);

    // The stream with its lead byte, as music_play takes it.
    Bytes buffer() const;
    // The music file: the buffer's length as a little-endian word, then the buffer.
    Bytes file() const;

private:
    Bytes bytes_;
};

// Encodes a delay (see MusicStream::delay).
Bytes delay_bytes(uint16_t ticks);
// Plants the stream's buffer at `at`.
void plant_music(kn::FarPtr at, const MusicStream& stream);

// ---- The timbre bank file: the 128-byte program map, then 16 timbres of 52 bytes.
inline constexpr size_t TIMBRE_BYTES = 52;
inline constexpr size_t TIMBRE_COUNT = 16;
// A recognisable bank: map[p] = (p * 5 + 3) mod 16, timbre t's byte i = t * 16 + i mod 251.
Bytes timbre_bank_file();
uint8_t timbre_bank_map(uint8_t program);

// ---- The speaker back end's KN.EXE data.
// Note-table divisor of semitone s (1000h + 100h x s, so that shifts stay readable).
uint16_t speaker_test_divisor(uint8_t semitone);
// Where voice v's note script lies in the data segment.
uint16_t speaker_note_script(uint16_t voice);
// Plants the voice machine's operation table, the note table, a note script per voice
// ("divisor := patched, wait := patched, sound on, end; then return") and the one-byte
// note-off script (a return), and enables the speaker output.
void plant_speaker_music();

}  // namespace kit
