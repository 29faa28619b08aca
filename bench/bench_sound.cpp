// The host's per-tick audio at the game's timer rates, one emulated second per iteration, beside
// the OPL3 emulation generating the same frames on its own.
//
// An iteration is one emulated second (the whole ticks that fit in it, 98.9% of a second or more),
// so its time reads as a share of one core: 10 ms is 1%. "frames/s" counts the output frames made
// per second of CPU time. BM_MixerOverhead runs the two side by side, a second of each in turn,
// and reports what the mixer adds to the emulation's own cost ("overhead%"); taking turns keeps
// the figure steady on a machine whose load changes.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The ticks that make one emulated second at this divisor (rounded down) and the frames they carry.
int ticks_per_second(uint32_t divisor) { return static_cast<int>(kPit / divisor); }
int64_t frames_per_second(uint32_t divisor) {
    return static_cast<int64_t>(ticks_per_second(divisor) * static_cast<double>(divisor) * kRate / kPit);
}

void report(benchmark::State& state, uint32_t divisor) {
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames_per_second(divisor)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The chips the mixer plays: the music chip a chord, the effects chip another.
enum class Devices { music, music_effects, music_effects_speaker };
int chips_of(Devices devices) { return devices == Devices::music ? 1 : 2; }

// The OPL3 emulation alone: the frames of each tick from one or two chips, made the way the mixer
// makes them (the same carry, chunks of at most 512 frames), into buffers nobody reads.
class OplAlone {
public:
    explicit OplAlone(int chips) : chips_(chips) {
        for (int c = 0; c < 2; ++c) {
            OPL3_Reset(&chip_[c], kRate);
            for (const kit::OplWrite& w : kit::opl_chord(c == 0 ? 0 : 5)) OPL3_WriteReg(&chip_[c], w.reg, w.value);
        }
    }
    void second(uint32_t divisor) {
        for (int t = ticks_per_second(divisor); t > 0; --t) {
            const double frames = divisor * static_cast<double>(kRate) / kPit + carry_;
            const double whole = std::floor(frames);
            carry_ = frames - whole;
            for (int remaining = static_cast<int>(whole); remaining > 0;) {
                const int chunk = std::min(remaining, 512);
                for (int c = 0; c < chips_; ++c) {
                    OPL3_GenerateStream(&chip_[c], buffer_[c], static_cast<Bit32u>(chunk));
                    benchmark::DoNotOptimize(buffer_[c]);
                }
                remaining -= chunk;
            }
        }
    }

private:
    int chips_;
    opl3_chip chip_[2];
    int16_t buffer_[2][512 * 2];
    double carry_ = 0.0;
};

// The host's mixer into a stream not bound to a device. The stream is emptied after every tick
// (a device's thread drains it in the game) so that the queue limit never drops a tick's audio.
class Mixer {
public:
    explicit Mixer(Devices devices) {
        const SDL_AudioSpec wanted{SDL_AUDIO_S16LE, 2, kRate};
        stream_ = SDL_CreateAudioStream(&wanted, &wanted);
        if (!stream_) return;
        kn::host_set_audio_stream(stream_);
        kn::host_reset_audio();
        kn::host_set_sfx_gain(1);
        kn::host_set_speaker_filter(nullptr);
        for (const kit::OplWrite& w : kit::opl_chord(0)) kn::host_opl_write(w.reg, w.value);
        if (chips_of(devices) == 2) {
            for (const kit::OplWrite& w : kit::opl_chord(5)) kn::host_sfx_opl_write(w.reg, w.value);
        }
        kn::host_speaker(1193, devices == Devices::music_effects_speaker);  // about 1 kHz
    }
    ~Mixer() {
        kn::host_set_audio_stream(nullptr);
        if (stream_) SDL_DestroyAudioStream(stream_);
        kn::host_reset_audio();
    }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    bool ready() const { return stream_ != nullptr; }
    void second(uint32_t divisor) {
        for (int t = ticks_per_second(divisor); t > 0; --t) {
            kn::audio_tick(divisor);
            SDL_ClearAudioStream(stream_);
        }
    }

private:
    SDL_AudioStream* stream_ = nullptr;
};

void BM_OplOneChip(benchmark::State& state) {
    const uint32_t divisor = static_cast<uint32_t>(state.range(0));
    static OplAlone opl(1);
    for (auto _ : state) opl.second(divisor);
    report(state, divisor);
}
BENCHMARK(BM_OplOneChip)->Apply(game_timer_rates);

void BM_OplTwoChips(benchmark::State& state) {
    const uint32_t divisor = static_cast<uint32_t>(state.range(0));
    static OplAlone opl(2);
    for (auto _ : state) opl.second(divisor);
    report(state, divisor);
}
BENCHMARK(BM_OplTwoChips)->Apply(game_timer_rates);

void mixer_seconds(benchmark::State& state, Devices devices) {
    const uint32_t divisor = static_cast<uint32_t>(state.range(0));
    Mixer mixer(devices);
    if (!mixer.ready()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) mixer.second(divisor);
    report(state, divisor);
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

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A second of the mixer and a second of the emulation alone (with as many chips) in turn, the
// order swapped every iteration; "overhead%" is the mixer's CPU time over the emulation's, less 100.
void BM_MixerOverhead(benchmark::State& state, Devices devices) {
    const uint32_t divisor = static_cast<uint32_t>(state.range(0));
    Mixer mixer(devices);
    if (!mixer.ready()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    static OplAlone* alone[3] = {};
    OplAlone*& opl = alone[chips_of(devices)];
    if (!opl) opl = new OplAlone(chips_of(devices));
    double in_mixer = 0.0, in_opl = 0.0;
    bool mixer_first = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool run_mixer = (turn == 0) == mixer_first;
            const double t0 = thread_seconds();
            if (run_mixer)
                mixer.second(divisor);
            else
                opl->second(divisor);
            (run_mixer ? in_mixer : in_opl) += thread_seconds() - t0;
        }
        mixer_first = !mixer_first;
    }
    if (in_opl > 0.0) state.counters["overhead%"] = 100.0 * (in_mixer / in_opl - 1.0);
}
BENCHMARK_CAPTURE(BM_MixerOverhead, music, Devices::music)->Apply(game_timer_rates);
BENCHMARK_CAPTURE(BM_MixerOverhead, music_effects, Devices::music_effects)->Apply(game_timer_rates);
BENCHMARK_CAPTURE(BM_MixerOverhead, music_effects_speaker, Devices::music_effects_speaker)
    ->Apply(game_timer_rates);

}  // namespace
