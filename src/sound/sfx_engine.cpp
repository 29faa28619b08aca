// The sound-effect engine: install and removal, the timer routine, the command interpreter and
// the boat's engine sound. Every piece of its state is in the data-segment block DS:DA48-DB1D.
#include "sound/sfx_engine.h"

#include <cstring>

#include "host/host.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"
#include "sound/speaker_port.h"

namespace kn {

namespace {

// The timer rate of the engine: 1,193,182 / 5,041 = 236.70 interrupts a second.
constexpr uint16_t SFX_TIMER_DIVISOR = 5041;
// Interrupts per chain to the replaced timer routine (18.21 a second).
constexpr uint16_t SFX_CHAIN_EVERY = 13;
// Effect 6 is the boat's engine.
constexpr uint16_t SFX_ENGINE = 6;

// Port: the engine read commands that take no time for as long as they came; a program that
// never takes time (a loop of controls, a loop count of 0 around nothing but controls) hung the
// game inside its timer interrupt. No effect program needs anywhere near this many commands in
// one step, so reaching it ends the program with a message instead.
constexpr uint32_t MAX_TIMELESS_COMMANDS = 65536;

// Command numbers (the low nibble of the command byte).
constexpr uint8_t CMD_REST = 0;
constexpr uint8_t CMD_LAST_NOTE = 12;
constexpr uint8_t CMD_CONTROL = 13;
constexpr uint8_t CMD_RAW_PITCH = 14;

// Channel states.
constexpr uint16_t CHANNEL_ENDED = 0;
constexpr uint16_t CHANNEL_STARTING = 1;
constexpr uint16_t CHANNEL_RUNNING = 2;

// Request states.
constexpr uint16_t REQUEST_NONE = 0;
constexpr uint16_t REQUEST_START = 1;
constexpr uint16_t REQUEST_PLAYING = 2;

// Per-channel words: `index` is 2 x the channel number, as the engine keeps it.
uint16_t chan_get(DsBlock array, uint16_t index) {
    return ds_rd16(static_cast<uint16_t>(array.off + index));
}
void chan_set(DsBlock array, uint16_t index, uint16_t value) {
    ds_wr16(static_cast<uint16_t>(array.off + index), value);
}

// The value byte of the command at the current position.
uint8_t command_value() { return ds_rd8(static_cast<uint16_t>(ds_sfx_pos.get() + 1)); }

// The secondary effect's slot: the fifth word of the per-channel arrays.
constexpr uint16_t SECONDARY_INDEX = 8;

// One channel's part of an engine step: a starting channel, or a running one whose note is over,
// reads its next commands; a running one otherwise starts its articulation gap when due. Its
// remaining length counts down in every case (idle channels too).
void channel_tick(uint16_t i) {
    const uint16_t state = chan_get(ds_sfx_channel_state, i);
    const uint16_t remaining = chan_get(ds_sfx_remaining, i);
    if (state == CHANNEL_STARTING || (state == CHANNEL_RUNNING && remaining == 0)) {
        sfx_channel_transfer(i);
    } else if (state == CHANNEL_RUNNING) {
        // The working legato and gap are those of the channel stepped last.
        if (ds_sfx_legato_work.get() == 0 && remaining == ds_sfx_gap_work.get()) sfx_silence();
    }
    chan_set(ds_sfx_remaining, i, static_cast<uint16_t>(chan_get(ds_sfx_remaining, i) - 1));
}

// The interrupt vector of the engine's interrupt number.
uint32_t vector_offset() { return uint32_t{ds_sfx_int_number.get()} * 4; }

}  // namespace

void sfx_state_save(SfxEngineState& out) {
    std::memcpy(out.bytes, mem + DS_BASE + ds_sfx_state.off, SFX_STATE_BYTES);
}

void sfx_state_load(const SfxEngineState& in) {
    std::memcpy(mem + DS_BASE + ds_sfx_state.off, in.bytes, SFX_STATE_BYTES);
}

// ---- Install and removal.

void engine_sound_on() {
    if (ds_sfx_on.get() != 0) return;
    ds_sfx_on.set(1);
    sfx_install();
}

void engine_sound_off() {
    if (ds_sfx_on.get() != 1) return;
    ds_sfx_on.set(0);
    ds_sfx_request.set(REQUEST_NONE);
    sfx_silence();
    sfx_remove();
}

void sfx_install() {
    sfx_speaker_init();
    ds_sfx_saved_vector.set(ivt_get(vector_offset()));
    ivt_set(vector_offset(), cs_sfx_timer_isr.far());
    host_set_timer(SFX_TIMER_DIVISOR, timer_interrupt);
}

void sfx_speaker_init() {
    ds_sfx_secondary_request.set(0);
    // The request and the states of channels 0-3: DAF0-DAF9.
    ds_sfx_request.set(REQUEST_NONE);
    for (uint16_t i = 0; i < 8; i += 2) chan_set(ds_sfx_channel_state, i, CHANNEL_ENDED);
    ds_sfx_note_table.set(ds_sfx_speaker_notes.off);
    ds_sfx_raw_shift.set(7);
    ds_sfx_channel_count.set(1);
    ds_sfx_last_channel.set(0);
    ds_sfx_int_number.set(8);
    spk_pit2_mode();
}

void sfx_remove() {
    sfx_silence();
    ivt_set(vector_offset(), ds_sfx_saved_vector.get());
    host_set_timer(0, timer_interrupt);
}

void sfx_silence() { spk_gate(false); }

// ---- Starting effects.

void sfx_play(uint16_t id) {
    if (ds_sfx_on.get() == 0) return;
    const uint16_t program = id <= 12 ? ds_sfx_programs.word(id) : id;
    chan_set(ds_sfx_data, 0, program);
    ds_sfx_request.set(REQUEST_START);
    host_sfx_play(program);
}

void sfx_play_far(uint16_t id) { sfx_play(id); }

void engine_sound_update() {
    if (ds_engine_noise_off.get() != 0) {
        ds_engine_sfx_DBA2.set(1);
        return;
    }
    const uint8_t s = static_cast<uint8_t>(ds_throttle.byte(0) + ds_throttle.byte(1));
    if (s <= 3) {
        ds_engine_sfx_DBA2.set(1);
        return;
    }
    ds_engine_sfx_DBA0.set(static_cast<uint8_t>(38 - (s >> 3)));
    ds_engine_sfx_DBA2.set(0);
    const uint8_t b = s < 64 ? static_cast<uint8_t>(s >> 3) : static_cast<uint8_t>((s >> 4) + 4);
    // The six note numbers b + 1, b + 3, b + 4, b + 5, b + 7, b + 9 go to these command bytes of
    // the Engine program (offsets from its first note command); past 12 a note moves up an octave.
    constexpr uint8_t steps[6] = {1, 3, 4, 5, 7, 9};
    constexpr uint8_t places[6] = {2, 8, 4, 0, 10, 6};
    for (int k = 0; k < 6; ++k) {
        const uint8_t n = static_cast<uint8_t>(b + steps[k]);
        const uint8_t command = n <= 12 ? n : static_cast<uint8_t>(n + 4);
        ds_wr8(static_cast<uint16_t>(ds_engine_sfx_notes.off + places[k]), command);
    }
    if (ds_sfx_request.get() == REQUEST_NONE) sfx_play(SFX_ENGINE);
}

// ---- The timer routine and the engine step.

void sfx_timer_isr() {
    uint16_t k = ds_sfx_tick_divider.get();
    if ((k & 3) == 0) ds_tick_count.set(static_cast<uint16_t>(ds_tick_count.get() + 1));
    k = static_cast<uint16_t>(k + 1);
    ds_sfx_tick_divider.set(k);
    if (k >= SFX_CHAIN_EVERY) {
        ds_sfx_tick_divider.set(0);
        run_int8_handler(ds_sfx_saved_vector.get());
    }
    sfx_timer_tick();
}

void sfx_timer_tick() {
    if (ds_sound_off.get() != 0) {
        sfx_silence();
        return;
    }
    const uint16_t request = ds_sfx_request.get();
    if (request == REQUEST_NONE) return;
    // The channel loops run over the indices 0, 2, ... up to the last index, inclusive.
    const uint32_t last = ds_sfx_last_channel.get();
    if (request == REQUEST_START) {
        ds_sfx_request.set(REQUEST_PLAYING);
        for (uint32_t i = 0; i <= last; i += 2) {
            chan_set(ds_sfx_channel_state, static_cast<uint16_t>(i), CHANNEL_STARTING);
        }
    }
    ds_sfx_tempo_work.set(ds_sfx_tempo.get());
    ds_sfx_tempo_shift_work.set(ds_sfx_tempo_shift.get());
    for (uint32_t i = 0; i <= last; i += 2) channel_tick(static_cast<uint16_t>(i));
    ds_sfx_tempo.set(ds_sfx_tempo_work.get());
    ds_sfx_tempo_shift.set(ds_sfx_tempo_shift_work.get());
    for (uint32_t i = 0; i <= last; i += 2) {
        if (chan_get(ds_sfx_channel_state, static_cast<uint16_t>(i)) != CHANNEL_ENDED) {
            sfx_tandy_envelope();
            return;
        }
    }
    sfx_silence();
    ds_sfx_request.set(REQUEST_NONE);
}

void sfx_secondary_step() {
    const uint16_t request = ds_sfx_secondary_request.get();
    if (request == REQUEST_NONE) return;
    if (request == REQUEST_START) {
        ds_sfx_secondary_request.set(REQUEST_PLAYING);
        chan_set(ds_sfx_channel_state, SECONDARY_INDEX, CHANNEL_STARTING);
    }
    ds_sfx_tempo_work.set(ds_sfx_secondary_tempo.get());
    ds_sfx_tempo_shift_work.set(ds_sfx_secondary_tempo_shift.get());
    channel_tick(SECONDARY_INDEX);
    ds_sfx_secondary_tempo.set(ds_sfx_tempo_work.get());
    ds_sfx_secondary_tempo_shift.set(ds_sfx_tempo_shift_work.get());
    if (chan_get(ds_sfx_channel_state, SECONDARY_INDEX) != CHANNEL_ENDED) return;
    sfx_silence();
    ds_sfx_secondary_request.set(REQUEST_NONE);
}

void sfx_channel_transfer(uint16_t index) {
    ds_sfx_pos.set(chan_get(ds_sfx_data, index));
    ds_sfx_length_work.set(chan_get(ds_sfx_remaining, index));
    ds_sfx_legato_work.set(chan_get(ds_sfx_legato, index));
    ds_sfx_gap_work.set(chan_get(ds_sfx_gap, index));
    sfx_channel_step(index);
    chan_set(ds_sfx_data, index, ds_sfx_pos.get());
    chan_set(ds_sfx_remaining, index, ds_sfx_length_work.get());
    chan_set(ds_sfx_legato, index, ds_sfx_legato_work.get());
    chan_set(ds_sfx_gap, index, ds_sfx_gap_work.get());
}

void sfx_channel_step(uint16_t index) {
    sfx_channel_start(index);
    sfx_channel_run(index);
}

void sfx_channel_start(uint16_t index) {
    if (chan_get(ds_sfx_channel_state, index) == CHANNEL_RUNNING) return;
    // The tempo is kept: an effect that sets none plays at the tempo the last one left.
    ds_sfx_legato_work.set(0);
    ds_sfx_gap_work.set(6);
    ds_sfx_tempo_shift_work.set(0);
    ds_sfx_raw_length.set(1);
    ds_sfx_length_work.set(0);
    chan_set(ds_sfx_channel_state, index, CHANNEL_RUNNING);
}

void sfx_channel_run(uint16_t index) {
    const uint16_t start = ds_sfx_pos.get();
    uint32_t commands = 0;
    while (chan_get(ds_sfx_channel_state, index) != CHANNEL_ENDED && ds_sfx_length_work.get() == 0) {
        if (++commands > MAX_TIMELESS_COMMANDS) {
            host_fatal("sfx_channel_step: the effect commands from %04X never take time", start);
        }
        sfx_parse_command(index);
    }
}

// ---- Commands.

void sfx_parse_command(uint16_t index) {
    ds_sfx_length_work.set(0);
    const uint16_t pos = ds_sfx_pos.get();
    const uint8_t c = ds_rd8(pos);
    const uint8_t v = ds_rd8(static_cast<uint16_t>(pos + 1));
    const uint8_t command = c & 0x0F;
    const uint8_t high = static_cast<uint8_t>(c >> 4);
    if (command == CMD_REST) {
        sfx_silence();
        ds_sfx_length_work.set(sfx_note_duration(v));
    } else if (command <= CMD_LAST_NOTE) {
        sfx_note_on(static_cast<uint16_t>(high << 8 | command), index);
        ds_sfx_length_work.set(sfx_note_duration(v));
    } else if (command == CMD_CONTROL) {
        sfx_control(static_cast<uint16_t>(high << 8 | command), index);
    } else if (command == CMD_RAW_PITCH) {
        sfx_raw_pitch(static_cast<uint16_t>(high << 8 | command), index);
    } else {
        chan_set(ds_sfx_channel_state, index, CHANNEL_ENDED);
        sfx_silence();
    }
    // A loop control may have moved the position; the step is taken from where it stands.
    ds_sfx_pos.set(static_cast<uint16_t>(ds_sfx_pos.get() + 2));
}

uint16_t sfx_note_duration(uint8_t value) {
    const uint16_t tempo =
        static_cast<uint16_t>(ds_sfx_tempo_work.get() + ds_sfx_tempo_shift_work.get());
    uint16_t d = static_cast<uint16_t>(tempo >> (value & 7));
    if (value & 0x08) d = static_cast<uint16_t>(d + (d >> 1));
    return d;
}

void sfx_note_on(uint16_t note, uint16_t) {
    const uint8_t octave = static_cast<uint8_t>(note >> 8);
    const uint8_t number = static_cast<uint8_t>(note);
    const uint16_t entry = static_cast<uint16_t>(ds_sfx_note_table.get() + 2 * (number - 1));
    spk_pit2_divisor(static_cast<uint16_t>(ds_rd16(entry) >> octave));
    spk_gate(true);
}

void sfx_raw_pitch(uint16_t command, uint16_t) {
    const uint8_t octave = static_cast<uint8_t>(command >> 8);
    const uint8_t v = command_value();
    if (v == 0) {
        sfx_silence();
        return;
    }
    // Port: the DOS game shifted by a literal 7 here; the shift kept in the engine's block
    // (set to 7 by the set-up) is used instead, so a state that sets another shift is obeyed.
    const uint8_t shift = ds_sfx_raw_shift.get();
    const uint16_t raised = shift >= 16 ? 0 : static_cast<uint16_t>(uint32_t{v} << shift);
    const uint16_t base = ds_rd16(ds_sfx_note_table.get());
    spk_pit2_divisor(static_cast<uint16_t>(static_cast<uint16_t>(base - raised) >> octave));
    spk_gate(true);
    ds_sfx_length_work.set(ds_sfx_raw_length.get());
}

void sfx_control(uint16_t command, uint16_t index) {
    const uint8_t sub = static_cast<uint8_t>(command >> 8);
    const uint8_t v = command_value();
    switch (sub) {
    case 0: sfx_cmd_legato(v); break;
    case 1: sfx_cmd_tempo_shift(v, false); break;
    case 2: sfx_cmd_tempo_shift(v, true); break;
    case 3: sfx_cmd_raw_length(v); break;
    case 4: sfx_cmd_tempo(v); break;
    case 5: sfx_cmd_envelope(v); break;
    case 6: sfx_cmd_volume(v); break;
    case 7: chan_set(ds_sfx_loop_count, index, v); break;
    case 8: {
        // A count of n when the loop is first reached runs the body n times; 0 loops for ever.
        uint16_t count = chan_get(ds_sfx_loop_count, index);
        if (count != 0) {
            count = static_cast<uint16_t>(count - 1);
            chan_set(ds_sfx_loop_count, index, count);
            if (count == 0) break;
        }
        ds_sfx_pos.set(static_cast<uint16_t>(ds_sfx_pos.get() - v));
        break;
    }
    default: break;
    }
}

void sfx_cmd_legato(uint8_t value) {
    if (value != 0) {
        ds_sfx_legato_work.set(0);
        ds_sfx_gap_work.set(value);
    } else {
        ds_sfx_legato_work.set(1);
    }
}

void sfx_cmd_tempo_shift(uint8_t value, bool down) {
    const uint32_t product = uint32_t{ds_sfx_tempo_work.get()} * value;
    // The 16-bit quotient of the DOS game's division overflows from here on.
    if (product >= 6553600) div_error();
    uint16_t shift = static_cast<uint16_t>(product / 100);
    if (product % 100 >= 50) shift = static_cast<uint16_t>(shift + 1);
    ds_sfx_tempo_shift_work.set(down ? static_cast<uint16_t>(-shift) : shift);
}

void sfx_cmd_raw_length(uint8_t value) { ds_sfx_raw_length.set(value); }

void sfx_cmd_tempo(uint8_t value) { ds_sfx_tempo_work.set(static_cast<uint16_t>(4 * value)); }

// The Tandy chip's envelope and volume: nothing on the speaker.
void sfx_cmd_envelope(uint8_t) {}
void sfx_cmd_volume(uint8_t) {}

// The Tandy variant's envelope step. Only the speaker variant is built (the effect device is
// always 0), so there is nothing to do.
void sfx_tandy_envelope() {}

}  // namespace kn
