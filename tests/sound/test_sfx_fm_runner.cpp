// The FM effects runner: runs started by the game's effects and events, stepped with the engine's
// state swapped into the data segment, the speaker filter, the reset, and the sound it makes.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "enhanced/sfx_fm_install.h"
#include "host/host.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/sound.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "sound/sfx_engine.h"
#include "sound/sfx_fm.h"
#include "sound/speaker_port.h"

namespace {

namespace fs = std::filesystem;

// The effects chip's writes as the host's tap sees them.
std::vector<std::pair<int, int>> g_fm;
void tap(int chip, uint8_t reg, uint8_t value) {
    if (chip == 1) g_fm.emplace_back(reg, value);
}

// What the install left: the bank, the effects chip's writes and the host's hooks.
kn::SfxBank g_installed_bank;
std::vector<std::pair<int, int>> g_install_writes;
kn::TickObserver g_install_tick_observer = nullptr;
kn::SpeakerFilter g_install_filter = nullptr;
int g_install_gain = 0;

// The game's programs for this test: effect i at 4000h + 40h x i, one note (note i mod 12 + 1,
// a quarter of the tempo) with legato, then the end. The Engine (6) loops for ever.
uint16_t program_at(int i) { return static_cast<uint16_t>(kit::SFX_PROGRAM_AT + 0x40 * i); }

void plant_programs() {
    for (int i = 0; i < 13; ++i) {
        kit::plant_ds_word(static_cast<uint16_t>(kn::ds_sfx_programs.off + 2 * i), program_at(i));
        const uint8_t note = static_cast<uint8_t>(i % 12 + 1);
        if (i == kn::SFX_ENGINE) {
            kit::plant_ds(program_at(i), {0x0D, 0x00, note, 0x02, 0x8D, 0x04});
        } else {
            kit::plant_ds(program_at(i), {0x0D, 0x00, note, 0x02, 0x0F, 0x00});
        }
    }
}

// The runner as the enhancements' install leaves it, installed once per test program with a
// sfx.ini of its own in a preferences folder of its own.
void install_once() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    const fs::path home = kit::temp_dir("sfx-prefs");
    const kit::ScopedEnv prefs("XDG_DATA_HOME", home.string());  // for the install alone
    fs::create_directories(home / "Kestrun");
    kit::write_text(home / "Kestrun" / "sfx.ini", "[21]\nvolume = 55\njitter = 7\n");
    g_fm.clear();
    kn::host_set_opl_tap(tap);
    kn::host_set_sfx_gain(1);
    kn::sfx_adlib_install();
    g_installed_bank = kn::sfx_synth.bank;
    g_install_writes = g_fm;
    g_install_tick_observer = kn::host_tick_observer();
    g_install_filter = kn::host_speaker_filter();
    g_install_gain = kn::host_sfx_gain();
}

class SfxRunner : public ::testing::Test {
protected:
    void SetUp() override {
        install_once();
        kit::sound_memory_clear();
        kit::sfx_engine_ready(8);
        plant_programs();
        for (kn::SfxRun& run : kn::sfx_runs) run = kn::SfxRun{};
        kn::sfx_adlib_reset();
        kn::sfx_synth.bank = g_installed_bank;
        kn::sfx_synth.reset();
        kn::host_set_speaker_filter(kn::sfx_adlib_speaker_filter);
        kn::host_set_opl_tap(tap);
        kn::host_speaker(0, false);
        g_fm.clear();
    }
    // The observers stay registered for the whole program; without runs, a tick observer or the
    // filter they do nothing to other tests.
    void TearDown() override {
        for (kn::SfxRun& run : kn::sfx_runs) run = kn::SfxRun{};
        kn::host_set_opl_tap(nullptr);
        kn::host_set_tick_observer(nullptr);
        kn::host_set_speaker_filter(nullptr);
    }

