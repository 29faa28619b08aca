// Test builders for compressed pictures: an LZW encoder of the game's picture format, code
// packers for hand-made and damaged streams, the decoder's initial data of the image, picture runs
// and the dissolve's tables.
//
// The format: codes packed least significant bit first; 256 clears the dictionary (width 9, next
// free code 258), 257 ends the stream, 0-255 stand for themselves. Every code but the first after
// a clear makes one entry in the decoder; the width grows by one when the decoder's next free code
// reaches 512, 1024 and 2048, up to 12 bits.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kit/kit.h"

namespace kit {

using Codes = std::vector<uint16_t>;

// Packs codes at the widths a decoder reads them with (the width model above, the next free code
// held at 4096 once the dictionary is full).
Bytes lzw_pack(const Codes& codes);
// Packs (code, width) pairs exactly as given.
Bytes lzw_pack_widths(const std::vector<std::pair<uint16_t, int>>& codes);

// The codes of a greedy LZW encoder for `data`: a clear first; when its dictionary is full (its
// next free code 4096) the code after that is followed by a clear, so that a decoder fills entries
// 258 to 4095 and then starts again; the end code last when `end` is set.
Codes lzw_codes(const Bytes& data, bool end = true);
// lzw_pack(lzw_codes(data)).
Bytes lzw_encode(const Bytes& data);

// The decoder's initial data as the loaded image holds it: the window's far address (DS:0C74) at
// DS:1074 and the masks of 9-12-bit codes at DS:108A.
void plant_lzw_data();

// Picture runs as the decoder produces them: colour then length, two bytes a run.
Bytes picture_runs(const std::vector<std::pair<uint8_t, uint8_t>>& runs);

// The dissolve's tables as planted: step i copies column dissolve_column(i) of cell row
// DISSOLVE_CELL_ROWS[i AND 7] of every 8 x 8 cell; over the 64 steps every pixel of a cell comes
// once (for one cell row the columns 3j + 5r mod 8, j = 0-7, all differ). The masks select a
// column's pixel: EGA 80h >> col, CGA C0h >> 2 (col AND 3), Tandy F0h or 0Fh.
constexpr uint8_t dissolve_column(int i) { return static_cast<uint8_t>((3 * (i / 8) + 5 * (i % 8)) & 7); }
inline constexpr uint8_t DISSOLVE_CELL_ROWS[8] = {0, 4, 2, 6, 1, 5, 3, 7};
void plant_dissolve_tables();

}  // namespace kit
