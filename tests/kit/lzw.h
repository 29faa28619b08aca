// Test builders for compressed pictures: an LZW encoder of the game's picture format, code
// packers for hand-made and damaged streams, and the decoder's initial data of the image.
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

}  // namespace kit