    // One PIT tick as the host delivers it: the game's effect routine (its speaker changes marked
    // as the effects'), then the runner's tick observer.
    void tick(bool live_engine = true) {
        if (live_engine) {
            const bool was = kn::host_speaker_effects(true);
            kn::sfx_timer_tick();
            kn::host_speaker_effects(was);
        }
        kn::sfx_adlib_on_tick();
    }
    static bool host_gate() {
        uint16_t divisor = 0;
        bool gate = false;
        kn::host_speaker_state(divisor, gate);
        return gate;
    }
    static uint16_t run_word(int e, uint16_t ds_off) {
        const kn::SfxEngineState& s = kn::sfx_runs[e].state;
        const uint16_t at = static_cast<uint16_t>(ds_off - kn::ds_sfx_state.off);
        return static_cast<uint16_t>(s.bytes[at] | s.bytes[at + 1] << 8);
    }
    static std::vector<int> running() {
        std::vector<int> r;
        for (int e = 0; e < kn::SFX_EFFECTS; ++e) {
            if (kn::sfx_runs[e].running) r.push_back(e);
        }
        return r;
    }
};

TEST_F(SfxRunner, InstallReadsSfxIniAndRegistersItsHooks) {
    kn::SfxBank expected;
    kn::sfx_bank_defaults(expected);
    expected.patch[21].volume = 55;
    expected.patch[21].jitter = 7;
    EXPECT_TRUE(g_installed_bank == expected);
    EXPECT_TRUE(kn::sfx_adlib_installed);
    EXPECT_EQ(g_install_gain, 8);
    EXPECT_EQ(g_install_tick_observer, &kn::sfx_adlib_on_tick);
    EXPECT_EQ(g_install_filter, &kn::sfx_adlib_speaker_filter);
    // The install reset the chip: 01h, 08h, BDh, B0h-B8h, then 40h-55h.
    ASSERT_EQ(g_install_writes.size(), 3u + 9u + 22u);
    EXPECT_EQ(g_install_writes[0], (std::pair<int, int>{0x01, 0x20}));
    EXPECT_EQ(g_install_writes[33], (std::pair<int, int>{0x55, 63}));
    // The observers: each event starts its effect.
    kn::host_sfx_play(program_at(2));
    kn::host_shot_landed(0, 0, 3);
    kn::host_object_hit(17, 0);  // a bridge
    EXPECT_EQ(running(), (std::vector<int>{2, 16, 24}));
    kn::host_target_destroyed(1, 0);
    kn::host_shell_fired(5);
    EXPECT_EQ(kn::sfx_pending_shell, 18);
    EXPECT_EQ(running(), (std::vector<int>{2, 8, 16, 24}));
}

TEST_F(SfxRunner, ARunPlaysItsNotesOnTheSynthesiserAndNeverOnTheSpeaker) {
    kn::sfx_play(2);
    EXPECT_EQ(running(), std::vector<int>{2});
    EXPECT_EQ(run_word(2, kn::ds_sfx_data.off), program_at(2));
    EXPECT_EQ(run_word(2, kn::ds_sfx_request.off), 1);
    kit::speaker_log_start(kn::sfx_adlib_speaker_filter);
    tick(false);
    EXPECT_TRUE(kn::sfx_synth.slot[2].on);
    EXPECT_EQ(kn::sfx_synth.slot[2].divisor, kit::sfx_test_note(3));
    EXPECT_FALSE(host_gate());
    // Two ticks of the note (tempo 8 >> 2), then the end: the run stops and its note is released.
    tick(false);
    EXPECT_TRUE(kn::sfx_runs[2].running);
    tick(false);
    EXPECT_FALSE(kn::sfx_runs[2].running);
    EXPECT_FALSE(kn::sfx_synth.slot[2].on);
    EXPECT_EQ(g_fm.back().first, 0xB0);
    EXPECT_EQ(g_fm.back().second & 0x20, 0);
    EXPECT_TRUE(kit::speaker_log().empty());
}

