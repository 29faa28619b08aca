// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed.
#include "game/pending.h"
#include "host/host.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

uint16_t title_menu() { KN_PENDING("title_menu"); }
void front_end() { KN_PENDING("front_end"); }
void mission_run() { KN_PENDING("mission_run"); }
void mission_loop(uint16_t) { KN_PENDING("mission_loop"); }
void show_message_far(uint16_t) { KN_PENDING("show_message_far"); }
void roster_load() { KN_PENDING("roster_load"); }

}  // namespace kn
