// Test-side pixels of the graphics library's pages and the library state planted for a mode.
#include "kit/pixels.h"

#include <cstring>
#include <sstream>

#include "kit/kit.h"
#include "kit/video.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kit {

namespace {

// The cast wraps the offset to 16 bits, so a pixel beyond the end of a 64 KB segment lands back at
// its start instead of in the next segment.
uint8_t& page_byte(uint16_t seg, uint32_t offset) {
    return kn::mem[kn::linear(seg, static_cast<uint16_t>(offset))];
}

// Byte offset of the pixel: bank by row parity, then row pair, then four pixels to a byte. Pixel
// (5, 3) gives 2000h + 80 + 1 = 2051h.
uint32_t two_bank_at(int x, int y) { return (y & 1) * 0x2000u + (y >> 1) * 80u + (x >> 2); }
// The same scheme with four banks and two pixels to a byte: pixel (5, 6) gives 4000h + 160 + 2 =
// 40A2h.
uint32_t four_bank_at(int x, int y) { return (y & 3) * 0x2000u + (y >> 2) * 160u + (x >> 1); }
// A segment step is 16 bytes, so a page at A200h starts at plane offset 2000h, and its pixel (9,
// 1) is at 2000h + 40 + 1 = 2029h. Segments must be A000h or above.
uint16_t plane_offset(uint16_t seg, int x, int y) {
    return static_cast<uint16_t>((seg - 0xA000) * 16 + y * 40 + x / 8);
}

void gc(uint8_t index, uint8_t value) { port_reg(0x3CE, index, value); }

}  // namespace

uint8_t linear_pixel(uint16_t seg, int x, int y) { return page_byte(seg, y * 320u + x); }
void linear_put(uint16_t seg, int x, int y, uint8_t colour) { page_byte(seg, y * 320u + x) = colour; }

uint8_t two_bank_pixel(uint16_t seg, int x, int y) {
    return (page_byte(seg, two_bank_at(x, y)) >> (6 - 2 * (x & 3))) & 3;
}
void two_bank_put(uint16_t seg, int x, int y, uint8_t colour) {
    uint8_t& b = page_byte(seg, two_bank_at(x, y));
    const int shift = 6 - 2 * (x & 3);
    // Only this pixel's two bits are replaced, as the byte holds three neighbours. Masking the
    // colour keeps a value above 3 from spilling into them.
    b = static_cast<uint8_t>((b & ~(3 << shift)) | ((colour & 3) << shift));
}

uint8_t four_bank_pixel(uint16_t seg, int x, int y) {
    const uint8_t b = page_byte(seg, four_bank_at(x, y));
    return (x & 1) ? (b & 0x0F) : (b >> 4);
}
void four_bank_put(uint16_t seg, int x, int y, uint8_t colour) {
    uint8_t& b = page_byte(seg, four_bank_at(x, y));
    // Either branch keeps the other pixel's nibble. The colour is cut to four bits by the mask on
    // the right pixel and by the cast after the shift on the left one.
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (colour & 0x0F))
                : static_cast<uint8_t>((b & 0x0F) | (colour << 4));
}

uint8_t planar_pixel(uint16_t seg, int x, int y) {
    const uint16_t o = plane_offset(seg, x, y);
    uint8_t colour = 0;
    // The colour is gathered one bit per plane: a pixel set in planes 0 and 2 alone reads as 5.
    for (int p = 0; p < 4; ++p)
        if (kn::card().planes[p][o] & (0x80 >> (x & 7))) colour = static_cast<uint8_t>(colour | (1 << p));
    return colour;
}
void planar_put(uint16_t seg, int x, int y, uint8_t colour) {
    const uint16_t o = plane_offset(seg, x, y);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int p = 0; p < 4; ++p) {
        uint8_t& b = kn::card().planes[p][o];
        // Planes whose colour bit is 0 must be cleared, or the old colour would show through:
        // writing 5 over 15 clears planes 1 and 3. The planes are changed directly, so the
        // graphics controller's registers play no part.
        b = (colour >> p & 1) ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
    }
}

uint8_t page_pixel(int mode, uint16_t seg, int x, int y) {
    switch (mode) {
    case 4:
    case 5: return two_bank_pixel(seg, x, y);
    case 9: return four_bank_pixel(seg, x, y);
    case 13: return planar_pixel(seg, x, y);
    // Modes not listed fall through to the linear layout; page_put and colour_mask make the same
    // choice, so the three must change together.
    default: return linear_pixel(seg, x, y);
    }
}

