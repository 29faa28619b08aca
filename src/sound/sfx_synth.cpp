// The FM effect synthesiser: speaker changes of the 25 effects become notes on the 9 channels of
// an OPL2 register set, with the patch's transpose, a per-tick random jitter and a pitch bend.
#include <algorithm>
#include <cmath>

#include "sound/sfx_fm.h"

namespace kn {

namespace {

// Maps each effect slot's speaker state onto OPL2 registers. speaker() starts, repitches or ends a
// slot's note, taking a channel through take_channel() and loading the patch with program() before
// frequency() keys it on. tick() then moves the pitch of notes by jitter and bend. Slots and
// channels refer to each other, and a channel keeps its owner after release, so ownership must be
// checked before a released slot touches its old channel. A single rising stamp orders takes and
// releases, which is how the oldest channel is found.
constexpr int CHANNELS = 9;
// Register offset of each channel's modulator; its carrier sits 3 higher.
constexpr int MODULATOR_OFFSET[CHANNELS] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr double PIT_HZ = 1193182.0;
constexpr double TICKS_PER_SECOND = 236.69549692521326;  // PIT ticks at divisor 5,041
constexpr double ONE_TICK_MS = 4.22483745145334;
constexpr int32_t TICK_LIMIT = 0x3FFFFFFF;

bool valid_slot(int s) { return s >= 0 && s < SFX_EFFECTS; }
bool valid_channel(int c) { return c >= 0 && c < CHANNELS; }

double ms_of(int32_t ticks) { return ticks * 1000.0 / TICKS_PER_SECOND; }

}  // namespace

SfxSynth::SfxSynth(Write write_callback, const void* user_pointer) : write(write_callback), user(user_pointer) {
    SfxPatch plain;
    // Gives every effect an audible patch until a bank is loaded.
    plain.modulator = SfxOperator{15, 4, 4, 6, 1, 0, 0, 0, 0, 0, 1, 0};
    plain.carrier = plain.modulator;
    for (SfxPatch& p : bank.patch) p = plain;
    for (int32_t& v : volume) v = 100;
}

void SfxSynth::reset() {
    out(0x01, 0x20);
    out(0x08, 0x00);
    out(0xBD, 0x00);
    for (int r = 0xB0; r <= 0xB8; ++r) out(r, 0);
    // Level 63 is the greatest attenuation, so nothing is heard before a channel is programmed.
    for (int r = 0x40; r <= 0x55; ++r) out(r, 63);
    for (Slot& s : slot) s = Slot{};
    for (Channel& c : channel) c = Channel{};
}

void SfxSynth::program(int c, const SfxPatch& p, int v) {
    // Port: a channel out of range writes nothing (the original wrote past the operator table).
    if (!valid_channel(c)) return;
    const double x = v * static_cast<double>(p.volume) / 100.0;
    int att = 63;
    // Zero volume skips the logarithm and takes the full 63 steps of attenuation.
    if (x > 0.0) {
        const int k = static_cast<int>(std::round(20.0 * std::log10(x / 100.0) / 0.75));
        // Levels move in 0.75 dB steps, and 100 percent sits at 16 to leave room for louder
        // patches: 200 percent gives k = 8 and level 8, 400 percent gives 0, 50 percent gives 24.
        att = std::clamp(16 - k, 0, 63);
    }
    const int o = MODULATOR_OFFSET[c];
    const auto op = [&](const SfxOperator& m, int at, int level) {
        out(0x20 + at, m.tremolo << 7 | m.vibrato << 6 | m.sustained << 5 | m.ksr << 4 | (m.multiple & 0x0F));
        out(0x40 + at, m.ksl << 6 | std::clamp(level, 0, 63));
        out(0x60 + at, m.attack << 4 | (m.decay & 0x0F));
        out(0x80 + at, m.sustain << 4 | (m.release & 0x0F));
        out(0xE0 + at, m.waveform & 3);
    };
    // The modulator is heard directly only in the additive connection; attenuating it in FM would
    // change the timbre instead of the loudness.
    op(p.modulator, o, p.modulator.level + (p.connection == 1 ? att : 0));
    op(p.carrier, o + 3, p.carrier.level + att);
    out(0xC0 + c, ((p.feedback * 2) & 0x0E) | p.connection);
}

void SfxSynth::frequency(int s, bool key) {
    if (!valid_slot(s)) return;
    const Slot& sl = slot[s];
    if (!valid_channel(sl.channel)) return;
    const SfxPatch& p = bank.patch[valid_slot(sl.patch) ? sl.patch : 0];  // patch 0 without one
    const double hz = sl.divisor == 0 ? 18.206512451171875 : PIT_HZ / sl.divisor;
    const double bend = p.bend.empty() ? 0.0 : sfx_bend_cents(p, ms_of(sl.ticks));
    const double cents = p.transpose * 100.0 + sl.jitter + bend;
    // The F-number for block 0, halved below until it fits 10 bits. Divisor 2,712 is about 440 Hz,
    // so f is about 9,279; four halvings give block 4 and F-number 580, written as 0x44 and, with
    // the key on, 0x32.
    double f = hz * std::pow(2.0, cents / 1200.0) * 1048576.0 / 49716.0;
    int block = 0;
    while (f > 1023.0 && block < 7) {
        f *= 0.5;
        ++block;
    }
    int fnum;
    if (f > 1023.0)
        fnum = 1023;
    else if (f < 1.0)
        fnum = 1;
    else
        fnum = static_cast<int>(std::floor(f + 0.5));
    out(0xA0 + sl.channel, fnum & 0xFF);
    // Key-off repeats block and pitch, so the release tail does not jump in frequency.
    out(0xB0 + sl.channel, (key ? 1 : 0) << 5 | block << 2 | fnum >> 8);
}

int SfxSynth::take_channel(int s) {
    int n = 0, own = -1;
    for (int c = 0; c < CHANNELS; ++c) {
        // Released channels still count, which lets a slot spread its notes over three channels
        // before it reuses its oldest.
        if (channel[c].owner != s) continue;
        ++n;
        if (own < 0 || channel[c].stamp < channel[own].stamp) own = c;
    }
    int chosen = -1;
    if (n >= 3) {
        chosen = own;
    } else {
        for (int c = 0; c < CHANNELS; ++c) {
            if (!channel[c].busy && (chosen < 0 || channel[c].stamp < channel[chosen].stamp)) chosen = c;
        }
        // All nine are busy: the longest-held note is keyed off and its slot marked silent, or
        // that slot would go on writing to a channel it has lost.
        if (chosen < 0) {
            chosen = 0;
            for (int c = 1; c < CHANNELS; ++c) {
                if (channel[c].stamp < channel[chosen].stamp) chosen = c;
            }
            const int owner = channel[chosen].owner;
            if (valid_slot(owner) && slot[owner].on) {
                frequency(owner, false);
                slot[owner].on = false;
                const int held = slot[owner].channel;
                if (valid_channel(held) && channel[held].owner == owner) {
                    channel[held].busy = false;
                    channel[held].stamp = ++stamp;
                }
            }
        }
    }
    channel[chosen].owner = s;
    channel[chosen].busy = true;
    channel[chosen].stamp = ++stamp;
    return chosen;
}

void SfxSynth::silence(int s) {
    if (!valid_slot(s) || !slot[s].on) return;
    frequency(s, false);
    slot[s].on = false;
    const int c = slot[s].channel;
    if (valid_channel(c) && channel[c].owner == s) {
        channel[c].busy = false;
        channel[c].stamp = ++stamp;
    }
}

void SfxSynth::speaker(int s, int p, uint16_t d, bool gate) {
    // Port: a slot or patch below 0 is refused as well as one above 24.
    if (!valid_slot(s) || !valid_slot(p)) return;
    Slot& sl = slot[s];
    if (sl.patch != p) {
        // Comes before the patch changes, so the key-off still uses the old transpose and bend.
        silence(s);
        sl.patch = p;
    }
    // Without retrigger a sounding note only changes pitch, with no new attack.
    if (gate && sl.on && !bank.patch[p].retrigger) {
        sl.divisor = d;
        frequency(s, true);
    } else if (gate) {
        // Runs before the divisor is replaced, so the old note dies away at its own pitch.
        silence(s);
        sl.channel = take_channel(s);
        program(sl.channel, bank.patch[p], volume[s]);
        sl.divisor = d;
        sl.jitter = 0;
        frequency(s, true);
        sl.on = true;
    } else {
        sl.divisor = d;
        silence(s);
    }
}

// An xorshift step, then a value in -jitter..jitter: jitter 50 takes the remainder by 101 and
// subtracts 50. The state must not be 0, which would repeat for ever.
void SfxSynth::new_jitter(Slot& s, const SfxPatch& p) {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    s.jitter = static_cast<int32_t>(rng % static_cast<uint32_t>(2 * p.jitter + 1)) - p.jitter;
}

void SfxSynth::tick() {
    for (int s = 0; s < SFX_EFFECTS; ++s) {
        Slot& sl = slot[s];
        if (!valid_slot(sl.patch)) continue;
        const SfxPatch& p = bank.patch[sl.patch];
        if (sl.ticks <= TICK_LIMIT) ++sl.ticks;
        if (!p.bend.empty()) {
            // One tick of grace lets the final bend value be written: with the last point at 100
            // ms, tick 24 (101.4 ms) still counts and tick 25 does not.
            const bool bending = ms_of(sl.ticks) <= p.bend.back().ms + ONE_TICK_MS;
            if (sl.on && p.jitter > 0) {
                new_jitter(sl, p);
                frequency(s, true);
            } else if (sl.on) {
                if (bending) frequency(s, true);
            } else if (bending && valid_channel(sl.channel) && channel[sl.channel].owner == s) {
                frequency(s, false);
            }
        } else if (sl.on && p.jitter > 0) {
            new_jitter(sl, p);
            frequency(s, true);
        }
    }
}

void SfxSynth::silence_all() {
    for (int s = 0; s < SFX_EFFECTS; ++s) silence(s);
}

}  // namespace kn
