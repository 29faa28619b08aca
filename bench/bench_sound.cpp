// The host's per-tick audio at the game's timer rates, one emulated second per iteration, beside
// the OPL3 emulation generating the same frames on its own.
//
// An iteration is one emulated second (the whole ticks that fit in it, 98.9% of a second or more),
// so its time reads as a share of one core: 10 ms is 1%. "frames/s" counts the output frames made
// per second of CPU time. BM_MixerOverhead runs the two side by side, a second of each in turn,
// and reports what the mixer adds to the emulation's own cost ("overhead%"); taking turns keeps
// the figure steady on a machine whose load changes. BM_MixerMusicRunner plays the FM effects
// runner (the Engine's loop and gunfire) on the effects chip beside the music, and
// BM_MixerMusicRunnerEnded the same once every effect has ended; "runner%" is the runner's and
// synthesiser's CPU time over the audio's.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "enhanced/sfx_fm_install.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "kit/kit.h"
#include "kit/opl.h"
#include "kit/sound.h"
#include "machine/addresses.h"
#include "sound/sfx_fm.h"

namespace {

constexpr double PIT = 1193182.0;
constexpr int RATE = 44100;

// The timer rates the game runs at: the BIOS's 18.2 Hz, the title music's timer (0x3400) and the
// sound-effect engine's (5041).
void game_timer_rates(benchmark::internal::Benchmark* b) {
    b->ArgName("divisor")->Arg(65536)->Arg(0x3400)->Arg(5041)->Unit(benchmark::kMillisecond);
}

// The ticks that make one emulated second at this divisor (rounded down) and the frames they carry.
int ticks_per_second(uint32_t divisor) { return static_cast<int>(PIT / divisor); }
int64_t frames_per_second(uint32_t divisor) {
    return static_cast<int64_t>(ticks_per_second(divisor) * static_cast<double>(divisor) * RATE / PIT);
}

void report(benchmark::State& state, uint32_t divisor) {
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames_per_second(divisor)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

double thread_seconds();

// The chips the mixer plays: the music chip a chord, the effects chip another.
enum class Devices { music, music_effects, music_effects_speaker };
int chips_of(Devices devices) { return devices == Devices::music ? 1 : 2; }

// The OPL3 emulation alone: the frames of each tick from one or two chips, made the way the mixer
// makes them (the same carry, chunks of at most 512 frames), into buffers nobody reads.
class OplAlone {
public:
    explicit OplAlone(int chips) : chips_(chips) {
        for (int c = 0; c < 2; ++c) {
            OPL3_Reset(&chip_[c], RATE);
            for (const kit::OplWrite& w : kit::opl_chord(c == 0 ? 0 : 5)) OPL3_WriteReg(&chip_[c], w.reg, w.value);
        }
    }
    void second(uint32_t divisor) {
        for (int t = ticks_per_second(divisor); t > 0; --t) {
            const double frames = divisor * static_cast<double>(RATE) / PIT + carry_;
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
        const SDL_AudioSpec wanted{SDL_AUDIO_S16LE, 2, RATE};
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
    // A second with the FM effects runner's tick before each tick's audio; `event` is called
    // with the tick's number first. The CPU time of the runner (events, runs, synthesiser and
    // its register writes) and of the audio are summed apart.
    void second_with_runner(uint32_t divisor, void (*event)(int tick)) {
        for (int t = 0; t < ticks_per_second(divisor); ++t) {
            const double t0 = thread_seconds();
            if (event) event(t);
            kn::sfx_adlib_on_tick();
            const double t1 = thread_seconds();
            kn::audio_tick(divisor);
            SDL_ClearAudioStream(stream_);
            runner_seconds += t1 - t0;
            audio_seconds += thread_seconds() - t1;
        }
    }
    // With every effect ended the runner no longer changes the chip: a second of its ticks, then
    // a second of audio, each timed whole.
    void second_runner_then_audio(uint32_t divisor) {
        const double t0 = thread_seconds();
        for (int t = ticks_per_second(divisor); t > 0; --t) kn::sfx_adlib_on_tick();
        const double t1 = thread_seconds();
        second(divisor);
        runner_seconds += t1 - t0;
        audio_seconds += thread_seconds() - t1;
    }
    double runner_seconds = 0.0;
    double audio_seconds = 0.0;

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

// ---- The FM effects: the runner and the synthesiser on the effects chip beside the music.
// The game's effect programs as the tests plant them: effect i at 4000h + 40h x i, one note a
// quarter of the tempo long; the Engine (6) loops for ever, changing note every 4 ticks.
void runner_ready() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        kn::sfx_adlib_install();
    }
    kit::sound_memory_clear();
    kit::sfx_engine_ready(16);
    for (int i = 0; i < 13; ++i) {
        const uint16_t at = static_cast<uint16_t>(kit::SFX_PROGRAM_AT + 0x40 * i);
        kit::plant_ds_word(static_cast<uint16_t>(kn::ds_sfx_programs.off + 2 * i), at);
        const uint8_t note = static_cast<uint8_t>(i % 12 + 1);
        if (i == kn::SFX_ENGINE) {
            kit::plant_ds(at, {0x0D, 0x00, 0x01, 0x02, 0x05, 0x02, 0x8D, 0x06});
        } else {
            kit::plant_ds(at, {0x0D, 0x00, note, 0x01, static_cast<uint8_t>(note + 0x10), 0x01, 0x0F, 0x00});
        }
    }
    for (kn::SfxRun& run : kn::sfx_runs) run = kn::SfxRun{};
    kn::sfx_adlib_reset();
    kn::sfx_synth.reset();
    kn::host_set_sfx_gain(8);
    kn::host_set_speaker_filter(kn::sfx_adlib_speaker_filter);
}

// The Engine runs all the time; the twin .50s fire every 12 ticks (about 20 shots a second),
// the M60 every 30, and bullets land and hit things in between.
void engine_and_shots(int tick) {
    if (tick == 0) kn::sfx_play(kn::SFX_ENGINE);
    if (tick % 12 == 0) kn::sfx_play(1);
    if (tick % 30 == 5) kn::sfx_play(2);
    if (tick % 24 == 9) kn::host_object_hit(static_cast<uint8_t>(1 + tick % 50), 0);
    if (tick % 80 == 40) kn::host_shot_landed(0, 0, 2);
}

// Music on the music chip, the runner playing the Engine's loop and shots on the effects chip.
void BM_MixerMusicRunner(benchmark::State& state) {
    const uint32_t divisor = static_cast<uint32_t>(state.range(0));
    Mixer mixer(Devices::music);
    if (!mixer.ready()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    runner_ready();
    for (auto _ : state) mixer.second_with_runner(divisor, engine_and_shots);
    report(state, divisor);
    // What the runner adds to the mix of the two chips.
    state.counters["runner%"] = 100.0 * mixer.runner_seconds / mixer.audio_seconds;
    for (kn::SfxRun& run : kn::sfx_runs) run = kn::SfxRun{};
    kn::host_set_speaker_filter(nullptr);
}
BENCHMARK(BM_MixerMusicRunner)->ArgName("divisor")->Arg(5041)->Unit(benchmark::kMillisecond);

// The same once every effect has ended and its notes have died away: the runner still ticks,
// the effects chip is left out of the mix.
void BM_MixerMusicRunnerEnded(benchmark::State& state) {
    const uint32_t divisor = static_cast<uint32_t>(state.range(0));
    Mixer mixer(Devices::music);
    if (!mixer.ready()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    runner_ready();
    kn::sfx_play(1);
    kn::host_shot_landed(0, 0, 3);
    // The runs end within a second; the slowest release (rate 4, the mortar impact's) takes
    // about five more to die away.
    for (int s = 0; s < 10; ++s) mixer.second_with_runner(divisor, nullptr);
    mixer.runner_seconds = mixer.audio_seconds = 0.0;
    for (auto _ : state) mixer.second_runner_then_audio(divisor);
    report(state, divisor);
    // What the idle runner adds to the mix of the music chip alone.
    state.counters["runner%"] = 100.0 * mixer.runner_seconds / mixer.audio_seconds;
    kn::host_set_speaker_filter(nullptr);
}
BENCHMARK(BM_MixerMusicRunnerEnded)->ArgName("divisor")->Arg(5041)->Unit(benchmark::kMillisecond);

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
