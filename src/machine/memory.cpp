// The emulated PC's memory block, the emulated stack and the divide-error exit.
#include "machine/memory.h"

#include "host/host.h"

namespace kn {

uint8_t mem[MEM_SIZE];

namespace {
// The only host-side state of the emulated stack; it is back at the top whenever no
// StackLocal is alive, so a quickload between mission passes never sees it elsewhere.
uint16_t g_stack_pointer = STACK_TOP;
}  // namespace

uint16_t stack_pointer() { return g_stack_pointer; }

StackLocal::StackLocal(uint16_t bytes)
    : offset(0), size(static_cast<uint16_t>((uint32_t{bytes} + 1) & 0xFFFE)) {
    // Port: the DOS stack would wrap silently; the block must fit between the pointer and the
    // floor, tested before the pointer moves (a request of FFFFh rounds to 0 and is refused).
    const uint32_t room = g_stack_pointer >= STACK_FLOOR ? uint32_t{g_stack_pointer} - STACK_FLOOR : 0;
    if (bytes == 0xFFFF || size > room) {
        host_fatal("%s", "StackLocal: the emulated stack overflowed");
    }
    g_stack_pointer = static_cast<uint16_t>(g_stack_pointer - size);
    offset = g_stack_pointer;
}

StackLocal::~StackLocal() { g_stack_pointer = static_cast<uint16_t>(g_stack_pointer + size); }

void div_error() { host_fatal("%s", "run-time error R6003\n- integer divide by 0"); }

}  // namespace kn
