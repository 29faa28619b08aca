// Game routines that other code calls before they are built (see pending.cpp).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/pending.h"

namespace kn {

// ---- Station controls and crew gunners.
// ---- Boat model.

// ---- Enemies and incoming fire (once per simulation step).


// ---- Boat damage and loss.


// ---- Cockpit instruments.

// ---- Station screens and view composition. Each takes the pass word and returns the new one.
// ---- Headquarters.

// The names of the game routines still stubbed in src/game/pending.cpp.
std::span<const std::string_view> pending_game_routines();
// Every routine of the port still stubbed (graphics, game and enhancements), by name; empty when
// the port is complete. Defined with the enhancements' stubs, the top of the three.
std::vector<std::string_view> pending_routines();
bool is_pending(std::string_view name);

}  // namespace kn
