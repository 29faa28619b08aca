// The VGA DAC and display start, the frame source the host pulls, and the composition of the
// other cards' pictures from the card model.
#include <algorithm>
#include <array>
#include <cstring>

#include "host/host.h"
#include "machine/video.h"

namespace kn {

// Turns the emulated display memory and card registers into 32-bit 0x00RRGGBB pixels for the host.
// vga_init clears the state and registers vga_frame_source, which draws the VGA picture itself
// through the DAC and passes the other machines to card_compose, where one composer per card fills
// the buffer. Both routes compare with g_prev and return false when the screen has not changed. In
// this table, index bits 0 to 2 are blue, green and red and bit 3 is intensity; entry 6 has its
// green halved, giving brown.
const uint32_t RGBI_COLOURS[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

constexpr uint32_t VGA_WINDOW = 0xA0000;
constexpr uint32_t CGA_MEMORY = 0xB8000;
constexpr uint32_t HERC_MEMORY = 0xB0000;
constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 200;
constexpr int MAX_PIXELS = FRAME_MAX_WIDTH * FRAME_MAX_HEIGHT;
constexpr uint32_t HERC_LIT = 0xE8E8E8;

// Components are 6 bits wide (0 to 63), which vga_dac_write enforces by masking; widen6 relies on
// it.
uint8_t g_dac[256][3];
uint16_t g_start = 0;
DacTrace g_dac_trace = nullptr;

// What the frame source last handed out, to tell an unchanged screen.
struct PreviousFrame {
    // While false, the next pull delivers a frame whatever the buffers below hold.
    bool valid = false;
    uint8_t window[0x10000];
    uint8_t dac[256][3];
    uint16_t start = 0;
    uint32_t pixels[MAX_PIXELS];
    int width = 0;
    int height = 0;
};
PreviousFrame g_prev;

// Repeats the top two bits at the bottom so that the full range is reached: 0x3F gives 0xFF, where
// a plain shift would stop at 0xFC, and 0 stays 0.
uint8_t widen6(uint8_t c) { return static_cast<uint8_t>(c << 2 | c >> 4); }

void black(uint32_t* pixels, int* width, int* height) {
    *width = SCREEN_W;
    *height = SCREEN_H;
    std::fill(pixels, pixels + SCREEN_W * SCREEN_H, 0u);
}

// A plane byte spread over eight 4-bit pixels: bit 7 (the leftmost pixel) to bit 28, bit 0 to
// bit 0, so that the four planes' spreads shifted by their plane number give eight colours.
constexpr std::array<uint32_t, 256> spread_table() {
    std::array<uint32_t, 256> t{};
    // For example, 0x81 becomes 0x10000001: the leftmost and the rightmost pixel.
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned bit = 0; bit < 8; ++bit) t[b] |= ((b >> bit) & 1u) << (4 * bit);
    return t;
}
constexpr std::array<uint32_t, 256> EGA_SPREAD = spread_table();

// EGA mode 0Dh: four planes, 8 pixels per byte, through the attribute palette.
void compose_ega(uint32_t* pixels) {
    const CardState& c = card();
    const unsigned start = c.crtc[CRTC_START_HIGH] << 8 | c.crtc[CRTC_START_LOW];
    // The offset register counts words, so 20 means 40 bytes, one row of 320 pixels.
    const unsigned stride = c.crtc[CRTC_OFFSET] * 2u;
    const uint8_t enable = c.attr[ATTR_PLANE_ENABLE];
    uint32_t shown[16];  // pixel colour -> RGB through the plane enable and the palette
    for (int colour = 0; colour < 16; ++colour) {
        const uint8_t v = c.attr[colour & enable];
        // Palette bit 4 carries the intensity and moves down to bit 3: 0x14 gives index 12, light
        // red.
        shown[colour] = RGBI_COLOURS[(v & 7) | ((v >> 1) & 8)];
    }
    for (int y = 0; y < SCREEN_H; ++y) {
        uint32_t* out = pixels + y * SCREEN_W;
        for (int column = 0; column < SCREEN_W / 8; ++column) {
            // The cast wraps the address at 64 KB, so a scrolled picture continues at the start of
            // the planes.
            const uint16_t o = static_cast<uint16_t>(start + y * stride + column);
            const uint32_t colours = EGA_SPREAD[c.planes[0][o]] | EGA_SPREAD[c.planes[1][o]] << 1 |
                                     EGA_SPREAD[c.planes[2][o]] << 2 | EGA_SPREAD[c.planes[3][o]] << 3;
            for (int shift = 28; shift >= 0; shift -= 4) *out++ = shown[(colours >> shift) & 15];
        }
    }
}

// CGA modes 4 and 5: 2 bits per pixel, even rows in the first 8 KB, odd rows in the second.
void compose_cga(uint32_t* pixels) {
    const CardState& c = card();
    const unsigned start = (c.crtc[CRTC_START_HIGH] & 0x1F) << 8 | c.crtc[CRTC_START_LOW];
    // The low bit adds blue to the three foreground colours: 2, 4, 6 (green, red, brown) become 3,
    // 5, 7 (cyan, magenta, light grey). Colour bit 0x10 adds 8 for the bright versions. Pixel
    // value 0 takes its colour separately, from the low four bits.
    uint8_t base = ((c.cga_mode & 0x04) || (c.cga_colour & 0x20)) ? 1 : 0;
    if (c.cga_colour & 0x10) base |= 8;
    const uint32_t shown[4] = {RGBI_COLOURS[c.cga_colour & 0x0F], RGBI_COLOURS[base | 2],
                               RGBI_COLOURS[base | 4], RGBI_COLOURS[base | 6]};
    for (int y = 0; y < SCREEN_H; ++y) {
        uint32_t* out = pixels + y * SCREEN_W;
        // The start address counts words, hence the doubling. With start 0, row 3 begins at 8192 +
        // 80 = 8272.
        const unsigned row = (y % 2) * 8192 + (y / 2) * 80 + start * 2;
        for (int column = 0; column < SCREEN_W / 4; ++column) {
            const uint8_t byte = mem[CGA_MEMORY + (row + column) % 16384];
            for (int shift = 6; shift >= 0; shift -= 2) *out++ = shown[(byte >> shift) & 3];
        }
    }
}

// Tandy mode 9: 4 bits per pixel (the high nibble first), rows interleaved over four 8 KB banks.
void compose_tandy(uint32_t* pixels) {
    const CardState& c = card();
    const unsigned start = (c.crtc[CRTC_START_HIGH] & 0x3F) << 8 | c.crtc[CRTC_START_LOW];
    uint32_t colours[16];
    for (unsigned i = 0; i < 16; ++i) colours[i] = RGBI_COLOURS[c.tandy[TANDY_PALETTE + i] & 0x0F];
    const uint8_t* memory = mem + CGA_MEMORY;
    uint32_t* out = pixels;
    for (unsigned y = 0; y < SCREEN_H; ++y) {
        // Four successive rows come from four banks, and only then does the offset grow by 160
        // bytes: with start 0, row 5 begins at 8192 + 160 = 8352.
        const unsigned row = start * 2 + (y % 4) * 8192 + (y / 4) * 160;
        for (unsigned b = 0; b < SCREEN_W / 2; ++b) {
            const uint8_t byte = memory[(row + b) % 32768];
            *out++ = colours[byte >> 4];
            *out++ = colours[byte & 0x0F];
        }
    }
}

// Hercules graphics: 1 bit per pixel, scan lines of a character row spread over 8 KB banks.
// False when the card is not showing graphics.
bool compose_hercules(uint32_t* pixels, int* width, int* height) {
    const CardState& c = card();
    // Needs graphics mode (bit 1) and video enable (bit 3) in the mode register, and graphics
    // permitted in the configuration register. Returning here leaves width and height unset, so
    // the caller must supply a picture.
    if (!(c.herc_mode & 0x02) || !(c.herc_mode & 0x08) || !(c.herc_config & 0x01)) return false;
    // The clamps keep unprogrammed or odd CRTC values drawable: at least 16 pixels wide and one
    // line high, at most 720 wide.
    const unsigned columns = std::clamp<unsigned>(c.herc_crtc[1], 1, 45);
    // The register holds the highest scan line number, so 3 means 4 lines; 87 character rows then
    // give 348 lines.
    const unsigned lines = (c.herc_crtc[9] & 0x1F) + 1u;
    const unsigned h = std::clamp<unsigned>((c.herc_crtc[6] & 0x7F) * lines, 1, FRAME_MAX_HEIGHT);
    const unsigned w = 16 * columns;
    uint32_t base = HERC_MEMORY;
    // The second page is shown only when the mode register selects it and the configuration
    // register permits it.
    if ((c.herc_mode & 0x80) && (c.herc_config & 0x02)) base += 0x8000;
    const unsigned start = (c.herc_crtc[CRTC_START_HIGH] & 0x3F) << 8 | c.herc_crtc[CRTC_START_LOW];
    for (unsigned y = 0; y < h; ++y) {
        uint32_t* out = pixels + y * w;
        const unsigned row = y / lines;
        const unsigned bank = ((y % lines) % 4) * 8192;
        // A character column is one word: two bytes of 8 pixels each, leftmost in bit 7.
        for (unsigned column = 0; column < columns; ++column) {
            const unsigned at = ((start + row * columns + column) * 2) % 8192 + bank;
            for (unsigned half = 0; half < 2; ++half) {
                const uint8_t byte = mem[base + at + half];
                for (int bit = 7; bit >= 0; --bit) *out++ = (byte >> bit) & 1 ? HERC_LIT : 0;
            }
        }
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

}  // namespace

// Invalidating g_prev makes the next pull deliver a frame. The trace hook stays installed.
void vga_reset() {
    std::memset(g_dac, 0, sizeof g_dac);
    g_start = 0;
    g_prev.valid = false;
}

void vga_init() {
    vga_reset();
    host_set_frame_source(vga_frame_source, SCREEN_W, SCREEN_H);
}

void vga_dac_write(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* e = g_dac[index];
    e[0] = red & 0x3F;
    e[1] = green & 0x3F;
    e[2] = blue & 0x3F;
    if (g_dac_trace) g_dac_trace(index, e[0], e[1], e[2]);
}

void vga_dac_read(uint8_t index, uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (red) *red = g_dac[index][0];
    if (green) *green = g_dac[index][1];
    if (blue) *blue = g_dac[index][2];
}

// Alpha is always opaque here; vga_frame_source masks it off for its pixels.
uint32_t vga_dac_argb(uint8_t index) {
    const uint8_t* e = g_dac[index];
    return 0xFF000000u | uint32_t{widen6(e[0])} << 16 | uint32_t{widen6(e[1])} << 8 | widen6(e[2]);
}

void vga_set_start(uint16_t start) { g_start = start; }
uint16_t vga_start() { return g_start; }
void vga_set_dac_trace(DacTrace hook) { g_dac_trace = hook; }

// Returns false only for VGA, with the size set but the pixels untouched. A card whose BIOS mode
// does not match its composer gets a black 320x200 picture and true; Hercules goes by its own
// registers instead of the mode byte.
bool card_compose(uint32_t* pixels, int* width, int* height) {
    const uint8_t mode = rd8(bda_video_mode);
    switch (card_machine()) {
    case Machine::vga:
        *width = SCREEN_W;
        *height = SCREEN_H;
        return false;
    case Machine::ega:
        if (mode != 0x0D) break;
        *width = SCREEN_W;
        *height = SCREEN_H;
        compose_ega(pixels);
        return true;
    case Machine::cga:
        if (mode != 4 && mode != 5) break;
        *width = SCREEN_W;
        *height = SCREEN_H;
        compose_cga(pixels);
        return true;
    case Machine::tandy:
        if (mode != 9) break;
        *width = SCREEN_W;
        *height = SCREEN_H;
        compose_tandy(pixels);
        return true;
    case Machine::hercules:
        if (compose_hercules(pixels, width, height)) return true;
        break;
    }
    black(pixels, width, height);
    return true;
}

bool vga_frame_source(uint32_t* pixels, int* width, int* height) {
    if (card_machine() != Machine::vga) {
        card_compose(pixels, width, height);
        const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
        // The sizes are compared first because `count` belongs to the new picture and rows are
        // packed without padding.
        if (g_prev.valid && g_prev.width == *width && g_prev.height == *height &&
            std::memcmp(g_prev.pixels, pixels, count * sizeof *pixels) == 0)
            return false;
        std::memcpy(g_prev.pixels, pixels, count * sizeof *pixels);
        g_prev.width = *width;
        g_prev.height = *height;
        g_prev.valid = true;
        return true;
    }
    *width = SCREEN_W;
    *height = SCREEN_H;
    const uint8_t* window = mem + VGA_WINDOW;
    // Compares the inputs rather than the pixels, so an unchanged screen costs no conversion and
    // leaves `pixels` unwritten. A change in a part of the window that is not displayed still
    // counts as a new frame.
    if (g_prev.valid && g_prev.start == g_start &&
        std::memcmp(g_prev.window, window, sizeof g_prev.window) == 0 &&
        std::memcmp(g_prev.dac, g_dac, sizeof g_dac) == 0)
        return false;
    std::memcpy(g_prev.window, window, sizeof g_prev.window);
    std::memcpy(g_prev.dac, g_dac, sizeof g_dac);
    g_prev.start = g_start;
    g_prev.valid = true;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = vga_dac_argb(static_cast<uint8_t>(i)) & 0x00FFFFFFu;
    // The 16-bit cast wraps within the 64 KB window: with g_start 0xFFFF, the second pixel comes
    // from offset 0.
    for (uint32_t k = 0; k < SCREEN_W * SCREEN_H; ++k)
        pixels[k] = palette[window[static_cast<uint16_t>(g_start + k)]];
    return true;
}

void render_parked(const char* name) {
    host_fatal("render: %s is not ported (EGA/Tandy/CGA parked)", name);
}

}  // namespace kn
