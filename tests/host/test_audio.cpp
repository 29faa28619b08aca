// The sound devices: register taps, the speaker and its filter, the per-tick mix read back from
// a stream not bound to a device, and the saved machine state.
#include <SDL3/SDL.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"

namespace {

using Samples = std::vector<int16_t>;  // interleaved left, right

int g_ticks = 0;
void count_tick() { ++g_ticks; }

class AudioMix : public ::testing::Test {
protected:
    void SetUp() override {
        const SDL_AudioSpec wanted{SDL_AUDIO_S16LE, 2, 44100};
        stream_ = SDL_CreateAudioStream(&wanted, &wanted);
        ASSERT_NE(stream_, nullptr) << SDL_GetError();
        kn::host_set_audio_stream(stream_);
        kn::host_reset_audio();
        kn::host_set_sfx_gain(1);
        kn::host_set_speaker_filter(nullptr);
        kn::host_set_tick_observer(count_tick);
        kn::host_set_timer(0, nullptr);
        kn::host_reset_clock();
        SDL_ClearAudioStream(stream_);  // the start's cushion of silence: the tests read the mix only
        g_ticks = 0;
    }
    void TearDown() override {
        kn::host_set_audio_stream(nullptr);
        kn::host_set_tick_observer(nullptr);
        kn::host_set_speaker_filter(nullptr);
        kn::host_set_timer(0, nullptr);
        kn::host_set_sfx_gain(1);
        SDL_DestroyAudioStream(stream_);
    }

    // Pumps until exactly one more tick has run.
    void tick() {
        const int before = g_ticks;
        while (g_ticks == before) {
            clock_.advance(100000);
            kn::host_pump();
        }
        ASSERT_EQ(g_ticks, before + 1);
    }
    Samples drain() {
        const int bytes = SDL_GetAudioStreamAvailable(stream_);
        Samples out(static_cast<size_t>(bytes) / 2);
        if (bytes > 0) {
            EXPECT_EQ(SDL_GetAudioStreamData(stream_, out.data(), bytes), bytes);
        }
        return out;
    }
    // Ticks until at least `frames` frames were mixed; returns exactly that many.
    Samples mix_frames(size_t frames) {
        Samples out;
        while (out.size() < frames * 2) {
            tick();
            const Samples more = drain();
            out.insert(out.end(), more.begin(), more.end());
        }
        out.resize(frames * 2);
        return out;
    }

