// The FM effect synthesiser: its register writes, read back through a register mirror, against a
// model of the pitch and level rules; channel sharing, jitter, bend and reset.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "sound/sfx_fm.h"

namespace {

using kn::SfxPatch;
using kn::SfxSynth;

// Every register write of a synthesiser, in order, and the registers as they stand.
struct Mirror {
    int reg[256] = {};
    std::vector<std::pair<int, int>> log;
    void clear() { log.clear(); }
    std::vector<int> regs_written() const {
        std::vector<int> r;
        for (const auto& w : log) r.push_back(w.first);
        return r;
    }
};

void mirror_write(const void* user, int reg, int value) {
    Mirror* m = static_cast<Mirror*>(const_cast<void*>(user));
    m->reg[reg & 0xFF] = value;
    m->log.emplace_back(reg, value);
}

kn::SfxBank builtin() {
    kn::SfxBank bank;
    kn::sfx_bank_defaults(bank);
    return bank;
}

// ---- The model, from the rules: the tone of a PIT divisor moved by cents, as an OPL2 block and
// f-number; the attenuation in 0.75 dB steps of the level's percentage.
struct Pitch {
    int block, fnum;
};
Pitch model_pitch(uint16_t divisor, double cents) {
    const double hz = divisor == 0 ? 1193182.0 / 65536.0 : 1193182.0 / divisor;
    const double f = hz * std::pow(2.0, cents / 1200.0) * (1 << 20) / 49716.0;
    int block = f <= 1023.0 ? 0 : std::min(7, static_cast<int>(std::ceil(std::log2(f / 1023.0))));
    const double scaled = f / std::pow(2.0, block);
    const int fnum = scaled > 1023.0 ? 1023 : scaled < 1.0 ? 1 : static_cast<int>(std::floor(scaled + 0.5));
    return {block, fnum};
}
int model_attenuation(int volume, int patch_volume) {
    const double percent = volume * patch_volume / 100.0;
    if (percent <= 0) return 63;
    const double db = 20.0 * std::log10(percent / 100.0);
    return std::clamp(16 - static_cast<int>(std::lround(db / 0.75)), 0, 63);
}

TEST(SfxSynth, FirstNoteOfEveryBuiltInPatchMatchesTheModel) {
    const kn::SfxBank bank = builtin();
    const int volumes[] = {0, 75, 100, 400};
    const uint16_t divisors[] = {0, 2, 1193, 5041, 65535};
    const std::vector<int> order = {0x20, 0x40, 0x60, 0x80, 0xE0, 0x23, 0x43, 0x63, 0x83, 0xE3, 0xC0, 0xA0, 0xB0};
    for (int e = 0; e < kn::SFX_EFFECTS; ++e) {
        const SfxPatch& p = bank.patch[e];
        for (int v : volumes) {
            for (uint16_t d : divisors) {
                SCOPED_TRACE(testing::Message() << "effect " << e << " volume " << v << " divisor " << d);
                Mirror m;
                SfxSynth synth(mirror_write, &m);
                synth.bank = bank;
                synth.volume[e] = v;
                synth.speaker(e, e, d, true);
                ASSERT_EQ(m.regs_written(), order);
                const int att = model_attenuation(v, p.volume);
                const auto& M = p.modulator;
                const auto& C = p.carrier;
                EXPECT_EQ(m.reg[0x20], M.tremolo * 128 + M.vibrato * 64 + M.sustained * 32 + M.ksr * 16 + M.multiple);
                EXPECT_EQ(m.reg[0x40], M.ksl * 64 + M.level);
                EXPECT_EQ(m.reg[0x60], M.attack * 16 + M.decay);
                EXPECT_EQ(m.reg[0x80], M.sustain * 16 + M.release);
                EXPECT_EQ(m.reg[0xE0], M.waveform);
                EXPECT_EQ(m.reg[0x23], C.tremolo * 128 + C.vibrato * 64 + C.sustained * 32 + C.ksr * 16 + C.multiple);
                EXPECT_EQ(m.reg[0x43], C.ksl * 64 + std::min(63, C.level + att));
                EXPECT_EQ(m.reg[0x63], C.attack * 16 + C.decay);
                EXPECT_EQ(m.reg[0x83], C.sustain * 16 + C.release);
                EXPECT_EQ(m.reg[0xE3], C.waveform);
                EXPECT_EQ(m.reg[0xC0], p.feedback * 2);
                // A new note starts without jitter, at the bend's first point.
                const double cents = p.transpose * 100.0 + (p.bend.empty() ? 0 : p.bend.front().cents);
                const Pitch want = model_pitch(d, cents);
                EXPECT_EQ(m.reg[0xA0], want.fnum & 0xFF);
                EXPECT_EQ(m.reg[0xB0], 0x20 | want.block << 2 | want.fnum >> 8);
            }
        }
    }
}

// A flat patch: no transpose, jitter or bend.
SfxSynth flat_synth(Mirror& m) {
    SfxSynth synth(mirror_write, &m);
    return synth;
}

TEST(SfxSynth, PitchEdgeCases) {
    const struct {
        uint16_t divisor;
        int block, fnum;
    } rows[] = {
        {1193, 5, 659},  // 1,000.15 Hz: f = 21,094.5, halved five times to 659.2
        {0, 0, 384},     // 18.2065 Hz: f = 383.999
        {2, 7, 1023},    // 596,591 Hz is still above 1023 after seven halvings
        {65535, 0, 384},
    };
    for (const auto& r : rows) {
        Mirror m;
        SfxSynth synth = flat_synth(m);
        synth.speaker(3, 3, r.divisor, true);
        EXPECT_EQ(m.reg[0xA0], r.fnum & 0xFF) << r.divisor;
        EXPECT_EQ(m.reg[0xB0], 0x20 | r.block << 2 | r.fnum >> 8) << r.divisor;
    }
}

TEST(SfxSynth, LevelsFollowTheVolume) {
    const struct {
        int volume, patch_volume, connection, carrier, modulator;
    } rows[] = {
        {100, 100, 0, 5 + 16, 7},
        {100, 400, 0, 5, 7},
        {400, 100, 0, 5, 7},
        {0, 100, 0, 63, 7},
        {100, 0, 0, 63, 7},
        {50, 100, 0, 5 + 24, 7},   // -6.02 dB: 8 steps
        {100, 100, 1, 5 + 16, 7 + 16},
        {10, 100, 1, 5 + 43, 7 + 43},  // -20 dB: 26.7 steps round to 27, on both operators
        {1, 100, 0, 63, 7},            // -40 dB: 16 + 53 clamps at 63
    };
    for (const auto& r : rows) {
        Mirror m;
        SfxSynth synth(mirror_write, &m);
        SfxPatch p;
        p.modulator.level = 7;
        p.carrier.level = 5;
        p.modulator.ksl = 2;
        p.volume = r.patch_volume;
        p.connection = static_cast<uint8_t>(r.connection);
        p.feedback = 7;
        synth.program(4, p, r.volume);
        // Channel 4's operators are at 9 and 12.
        EXPECT_EQ(m.reg[0x40 + 12], std::min(r.carrier, 63)) << r.volume << " " << r.patch_volume;
        EXPECT_EQ(m.reg[0x40 + 9], 0x80 | std::min(r.modulator, 63)) << r.volume << " " << r.patch_volume;
        EXPECT_EQ(m.reg[0xC4], 0x0E | r.connection);
    }
}

TEST(SfxSynth, ConstructionWritesNothingAndResetWritesTheChipsStart) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    EXPECT_TRUE(m.log.empty());
    EXPECT_EQ(synth.rng, 6544u);
    EXPECT_EQ(synth.bank.patch[7].modulator, (kn::SfxOperator{15, 4, 4, 6, 1, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(synth.volume[24], 100);

    synth.bank.patch[2].volume = 37;
    synth.volume[2] = 55;
    synth.speaker(2, 2, 1000, true);
    synth.speaker(5, 5, 1000, true);
    const uint32_t stamp = synth.stamp;
    const uint32_t rng = synth.rng;
    m.clear();
    synth.reset();
    std::vector<std::pair<int, int>> want = {{0x01, 0x20}, {0x08, 0}, {0xBD, 0}};
    for (int r = 0xB0; r <= 0xB8; ++r) want.emplace_back(r, 0);
    for (int r = 0x40; r <= 0x55; ++r) want.emplace_back(r, 63);
    EXPECT_EQ(m.log, want);
    for (const auto& s : synth.slot) {
        EXPECT_EQ(s.patch, -1);
        EXPECT_EQ(s.channel, -1);
        EXPECT_FALSE(s.on);
    }
    for (const auto& c : synth.channel) {
        EXPECT_EQ(c.owner, -1);
        EXPECT_FALSE(c.busy);
        EXPECT_EQ(c.stamp, 0u);
    }
    EXPECT_EQ(synth.stamp, stamp);
    EXPECT_EQ(synth.rng, rng);
    EXPECT_EQ(synth.volume[2], 55);
    EXPECT_EQ(synth.bank.patch[2].volume, 37);
}

// A note of slot s at divisor d: gate off, then on (a new note every time).
void note(SfxSynth& synth, int s, uint16_t d = 1193) {
    synth.speaker(s, s, d, false);
    synth.speaker(s, s, d, true);
}

TEST(SfxSynth, AnEffectHoldsAtMostThreeChannels) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    std::vector<int> taken;
    for (int i = 0; i < 5; ++i) {
        note(synth, 7);
        taken.push_back(synth.slot[7].channel);
    }
    // Its releasing notes keep channels 0 and 1 while 2 starts; the fourth note reuses its own
    // oldest channel (0, released first), the fifth the next oldest.
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(synth.channel[3].owner, -1);

    // Sounding or releasing makes no difference to the count: three sounding slots' worth.
    Mirror m2;
    SfxSynth other(mirror_write, &m2);
    other.bank.patch[4].retrigger = 1;
    std::vector<int> retriggered;
    for (int i = 0; i < 4; ++i) {
        other.speaker(4, 4, 1193, true);
        retriggered.push_back(other.slot[4].channel);
    }
    EXPECT_EQ(retriggered, (std::vector<int>{0, 1, 2, 0}));
}

TEST(SfxSynth, WithEveryChannelBusyTheOldestIsStolen) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    for (int s = 0; s < 9; ++s) synth.speaker(s, s, 1193, true);
    for (int c = 0; c < 9; ++c) EXPECT_EQ(synth.channel[c].owner, c);
    // Slot 0's channel is the oldest: slot 9 takes it and slot 0's note is keyed off first.
    m.clear();
    synth.speaker(9, 9, 1193, true);
    EXPECT_EQ(synth.slot[9].channel, 0);
    EXPECT_EQ(synth.channel[0].owner, 9);
    EXPECT_FALSE(synth.slot[0].on);
    ASSERT_GE(m.log.size(), 3u);
    EXPECT_EQ(m.log[0].first, 0xA0);
    EXPECT_EQ(m.log[1], (std::pair<int, int>{0xB0, 5 << 2 | 2}));  // key off, same pitch
    EXPECT_EQ(m.log[2].first, 0x20);  // then the new patch on channel 0
    // A released channel is free again before any busy one is stolen.
    synth.silence(4);
    synth.speaker(10, 10, 1193, true);
    EXPECT_EQ(synth.slot[10].channel, 4);
    EXPECT_TRUE(synth.slot[5].on);
}

TEST(SfxSynth, SameNoteWithoutRetriggerRewritesOnlyThePitch) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    synth.speaker(1, 1, 1193, true);
    m.clear();
    synth.speaker(1, 1, 1193, true);
    EXPECT_EQ(m.regs_written(), (std::vector<int>{0xA0, 0xB0}));
    EXPECT_EQ(synth.stamp, 1u);
    m.clear();
    synth.speaker(1, 1, 2386, true);  // an octave lower, still the same note
    EXPECT_EQ(m.regs_written(), (std::vector<int>{0xA0, 0xB0}));
    EXPECT_EQ(m.reg[0xB0], 0x20 | 4 << 2 | 2);
    // Gate off releases it: the channel keeps its owner but is free.
    m.clear();
    synth.speaker(1, 1, 2386, false);
    EXPECT_EQ(m.regs_written(), (std::vector<int>{0xA0, 0xB0}));
    EXPECT_EQ(m.reg[0xB0] & 0x20, 0);
    EXPECT_EQ(synth.channel[0].owner, 1);
    EXPECT_FALSE(synth.channel[0].busy);
    // A change of patch on the slot releases the sounding note before the new one.
    synth.speaker(1, 1, 1193, true);
    m.clear();
    synth.speaker(1, 2, 1193, true);
    EXPECT_EQ(synth.slot[1].patch, 2);
    EXPECT_EQ(m.log.size(), 2u + 13u);
}

