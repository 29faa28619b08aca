// Test builders for the sound subsystem: speaker record, engine programs and voice scripts.
#include "kit/sound.h"

#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "machine/addresses.h"
#include "sound/sfx_engine.h"
#include "sound/speaker_port.h"
#include "sound/speaker_voices.h"

namespace kit {

namespace {

std::vector<SpeakerCall> g_log;
kn::SpeakerFilter g_next = nullptr;

// The chained filter goes first and may change `on`, so the log holds the state it leaves. When it
// returns true, that answer is passed on and the call is not logged.
bool record_speaker(uint16_t divisor, bool& on, bool from_effects) {
    if (g_next && g_next(divisor, on, from_effects)) return true;
    g_log.push_back({divisor, on, from_effects});
    return false;
}

}  // namespace

void speaker_log_start(kn::SpeakerFilter next) {
    g_log.clear();
    g_next = next;
    kn::host_set_speaker_filter(record_speaker);
}

std::vector<SpeakerCall>& speaker_log() { return g_log; }

// Reports the last logged call, "." standing for silence or an empty log. The divisor is printed
// in hexadecimal, at most four digits.
std::string speaker_now() {
    if (g_log.empty() || !g_log.back().on) return ".";
    char text[8];
    std::snprintf(text, sizeof text, "%X", g_log.back().divisor);
    return text;
}

void sound_memory_clear() {
    std::memset(kn::mem, 0, kn::MEM_SIZE);
    kn::spk_hw_set(0, 0);
}

// Notes 1 to 12 give 0x1010 to 0x10C0, so the note can be read off speaker_now's text: "1030" is
// note 3.
uint16_t sfx_test_note(uint8_t n) { return static_cast<uint16_t>(0x1000 + 0x10 * n); }

void sfx_engine_ready(uint16_t tempo) {
    for (uint8_t n = 1; n <= 12; ++n) {
        // Notes count from 1 but the table from 0: note 1 lies at byte 0, note 12 at byte 22.
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_sfx_speaker_notes.off + 2 * (n - 1)), sfx_test_note(n));
    }
    kn::sfx_speaker_init();
    kn::ds_sfx_on.set(1);
    kn::ds_sfx_tempo.set(tempo);
}

void sfx_request(const Bytes& program, uint16_t at) {
    plant_ds(at, program);
    kn::ds_wr16(kn::ds_sfx_data.off, at);
    // Set last, when the program and its address are both in place.
    kn::ds_sfx_request.set(1);
}

// Gives one entry per tick. A tick without a speaker call repeats the entry before it, because
// speaker_now looks at the last logged call. The log must have been started with
// speaker_log_start.
std::string sfx_run(int ticks) {
    std::string out;
    for (int t = 0; t < ticks; ++t) {
        kn::sfx_timer_tick();
        if (!out.empty()) out += ' ';
        out += speaker_now();
    }
    return out;
}

// A handler's position here is its operation code, so WAIT is 2 and POKE is 7.
VoiceOpTable voice_ops_in_order() {
    return {kn::SPK_OP_END, kn::SPK_OP_SET,    kn::SPK_OP_WAIT,    kn::SPK_OP_RETURN,
            kn::SPK_OP_ADD, kn::SPK_OP_BRANCH, kn::SPK_OP_COMPARE, kn::SPK_OP_POKE};
}

void plant_voice_op_table(const VoiceOpTable& table) {
    for (uint16_t i = 0; i < 8; ++i) kn::ds_wr16(static_cast<uint16_t>(kn::ds_spk_op_table.off + 2 * i), table[i]);
}

// Looks the code up by handler, so a script follows whatever order its table has. The code fills
// bits 0-2, the optional flag bit 3, and `high` the upper four bits: SET at place 1 with register
// 3 gives 0x31, or 0x39 with the flag. A handler missing from the table fails the test and yields
// 0.
uint8_t VoiceScript::op(uint16_t handler, uint8_t high) const {
    for (uint8_t i = 0; i < 8; ++i) {
        if (table_[i] == handler) return static_cast<uint8_t>(high << 4 | (bit3_ ? 8 : 0) | i);
    }
    ADD_FAILURE() << "operation table lacks handler " << handler;
    return 0;
}

void VoiceScript::word(uint16_t w) {
    bytes_.push_back(static_cast<uint8_t>(w));
    bytes_.push_back(static_cast<uint8_t>(w >> 8));
}

VoiceScript& VoiceScript::end() {
    bytes_.push_back(op(kn::SPK_OP_END, 0));
    return *this;
}
// Three bytes, the value low byte first: with the table in order and bit 3 clear, set(3, 0x1234)
// appends 31 34 12.
VoiceScript& VoiceScript::set(uint8_t reg, uint16_t value) {
    bytes_.push_back(op(kn::SPK_OP_SET, reg));
    word(value);
    return *this;
}
VoiceScript& VoiceScript::wait(uint16_t ticks) {
    bytes_.push_back(op(kn::SPK_OP_WAIT, 0));
    word(ticks);
    return *this;
}
VoiceScript& VoiceScript::ret() {
    bytes_.push_back(op(kn::SPK_OP_RETURN, 0));
    return *this;
}
VoiceScript& VoiceScript::add(uint8_t reg, uint16_t value) {
    bytes_.push_back(op(kn::SPK_OP_ADD, reg));
    word(value);
    return *this;
}
// The condition takes the bits that hold the register in set and add. The target is stored as
// given, so the caller works out the address.
VoiceScript& VoiceScript::branch(uint8_t condition, uint16_t target) {
    bytes_.push_back(op(kn::SPK_OP_BRANCH, condition));
    word(target);
    return *this;
}
VoiceScript& VoiceScript::compare(uint8_t reg, uint16_t value) {
    bytes_.push_back(op(kn::SPK_OP_COMPARE, reg));
    word(value);
    return *this;
}
// Six bytes: operation, value, then offset before segment, the order of an 8086 far pointer.
VoiceScript& VoiceScript::poke(uint8_t value, uint16_t off, uint16_t seg) {
    bytes_.push_back(op(kn::SPK_OP_POKE, 0));
    bytes_.push_back(value);
    word(off);
    word(seg);
    return *this;
}

// The builder calls only collect bytes; operations added after this need another plant to reach
// the data segment.
void VoiceScript::plant() const { plant_ds(origin_, bytes_); }

// `field` is a byte offset within the voice's record, for words as well.
uint16_t voice_word(uint16_t voice, uint16_t field) {
    return kn::ds_rd16(static_cast<uint16_t>(kn::ds_spk_voices.off + voice * kn::VOICE_BYTES + field));
}
uint8_t voice_byte(uint16_t voice, uint16_t field) {
    return kn::ds_rd8(static_cast<uint16_t>(kn::ds_spk_voices.off + voice * kn::VOICE_BYTES + field));
}

}  // namespace kit
