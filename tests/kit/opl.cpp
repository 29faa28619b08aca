// Test builders for the OPL chips.
#include "kit/opl.h"

#include <cmath>

namespace kit {

std::vector<OplWrite> opl_chord(int transpose) {
    // The operator offsets of channels 0-8 (modulator; the carrier is 3 further).
    const uint8_t modulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    // Semitones above C2 of the chord's nine notes.
    const int notes[9] = {0, 7, 12, 16, 19, 24, 28, 31, 36};
    std::vector<OplWrite> out;
    out.push_back({0x01, 0x20});  // waveform select on
    out.push_back({0xBD, 0xC0});  // deep tremolo and vibrato, melodic mode
    for (int c = 0; c < 9; ++c) {
        const uint8_t mod = modulator[c];
        const uint8_t car = static_cast<uint8_t>(mod + 3);
        out.push_back({static_cast<uint8_t>(0x20 + mod), 0xE1});  // tremolo, vibrato, sustain, x1
        out.push_back({static_cast<uint8_t>(0x20 + car), 0x22});  // sustain, x2
        out.push_back({static_cast<uint8_t>(0x40 + mod), 0x18});
        out.push_back({static_cast<uint8_t>(0x40 + car), 0x04});
        out.push_back({static_cast<uint8_t>(0x60 + mod), 0xF3});
        out.push_back({static_cast<uint8_t>(0x60 + car), 0xF2});
        out.push_back({static_cast<uint8_t>(0x80 + mod), 0x25});
        out.push_back({static_cast<uint8_t>(0x80 + car), 0x16});
        out.push_back({static_cast<uint8_t>(0xE0 + mod), 0x00});
        out.push_back({static_cast<uint8_t>(0xE0 + car), static_cast<uint8_t>(c % 4)});
        out.push_back({static_cast<uint8_t>(0xC0 + c), 0x0C});  // feedback 6, FM
        // F-number of the note in block b: f * 2^(20 - b) / 49,716 Hz, C2 being 65.406 Hz.
        const int semis = notes[c] + transpose % 12;
        const double hz = 65.406 * std::pow(2.0, semis / 12.0);
        const int block = 2 + semis / 12;
        const int fnum = static_cast<int>(std::lround(hz * std::ldexp(1.0, 20 - block) / 49716.0));
        out.push_back({static_cast<uint8_t>(0xA0 + c), static_cast<uint8_t>(fnum)});
        out.push_back({static_cast<uint8_t>(0xB0 + c),
                       static_cast<uint8_t>(0x20 | block << 2 | (fnum >> 8 & 3))});  // key on
    }
    return out;
}

}  // namespace kit