TEST_F(SfxRunner, WithSoundOffNothingStartsAndRunsStopAtTheNextTick) {
    kn::ds_sound_off.set(1);
    kn::sfx_play(1);
    kn::host_shot_landed(0, 0, 2);
    EXPECT_TRUE(running().empty());
    kn::ds_sound_off.set(0);
    kn::sfx_play(1);
    tick();
    ASSERT_TRUE(kn::sfx_synth.slot[1].on);
    kn::ds_sound_off.set(1);
    const size_t before = g_fm.size();
    tick();
    EXPECT_TRUE(running().empty());
    EXPECT_FALSE(kn::sfx_synth.slot[1].on);
    EXPECT_GT(g_fm.size(), before);
    // The engine removed stops them the same way.
    kn::ds_sound_off.set(0);
    kn::sfx_play(3);
    kn::ds_sfx_on.set(0);
    tick(false);
    EXPECT_TRUE(running().empty());
}

struct ShellCase {
    const char* what;
    kn::SfxOutput grenade_output;
    bool speaker_heard;
};

TEST_F(SfxRunner, TheExplosionAfterAGrenadeShellIsTheGrenadeLauncher) {
    const ShellCase cases[] = {{"on the FM chip", kn::SfxOutput::adlib, false},
                               {"left to the speaker", kn::SfxOutput::speaker, true}};
    for (const ShellCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kn::sfx_synth.bank.patch[17].output = c.grenade_output;
        kn::host_shell_fired(2);
        kn::sfx_play(kn::SFX_EXPLOSION);
        EXPECT_EQ(kn::sfx_explosion_override, 17);
        EXPECT_EQ(kn::sfx_pending_shell, -1);
        EXPECT_EQ(running(), c.grenade_output == kn::SfxOutput::adlib ? std::vector<int>{17} : std::vector<int>{});
        if (!running().empty()) {
            EXPECT_EQ(run_word(17, kn::ds_sfx_data.off), program_at(8));
        }
        tick();  // the live engine plays the Explosion's note
        EXPECT_EQ(host_gate(), c.speaker_heard);
    }
    // A shell not used by the next tick is forgotten; then the Explosion is itself again.
    SetUp();
    kn::host_shell_fired(4);
    tick();
    EXPECT_EQ(kn::sfx_pending_shell, -1);
    kn::sfx_play(kn::SFX_EXPLOSION);
    EXPECT_EQ(kn::sfx_explosion_override, -1);
    EXPECT_EQ(running(), std::vector<int>{8});
    // A mortar shell makes it the Mortar.
    SetUp();
    kn::host_shell_fired(3);
    kn::sfx_play(kn::SFX_EXPLOSION);
    EXPECT_EQ(running(), std::vector<int>{18});
}

TEST_F(SfxRunner, ASoldierHitThenKilledGivesFleshThenSoldierKilled) {
    kn::ds_theatre.set(0);
    kn::host_object_hit(10, 0);
    EXPECT_EQ(running(), std::vector<int>{22});
    EXPECT_EQ(kn::sfx_last_impact, 22);
    EXPECT_EQ(run_word(22, kn::ds_sfx_data.off), program_at(9));  // patch 22 plays the light hit's notes
    tick();
    ASSERT_TRUE(kn::sfx_synth.slot[22].on);
    kn::host_target_destroyed(10, 0);
    EXPECT_EQ(running(), std::vector<int>{13});
    EXPECT_FALSE(kn::sfx_synth.slot[22].on);
    EXPECT_EQ(run_word(13, kn::ds_sfx_data.off), program_at(9));
    EXPECT_EQ(kn::sfx_last_impact, -1);
}

TEST_F(SfxRunner, ObjectHitsStartTheirMaterialsImpact) {
    const struct {
        uint16_t theatre;
        uint8_t type;
        uint8_t shot;
        int effect;  // -1 none
        int volume;
    } rows[] = {
        {0, 1, 0, 14, 100},   {0, 4, 0, 15, 100},  {1, 4, 0, 14, 100},  {0, 42, 0, 19, 75},
        {0, 33, 0, 16, 100},  {0, 0, 0, 20, 100},  {0, 8, 0, 21, 100},  {2, 20, 0, 14, 100},
        {3, 20, 0, 22, 100},  {0, 24, 0, 14, 75},  {0, 40, 0, 14, 75},  {0, 48, 0, -1, 0},
        {0, 49, 0, -1, 0},    {0, 1, 2, -1, 0},    {0, 1, 3, -1, 0},    {0, 1, 1, 14, 100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << int(r.type) << " theatre " << r.theatre << " shot " << int(r.shot));
        SetUp();
        kn::ds_theatre.set(r.theatre);
        kn::ds_shot.set(r.shot);
        kn::sfx_last_impact = 5;
        kn::host_object_hit(r.type, 0x1234);
        EXPECT_EQ(running(), r.effect < 0 ? std::vector<int>{} : std::vector<int>{r.effect});
        EXPECT_EQ(kn::sfx_last_impact, r.effect);
        if (r.effect >= 0) {
            EXPECT_EQ(kn::sfx_synth.volume[r.effect], r.volume);
            // The key click's note; the flesh impact plays the light hit's.
            EXPECT_EQ(run_word(r.effect, kn::ds_sfx_data.off), program_at(r.effect == 22 ? 9 : 0));
        }
    }
}

