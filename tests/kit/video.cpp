// Test builders for the emulated video hardware.
#include "kit/video.h"

#include <cstring>

#include "machine/memory.h"

namespace kit {

// Sets up the emulated cards, plants pixels through each card's memory layout or its ports, and
// turns composed pictures back into colours. A test calls fresh_video first, since it clears the
// memory the plotters write to and resets the card state behind the ports and planes. The plotters
// check no range, so x and y must lie within the mode's picture.
void fresh_video(kn::Machine machine) {
    std::memset(kn::mem + 0xA0000, 0, 0x20000);
    std::memset(kn::mem + 0x400, 0, 0x100);
    kn::card_set_machine(machine);
    kn::card_reset();
    kn::bios_init();
    kn::vga_reset();
    kn::vga_set_dac_trace(nullptr);
}

void port_reg(uint16_t index_port, uint8_t index, uint8_t value) {
    kn::card_out(index_port, index);
    kn::card_out(static_cast<uint16_t>(index_port + 1), value);
}

Frame compose() {
    Frame f;
    // The fill has a nonzero top byte, so a pixel the call never wrote cannot pass for a
    // 0x00RRGGBB colour.
    f.pixels.assign(720 * 348, 0xDEADBEEF);
    f.result = kn::card_compose(f.pixels.data(), &f.width, &f.height);
    return f;
}

Frame frame_source() {
    Frame f;
    f.pixels.assign(720 * 348, 0xDEADBEEF);
    f.result = kn::vga_frame_source(f.pixels.data(), &f.width, &f.height);
    return f;
}

uint32_t rgbi(int index) {
    const uint32_t extra = (index & 8) ? 0x55 : 0;
    uint32_t r = ((index & 4) ? 0xAA : 0) + extra;
    uint32_t g = ((index & 2) ? 0xAA : 0) + extra;
    const uint32_t b = ((index & 1) ? 0xAA : 0) + extra;
    if (index == 6) g = 0x55;
    return r << 16 | g << 8 | b;
}

int rgbi_index(uint32_t pixel) {
    for (int i = 0; i < 16; ++i)
        if (rgbi(i) == pixel) return i;
    return -1;
}

void cga_plot(int x, int y, uint8_t colour) {
    // Pixel (5, 3) lies in the odd bank, row 1, byte 1: B8000h + 2000h + 80 + 1, with shift 4.
    uint8_t& byte = kn::mem[0xB8000 + (y & 1) * 0x2000 + (y >> 1) * 80 + (x >> 2)];
    const int shift = 6 - 2 * (x & 3);
    byte = static_cast<uint8_t>((byte & ~(3 << shift)) | ((colour & 3) << shift));
}

void tandy_plot(int x, int y, uint8_t colour) {
    uint8_t& byte = kn::mem[0xB8000 + (y & 3) * 0x2000 + (y >> 2) * 160 + (x >> 1)];
    if (x & 1)
        byte = static_cast<uint8_t>((byte & 0xF0) | (colour & 0x0F));
    else
        byte = static_cast<uint8_t>((byte & 0x0F) | (colour << 4));
}

void herc_plot(int page, int x, int y) {
    const uint32_t base = page ? 0xB8000 : 0xB0000;
    // Bits are only ever set here; a dark pixel needs cleared memory.
    kn::mem[base + (y & 3) * 0x2000 + (y >> 2) * 90 + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

void ega_plot(int x, int y, uint8_t colour) {
    const int o = y * 40 + x / 8;
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int p = 0; p < 4; ++p) {
        uint8_t& byte = kn::card().planes[p][o];
        // All four planes are rewritten, so no bit of an earlier colour stays: colour 10 sets
        // planes 1 and 3 and clears 0 and 2.
        byte = (colour >> p & 1) ? (byte | bit) : static_cast<uint8_t>(byte & ~bit);
    }
}

void herc_graphics_720(uint8_t config, uint8_t mode) {
    // Standard 720 x 348 graphics timing: 45 character columns of 16 pixels, 87 rows of 4 lines.
    const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
    kn::card_out(0x3BF, config);
    // The mode control stays 0 while the CRTC is loaded and gets its value last.
    kn::card_out(0x3B8, 0);
    for (uint8_t i = 0; i < 12; ++i) port_reg(0x3B4, i, crtc[i]);
    kn::card_out(0x3B8, mode);
}

}  // namespace kit
