// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed.
#include "game/shell.h"
#include "host/host.h"

namespace kn {

void fatal_exit(int16_t code) { host_fatal("%s is not built yet (code %d)", "fatal_exit", code); }

}  // namespace kn
