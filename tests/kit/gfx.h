// Test builders for the graphics library: the per-mode tables, colour tables and Hercules tables
// that the library reads from the image, planted with values chosen here (each mode's geometry as
// the cards document it, colour tables with recognisable patterns), and a fresh library start.
#pragma once

#include <cstdint>

#include "machine/video.h"

namespace kit {

// One mode's row of the six per-mode tables.
struct GfxGeometry {
    uint16_t bank_top;
    uint16_t page_size;
    uint16_t row_bytes;
    uint16_t base_seg;
    uint16_t width;
    uint16_t height;
};
// The rows planted for modes 0-19.
extern const GfxGeometry GFX_GEOMETRY[20];

// Planted colour tables: colour map entry c of each family, dither byte i of each family.
uint8_t gfx_map_2colour(int c);   // 80h | c
uint8_t gfx_map_4colour(int c);   // FCh | (c AND 3)
uint8_t gfx_map_16colour(int c);  // F0h | (c AND 15)
uint8_t gfx_dither_2colour(int i);   // 20h + i
uint8_t gfx_dither_4colour(int i);   // 40h + i
uint8_t gfx_dither_16colour(int i);  // 80h + i
// The DAC levels planted: 0, 21, 42, 63 (secondary bit x 2 + primary bit).
inline constexpr uint8_t GFX_DAC_LEVELS[4] = {0, 21, 42, 63};
// The Hercules CRTC registers 0-11 planted for hercules_setup (720 x 348 graphics).
inline constexpr uint8_t GFX_HERC_CRTC[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                              0x57, 0x57, 0x02, 0x03, 0x00, 0x00};

// A DAC entry read back, 6 bits a component.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline Rgb dac(uint8_t i) {
    Rgb c{};
    kn::vga_dac_read(i, &c.r, &c.g, &c.b);
    return c;
}

// Plants every table above into the data segment, and the library state as the image starts it
// (ds_gfx_mode FFh: no mode set yet; text drawing each cell's background).
void plant_gfx_tables();

// A fresh machine of this card with the tables planted; with a mode (0-19) the library is set to it.
void fresh_gfx(kn::Machine machine, int mode = -1);

}  // namespace kit
