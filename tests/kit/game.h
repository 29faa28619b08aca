// Test builder of one small complete game: a KN.EXE (plain or EXEPACK) carrying every table and
// text the game reads in place, the archive ARC with its directory ARC.DIR holding the pictures,
// worlds, theatres, tiles and panels, a few loose files, the two game-file prompt files and the
// speaker title music; no KESTRUN.CFG and no KNROSTER.DAT. Composed from the kit's pieces, with
// one decision wherever two pieces lay the same place differently. Every theatre, the practice's
// and the career's, is the river theatre of kit/river.h (a river with a fork through several
// cells, scenery on its banks, an enemy unit of each weapon kind).
//
// Every full-screen picture carries a marker band: screen_number as eight bars of 8 pixels
// (bit 7 first, white for a one, black for a zero) between a white lead bar and a black end bar,
// on pixel rows MARK_TOP to MARK_TOP + MARK_ROWS - 1 from x MARK_X, where the game draws nothing
// over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

struct GameOptions {
    bool exepack = false;
};

// Writes the game into `folder` (created when missing). Uses kn::mem as its workbench: the
// emulated memory is left holding the composed image.
void write_game(const std::filesystem::path& folder, const GameOptions& options = {});

// ---- The marker band (rows of the 320 x 200 screen) and its colours.
inline constexpr int MARK_X = 48;
inline constexpr int MARK_TOP = 192;         // full-screen pictures
inline constexpr int MARK_TOP_OFFICE = 138;  // the office, above its speech lines
inline constexpr int MARK_TOP_MAP = 184;     // the maps' lower halves
inline constexpr int MARK_TOP_PILOT = 110;   // the pilot's, between the windows and the gauges
inline constexpr int MARK_ROWS = 4;
inline constexpr int MARK_BARS = 10;
inline constexpr uint8_t MARK_WHITE = 15;
inline constexpr uint8_t MARK_BLACK = 0;
inline constexpr uint8_t MARK_BACKGROUND = 1;

// ---- The mission's sky and water colours (in every daylight phase; on CGA 1 and 2). The game's
// palette: VGA entry i (2-14) is (i, 40 - i, 20) in 6-bit red, green, blue; EGA and Tandy
// register i holds i.
inline constexpr uint8_t GAME_SKY = 9;
inline constexpr uint8_t GAME_WATER = 12;

// ---- The screens' marker numbers.
enum GameScreen : uint8_t {
    SCREEN_TITLE_1 = 1,    // the first title picture
    SCREEN_TITLE_2 = 2,    // the second title picture (the boat crossing)
    SCREEN_STRIPS = 3,     // the strip screen
    SCREEN_THIRD = 4,      // the third title screen
    SCREEN_MENU = 5,       // the title menu
    SCREEN_OFFICE = 6,     // the headquarters office (name entry, briefing, departure, debriefing)
    SCREEN_FOLDER = 7,     // an open folder (roster, mission, outfitting, personnel)
    SCREEN_MAP = 8,        // the overview or a theatre map
    SCREEN_SPEC = 9,       // a specification page of the outfitting
    SCREEN_MISSION_MAP = 10,  // the mission's map (M)
    SCREEN_REPORT = 11,    // the damage report (/) and the mission assignment (.): one picture
    SCREEN_PILOT = 12,     // the pilot station looking ahead (its band spans two strips)
    SCREEN_BOW = 13,       // the bow station
    SCREEN_MIDSHIP = 14,   // the midship station
    SCREEN_STERN = 15,     // the stern station
};
// The chase view draws no picture: it shows as a screen without a band.

// ---- Reading the band back from a snapshot (a BMP of the frame source's picture, 320 x 200 on
// VGA, 640 x 200 or 720 x 348 on the other cards: the band is found by scaling).
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> px;  // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};
std::optional<Snapshot> read_bmp(const std::filesystem::path& path);
// The marker number the snapshot shows, or -1 when its band does not read: the band read at
// each of the bands' rows in turn, or at the rows from `top`.
int read_marker(const Snapshot& snap);
int read_marker_at(const Snapshot& snap, int top);
// Every snapshot in `dir` (snap0000.bmp on, in order).
std::vector<Snapshot> snapshots_in(const std::filesystem::path& dir);
// Their markers (-1 for a screen without a band that reads), consecutive repeats merged.
std::vector<int> markers_in(const std::filesystem::path& dir);

}  // namespace kit
