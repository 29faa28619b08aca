// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed. Every stub's name stands in the list.
#include "game/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "front_end",
    "roster_load",
    "bcd_stats_print",
};
}  // namespace

std::span<const std::string_view> pending_game_routines() { return kPending; }

void front_end() { KN_PENDING("front_end"); }
void roster_load() { KN_PENDING("roster_load"); }
void bcd_stats_print(uint16_t, uint16_t) { KN_PENDING("bcd_stats_print"); }

}  // namespace kn
