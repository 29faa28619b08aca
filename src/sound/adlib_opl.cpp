// The AdLib driver's OPL2 engine: f-number tables, warm init, operator slot records and their
// register writes, and the note and timbre functions of INT 65h.
#include "host/host.h"
#include "machine/addresses.h"
#include "sound/adlib.h"

namespace kn {

namespace {

// Driver data offsets (segment 0D5Ch) of the engine's tables.
constexpr uint16_t FNUM_ROW0 = 0x0982;      // f-number row 0
// The default blocks lie 28 bytes apart, room for 14 words each. adl_set_slot_param reads the
// first 13 as parameters and gets the waveform as an argument.
constexpr uint16_t DEFAULT_MOD = 0x07FC;    // default modulator parameters
constexpr uint16_t DEFAULT_CAR = 0x0818;    // default carrier parameters

// Two operators for each of the chip's nine channels.
constexpr uint16_t SLOTS = 18;
constexpr uint16_t VOICES = 11;            // 9 melodic, or 6 melodic and 5 percussion
constexpr uint16_t PARAM_BYTES = 14;        // P0-P13 of one slot record
// Eight blocks of twelve semitones, counted from 0.
constexpr uint16_t HIGHEST_NOTE = 95;

// Parameter indices of a slot record.
enum : uint16_t {
    // The order of 0 to 12 is also the order of the words in a timbre, because adl_set_slot_param
    // copies word p to parameter p. Changing a number here would misread the timbres.
    P_KSL = 0, P_MULTI = 1, P_FEEDBACK = 2, P_ATTACK = 3, P_SUSTAIN = 4, P_SUSTAINING = 5,
    P_DECAY = 6, P_RELEASE = 7, P_LEVEL = 8, P_AM = 9, P_VIBRATO = 10, P_KSR = 11, P_FM = 12,
    P_WAVE = 13,
};

// Records lie back to back: the level of slot 2 is byte 2 * 14 + 8 = 36.
uint8_t param(uint16_t slot, uint16_t p) {
    return drv_slot_params.byte(static_cast<uint16_t>(slot * PARAM_BYTES + p));
}
void set_param(uint16_t slot, uint16_t p, uint8_t v) {
    drv_slot_params.set_byte(static_cast<uint16_t>(slot * PARAM_BYTES + p), v);
}

// The chip's operator register offsets have gaps, so they come from a table and not from the slot
// number.
uint8_t slot_offset(uint16_t slot) { return drv_slot_offset.byte(slot); }

void data_wr16(uint16_t off, uint16_t v) { seg_wr16(drv_data_seg, off, v); }

// The note to play for a voice: its transpose added, clamped to the table.
uint16_t transposed_note(uint16_t voice, uint16_t pitch) {
    // The sum wraps in 16 bits and is read as signed, so a transpose of FFF6h works as -10: pitch
    // 5 gives -5 and is clamped to 0.
    const int16_t n = static_cast<int16_t>(pitch + drv_transpose.word(voice));
    if (n < 0) return 0;
    if (n > HIGHEST_NOTE) return HIGHEST_NOTE;
    return static_cast<uint16_t>(n);
}

// Register BDh holds the depths, the percussion switch and the drum bits together and cannot be
// read back, so each write must rebuild the whole byte from the driver's state.
uint8_t bd_value() {
    uint8_t v = drv_drum_bits.get();
    if (drv_am_depth.get() != 0) v |= 0x80;
    if (drv_vib_depth.get() != 0) v |= 0x40;
    if (drv_percussion.get() != 0) v |= 0x20;
    return v;
}

}  // namespace

// ---- F-number tables.

int32_t adl_calc_prem_fnum(uint16_t num, uint16_t den) {
    // The ratio num / den is added as 6% per semitone in units of 1/100, so den 100 makes d 10000.
    // A den of 0 gives the result 0 instead of a division error.
    const int16_t d = static_cast<int16_t>(den * 100);
    if (d == 0) return 0;
    const int16_t sum = static_cast<int16_t>(d + static_cast<int16_t>(6 * num));
    int32_t f8 = adl_lmul(sum, 52088);
    if (f8 == 0) return 0;
    // Multiplying before dividing keeps precision. For num 0 and den 100, 10000 * 52088 / 250000
    // truncates to 2083, and the scaling below turns that into 2745, or about 343 in whole
    // f-numbers.
    f8 = adl_ldiv(f8, adl_lmul(d, 25));
    const int32_t product = adl_lmul(adl_lmul(f8, 16384), 9);
    if (product == 0) return 0;
    return adl_ldiv(product, 111875);
}

void adl_set_fnum(uint16_t offset, uint16_t num, uint16_t den) {
    int32_t v = adl_calc_prem_fnum(num, den);
    for (uint16_t j = 0; j < 12; ++j) {
        // The value is in eighths, so adding 4 before the shift rounds to the nearest: 2745
        // becomes 2749 >> 3 = 343.
        const uint16_t rounded = static_cast<uint16_t>(v + 4);
        data_wr16(static_cast<uint16_t>(offset + 2 * j), static_cast<uint16_t>((rounded >> 3) & 0x1FFF));
        // A semitone is taken as a factor of 1.06, truncated: 2745 becomes 2909, stored as 364.
        // Working in eighths keeps the truncation error small over the twelve steps.
        v = adl_ldiv(adl_lmul(v, 106), 100);
    }
}

void adl_init_fnum_ptrs() {
    for (uint16_t v = 0; v < VOICES; ++v) {
        drv_transpose.set_word(v, 0);
        drv_fnum_row.set_word(v, FNUM_ROW0);
    }
}

// Must run before the first adl_set_freq, which reads the rows and note tables built here. A row
// is 12 words, hence the step of 24 bytes.
void adl_init_fnums() {
    // 25 rows, each 1/25 semitone above the one before it.
    for (uint16_t k = 0; k < 25; ++k)
        adl_set_fnum(static_cast<uint16_t>(FNUM_ROW0 + 24 * k), static_cast<uint16_t>(4 * k), 100);
    adl_init_fnum_ptrs();
    for (uint16_t n = 0; n <= HIGHEST_NOTE; ++n) {
        // Note 57 gets block 4 here and semitone 9 below, which spares adl_set_freq the division.
        drv_note_block.set_byte(n, static_cast<uint8_t>(n / 12));
        drv_note_semitone.set_byte(n, static_cast<uint8_t>(n % 12));
    }
}

void adl_set_pitch_range(uint16_t range) {
    if (range > 12) range = 12;
    drv_pitch_range.set(range);
    // There are 25 steps in a semitone, matching the 25 f-number rows, so a range of 2 gives 50.
    drv_pitch_range_steps.set(static_cast<uint16_t>(range * 25));
}

// ---- Register writes of one slot.

void adl_snd_s_am_vib_rhythm() { adl_snd_output(0xBD, bd_value()); }

void adl_snd_s_note_sel() { adl_snd_output(0x08, drv_note_select.get() != 0 ? 0x40 : 0x00); }

void adl_snd_s_ksl_level(uint16_t slot) {
    const uint8_t a = drv_slot_volume.byte(static_cast<uint16_t>(2 * slot));
    const uint8_t b = drv_slot_volume.byte(static_cast<uint16_t>(2 * slot + 1));
    // The volume is the fraction a / b, so a zero denominator raises the divide error.
    // adl_init_slot_volume sets both bytes to 1 and must come before the first call.
    if (b == 0) div_error();
    // The attenuation scaled by the slot volume a / b, rounded to the nearest step.
    const int16_t num = static_cast<int16_t>(b + 2 * (63 - param(slot, P_LEVEL)) * a);
    // The register holds attenuation, so loudness 63 - level is what gets scaled. Level 20 at
    // volume 1/1 gives 87 / 2 = 43 and level 20 again; at 1/2 it gives 88 / 4 = 22 and level 41.
    const int16_t q = static_cast<int16_t>(num / static_cast<int16_t>(2 * b));
    const uint8_t level = static_cast<uint8_t>(63 - q);
    adl_snd_output(static_cast<uint8_t>(0x40 + slot_offset(slot)),
                   static_cast<uint8_t>((param(slot, P_KSL) << 6) | level));
}

void adl_snd_s_feed_fm(uint16_t slot) {
    // Feedback and connection belong to the channel, not to an operator, so only the modulator's
    // record supplies them.
    if (drv_slot_carrier.byte(slot) != 0) return;
    // The connection bit is the reverse of the FM parameter: feedback 3 with FM on gives 06h, with
    // FM off 07h.
    const uint8_t v = static_cast<uint8_t>((param(slot, P_FEEDBACK) << 1) | (param(slot, P_FM) == 0 ? 1 : 0));
    adl_snd_output(static_cast<uint8_t>(0xC0 + drv_slot_channel.byte(slot)), v);
}

void adl_snd_s_att_decay(uint16_t slot) {
    // Attack takes the high four bits and decay the low four: attack 15 and decay 2 give F2h.
    const uint8_t v = static_cast<uint8_t>((param(slot, P_ATTACK) << 4) | (param(slot, P_DECAY) & 0x0F));
    adl_snd_output(static_cast<uint8_t>(0x60 + slot_offset(slot)), v);
}

void adl_snd_s_sus_release(uint16_t slot) {
    const uint8_t v = static_cast<uint8_t>((param(slot, P_SUSTAIN) << 4) | (param(slot, P_RELEASE) & 0x0F));
    adl_snd_output(static_cast<uint8_t>(0x80 + slot_offset(slot)), v);
}

void adl_snd_s_avek(uint16_t slot) {
    uint8_t v = param(slot, P_MULTI) & 0x0F;
    // Any nonzero parameter byte counts as on.
    if (param(slot, P_AM) != 0) v |= 0x80;
    if (param(slot, P_VIBRATO) != 0) v |= 0x40;
    if (param(slot, P_SUSTAINING) != 0) v |= 0x20;
    if (param(slot, P_KSR) != 0) v |= 0x10;
    adl_snd_output(static_cast<uint8_t>(0x20 + slot_offset(slot)), v);
}

void adl_snd_wave_select(uint16_t slot) {
    // While the flag is off the register gets 0, but the record keeps its waveform, so a later
    // write with the flag on brings it back.
    const uint8_t v = drv_wave_select.get() != 0 ? (param(slot, P_WAVE) & 3) : 0;
    adl_snd_output(static_cast<uint8_t>(0xE0 + slot_offset(slot)), v);
}

// The first two writes are chip-wide and do not depend on the slot; the rest read the slot's
// record, which must be filled beforehand.
void adl_snd_set_all_prm(uint16_t slot) {
    adl_snd_s_am_vib_rhythm();
    adl_snd_s_note_sel();
    adl_snd_s_ksl_level(slot);
    adl_snd_s_feed_fm(slot);
    adl_snd_s_att_decay(slot);
    adl_snd_s_sus_release(slot);
    adl_snd_s_avek(slot);
    adl_snd_wave_select(slot);
}

// Parameters packed into one register lead to the same routine, which rebuilds the whole byte.
// Numbers 14 to 17 are chip-wide settings and ignore the slot.
void adl_snd_set_prm(uint16_t slot, uint16_t prm) {
    switch (prm) {
    case 0: case 8: adl_snd_s_ksl_level(slot); break;
    case 2: case 12: adl_snd_s_feed_fm(slot); break;
    case 3: case 6: adl_snd_s_att_decay(slot); break;
    case 4: case 7: adl_snd_s_sus_release(slot); break;
    case 1: case 5: case 9: case 10: case 11: adl_snd_s_avek(slot); break;
    case 13: adl_snd_wave_select(slot); break;
    case 14: case 15: case 17: adl_snd_s_am_vib_rhythm(); break;
    case 16: adl_snd_s_note_sel(); break;
    default: break;
    }
}

void adl_set_slot_prm(uint16_t slot, uint16_t prm, uint16_t value) {
    // The record is stored first because the register routines take their values from it.
    set_param(slot, prm, static_cast<uint8_t>(value));
    adl_snd_set_prm(slot, prm);
}

void adl_set_slot_param(uint16_t slot, FarPtr params, uint16_t waveform) {
    for (uint16_t p = 0; p < 13; ++p)
        set_param(slot, p, static_cast<uint8_t>(far_rd16(params, static_cast<uint16_t>(2 * p))));
    // The waveform is stored even while wave select is off; only its low two bits count.
    set_param(slot, P_WAVE, static_cast<uint8_t>(waveform & 3));
    adl_snd_set_all_prm(slot);
}

void adl_init_slot_params() {
    for (uint16_t s = 0; s < SLOTS; ++s) {
        // Carrier and modulator slots have different defaults, so each slot is looked up in the
        // table.
        const uint16_t block = drv_slot_carrier.byte(s) != 0 ? DEFAULT_CAR : DEFAULT_MOD;
        adl_set_slot_param(s, FarPtr(drv_data_seg, block), 0);
    }
}

void adl_init_slot_volume() {
    // Both bytes of each pair become 1, a volume of 1/1 that leaves levels unscaled.
    for (uint16_t i = 0; i < 2 * SLOTS; ++i) drv_slot_volume.set_byte(i, 1);
}

void adl_set_wave_sel(uint16_t on) {
    drv_wave_select.set(on);
    // Only the registers are zeroed, not the stored waveforms. A waveform is heard again once its
    // slot is rewritten with the flag on.
    for (uint16_t s = 0; s < SLOTS; ++s) adl_snd_output(static_cast<uint8_t>(0xE0 + slot_offset(s)), 0);
}

void adl_set_gparam(FarPtr params) {
    // The three values lie at bytes 0, 2 and 4. Each is stored before the register write that uses
    // it.
    drv_am_depth.set(far_rd8(params, 0));
    adl_snd_s_am_vib_rhythm();
    drv_vib_depth.set(far_rd8(params, 2));
    adl_snd_s_am_vib_rhythm();
    drv_note_select.set(far_rd8(params, 4));
    adl_snd_s_note_sel();
}

// ---- Warm init and modes.

void adl_sound_warm_init() {
    // Clearing the B0h registers releases the keys on all nine channels before the operators are
    // changed.
    for (uint8_t ch = 0; ch < 9; ++ch) adl_snd_output(static_cast<uint8_t>(0xB0 + ch), 0);
    adl_init_slot_volume();
    for (uint16_t s = 0; s < SLOTS; ++s) {
        // Full attenuation and the fastest release cut short notes that are still dying away.
        set_param(s, P_LEVEL, 63);
        adl_snd_s_ksl_level(s);
        set_param(s, P_RELEASE, 15);
        adl_snd_s_sus_release(s);
    }
    drv_am_depth.set(0);
    drv_vib_depth.set(0);
    drv_note_select.set(0);
    drv_percussion.set(0);
    adl_set_wave_sel(0);
    adl_set_pitch_range(1);
    // The drum bits and the percussion flag must be 0 before the BDh write that follows, or the
    // chip would stay in percussion mode.
    drv_drum_bits.set(0);
    adl_snd_s_am_vib_rhythm();
    adl_init_slot_params();
    // The driver's global parameters: AM depth, vibrato depth (each a BDh write), then the note
    // select, which it takes from the first byte of the default modulator parameters.
    adl_snd_s_am_vib_rhythm();
    adl_snd_s_am_vib_rhythm();
    drv_note_select.set(drv_default_mod.byte(0));
    adl_snd_s_note_sel();
    adl_init_slot_params();
    adl_init_fnum_ptrs();
}

void adl_set_perc_mode(uint16_t on) {
    // Channels 6 to 8 are silenced first, because they turn from melodic voices into drums.
    if (on != 0) {
        for (uint8_t ch = 6; ch <= 8; ++ch) {
            adl_snd_output(static_cast<uint8_t>(0xA0 + ch), 0);
            adl_snd_output(static_cast<uint8_t>(0xB0 + ch), 0);
        }
        // Tom and snare keep fixed pitches a fifth apart.
        adl_set_freq(8, 24, 0);
        // The gap of 7 semitones, 31 against 24, is the one adl_note_on keeps when it retunes the
        // tom.
        adl_set_freq(7, 31, 0);
        drv_voice_note.set_byte(7, 31);
        drv_voice_note.set_byte(8, 24);
    }
    // Cleared before the BDh write, so that changing mode strikes no drum.
    drv_drum_bits.set(0);
    drv_percussion.set(on != 0 ? 1 : 0);
    adl_snd_s_am_vib_rhythm();
    // All slots go back to the default parameters, so timbres have to be set again after this
    // call.
    adl_init_slot_params();
}

void adl_set_mode(uint16_t percussion) {
    // Read before the warm init, which clears the flag; it is put back at the end.
    const uint16_t wave = drv_wave_select.get();
    // Only a real change of mode resets the chip. Any two nonzero values count as the same mode.
    if ((percussion != 0) != (drv_perc_mode.get() != 0)) adl_sound_warm_init();
    drv_perc_mode.set(percussion);
    adl_set_perc_mode(percussion);
    adl_set_wave_sel(wave);
}

// ---- Notes.

void adl_sound_chut(uint16_t voice) {
    // The pitch is zeroed along with the key, unlike adl_note_off, which keeps the pitch for the
    // release.
    adl_snd_output(static_cast<uint8_t>(0xA0 + voice), 0);
    adl_snd_output(static_cast<uint8_t>(0xB0 + voice), 0);
}

void adl_set_freq(uint16_t voice, uint16_t pitch, uint16_t keybits) {
    const uint16_t n = transposed_note(voice, pitch);
    const uint8_t semitone = drv_note_semitone.byte(n);
    const uint16_t row = drv_fnum_row.word(voice);
    // Each voice points at its own row, so its fine tuning is a choice of row and needs no
    // arithmetic here.
    const uint16_t f = seg_rd16(drv_data_seg, static_cast<uint16_t>(row + 2 * semitone));
    adl_snd_output(static_cast<uint8_t>(0xA0 + voice), static_cast<uint8_t>(f));
    // Block, key bit and the top two f-number bits share this byte. For note 57 in row 0, without
    // transpose, f is 579 (243h), so with the key on the registers get 43h and 32h.
    const uint8_t high = static_cast<uint8_t>((drv_note_block.byte(n) << 2) | keybits | ((f >> 8) & 3));
    adl_snd_output(static_cast<uint8_t>(0xB0 + voice), high);
}

void adl_note_on(uint16_t voice, uint16_t pitch) {
    // In percussion mode voices 6 and up are drums, struck through BDh, so their key bit stays
    // clear.
    const bool perc = drv_percussion.get() != 0 && voice >= 6;
    const uint8_t key = perc ? 0x00 : 0x20;
    const int16_t signed_pitch = static_cast<int16_t>(pitch);
    // Pitch is signed, and 0 means note 48: pitch 9 becomes 57, and anything below -48 becomes 0.
    // The upper limit is applied later, in transposed_note.
    const uint16_t p = signed_pitch < -48 ? 0 : static_cast<uint16_t>(signed_pitch + 48);
    drv_voice_key.set_byte(voice, key);
    drv_voice_note.set_byte(voice, static_cast<uint8_t>(p));
    if (!perc) {
        // The chip has nine melodic channels, 0 to 8; for a higher voice only the stored key and
        // note change.
        if (voice > 8) return;
        adl_set_freq(voice, p, key);
        return;
    }
    // A tom note also retunes channel 7, seven semitones higher. Voices 7, 9 and 10 set no pitch
    // of their own and sound with what these channels hold.
    if (voice == 8) {
        adl_set_freq(8, p, 0);
        const uint16_t snare = static_cast<uint16_t>(p + 7);
        drv_voice_note.set_byte(7, static_cast<uint8_t>(snare));
        adl_set_freq(7, snare, 0);
    } else if (voice == 6) {
        adl_set_freq(6, p, 0);
    }
    // The bit is set after the pitch. A drum is struck when its bit goes from 0 to 1, so repeating
    // it needs a note off in between.
    drv_drum_bits.set(static_cast<uint8_t>(drv_drum_bits.get() | drv_drum_bit.byte(voice)));
    adl_snd_s_am_vib_rhythm();
}

void adl_note_off(uint16_t voice) {
    drv_voice_key.set_byte(voice, 0);
    if (drv_percussion.get() != 0 && voice >= 6) {
        // Only this drum's bit is cleared, so the others keep sounding.
        drv_drum_bits.set(static_cast<uint8_t>(drv_drum_bits.get() & ~drv_drum_bit.byte(voice)));
        adl_snd_s_am_vib_rhythm();
        return;
    }
    if (voice > 8) return;
    // Writes the same pitch with the key bit clear, so the note fades at its own pitch. The stored
    // note has no transpose in it; adl_set_freq adds that again.
    adl_set_freq(voice, drv_voice_note.byte(voice), 0);
}

void adl_set_voice_timbre(uint16_t voice, FarPtr timbre) {
    // The waveforms follow the 26 parameter words (in the game's banks, the next record's start).
    const uint16_t mod_wave = far_rd16(timbre, 52);
    const uint16_t car_wave = far_rd16(timbre, 54);
    // The modulator's 13 words take 26 bytes and the carrier's 13 follow, so the two waveform
    // words lie at 52 and 54.
    const FarPtr carrier = timbre.plus(26);
    if (drv_percussion.get() == 0 || voice < 6) {
        adl_set_slot_param(drv_voice_slots.byte(static_cast<uint16_t>(2 * voice)), timbre, mod_wave);
        adl_set_slot_param(drv_voice_slots.byte(static_cast<uint16_t>(2 * voice + 1)), carrier, car_wave);
    } else if (voice == 6) {
        // The bass drum uses two operators, so both halves of the timbre are loaded.
        adl_set_slot_param(drv_bd_slots.byte(0), timbre, mod_wave);
        adl_set_slot_param(drv_bd_slots.byte(1), carrier, car_wave);
    } else if (voice <= 10) {
        // These drums have a single operator, so the carrier half is not used. In percussion mode,
        // voices above 10 are ignored.
        adl_set_slot_param(drv_perc_slots.byte(static_cast<uint16_t>(2 * voice)), timbre, mod_wave);
    }
}

// ---- The sequencer's bookkeeping (reset by function 0; the game never runs the sequencer).

uint16_t adl_event_slot_a(uint16_t kind, uint16_t voice) {
    // The results are offsets in the driver's data segment. Kinds 2, 4, 5 and 7 have one word per
    // voice, and the table of adl_event_slot_b starts 22 bytes, or 11 words, after the one here.
    const uint16_t v2 = static_cast<uint16_t>(2 * voice);
    switch (kind) {
    case 2: return static_cast<uint16_t>(0x05D7 + v2);
    // Kind 3 has a single word here, kept under voice 0; other voices get offset 0. The default
    // case works the same way.
    case 3: return voice == 0 ? 0x062F : 0;
    case 4: return static_cast<uint16_t>(0x05AB + v2);
    case 5: return static_cast<uint16_t>(0x0603 + v2);
    case 7: return static_cast<uint16_t>(0x057F + v2);
    default: return voice == 0 ? 0x0633 : 0;
    }
}

uint16_t adl_event_slot_b(uint16_t kind, uint16_t voice) {
    const uint16_t v2 = static_cast<uint16_t>(2 * voice);
    switch (kind) {
    case 2: return static_cast<uint16_t>(0x05ED + v2);
    // One word serves all voices, so the voice does not matter for this kind or the default.
    case 3: return 0x0631;
    case 4: return static_cast<uint16_t>(0x05C1 + v2);
    case 5: return static_cast<uint16_t>(0x0619 + v2);
    case 7: return static_cast<uint16_t>(0x0595 + v2);
    default: return 0x0635;
    }
}

void adl_clear_event_ptrs() {
    for (uint16_t k = 0; k < 6; ++k) {
        // The kinds come from the driver's own table, and each is cleared for all 11 voices. For
        // kinds with one shared word the same word is simply cleared again.
        const uint16_t kind = drv_event_types.word(k);
        for (uint16_t v = 0; v < VOICES; ++v) {
            data_wr16(adl_event_slot_b(kind, v), 0);
            data_wr16(adl_event_slot_a(kind, v), 0);
        }
    }
}

}  // namespace kn
