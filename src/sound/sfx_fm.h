// The FM sound effects: the 25 effects and their patches (the bank and its text file sfx.ini),
// the synthesiser that turns speaker changes into FM notes on the effects chip, and the runner
// that replays every game effect through a private copy of the game's effect engine. Where the
// bank file lives and the install with the host are the enhancements' (enhanced/sfx_fm_install.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "machine/addresses.h"
#include "sound/sfx_engine.h"

namespace kn {

struct FileFailure;  // host/file_write.h

// ---- The effects.
inline constexpr int SFX_EFFECTS = 25;
inline constexpr int SFX_PROGRAMS = 13;  // effects 0-12 are the game's own programs
inline constexpr int SFX_ENGINE = 6;     // the boat's engine, a looping effect
inline constexpr int SFX_EXPLOSION = 8;

struct SfxEffectInfo {
    int number;
    const char* name;
    const char* description;
};
extern const SfxEffectInfo sfx_effect_table[SFX_EFFECTS];

// The program whose notes an effect plays by default (0 for numbers outside 0..24).
int sfx_program_of(int effect);

// ---- Patches and the bank.
enum class SfxOutput : uint8_t { adlib = 0, speaker = 1, silent = 2 };

// One OPL2 operator, fields in the order of the sfx.ini operator line.
struct SfxOperator {
    uint8_t attack, decay, sustain, release, multiple, level, waveform, ksl;
    uint8_t tremolo, vibrato, sustained, ksr;
    friend bool operator==(const SfxOperator&, const SfxOperator&) = default;
};

struct BendPoint {
    int32_t ms;     // 0..10,000 after the effect starts
    int32_t cents;  // -4,800..4,800
    friend bool operator==(const BendPoint&, const BendPoint&) = default;
};

inline constexpr size_t SFX_BEND_POINTS = 16;

// One effect's sound. The field names are the keys of sfx.ini.
struct SfxPatch {
    SfxOutput output = SfxOutput::adlib;
    SfxOperator modulator{};
    SfxOperator carrier{};
    uint8_t feedback = 0;      // 0-7
    uint8_t connection = 0;    // 0 fm, 1 additive
    int32_t transpose = 0;     // semitones, -36..36
    int32_t volume = 100;      // percent, 0..400
    uint8_t retrigger = 0;     // every speaker note starts a new FM note
    int32_t jitter = 0;        // cents, 0..1200
    int32_t notes = -1;        // -1 the effect's own program, else the program 0..12
    std::vector<BendPoint> bend;  // at most 16 points, sorted by ms
    friend bool operator==(const SfxPatch&, const SfxPatch&) = default;
};

struct SfxBank {
    SfxPatch patch[SFX_EFFECTS];
    friend bool operator==(const SfxBank&, const SfxBank&) = default;
};

// The bend in cents at t ms after the effect started.
double sfx_bend_cents(const SfxPatch& patch, double t);
// The program whose notes an effect plays with this patch.
int sfx_notes_of(int effect, const SfxPatch& patch);
// The effect (0..12) whose program in `table` (the game's 13 program words) holds `word`, or -1.
int sfx_effect_of(uint16_t word, DsBlock table);

// ---- sfx.ini.
// The reader: lines over the bank as they come (see the file's header for the keys).
void sfx_bank_parse(std::istream& in, SfxBank& bank);
std::string sfx_trim(const std::string& text);
bool sfx_key_is(const std::string& key, const char* name);
// An operator line: stored only when all 12 fields read as integers.
void sfx_parse_operator(const std::string& value, SfxOperator& op);
void sfx_parse_bend(const std::string& value, std::vector<BendPoint>& bend);

// The built-in bank: the per-effect tables, then the built-in text over them.
void sfx_bank_defaults(SfxBank& bank);
// The per-effect tables alone (the built-in text sets the same values again).
void sfx_bank_tables(SfxBank& bank);
// The built-in text (the written form of the built-in bank).
const std::string& sfx_builtin_text();
// bank := the built-in bank, then the file over it; true when the file opened (only a regular
// file is).
bool sfx_bank_load(const std::string& file, SfxBank& bank);
// Writes the whole file through a temporary file; false (the old file untouched) on failure, and
// then `failure` (when given) names what failed and why.
bool sfx_bank_save(const std::string& file, const SfxBank& bank, FileFailure* failure = nullptr);
// The written form of the whole bank, of one patch and of one operator.
std::string sfx_bank_text(const SfxBank& bank);
std::string sfx_patch_text(const SfxPatch& patch);
std::string sfx_operator_text(const SfxOperator& op);
const char* sfx_name(int effect);
const char* sfx_description(int effect);
SfxPatch sfx_default_patch(int effect);

// ---- The synthesiser: 25 slots (one per effect) playing on the 9 channels of an OPL2 register set.
class SfxSynth {
public:
    using Write = void (*)(const void* user, int reg, int value);

    struct Slot {
        int32_t patch = -1;     // -1 none
        int32_t channel = -1;   // the channel last taken, kept after release; -1 none
        bool on = false;        // a note sounds
        uint16_t divisor = 0;   // PIT divisor of the pitch, 0 = 65,536
        int32_t jitter = 0;     // cents
        int32_t ticks = 0;      // PIT ticks since the effect started, stopping at 2^30
    };
    struct Channel {
        int32_t owner = -1;     // slot; kept after release
        bool busy = false;
        uint32_t stamp = 0;     // the counter at the last take or release
    };

    SfxSynth(Write write, const void* user);

    void reset();
    void program(int channel, const SfxPatch& patch, int volume);
    void frequency(int slot, bool key);
    int take_channel(int slot);
    void silence(int slot);
    void speaker(int slot, int patch, uint16_t divisor, bool gate);
    void tick();
    void silence_all();

    Write write;
    const void* user;
    SfxBank bank;
    Slot slot[SFX_EFFECTS];
    int32_t volume[SFX_EFFECTS];
    Channel channel[9];
    uint32_t stamp = 0;
    uint32_t rng = 6544;

private:
    void out(int reg, int value) { write(user, reg, value); }
    void new_jitter(Slot& s, const SfxPatch& p);
};

// ---- The runner.
struct SfxRun {
    bool running = false;
    SfxEngineState state{};
    uint16_t divisor = 0;
    uint8_t gate = 0;
};

extern SfxRun sfx_runs[SFX_EFFECTS];
extern SfxSynth sfx_synth;
extern bool sfx_adlib_installed;
extern int32_t sfx_current_run;
extern int32_t sfx_pending_shell;
extern int32_t sfx_explosion_override;
extern int32_t sfx_last_impact;

// The effect an object hit starts for an impact material.
int sfx_impact_effect(uint8_t material);

void sfx_adlib_reset();
void sfx_synth_write(const void* user, int reg, int value);
bool sfx_adlib_speaker_filter(uint16_t divisor, bool& on, bool from_effects);
void sfx_adlib_on_tick();
void sfx_adlib_on_play(uint16_t program);
void sfx_adlib_on_target_destroyed(uint8_t type, uint8_t new_type);
void sfx_adlib_on_object_hit(uint8_t type, uint16_t object);
void sfx_adlib_on_shell_fired(uint8_t weapon);
void sfx_adlib_on_shot_landed(uint16_t x, uint16_t y, uint8_t kind);
void sfx_adlib_start(int effect, uint16_t program, int volume);

}  // namespace kn
