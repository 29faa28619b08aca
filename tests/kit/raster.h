// Test builders for the 3D view's back ends: the per-card fill and mask tables of the data segment
// (DS:D7CD-D861) laid out from the cards' pixel layouts, the water marks' shapes, the spotlight beam
// table, the flash tables and the shake offsets, a render page planted for a mode with its window
// rows set up, projected vertices planted directly, and the 3D window of a page read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/pixels.h"

namespace kit {

// ---- The tables as the kit lays them (stand-ins for the image's values).
// CGA (4 pixels a byte, the leftmost in bits 7-6): the fill byte of each colour 0-3.
inline constexpr uint8_t CGA_FILL[4] = {0x00, 0x55, 0xAA, 0xFF};
// Water-mark shapes (DS:D816): 5 classes of five offsets in pixels of a 320-wide row. Class 1
// lights (0,0), (0,+1), (-1,+2) as (row, column); 319 is one row down and one column left.
inline constexpr int16_t MARK_SHAPES[5][5] = {
    {0, 0, 0, 0, 0},
    {0, 1, -318, 0, 0},
    {0, 1, -318, 2, 321},
    {0, 1, -318, 319, -317},
    {0, -634, -316, 322, 6},
};
// The beam table (1919:709A): byte j of row k.
uint8_t beam_byte(int k, int j);
// The flash tables: palette register 8 per value (DS:D6E6) and DAC entry 8 per value (DS:D6EA).
inline constexpr uint8_t FLASH_PALETTE[4] = {0x07, 0x3F, 0x1E, 0x38};
inline constexpr uint8_t FLASH_DAC[4][3] = {{10, 11, 12}, {63, 62, 40}, {50, 40, 20}, {30, 20, 9}};
// The shake offsets (1919:2E47): step c moves the display by (x, y) = (shake_x(c), shake_y(c)).
inline uint8_t shake_y(int c) { return static_cast<uint8_t>(c % 3); }
inline uint8_t shake_x(int c) { return static_cast<uint8_t>(8 * (c % 2) + c); }

// Plants every table above: DS:D7CD-D861, the beam table, the flash tables, the shake offsets.
void plant_raster_tables();

// ---- A render page: memory cleared, the mode planted (kit/pixels.h), the tables planted and
// kn::video_mode_setup run. Returns page 1's segment (the 3D view's render page).
uint16_t plant_raster(int mode);

// ---- Projected vertices: screen x (9.7), page row word and attribute.
void put_projected(uint16_t v, uint16_t x, uint16_t row, uint8_t attr = 0);
// Screen x of a window column (negative columns are left of the window, 9-bit wrap).
inline uint16_t column_x(int column) { return static_cast<uint16_t>(column * 128); }

// ---- The 3D window (page rows 64-127, columns 40-295) of a page as 256 x 64 colours.
struct WindowMap {
    std::vector<uint8_t> px = std::vector<uint8_t>(256 * 64, 0);
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * 256 + x]; }
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * 256 + x]; }
    friend bool operator==(const WindowMap&, const WindowMap&) = default;
};
WindowMap read_window(int mode, uint16_t seg);
// Writes a window map into the page (colours masked to the mode's bits).
void write_window(int mode, uint16_t seg, const WindowMap& map);
// Every pixel masked to the mode's colour bits.
WindowMap masked(const WindowMap& map, int mode);
// Empty when the maps agree; else the count of differing pixels and the first few (x, y).
std::string window_diff(const WindowMap& got, const WindowMap& want);

}  // namespace kit

namespace kit {

// ---- The game's Hercules mode: a render page planted as plant_raster(4) does, on the Hercules
// card (mode 4's two-bank layout, page 1 in the DOS arena). Returns page 1's segment.
uint16_t plant_raster_hercules();

}  // namespace kit
