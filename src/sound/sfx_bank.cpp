// The FM effect bank: the 25 effects, their built-in patches, and the text file sfx.ini that
// holds them (the reader, the writer and the queries of the effect editor).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/file_write.h"
#include "sound/sfx_fm.h"

namespace kn {

// Builds, reads and writes the bank of 25 effect patches, with the effect number as the index into
// each table here. A default bank comes in two layers: sfx_bank_tables fills every patch from the
// constant tables, then sfx_bank_parse lays the built-in text over them. sfx_bank_load adds the
// user's file as a third layer, so a key that the file leaves out keeps its default. The writer
// produces the same key lines that apply_key reads, so a new field needs both sides. The small
// queries at the end and in the middle work from a patch or an effect number and change nothing.
const SfxEffectInfo sfx_effect_table[SFX_EFFECTS] = {
    {0, "Key click", "A key press (the key handler stops the current effect with effect 12 first)"},
    {1, "Twin .50s", "The bow twin .50 calibre guns and the midship .50 (weapon 4)"},
    {2, "M60", "The M60 machine guns (weapon 1)"},
    {3, "Minigun", "The bow minigun (weapon 5): a burst of four shots"},
    {4, "Objective", "Mission accomplished, an objective reached"},
    {5, "Ramming", "The boat rams something"},
    {6, "Engine", "The engine, looping while it runs; the throttles set its pitch and speed"},
    {7, "Heavy hit", "A heavy hit, a boat destroyed, a missile hit"},
    {8, "Explosion",
     "Explosions (in the original also the mortar and the grenade launcher firing: on the AdLib they "
     "have their own effects, 17 and 18)"},
    {9, "Light hit", "A light hit"},
    {10, "Incoming", "Incoming fire"},
    {11, "Incoming 2", "Incoming fire, the longer call"},
    {12, "Silence", "Plays nothing: the key handler uses it to stop the current effect"},
    {13, "Soldier killed",
     "Added for the AdLib (the original is silent): enemy infantry killed. Plays the notes of the light "
     "hit (a falling sweep)"},
    {14, "Impact: metal",
     "Added for the AdLib: a bullet hits a vehicle, a powerboat, a gun, a helicopter, a mine or a buoy. "
     "Plays the key click's note"},
    {15, "Impact: wood",
     "Added for the AdLib: a bullet hits a hut, a dock, a house, a camp or a sampan (Vietnam). Plays the "
     "key click's note"},
    {16, "Impact: bridge",
     "Added for the AdLib: a bullet hits a bridge: a deep metal clang. Plays the key click's note"},
    {17, "Grenade launcher",
     "Added for the AdLib: the grenade launcher fires (the original plays the explosion). Plays the "
     "explosion's notes"},
    {18, "Mortar",
     "Added for the AdLib: the mortar fires (the original plays the explosion). Plays the explosion's "
     "notes"},
    {19, "Impact: tree", "Added for the AdLib: a bullet hits a tree or a stump. Plays the key click's note"},
    {20, "Impact: stone",
     "Added for the AdLib: a bullet hits a fortification, a statue, rubble or a rock. Plays the key "
     "click's note"},
    {21, "Impact: sandbags",
     "Added for the AdLib: a bullet hits a mortar nest's sandbags. Plays the key click's note"},
    {22, "Impact: flesh",
     "Added for the AdLib: a bullet hits a person, a body or an animal (not when it kills a soldier: then "
     "Soldier killed). Plays the key click's note"},
    {23, "Grenade impact",
     "Added for the AdLib (the original is silent): a grenade bursts where it lands. Plays the "
     "explosion's notes"},
    {24, "Mortar impact",
     "Added for the AdLib (the original is silent): a mortar shell bursts where it lands. Plays the "
     "explosion's notes"},
};

// Effects 0 to 12 are their own programs; the added ones borrow the notes of one of these. Effect
// 13, for example, gives 9, effects 17 and 18 give 8, and effect 20 gives 0. A number outside the
// table also gives 0.
int sfx_program_of(int effect) {
    static constexpr int PROGRAM[SFX_EFFECTS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                  9, 0, 0, 0, 8, 8, 0, 0, 0, 0, 8, 8};
    return effect >= 0 && effect < SFX_EFFECTS ? PROGRAM[effect] : 0;
}

namespace {

// ---- The built-in per-effect tables (connection fm throughout).
struct BuiltinPatch {
    SfxOutput output;
    SfxOperator modulator;
    SfxOperator carrier;
    uint8_t feedback;
    int32_t transpose, volume;
    uint8_t retrigger;
    // notes is a driver program number, or -1 for the effect's own program as sfx_program_of gives
    // it.
    int32_t jitter, notes;
};

constexpr SfxOutput A = SfxOutput::adlib;

// The row number is the effect number, so rows cannot be moved. The twelve operator numbers stand
// in the order in which sfx_parse_operator reads them. The built-in text is read over these rows
// and sets every key again, so a value changed here alone does not reach sfx_bank_defaults. Row 22
// is the one row with a notes value other than -1: its 9 overrides the 0 that sfx_program_of
// gives.
constexpr BuiltinPatch BUILTIN[SFX_EFFECTS] = {
    {A, {15, 10, 15, 15, 3, 34, 0, 0, 0, 0, 1, 0}, {15, 11, 15, 12, 1, 0, 0, 0, 0, 0, 0, 0}, 4, 0, 90, 0, 0, -1},
    {A, {15, 5, 6, 6, 5, 4, 0, 0, 0, 0, 1, 0}, {15, 6, 10, 7, 1, 0, 0, 0, 0, 0, 0, 0}, 7, 0, 100, 0, 300, -1},
    {A, {15, 6, 6, 7, 7, 6, 0, 0, 0, 0, 1, 0}, {15, 7, 11, 8, 1, 4, 0, 0, 0, 0, 0, 0}, 7, 0, 85, 0, 250, -1},
    {A, {15, 7, 6, 9, 6, 6, 0, 0, 0, 0, 1, 0}, {15, 8, 11, 10, 1, 2, 0, 0, 0, 0, 0, 0}, 7, 0, 100, 0, 250, -1},
    {A, {12, 3, 4, 6, 1, 26, 0, 0, 0, 0, 1, 0}, {14, 8, 3, 6, 1, 0, 0, 0, 0, 0, 1, 0}, 5, 0, 80, 0, 0, -1},
    {SfxOutput::speaker, {0, 10, 7, 10, 2, 8, 0, 0, 0, 0, 1, 0}, {15, 7, 3, 6, 1, 0, 0, 0, 0, 0, 1, 0}, 6, -28, 100, 0, 625, -1},
    {A, {12, 0, 5, 8, 2, 40, 0, 0, 0, 0, 1, 0}, {7, 0, 4, 8, 0, 1, 0, 0, 0, 0, 1, 0}, 6, 15, 60, 0, 444, -1},
    {A, {15, 3, 4, 4, 1, 0, 0, 0, 0, 0, 1, 0}, {15, 5, 3, 4, 1, 0, 0, 0, 0, 0, 1, 0}, 7, 0, 100, 0, 600, -1},
    {A, {15, 3, 4, 3, 1, 0, 0, 0, 0, 0, 1, 0}, {15, 3, 3, 3, 1, 0, 0, 0, 0, 0, 1, 0}, 7, 0, 100, 0, 500, -1},
    {A, {15, 9, 15, 4, 7, 0, 2, 0, 0, 0, 1, 0}, {15, 9, 8, 7, 11, 0, 1, 0, 0, 0, 1, 0}, 2, 3, 100, 1, 716, -1},
    {A, {15, 12, 0, 2, 11, 0, 3, 0, 0, 0, 1, 0}, {14, 12, 0, 8, 1, 4, 0, 0, 0, 0, 1, 0}, 7, -34, 100, 0, 534, -1},
    {A, {7, 12, 15, 6, 0, 0, 2, 0, 0, 0, 1, 0}, {9, 4, 3, 6, 0, 3, 0, 0, 0, 0, 1, 0}, 5, 0, 80, 0, 0, -1},
    {SfxOutput::silent, {15, 4, 4, 6, 1, 20, 0, 0, 0, 0, 1, 0}, {15, 4, 4, 6, 1, 0, 0, 0, 0, 0, 1, 0}, 0, 0, 100, 0, 0, -1},
    {A, {10, 13, 7, 5, 1, 22, 0, 0, 0, 0, 1, 0}, {9, 0, 2, 8, 3, 0, 0, 0, 0, 1, 1, 0}, 7, -32, 100, 0, 166, -1},
    {A, {8, 7, 15, 6, 8, 12, 2, 0, 0, 1, 1, 0}, {15, 0, 1, 6, 11, 0, 2, 0, 0, 0, 0, 0}, 7, 0, 158, 0, 0, -1},
    {A, {9, 8, 15, 9, 1, 10, 0, 0, 0, 0, 1, 0}, {11, 8, 15, 9, 1, 0, 0, 0, 0, 0, 0, 0}, 6, -36, 47, 0, 200, -1},
    {A, {15, 4, 3, 7, 15, 0, 2, 0, 0, 0, 1, 0}, {15, 7, 3, 6, 12, 3, 0, 0, 0, 0, 0, 0}, 4, 36, 47, 0, 847, -1},
    {A, {10, 10, 10, 3, 8, 14, 0, 0, 0, 0, 1, 0}, {12, 7, 15, 7, 1, 0, 2, 0, 0, 0, 0, 0}, 4, -5, 90, 0, 120, -1},
    {A, {15, 5, 8, 6, 1, 10, 2, 0, 0, 0, 1, 0}, {12, 8, 15, 6, 0, 0, 0, 0, 0, 0, 0, 0}, 5, -12, 100, 0, 200, -1},
    {A, {8, 9, 15, 9, 1, 2, 0, 0, 0, 0, 1, 0}, {11, 9, 15, 8, 1, 0, 2, 2, 0, 0, 0, 0}, 5, -30, 57, 0, 120, -1},
    {A, {15, 11, 15, 10, 3, 5, 0, 0, 0, 0, 1, 0}, {15, 8, 15, 9, 1, 0, 0, 0, 0, 0, 0, 0}, 7, -12, 84, 0, 400, -1},
    {A, {6, 11, 15, 10, 2, 0, 2, 0, 0, 0, 1, 0}, {9, 11, 15, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 7, -36, 74, 0, 300, -1},
    {A, {10, 13, 7, 5, 1, 11, 0, 0, 0, 0, 1, 0}, {9, 0, 2, 8, 0, 7, 0, 0, 0, 1, 1, 0}, 7, -32, 100, 0, 166, 9},
    {A, {15, 5, 6, 5, 1, 0, 0, 0, 0, 0, 1, 0}, {15, 5, 8, 5, 1, 0, 0, 0, 0, 0, 0, 0}, 7, 0, 100, 0, 450, -1},
    {A, {15, 3, 4, 4, 1, 0, 0, 0, 0, 0, 1, 0}, {15, 4, 6, 4, 1, 0, 0, 0, 0, 0, 0, 0}, 7, -5, 100, 0, 500, -1},
};

struct BuiltinBend {
    int effect;
    std::vector<BendPoint> points;
};

// Effects without an entry have no built-in bend. Points must stand in rising ms, since
// sfx_bend_cents walks them in order and these lists are not sorted on the way. Two points at the
// same ms make a jump: effect 5 is at -4230 cents at 0 ms and falls from 4800 right after it.
const std::vector<BuiltinBend>& builtin_bends() {
    static const std::vector<BuiltinBend> bends = {
        {5, {{0, -4230}, {0, 4800}, {19, -2745}, {33, 230}}},
        {14, {{14, 2115}, {14, 170}}},
        {15, {{9, -1600}, {11, 800}, {15, 2345}, {16, 400}}},
        {16, {{9, -4800}, {24, 2230}, {31, -800}, {36, -2055}, {44, 1315}, {53, 230}, {66, -685},
              {77, 1030}, {93, 345}, {113, 685}, {138, 570}}},
        {19, {{0, 4800}, {14, -3085}, {18, 3655}, {22, -1370}, {23, 4800}, {26, 4800}, {31, -1370},
              {34, 4800}, {40, -3655}, {43, 4230}, {51, -3770}, {59, 4800}, {61, -3655}, {98, -4800}}},
        {20, {{9, -4800}, {14, 4230}, {17, -4800}, {17, -3770}, {24, -4230}, {34, 2170}, {80, -4230}}},
        {21, {{6, -1945}, {14, 1945}, {23, 400}, {27, -1030}}},
    };
    return bends;
}

const char* const HEADER =
    "# Kestrun: the AdLib sound effects (edit with kestrun_sfx_editor).\n"
    "# An operator is: attack decay sustain release multiple level waveform ksl tremolo vibrato\n"
    "# sustained ksr (the OPL2's fields). output = adlib | speaker | silent. notes = own, or the\n"
    "# driver program 0-12 whose notes it plays. bend = the pitch bend, ms:cents points after the\n"
    "# effect starts (or none).\n";

// CR counts as blank so that lines of a file with CR LF endings, which getline splits at the LF,
// lose the CR in sfx_trim.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads an integer at p (blanks skipped, an optional sign, then digits as far as they go).
// False, p unmoved, when no digit follows.
// Port: a number past the 32-bit range saturates before its field's clamp; the original's
// conversion overflowed, so such a number could land anywhere in the field's range.
bool read_int(const char*& p, int32_t& value) {
    // The scan runs on a copy, so p stays where it was when the text turns out to hold no number,
    // even after blanks or a sign.
    const char* q = p;
    while (*q == ' ' || *q == '\t') ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    int64_t v = 0;
    // The cap is one above INT32_MAX so that -2147483648 can still be reached after the sign is
    // applied. Because v is cut back at each digit, the product cannot overflow 64 bits however
    // long the number is.
    for (; *q >= '0' && *q <= '9'; ++q) v = std::min<int64_t>(v * 10 + (*q - '0'), int64_t{INT32_MAX} + 1);
    if (negative) v = -v;
    value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    p = q;
    return true;
}

// The integer value of a text, 0 when it does not start with a number.
int32_t int_value(const std::string& text) {
    const char* p = text.c_str();
    int32_t v = 0;
    // Text after the digits is ignored: "12x" gives 12, while "x12" gives 0.
    return read_int(p, v) ? v : 0;
}

int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

// Sets the one field that the key names and leaves the others as they are; an unknown key changes
// nothing. Numbers are brought into range rather than refused.
void apply_key(const std::string& key, const std::string& value, SfxPatch& p) {
    if (sfx_key_is(key, "output")) {
        // Any word other than "speaker" and "silent" gives adlib, so a misspelt output is still
        // heard on the AdLib.
        p.output = value == "speaker" ? SfxOutput::speaker : value == "silent" ? SfxOutput::silent : SfxOutput::adlib;
    } else if (sfx_key_is(key, "modulator")) {
        sfx_parse_operator(value, p.modulator);
    } else if (sfx_key_is(key, "carrier")) {
        sfx_parse_operator(value, p.carrier);
    } else if (sfx_key_is(key, "feedback")) {
        // The clamp comes before the narrowing to a byte: 300 becomes 7, where a bare cast would
        // first wrap it to 44.
        p.feedback = static_cast<uint8_t>(clamp32(int_value(value), 0, 7));
    } else if (sfx_key_is(key, "connection")) {
        p.connection = value == "additive" ? 1 : 0;
    } else if (sfx_key_is(key, "transpose")) {
        p.transpose = clamp32(int_value(value), -36, 36);
    } else if (sfx_key_is(key, "volume")) {
        p.volume = clamp32(int_value(value), 0, 400);
    } else if (sfx_key_is(key, "retrigger")) {
        // The value is read as a number, so "2" switches retrigger on, but a word such as "yes"
        // reads as 0 and switches it off.
        p.retrigger = int_value(value) != 0 ? 1 : 0;
    } else if (sfx_key_is(key, "jitter")) {
        p.jitter = clamp32(int_value(value), 0, 1200);
    } else if (sfx_key_is(key, "notes")) {
        // The word "own" is the way to write -1 in the file. A written "-1" is clamped to 0 and
        // selects program 0 instead.
        p.notes = value == "own" ? -1 : clamp32(int_value(value), 0, 12);
    } else if (sfx_key_is(key, "bend")) {
        sfx_parse_bend(value, p.bend);
    }
}

// The effect must lie in 0 to SFX_EFFECTS - 1; it indexes BUILTIN without a check. sfx_bank_tables
// calls it with just these numbers.
SfxPatch patch_from_table(int effect) {
    const BuiltinPatch& b = BUILTIN[effect];
    SfxPatch p;
    p.output = b.output;
    p.modulator = b.modulator;
    p.carrier = b.carrier;
    p.feedback = b.feedback;
    // 0 is what apply_key stores for "fm"; BUILTIN has no column for the connection.
    p.connection = 0;
    p.transpose = b.transpose;
    p.volume = b.volume;
    p.retrigger = b.retrigger;
    p.jitter = b.jitter;
    p.notes = b.notes;
    for (const BuiltinBend& bend : builtin_bends()) {
        if (bend.effect == effect) p.bend = bend.points;
    }
    return p;
}

}  // namespace

// Gives the bend at t milliseconds by straight lines between neighbouring points, which must be
// sorted by ms. Before the first point its cents hold, after the last point the last ones do, and
// an empty bend gives 0. With 9:-1600 and 11:800, t = 10 gives -1600 + 1 * 2400 / 2 = -400.
double sfx_bend_cents(const SfxPatch& patch, double t) {
    const std::vector<BendPoint>& b = patch.bend;
    if (b.empty()) return 0.0;
    if (t <= b.front().ms) return b.front().cents;
    for (size_t i = 1; i < b.size(); ++i) {
        const BendPoint& a = b[i - 1];
        const BendPoint& c = b[i];
        // The first point at or after t ends the segment. For 14:2115 14:170 this means 2115 up to
        // and including 14 ms, and 170 from then on.
        if (t <= c.ms) {
            if (a.ms >= c.ms) return c.cents;
            return a.cents + (t - a.ms) * static_cast<double>(c.cents - a.cents) / static_cast<double>(c.ms - a.ms);
        }
    }
    return b.back().cents;
}

// A program chosen in the patch wins over the effect's own, except for the engine, whose patch
// setting is ignored. A notes value outside 0 to 12, -1 included, falls back to sfx_program_of.
int sfx_notes_of(int effect, const SfxPatch& patch) {
    if (patch.notes >= 0 && patch.notes <= 12 && effect != SFX_ENGINE) return patch.notes;
    return sfx_program_of(effect);
}

// Finds the program whose start is the nearest at or below the word, so a word inside a program is
// matched too. With starts 0x100 and 0x180, 0x190 belongs to the second. Gives -1 when no start
// lies at or below the word.
int sfx_effect_of(uint16_t word, DsBlock table) {
    int best = -1;
    uint16_t best_start = 0;
    for (int i = 0; i < SFX_PROGRAMS; ++i) {
        const uint16_t start = table.word(static_cast<uint16_t>(i));
        // The largest start is kept, so the table need not be in rising order; of two equal starts
        // the lower index stays.
        if (start <= word && (best < 0 || start > best_start)) {
            best = i;
            best_start = start;
        }
    }
    // A word more than 256 past the nearest start is taken as belonging to no program. The
    // difference cannot be negative, as best_start is at most word.
    if (best < 0 || word - best_start > 256) return -1;
    return best;
}

// ---- The reader.
std::string sfx_trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    // For a text of blanks alone begin has reached end, and the result is empty.
    return text.substr(begin, end - begin);
}

bool sfx_key_is(const std::string& key, const char* name) { return key == name; }

// Takes twelve numbers by position, all or none: with fewer than twelve op keeps its old value,
// and anything after the twelfth is ignored.
void sfx_parse_operator(const std::string& value, SfxOperator& op) {
    int32_t v[12];
    const char* p = value.c_str();
    for (int32_t& field : v) {
        // The numbers collect in v first, so this return leaves no half-set operator behind.
        if (!read_int(p, field)) return;
    }
    // Clamping in 32 bits before the cast keeps large values from wrapping: a level of 256 becomes
    // 63, not 0.
    auto u8 = [](int32_t x, int32_t hi) { return static_cast<uint8_t>(std::clamp(x, 0, hi)); };
    auto flag = [](int32_t x) { return static_cast<uint8_t>(x != 0 ? 1 : 0); };
    op = SfxOperator{u8(v[0], 15), u8(v[1], 15), u8(v[2], 15), u8(v[3], 15), u8(v[4], 15), u8(v[5], 63),
                     u8(v[6], 3),  u8(v[7], 3),  flag(v[8]),   flag(v[9]),   flag(v[10]),  flag(v[11])};
}

void sfx_parse_bend(const std::string& value, std::vector<BendPoint>& bend) {
    // The old points go first, whatever follows. A later bend line therefore replaces an earlier
    // or built-in one instead of adding to it.
    bend.clear();
    // Tokens are separated by blanks (spaces and tabs) only: any other character, a vertical
    // tab or a CR included, belongs to its token.
    size_t at = 0;
    // The limit applies in written order, before the sort, so surplus points at the end of the
    // line are dropped even if their times are early.
    while (bend.size() < SFX_BEND_POINTS) {
        while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
        if (at == value.size()) break;
        const size_t end = value.find_first_of(" \t", at);
        const std::string token = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? value.size() : end;
        const size_t colon = token.find(':');
        // A token without a colon is skipped; this is how "none" leaves the bend empty.
        if (colon == std::string::npos) continue;
        // A missing or unreadable half counts as 0, so ":200" is 200 cents at 0 ms. The cents
        // limit of 4800 is four octaves either way.
        bend.push_back({clamp32(int_value(token.substr(0, colon)), 0, 10000),
                        clamp32(int_value(token.substr(colon + 1)), -4800, 4800)});
    }
    // The sort must be stable: points with the same ms keep their written order, and that order
    // gives the direction of a jump. Swapping 14:2115 and 14:170 would hold 170 up to 14 ms and
    // 2115 after it.
    std::stable_sort(bend.begin(), bend.end(), [](const BendPoint& a, const BendPoint& b) { return a.ms < b.ms; });
}

// Changes just the fields that the text names and does not reset the bank first, so the caller has
// to fill it beforehand. If a section or key comes twice, the later value wins.
void sfx_bank_parse(std::istream& in, SfxBank& bank) {
    SfxPatch* patch = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        line = sfx_trim(line);
        // A comment is recognised at the start of a line only. After a value it becomes part of
        // the value: "output = speaker # x" matches no output word and gives adlib.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Port: the section number needs digits right after "[" (blanks skipped, no sign)
            // and must lie in 0..24; the original converted whatever stood there, a sign or an
            // overflowing number included, so "[-0]" or a huge number could select a patch.
            patch = nullptr;
            const char* p = line.c_str() + 1;
            while (*p == ' ' || *p == '\t') ++p;
            int32_t n = 0;
            // Reading stops after the digits, so the name behind "[5]" has no effect. With a
            // number outside the bank patch stays null, and the lines up to the next header are
            // skipped instead of landing in the previous section.
            if (*p >= '0' && *p <= '9' && read_int(p, n) && n >= 0 && n < SFX_EFFECTS) patch = &bank.patch[n];
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !patch) continue;
        apply_key(sfx_trim(line.substr(0, eq)), sfx_trim(line.substr(eq + 1)), *patch);
    }
}

