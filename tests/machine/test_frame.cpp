// Frame composition per card and the VGA frame source: pictures are drawn through the emulated
// ports and memory, composed, and decoded back to colours on the test side.
#include <cstring>
#include <functional>

#include "kit/kit.h"
#include "kit/video.h"
#include "machine/video.h"

namespace {

using kn::Machine;

// Checks every pixel of a composed frame against the expected 0x00RRGGBB colour.
void expect_picture(const kit::Frame& f, const std::function<uint32_t(int, int)>& want) {
    int bad = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.at(x, y) != want(x, y) && ++bad <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << f.at(x, y)
                              << ", expected " << want(x, y);
    EXPECT_EQ(bad, 0);
}

// ---- VGA.

TEST(VgaDac, WritesKeepSixBitsAndReadsFillOnlyGivenPointers) {
    kit::fresh_video(Machine::vga);
    static uint8_t traced[4];
    kn::vga_set_dac_trace([](uint8_t i, uint8_t r, uint8_t g, uint8_t b) {
        traced[0] = i, traced[1] = r, traced[2] = g, traced[3] = b;
    });
    kn::vga_dac_write(200, 64, 65, 255);
    EXPECT_EQ(traced[0], 200);
    EXPECT_EQ(traced[1], 0);  // the hook sees the stored values
    EXPECT_EQ(traced[2], 1);
    EXPECT_EQ(traced[3], 63);
    kn::vga_set_dac_trace(nullptr);
    uint8_t r = 0xEE, g = 0xEE, b = 0xEE;
    kn::vga_dac_read(200, &r, nullptr, nullptr);
    EXPECT_EQ(r, 0);
    kn::vga_dac_read(200, nullptr, &g, &b);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(b, 63);
    kn::vga_dac_read(200, nullptr, nullptr, nullptr);  // nothing to do, nothing breaks
}

TEST(VgaFrameSource, WidensColoursAndReadsFromTheStart) {
    kit::fresh_video(Machine::vga);
    // 6-bit levels widen to 8 bits by repeating the top bits: 0->0, 1->4, 32->130, 63->255.
    kn::vga_dac_write(1, 63, 0, 1);
    kn::vga_dac_write(2, 32, 63, 0);
    kn::vga_dac_write(3, 21, 42, 63);  // 21 -> 84 + 1 = 85, 42 -> 168 + 2 = 170
    const uint32_t colour[4] = {0x000000, 0xFF0004, 0x82FF00, 0x55AAFF};
    // A pattern over the whole 64 KB: byte at window offset a is colour (a * 7 + a / 256) % 4.
    auto byte_at = [](uint32_t a) { return static_cast<uint8_t>((a * 7 + a / 256) % 4); };
    for (uint32_t a = 0; a < 0x10000; ++a) kn::mem[0xA0000 + a] = byte_at(a);

    for (uint16_t start : {0x0000, 0x1234, 0xFFF0}) {
        SCOPED_TRACE(start);
        kn::vga_set_start(start);
        const kit::Frame f = kit::frame_source();
        EXPECT_TRUE(f.result);
        ASSERT_EQ(f.width, 320);
        ASSERT_EQ(f.height, 200);
        expect_picture(f, [&](int x, int y) {
            return colour[byte_at((start + y * 320u + x) & 0xFFFF)];
        });
    }
    // With the start at FFF0h, pixel 16 is the window's first byte.
    kn::mem[0xA0000] = 1;
    kn::mem[0xAFFF0] = 2;
    const kit::Frame f = kit::frame_source();
    EXPECT_EQ(f.pixels[16], colour[1]);
    EXPECT_EQ(f.pixels[0], colour[2]);
}

TEST(VgaFrameSource, ReportsOnlyChanges) {
    kit::fresh_video(Machine::vga);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool changed;
    };
    const Step steps[] = {
        {"first frame", [] {}, true},
        {"nothing", [] {}, false},
        {"one byte of video memory", [] { kn::mem[0xA1234] = 9; }, true},
        {"nothing again", [] {}, false},
        {"a byte past the visible 64,000", [] { kn::mem[0xAFFFF] = 1; }, true},
        {"one DAC entry", [] { kn::vga_dac_write(77, 0, 0, 1); }, true},
        {"the same DAC value again", [] { kn::vga_dac_write(77, 0, 0, 1); }, false},
        {"the display start", [] { kn::vga_set_start(1); }, true},
        {"the start set to its value", [] { kn::vga_set_start(1); }, false},
        {"memory outside the window", [] { kn::mem[0xB0000] = 5; kn::mem[0x9FFFF] = 5; }, false},
        {"reset forgets the last frame", [] { kn::vga_reset(); }, true},
    };
    for (const Step& s : steps) {
        s.act();
        const kit::Frame f = kit::frame_source();
        EXPECT_EQ(f.result, s.changed) << s.what;
        if (!s.changed) {
            EXPECT_EQ(f.pixels[0], 0xDEADBEEFu) << s.what << ": the buffer is left alone";
        }
    }
}

