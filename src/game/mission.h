// A mission from its start to its end: the start (assignment text, station colours, counters),
// the load of its files, its initial state, and the mission loop that runs passes until the
// station word becomes 9.
//
// The pass word is a 16-bit value handed along the calls of one mission-loop pass: each station
// screen, the view composition and the key dispatch take it and return the value the pass goes on
// with, and the host's mission-pass handler may replace it (a quicksave stores it).
#pragma once

#include <cstdint>

#include "machine/addresses.h"

namespace kn {

// The values of ds_station: the screen of the mission.
enum class Station : uint16_t {
    pilot = 1,        // pilot station: the wheel, three look directions
    bow = 2,          // bow gun
    midship = 3,      // midship gun
    stern = 4,        // stern gun
    map = 5,          // full-screen stations from here on: the world stands still
    chase_screen = 6, // the chase-view screen
    damage = 7,       // damage report
    assignment = 8,   // mission assignment
    over = 9,         // the mission is over: the loop ends
};

// The pilot's look at station 1 (ds_pilot_look); looking left or right turns the view by 40 steps.
inline constexpr uint8_t LOOK_LEFT = 0;
inline constexpr uint8_t LOOK_AHEAD = 1;
inline constexpr uint8_t LOOK_RIGHT = 2;
inline constexpr uint8_t LOOK_OFFSET = 40;

// ds_station as a Station (a word outside 1-9 keeps its value), and a Station into it.
inline Station current_station() { return static_cast<Station>(ds_station.get()); }
inline void set_station(Station s) { ds_station.set(static_cast<uint16_t>(s)); }
// Stations 1-4, the crew stations: the world moves and the 3D view is drawn.
inline bool at_crew_station() {
    const Station s = current_station();
    return s >= Station::pilot && s <= Station::stern;
}

// Starts a mission at the station already in ds_station (1, 2 or 4); returns when it is over.
void mission_run();
// Loads the mission's files and sets up its state.
void mission_load();
// The initial mission state.
void mission_setup();
// The mission loop from the pass word `key`; returns when ds_station is 9.
void mission_loop(uint16_t key);

}  // namespace kn
