// Keyboard input: the window's events, the key path to PC XT scancodes, the KN_KEYS script and
// the first gamepad read as the PC joystick.
#include <SDL3/SDL.h>

#include "host/host.h"
#include "host/host_internal.h"

namespace kn {

namespace {
uint64_t g_script_origin = 0;
}  // namespace

void keys_start() { g_script_origin = host_now_ns(); }
void keys_close_pad() {}

}  // namespace kn