    kit::VirtualClock clock_;
    SDL_AudioStream* stream_ = nullptr;
};

// One sustained note on channel 0 of a chip (a plain two-operator voice at about 440 Hz).
void key_note(void (*write)(uint8_t, uint8_t)) {
    const uint8_t regs[][2] = {{0x20, 0x21}, {0x23, 0x21}, {0x40, 0x10}, {0x43, 0x00},
                               {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x07},
                               {0xC0, 0x30}, {0xA0, 0x41}, {0xB0, 0x32}};
    for (const auto& r : regs) write(r[0], r[1]);
}

int max_abs(const Samples& s, size_t from = 0) {
    int m = 0;
    for (size_t i = from; i < s.size(); ++i) m = std::max(m, std::abs(static_cast<int>(s[i])));
    return m;
}

std::vector<std::tuple<int, int, int>> g_taps;
void record_tap(int chip, uint8_t reg, uint8_t value) { g_taps.emplace_back(chip, reg, value); }

TEST_F(AudioMix, TheGameStartsOnFiftyMillisecondsOfQueuedAudio) {
    // The start-up resets the clock when the game starts; whatever the launcher left queued is
    // topped up with silence to 8,820 bytes (50 ms), never cut.
    const struct {
        int queued;    // bytes of (non-silent) audio already queued
        int expected;  // bytes queued after the reset
    } cases[] = {{0, 8820}, {4000, 8820}, {8820, 8820}, {12000, 12000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued);
        SDL_ClearAudioStream(stream_);
        const std::vector<uint8_t> sound(static_cast<size_t>(c.queued), 0x55);
        if (c.queued > 0) {
            ASSERT_TRUE(SDL_PutAudioStreamData(stream_, sound.data(), c.queued));
        }
        kn::host_reset_clock();
        ASSERT_EQ(SDL_GetAudioStreamQueued(stream_), c.expected);
        std::vector<uint8_t> out(static_cast<size_t>(c.expected));
        ASSERT_EQ(SDL_GetAudioStreamData(stream_, out.data(), c.expected), c.expected);
        for (int i = 0; i < c.expected; ++i) {
            ASSERT_EQ(out[static_cast<size_t>(i)], i < c.queued ? 0x55 : 0) << "byte " << i;
        }
    }
}

TEST_F(AudioMix, TheTapSeesEveryWriteOfEitherChip) {
    g_taps.clear();
    kn::host_set_opl_tap(record_tap);
    kn::host_opl_write(0xB0, 0x32);
    kn::host_sfx_opl_write(0x20, 0x01);
    kn::host_opl_write(0xBD, 0x00);
    kn::host_set_opl_tap(nullptr);
    kn::host_opl_write(0xA0, 0x41);
    EXPECT_EQ(g_taps, (std::vector<std::tuple<int, int, int>>{{0, 0xB0, 0x32}, {1, 0x20, 0x01}, {0, 0xBD, 0x00}}));
}

TEST_F(AudioMix, ATickCarries492FramesAt0x3400And493OnceInAbout87) {
    // 0x3400 * 44,100 / 1,193,182 = 492.01145 frames a tick: over 1,000 ticks 492,011 frames,
    // of which 11 ticks carry 493, the first at tick 88 (88 * 0.01145 first reaches 1).
    kn::host_set_timer(0x3400, nullptr);
    size_t total = 0;
    int long_ticks = 0;
    int first_long = 0;
    for (int k = 1; k <= 1000; ++k) {
        tick();
        const size_t frames = drain().size() / 2;
        ASSERT_TRUE(frames == 492 || frames == 493) << "tick " << k << ": " << frames;
        total += frames;
        if (frames == 493 && long_ticks++ == 0) first_long = k;
    }
    EXPECT_EQ(total, 492011u);
    EXPECT_EQ(long_ticks, 11);
    EXPECT_EQ(first_long, 88);
}

TEST_F(AudioMix, TheSpeakerAtDivisor1193IsA1000HzSquareOf5000) {
    kn::host_speaker(1193, true);
    const Samples s = mix_frames(44100);
    // 1,193,182 / 1,193 / 44,100 = 0.02268 of a period per frame: frames 0-22 are high,
    // 23-44 low, and frame 45 starts the second period.
    for (size_t f = 0; f < 46; ++f) {
        SCOPED_TRACE(f);
        const int expected = (f <= 22 || f == 45) ? 5000 : -5000;
        EXPECT_EQ(s[2 * f], expected);
        EXPECT_EQ(s[2 * f + 1], expected);
    }
    int rising = 0;
    for (size_t f = 0; f < 44100; ++f) {
        ASSERT_TRUE(s[2 * f] == 5000 || s[2 * f] == -5000) << f;
        ASSERT_EQ(s[2 * f], s[2 * f + 1]) << f;
        if (f > 0 && s[2 * f - 2] < 0 && s[2 * f] > 0) ++rising;
    }
    // One second of a 1,000.15 Hz square.
    EXPECT_GE(rising, 999);
    EXPECT_LE(rising, 1001);
    // Gate off: silence.
    kn::host_speaker(1193, false);
    drain();
    EXPECT_EQ(max_abs(mix_frames(4000)), 0);
}

void music_write(uint8_t reg, uint8_t value) { kn::host_opl_write(reg, value); }
void effects_write(uint8_t reg, uint8_t value) { kn::host_sfx_opl_write(reg, value); }

TEST_F(AudioMix, ANoteOnTheMusicChipIsHeard) {
    EXPECT_EQ(max_abs(mix_frames(2000)), 0);
    key_note(music_write);
    EXPECT_GT(max_abs(mix_frames(4410)), 1000);
}

TEST_F(AudioMix, TheEffectsChipIsMixedTimesTheGainOnceWritten) {
    kn::host_set_sfx_gain(8);
    EXPECT_EQ(max_abs(mix_frames(4000)), 0);
    // The same note on the effects chip at gain 1, then on fresh chips at gain 3.
    kn::host_set_sfx_gain(1);
    key_note(effects_write);
    const Samples once = mix_frames(4410);
    ASSERT_GT(max_abs(once), 1000);
    ASSERT_LT(max_abs(once), 32767 / 3);
    kn::host_reset_audio();
    kn::host_set_sfx_gain(1);
    key_note(effects_write);
    kn::host_set_sfx_gain(3);
    drain();
    const Samples thrice = mix_frames(4410);
    for (size_t i = 0; i < once.size(); ++i) ASSERT_EQ(thrice[i], 3 * once[i]) << i;
    // The sum saturates.
    kn::host_reset_audio();
    key_note(effects_write);
    kn::host_set_sfx_gain(1000);
    drain();
    const Samples loud = mix_frames(4410);
    for (size_t i = 0; i < once.size(); ++i) {
        const long v = 1000L * once[i];
        ASSERT_EQ(loud[i], v > 32767 ? 32767 : v < -32768 ? -32768 : v) << i;
    }
}

TEST_F(AudioMix, AFullStreamDropsTheAudioOfATick) {
    // About 2,422.7 frames (9,690 bytes) a tick at the BIOS rate: ticks add audio until more than
    // 44,100 bytes are queued, then add nothing.
    for (int k = 0; k < 20; ++k) tick();
    const int queued = SDL_GetAudioStreamQueued(stream_);
    EXPECT_GT(queued, 44100);
    EXPECT_LE(queued, 44100 + 9692);
    EXPECT_EQ(queued % 4, 0);
    // Drained, the next tick queues again.
    drain();
    tick();
    const int next = SDL_GetAudioStreamQueued(stream_);
    EXPECT_TRUE(next == 9688 || next == 9692) << next;
}

bool swallow_all(uint16_t, bool&, bool) { return true; }
bool force_off(uint16_t, bool& on, bool) {
    on = false;
    return false;
}
std::vector<std::tuple<int, bool, bool>> g_filter_calls;
bool record_filter(uint16_t divisor, bool& on, bool from_effects) {
    g_filter_calls.emplace_back(divisor, on, from_effects);
    return false;
}

TEST_F(AudioMix, TheSpeakerFilterSeesEachChangeFirst) {
    uint16_t divisor = 1;
    bool gate = true;
    kn::host_speaker(2000, true);
    kn::host_speaker_state(divisor, gate);
    EXPECT_EQ(divisor, 2000);
    EXPECT_TRUE(gate);

    kn::host_set_speaker_filter(swallow_all);
    kn::host_speaker(3000, false);
    kn::host_speaker_state(divisor, gate);
    EXPECT_EQ(divisor, 2000);
    EXPECT_TRUE(gate);

    kn::host_set_speaker_filter(force_off);
    kn::host_speaker(4000, true);
    kn::host_speaker_state(divisor, gate);
    EXPECT_EQ(divisor, 4000);
    EXPECT_FALSE(gate);

    g_filter_calls.clear();
    kn::host_set_speaker_filter(record_filter);
    kn::host_speaker(100, true);
    const bool previous = kn::host_speaker_effects(true);
    kn::host_speaker(200, false);
    kn::host_speaker_effects(previous);
    EXPECT_EQ(g_filter_calls, (std::vector<std::tuple<int, bool, bool>>{{100, true, false}, {200, false, true}}));
}

// ---- The saved machine state.

constexpr size_t CHIP = sizeof(opl3_chip);
constexpr size_t STATE_SIZE = CHIP + 7;

size_t channel_field(int channel, size_t field) {
    return offsetof(opl3_chip, channel) + static_cast<size_t>(channel) * sizeof(opl3_channel) + field;
}
size_t slot_field(int slot, size_t field) {
    return offsetof(opl3_chip, slot) + static_cast<size_t>(slot) * sizeof(opl3_slot) + field;
}
uint64_t get64(const std::vector<uint8_t>& s, size_t at) {
    uint64_t v;
    std::memcpy(&v, s.data() + at, 8);
    return v;
}
void put64(std::vector<uint8_t>& s, size_t at, uint64_t v) { std::memcpy(s.data() + at, &v, 8); }

TEST_F(AudioMix, AStateSavedMidNoteReplaysTheSameSoundOnAnotherChip) {
    key_note(music_write);
    mix_frames(3000);
    kn::host_speaker(1193, false);
    kn::host_set_timer(0x3400, nullptr);
    const std::vector<uint8_t> state = kn::host_machine_save();
    ASSERT_EQ(state.size(), STATE_SIZE);
    // Pointers are kept as offsets into the state plus one: small numbers, never addresses.
    EXPECT_EQ(get64(state, channel_field(0, offsetof(opl3_channel, chip))), 1u);
    EXPECT_EQ(get64(state, slot_field(5, offsetof(opl3_slot, chip))), 1u);
    EXPECT_EQ(get64(state, channel_field(0, offsetof(opl3_channel, slots))),
              offsetof(opl3_chip, slot) + 1);
    // The tail: speaker divisor 1,193 (04A9h), gate 0, PIT divisor 3400h.
    const std::vector<uint8_t> tail(state.end() - 7, state.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0xA9, 0x04, 0x00, 0x00, 0x34, 0x00, 0x00}));

    drain();
    const Samples original = mix_frames(1000);
    ASSERT_GT(max_abs(original), 1000);

    // New chips at new addresses (the old ones are freed), then the saved state.
    kn::host_reset_audio();
    kn::host_set_timer(0, nullptr);
    kn::host_machine_load(state);
    uint16_t divisor = 0;
    bool gate = true;
    kn::host_speaker_state(divisor, gate);
    EXPECT_EQ(divisor, 1193);
    EXPECT_FALSE(gate);
    EXPECT_EQ(kn::host_machine_save(), state) << "the loaded state saves back unchanged";
    drain();
    const Samples replayed = mix_frames(1000);
    EXPECT_EQ(replayed, original);
}