TEST(SfxSynth, JitterFollowsTheGeneratorAndStaysInRange) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    synth.bank.patch[2].jitter = 300;
    synth.speaker(2, 2, 1193, true);
    EXPECT_EQ(synth.slot[2].jitter, 0);
    synth.tick();
    // 6544 -> 53,614,992 -> 53,614,601 -> 1,701,910,825; 1,701,910,825 mod 601 - 300 = -73.
    EXPECT_EQ(synth.rng, 1701910825u);
    EXPECT_EQ(synth.slot[2].jitter, -73);
    const Pitch want = model_pitch(1193, -73);
    EXPECT_EQ(m.reg[0xA0], want.fnum & 0xFF);
    EXPECT_EQ(m.reg[0xB0], 0x20 | want.block << 2 | want.fnum >> 8);
    int lowest = 0, highest = 0;
    for (int t = 0; t < 3000; ++t) {
        synth.tick();
        lowest = std::min(lowest, synth.slot[2].jitter);
        highest = std::max(highest, synth.slot[2].jitter);
    }
    EXPECT_GE(lowest, -300);
    EXPECT_LE(highest, 300);
    EXPECT_LT(lowest, -250);
    EXPECT_GT(highest, 250);
    // A released note gets no new jitter.
    synth.silence(2);
    const uint32_t rng = synth.rng;
    m.clear();
    synth.tick();
    EXPECT_EQ(synth.rng, rng);
    EXPECT_TRUE(m.log.empty());
}

