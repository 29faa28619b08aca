// Test builders for the 3D view's back ends (see raster.h).
#include "kit/raster.h"

#include <cstring>
#include <sstream>

#include "graphics/raster.h"
#include "kit/kit.h"
#include "kit/video.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kit {

namespace {

// The masks, from the layouts: CGA bytes hold pixels 0-3 in bits 7-6, 5-4, 3-2, 1-0; Tandy bytes
// pixels 0-1 in the high and the low nibble; EGA bytes pixels 0-7 in bits 7-0.
uint8_t cga_pixels(int from, int to, uint8_t per_pixel) {  // pixels from..to inclusive
    uint8_t m = 0;
    for (int p = from; p <= to; ++p) m = static_cast<uint8_t>(m | (per_pixel << (6 - 2 * p)));
    return m;
}
uint8_t ega_pixels(int from, int to) {
    uint8_t m = 0;
    for (int p = from; p <= to; ++p) m = static_cast<uint8_t>(m | (0x80 >> p));
    return m;
}

}  // namespace

uint8_t beam_byte(int k, int j) {
    if (j == 0) return 160;  // the first row of every beam is empty
    return static_cast<uint8_t>(160 - (2 + k + 3 * j));
}

void plant_raster_tables() {
    Bytes t(0xD862 - 0xD7CD, 0);
    auto put = [&t](uint16_t off, uint8_t v) { t[off - 0xD7CD] = v; };
    for (int p = 0; p < 4; ++p) {
        put(static_cast<uint16_t>(0xD7CD + p), static_cast<uint8_t>(6 - 2 * p));           // pixel shifts
        put(static_cast<uint16_t>(0xD7D1 + p), static_cast<uint8_t>(~cga_pixels(p, p, 3)));  // keep the others
        put(static_cast<uint16_t>(0xD7D5 + 3 - p), cga_pixels(p, 3, 2));    // beam: pixels p-3, bit 1
        put(static_cast<uint16_t>(0xD7D9 + p), cga_pixels(0, p - 1, 2));    // beam: pixels before end p
        put(static_cast<uint16_t>(0xD7DD + p), cga_pixels(p, p, 3));        // one pixel, colour 3
        put(static_cast<uint16_t>(0xD7E1 + p), cga_pixels(p, 3, 3));        // pixels from p
        put(static_cast<uint16_t>(0xD7E5 + p), cga_pixels(0, p, 3));        // pixels up to p
        put(static_cast<uint16_t>(0xD7E9 + p), CGA_FILL[p]);
    }
    for (int p = 0; p < 8; ++p) {
        put(static_cast<uint16_t>(0xD7ED + p), ega_pixels(p, 7));
        put(static_cast<uint16_t>(0xD7F5 + p), ega_pixels(0, p));
        put(static_cast<uint16_t>(0xD80E + p), ega_pixels(p, p));
    }
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k < 5; ++k) {
            const auto w = static_cast<uint16_t>(MARK_SHAPES[c][k]);
            const uint16_t off = static_cast<uint16_t>(0xD816 + 10 * c + 2 * k);
            put(off, static_cast<uint8_t>(w));
            put(static_cast<uint16_t>(off + 1), static_cast<uint8_t>(w >> 8));
        }
    put(0xD84C, 0x08);  // beam: an odd start, its low nibble
    put(0xD84D, 0x88);
    put(0xD84E, 0x00);  // beam: an even end leaves no half byte
    put(0xD84F, 0x80);
    put(0xD850, 0xF0);  // one pixel, colour 15
    put(0xD851, 0x0F);
    for (int c = 0; c < 16; ++c) put(static_cast<uint16_t>(0xD852 + c), static_cast<uint8_t>(c * 0x11));
    plant_ds(0xD7CD, t);

    Bytes beam;
    for (int k = 0; k < 19; ++k)
        for (int j = 0; j < 10; ++j) beam.push_back(beam_byte(k, j));
    plant_cs(kn::cs_beam_table.seg, kn::cs_beam_table.off, beam);

    Bytes flash{0};
    for (uint8_t v : FLASH_PALETTE) flash.push_back(v);
    for (const auto& rgb : FLASH_DAC) flash.insert(flash.end(), rgb, rgb + 3);
    plant_ds(kn::ds_flash_applied.off, flash);

    Bytes shake;
    for (int c = 0; c < 16; ++c) {
        shake.push_back(shake_y(c));
        shake.push_back(shake_x(c));
    }
    plant_cs(kn::cs_shake_offsets.seg, kn::cs_shake_offsets.off, shake);
}

uint16_t plant_raster(int mode) {
    std::memset(kn::mem, 0, kn::MEM_SIZE);
    const GfxPages pages = plant_gfx_mode(mode);
    plant_raster_tables();
    kn::video_mode_setup();
    return pages.seg[1];
}

void put_projected(uint16_t v, uint16_t x, uint16_t row, uint8_t attr) {
    kn::ds_vertex_screen_x.set(v, x);
    kn::ds_vertex_screen_row.set(v, row);
    kn::ds_vertex_attr.set(v, attr);
}

WindowMap read_window(int mode, uint16_t seg) {
    WindowMap m;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) m.at(x, y) = page_pixel(mode, seg, 40 + x, 64 + y);
    return m;
}

void write_window(int mode, uint16_t seg, const WindowMap& map) {
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            page_put(mode, seg, 40 + x, 64 + y, static_cast<uint8_t>(map.at(x, y) & colour_mask(mode)));
}

WindowMap masked(const WindowMap& map, int mode) {
    WindowMap m = map;
    for (uint8_t& p : m.px) p = static_cast<uint8_t>(p & colour_mask(mode));
    return m;
}

std::string window_diff(const WindowMap& got, const WindowMap& want) {
    std::ostringstream out;
    int count = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            if (got.at(x, y) != want.at(x, y)) {
                if (count < 6)
                    out << " (" << x << "," << y << ") got " << int{got.at(x, y)} << " want " << int{want.at(x, y)};
                ++count;
            }
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ:" + out.str();
}

}  // namespace kit

namespace kit {

uint16_t plant_raster_hercules() {
    const uint16_t seg = plant_raster(4);
    // The card alone changes: the library's page variables and the raster tables stay as planted.
    fresh_video(kn::Machine::hercules);
    kn::bios_set_mode(4);
    return seg;
}

}  // namespace kit
