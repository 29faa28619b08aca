// Test builders for the emulated video hardware: a fresh machine, port helpers, encoders that lay
// pixels into each card's video memory, and a decoder of composed pictures back to colours.
// Every layout here is written from the cards' documented memory maps, independently of the
// port's composition code.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/video.h"

namespace kit {

// A fresh machine of this card: card model reset, BIOS data area initialised, DAC, display start
// and the frame source's memory of the last frame forgotten, and video memory cleared.
void fresh_video(kn::Machine machine);

// Writes `value` to register `index` of an index/data port pair (e.g. 3CEh/3CFh).
void port_reg(uint16_t index_port, uint8_t index, uint8_t value);

// A composed or sourced picture.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // room for 720 x 348; width x height of it are meaningful
    bool result = false;           // what the call returned
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Frame compose();       // kn::card_compose
Frame frame_source();  // kn::vga_frame_source

// The RGBI colour of index i (intensity * 8 + red * 4 + green * 2 + blue): each primary 0xAA,
// intensity adds 0x55 to all three, and colour 6 has its green halved (brown).
uint32_t rgbi(int index);
// The RGBI index of a 0x00RRGGBB pixel, or -1 when it is none of the 16.
int rgbi_index(uint32_t pixel);

// Pixel writers straight into video memory, in each card's layout.
// CGA 320 x 200 x 4: 2 bits per pixel, leftmost pixel in bits 7-6, even rows at B800:0000, odd
// rows at B800:2000, 80 bytes per row.
void cga_plot(int x, int y, uint8_t colour);
// Tandy 320 x 200 x 16: 4 bits per pixel, leftmost pixel in the high nibble, rows in four 8 KB
// banks by y mod 4, 160 bytes per row.
void tandy_plot(int x, int y, uint8_t colour);
// Hercules 720 x 348: 1 bit per pixel, leftmost pixel in bit 7, rows in four 8 KB banks by
// y mod 4, 90 bytes per row, page 0 at B000:0000 and page 1 at B800:0000.
void herc_plot(int page, int x, int y);
// EGA 320 x 200 x 16 planar, 40 bytes per row: the colour's bit p goes to plane p.
void ega_plot(int x, int y, uint8_t colour);

// The Hercules 720 x 348 graphics set-up as a program does it through the ports: configuration
// (bit 0 graphics allowed, bit 1 second page allowed), CRTC 0-11, then the mode control.
void herc_graphics_720(uint8_t config, uint8_t mode);

}  // namespace kit
