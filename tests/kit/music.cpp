// Music streams, music and timbre-bank files, and the speaker back end's data for the tests.
#include "kit/music.h"

#include "kit/sound.h"
#include "machine/addresses.h"

namespace kit {

// Builds music data as bytes: each event method of MusicStream appends its status and data through
// raw(), then the delay encoded here, and returns the stream so that calls chain. buffer() puts
// the lead byte in front, file() adds the length, and plant_music() writes the buffer to memory. A
// long delay's high byte is shifted left one bit under the 80h flag, so 012Ch becomes 82h 2Ch. The
// remaining functions make the timbre bank and the speaker's tables and scripts.
Bytes delay_bytes(uint16_t ticks) {
    if (ticks < 0x80) return {static_cast<uint8_t>(ticks)};
    EXPECT_LT(ticks >> 8, 0x40) << "a delay's high byte must stay below 40h";
    EXPECT_LT(ticks & 0xFF, 0x80) << "a delay's low byte must stay below 80h";
    return {static_cast<uint8_t>(0x80 | (ticks >> 8) << 1), static_cast<uint8_t>(ticks & 0x7F)};
}

MusicStream& MusicStream::delay(uint16_t ticks) { return raw(delay_bytes(ticks)); }

MusicStream& MusicStream::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

MusicStream& MusicStream::note_on(uint8_t voice, uint8_t note, uint8_t velocity, uint16_t ticks) {
    // The voice shares the status byte with the event code, so it must stay in 0-15.
    return raw({static_cast<uint8_t>(0x90 | voice), note, velocity}).delay(ticks);
}

MusicStream& MusicStream::note_off(uint8_t voice, uint16_t ticks) {
    return raw({static_cast<uint8_t>(0x80 | voice)}).delay(ticks);
}

MusicStream& MusicStream::program(uint8_t voice, uint8_t number, uint16_t ticks) {
    return raw({static_cast<uint8_t>(0xC0 | voice), number}).delay(ticks);
}

MusicStream& MusicStream::loop_mark(uint16_t ticks, uint8_t voice) {
    return raw({static_cast<uint8_t>(0xD0 | voice), 0x00}).delay(ticks);
}

MusicStream& MusicStream::running(const Bytes& data, uint16_t ticks) { return raw(data).delay(ticks); }

MusicStream& MusicStream::end() { return raw({0xFC}); }

Bytes MusicStream::buffer() const {
    Bytes b;
    b.reserve(bytes_.size() + 1);
    b.push_back(LEAD_BYTE);
    b.insert(b.end(), bytes_.begin(), bytes_.end());
    return b;
}

Bytes MusicStream::file() const {
    const Bytes b = buffer();
    Bytes f;
    f.reserve(b.size() + 2);
    // The length counts the lead byte but not these two bytes, and must fit 16 bits.
    f.push_back(static_cast<uint8_t>(b.size()));
    f.push_back(static_cast<uint8_t>(b.size() >> 8));
    f.insert(f.end(), b.begin(), b.end());
    return f;
}

void plant_music(kn::FarPtr at, const MusicStream& stream) { plant_far(at, stream.buffer()); }

// As 5 is odd, any 16 consecutive programs reach all 16 timbres: 0 gives 3, 1 gives 8.
uint8_t timbre_bank_map(uint8_t program) { return static_cast<uint8_t>((program * 5 + 3) % 16); }

Bytes timbre_bank_file() {
    Bytes b;
    for (int p = 0; p < 128; ++p) b.push_back(timbre_bank_map(static_cast<uint8_t>(p)));
    for (size_t t = 0; t < TIMBRE_COUNT; ++t) {
        // The remainder is taken of the whole sum: timbre 15's byte 51 is 291 mod 251 = 40.
        for (size_t i = 0; i < TIMBRE_BYTES; ++i) b.push_back(static_cast<uint8_t>((t * 16 + i) % 251));
    }
    return b;
}

uint16_t speaker_test_divisor(uint8_t semitone) { return static_cast<uint16_t>(0x1000 + 0x100 * semitone); }

// Scripts start 20h apart (3100h, 3120h, 3140h), so a longer one would run into the next voice's.
uint16_t speaker_note_script(uint16_t voice) { return static_cast<uint16_t>(0x3100 + 0x20 * voice); }

void plant_speaker_music() {
    // The scripts below are built from this same table, so their operations match the planted one.
    const VoiceOpTable ops = voice_ops_in_order();
    plant_voice_op_table(ops);
    for (uint8_t s = 0; s < 12; ++s) {
        plant_ds_word(static_cast<uint16_t>(kn::ds_spk_note_table.off + 2 * s), speaker_test_divisor(s));
    }
    for (uint16_t v = 0; v < 3; ++v) {
        VoiceScript script(ops, speaker_note_script(v));
        script.set(1, 0xEEEE).wait(0xEEEE).set(0, 1).end().ret();
        script.plant();
        plant_ds_word(static_cast<uint16_t>(kn::ds_spk_note_scripts.off + 2 * v), speaker_note_script(v));
    }
    VoiceScript off(ops, kn::ds_spk_note_off_script);
    off.ret();
    off.plant();
    kn::ds_spk_music_out.set(1);
}

}  // namespace kit
