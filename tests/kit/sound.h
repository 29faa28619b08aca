// Test builders for the sound subsystem: a recording speaker filter, a clean emulated memory,
// effect programs for the effect engine and scripts for the speaker music voices.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "kit/kit.h"

namespace kit {

// ---- The speaker as the host sees it.
struct SpeakerCall {
    uint16_t divisor;
    bool on;
    bool from_effects;
    friend bool operator==(const SpeakerCall&, const SpeakerCall&) = default;
};
// Installs a speaker filter that records every change offered to the host (and lets it through)
// and clears the record. With `next`, each change goes to that filter first and is recorded as
// it leaves it (gate included) only when it reaches the host.
void speaker_log_start(kn::SpeakerFilter next = nullptr);
std::vector<SpeakerCall>& speaker_log();
// The speaker as the record leaves it: "." when the gate is off, else the divisor in hex.
std::string speaker_now();

// Zeroes the whole emulated memory and the speaker ports.
void sound_memory_clear();

// ---- The effect engine.
// Where the tests keep their effect programs.
inline constexpr uint16_t SFX_PROGRAM_AT = 0x4000;
// A note table whose note n (1-12) has the divisor 1000h + 10h x n.
uint16_t sfx_test_note(uint8_t n);
// Note table, set-up and `ds_sfx_on` as an installed engine has them, without taking over the
// timer; the tempo is `tempo`.
void sfx_engine_ready(uint16_t tempo);
// Plants `program` at `at` and requests it on channel 0 (the state sfx_play leaves).
void sfx_request(const Bytes& program, uint16_t at = SFX_PROGRAM_AT);
// Runs `ticks` engine steps and gives the speaker after each, separated by spaces.
std::string sfx_run(int ticks);

// ---- The speaker music voices.
// The operation table of the voice machine: handler offsets in table order (index 0-7).
using VoiceOpTable = std::array<uint16_t, 8>;
VoiceOpTable voice_ops_in_order();
void plant_voice_op_table(const VoiceOpTable& table);

// Assembles voice scripts against an operation table: each op byte takes the index at which
// the table holds the operation's handler.
class VoiceScript {
public:
    VoiceScript(const VoiceOpTable& table, uint16_t origin) : table_(table), origin_(origin) {}
    uint16_t here() const { return static_cast<uint16_t>(origin_ + bytes_.size()); }
    // Sets bit 3 of every op byte from here on (the machine ignores it).
    VoiceScript& with_bit3() {
        bit3_ = true;
        return *this;
    }
    VoiceScript& end();
    VoiceScript& set(uint8_t reg, uint16_t value);
    VoiceScript& wait(uint16_t ticks);
    VoiceScript& ret();
    VoiceScript& add(uint8_t reg, uint16_t value);
    VoiceScript& branch(uint8_t condition, uint16_t target);  // 6 jump, 7 call, else conditional
    VoiceScript& compare(uint8_t reg, uint16_t value);
    VoiceScript& poke(uint8_t value, uint16_t off, uint16_t seg);
    // Plants the script at its origin in the data segment.
    void plant() const;
    const Bytes& bytes() const { return bytes_; }

private:
    uint8_t op(uint16_t handler, uint8_t high) const;
    void word(uint16_t w);
    VoiceOpTable table_;
    uint16_t origin_;
    Bytes bytes_;
    bool bit3_ = false;
};

// A word field of voice v's record (offset as in sound/speaker_voices.h).
uint16_t voice_word(uint16_t voice, uint16_t field);
uint8_t voice_byte(uint16_t voice, uint16_t field);

}  // namespace kit