TEST(SfxSynth, BendGoesOnDuringTheReleaseThenStops) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    SfxPatch& p = synth.bank.patch[3];
    p.bend = {{0, 0}, {10, 1200}};  // an octave up over 10 ms (2.37 ticks)
    synth.speaker(3, 3, 2386, true);
    EXPECT_EQ(m.reg[0xB0], 0x20 | 4 << 2 | 2);
    synth.speaker(3, 3, 2386, false);
    std::vector<int> b0;
    for (int t = 1; t <= 5; ++t) {
        m.clear();
        synth.tick();
        b0.push_back(m.log.empty() ? -1 : m.reg[0xB0]);
    }
    // t = 4.2, 8.4, 12.7 ms (end 10 + 4.2 = 14.2 ms): key off while bending, then nothing.
    const Pitch t1 = model_pitch(2386, 1200.0 * (1000.0 / 236.69549692521326) / 10.0);
    const Pitch t2 = model_pitch(2386, 1200.0 * (2000.0 / 236.69549692521326) / 10.0);
    const Pitch t3 = model_pitch(2386, 1200);
    EXPECT_EQ(b0, (std::vector<int>{t1.block << 2 | t1.fnum >> 8, t2.block << 2 | t2.fnum >> 8,
                                    t3.block << 2 | t3.fnum >> 8, -1, -1}));
    EXPECT_EQ(m.reg[0xA0], t3.fnum & 0xFF);

    // Once another slot owns the channel, the released slot leaves it alone.
    synth.slot[3].ticks = 0;
    for (int s = 10; s < 19; ++s) synth.speaker(s, s, 1193, true);
    ASSERT_NE(synth.channel[synth.slot[3].channel].owner, 3);
    m.clear();
    synth.slot[10].patch = -1;  // keep the other slots quiet in the tick
    for (int s = 11; s < 19; ++s) synth.slot[s].patch = -1;
    synth.tick();
    EXPECT_TRUE(m.log.empty());
}

