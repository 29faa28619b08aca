// The career's commanders: the roster file KNROSTER.DAT, the name entry, the roster and personnel
// folders, and the debriefing with the roster update after a mission.
//
// The roster block (DS:B54E, 703 bytes, the file's bytes in memory order): the number of records
// in use (word), 13 records of 50 bytes, 50 bytes of game state, a check byte. A record: the name
// (17 characters, A-Z, 0-9 and spaces, padded with spaces), 3 bytes never written, the rank (1-12),
// the medals (a bit each), successful missions and 12 career counters (BCD words), and the byte
// after the counters at the last update. The commander (DS:B50D) holds his record's bytes 20-49.
#pragma once

#include <cstdint>

namespace kn {

// The one-byte constant mixed into the roster's check byte (the XOR of the file's first 702 bytes).
// Port: the DOS game's own constant is not known; a file on disk made with another one is kept
// with it when its records are well formed.
inline constexpr uint8_t ROSTER_CHECK_CONSTANT = 0x6B;

// Reads KNROSTER.DAT over the roster when it is valid: 703 bytes whose check byte matches, or
// whose records are well formed; else the roster stays as it was. Then looks at what the save
// after the debriefing will meet: a save that would fail before it writes (a file that cannot be
// read or written, a folder that takes no new file, a link not followed, no backup name free)
// ends the game at once with fatal exit 3 and the save's own message, every file as it was.
void roster_load();
// Looks at what the save after the debriefing will meet, as roster_load does (a roster file that
// is there but cannot be read included), without taking the file's roster: for a career taken up
// again without a load (a career mission resumed from a quicksave).
void roster_check_save();
// Writes the roster with a fresh check byte to a temporary file (of the base KNROSTER.TMP),
// flushes it to the disk, then puts it in place of KNROSTER.DAT; a damaged file there is first
// copied the same way to its first free backup name. A failure ends the game with fatal exit 3,
// the old file untouched and no temporary file or partial copy left.
void roster_save();

// Front-end state 0: the name entry; sets the next state (1 a new name, 2 F1, 4 a known commander).
void name_entry();
// Front-end state 1: the roster folder (add or replace a record).
void roster_edit();
// Fills record r with the typed name and the commander's rank; the result of the wait after it.
uint16_t roster_new_record(uint16_t record);
// Front-end states 2 and 3: the personnel folder, one record per page; F1 returns to state
// `back`. The new state with bit 0 cleared.
uint16_t personnel_files(uint16_t back);
// Draws the personnel page of one record and shows it.
void personnel_file_show(uint16_t record);
// Prints the BCD words whose offsets the list at DS:list holds (ended by a 0 word), each as four
// characters with leading blanks at the cell the position table gives (column, row byte pairs).
void bcd_stats_print(uint16_t list, uint16_t positions);
// The debriefing after a mission: face, result text, promotion, medal or dismissal.
void debrief();
// Shows the mission's statistics, adds them to the commander's career and stores him in his record.
void roster_update();

}  // namespace kn
