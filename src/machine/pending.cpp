// Emulated-PC routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the machine is completed.
#include "host/host.h"
#include "machine/interrupts.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

void timer_interrupt() { KN_PENDING("timer_interrupt"); }
void run_int8_handler(FarPtr) { KN_PENDING("run_int8_handler"); }
void bios_wait_ticks(int16_t) { KN_PENDING("bios_wait_ticks"); }
void kbd_byte(uint8_t) { KN_PENDING("kbd_byte"); }
void kbd_focus_lost() { KN_PENDING("kbd_focus_lost"); }

}  // namespace kn
