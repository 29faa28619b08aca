// The DOS memory arena: memory control blocks in kn::mem, first-fit allocation and freeing.
#include "machine/dos.h"

namespace kn {

namespace {

// MCB fields: type byte at 0, owner word at 1, size word at 3.
uint8_t mcb_type(uint16_t mcb) { return seg_rd8(mcb, 0); }
uint16_t mcb_owner(uint16_t mcb) { return seg_rd16(mcb, 1); }
uint16_t mcb_size(uint16_t mcb) { return seg_rd16(mcb, 3); }

void mcb_write(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size) {
    seg_wr8(mcb, 0, type);
    seg_wr16(mcb, 1, owner);
    seg_wr16(mcb, 3, size);
}

bool mcb_type_valid(uint8_t type) { return type == MCB_MIDDLE || type == MCB_LAST; }

// The MCB that follows `mcb`, in 16-bit segment arithmetic.
uint16_t mcb_next(uint16_t mcb) { return static_cast<uint16_t>(mcb + mcb_size(mcb) + 1); }

// Port: DOS follows the chain wherever it leads; a block of size FFFFh names itself as its
// successor and a damaged chain (as a quickload of foreign memory may bring) can point
// backwards, and either would make the walk run for ever. A successor that does not lie above
// its block counts as a damaged arena.
bool mcb_next_ok(uint16_t mcb) { return mcb_next(mcb) > mcb; }

uint16_t fail(uint16_t* error, uint16_t code) {
    if (error) *error = code;
    return 0;
}

}  // namespace

void dos_heap_init() {
    mcb_write(ARENA_FIRST_MCB, MCB_LAST, MCB_OWNER_FREE,
              static_cast<uint16_t>(ARENA_END - ARENA_FIRST_MCB - 1));
}

uint16_t dos_alloc(uint16_t paragraphs, uint16_t* error) {
    uint16_t c = ARENA_FIRST_MCB;
    for (;;) {
        if (!mcb_type_valid(mcb_type(c)) || !mcb_next_ok(c)) return fail(error, DOS_ARENA_DAMAGED);
        if (mcb_owner(c) == MCB_OWNER_FREE) {
            // Merge the free blocks that follow into this one.
            while (mcb_type(c) == MCB_MIDDLE) {
                const uint16_t next = mcb_next(c);
                if (!mcb_type_valid(mcb_type(next)) || mcb_owner(next) != MCB_OWNER_FREE) break;
                if (!mcb_next_ok(next)) return fail(error, DOS_ARENA_DAMAGED);
                mcb_write(c, mcb_type(next), MCB_OWNER_FREE,
                          static_cast<uint16_t>(mcb_size(c) + mcb_size(next) + 1));
            }
            const uint16_t size = mcb_size(c);
            if (size >= paragraphs) {
                if (size > paragraphs) {
                    mcb_write(static_cast<uint16_t>(c + paragraphs + 1), mcb_type(c), MCB_OWNER_FREE,
                              static_cast<uint16_t>(size - paragraphs - 1));
                    seg_wr8(c, 0, MCB_MIDDLE);
                }
                seg_wr16(c, 1, MCB_OWNER_TAKEN);
                seg_wr16(c, 3, paragraphs);
                if (error) *error = 0;
                return static_cast<uint16_t>(c + 1);
            }
        }
        if (mcb_type(c) == MCB_LAST) break;
        c = mcb_next(c);
        if (c >= ARENA_END) break;
    }
    return fail(error, DOS_NO_MEMORY);
}

uint16_t dos_free(uint16_t segment) {
    if (segment <= ARENA_FIRST_MCB || segment >= ARENA_END) return DOS_INVALID_BLOCK;
    const uint16_t mcb = static_cast<uint16_t>(segment - 1);
    if (!mcb_type_valid(mcb_type(mcb))) return DOS_INVALID_BLOCK;
    seg_wr16(mcb, 1, MCB_OWNER_FREE);
    return 0;
}

uint32_t dos_block_bytes(uint16_t segment) {
    if (segment <= ARENA_FIRST_MCB || segment >= ARENA_END) return 0;
    const uint16_t mcb = static_cast<uint16_t>(segment - 1);
    if (!mcb_type_valid(mcb_type(mcb))) return 0;
    return uint32_t{mcb_size(mcb)} * 16;
}

}  // namespace kn
