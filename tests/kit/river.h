// Test builder of a river theatre: the mission kit's theatre, worlds and tile file (kit/mission.h)
// grown into one that plays: a river running north up map column RIVER_COLUMN through every row,
// forking at row RIVER_FORK_ROW into a branch east that bends north again up column
// RIVER_BRANCH_COLUMN; the river's route points join the cells through exits; scenery on both
// banks of every cell; and near the boat's start, one enemy unit of each weapon kind (0-7) and a
// missile launcher, with the theatre tables that let them see the boat and fire.
#pragma once

#include <cstdint>
#include <filesystem>

#include "kit/kit.h"
#include "kit/terrain.h"

namespace kit {

// ---- The map: rows 0-10 (0 the northmost), columns 0-16.
inline constexpr int RIVER_COLUMN = 8;
inline constexpr int RIVER_FORK_ROW = 4;
inline constexpr int RIVER_BRANCH_COLUMN = 9;
inline constexpr int RIVER_START_ROW = 5;
// The tiles (every one with the mission kit's two scenery records, MISSION_SCENERY, on its banks).
enum RiverTile : uint8_t {
    RIVER_LAND = 0,      // no river
    RIVER_STRAIGHT = 1,  // south edge to north edge along x byte 64
    RIVER_FORK = 2,      // the same, forking at its middle into a branch to the east edge (z byte 72)
    RIVER_BEND = 3,      // from the west edge (z byte 72) round to the north edge
};
// Route points (link, x, z). Travelling north is travelling toward lower point numbers; a cell is
// left through the north exit (link 41h, direction 0) and entered from the south at the point
// whose z byte is 4 (kit::ROUTE_ENTRIES of kit/boat.h, planted by plant_river_tables). The fork
// (point 2, 83h) sends a pilot ordered right three points on, to the branch east (points 5-7),
// which leaves through the east exit (link 2, direction 1) into the bend's entry at x byte 4;
// coming back, point 5 (FDh) jumps back to the fork. Southward every cell is left through the
// south exit (link 3) and the bend through the west exit (link 4).
inline constexpr KitRoutePoint RIVER_STRAIGHT_ROUTE[5] = {
    {0x41, 64, 124}, {0, 64, 96}, {0, 64, 64}, {0, 64, 32}, {3, 64, 4}};
inline constexpr KitRoutePoint RIVER_FORK_ROUTE[8] = {
    {0x41, 64, 124}, {0, 64, 96}, {0x83, 64, 64}, {0, 64, 32}, {3, 64, 4},
    {0xFD, 88, 72},  {0, 104, 72}, {2, 124, 72}};
inline constexpr KitRoutePoint RIVER_BEND_ROUTE[4] = {{0x41, 64, 124}, {0, 64, 96}, {0, 40, 76}, {4, 4, 72}};
inline constexpr uint8_t RIVER_FORK_POINT = 2;
inline constexpr uint8_t RIVER_BRANCH_EXIT_POINT = 7;
// The cells the river's routes pass (17 x row + column).
inline constexpr uint16_t river_cell(int row, int column) { return static_cast<uint16_t>(17 * row + column); }

// ---- The boat starts in the river south of the start cell's middle (x byte 64, z byte 40),
// heading north.
inline constexpr uint16_t RIVER_BOAT_X = RIVER_COLUMN * 1024 + 64 * 8;
inline constexpr uint16_t RIVER_BOAT_Z = (10 - RIVER_START_ROW) * 1024 + 40 * 8;

// ---- Enemy units: objects 36 on, each of its own type, standing on the banks within distance
// class 20 of the boat's start (a class is about 32 object units), kind 1 within class 11 (it
// fires only that near). Behaviour byte: 20h + 4 x kind
// (stationary, single shots aimed 6, kind 5 a rocket salvo); the launcher's 68h moves (patrols
// east and west) and fires kind-2 shots when it cannot launch its homing missile. Damage byte
// 40h (weapon class 1, hit makes a wreck), the launcher's 60h (and it can move).
struct RiverUnit {
    uint16_t object;
    uint8_t type;
    uint8_t behaviour;
    uint8_t damage;
    int16_t dx, dz;  // from the boat's start, object units
};
inline constexpr RiverUnit RIVER_UNITS[9] = {
    {36, 7, 0x20, 0x40, -200, 500},   // kind 0: never fires
    {37, 9, 0x24, 0x40, -300, 60},    // kind 1
    {38, 10, 0x28, 0x40, 300, 150},   // kind 2
    {39, 11, 0x2C, 0x40, -350, 250},  // kind 3
    {40, 12, 0x30, 0x40, 350, 300},   // kind 4
    {41, 13, 0x34, 0x40, -250, 400},  // kind 5: rocket salvos
    {42, 14, 0x38, 0x40, 250, 450},   // kind 6
    {43, 15, 0x3C, 0x40, -150, 560},  // kind 7
    {44, 20, 0x68, 0x60, 450, -100},  // the missile launcher
};
inline constexpr uint8_t RIVER_UNIT_COLOUR = 10;
// Theatre tables (world A, the same in every theatre): look and fire phases mask 0 (every step
// a phase), weapon masks 0Fh (one step in 16 of the random byte lets the shots go), firing while
// half the distance class is below 10; unit steps: direction 0 one unit east, direction 4 one
// unit west.
inline constexpr uint8_t RIVER_ALERT_MASK = 0x00;
inline constexpr uint8_t RIVER_WEAPON_MASK = 0x0F;
inline constexpr uint8_t RIVER_FIRE_RANGE = 10;

// The tile file (TIL.DAT): tiles 0-3 above, every other tile number the land's.
Bytes river_tile_file();
// The theatre file of `theatre`: the mission kit's with the river's cell map, the boat and units.
Bytes river_theatre_file(int theatre);
// World A and world B of `theatre`: the mission kit's with the theatre tables, the units' sprites
// (flat, 8 wide and 6 rows, colour RIVER_UNIT_COLOUR) and their behaviour and damage bytes.
Bytes river_world_a(int theatre);
Bytes river_world_b(int theatre);
// The step sizes by step code: the guns' aim rates 2, 4 and 8 sub-steps (the control-rate
// switch's three positions), the boat's turning step 16, the jet's steering steps 8, 4 and 2 (a
// target far off the heading, within 55 steps, within 16).
inline constexpr uint8_t RIVER_STEP_SIZES[8] = {2, 4, 8, 0, 16, 8, 4, 2};
// The image's tables the river and the units need: the route tables (kit/boat.h), detection
// chances C0h at every distance, the salvo's spread angles 8 x rocket number, the step sizes.
void plant_river_tables();
// Writes the river as every theatre (0-3) of `folder` (TH<t>.DAT, W<t>A.DAT, W<t>B.DAT) with the
// tile file, over the mission kit's files (install_mission_files first); names as the kit's.
void install_river_files(const std::filesystem::path& folder);

}  // namespace kit
