// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed. Every stub's name stands in the list.
#include "game/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {"front_end",        "mission_run", "mission_loop",
                                         "show_message_far", "roster_load", "show_message_page0"};
}  // namespace

std::span<const std::string_view> pending_game_routines() { return kPending; }

void front_end() { KN_PENDING("front_end"); }
void mission_run() { KN_PENDING("mission_run"); }
void mission_loop(uint16_t) { KN_PENDING("mission_loop"); }
void show_message_far(uint16_t) { KN_PENDING("show_message_far"); }
void roster_load() { KN_PENDING("roster_load"); }
void show_message_page0(uint8_t) { KN_PENDING("show_message_page0"); }

}  // namespace kn
