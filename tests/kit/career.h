// Test builders for the career's front end: roster files (records, count, check constant, faults),
// and a machine with the front end's world file (texts and tables at their data-segment places),
// palette, pictures, theatre files and map pictures, ready to run kn::front_end on a card; and a
// key feeder that hands keys over one at a time with room between them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/title.h"
#include "machine/video.h"

namespace kit {

// ---- Roster files (KNROSTER.DAT): 703 bytes, the count word, 13 records of 50 bytes, 50 bytes
// of game state, the check byte (the XOR of bytes 0-701 with the constant).
struct RosterRecord {
    std::string name;                        // padded with spaces to 17 characters
    uint8_t rank = 1;
    uint16_t medals = 0;
    uint16_t successes = 0;                  // BCD
    std::array<uint16_t, 12> counters = {};  // BCD
};
inline constexpr size_t ROSTER_BYTES = 703;
inline constexpr size_t RECORD_BYTES = 50;
// Byte offset of record r in the file (and in the roster block DS:B54E).
inline constexpr size_t record_offset(size_t r) { return 2 + RECORD_BYTES * r; }
// The file: the records from record 0 on, `count` in the count word (the records' number when
// negative), the state bytes 652-701 each 0x5A, the check byte with `constant`.
Bytes roster_file(const std::vector<RosterRecord>& records, int count, uint8_t constant);
// The check byte a file needs with `constant`, computed afresh.
uint8_t roster_check(const Bytes& file, uint8_t constant);
// The name of a record padded to 17 characters.
Bytes roster_name(const std::string& name);

// ---- The front end's data.
// Where the front end's tables and texts stand in the synthetic world file.
inline constexpr uint16_t CAREER_POSITIONS_MENU = 0x7BED;
inline constexpr uint8_t RECORD_COLUMN = 8;  // the roster's rows: record r at text row 11 + r
// The menus' item positions: item i of the roster menu at (80, 50 + 10i), record r at
// (80, 70 + 8r), theatre i at (80, 150 + 10i).
int roster_menu_y(int item);
int roster_record_y(int r);
// The open missions by rank (page 0 included) as planted: rank r opens 2 + r / 2 pages, at most 8.
int open_missions(int rank);
// The mission ids' promotions and medals as planted: id i promotes to rank 3 + i / 8 and earns
// medal bit i mod 8; medal picture of theatre t, mission m: 1 + m.
uint8_t promotion_of(int id);
uint16_t medal_bits_of(int id);
// The outfitting rows' cursor lines: row r from 80 + 24r to 96 + 24r.
int outfit_top(int row);
int outfit_bottom(int row);

// A machine with the title's machine (title_machine: card, configuration, keyboard routine, far
// blocks, cursor picture) and everything the front end reads: names, the world file HQ.DAT, the
// palette, every picture with its exact run count, theatre files and maps, the character classes;
// the copy page 1, ds_phase 2, the cursor captured. The roster in memory is `roster` (a file image).
void career_machine(kn::Machine machine, int mode, const std::filesystem::path& folder);
// The world file's bytes as planted (DS:6E54 on).
Bytes career_world();
// The pieces of career_machine: the front end's file names and the special name; the world
// file's texts and tables at their places (DS:6E54 on); the pictures with their run counts.
void plant_career_names();
void plant_career_data();
std::vector<TitlePicture> career_pictures();
// The name that sets the commander's special flag (letters that are no global keys).
inline constexpr const char* SPECIAL_NAME = "QUIRK";
// Marks the pictures carry: the overview map's upper half shows its marker at (50, 100) of page 0
// when a map folder shows it; a theatre map's upper half at (60, 100); the folder picture at
// (300, 195).
inline constexpr int OVERVIEW_MARK[2] = {50, 100};
inline constexpr int THEATRE_MAP_MARK[2] = {60, 100};
inline constexpr int FOLDER_MARK[2] = {300, 195};

// ---- Keys one after the other: key k is put into the keyboard routine's character byte `gap`
// BIOS ticks after key k - 1 was (the first after `gap` ticks); a key that is still unread when
// the next is due waits. `hook` runs at every BIOS tick (may be null).
void keys_in_turn(const std::vector<uint8_t>& keys, uint32_t gap = 24, void (*hook)(uint32_t) = nullptr);
// Keys handed over so far.
size_t keys_taken();

}  // namespace kit