TEST_F(SfxRunner, DestroyedTargetsExplodeUnlessTheyAreSoldiersOrExempt) {
    const struct {
        uint16_t theatre;
        uint8_t type, new_type;
        int effect;
    } rows[] = {
        {0, 1, 0, 8},   {0, 11, 0, 13}, {0, 12, 75, 13}, {0, 20, 0, 13}, {3, 20, 0, 13},
        {1, 20, 0, 8},  {2, 20, 0, 8},  {0, 25, 0, -1},  {0, 26, 0, -1}, {0, 36, 0, -1},
        {0, 38, 0, -1}, {0, 39, 0, 8},  {0, 40, 0, -1},  {0, 1, 75, -1}, {0, 35, 0, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << int(r.type) << " new " << int(r.new_type) << " theatre " << r.theatre);
        SetUp();
        kn::ds_theatre.set(r.theatre);
        kn::sfx_last_impact = 14;
        kn::host_target_destroyed(r.type, r.new_type);
        EXPECT_EQ(running(), r.effect < 0 ? std::vector<int>{} : std::vector<int>{r.effect});
        EXPECT_EQ(kn::sfx_last_impact, -1);
    }
}

TEST_F(SfxRunner, SilentAndSpeakerEffectsStartNoRun) {
    kit::speaker_log_start(kn::sfx_adlib_speaker_filter);
    // Silence (output silent): no run, the speaker muted for it.
    kn::sfx_play(12);
    EXPECT_TRUE(running().empty());
    tick();
    EXPECT_FALSE(host_gate());
    // Ramming (output speaker): no run, heard on the speaker.
    kn::sfx_play(5);
    EXPECT_TRUE(running().empty());
    tick();
    EXPECT_TRUE(host_gate());
    // An FM effect's live note is muted; its run's notes never reach the speaker.
    kn::sfx_play(1);
    tick();
    EXPECT_FALSE(host_gate());
    EXPECT_EQ(running(), std::vector<int>{1});
    // Music voices pass whatever the effects do.
    kn::host_speaker(1193, true);
    EXPECT_TRUE(host_gate());
    const uint16_t n1 = kit::sfx_test_note(1), n2 = kit::sfx_test_note(2), n6 = kit::sfx_test_note(6);
    EXPECT_EQ(kit::speaker_log(), (std::vector<kit::SpeakerCall>{{n1, false, true},
                                                                 {n1, false, true},
                                                                 {n6, true, true},
                                                                 {n2, false, true},
                                                                 {1193, true, false}}));
}

TEST_F(SfxRunner, TheEngineStartsOnceWhilePlayedEveryFrame) {
    kn::sfx_play(kn::SFX_ENGINE);
    ASSERT_EQ(running(), std::vector<int>{kn::SFX_ENGINE});
    for (int t = 0; t < 3; ++t) tick();
    const kn::SfxEngineState state = kn::sfx_runs[kn::SFX_ENGINE].state;
    const int ticks = kn::sfx_synth.slot[kn::SFX_ENGINE].ticks;
    kn::sfx_play(kn::SFX_ENGINE);
    EXPECT_TRUE(std::equal(std::begin(state.bytes), std::end(state.bytes),
                           std::begin(kn::sfx_runs[kn::SFX_ENGINE].state.bytes)));
    EXPECT_EQ(kn::sfx_synth.slot[kn::SFX_ENGINE].ticks, ticks);
    for (int t = 0; t < 40; ++t) tick();
    EXPECT_TRUE(kn::sfx_runs[kn::SFX_ENGINE].running);  // it loops for ever
    // Another effect is restarted by a new play.
    kn::sfx_play(3);
    tick();
    kn::sfx_play(3);
    EXPECT_EQ(run_word(3, kn::ds_sfx_request.off), 1);
}