TEST(CardCompose, VgaDrawsNothingItself) {
    kit::fresh_video(Machine::vga);
    const kit::Frame f = kit::compose();
    EXPECT_FALSE(f.result);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 200);
    EXPECT_EQ(f.pixels[0], 0xDEADBEEFu);
}

TEST(CardCompose, RgbiTableIsTheCardsSixteenColours) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(kn::RGBI_COLOURS[i], kit::rgbi(i)) << i;
    EXPECT_EQ(kn::RGBI_COLOURS[6], 0xAA5500u);  // brown
}

// ---- EGA.

TEST(CardComposeEga, PlanesThroughThePortsAndTheAttributePalette) {
    kit::fresh_video(Machine::ega);
    kn::bios_set_mode(0x0D);
    // Draw with write mode 2 (colour in the value, pixel chosen by the bit mask), through the ports.
    auto colour_of = [](int x, int y) { return static_cast<uint8_t>((x / 3 + y) % 16); };
    kit::port_reg(0x3C4, 2, 0x0F);
    kit::port_reg(0x3CE, 5, 0x02);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            kit::port_reg(0x3CE, 8, static_cast<uint8_t>(0x80 >> (x % 8)));
            const uint16_t o = static_cast<uint16_t>(y * 40 + x / 8);
            kn::vmem_read(0xA000, o);  // the latches keep the byte's other pixels
            kn::vmem_write(0xA000, o, colour_of(x, y));
        }
    // A palette of our own through the attribute port: colour n shows as register value pal[n].
    const uint8_t pal[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                             0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    // A register value shows as RGBI with bits 0-2 as they are and bit 4 as the intensity (bits 3
    // and 5 are dropped): 14h is light red (12), 38h dark grey (8), 39h-3Fh colours 9-15.
    const int shown[16] = {0, 1, 2, 3, 4, 5, 12, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    kn::card_in(0x3DA);
    for (uint8_t i = 0; i < 16; ++i) {
        kn::card_out(0x3C0, i);
        kn::card_out(0x3C0, pal[i]);
    }
    kit::Frame f = kit::compose();
    EXPECT_TRUE(f.result);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    expect_picture(f, [&](int x, int y) { return kit::rgbi(shown[colour_of(x, y)]); });

    // Colour plane enable 05h hides planes 1 and 3; the start address and row offset scroll.
    kn::card_out(0x3C0, 0x12);
    kn::card_out(0x3C0, 0x05);
    const uint16_t start = 40 * 10 + 2;  // 10 rows down, 16 pixels right
    kit::port_reg(0x3D4, 0x0C, static_cast<uint8_t>(start >> 8));
    kit::port_reg(0x3D4, 0x0D, static_cast<uint8_t>(start));
    f = kit::compose();
    expect_picture(f, [&](int x, int y) {
        const int sx = x + 16 + (y + 10) * 320;  // linear pixel position in the 40-byte rows
        const int yy = sx / 320, xx = sx % 320;
        const uint8_t c = yy < 200 ? colour_of(xx, yy) : 0;  // past the drawing: zero planes
        return kit::rgbi(shown[c & 0x05]);
    });
}

TEST(CardComposeEga, DecodesTestSidePlanesAndOnlyMode0Dh) {
    kit::fresh_video(Machine::ega);
    kn::bios_set_mode(0x0D);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) kit::ega_plot(x, y, static_cast<uint8_t>((x ^ y) & 15));
    // The BIOS default palette: colours 8-15 carry the intensity bit (10h).
    expect_picture(kit::compose(), [](int x, int y) { return kit::rgbi((x ^ y) & 15); });

    kn::bios_set_mode(0x8E);  // the planes stay, but mode 0Eh is not composed
    const kit::Frame f = kit::compose();
    EXPECT_TRUE(f.result);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    expect_picture(f, [](int, int) { return 0u; });
}

// ---- CGA.