TEST_F(AudioMix, ADamagedStateChangesNothing) {
    key_note(music_write);
    mix_frames(1000);
    kn::host_speaker(500, true);
    const std::vector<uint8_t> good = kn::host_machine_save();
    // The machine moves on to something else before the load is tried.
    kn::host_reset_audio();
    kn::host_opl_write(0xA0, 0x10);
    kn::host_speaker(700, false);
    const std::vector<uint8_t> before = kn::host_machine_save();
    ASSERT_NE(before, good);

    const size_t slots0 = channel_field(0, offsetof(opl3_channel, slots));
    const struct {
        const char* name;
        size_t at;     // a 64-bit field to replace, or SIZE_MAX for a length change
        uint64_t value;
        size_t length;
    } cases[] = {
        {"one byte short", SIZE_MAX, 0, STATE_SIZE - 1},
        {"one byte long", SIZE_MAX, 0, STATE_SIZE + 1},
        {"empty", SIZE_MAX, 0, 0},
        {"a slot pointer one byte into its record", slots0, offsetof(opl3_chip, slot) + 2, STATE_SIZE},
        {"a slot pointer at a channel record", slots0, offsetof(opl3_chip, channel) + sizeof(opl3_channel) + 1, STATE_SIZE},
        {"a channel's partner inside a record", channel_field(1, offsetof(opl3_channel, pair)), 9, STATE_SIZE},
        {"a chip pointer not at the start", channel_field(2, offsetof(opl3_channel, chip)), 2, STATE_SIZE},
        {"an operator's input past the end", slot_field(3, offsetof(opl3_slot, mod)), CHIP + 1, STATE_SIZE},
        {"an operator's input at its envelope", slot_field(3, offsetof(opl3_slot, mod)), slot_field(3, offsetof(opl3_slot, eg_out)) + 1, STATE_SIZE},
        {"a tremolo input at a register", slot_field(4, offsetof(opl3_slot, trem)), slot_field(4, offsetof(opl3_slot, reg_tl)) + 1, STATE_SIZE},
        {"a channel output set to null", channel_field(0, offsetof(opl3_channel, out)), 0, STATE_SIZE},
        {"an operator's channel set to null", slot_field(0, offsetof(opl3_slot, channel)), 0, STATE_SIZE},
        {"an absolute address", slot_field(0, offsetof(opl3_slot, chip)), 0x7f0000001000ull, STATE_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        bad.resize(c.length);
        if (c.at != SIZE_MAX) put64(bad, c.at, c.value);
        EXPECT_FALSE(kn::host_machine_state_valid(bad));
        kn::host_machine_load(bad);
        EXPECT_EQ(kn::host_machine_save(), before);
    }
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } indices[] = {
        {"write-buffer cursor", offsetof(opl3_chip, writebuf_cur), OPL_WRITEBUF_SIZE},
        {"write-buffer end", offsetof(opl3_chip, writebuf_last), 0x80000000u},
    };
    for (const auto& c : indices) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        EXPECT_FALSE(kn::host_machine_state_valid(bad));
        kn::host_machine_load(bad);
        EXPECT_EQ(kn::host_machine_save(), before);
    }
    // The untouched state loads.
    EXPECT_TRUE(kn::host_machine_state_valid(good));
    kn::host_machine_load(good);
    EXPECT_EQ(kn::host_machine_save(), good);
}