// ---- The built-in bank.
void sfx_bank_tables(SfxBank& bank) {
    for (int e = 0; e < SFX_EFFECTS; ++e) bank.patch[e] = patch_from_table(e);
}

void sfx_bank_defaults(SfxBank& bank) {
    // The tables must come first, because the parser only overlays what it finds.
    sfx_bank_tables(bank);
    std::istringstream text(sfx_builtin_text());
    sfx_bank_parse(text, bank);
}

bool sfx_bank_load(const std::string& file, SfxBank& bank) {
    // The defaults are in place before the file is opened, so a false return still leaves a
    // complete bank to play from.
    sfx_bank_defaults(bank);
    // Only a regular file is read: a pipe would hold the program until something wrote to it.
    std::string text;
    if (!host_read_file(file.c_str(), text)) return false;
    std::istringstream in(text);
    sfx_bank_parse(in, bank);
    return true;
}

// ---- The writer.
std::string sfx_operator_text(const SfxOperator& op) {
    char text[96];
    // The order is the one sfx_parse_operator reads by position; changing it on one side alone
    // would shuffle the fields of saved files.
    std::snprintf(text, sizeof text, "%u %u %u %u %u %u %u %u %d %d %d %d", op.attack, op.decay, op.sustain,
                  op.release, op.multiple, op.level, op.waveform, op.ksl, op.tremolo, op.vibrato, op.sustained,
                  op.ksr);
    return text;
}

