// Enhancement routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the enhancements are completed. Every stub's name stands in the list.
#include "enhanced/pending.h"

#include <algorithm>
#include <array>

#include "game/pending.h"

namespace kn {

namespace {
constexpr std::array<std::string_view, 0> kPending{};
}  // namespace

std::span<const std::string_view> pending_enhanced_routines() { return kPending; }

std::vector<std::string_view> pending_routines() {
    std::vector<std::string_view> names;
    for (auto list : {pending_graphics_routines(), pending_game_routines(), pending_enhanced_routines()})
        names.insert(names.end(), list.begin(), list.end());
    return names;
}

bool is_pending(std::string_view name) {
    const auto names = pending_routines();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace kn