TEST(SfxSynth, TicksStopAtTwoToTheThirty) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    synth.speaker(0, 0, 1193, true);
    synth.slot[0].ticks = 0x3FFFFFFF;
    synth.tick();
    EXPECT_EQ(synth.slot[0].ticks, 0x40000000);
    synth.tick();
    EXPECT_EQ(synth.slot[0].ticks, 0x40000000);
    synth.slot[1].ticks = 5;  // a slot without a patch does not count
    synth.tick();
    EXPECT_EQ(synth.slot[1].ticks, 5);
}

TEST(SfxSynth, OutOfRangeSlotsPatchesAndChannelsDoNothing) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    synth.speaker(25, 0, 1193, true);
    synth.speaker(-1, 0, 1193, true);
    synth.speaker(0, 25, 1193, true);
    synth.speaker(0, -1, 1193, true);
    synth.program(9, synth.bank.patch[0], 100);
    synth.program(-1, synth.bank.patch[0], 100);
    synth.frequency(25, true);
    synth.frequency(-3, true);
    synth.frequency(0, true);  // a slot without a channel
    synth.silence(30);
    synth.silence(-1);
    EXPECT_TRUE(m.log.empty());
    EXPECT_EQ(synth.slot[0].patch, -1);
}

TEST(SfxSynth, SilenceAllReleasesEverySoundingNote) {
    Mirror m;
    SfxSynth synth(mirror_write, &m);
    for (int s : {0, 6, 24}) synth.speaker(s, s, 1193, true);
    m.clear();
    synth.silence_all();
    EXPECT_EQ(m.regs_written(), (std::vector<int>{0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2}));
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(synth.channel[c].busy);
    m.clear();
    synth.silence_all();
    EXPECT_TRUE(m.log.empty());
}

}  // namespace
