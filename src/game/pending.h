// Game routines that other code calls before they are built (see pending.cpp).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/pending.h"

namespace kn {

// The headquarters front end, until the departure on a mission.
void front_end();
// Starts a mission at the station in ds_station and returns when it is over.
void mission_run();
// The mission loop from the pass word `key`; returns when ds_station is 9.
void mission_loop(uint16_t key);
// Shows mission message `message` (its low byte).
void show_message_far(uint16_t message);
// Reads KNROSTER.DAT over the roster when it is valid.
void roster_load();
// Shows mission message `message` on display page 0, then draws on page 1 again.
void show_message_page0(uint8_t message);

// The names of the game routines still stubbed in src/game/pending.cpp.
std::span<const std::string_view> pending_game_routines();
// Every routine of the port still stubbed (graphics, game and enhancements), by name; empty when
// the port is complete. Defined with the enhancements' stubs, the top of the three.
std::vector<std::string_view> pending_routines();
bool is_pending(std::string_view name);

}  // namespace kn
