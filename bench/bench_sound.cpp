// The host's per-tick audio at the game's timer rates, one emulated second per iteration, beside
// the OPL3 emulation generating the same frames on its own.
//
// An iteration is one emulated second (the whole ticks that fit in it, 98.9% of a second or more),
// so its time reads as a share of one core: 10 ms is 1%. "frames/s" counts the output frames made per second of CPU time.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "kit/opl.h"

namespace {

constexpr double kPit = 1193182.0;
constexpr int kRate = 44100;

// The timer rates the game runs at: the BIOS's 18.2 Hz, the title music's timer (0x3400) and the
// sound-effect engine's (5041).
void game_timer_rates(benchmark::internal::Benchmark* b) {
    b->ArgName("divisor")->Arg(65536)->Arg(0x3400)->Arg(5041)->Unit(benchmark::kMillisecond);
}

// The ticks that make one emulated second at this divisor (rounded down) and the time they span.
int ticks_per_second(uint32_t divisor) { return static_cast<int>(kPit / divisor); }
double emulated_seconds(uint32_t divisor) { return ticks_per_second(divisor) * divisor / kPit; }

void report(benchmark::State& state, int64_t frames_per_iteration) {
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames_per_iteration),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The OPL3 emulation alone: the music chip's frames of each tick, made the way the mixer makes
// them (the same carry, chunks of at most 512 frames), into a buffer nobody reads.
void BM_OplEmulationAlone(benchmark::State& state) {
    const uint32_t divisor = static_cast<uint32_t>(state.range(0));
    static opl3_chip chip;
    OPL3_Reset(&chip, kRate);
    for (const kit::OplWrite& w : kit::opl_chord()) OPL3_WriteReg(&chip, w.reg, w.value);
    int16_t buffer[512 * 2];
    double carry = 0.0;
    int64_t frames_made = 0;
    const int ticks = ticks_per_second(divisor);
    for (auto _ : state) {
        for (int t = 0; t < ticks; ++t) {
            const double frames = divisor * static_cast<double>(kRate) / kPit + carry;
            const double whole = std::floor(frames);
            carry = frames - whole;
            for (int remaining = static_cast<int>(whole); remaining > 0;) {
                const int chunk = std::min(remaining, 512);
                OPL3_GenerateStream(&chip, buffer, static_cast<Bit32u>(chunk));
                benchmark::DoNotOptimize(buffer);
                remaining -= chunk;
                frames_made += chunk;
            }
        }
    }
    report(state, frames_made / std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_OplEmulationAlone)->Apply(game_timer_rates);

enum class Devices { music, music_effects, music_effects_speaker };

// The host's mixer into a stream not bound to a device. The stream is emptied after every tick
// (a device's thread drains it in the game) so that the queue limit never drops a tick's audio.
void mixer_seconds(benchmark::State& state, Devices devices) {
    const uint32_t divisor = static_cast<uint32_t>(state.range(0));
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, kRate};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    if (!stream) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    kn::host_set_audio_stream(stream);
    kn::host_reset_audio();
    kn::host_set_sfx_gain(1);
    kn::host_set_speaker_filter(nullptr);
    for (const kit::OplWrite& w : kit::opl_chord()) kn::host_opl_write(w.reg, w.value);
    if (devices != Devices::music) {
        for (const kit::OplWrite& w : kit::opl_chord(5)) kn::host_sfx_opl_write(w.reg, w.value);
    }
    kn::host_speaker(1193, devices == Devices::music_effects_speaker);  // about 1 kHz

    const int ticks = ticks_per_second(divisor);
    for (auto _ : state) {
        for (int t = 0; t < ticks; ++t) {
            kn::audio_tick(divisor);
            SDL_ClearAudioStream(stream);
        }
    }
    report(state, static_cast<int64_t>(std::floor(emulated_seconds(divisor) * kRate)));

    kn::host_set_audio_stream(nullptr);
    SDL_DestroyAudioStream(stream);
    kn::host_reset_audio();
}

// The music chip only; the effects chip exists but was never written, so it must cost nothing.
void BM_MixerMusic(benchmark::State& state) { mixer_seconds(state, Devices::music); }
BENCHMARK(BM_MixerMusic)->Apply(game_timer_rates);

void BM_MixerMusicEffects(benchmark::State& state) { mixer_seconds(state, Devices::music_effects); }
BENCHMARK(BM_MixerMusicEffects)->Apply(game_timer_rates);

void BM_MixerMusicEffectsSpeaker(benchmark::State& state) {
    mixer_seconds(state, Devices::music_effects_speaker);
}
BENCHMARK(BM_MixerMusicEffectsSpeaker)->Apply(game_timer_rates);

}  // namespace
