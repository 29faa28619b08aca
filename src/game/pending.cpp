// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed.
#include "game/shell.h"
#include "host/host.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

void fatal_exit(int16_t code) { host_fatal("%s is not built yet (code %d)", "fatal_exit", code); }
void input_read_key(uint16_t) { host_fatal("%s is not built yet", "input_read_key"); }
uint16_t wait_key(uint16_t n) { host_fatal("%s is not built yet (n %u)", "wait_key", unsigned{n}); }
void config_set_video_choice(uint16_t) { KN_PENDING("config_set_video_choice"); }
void game_main() { KN_PENDING("game_main"); }

}  // namespace kn