TEST_F(AudioMix, AStoredPitDivisorOutOfRangeIsClamped) {
    const struct {
        uint32_t stored;
        uint32_t loaded;
    } cases[] = {{0, 1}, {70000, 65536}, {0xFFFFFFFFu, 65536}, {5041, 5041}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<uint8_t> state = kn::host_machine_save();
        std::memcpy(state.data() + CHIP + 3, &c.stored, 4);
        state[CHIP + 2] = 0x80;  // any non-zero gate is on
        kn::host_machine_load(state);
        const std::vector<uint8_t> after = kn::host_machine_save();
        uint32_t d;
        std::memcpy(&d, after.data() + CHIP + 3, 4);
        EXPECT_EQ(d, c.loaded);
        EXPECT_EQ(after[CHIP + 2], 1);
    }
}

// A note on channel 0 of a chip whose carrier releases at `release` (15 fastest), on the effect
// engine's rate; the effects chip is mixed at gain 8.
using ChipWrite = void (*)(uint8_t, uint8_t);
void sfx_write(uint8_t reg, uint8_t value) { kn::host_sfx_opl_write(reg, value); }
void chip_key_on(int release, ChipWrite write = sfx_write) {
    kn::host_set_sfx_gain(8);
    kn::host_set_timer(0x3400, nullptr);
    const uint8_t regs[][2] = {{0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x00},
                               {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x0F}, {0x83, static_cast<uint8_t>(release)},
                               {0xC0, 0x00}, {0xA0, 0x93}, {0xB0, 0x36}};
    for (const auto& r : regs) write(r[0], r[1]);
}
void effects_key_on(int release) { chip_key_on(release); }

