// Test builders for the OPL chips: register sequences that set the chip playing, for tests and
// benchmarks of the sound path that need a chip with every voice busy.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

struct OplWrite {
    uint8_t reg;
    uint8_t value;
};

// Nine sustained two-operator voices keyed on (a chord spread over four octaves), with deep
// tremolo and vibrato on and a different waveform on each carrier, so that every channel and
// operator of the chip's first bank is sounding. `transpose` (0-11) moves every note up that
// many semitones, so that two chips can play different chords.
std::vector<OplWrite> opl_chord(int transpose = 0);

}  // namespace kit
