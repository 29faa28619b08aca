// Test builders for quicksave.sav, laid out field by field as the format gives it: a 44-byte
// little-endian header, the DAC (256 entries of 3 bytes), the host's machine state and the whole
// emulated memory; the FNV-1a the header carries of KN.EXE; and readers of the header's fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "kit/kit.h"

namespace kit {

// Byte offsets of the header's fields.
enum QuicksaveField : size_t {
    QS_MAGIC = 0,
    QS_VERSION = 4,
    QS_EXE_HASH = 8,
    QS_MEMORY_SIZE = 12,
    QS_STATE_SIZE = 16,
    QS_KIND = 20,
    QS_KEY = 22,
    QS_THEATRE = 24,
    QS_MISSION = 26,
    QS_PRACTICE = 28,
    QS_VIDEO_MODE = 30,
    QS_VGA_START = 32,
    QS_SPEAKER_DIVISOR = 34,
    QS_SAVES_LEFT = 36,
    QS_HOURS = 37,
    QS_MINUTES = 38,
    QS_SECONDS = 39,
    QS_ADLIB_MUSIC = 40,
    QS_SPEAKER_GATE = 41,
    QS_RESERVED = 42,
    QS_HEADER_BYTES = 44,
};
inline constexpr size_t QS_DAC_BYTES = 768;

// What the header says beyond the fixed fields (magic, version, sizes, video mode 13h).
struct QuicksaveFields {
    uint32_t exe_hash = 0;
    uint16_t kind = 2;
    uint16_t key = 0;
    uint16_t theatre = 0;
    uint16_t mission = 0;
    uint16_t practice = 0;
    uint16_t vga_start = 0;
    uint16_t speaker_divisor = 0;
    uint8_t saves_left = 1;
    uint8_t hours = 0, minutes = 0, seconds = 0;
    uint8_t adlib_music = 0;
    uint8_t speaker_gate = 0;
};

// A quicksave of the machine as it stands: the header of `fields`, the card's DAC, the host's
// machine state now and kn::mem.
Bytes quicksave_file(const QuicksaveFields& fields);
// The section offsets of a file whose machine state has `state_bytes` bytes.
inline size_t qs_dac_at() { return QS_HEADER_BYTES; }
inline size_t qs_state_at() { return QS_HEADER_BYTES + QS_DAC_BYTES; }
inline size_t qs_memory_at(size_t state_bytes) { return qs_state_at() + state_bytes; }

// 32-bit FNV-1a (offset basis 811C9DC5h, prime 16777619).
uint32_t fnv1a(const Bytes& bytes);

uint16_t get16(const Bytes& b, size_t at);
uint32_t get32(const Bytes& b, size_t at);
void put16(Bytes& b, size_t at, uint16_t v);
void put32(Bytes& b, size_t at, uint32_t v);

}  // namespace kit