// Without the idle skip a released chip still gives +-1 (the effects chip's gain makes it +-8).
TEST_F(AudioMix, AReleasedChipFallsExactlySilentAndANewNoteSoundsAgain) {
    const struct {
        const char* name;
        ChipWrite write;
    } chips[] = {{"music", music_write}, {"effects", sfx_write}};
    for (const auto& chip : chips) {
        SCOPED_TRACE(chip.name);
        kn::host_reset_audio();
        chip_key_on(15, chip.write);
        EXPECT_GT(max_abs(mix_frames(4410)), 1000);
        chip.write(0xB0, 0x16);
        // The fastest release is over within a few milliseconds; after it, exact zeros.
        const Samples after = mix_frames(8820);
        EXPECT_EQ(max_abs(after, 2 * 2205), 0);
        EXPECT_EQ(max_abs(mix_frames(4410)), 0);
        // A write that keys nothing on leaves it silent; a key-on brings the chip back.
        chip.write(0x20, 0x22);
        EXPECT_EQ(max_abs(mix_frames(2205)), 0);
        chip.write(0xB0, 0x36);
        EXPECT_GT(max_abs(mix_frames(4410)), 1000);
        chip.write(0xB0, 0x16);
        mix_frames(8820);
    }
}

TEST_F(AudioMix, AnEffectsNoteStillReleasingIsMixed) {
    effects_key_on(1);  // a release of seconds
    mix_frames(2205);
    kn::host_sfx_opl_write(0xB0, 0x16);
    EXPECT_GT(max_abs(mix_frames(4410)), 1000);
}

}  // namespace
