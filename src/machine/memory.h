// The emulated PC's memory, far pointers, the emulated stack and the integer-divide exit.
#pragma once

#include <cstdint>
#include <cstring>

namespace kn {

// 1 MB and the 64 KB above it, so that every segment:offset pair lands inside the array.
inline constexpr uint32_t MEM_SIZE = 0x110000;
extern uint8_t mem[MEM_SIZE];

// DGROUP, the DOS game's data segment, once KN.EXE is loaded at segment 0x1000.
inline constexpr uint16_t DGROUP = 0x2B73;
inline constexpr uint32_t DS_BASE = uint32_t{DGROUP} << 4;
// Segment at which the load module is placed.
inline constexpr uint16_t LOAD_SEGMENT = 0x1000;

constexpr uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t{seg} << 4) + off; }

// A far address of the DOS world: segment in the high word, offset in the low word; 0 is null.
// Nothing normalises it implicitly.
struct FarPtr {
    uint32_t raw = 0;

    constexpr FarPtr() = default;
    constexpr explicit FarPtr(uint32_t value) : raw(value) {}
    constexpr FarPtr(uint16_t seg, uint16_t off) : raw((uint32_t{seg} << 16) | off) {}

    constexpr uint16_t seg() const { return static_cast<uint16_t>(raw >> 16); }
    constexpr uint16_t off() const { return static_cast<uint16_t>(raw); }
    constexpr uint32_t lin() const { return linear(seg(), off()); }
    constexpr bool null() const { return raw == 0; }
    // The same segment with the offset moved by `delta`, wrapping inside the segment.
    constexpr FarPtr plus(uint16_t delta) const {
        return FarPtr(seg(), static_cast<uint16_t>(off() + delta));
    }
    friend constexpr bool operator==(FarPtr a, FarPtr b) { return a.raw == b.raw; }
};

// A pointer into DGROUP at offset `off`.
constexpr FarPtr ds_far(uint16_t off) { return FarPtr(DGROUP, off); }

// ---- Linear accessors. Addresses at or past MEM_SIZE wrap around the array (only host-side
// arithmetic can produce them; every segment:offset pair stays inside).
inline uint8_t rd8(uint32_t lin) { return mem[lin % MEM_SIZE]; }
inline void wr8(uint32_t lin, uint8_t v) { mem[lin % MEM_SIZE] = v; }
inline uint16_t rd16(uint32_t lin) {
    return static_cast<uint16_t>(rd8(lin) | (rd8(lin + 1) << 8));
}
inline void wr16(uint32_t lin, uint16_t v) {
    wr8(lin, static_cast<uint8_t>(v));
    wr8(lin + 1, static_cast<uint8_t>(v >> 8));
}

// ---- Segment:offset accessors. A word at offset FFFFh takes its high byte from offset 0 of
// the same segment, as the 8086 does.
inline uint8_t seg_rd8(uint16_t seg, uint16_t off) { return mem[linear(seg, off)]; }
inline void seg_wr8(uint16_t seg, uint16_t off, uint8_t v) { mem[linear(seg, off)] = v; }
inline uint16_t seg_rd16(uint16_t seg, uint16_t off) {
    return static_cast<uint16_t>(seg_rd8(seg, off) |
                                 (seg_rd8(seg, static_cast<uint16_t>(off + 1)) << 8));
}
inline void seg_wr16(uint16_t seg, uint16_t off, uint16_t v) {
    seg_wr8(seg, off, static_cast<uint8_t>(v));
    seg_wr8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}
inline uint32_t seg_rd32(uint16_t seg, uint16_t off) {
    return seg_rd16(seg, off) | (uint32_t{seg_rd16(seg, static_cast<uint16_t>(off + 2))} << 16);
}
inline void seg_wr32(uint16_t seg, uint16_t off, uint32_t v) {
    seg_wr16(seg, off, static_cast<uint16_t>(v));
    seg_wr16(seg, static_cast<uint16_t>(off + 2), static_cast<uint16_t>(v >> 16));
}

// ---- Data-segment accessors (DS:off).
inline uint8_t ds_rd8(uint16_t off) { return seg_rd8(DGROUP, off); }
inline void ds_wr8(uint16_t off, uint8_t v) { seg_wr8(DGROUP, off, v); }
inline uint16_t ds_rd16(uint16_t off) { return seg_rd16(DGROUP, off); }
inline void ds_wr16(uint16_t off, uint16_t v) { seg_wr16(DGROUP, off, v); }
inline int16_t ds_rds16(uint16_t off) { return static_cast<int16_t>(ds_rd16(off)); }
inline uint32_t ds_rd32(uint16_t off) { return seg_rd32(DGROUP, off); }
inline void ds_wr32(uint16_t off, uint32_t v) { seg_wr32(DGROUP, off, v); }
inline FarPtr ds_rdfar(uint16_t off) { return FarPtr(ds_rd32(off)); }
inline void ds_wrfar(uint16_t off, FarPtr p) { ds_wr32(off, p.raw); }

// ---- Far-pointer accessors: `p` plus `delta`, the offset wrapping inside p's segment.
inline uint8_t far_rd8(FarPtr p, uint16_t delta = 0) {
    return seg_rd8(p.seg(), static_cast<uint16_t>(p.off() + delta));
}
inline void far_wr8(FarPtr p, uint8_t v) { seg_wr8(p.seg(), p.off(), v); }
inline void far_wr8(FarPtr p, uint16_t delta, uint8_t v) {
    seg_wr8(p.seg(), static_cast<uint16_t>(p.off() + delta), v);
}
inline uint16_t far_rd16(FarPtr p, uint16_t delta = 0) {
    return seg_rd16(p.seg(), static_cast<uint16_t>(p.off() + delta));
}
inline void far_wr16(FarPtr p, uint16_t v) { seg_wr16(p.seg(), p.off(), v); }
inline void far_wr16(FarPtr p, uint16_t delta, uint16_t v) {
    seg_wr16(p.seg(), static_cast<uint16_t>(p.off() + delta), v);
}

// Host address of DS:offset, for handing a NUL-terminated data-segment string to host code.
inline char* ds_str(uint16_t offset) { return reinterpret_cast<char*>(mem + DS_BASE + offset); }

// A block on the emulated stack (DGROUP F640h-FF07h) whose data-segment address a translated
// routine hands on. Blocks are released in reverse order of construction, as scoped locals are.
class StackLocal {
public:
    explicit StackLocal(uint16_t bytes);
    ~StackLocal();
    StackLocal(const StackLocal&) = delete;
    StackLocal& operator=(const StackLocal&) = delete;

    uint16_t offset;  // DGROUP offset of the block (the stack pointer once it was taken)
    uint16_t size;    // requested byte count rounded up to even

    FarPtr far() const { return ds_far(offset); }
};

inline constexpr uint16_t STACK_TOP = 0xFF08;
inline constexpr uint16_t STACK_FLOOR = 0xF640;
// The emulated stack pointer (for tests and the machine state).
uint16_t stack_pointer();

// Ends the program the way the DOS run-time does on a divide error.
[[noreturn]] void div_error();

}  // namespace kn
