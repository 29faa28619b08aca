// Test builders for the graphics library.
#include "kit/gfx.h"

#include "graphics/gfx.h"
#include "kit/kit.h"
#include "kit/video.h"

namespace kit {

// Supplies the values graphics tests expect in the library's data-segment tables. The rows below
// and the small functions after them are both the source of the planted bytes and what a test can
// compare with, so a change here moves both sides. plant_gfx_tables splits the rows into six
// parallel word tables, adds the colour, DAC, CGA and Hercules tables and resets the library
// state. fresh_gfx builds on it in a fixed order: a fresh video machine, the tables, then the
// mode, since the library reads these tables.
const GfxGeometry GFX_GEOMETRY[20] = {
    {0, 0x0800, 80, 0xB800, 0, 25},         // 0, 1: 40 x 25 text
    {0, 0x0800, 80, 0xB800, 0, 25},
    {0, 0x1000, 160, 0xB800, 0, 25},        // 2, 3: 80 x 25 text
    {0, 0x1000, 160, 0xB800, 0, 25},
    {0x2000, 0x4000, 80, 0xB800, 320, 200},   // 4, 5: CGA 4 colours
    {0x2000, 0x4000, 80, 0xB800, 320, 200},
    {0x2000, 0x4000, 80, 0xB800, 640, 200},   // 6: CGA 2 colours
    {0, 0x1000, 160, 0xB000, 0, 25},          // 7: monochrome text
    {0x6000, 0x8000, 80, 0xB800, 160, 200},   // 8-10: Tandy
    {0x6000, 0x8000, 160, 0xB800, 320, 200},
    {0x6000, 0x8000, 160, 0xB800, 640, 200},
    {0x6000, 0x8000, 90, 0xB000, 720, 348},   // 11, 12: Hercules
    {0x6000, 0x8000, 90, 0xB000, 720, 348},
    {0, 0x2000, 40, 0xA000, 320, 200},        // 13-16: EGA
    {0, 0x4000, 80, 0xA000, 640, 200},
    {0, 0x8000, 80, 0xA000, 640, 350},
    {0, 0x8000, 80, 0xA000, 640, 350},
    {0, 0xA000, 80, 0xA000, 640, 480},        // 17, 18: VGA 640 x 480
    {0, 0xA000, 80, 0xA000, 640, 480},
    {0, 0xFA00, 320, 0xA000, 320, 200},       // 19: VGA 256 colours
};

// The high bits keep a planted entry apart from a plain colour number. The 4- and 16-colour maps
// drop the upper bits of c, so their entries repeat: 4-colour entry 5 is FDh, as entry 1 is.
uint8_t gfx_map_2colour(int c) { return static_cast<uint8_t>(0x80 | c); }
uint8_t gfx_map_4colour(int c) { return static_cast<uint8_t>(0xFC | (c & 3)); }
uint8_t gfx_map_16colour(int c) { return static_cast<uint8_t>(0xF0 | (c & 15)); }
// For i below 64 the first two families share the range 40h-5Fh, but at one index all three
// differ: index 5 gives 25h, 45h and 85h.
uint8_t gfx_dither_2colour(int i) { return static_cast<uint8_t>(0x20 + i); }
uint8_t gfx_dither_4colour(int i) { return static_cast<uint8_t>(0x40 + i); }
uint8_t gfx_dither_16colour(int i) { return static_cast<uint8_t>(0x80 + i); }

void plant_gfx_tables() {
    for (int m = 0; m < 20; ++m) {
        const GfxGeometry& g = GFX_GEOMETRY[m];
        // One word a mode, so mode 13 lies 26 bytes into each of the six tables.
        const uint16_t at = static_cast<uint16_t>(2 * m);
        plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_bank_top_table.off + at), g.bank_top);
        plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_page_size_table.off + at), g.page_size);
        plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_row_bytes_table.off + at), g.row_bytes);
        plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_base_seg_table.off + at), g.base_seg);
        plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_width_table.off + at), g.width);
        plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_height_table.off + at), g.height);
    }
    for (int c = 0; c < 32; ++c) {
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_map_2colour.off + c), gfx_map_2colour(c));
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_map_4colour.off + c), gfx_map_4colour(c));
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_map_16colour.off + c), gfx_map_16colour(c));
    }
    for (int i = 0; i < 64; ++i) {
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_dither_2colour.off + i), gfx_dither_2colour(i));
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_dither_4colour.off + i), gfx_dither_4colour(i));
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_dither_16colour.off + i), gfx_dither_16colour(i));
    }
    // 48 different values, 10 to 57, which all fit the 6 bits of a DAC component.
    for (int i = 0; i < 48; ++i)
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_dac_16colour.off + i), static_cast<uint8_t>(i + 10));
    plant_ds(kn::ds_dac_levels.off, {GFX_DAC_LEVELS[0], GFX_DAC_LEVELS[1], GFX_DAC_LEVELS[2],
                                     GFX_DAC_LEVELS[3]});
    // CGA palettes 0-5: background bits, mode-control bit 2, palette select.
    plant_ds(kn::ds_cga_border_bits.off, {0x00, 0x10, 0x00, 0x10, 0x00, 0x10});
    // A palette is one index across the three CGA tables: palette 5 is 10h, 04h, 00h.
    plant_ds(kn::ds_cga_mono_bits.off, {0x00, 0x00, 0x00, 0x00, 0x04, 0x04});
    plant_ds(kn::ds_cga_palette_select.off, {0x00, 0x00, 0x01, 0x01, 0x00, 0x00});
    // Hercules: a BIOS data area image for 449h-458h, CRTC pairs for modes 11-12, and the
    // registers of the game's own set-up.
    for (int i = 0; i < 16; ++i)
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_herc_bios_area.off + i), static_cast<uint8_t>(0x31 + i));
    for (uint8_t r = 0; r < 9; ++r) {
        // Nine pairs cover registers 0-7 and 9. Register 8 is skipped, so the last pair, 16 bytes
        // in, is 0309h: value high, register number low.
        const uint8_t reg = r < 8 ? r : 9;
        plant_ds_word(static_cast<uint16_t>(kn::ds_herc_crtc_pairs.off + 2 * r),
                      static_cast<uint16_t>(GFX_HERC_CRTC[reg] << 8 | reg));
    }
    // Here the position is the register number, so register 8 must be present too.
    for (int i = 0; i < 12; ++i)
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_herc_crtc.off + i), GFX_HERC_CRTC[i]);
    kn::ds_gfx_mode.set(0xFF);
    kn::ds_text_off.set(0);  // text draws each cell's background
}

void fresh_gfx(kn::Machine machine, int mode) {
    fresh_video(machine);
    plant_gfx_tables();
    // Mode 0 is a real mode, so only a negative value leaves the library without one.
    if (mode >= 0) kn::gfx_set_mode(static_cast<int16_t>(mode));
}

}  // namespace kit