void page_put(int mode, uint16_t seg, int x, int y, uint8_t colour) {
    switch (mode) {
    case 4:
    case 5: two_bank_put(seg, x, y, colour); break;
    case 9: four_bank_put(seg, x, y, colour); break;
    case 13: planar_put(seg, x, y, colour); break;
    default: linear_put(seg, x, y, colour); break;
    }
}

uint8_t colour_mask(int mode) {
    switch (mode) {
    case 4:
    case 5: return 3;
    case 9:
    case 13: return 15;
    default: return 255;
    }
}

PixelMap read_page(int mode, uint16_t seg) {
    PixelMap m;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) m.at(x, y) = page_pixel(mode, seg, x, y);
    return m;
}

void write_page(int mode, uint16_t seg, const PixelMap& map) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            page_put(mode, seg, x, y, static_cast<uint8_t>(map.at(x, y) & colour_mask(mode)));
}

PixelMap pattern_map(int mode, const std::function<uint8_t(int, int)>& colour_of) {
    PixelMap m;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) m.at(x, y) = static_cast<uint8_t>(colour_of(x, y) & colour_mask(mode));
    return m;
}

std::string map_diff(const PixelMap& got, const PixelMap& want) {
    std::ostringstream out;
    int count = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (got.at(x, y) != want.at(x, y)) {
                // Only the first eight mismatches are spelled out, but counting goes on, so the
                // total in the message covers the whole map.
                if (count < 8)
                    out << " (" << x << "," << y << ") got " << int{got.at(x, y)} << " want "
                        << int{want.at(x, y)} << ";";
                ++count;
            }
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ:" + out.str();
}

// The card is reset and put in its mode first, and the variables are planted afterwards. The
// helpers called near the end take their segments from the pages filled in here, so those must be
// complete by then.
GfxPages plant_gfx_mode(int mode) {
    kn::Machine machine = kn::Machine::cga;
    if (mode == 19) machine = kn::Machine::vga;
    else if (mode >= 13 && mode <= 18) machine = kn::Machine::ega;
    else if (mode >= 8 && mode <= 10) machine = kn::Machine::tandy;
    fresh_video(machine);
    kn::bios_set_mode(static_cast<uint8_t>(mode));

    // Stand-ins for the image's per-mode tables: bank top, page size, row bytes, base segment.
    uint16_t bank_top = 0;
    // These defaults hold for modes 4 and 5 apart from the bank top; the switch overrides only
    // what differs for the other layouts.
    uint16_t page_size = 0x4000;
    uint16_t row_bytes = 80;
    uint16_t base = 0xB800;
    switch (mode) {
    case 4:
    case 5: bank_top = 0x2000; break;
    case 9: bank_top = 0x6000; page_size = 0x8000; row_bytes = 160; break;
    case 13: page_size = 0x2000; row_bytes = 40; base = 0xA000; break;
    // FA00h is 64000, exactly 320 x 200 bytes.
    case 19: page_size = 0xFA00; row_bytes = 320; base = 0xA000; break;
    default: break;
    }
    GfxPages pages;
    pages.mode = mode;
    pages.seg[0] = base;
    if (mode >= 13 && mode <= 16) {
        // Dividing by 16 turns bytes into segment units: in mode 13 a page of 2000h bytes is 200h
        // segments, giving pages at A000h, A200h and A400h.
        pages.seg[1] = static_cast<uint16_t>(base + page_size / 16);
        pages.seg[2] = static_cast<uint16_t>(base + 2 * (page_size / 16));
    } else {
        pages.seg[1] = GFX_PAGE1_SEG;
        pages.seg[2] = GFX_PAGE2_SEG;
        // Each arena page gets a full 64 KB cleared, more than any page size set above, so bytes
        // drawn past a page's end also start from zero.
        std::memset(kn::mem + kn::linear(GFX_PAGE1_SEG, 0), 0, 0x10000);
        std::memset(kn::mem + kn::linear(GFX_PAGE2_SEG, 0), 0, 0x10000);
    }

    kn::ds_gfx_mode.set(static_cast<uint8_t>(mode));
    kn::ds_gfx_mode_index.set(static_cast<uint16_t>(2 * mode));
    kn::ds_gfx_bank_top.set(bank_top);
    kn::ds_gfx_page_size.set(page_size);
    kn::ds_gfx_row_bytes.set(row_bytes);
    kn::ds_gfx_base_seg.set(base);
    kn::ds_gfx_width.set(320);
    kn::ds_gfx_height.set(200);
    // The library's table has eight entries but only three pages exist; the other five point at
    // the base segment, so none keeps an old value.
    for (uint16_t p = 0; p < 8; ++p)
        plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_page_segments.off + 2 * p), p < 3 ? pages.seg[p] : base);
    kn::ds_gfx_visible_page.set(0);
    kn::ds_gfx_visible_seg.set(base);
    plant_draw_page(pages, 0);
    plant_copy_page(pages, 0);
    plant_clip(0, 319, 0, 199);
    plant_pen(0, 0);
    plant_gfx_colour(mode, 0);
    kn::ds_gfx_logical_colour.set(0);
    kn::ds_text_off.set(0);  // text draws each cell's background, as the image starts

    kn::ds_video_mode.set(static_cast<uint16_t>(mode));
    kn::ds_draw_page.set(0);
    for (uint16_t p = 0; p < 3; ++p)
        plant_ds_word(static_cast<uint16_t>(kn::ds_page_segments.off + 2 * p), pages.seg[p]);

    // With set/reset enabled on all four planes, ordinary writes in write mode 0 take their colour
    // from the set/reset register, which plant_gfx_colour has already loaded with 0.
    if (machine == kn::Machine::ega) gc(kn::GC_ENABLE_SET_RESET, 0x0F);
    return pages;
}

