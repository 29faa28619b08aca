// The game data archive (a directory of name hashes in the data segment), the loaders of game
// files into near and far memory, far/near copies, and the far blocks set aside at start.
#pragma once

#include <cstdint>

#include "machine/memory.h"

namespace kn {

// Directory entries, 14 bytes from DS:027C: h2, h1, flag byte, unused byte, offset of the
// data in the archive (dword), stored length (the length + 1) and the length's high word.
// An entry with both hashes 0 ends the directory.
inline constexpr uint16_t DIRECTORY_ENTRY_BYTES = 14;
inline constexpr uint16_t NAME_HASH_MULTIPLIER = 257;

// Hashes of a data-segment name, characters taken as signed bytes, modulo 65,536.
// h1: Horner from the last character to the first; h2: the sum of i * c[i] for i = 0 to
// length - 2. name_hash gives h1 in the high half, h2 in the low half.
uint16_t name_hash_h1(uint16_t name, uint16_t multiplier);
uint16_t name_hash_h2(uint16_t name);
uint32_t name_hash(uint16_t name);

// The archive's DOS handle positioned at the named file's data, or 0 when the directory does
// not list the name. Sets ds_file_length and ds_archive_flag from the entry. An archive that
// does not open ends the game with its file error.
int16_t archive_open(uint16_t name);
// Loads a file, from the archive or else as a loose file of the game folder, to DS:destination
// or to a far address (which also sets ds_file_length). A missing file ends the game with its
// file error.
void file_load_near(uint16_t name, uint16_t destination);
void file_load_far(uint16_t name, FarPtr destination);
// As file_load_near / file_load_far, but a file longer than `slot` bytes ends the game with its
// file error instead of overwriting what follows the slot.
void file_load_near_max(uint16_t name, uint16_t destination, uint16_t slot);
void file_load_far_max(uint16_t name, FarPtr destination, uint16_t slot);

// Byte copies in increasing order, both offsets wrapping in their segments; ds_temp_index
// counts the bytes copied.
void far_to_near_copy(FarPtr source, uint16_t destination, uint16_t n);
void near_to_far_copy(uint16_t source, FarPtr destination, uint16_t n);

// Takes the fourteen far blocks and the picture decoder's dictionary (a failure ends the game
// with its memory error); gives them back.
void mem_alloc_all();
void mem_free_all();

}  // namespace kn
