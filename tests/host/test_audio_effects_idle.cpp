// The mixer and an idle effects chip: once every operator of the effects chip is keyed off and
// fully attenuated the chip is left out of the mix until its next register write.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/host.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"

namespace {

using Samples = std::vector<int16_t>;

int g_ticks = 0;
void count_tick() { ++g_ticks; }

class EffectsIdle : public ::testing::Test {
protected:
    void SetUp() override {
        const SDL_AudioSpec wanted{SDL_AUDIO_S16LE, 2, 44100};
        stream_ = SDL_CreateAudioStream(&wanted, &wanted);
        ASSERT_NE(stream_, nullptr) << SDL_GetError();
        kn::host_set_audio_stream(stream_);
        kn::host_reset_audio();
        kn::host_set_sfx_gain(8);
        kn::host_set_speaker_filter(nullptr);
        kn::host_set_tick_observer(count_tick);
        kn::host_set_timer(0x3400, nullptr);
        kn::host_reset_clock();
    }
    void TearDown() override {
        kn::host_set_audio_stream(nullptr);
        kn::host_set_tick_observer(nullptr);
        kn::host_set_timer(0, nullptr);
        kn::host_set_sfx_gain(1);
        SDL_DestroyAudioStream(stream_);
    }
    // Mixes whole ticks until at least `frames` frames came out; returns exactly that many.
    Samples mix_frames(size_t frames) {
        Samples out;
        while (out.size() < frames * 2) {
            const int before = g_ticks;
            while (g_ticks == before) {
                clock_.advance(100000);
                kn::host_pump();
            }
            const int bytes = SDL_GetAudioStreamAvailable(stream_);
            Samples more(static_cast<size_t>(bytes) / 2);
            if (bytes > 0) SDL_GetAudioStreamData(stream_, more.data(), bytes);
            out.insert(out.end(), more.begin(), more.end());
        }
        out.resize(frames * 2);
        return out;
    }

    kit::VirtualClock clock_;
    SDL_AudioStream* stream_ = nullptr;
};

int max_abs(const Samples& s, size_t from = 0) {
    int m = 0;
    for (size_t i = from; i < s.size(); ++i) m = std::max(m, std::abs(static_cast<int>(s[i])));
    return m;
}

// A note on channel 0 of the effects chip whose carrier releases at `release` (15 fastest).
void key_on(int release) {
    const uint8_t regs[][2] = {{0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x00},
                               {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x0F}, {0x83, static_cast<uint8_t>(release)},
                               {0xC0, 0x00}, {0xA0, 0x93}, {0xB0, 0x36}};
    for (const auto& r : regs) kn::host_sfx_opl_write(r[0], r[1]);
}
void key_off() { kn::host_sfx_opl_write(0xB0, 0x16); }

TEST_F(EffectsIdle, AReleasedChipFallsExactlySilentAndANewNoteSoundsAgain) {
    key_on(15);
    EXPECT_GT(max_abs(mix_frames(4410)), 1000);
    key_off();
    // The fastest release is over within a few milliseconds; after it, exact zeros.
    const Samples after = mix_frames(8820);
    EXPECT_EQ(max_abs(after, 2 * 2205), 0);
    EXPECT_EQ(max_abs(mix_frames(4410)), 0);
    // A write that keys nothing on leaves it silent; a key-on brings the chip back.
    kn::host_sfx_opl_write(0x20, 0x22);
    EXPECT_EQ(max_abs(mix_frames(2205)), 0);
    kn::host_sfx_opl_write(0xB0, 0x36);
    EXPECT_GT(max_abs(mix_frames(4410)), 1000);
}

TEST_F(EffectsIdle, ANoteStillReleasingIsMixed) {
    key_on(1);  // a release of seconds
    mix_frames(2205);
    key_off();
    EXPECT_GT(max_abs(mix_frames(4410)), 1000);
}

}  // namespace