TEST_F(SfxRunner, AQuickloadStopsEveryRunAndSilencesEveryNote) {
    kn::sfx_play(kn::SFX_ENGINE);
    kn::host_shot_landed(0, 0, 2);
    kn::host_object_hit(1, 0);
    tick();
    ASSERT_EQ(running(), (std::vector<int>{6, 14, 23}));
    kn::sfx_pending_shell = 17;
    kn::sfx_explosion_override = 18;
    kn::sfx_adlib_reset();
    EXPECT_TRUE(running().empty());
    for (const auto& slot : kn::sfx_synth.slot) EXPECT_FALSE(slot.on);
    for (const auto& channel : kn::sfx_synth.channel) EXPECT_FALSE(channel.busy);
    EXPECT_EQ(kn::sfx_last_impact, -1);
    EXPECT_EQ(kn::sfx_pending_shell, -1);
    EXPECT_EQ(kn::sfx_explosion_override, -1);
}

TEST_F(SfxRunner, ShotsLandingStartTheBursts) {
    const struct {
        uint8_t kind;
        int effect;
    } rows[] = {{0, -1}, {1, -1}, {2, 23}, {3, 24}, {4, -1}};
    for (const auto& r : rows) {
        SetUp();
        kn::host_shot_landed(10, 20, r.kind);
        EXPECT_EQ(running(), r.effect < 0 ? std::vector<int>{} : std::vector<int>{r.effect}) << int(r.kind);
        if (r.effect >= 0) {
            EXPECT_EQ(run_word(r.effect, kn::ds_sfx_data.off), program_at(8));
        }
    }
}

TEST_F(SfxRunner, StartRefusesEffectsOutOfRangeAndWhenTheEngineIsOff) {
    kn::sfx_adlib_start(25, program_at(1), 100);
    kn::sfx_adlib_start(-1, program_at(1), 100);
    kn::ds_sfx_on.set(0);
    kn::sfx_adlib_start(1, program_at(1), 100);
    EXPECT_TRUE(running().empty());
    kn::ds_sfx_on.set(1);
    kit::plant_ds_word(0x2000, 0x1111);  // a program word of no effect
    kn::sfx_play(0x2000);
    EXPECT_TRUE(running().empty());
}

// What the game sees: the engine's block and the speaker ports, tick by tick.
using Trace = std::vector<std::tuple<kit::Bytes, uint16_t, uint8_t>>;

Trace game_trace(bool with_runs, const kn::SfxBank& bank) {
    kn::sfx_synth.bank = bank;
    if (!with_runs) {
        for (kn::SfxPatch& p : kn::sfx_synth.bank.patch) p.output = kn::SfxOutput::speaker;
    }
    Trace trace;
    for (int t = 0; t < 60; ++t) {
        if (t == 0) kn::sfx_play(1);
        if (t == 3) kn::host_shot_landed(0, 0, 2);
        if (t == 5) kn::sfx_play(kn::SFX_ENGINE);
        if (t == 20) kn::sfx_play(4);
        if (t == 22) kn::host_object_hit(1, 0);
        const bool was = kn::host_speaker_effects(true);
        kn::sfx_timer_tick();
        kn::host_speaker_effects(was);
        kn::sfx_adlib_on_tick();
        uint16_t divisor = 0;
        uint8_t bits = 0;
        kn::spk_hw_state(&divisor, &bits);
        trace.emplace_back(kit::read_ds(kn::ds_sfx_state.off, kn::ds_sfx_state.size), divisor, bits);
    }
    return trace;
}

