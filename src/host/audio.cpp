// The sound devices: the two OPL3 chips, the PC speaker, the per-tick mix into the audio stream
// and the host's part of the saved machine state.
#include <SDL3/SDL.h>

extern "C" {
#include <adplug/nukedopl.h>
}

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/host.h"
#include "host/host_internal.h"

namespace kn {

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr int QUEUE_LIMIT = 44100;        // bytes; past this a tick's audio is dropped
constexpr int SILENCE_BYTES = 8820;       // 50 ms queued when the stream opens and the game starts
constexpr int CHUNK_FRAMES = 512;
constexpr int SPEAKER_LEVEL = 5000;

// The saved state: the music chip as the emulation lays it out (its pointers turned into
// offsets), then the speaker divisor (u16), the speaker gate (u8) and the PIT divisor (u32).
static_assert(sizeof(opl3_chip) == 20776, "the OPL3 emulation's state changed size");
constexpr size_t CHIP_BYTES = sizeof(opl3_chip);
constexpr size_t STATE_BYTES = CHIP_BYTES + 7;
static_assert(STATE_BYTES == 20783);

// The chips live on the heap; a reset replaces them with new ones (the saved state holds no
// address, so a state saved from one chip loads into another).
std::unique_ptr<opl3_chip> g_music_chip;
std::unique_ptr<opl3_chip> g_effects_chip;
bool g_effects_used = false;
bool g_effects_quiet = false;  // every effects-chip operator silent: skipped until the next write
// Every music-chip operator silent (as after a reset): the chip is not run until the next write.
// A chip never keyed on since its reset renders exact zeros, which is what a skipped chip adds.
bool g_music_quiet = true;
uint16_t g_speaker_divisor = 0;
bool g_speaker_gate = false;
double g_speaker_phase = 0.0;
double g_carry = 0.0;
OplTap g_tap = nullptr;
SDL_AudioStream* g_stream = nullptr;
bool g_stream_owned = false;

void reset_chips() {
    auto music = std::make_unique<opl3_chip>();
    auto effects = std::make_unique<opl3_chip>();
    OPL3_Reset(music.get(), SAMPLE_RATE);
    OPL3_Reset(effects.get(), SAMPLE_RATE);
    g_music_chip = std::move(music);
    g_effects_chip = std::move(effects);
}

opl3_chip& music() {
    if (!g_music_chip) reset_chips();
    return *g_music_chip;
}

opl3_chip& effects() {
    if (!g_effects_chip) reset_chips();
    return *g_effects_chip;
}

// Every operator keyed off at full attenuation: the chip adds nothing until it is written again.
bool all_keyed_off(const opl3_chip& chip) {
    for (const opl3_slot& slot : chip.slot) {
        if (slot.key != 0 || slot.eg_rout != 0x1FF) return false;
    }
    return true;
}

int16_t saturate(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// ---- The chip's internal pointers, found from the emulation's own record layout.
enum class Target { Slot, Channel, Chip, Sample, Tremolo };

struct PointerField {
    size_t offset;  // of the pointer field within the chip state
    Target target;  // what it may point at
};

std::vector<PointerField> pointer_fields() {
    std::vector<PointerField> fields;
    for (size_t c = 0; c < 18; ++c) {
        const size_t base = offsetof(opl3_chip, channel) + c * sizeof(opl3_channel);
        fields.push_back({base + offsetof(opl3_channel, slots), Target::Slot});
        fields.push_back({base + offsetof(opl3_channel, slots) + sizeof(opl3_slot*), Target::Slot});
        fields.push_back({base + offsetof(opl3_channel, pair), Target::Channel});
        fields.push_back({base + offsetof(opl3_channel, chip), Target::Chip});
        for (size_t o = 0; o < 4; ++o) {
            fields.push_back({base + offsetof(opl3_channel, out) + o * sizeof(Bit16s*), Target::Sample});
        }
    }
    for (size_t s = 0; s < 36; ++s) {
        const size_t base = offsetof(opl3_chip, slot) + s * sizeof(opl3_slot);
        fields.push_back({base + offsetof(opl3_slot, channel), Target::Channel});
        fields.push_back({base + offsetof(opl3_slot, chip), Target::Chip});
        fields.push_back({base + offsetof(opl3_slot, mod), Target::Sample});
        fields.push_back({base + offsetof(opl3_slot, trem), Target::Tremolo});
    }
    return fields;
}

const std::vector<PointerField>& fields() {
    static const std::vector<PointerField> table = pointer_fields();
    return table;
}

bool record_start(size_t offset, size_t first, size_t size, size_t count) {
    return offset >= first && offset < first + size * count && (offset - first) % size == 0;
}

// Whether an offset into the chip state is a place the field's kind of pointer may hold: the
// emulation points its sample inputs and outputs at an operator's output or feedback value or at
// the chip's zero, and the tremolo input at the chip's tremolo level or that same zero.
bool valid_target(Target target, size_t offset) {
    const size_t slots = offsetof(opl3_chip, slot);
    switch (target) {
    case Target::Slot: return record_start(offset, slots, sizeof(opl3_slot), 36);
    case Target::Channel: return record_start(offset, offsetof(opl3_chip, channel), sizeof(opl3_channel), 18);
    case Target::Chip: return offset == 0;
    case Target::Sample:
        if (offset == offsetof(opl3_chip, zeromod)) return true;
        if (offset < slots || offset >= slots + 36 * sizeof(opl3_slot)) return false;
        offset = (offset - slots) % sizeof(opl3_slot);
        return offset == offsetof(opl3_slot, out) || offset == offsetof(opl3_slot, fbmod);
    case Target::Tremolo:
        return offset == offsetof(opl3_chip, tremolo) || offset == offsetof(opl3_chip, zeromod);
    }
    return false;
}

}  // namespace

void host_set_opl_tap(OplTap tap) { g_tap = tap; }

void host_opl_write(uint8_t reg, uint8_t value) {
    g_music_quiet = false;
    if (g_tap) g_tap(0, reg, value);
    OPL3_WriteReg(&music(), reg, value);
}

void host_sfx_opl_write(uint8_t reg, uint8_t value) {
    g_effects_used = true;
    g_effects_quiet = false;
    if (g_tap) g_tap(1, reg, value);
    OPL3_WriteReg(&effects(), reg, value);
}

void host_speaker(uint16_t divisor, bool on) {
    if (SpeakerFilter filter = host_speaker_filter()) {
        if (filter(divisor, on, host_speaker_from_effects())) return;
    }
    g_speaker_divisor = divisor;
    g_speaker_gate = on;
}

void host_speaker_state(uint16_t& divisor, bool& gate) {
    divisor = g_speaker_divisor;
    gate = g_speaker_gate;
}

void host_reset_audio() {
    reset_chips();
    g_effects_used = false;
    g_effects_quiet = false;
    g_music_quiet = true;
    g_speaker_divisor = 0;
    g_speaker_gate = false;
    g_speaker_phase = 0.0;
    g_carry = 0.0;
}

void host_set_audio_stream(SDL_AudioStream* stream) {
    audio_close();
    g_stream = stream;
    g_stream_owned = false;
}

SDL_AudioStream* host_audio_stream() { return g_stream; }

void audio_open() {
    audio_close();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        std::fprintf(stderr, "audio unavailable: %s\n", SDL_GetError());
        return;
    }
    const SDL_AudioSpec wanted{SDL_AUDIO_S16LE, 2, SAMPLE_RATE};
    SDL_AudioStream* stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &wanted, nullptr, nullptr);
    if (!stream) {
        std::fprintf(stderr, "audio unavailable: %s\n", SDL_GetError());
        return;
    }
    g_stream = stream;
    g_stream_owned = true;
    audio_cushion();
    // SDL opens a device stream paused.
    SDL_ResumeAudioStreamDevice(stream);
}

