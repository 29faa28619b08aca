// Game routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the game is completed. Every stub's name stands in the list.
#include "game/pending.h"

#include <array>

namespace kn {

namespace {
constexpr std::array<std::string_view, 0> kPending{};
}  // namespace

std::span<const std::string_view> pending_game_routines() { return kPending; }

}  // namespace kn
