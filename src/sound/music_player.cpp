// The music player: start and stop, the stream reader of the game's timer tick (running status,
// delays, loop point, end) and the back ends that the table's far addresses name.
#include "host/host.h"
#include "machine/addresses.h"
#include "sound/adlib.h"
#include "sound/music.h"
#include "sound/speaker_port.h"
#include "sound/speaker_voices.h"

namespace kn {

namespace {

constexpr uint8_t STATUS_BIT = 0x80;

constexpr uint16_t TIMBRE_BYTES = 52;
// The stream's note 60 is the driver's pitch 0.
constexpr uint16_t ADLIB_MIDDLE_NOTE = 60;

// Speaker notes start and stop at this priority, above the effects' automatic 100.
constexpr uint16_t SPEAKER_NOTE_PRIORITY = 200;

// Port: the DOS game's reader stayed in the tick for as long as events took no time, so a stream
// that loops back to events without a delay hung the game inside its timer interrupt. Every event
// takes at least one byte, so a tick of a stream that fits the music block reads at most one event
// per byte of the block; a tick reading more loops without a delay and ends the program with a
// message.
constexpr uint32_t MAX_EVENTS_PER_TICK = MUSIC_BLOCK_BYTES + 1u;

// Reads one byte of the stream and moves past it.
uint8_t next_byte(FarPtr& pos) {
    const uint8_t b = far_rd8(pos);
    pos = pos.plus(1);
    return b;
}

// One delay: a byte below 80h, or two bytes ((d >> 1) & 3Fh, e & 7Fh) as high and low byte.
uint16_t read_delay(FarPtr& pos) {
    const uint8_t d = next_byte(pos);
    if ((d & 0x80) == 0) return d;
    const uint8_t e = next_byte(pos);
    return static_cast<uint16_t>(((d >> 1) & 0x3F) << 8 | (e & 0x7F));
}

// The speaker back end's voice: its own on the Tandy chip's three voices, else voice 0.
uint16_t speaker_voice(uint16_t voice) {
    return ds_music_device.get() == MUSIC_TANDY ? voice : 0;
}

// Acts on one event whose status is in ds_music_status (not the end mark), consuming its data.
// Returns whether it was a loop mark.
bool play_event(FarPtr& pos) {
    const uint8_t status = ds_music_status.get();
    const uint16_t voice = status & 0x0F;
    const bool voice_exists = voice < ds_music_voices.get();
    switch (status & 0xF0) {
    case 0x80:
        if (voice_exists) music_backend_call(MUSIC_SLOT_NOTE_OFF, voice, 0, 0);
        return false;
    case 0x90: {
        const uint8_t note = next_byte(pos);
        const uint8_t velocity = static_cast<uint8_t>(next_byte(pos) & 0x7F);
        if (!voice_exists) return false;
        if (velocity == 0) {
            music_backend_call(MUSIC_SLOT_NOTE_OFF, voice, 0, 0);
        } else {
            music_backend_call(MUSIC_SLOT_NOTE_ON, voice, note, velocity);
        }
        return false;
    }
    case 0xC0: {
        const uint8_t program = static_cast<uint8_t>(next_byte(pos) & 0x7F);
        if (voice_exists) music_backend_call(MUSIC_SLOT_PROGRAM, voice, program, 0);
        return false;
    }
    case 0xD0:
        next_byte(pos);  // its data byte means nothing
        return true;
    default:
        // An, Bn and the system statuses other than the end mark take no data and do nothing.
        return false;
    }
}

}  // namespace

void music_play(FarPtr buffer, uint16_t repeat) {
    music_silence();
    ds_music_loop.set(FarPtr());
    if (ds_music_device.get() == MUSIC_MT32) mpu_command(MPU_UART_MODE);
    // The buffer's first byte is not part of the stream.
    ds_music_pos.set(buffer.plus(1));
    ds_music_delay.set(1);
    ds_music_repeat.set(repeat);
    ds_music_playing.set(1);
}

void music_silence() {
    ds_music_playing.set(0);
    const uint16_t voices = ds_music_voices.get();
    for (uint16_t v = 0; v < voices; ++v) music_backend_call(MUSIC_SLOT_NOTE_OFF, v, 0, 0);
    if (ds_music_device.get() == MUSIC_CMS) sound_parked("cms_driver_init (CMS.DRV)");
    if (ds_music_device.get() == MUSIC_MT32) mpu_command(MPU_RESET);
}

void music_resume() {
    if (ds_music_repeat.get() == 0 || ds_music_playing.get() != 0) return;
    if (ds_music_device.get() == MUSIC_MT32) mpu_command(MPU_UART_MODE);
    ds_music_delay.set(1);
    ds_music_playing.set(1);
}

void music_tick() {
    if (ds_music_playing.get() == 0) return;
    if (ds_music_device.get() == MUSIC_CMS) {
        sound_parked("the CMS driver tick (CALL FAR [cms_driver_tick])");
    }
    ds_music_delay.set(static_cast<uint16_t>(ds_music_delay.get() - 1));
    if (ds_music_delay.get() != 0) return;

    FarPtr pos = ds_music_pos.get();
    bool loop_marked = false;
    for (uint32_t events = 0;; ++events) {
        if (events >= MAX_EVENTS_PER_TICK) {
            host_fatal("music_tick: the music stream at %04X:%04X never ends its tick",
                       ds_music_pos.get().seg(), ds_music_pos.get().off());
        }
        // A status byte is taken; a data byte stays for the running status to read.
        if (far_rd8(pos) & STATUS_BIT) ds_music_status.set(next_byte(pos));
        if (ds_music_status.get() == MUSIC_STREAM_END) {
            const FarPtr loop = ds_music_loop.get();
            if (loop.null()) {
                music_silence();
                return;
            }
            pos = loop;
            continue;
        }
        if (play_event(pos)) loop_marked = true;
        const uint16_t delay = read_delay(pos);
        if (delay == 0) continue;
        ds_music_delay.set(delay);
        ds_music_pos.set(pos);
        if (loop_marked) ds_music_loop.set(pos);
        return;
    }
}

void music_backend_call(uint16_t slot, uint16_t voice, uint16_t a, uint16_t b) {
    const FarPtr routine = ds_rdfar(slot);
    if (routine.seg() != cs_music_seg) sound_parked("a music back end at an unknown address");
    switch (routine.off()) {
    case cs_mt32_program.off: sound_parked("mt32_program (1af5:0125)");
    case cs_mt32_note_on.off: sound_parked("mt32_note_on (1af5:013f)");
    case cs_mt32_note_off.off: sound_parked("mt32_note_off (1af5:0163)");
    case cs_adlib_note_on.off: adlib_note_on(voice, a, b); return;
    case cs_adlib_note_off.off: adlib_note_off(voice); return;
    case cs_adlib_program.off: adlib_program(voice, a); return;
    case cs_cms_note_on.off: sound_parked("cms_note_on (1af5:02ce)");
    case cs_cms_note_off.off: sound_parked("cms_note_off (1af5:02f0)");
    case cs_cms_program.off: sound_parked("cms_program (1af5:030c)");
    case cs_spk_note_on.off: speaker_note_on(voice, a, b); return;
    case cs_spk_note_off.off: speaker_note_off(voice); return;
    case cs_spk_program.off: speaker_program(voice, a); return;
    default: sound_parked("a music back end at an unknown address");
    }
}

// ---- AdLib: the driver's INT 65h with the argument words in a block on the emulated stack.

void adlib_note_on(uint16_t voice, uint16_t note, uint16_t velocity) {
    StackLocal args(6);
    ds_wr16(args.offset, voice);
    ds_wr16(static_cast<uint16_t>(args.offset + 2), static_cast<uint16_t>(note - ADLIB_MIDDLE_NOTE));
    ds_wr16(static_cast<uint16_t>(args.offset + 4), velocity);
    int65(ADLIB_NOTE_ON, args.far());
}

void adlib_note_off(uint16_t voice) {
    StackLocal args(2);
    ds_wr16(args.offset, voice);
    int65(ADLIB_NOTE_OFF, args.far());
}

void adlib_program(uint16_t voice, uint16_t program) {
    // The timbre's offset is its index times 52 in the bank, which lies at offset 0 of its
    // block; the index is formed in a register whose high byte still holds the voice's.
    const uint8_t timbre = ds_program_map.byte(program);
    const uint16_t offset = static_cast<uint16_t>(((voice & 0xFF00) | timbre) * TIMBRE_BYTES);
    StackLocal args(6);
    ds_wr16(args.offset, voice);
    ds_wr16(static_cast<uint16_t>(args.offset + 2), offset);
    ds_wr16(static_cast<uint16_t>(args.offset + 4), ds_timbre_bank.get().seg());
    int65(ADLIB_SET_TIMBRE, args.far());
}

// ---- The speaker: each note patches the voice's note script and starts it.

void speaker_note_on(uint16_t voice, uint16_t note, uint16_t velocity) {
    const uint16_t v = speaker_voice(voice);
    const uint8_t a = static_cast<uint8_t>(note);
    // The note table holds the octave of notes 24-35; notes below 24 play it unshifted.
    const uint8_t semitone = static_cast<uint8_t>(a % 12);
    const uint8_t octave = a < 24 ? 0 : static_cast<uint8_t>((a - 24) / 12);
    const uint16_t base = ds_spk_note_table.word(semitone);
    const uint16_t divisor = octave >= 16 ? 0 : static_cast<uint16_t>(base >> octave);
    const uint16_t script = ds_spk_note_scripts.word(v);
    // The operands of the script's first two operations: the divisor and the length.
    ds_wr16(static_cast<uint16_t>(script + 1), divisor);
    ds_wr16(static_cast<uint16_t>(script + 4), static_cast<uint16_t>(velocity >> 3));
    speaker_voice_start(script, SPEAKER_NOTE_PRIORITY, v);
}

void speaker_note_off(uint16_t voice) {
    speaker_voice_start(ds_spk_note_off_script, SPEAKER_NOTE_PRIORITY, speaker_voice(voice));
}

void speaker_program(uint16_t, uint16_t) {}

}  // namespace kn