TEST(CardComposeCga, PalettesBackgroundAndIntensity) {
    auto value_of = [](int x, int y) { return static_cast<uint8_t>((x / 5 + y / 3) % 4); };
    struct Case {
        uint8_t mode;
        uint8_t colour_select;  // port 3D9h
        int shown[4];           // RGBI index of pixel values 0-3
    };
    const Case cases[] = {
        {4, 0x01, {1, 2, 4, 6}},     // palette 0: green, red, brown; blue background
        {4, 0x10, {0, 10, 12, 14}},  // palette 0 bright
        {4, 0x21, {1, 3, 5, 7}},     // palette 1: cyan, magenta, grey
        {4, 0x3E, {14, 11, 13, 15}}, // palette 1 bright, yellow background
        {5, 0x00, {0, 3, 5, 7}},     // mode 5: the monochrome bit selects palette 1's colours
        {5, 0x1F, {15, 11, 13, 15}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(k.mode) << " select " << int(k.colour_select));
        kit::fresh_video(Machine::cga);
        kn::bios_set_mode(k.mode);
        kn::card_out(0x3D9, k.colour_select);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) kit::cga_plot(x, y, value_of(x, y));
        const kit::Frame f = kit::compose();
        ASSERT_EQ(f.width, 320);
        ASSERT_EQ(f.height, 200);
        expect_picture(f, [&](int x, int y) { return kit::rgbi(k.shown[value_of(x, y)]); });
    }
}

TEST(CardComposeCga, StartAddressScrollsAndWrapsInSixteenKilobytes) {
    kit::fresh_video(Machine::cga);
    kn::bios_set_mode(4);
    kn::card_out(0x3D9, 0x30);
    auto value_of = [](int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 4); };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) kit::cga_plot(x, y, value_of(x, y));
    const int shown[4] = {0, 11, 13, 15};
    // Start 40 words = 80 bytes: one row of each bank, so the picture moves up two rows and the
    // last two rows show the bytes at the end of each 8 KB bank (zero here).
    kit::port_reg(0x3D4, 0x0C, 0xE0);  // only bits 0-4 of the high byte count
    kit::port_reg(0x3D4, 0x0D, 40);
    expect_picture(kit::compose(), [&](int x, int y) {
        return kit::rgbi(y + 2 < 200 ? shown[value_of(x, y + 2)] : 0);
    });
    // Start 4096 words = 8 KB: even lines read the odd bank, odd lines wrap round to the even one.
    kit::port_reg(0x3D4, 0x0C, 0x10);
    kit::port_reg(0x3D4, 0x0D, 0x00);
    expect_picture(kit::compose(), [&](int x, int y) {
        return kit::rgbi(shown[value_of(x, y % 2 == 0 ? y + 1 : y - 1)]);
    });
}

// ---- Tandy.

TEST(CardComposeTandy, NibbleOrderPaletteAndBanks) {
    kit::fresh_video(Machine::tandy);
    kn::bios_set_mode(9);
    auto colour_of = [](int x, int y) { return static_cast<uint8_t>((x + y / 2) % 16); };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) kit::tandy_plot(x, y, colour_of(x, y));
    // The BIOS palette shows colour n as n.
    kit::Frame f = kit::compose();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    expect_picture(f, [&](int x, int y) { return kit::rgbi(colour_of(x, y)); });
    // The left pixel of a byte is its high nibble.
    kn::mem[0xB8000] = 0x4E;
    f = kit::compose();
    EXPECT_EQ(f.at(0, 0), kit::rgbi(4));
    EXPECT_EQ(f.at(1, 0), kit::rgbi(14));

    // Palette registers through the video array: colour n shows as 15 - n (only 4 bits count).
    for (uint8_t n = 0; n < 16; ++n) {
        kn::card_out(0x3DA, static_cast<uint8_t>(0x10 + n));
        kn::card_out(0x3DE, static_cast<uint8_t>(0xF0 | (15 - n)));
    }
    kn::mem[0xB8000] = static_cast<uint8_t>(colour_of(0, 0) << 4 | colour_of(1, 0));
    expect_picture(kit::compose(), [&](int x, int y) { return kit::rgbi(15 - colour_of(x, y)); });
}

TEST(CardComposeTandy, OnlyModeNineIsComposed) {
    kit::fresh_video(Machine::tandy);
    kn::bios_set_mode(4);
    std::memset(kn::mem + 0xB8000, 0xFF, 0x8000);
    expect_picture(kit::compose(), [](int, int) { return 0u; });
}

// ---- Hercules.

constexpr uint32_t LIT = 0xE8E8E8;

bool pattern(int page, int x, int y) { return ((x / 7 + y / 3 + page) % 3) == 0; }

void draw_both_pages() {
    for (int page = 0; page < 2; ++page)
        for (int y = 0; y < 348; ++y)
            for (int x = 0; x < 720; ++x)
                if (pattern(page, x, y)) kit::herc_plot(page, x, y);
}

