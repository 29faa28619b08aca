// Test builders for quicksave.sav.
#include "kit/quicksave.h"

#include <cstring>

#include "host/host.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kit {

// Low byte first. The checked at() throws when the field runs past the end of the buffer.
uint16_t get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | static_cast<uint32_t>(get16(b, at + 2)) << 16; }
void put16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t fnv1a(const Bytes& bytes) {
    uint32_t h = 0x811C9DC5u;
    // The XOR comes before the multiplication, as FNV-1a requires, and the product wraps at 32
    // bits. Empty input returns the offset basis.
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

Bytes quicksave_file(const QuicksaveFields& f) {
    // The state is taken first because the header records its size.
    const Bytes state = kn::host_machine_save();
    // Starting from zeros leaves the reserved bytes at 42 and 43 zero, as nothing below writes
    // them.
    Bytes file(QS_HEADER_BYTES, 0);
    std::memcpy(file.data() + QS_MAGIC, "KNQS", 4);
    put32(file, QS_VERSION, 1);
    put32(file, QS_EXE_HASH, f.exe_hash);
    put32(file, QS_MEMORY_SIZE, kn::MEM_SIZE);
    put32(file, QS_STATE_SIZE, static_cast<uint32_t>(state.size()));
    put16(file, QS_KIND, f.kind);
    put16(file, QS_KEY, f.key);
    put16(file, QS_THEATRE, f.theatre);
    put16(file, QS_MISSION, f.mission);
    put16(file, QS_PRACTICE, f.practice);
    put16(file, QS_VIDEO_MODE, 0x13);
    put16(file, QS_VGA_START, f.vga_start);
    put16(file, QS_SPEAKER_DIVISOR, f.speaker_divisor);
    file[QS_SAVES_LEFT] = f.saves_left;
    file[QS_HOURS] = f.hours;
    file[QS_MINUTES] = f.minutes;
    file[QS_SECONDS] = f.seconds;
    file[QS_ADLIB_MUSIC] = f.adlib_music;
    file[QS_SPEAKER_GATE] = f.speaker_gate;
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        kn::vga_dac_read(static_cast<uint8_t>(i), rgb, rgb + 1, rgb + 2);
        file.insert(file.end(), rgb, rgb + 3);
    }
    // The order must agree with qs_state_at and qs_memory_at: the state starts at 44 + 768 = 812,
    // so a state of 100 bytes puts memory at 912.
    file.insert(file.end(), state.begin(), state.end());
    file.insert(file.end(), kn::mem, kn::mem + kn::MEM_SIZE);
    return file;
}

}  // namespace kit