TEST_F(SfxRunner, TheGameNeverSeesARunsState) {
    const kn::SfxBank bank = kn::sfx_synth.bank;
    const Trace without = game_trace(false, bank);
    EXPECT_TRUE(g_fm.empty());
    SetUp();
    const Trace with = game_trace(true, bank);
    EXPECT_GT(g_fm.size(), 50u);
    ASSERT_EQ(with.size(), without.size());
    for (size_t t = 0; t < with.size(); ++t) {
        EXPECT_EQ(std::get<0>(with[t]), std::get<0>(without[t])) << "tick " << t;
        EXPECT_EQ(std::get<1>(with[t]), std::get<1>(without[t])) << "tick " << t;
        EXPECT_EQ(std::get<2>(with[t]), std::get<2>(without[t])) << "tick " << t;
    }
}

// ---- The sound: a run into a stream not bound to a device.
class SfxRunnerSound : public SfxRunner {
protected:
    void SetUp() override {
        SfxRunner::SetUp();
        const SDL_AudioSpec wanted{SDL_AUDIO_S16LE, 2, 44100};
        stream_ = SDL_CreateAudioStream(&wanted, &wanted);
        ASSERT_NE(stream_, nullptr) << SDL_GetError();
        kn::host_set_audio_stream(stream_);
        kn::host_reset_audio();
        kn::sfx_synth.reset();
        kn::host_set_timer(5041, nullptr);
        kn::host_set_tick_observer(kn::sfx_adlib_on_tick);
        kn::host_reset_clock();
    }
    void TearDown() override {
        kn::host_set_audio_stream(nullptr);
        kn::host_set_timer(0, nullptr);
        SDL_DestroyAudioStream(stream_);
        SfxRunner::TearDown();
    }
    // Pumps the host (timer, the runner's tick observer, audio) for `ticks` PIT ticks.
    std::vector<int16_t> pump(int ticks) {
        std::vector<int16_t> out;
        const uint64_t until = clock_.now() + static_cast<uint64_t>(ticks) * 5041ull * 1000000000ull / 1193182ull;
        while (clock_.now() < until) {
            clock_.advance(200000);
            kn::host_pump();
            const int bytes = SDL_GetAudioStreamAvailable(stream_);
            std::vector<int16_t> more(static_cast<size_t>(bytes) / 2);
            if (bytes > 0) SDL_GetAudioStreamData(stream_, more.data(), bytes);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
    kit::VirtualClock clock_;
    SDL_AudioStream* stream_ = nullptr;
};

TEST_F(SfxRunnerSound, Divisor1193SoundsAtAbout1kHzThenExactSilence) {
    // A plain sine: the modulator silent, the carrier at full level, no jitter or bend.
    kn::SfxPatch& p = kn::sfx_synth.bank.patch[1];
    p = kn::SfxPatch{};
    p.modulator = kn::SfxOperator{15, 0, 0, 15, 1, 63, 0, 0, 0, 0, 1, 0};
    p.carrier = kn::SfxOperator{15, 0, 0, 15, 1, 0, 0, 0, 0, 0, 1, 0};
    kn::ds_wr16(kn::ds_sfx_speaker_notes.off, 1193);  // note 1
    kn::ds_sfx_tempo.set(120);                        // 120 ticks, about half a second
    kit::plant_ds(program_at(1), {0x0D, 0x00, 0x01, 0x00, 0x0F, 0x00});
    kn::sfx_play(1);
    const std::vector<int16_t> sound = pump(118);
    ASSERT_TRUE(kn::sfx_runs[1].running);
    // 0.1 s after the start, 0.3 s of the left channel: about 600 sign changes of a 1 kHz tone.
    int changes = 0;
    for (size_t f = 4411; f < 4410 + 13230; ++f) {
        if ((sound[2 * f] >= 0) != (sound[2 * f - 2] >= 0)) ++changes;
    }
    EXPECT_GE(changes, 594);
    EXPECT_LE(changes, 606);
    pump(6);
    EXPECT_FALSE(kn::sfx_runs[1].running);
    // The note ends with the run; a few milliseconds of release, then nothing at all.
    pump(24);
    const std::vector<int16_t> after = pump(120);
    ASSERT_GT(after.size(), 40000u);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