std::string sfx_patch_text(const SfxPatch& p) {
    // Indexed by the numeric value of SfxOutput, so the words must follow the order of its
    // enumerators. A value outside the three is written as adlib.
    static const char* const OUTPUTS[] = {"adlib", "speaker", "silent"};
    const unsigned output = static_cast<unsigned>(p.output);
    std::string t;
    t += "output = " + std::string(output < 3 ? OUTPUTS[output] : "adlib") + "\n";
    t += "modulator = " + sfx_operator_text(p.modulator) + "\n";
    t += "carrier = " + sfx_operator_text(p.carrier) + "\n";
    t += "feedback = " + std::to_string(p.feedback) + "\n";
    t += std::string("connection = ") + (p.connection == 1 ? "additive" : "fm") + "\n";
    t += "transpose = " + std::to_string(p.transpose) + "\n";
    t += "volume = " + std::to_string(p.volume) + "\n";
    t += "retrigger = " + std::string(p.retrigger ? "1" : "0") + "\n";
    t += "jitter = " + std::to_string(p.jitter) + "\n";
    // Any negative notes value is written as "own", which reads back as -1.
    t += "notes = " + (p.notes < 0 ? std::string("own") : std::to_string(p.notes)) + "\n";
    t += "bend =";
    // The reader drops this word for want of a colon, so an empty bend comes back empty.
    if (p.bend.empty()) t += " none";
    for (const BendPoint& b : p.bend) {
        t += ' ';
        t += std::to_string(b.ms);
        t += ':';
        t += std::to_string(b.cents);
    }
    t += "\n";
    return t;
}

