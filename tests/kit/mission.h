// Test builders for missions: the key, message, switch and component tables of the loaded image,
// the data-segment tables a mission reads, the mission's files as loose files of a game folder
// (panels, worlds, theatres with their 11 x 17 cell maps, terrain tiles, LZW pictures, palette),
// a machine ready to load them, and a reader of the text the message line drew.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/terrain.h"

namespace kit {

// ---- The image's tables (plant_mission_tables).
// Key handlers: every key code the default handler (03C7h) but these, as the game maps them:
// M and m 074Ah, '.' 0756h, Z/z 0762h, X/x 0769h, C/c 0770h, V/v 07C0h, N/n 07F6h, B/b 0833h,
// '/' 0871h, '+' 087Dh, Tab (9) 08BEh, ',' 090Dh, D/d 0930h, '-' 0503h. F1-F10 (DS:D615): 0520h,
// 05AEh, 056Bh, 0667h, 0649h, 0658h, 06EEh, 06A9h, 0465h, 043Ch.
inline constexpr uint16_t KEY_DEFAULT_HANDLER = 0x03C7;
// Messages: message n's record is its kind, then the text "M<n>". Kinds: 0 but for messages 1
// and 3 (kind 1 and 3), 4 (kind 2), 10 (kind 4), 5 (kind 5), 8 (kind 6), 7 and 60-63 (kind 7).
uint8_t message_kind(int n);
std::string message_text(int n);
// Component c's name: "C<c>" (32 components). Object type t's name: "T<t>" (types 0-60).
std::string component_name(int c);
std::string type_name(int t);
// The switch records (byte offsets 00h-1Ch): record r drives switch SWITCH_OF_RECORD[r / 2] with
// lamp LAMP_OF_RECORD[r / 2]; records 08h and 0Ah (the engines) drive two lamps, record 04h none.
inline constexpr uint8_t SWITCH_OF_RECORD[15] = {4, 5, 3, 6, 1, 2, 0, 7, 8, 9, 10, 13, 14, 15, 16};
inline constexpr uint8_t LAMP_OF_RECORD[15] = {20, 21, 255, 22, 6, 8, 23, 24, 25, 26, 27, 28, 29, 10, 11};
// The readouts' characters: the separator ':' and the compass points "N NEE SES SWW NW"; the blank
// message text is 30 spaces.
inline constexpr char COMPASS_POINTS[] = "N NEE SES SWW NW";
inline constexpr uint8_t MESSAGE_ROW = 184;
// Plants the tables above, the readout characters and the message row, and the world blocks'
// type names (world A's and world B's bytes of theatre 0) into the loaded image.
void plant_mission_tables();

// ---- The world data a mission reads from the data segment (inside world A's slot, so world A's
// file carries it): assignment text of (theatre t, mission m) at world A + 400h + 16 x (8t + m);
// clock record of mission id i: hours 08h (BCD; 02h, night, for an odd id), minutes i, deadline
// hour 10h, minute 30 + i;
// map marker of career mission (t, m): x 100 + 16t + 2m, y 60 + 8t + m (+ 24 as stored); map
// picture pair counts of theatre t: 1000 + t and 2000 + t; the theatre's missile setting 40h + t.
// World A's header words: the time-compression flag byte at +40h, colour bytes +300h to +380h
// (the card's table from +380h), the part-2 table at +2000h + theatre (so that byte +6 still
// tells the theatre; every part-2 record there is empty). The sprite records of types 0-84 come
// first (8 bytes a type): every type the missions show has a picture, the others an empty record
// (type 8's first byte is the flag byte).
// The sprites: the boat (type 1) and the two scenery kinds of the tile file (types 2 and 3) are
// MISSION_SPRITES[i].width pixels wide and .rows rows of flat rows all in colour .colour
// (row lists from world A + 1000h, the pixels from world B + 300h + 16 x type, outside the bytes
// the mission recolours for the card); their sprite kinds (world B + 4 + type) are .kind. The
// colours are below 16, so that every card shows them: VGA through palette entries 0-31, EGA and
// Tandy through their palette registers, CGA and Hercules by their low two bits (the scenery's 3,
// apart from the sky's 1 and the water's 2). The objects a mission makes itself have pictures of
// the same form by family (MADE_SPRITES, after the three in the row lists).
Bytes world_a(int theatre);
inline constexpr uint16_t MISSION_ASSIGNMENTS = 0x0400;
inline constexpr uint8_t MISSION_LAST_TYPE = 84;
// World B: colour bytes +200h to +300h, the type names' offsets at +D2h, the sprites' pixels from
// +300h; 2,128 bytes (a row of 16 pixels for each type up to 84).
Bytes world_b(int theatre);
inline constexpr size_t MISSION_WORLD_B_BYTES = 0x0850;
struct MissionSprite {
    uint8_t type, width, rows, kind, colour;
};
inline constexpr MissionSprite MISSION_SPRITES[3] = {{1, 8, 4, 0x20, 13}, {2, 6, 10, 0x41, 7}, {3, 4, 12, 0x41, 11}};
// The pictures of the objects a mission makes itself, one per family of types: every type of a
// family shares the first type's record, row lists and pixels (world B + 300h + 16 x first).
// The shape tells the family: the homing missile a short dash; the unit every object becomes
// under the commander's special name (22) a unit's block; the destroyed and damaged forms (24,
// 48-56) a low hulk; the figures of a pickup or landing (36, 37) a small upright mark; the wake a
// long flat streak; the splashes of the misses and the salvo rockets a narrow column; the wreck
// and debris a low wide heap; the bursts of hits and explosions a wide tall block; the marks of a
// firing unit a small flash. Foam and flashes are white (15), what burns, sinks or stands on the
// shore dark (8): on VGA, where the mission's palette makes 2-6 and 9-14 shades of one green,
// these two stand out from the sky, the water and the units, and neither is the frame's navy (1)
// or the scenery's orange (7). The special name's unit is 14, another colour than the river's
// units. Type 57 is never drawn.
struct MissionSpriteFamily {
    uint8_t first, last, width, rows, kind, colour;
    constexpr MissionSprite picture(uint8_t type) const { return {type, width, rows, kind, colour}; }
};
inline constexpr MissionSpriteFamily MADE_SPRITES[10] = {
    {18, 18, 6, 2, 0x20, 15},   // the homing missile
    {22, 22, 8, 6, 0x41, 14},   // the special name's unit
    {24, 24, 8, 3, 0x41, 8},    // a destroyed unit's remains
    {36, 37, 2, 4, 0x10, 8},    // figures
    {48, 56, 8, 3, 0x41, 8},    // damaged and destroyed forms
    {63, 65, 12, 1, 0x40, 15},  // wake
    {66, 71, 4, 8, 0x41, 15},   // splash
    {72, 74, 10, 2, 0x41, 8},   // wreck and debris
    {75, 81, 10, 8, 0x41, 8},   // burst
    {82, 84, 4, 3, 0x21, 15},   // a firing unit's mark
};
inline constexpr uint8_t mission_sprite_colour(uint8_t type) {
    for (const MissionSprite& s : MISSION_SPRITES)
        if (s.type == type) return s.colour;
    return 0;
}
// Adds one more flat sprite of that form: its record and row lists to world A's bytes (the lists
// at `lists`, which moves past them; from MISSION_FREE_LISTS on world A has room), its kind and
// pixels to world B's.
inline constexpr uint16_t MISSION_FREE_LISTS = 0x1200;
void add_mission_sprite(Bytes& world_a, Bytes& world_b, const MissionSprite& sprite, uint16_t& lists);
// The theatre file (6,467 bytes from DS:B84C): the 11 x 17 cell map at +2 (cell i holds tile
// (i + theatre) mod 30, rotation 0), five targets per mission at +BDh (mission m: objects
// 40 + 5m ... 44 + 5m), the scenery base 48 at +10Dh, no far objects; the boat (object 0, type 1)
// in the middle of cell (row 5, column 8), the temporary objects 1-34 free (type 0), and object
// o from 35 on of type 1 + o mod 56 at x 100h + o, z 200h + 2o (all in cells far from the boat).
Bytes theatre_file(int theatre);
inline constexpr uint16_t THEATRE_SCENERY_BASE = 48;
inline constexpr uint16_t MISSION_BOAT_X = 8 * 1024 + 512;
inline constexpr uint16_t MISSION_BOAT_Z = 5 * 1024 + 512;
// The palette file: 224 bytes, byte i = 10 + i mod 40.
Bytes palette_file();

// The tile file (TIL.DAT, 300 bytes): every tile number names one tile without terrain that holds
// the scenery records MISSION_SCENERY (kind, tile x, tile z), so that every loaded cell adds two
// scenery objects, away from the boat in the cell's middle.
inline constexpr KitScenery MISSION_SCENERY[2] = {{2, 32, 96, 0}, {3, 100, 40, 0}};
inline constexpr size_t TILE_FILE_BYTES = 300;
Bytes tile_file();

// The files of every theatre (0-2 and practice 3) as loose files of `folder`, with their names
// planted where the game keeps them. `over_slot` names a file (as written in the folder) to make
// one byte longer than its slot, "" none.
void install_mission_files(const std::filesystem::path& folder, const std::string& over_slot = "");
// The loose file names (for over_slot): "PANC.DAT", "PANP.DAT", "W<t>A.DAT", "W<t>B.DAT",
// "TH<t>.DAT", "TIL.DAT", "PAL.DAT", "P0C57", "P0C61", "M<t>A.PIC", "M<t>B.PIC", and "S" + the
// name's offset in hex for the station and gun pictures ("S0BBB" ...).

// A VGA machine on `folder` (configured as the game's start does it) with the display pages, the
// far blocks, the picture decoder's initial data, the font, the mission tables, the view's tables
// and the mission's files (install_mission_files with `over_slot`): ready for mission_run at the
// station the caller sets.
void mission_machine(const std::filesystem::path& folder, const std::string& over_slot = "");
// What a mission needs beyond a started machine (the part of mission_machine after the far
// blocks, the decoder's data and the font): the mission tables, the view's tables and the
// mission's files in `folder`.
void install_mission(const std::filesystem::path& folder, const std::string& over_slot = "");

// A VGA machine for the message line and the mission's screens: the synthetic KN.EXE loaded, the
// display pages planted (returned), the font and the mission tables.
GfxPages mission_screen();
// mission_screen with what the mission loop reads at its start: no keys, the effect engine started
// with engine sound on (its timer advances ds_tick_count) but effects off, phase 3 of career
// mission 2 of theatre 0 at VGA with no demonstration, prompt, joystick, time compression or shake,
// the map markers' bitmaps with the map blink at 2, the boat at (100h, 200h), and station 5 (the
// map), not chased and looking ahead, already on display, with no key and no message.
GfxPages mission_loop_machine();

// ---- The 3D view of a mission.
// The image's tables the view reads: the terrain's angle tables, tile records and masks
// (plant_terrain_tables), the sprite cache's slots and classes (plant_sprite_slots), scale pattern
// records of 1:1, and the sprites' full-detail distance limit FFh.
void plant_view_tables();
// For a machine planted without the mission's files (after plant_mission_tables): the view's
// tables, theatre 0's file at DS:B84C, the tile file in far memory at MISSION_TILE_SEG:0000, the
// sprite cache in segments MISSION_SPRITE_SEG_LOW and _HIGH, the camera (tried and placed) and the
// boat's last good position at the boat, and a load of the cells due, so that
// the next crew-station frame loads the nine cells around the boat with their scenery and rebuilds
// the visible list.
inline constexpr uint16_t MISSION_SPRITE_SEG_LOW = 0x8000;
inline constexpr uint16_t MISSION_SPRITE_SEG_HIGH = 0x9000;
inline constexpr uint16_t MISSION_TILE_SEG = 0x8A00;
void plant_mission_scenery();

// ---- Text on a page (of `mode`, at segment `seg`): the characters of `count` cells from text column `column` of the cell
// whose top pixel row is `top`, read back through the planted font (bits in colour `foreground`);
// '?' for a cell that is no character of the font.
std::string text_at(int mode, uint16_t seg, int top, int column, int count, uint8_t foreground);

}  // namespace kit