void audio_cushion() {
    if (!g_stream) return;
    const int queued = SDL_GetAudioStreamQueued(g_stream);
    if (queued < 0 || queued >= SILENCE_BYTES) return;
    const std::vector<uint8_t> silence(static_cast<size_t>(SILENCE_BYTES - queued), 0);
    SDL_PutAudioStreamData(g_stream, silence.data(), static_cast<int>(silence.size()));
}

void audio_close() {
    if (g_stream && g_stream_owned) SDL_DestroyAudioStream(g_stream);
    g_stream = nullptr;
    g_stream_owned = false;
}

void audio_tick(uint32_t divisor) {
    if (!g_stream) return;
    const double frames = divisor * static_cast<double>(SAMPLE_RATE) / static_cast<double>(PIT_HZ) + g_carry;
    const double whole = std::floor(frames);
    g_carry = frames - whole;
    if (SDL_GetAudioStreamQueued(g_stream) > QUEUE_LIMIT) return;

    const double speaker_divisor = g_speaker_divisor == 0 ? 65536.0 : g_speaker_divisor;
    const double step = static_cast<double>(PIT_HZ) / speaker_divisor / SAMPLE_RATE;
    const int64_t gain = host_sfx_gain();
    if (g_effects_used && !g_effects_quiet) g_effects_quiet = all_keyed_off(effects());
    const bool mix_effects = g_effects_used && !g_effects_quiet;
    if (!g_music_quiet) g_music_quiet = all_keyed_off(music());
    int16_t mix[CHUNK_FRAMES * 2];
    int16_t fx[CHUNK_FRAMES * 2];
    for (int remaining = static_cast<int>(whole); remaining > 0;) {
        const int chunk = std::min(remaining, CHUNK_FRAMES);
        if (g_music_quiet) {
            std::fill_n(mix, chunk * 2, int16_t{0});
        } else {
            OPL3_GenerateStream(&music(), mix, static_cast<Bit32u>(chunk));
        }
        if (mix_effects) {
            OPL3_GenerateStream(&effects(), fx, static_cast<Bit32u>(chunk));
            for (int i = 0; i < chunk * 2; ++i) mix[i] = saturate(mix[i] + gain * fx[i]);
        }
        if (g_speaker_gate) {
            for (int f = 0; f < chunk; ++f) {
                const int level = g_speaker_phase < 0.5 ? SPEAKER_LEVEL : -SPEAKER_LEVEL;
                mix[2 * f] = saturate(mix[2 * f] + level);
                mix[2 * f + 1] = saturate(mix[2 * f + 1] + level);
                g_speaker_phase += step;
                g_speaker_phase -= std::floor(g_speaker_phase);
            }
        }
        SDL_PutAudioStreamData(g_stream, mix, chunk * 4);
        remaining -= chunk;
    }
}