std::string sfx_bank_text(const SfxBank& bank) {
    std::string t = HEADER;
    for (int e = 0; e < SFX_EFFECTS; ++e) {
        // The name after the number is for people reading the file; sfx_bank_parse takes just the
        // digits.
        t += "\n[" + std::to_string(e) + "]  # " + sfx_effect_table[e].name + "\n";
        t += sfx_patch_text(bank.patch[e]);
    }
    return t;
}

bool sfx_bank_save(const std::string& file, const SfxBank& bank, FileFailure* failure) {
    // Port: the original truncated the file in place, so a failed write lost the old bank and a
    // power cut could leave it empty; the bank is written aside, flushed to the disk and renamed
    // over it.
    const std::string text = sfx_bank_text(bank);
    return host_write_file(file.c_str(), text.data(), text.size(), failure);
}

const char* sfx_name(int effect) {
    return effect >= 0 && effect < SFX_EFFECTS ? sfx_effect_table[effect].name : "?";
}

const char* sfx_description(int effect) {
    return effect >= 0 && effect < SFX_EFFECTS ? sfx_effect_table[effect].description : "";
}

// Builds the whole default bank, parsing the built-in text again on each call, and copies out one
// patch. A number out of range gives the patch of effect 0.
SfxPatch sfx_default_patch(int effect) {
    SfxBank bank;
    sfx_bank_defaults(bank);
    return bank.patch[effect >= 0 && effect < SFX_EFFECTS ? effect : 0];
}

}  // namespace kn
