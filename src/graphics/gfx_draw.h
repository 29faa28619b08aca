// The graphics library's drawing routines: rectangle fills and copies, one-bit bitmaps, pixels,
// lines and text in 8 x 8 cells.
//
// Every routine draws only in the modes with drawing bodies (4, 5, 9, 13-18 and 19) and returns at
// once in the others. Rectangles are (x1, x2, y1, y2), inclusive, worked from the bottom row y2
// upward; bitmaps and glyphs start at the pen and grow upward. Nothing here checks bounds: all
// offsets are 16-bit and wrap inside the page's segment.
#pragma once

#include <cstdint>

namespace kn {

// ---- Rectangles and page copies.

// Fills the rectangle of the draw page with the current colour, exact to the pixel.
void gfx_fill_rect(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2);
// The same, clipped to the clip rectangle; nothing when they do not meet.
void gfx_fill_rect_clipped(int16_t x1, int16_t x2, int16_t y1, int16_t y2);
// Copies the rectangle from the copy page to the same place on the draw page (modes 4, 5 and 9:
// into the display buffer at segment B800h, whatever the draw page). Whole bytes in the packed
// and planar layouts.
void gfx_copy_rect_from_copy_page(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2);
// Copies the rectangle from the draw page (modes 4, 5 and 9: from the display buffer at B800h) to
// the same place on the copy page.
void gfx_copy_rect_to_copy_page(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2);
// Copies the rectangle of page `src` so that its bottom-left corner (x1, y2) lands on (dx, dy) of
// page `dst`: rows y2, y2 - 1, ... go to rows dy, dy - 1, ...; whole bytes in the packed and
// planar layouts. The same page may be both when the areas do not overlap.
void gfx_copy_rect(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2, uint16_t dx, uint16_t dy,
                   uint16_t src, uint16_t dst);

// The fill body of the bank layouts: `rows` rows from offset `start` upward, each a left byte
// under `left_mask`, `middle` whole bytes (none when it is 0 or less) and a byte under
// `right_mask`; both masks are combined into the left one when `middle` is negative.
void gfx_fill_spans(uint16_t seg, uint16_t start, uint16_t rows, int16_t middle, uint8_t left_mask,
                    uint8_t right_mask, uint8_t colour_byte);
// The copy-page body of the planar modes: bytes x1 / 8 ... x2 / 8 of `rows` rows from y2 upward,
// all four planes at once through the latches.
void gfx_copy_rect_planar(uint16_t x1, uint16_t x2, uint16_t y2, uint16_t rows, uint16_t dst_seg,
                          uint16_t src_seg);

// ---- Bitmaps, pixels and lines.

// Draws the one-bit bitmap at DS:`data` (`rows` rows of `row_bytes` bytes, first row at the pen's
// row, bit 7 the leftmost) in the current colour; clear bits leave the page alone.
void gfx_draw_bitmap(uint16_t data, uint16_t row_bytes, uint16_t rows);
// Reads the same area of the draw page into the bitmap at DS:`data`: 1 where the pixel has the
// current colour.
void gfx_read_bitmap(uint16_t data, uint16_t row_bytes, uint16_t rows);
// Plots one pixel in the current colour when it lies inside the clip rectangle.
void gfx_put_pixel(int16_t x, int16_t y);
// Draws a line from the pen to (x, y) and moves the pen there.
void gfx_line_to(int16_t x, int16_t y);

// ---- Text in 8 x 8 cells, in the font of the loaded image.

// Foreground and background colours for text.
void text_set_colours(uint16_t foreground, uint16_t background);
// Cursor to cell (row, column): pixel row 8 x row, kept to a byte.
void text_goto_cell(uint16_t row, uint16_t column);
// Cursor to a pixel row and a cell column.
void text_goto(uint16_t pixel_row, uint16_t column);
// Draws the character at DS:`text` in the cursor's cell and moves the cursor one column right;
// codes below 32 only move the cursor.
void text_draw_char(uint16_t text);

}  // namespace kn
