// Compressed pictures: the LZW decoder and its dictionary on the DOS arena, the drawing of decoded
// colour runs, and the dissolve that presents page 1 on page 0.
//
// A compressed picture is a stream of 9- to 12-bit codes, least significant bit first: 256 clears
// the dictionary (width back to 9, next free code 258), 257 ends the stream, 0-255 stand for
// themselves and 258 on are dictionary entries; the width grows when the next free code reaches
// 512, 1024 and 2048. Decoded, it is a list of runs of two bytes, colour then length, filled left
// to right from the picture's bottom row upward.
#pragma once

#include <cstdint>

#include "machine/memory.h"

namespace kn {

// The dictionary: 4096 entries of 3 bytes (prefix code word, suffix byte) in 768 paragraphs.
inline constexpr uint16_t LZW_CLEAR = 256;
inline constexpr uint16_t LZW_END = 257;
inline constexpr uint16_t LZW_FIRST_FREE = 258;
inline constexpr uint16_t LZW_ENTRIES = 4096;
inline constexpr uint16_t LZW_DICT_PARAGRAPHS = 768;
inline constexpr uint16_t LZW_WINDOW_BYTES = 1024;

// Takes the decoder's dictionary block from the arena and stores its segment in ds_lzw_dict_seg;
// false, with the DOS error stored there instead, when the arena has no room.
bool lzw_alloc();
// Gives the dictionary block back.
void lzw_free();

// Resets the decoder (next free code 258, width 9, bit position 0, empty string stack) and
// decodes the stream at `source` into `destination`.
void lzw_decode_picture(FarPtr source, FarPtr destination);
// The decoder without the reset. Reads the stream through the 1,024-byte window and stops at the
// end code. Source and destination offsets wrap inside their segments.
//
// Port: the DOS game decoded whatever it was given. A damaged stream now ends the picture instead
// of running on: the input is never read past the arena block holding it (or its segment's end),
// the output never written past its arena block, its segment's end or, in the data segment, the
// emulated stack; a code above the next free code or a literal above 255 after a clear ends the
// picture; and no entry is stored past entry 4095 of the dictionary block. Well-formed streams
// decode exactly as before.
void lzw_decode_body(FarPtr source, FarPtr destination);

// Every picture is decoded into the picture buffer (DS:1094) and drawn from there.

// Draws `count` runs (none when 0 or less) from DS:`runs` on the library's draw page: from the
// pen (the picture's bottom-left corner) left to right in rows of `width` pixels, each row the one
// above the last; a run that passes the right edge goes on at the left edge of the row above.
// Logical colours, dithered on the 4- and 16-colour cards. The pen and the colour are kept.
void picture_draw(uint16_t runs, int16_t count, uint16_t width);
// Fills pixels x1 to x2 of the pen's row of page `seg` with the logical colour in ds_gfx_colour,
// dithered (pixel (x, y) in the planar modes shows pair entry (x + y + 1) AND 1, in the bank modes
// the pattern byte of the row's parity); on VGA with the colour byte itself.
// Port: pixels outside the page are left alone (the DOS game wrote wherever a damaged picture led).
void picture_hline(uint16_t seg, uint16_t x1, uint16_t x2);
// VGA: draws `count` runs of full 320-pixel rows into the game's current page, from x 0 of `row`
// upward. Port: bytes outside the page are left alone.
void picture_draw_vga(uint16_t runs, uint16_t count, uint16_t row);
// The picture of a far block: decoded into the picture buffer, then `pairs` runs `width` wide
// drawn from the pen at (x, y).
void picture_block_draw(FarPtr block, uint16_t pairs, uint16_t x, uint16_t y, uint16_t width);
// A 320-wide picture of a far block with its bottom row at y, the pen at (0, y): on VGA whole rows
// into the game's current page, on the other cards 320-wide runs.
void picture_block_draw_wide(FarPtr block, uint16_t pairs, uint16_t y);

// Presents page 1 on page 0: 64 steps, in each of which one pixel position of every 8 x 8 cell is
// copied, one game tick per step (the EGA dissolve runs all steps at once). Steps follow the
// image's tables of cell columns and cell rows.
void dissolve_page1_to_0();
// The dissolve of the two-bank layout (CGA and the game's Hercules mode).
void dissolve_packed();

}  // namespace kn
