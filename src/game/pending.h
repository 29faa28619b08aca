// Game routines that other code calls before they are built (see pending.cpp).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/pending.h"

namespace kn {

// ---- Front end and roster.
// The headquarters front end, until the departure on a mission.
void front_end();
// Reads KNROSTER.DAT over the roster when it is valid.
void roster_load();

// ---- Station controls and crew gunners.
// ---- Boat model.

// ---- Enemies and incoming fire (once per simulation step).


// ---- Boat damage and loss.


// ---- Cockpit instruments.

// ---- Station screens and view composition. Each takes the pass word and returns the new one.
// ---- Headquarters.
// Prints the BCD words of the list (0 ended) at the cells of the position table, four characters each.
void bcd_stats_print(uint16_t list, uint16_t positions);

// The names of the game routines still stubbed in src/game/pending.cpp.
std::span<const std::string_view> pending_game_routines();
// Every routine of the port still stubbed (graphics, game and enhancements), by name; empty when
// the port is complete. Defined with the enhancements' stubs, the top of the three.
std::vector<std::string_view> pending_routines();
bool is_pending(std::string_view name);

}  // namespace kn