void plant_gfx_colour(int mode, uint8_t card_colour) {
    kn::ds_gfx_colour.set(card_colour);
    // The range matches the modes for which plant_gfx_mode picks the EGA; other modes have only
    // the variable to set.
    if (mode >= 13 && mode <= 18) {
        gc(kn::GC_SET_RESET, card_colour);
        gc(kn::GC_COLOUR_COMPARE, card_colour);
    }
}

// The number indexes the three segments of `pages`, so it must be 0 to 2. Number and segment are
// set together to keep them in step.
void plant_draw_page(const GfxPages& pages, int page) {
    kn::ds_gfx_draw_page.set(static_cast<uint8_t>(page));
    kn::ds_gfx_draw_seg.set(pages.seg[page]);
}

void plant_copy_page(const GfxPages& pages, int page) {
    kn::ds_gfx_copy_page.set(static_cast<uint8_t>(page));
    kn::ds_gfx_copy_seg.set(pages.seg[page]);
}

// The limits are inclusive, 0 to 319 being the full width. Negative ones are stored in two's
// complement, -1 as FFFFh.
void plant_clip(int16_t x_min, int16_t x_max, int16_t y_min, int16_t y_max) {
    kn::ds_gfx_clip_x_max.set(static_cast<uint16_t>(x_max));
    kn::ds_gfx_clip_x_min.set(static_cast<uint16_t>(x_min));
    kn::ds_gfx_clip_y_max.set(static_cast<uint16_t>(y_max));
    kn::ds_gfx_clip_y_min.set(static_cast<uint16_t>(y_min));
}

void plant_pen(int16_t x, int16_t y) {
    kn::ds_gfx_pen_x.set(static_cast<uint16_t>(x));
    kn::ds_gfx_pen_y.set(static_cast<uint16_t>(y));
}

// The sum is kept modulo 256. As 37 is odd, two different codes below 256 differ in every row.
// Code 65, row 1 gives 2405 + 91 + 32 = 2528, which is E0h.
uint8_t font_row(int code, int k) { return static_cast<uint8_t>(code * 37 + k * 91 + (k << 5)); }

void plant_font() {
    // The table starts at code 32, so code 65 begins 8 x 33 = 264 bytes in.
    for (int c = 32; c < 256; ++c)
        for (int k = 0; k < 8; ++k)
            kn::seg_wr8(kn::cs_font.seg, static_cast<uint16_t>(kn::cs_font.off + 8 * (c - 32) + k),
                        font_row(c, k));
}

uint8_t picture_pixel_of_value(int mode, uint16_t v, int x, int y) {
    const auto b = static_cast<uint8_t>(v);
    // With v = 2Fh, mode 13 shows 2 at (0, 0) and 15 at (0, 1), a checkerboard; other modes show 2
    // at both, as only x counts there.
    const bool low_nibble = mode == 13 ? ((x + y) & 1) != 0 : (x & 1) != 0;
    return low_nibble ? static_cast<uint8_t>(b & 15) : static_cast<uint8_t>(b >> 4);
}

}  // namespace kit
