// The FM effects runner: every effect the game plays (and a few further game events) starts a
// private run of the game's own effect engine, stepped once per PIT tick with its state swapped
// into the data segment; the run's speaker changes become FM notes on the synthesiser, and the
// real speaker is muted for effects whose patch plays on the FM chip.
#include "host/host.h"
#include "machine/addresses.h"
#include "sound/materials.h"
#include "sound/sfx_fm.h"
#include "sound/speaker_port.h"

namespace kn {

// Turns game events into runs: sfx_adlib_start copies the live engine block into the effect's
// SfxRun, points the copy at a program and sets its request. Each sfx_adlib_on_tick swaps every
// running copy into the data segment, steps it and swaps it out, while sfx_current_run makes
// sfx_adlib_speaker_filter hand that step's speaker changes to sfx_synth. Outside a step the
// filter only decides whether the real speaker is muted. The event hooks share sfx_last_impact,
// sfx_pending_shell and sfx_explosion_override, so a hit must be reported before the destruction
// it causes, and a shell before its play event.
SfxRun sfx_runs[SFX_EFFECTS];
// The constructor only stores the callback, so no chip write happens during static initialisation.
SfxSynth sfx_synth(sfx_synth_write, nullptr);
bool sfx_adlib_installed = false;
int32_t sfx_current_run = -1;
int32_t sfx_pending_shell = -1;
int32_t sfx_explosion_override = -1;
int32_t sfx_last_impact = -1;

namespace {

constexpr int SOLDIER_KILLED = 13;
constexpr int IMPACT_FLESH = 22;
constexpr int GRENADE_LAUNCHER = 17;
constexpr int MORTAR = 18;
constexpr int GRENADE_IMPACT = 23;
constexpr int MORTAR_IMPACT = 24;

// Offsets of the run's copy of the engine block: channel 0's data pointer and the request.
constexpr uint16_t STATE_DATA = static_cast<uint16_t>(ds_sfx_data.off - ds_sfx_state.off);
constexpr uint16_t STATE_REQUEST = static_cast<uint16_t>(ds_sfx_request.off - ds_sfx_state.off);

bool valid_effect(int e) { return e >= 0 && e < SFX_EFFECTS; }

const SfxPatch& patch_of(int e) { return sfx_synth.bank.patch[e]; }

uint16_t program_of_notes(int e) {
    return ds_sfx_programs.word(static_cast<uint16_t>(sfx_notes_of(e, patch_of(e))));
}

// Stores the low byte first, as the data segment does: 0x1234 becomes 34 12.
void put_word(SfxEngineState& state, uint16_t at, uint16_t value) {
    state.bytes[at] = static_cast<uint8_t>(value);
    state.bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Clearing the flag alone would leave a held note sounding, because a stopped run sends no further
// gate-off.
void stop_run(int e) {
    sfx_runs[e].running = false;
    sfx_synth.silence(e);
}

}  // namespace

int sfx_impact_effect(uint8_t material) {
    switch (material) {
    case MATERIAL_METAL: return 14;
    case MATERIAL_WOOD: return 15;
    case MATERIAL_TREE: return 19;
    case MATERIAL_BRIDGE: return 16;
    case MATERIAL_STONE: return 20;
    case MATERIAL_SANDBAGS: return 21;
    case MATERIAL_FLESH: return 22;
    default: return 20;
    }
}

void sfx_synth_write(const void*, int reg, int value) {
    host_sfx_opl_write(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
}

void sfx_adlib_reset() {
    if (!sfx_adlib_installed) return;
    for (SfxRun& run : sfx_runs) run.running = false;
    sfx_synth.silence_all();
    sfx_last_impact = -1;
    sfx_explosion_override = -1;
    sfx_pending_shell = -1;
}

void sfx_adlib_start(int e, uint16_t program, int volume) {
    // Port: an effect above 24 is refused as well as one below 0 (the original indexed past the
    // run table).
    if (ds_sound_off.get() != 0 || !valid_effect(e) || ds_sfx_on.get() == 0) return;
    // Speaker and silent patches get no run; the speaker filter settles whether they are heard.
    if (patch_of(e).output != SfxOutput::adlib) return;
    SfxRun& run = sfx_runs[e];
    // The looping engine effect is left to continue, so repeated requests do not restart its note.
    if (e == SFX_ENGINE && run.running) return;
    sfx_synth.silence(e);
    sfx_synth.volume[e] = volume;
    sfx_synth.slot[e].ticks = 0;
    // The run inherits the whole live block; only the data pointer and the request are then
    // replaced, so the copy's next step starts this program.
    sfx_state_save(run.state);
    put_word(run.state, STATE_DATA, program);
    put_word(run.state, STATE_REQUEST, 1);
    spk_hw_state(&run.divisor, nullptr);
    run.gate = 0;
    run.running = true;
}

void sfx_adlib_on_tick() {
    // A fired shell can claim an explosion only until the next tick; a later explosion keeps its
    // own sound.
    sfx_pending_shell = -1;
    if (ds_sfx_on.get() == 0 || ds_sound_off.get() != 0) {
        for (SfxRun& run : sfx_runs) run.running = false;
        sfx_synth.silence_all();
        return;
    }
    bool any = false;
    for (const SfxRun& run : sfx_runs) any = any || run.running;
    if (any) {
        SfxEngineState live;
        uint16_t live_divisor = 0;
        uint8_t live_bits = 0;
        // The game's own effect may be in mid-play, so its block and speaker state are set aside
        // and put back after the last run.
        sfx_state_save(live);
        spk_hw_state(&live_divisor, &live_bits);
        for (int e = 0; e < SFX_EFFECTS; ++e) {
            SfxRun& run = sfx_runs[e];
            if (!run.running) continue;
            sfx_state_load(run.state);
            spk_hw_set(run.divisor, run.gate);
            // Set only around the step, so that speaker changes made by the game's own effect are
            // not taken for this run's.
            sfx_current_run = e;
            sfx_timer_tick();
            sfx_current_run = -1;
            sfx_state_save(run.state);
            spk_hw_state(&run.divisor, &run.gate);
            // A cleared request means the program has ended. It must be read here, while the data
            // segment still holds this run's block.
            if (ds_sfx_request.get() == 0) stop_run(e);
        }
        sfx_state_load(live);
        spk_hw_set(live_divisor, live_bits);
    }
    sfx_synth.tick();
}

// True means the change went to the synthesiser as a note; false leaves it to the real speaker,
// with `on` possibly forced off.
bool sfx_adlib_speaker_filter(uint16_t divisor, bool& on, bool from_effects) {
    if (sfx_current_run >= 0) {
        sfx_synth.speaker(sfx_current_run, sfx_current_run, divisor, on);
        return true;
    }
    if (from_effects) {
        int e = sfx_effect_of(ds_sfx_pos.get(), ds_sfx_programs);
        // The game plays its explosion program for a shell too, so the shell's patch decides the
        // muting here.
        if (e == SFX_EXPLOSION && sfx_explosion_override >= 0) e = sfx_explosion_override;
        if (valid_effect(e) && patch_of(e).output != SfxOutput::speaker) on = false;
    }
    return false;
}

void sfx_adlib_on_play(uint16_t program) {
    int e = sfx_effect_of(program, ds_sfx_programs);
    if (sfx_pending_shell >= 0 && e == SFX_EXPLOSION) {
        sfx_explosion_override = sfx_pending_shell;
        e = sfx_pending_shell;
    } else {
        sfx_explosion_override = -1;
    }
    sfx_pending_shell = -1;
    // With notes at -1 the program the game passed is kept, so a shell's effect then plays the
    // explosion's notes.
    if (valid_effect(e) && e != SFX_ENGINE && patch_of(e).notes >= 0) program = program_of_notes(e);
    sfx_adlib_start(e, program, 100);
}

void sfx_adlib_on_target_destroyed(uint8_t type, uint8_t new_type) {
    const int previous = sfx_last_impact;
    // Cleared on every path, so one impact can give way to one kill at most.
    sfx_last_impact = -1;
    const uint16_t theatre = ds_theatre.get();
    if ((type >= 10 && type <= 12) || (type == 20 && (theatre == 0 || theatre == 3))) {
        // A soldier killed: the hit's flesh impact gives way to the kill.
        if (previous == IMPACT_FLESH) stop_run(IMPACT_FLESH);
        sfx_adlib_start(SOLDIER_KILLED, program_of_notes(SOLDIER_KILLED), 100);
        return;
    }
    if (type == 25 || type == 26) return;
    // These end without an explosion; type 39 lies between the two ranges and does explode, unless
    // it turns into type 75.
    if (new_type == 75 || type > 39 || (type >= 36 && type <= 38)) return;
    sfx_adlib_start(SFX_EXPLOSION, program_of_notes(SFX_EXPLOSION), 100);
}

void sfx_adlib_on_object_hit(uint8_t type, uint16_t) {
    sfx_last_impact = -1;
    if (type == 48 || type == 49) return;
    const uint8_t kind = ds_shot.get();
    if (kind == SHOT_GRENADE || kind == SHOT_MORTAR) return;  // bursts have their own effects
    const int e = sfx_impact_effect(material_of(type));
    // The condition covers both type tests: type 24 and types from 40 up sound at 75 percent, the
    // rest at 100.
    sfx_adlib_start(e, program_of_notes(e), type == 24 || type >= 40 ? 75 : 100);
    sfx_last_impact = e;
}

void sfx_adlib_on_shell_fired(uint8_t weapon) {
    // Every weapon other than the grenade counts as a mortar here.
    sfx_pending_shell = weapon == SHOT_GRENADE ? GRENADE_LAUNCHER : MORTAR;
}

void sfx_adlib_on_shot_landed(uint16_t, uint16_t, uint8_t kind) {
    if (kind == SHOT_MORTAR) sfx_adlib_start(MORTAR_IMPACT, program_of_notes(MORTAR_IMPACT), 100);
    if (kind == SHOT_GRENADE) sfx_adlib_start(GRENADE_IMPACT, program_of_notes(GRENADE_IMPACT), 100);
}

}  // namespace kn
