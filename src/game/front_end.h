// The headquarters front end of a career: the office with its folders, run as a state machine on
// ds_hq_state until the departure on a mission. States: 0 name entry, 1 roster folder, 2 and 3
// personnel files, 4 briefing, 5 mission folder, 6 and 8 map folder, 7 and 10 specification
// folder, 9 outfitting, 11 departure, 12 debriefing.
#pragma once

#include <cstdint>

namespace kn {

// Loads the front end's files and runs its states until the departure.
void front_end();
// State 5: the mission folder; Enter ticks the page's mission (page 0 ends the game).
void mission_select();
// Draws mission page ds_mission of the theatre and shows it.
void mission_folder_draw();
// States 6 and 8: the map folder; F3 returns to state `back` (5 or 9). The new state.
uint16_t assignment_map(uint16_t back);
// Draws the map folder (the overview on page 0, else the theatre's map) and shows it.
void map_draw(uint16_t back);
// States 7 and 10: the specification folder; F3 returns to state `back` (5 or 9). The new state.
uint16_t pbr_specs(uint16_t back);
// Draws specification page ds_spec_page and shows it.
void spec_sheet_draw(uint16_t back);
// State 9: the outfitting folder, one row of choices after the other.
void outfitting();
// Draws the outfitting folder and puts the cursor on the current row; the cursor's line.
uint16_t outfitting_draw();

}  // namespace kn