std::vector<uint8_t> host_machine_save() {
    std::vector<uint8_t> state(CHIP_BYTES);
    std::memcpy(state.data(), &music(), CHIP_BYTES);
    const uintptr_t start = reinterpret_cast<uintptr_t>(&music());
    for (const PointerField& field : fields()) {
        uintptr_t p;
        std::memcpy(&p, state.data() + field.offset, sizeof p);
        const uintptr_t stored = p == 0 ? 0 : p - start + 1;
        std::memcpy(state.data() + field.offset, &stored, sizeof stored);
    }
    put_le(state, g_speaker_divisor, 2);
    put_le(state, g_speaker_gate ? 1 : 0, 1);
    put_le(state, clock_divisor(), 4);
    return state;
}

namespace {

// Rebuilds the music chip of a saved state into `chip`: true only when the state has this host's
// length, every pointer lands where its kind belongs and the write buffer's indices are in range.
bool chip_from_state(const std::vector<uint8_t>& state, opl3_chip& chip) {
    if (state.size() != STATE_BYTES) return false;
    std::memcpy(&chip, state.data(), CHIP_BYTES);
    const uintptr_t start = reinterpret_cast<uintptr_t>(&music());
    for (const PointerField& field : fields()) {
        uintptr_t stored;
        std::memcpy(&stored, state.data() + field.offset, sizeof stored);
        uintptr_t p = 0;
        if (stored == 0) {
            // Only a channel's partner is ever absent (the last three channels of each bank).
            if (field.target != Target::Channel || field.offset >= offsetof(opl3_chip, slot)) return false;
        } else {
            if (stored - 1 >= CHIP_BYTES || !valid_target(field.target, stored - 1)) return false;
            p = start + stored - 1;
        }
        std::memcpy(reinterpret_cast<uint8_t*>(&chip) + field.offset, &p, sizeof p);
    }
    return chip.writebuf_cur < OPL_WRITEBUF_SIZE && chip.writebuf_last < OPL_WRITEBUF_SIZE;
}

}  // namespace

bool host_machine_state_valid(const std::vector<uint8_t>& state) {
    const auto chip = std::make_unique<opl3_chip>();
    return chip_from_state(state, *chip);
}

void host_machine_load(const std::vector<uint8_t>& state) {
    // The chip is rebuilt aside and taken only when the state passes every check; a state failing
    // any check changes nothing.
    static opl3_chip chip;
    if (!chip_from_state(state, chip)) return;

    std::memcpy(&music(), &chip, CHIP_BYTES);
    g_music_quiet = false;
    const uint8_t* tail = state.data() + CHIP_BYTES;
    g_speaker_divisor = static_cast<uint16_t>(tail[0] | tail[1] << 8);
    g_speaker_gate = tail[2] != 0;
    const uint32_t divisor = static_cast<uint32_t>(tail[3]) | static_cast<uint32_t>(tail[4]) << 8 |
                             static_cast<uint32_t>(tail[5]) << 16 | static_cast<uint32_t>(tail[6]) << 24;
    clock_set_divisor(divisor);
}

}  // namespace kn
