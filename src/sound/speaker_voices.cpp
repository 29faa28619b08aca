// The speaker music voices: voice starts with priorities, the script interpreter and the output step.
#include "sound/speaker_voices.h"

#include "host/host.h"
#include "machine/addresses.h"
#include "sound/speaker_port.h"

namespace kn {

namespace {

constexpr uint8_t VOICE_STARTED = 0x80;
constexpr uint16_t VOICE_COUNT = 3;
constexpr uint16_t AUTO_PRIORITY = 100;
constexpr uint16_t NO_VOICE = 0xFFFF;
constexpr uint16_t TANDY_PORT = 0xC0;

// Port: the voice machine ran a script until it ended its tick; a script that loops without an
// end hung the game inside its timer interrupt. No music script comes near this many
// operations in one tick, so reaching it ends the program with a message instead.
constexpr uint32_t MAX_OPS_PER_TICK = 65536;

// The return stack has room for two return offsets.
constexpr uint16_t STACK_BYTES = 4;

uint16_t record(uint16_t voice) { return static_cast<uint16_t>(ds_spk_voices.off + voice * VOICE_BYTES); }
uint16_t field(uint16_t rec, uint16_t offset) { return static_cast<uint16_t>(rec + offset); }
uint16_t reg_field(uint16_t rec, uint8_t r) { return field(rec, static_cast<uint16_t>(VOICE_REGISTERS + 2 * r)); }

bool active(uint16_t rec) { return ds_rd8(field(rec, VOICE_ACTIVE)) != 0; }
uint8_t priority(uint16_t rec) { return ds_rd8(field(rec, VOICE_PRIORITY)); }

// The 8086 flags of CMP a, b: carry, the always-set bit 1, parity, auxiliary carry, zero, sign
// and overflow.
uint16_t compare_flags(uint16_t a, uint16_t b) {
    const uint16_t d = static_cast<uint16_t>(a - b);
    uint16_t flags = 0x0002;
    if (a < b) flags |= 0x0001;
    uint8_t low = static_cast<uint8_t>(d);
    low ^= static_cast<uint8_t>(low >> 4);
    low ^= static_cast<uint8_t>(low >> 2);
    low ^= static_cast<uint8_t>(low >> 1);
    if ((low & 1) == 0) flags |= 0x0004;
    if ((a ^ b ^ d) & 0x0010) flags |= 0x0010;
    if (a == b) flags |= 0x0040;
    if (d & 0x8000) flags |= 0x0080;
    if ((a ^ d) & (a ^ b) & 0x8000) flags |= 0x0800;
    return flags;
}

// Runs the script of the voice at `rec` until it ends its tick. Returns the offset following
// the last op byte read (0 when that offset wrapped to 0).
uint16_t run_script(uint16_t voice, uint16_t rec) {
    const uint16_t seg = ds_rd16(field(rec, VOICE_SEGMENT));
    uint16_t off = ds_rd16(field(rec, VOICE_SCRIPT));
    uint16_t after_op = 0;
    auto word_at = [&](uint16_t delta) { return seg_rd16(seg, static_cast<uint16_t>(off + delta)); };
    for (uint32_t ops = 0;; ++ops) {
        if (ops >= MAX_OPS_PER_TICK) {
            host_fatal("speaker_music_tick: the script of voice %u at %04X:%04X never ends its tick",
                       voice, seg, ds_rd16(field(rec, VOICE_SCRIPT)));
        }
        const uint8_t g = seg_rd8(seg, off);
        after_op = static_cast<uint16_t>(off + 1);
        const uint8_t h = static_cast<uint8_t>(g >> 4);
        const uint16_t entry = static_cast<uint16_t>(ds_spk_op_table.off + 2 * (g & 7));
        // The operation is named by the handler offset in the table, not by its index.
        switch (ds_rd16(entry)) {
        case SPK_OP_END:
            ds_wr16(field(rec, VOICE_SCRIPT), after_op);
            return after_op;
        case SPK_OP_SET:
            ds_wr16(reg_field(rec, h), word_at(1));
            off = static_cast<uint16_t>(off + 3);
            break;
        case SPK_OP_WAIT:
            // Only sets the counter: it counts down from the next tick on, after the next end.
            ds_wr16(field(rec, VOICE_WAIT), word_at(1));
            off = static_cast<uint16_t>(off + 3);
            break;
        case SPK_OP_RETURN: {
            const uint16_t sp = ds_rd16(field(rec, VOICE_SP));
            if (sp == 0) {
                ds_wr8(field(rec, VOICE_ACTIVE), 0);
                ds_wr16(field(rec, VOICE_SCRIPT), after_op);
                return after_op;
            }
            const uint16_t top = static_cast<uint16_t>(sp - 2);
            ds_wr16(field(rec, VOICE_SP), top);
            off = ds_rd16(field(rec, static_cast<uint16_t>(VOICE_STACK + top)));
            break;
        }
        case SPK_OP_ADD:
            ds_wr16(reg_field(rec, h), static_cast<uint16_t>(ds_rd16(reg_field(rec, h)) + word_at(1)));
            off = static_cast<uint16_t>(off + 3);
            break;
        case SPK_OP_BRANCH: {
            const uint16_t target = word_at(1);
            if (h == 6) {
                off = target;
            } else if (h == 7) {
                const uint16_t sp = ds_rd16(field(rec, VOICE_SP));
                // Port: the DOS game stored a third return offset past the end of the record,
                // over the next voice (or the last divisor sent, behind voice 2). No script
                // nests that deep; a call that would is refused with a message.
                if (sp >= STACK_BYTES) {
                    host_fatal("speaker_music_tick: a script call at %04X:%04X nests deeper than two calls",
                               seg, off);
                }
                ds_wr16(field(rec, static_cast<uint16_t>(VOICE_STACK + sp)), static_cast<uint16_t>(off + 3));
                ds_wr16(field(rec, VOICE_SP), static_cast<uint16_t>(sp + 2));
                off = target;
            } else {
                const uint8_t flags = ds_rd8(field(rec, VOICE_FLAGS));
                const uint8_t x = static_cast<uint8_t>((ds_spk_cond_values.byte(h) ^ flags) &
                                                       ds_spk_cond_masks.byte(h));
                const bool taken = h == 3 ? x == 0 : x != 0;
                off = taken ? target : static_cast<uint16_t>(off + 3);
            }
            break;
        }
        case SPK_OP_COMPARE:
            ds_wr16(field(rec, VOICE_FLAGS), compare_flags(ds_rd16(reg_field(rec, h)), word_at(1)));
            off = static_cast<uint16_t>(off + 3);
            break;
        case SPK_OP_POKE:
            seg_wr8(word_at(4), word_at(2), seg_rd8(seg, static_cast<uint16_t>(off + 1)));
            off = static_cast<uint16_t>(off + 6);
            break;
        default:
            host_fatal("speaker_music_tick: script op table entry %04X at %04X is not a handler",
                       ds_rd16(entry), entry);
        }
    }
}

// The voice of highest priority drives the speaker; ties go to the higher voice number.
void output_step() {
    if (ds_spk_music_out.get() == 0) {
        spk_gate(false);
        return;
    }
    uint16_t chosen = record(0);
    uint8_t p = active(chosen) ? priority(chosen) : 0;
    for (uint16_t v = 1; v < VOICE_COUNT; ++v) {
        const uint16_t rec = record(v);
        if (active(rec) && p <= priority(rec)) {
            chosen = rec;
            p = priority(rec);
        }
    }
    const uint16_t sound = ds_rd16(reg_field(chosen, 0));
    const uint16_t divisor = ds_rd16(reg_field(chosen, 1));
    if (p == 0 || (sound & 0xFF) == 0 || divisor == 0) {
        spk_gate(false);
        return;
    }
    spk_gate(true);
    if (divisor != ds_spk_last_divisor.get()) {
        ds_spk_last_divisor.set(divisor);
        spk_pit2_mode();
        spk_pit2_divisor(divisor);
    }
}

}  // namespace

void speaker_music_reset() {
    for (uint16_t i = 0; i < VOICE_BYTES; ++i) ds_wr8(field(record(0), i), 0);
    spk_gate(false);
    if (rd8(bios_machine_id) == BIOS_MACHINE_TANDY) {
        ds_spk_tandy.set(1);
        // Full attenuation on the Tandy chip's three tone channels and its noise channel.
        for (uint8_t channel = 0; channel < 4; ++channel) {
            tandy_out(TANDY_PORT, static_cast<uint8_t>(0x9F | channel << 5));
        }
    } else {
        ds_spk_tandy.set(0);
    }
}

uint16_t speaker_voice_start(uint16_t script, uint16_t priority_word, uint16_t voice_word) {
    uint16_t v = voice_word & 0xFF;
    const uint8_t new_priority = static_cast<uint8_t>(priority_word);
    if (v >= VOICE_COUNT) {
        v = NO_VOICE;
        for (uint16_t k = 0; k < VOICE_COUNT && v == NO_VOICE; ++k) {
            if (!active(record(k))) v = k;
        }
        if (v == NO_VOICE) {
            uint16_t lowest = VOICE_COUNT - 1;
            for (int k = VOICE_COUNT - 2; k >= 0; --k) {
                if (priority(record(static_cast<uint16_t>(k))) < priority(record(lowest))) {
                    lowest = static_cast<uint16_t>(k);
                }
            }
            if (new_priority <= priority(record(lowest))) return NO_VOICE;
            v = lowest;
        }
    }
    const uint16_t rec = record(v);
    ds_wr8(field(rec, VOICE_ACTIVE), VOICE_STARTED);
    ds_wr8(field(rec, VOICE_PRIORITY), new_priority);
    ds_wr16(field(rec, VOICE_SCRIPT), script);
    ds_wr16(field(rec, VOICE_SEGMENT), DGROUP);
    // The wait counter, the three registers, the flags and the stack pointer; the return stack
    // keeps what it held.
    for (uint16_t off = VOICE_WAIT; off < VOICE_STACK; off += 2) ds_wr16(field(rec, off), 0);
    return static_cast<uint16_t>(v * VOICE_BYTES);
}

uint16_t speaker_voice_play(uint16_t script) {
    return speaker_voice_start(script, AUTO_PRIORITY, NO_VOICE);
}

void speaker_music_tick() {
    uint16_t after_op = 0;
    for (uint16_t v = 0; v < VOICE_COUNT; ++v) {
        const uint16_t rec = record(v);
        if (!active(rec)) continue;
        const int16_t wait = static_cast<int16_t>(ds_rd16(field(rec, VOICE_WAIT)) - 1);
        ds_wr16(field(rec, VOICE_WAIT), static_cast<uint16_t>(wait));
        if (wait >= 0) continue;
        after_op = run_script(v, rec);
    }
    // Ticks in which no operation was read leave the speaker as it is.
    if (after_op != 0 && ds_spk_tandy.get() == 0) output_step();
}

}  // namespace kn