TEST(CardComposeHercules, FullScreenPagesAndInterleave) {
    struct Case {
        uint8_t config, mode;
        int page_shown;  // -1: no graphics, 320 x 200 black
    };
    const Case cases[] = {
        {0x03, 0x8A, 1},   // second page allowed and selected
        {0x03, 0x0A, 0},   // first page
        {0x01, 0x8A, 0},   // second page selected but not allowed: the first
        {0x00, 0x0A, -1},  // graphics not allowed
        {0x03, 0x82, -1},  // video off
        {0x03, 0x88, -1},  // text mode
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "config " << int(k.config) << " mode " << std::hex << int(k.mode));
        kit::fresh_video(Machine::hercules);
        draw_both_pages();
        kit::herc_graphics_720(k.config, k.mode);
        const kit::Frame f = kit::compose();
        EXPECT_TRUE(f.result);
        if (k.page_shown < 0) {
            ASSERT_EQ(f.width, 320);
            ASSERT_EQ(f.height, 200);
            expect_picture(f, [](int, int) { return 0u; });
            continue;
        }
        ASSERT_EQ(f.width, 720);
        ASSERT_EQ(f.height, 348);
        expect_picture(f, [&](int x, int y) { return pattern(k.page_shown, x, y) ? LIT : 0u; });
    }
}

TEST(CardComposeHercules, SizeFromTheCrtcAndStartAddress) {
    kit::fresh_video(Machine::hercules);
    kn::card_out(0x3BF, 1);
    kn::card_out(0x3B8, 0x0A);
    struct Case {
        uint8_t columns, rows, lines_reg;
        int width, height;
    };
    const Case cases[] = {
        {45, 87, 3, 720, 348},
        {40, 50, 3, 640, 200},  // 50 rows of 4 lines
        {0, 10, 1, 16, 20},     // 0 columns count as one
        {60, 87, 7, 720, 348},  // at most 45 columns and 348 lines
        {45, 0x80, 3, 720, 1},  // row count 0 (bit 7 ignored): one line
    };
    for (const Case& k : cases) {
        kit::port_reg(0x3B4, 1, k.columns);
        kit::port_reg(0x3B4, 6, k.rows);
        kit::port_reg(0x3B4, 9, k.lines_reg);
        const kit::Frame f = kit::compose();
        EXPECT_EQ(f.width, k.width) << int(k.columns);
        EXPECT_EQ(f.height, k.height) << int(k.rows);
    }

    // The start address counts words: start 45 is one character row (4 lines) further on.
    kit::fresh_video(Machine::hercules);
    draw_both_pages();
    kit::herc_graphics_720(0x01, 0x0A);
    kit::port_reg(0x3B4, 0x0D, 45);
    expect_picture(kit::compose(), [](int x, int y) {
        // The last character row shows the unused bytes behind row 86 of each bank.
        const int row = y / 4 + 1;
        if (row >= 87) return 0u;
        return pattern(0, x, row * 4 + y % 4) ? LIT : 0u;
    });
}

// ---- The frame source on the other cards.

TEST(CardFrameSource, ReportsChangesOfTheComposedPicture) {
    kit::fresh_video(Machine::hercules);
    kit::herc_graphics_720(0x03, 0x0A);
    kit::Frame f = kit::frame_source();
    EXPECT_TRUE(f.result);
    EXPECT_EQ(f.width, 720);
    f = kit::frame_source();
    EXPECT_FALSE(f.result);
    EXPECT_EQ(f.width, 720);
    kn::mem[0xB8000] = 0xFF;  // the hidden page: same picture
    EXPECT_FALSE(kit::frame_source().result);
    kn::mem[0xB0000] = 0x80;  // one pixel on the shown page
    f = kit::frame_source();
    EXPECT_TRUE(f.result);
    EXPECT_EQ(f.at(0, 0), LIT);
    kn::card_out(0x3B8, 0x08);  // text: the size changes to an all-black 320 x 200
    f = kit::frame_source();
    EXPECT_TRUE(f.result);
    EXPECT_EQ(f.width, 320);
    EXPECT_FALSE(kit::frame_source().result);

    kit::fresh_video(Machine::ega);
    kn::bios_set_mode(0x0D);
    EXPECT_TRUE(kit::frame_source().result);
    EXPECT_FALSE(kit::frame_source().result);
    kn::card_out(0x3C0, 0);
    kn::card_out(0x3C0, 0x3F);  // colour 0 shows white now
    EXPECT_TRUE(kit::frame_source().result);
}

TEST(RenderParkedDeathTest, EndsNamingTheRoutine) {
    EXPECT_FATAL(kn::render_parked("span_ega"),
                 "render: span_ega is not ported \\(EGA/Tandy/CGA parked\\)");
}

}  // namespace
