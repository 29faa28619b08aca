// The BIOS video services, the BIOS data area at start and the BIOS timer tick.
#include <cstring>

#include "kit/kit.h"
#include "kit/video.h"
#include "machine/addresses.h"
#include "machine/video.h"

namespace {

using kn::Machine;
using kn::rd16;
using kn::rd8;

// The counter lies in memory as two little-endian words, so the low word comes first. The high
// word is widened before the shift, since a 16-bit value promoted to int could be shifted into the
// sign bit.
uint32_t rd32(uint32_t lin) { return rd16(lin) | (uint32_t{rd16(lin + 2)} << 16); }

// Memory is filled with 77h before each start, so a byte that bios_init leaves alone still reads
// 77h. That is why 77h in the table's ega0 and ega1 columns means "not written".
TEST(BiosVideo, InitPerMachine) {
    struct Case {
        Machine machine;
        uint16_t equipment;  // FFFFh: left as it was
        uint16_t crtc_port;
        // An int rather than a byte, so that -1 cannot be mistaken for a real id.
        int machine_id;  // -1: left as it was
        uint8_t ega0, ega1;
    };
    const Case cases[] = {
        {Machine::vga, 0xFFFF, 0x3D4, -1, 0x77, 0x77},
        {Machine::ega, 0x20, 0x3D4, 0x00, 0x60, 0x08},
        {Machine::cga, 0x20, 0x3D4, 0x00, 0x77, 0x77},
        {Machine::tandy, 0x20, 0x3D4, 0x21, 0x77, 0x77},
        {Machine::hercules, 0x30, 0x3B4, 0x00, 0x77, 0x77},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.machine));
        std::memset(kn::mem + 0x400, 0x77, 0x100);
        kn::mem[kn::bios_machine_id] = 0x77;
        // The first 40h bytes hold interrupt vectors 0 to 15, four bytes each. Filling them shows
        // which vectors the start sets.
        std::memset(kn::mem, 0x77, 0x40);
        // The machine has to be chosen before bios_init, whose results depend on it: the CRTC
        // port, for one, is 3B4h on Hercules and 3D4h on the others.
        kn::card_set_machine(k.machine);
        kn::bios_init();
        // An untouched equipment word is two fill bytes, hence 7777h.
        EXPECT_EQ(rd16(kn::bda_equipment), k.equipment == 0xFFFF ? 0x7777 : k.equipment);
        EXPECT_EQ(rd8(kn::bios_machine_id), k.machine_id < 0 ? 0x77 : k.machine_id);
        EXPECT_EQ(rd8(kn::bda_video_mode), 3);
        EXPECT_EQ(rd16(kn::bda_columns), 80);
        EXPECT_EQ(rd16(kn::bda_page_size), 0x1000);
        EXPECT_EQ(rd16(kn::bda_cursor_type), 0x0607);
        EXPECT_EQ(rd16(kn::bda_crtc_port), k.crtc_port);
        EXPECT_EQ(rd8(kn::bda_ega_info), k.ega0);
        EXPECT_EQ(rd8(kn::bda_ega_info + 1), k.ega1);
        // 44Eh-470h are zero apart from what step 2 sets.
        for (uint32_t a = 0x44E; a <= 0x470; ++a) {
            // These are the two words the start sets to something other than zero: the cursor type
            // at 460h and the CRTC port at 463h. The active page between them, at 462h, is still
            // checked for zero.
            if (a == 0x460 || a == 0x461 || a == 0x463 || a == 0x464) continue;
            ASSERT_EQ(rd8(a), 0) << std::hex << a;
        }
        EXPECT_EQ(kn::bios_ticks(), 0u);
        // The BIOS timer and keyboard routines in the vectors (offset word, then segment).
        EXPECT_EQ(rd16(0x20), 0xFEA5);
        // Vector n lies at 4 * n, so the timer's vector 8 is at 20h and the keyboard's vector 9 at
        // 24h. Vector 10, at 28h, must keep its fill.
        EXPECT_EQ(rd16(0x22), 0xF000);
        EXPECT_EQ(rd16(0x24), 0xE987);
        EXPECT_EQ(rd16(0x26), 0xF000);
        EXPECT_EQ(rd8(0x28), 0x77);  // the next vector is not touched
    }
}

// Sets each listed mode and compares the three values that later calls work from: the mode number,
// the columns and the page size. The page size is what bios_set_active_page multiplies by the page
// number.
TEST(BiosVideo, SetModeFillsTheModeTable) {
    kit::fresh_video(Machine::vga);
    struct Case {
        uint8_t mode;
        uint16_t columns, page_size;
    };
    const Case cases[] = {
        {0x00, 40, 0x0800}, {0x01, 40, 0x0800}, {0x02, 80, 0x1000}, {0x03, 80, 0x1000},
        {0x04, 40, 0x4000}, {0x05, 40, 0x4000}, {0x06, 80, 0x4000}, {0x07, 80, 0x1000},
        {0x08, 20, 0x4000}, {0x09, 40, 0x8000}, {0x0A, 80, 0x8000}, {0x0D, 40, 0x2000},
        {0x0E, 80, 0x4000}, {0x0F, 80, 0x8000}, {0x10, 80, 0x8000}, {0x11, 80, 0xA000},
        {0x12, 80, 0xA000}, {0x13, 40, 0xFA00},
    };
    for (const Case& k : cases) {
        kn::bios_set_mode(static_cast<uint8_t>(k.mode | 0x80));  // bit 7 is not part of the mode
        EXPECT_EQ(rd8(kn::bda_video_mode), k.mode);
        EXPECT_EQ(rd16(kn::bda_columns), k.columns) << int(k.mode);
        EXPECT_EQ(rd16(kn::bda_page_size), k.page_size) << int(k.mode);
    }
    // Modes without an entry keep the last mode's figures.
    for (uint8_t mode : {0x0B, 0x0C, 0x14, 0x7F}) {
        // Mode 12h goes first in each round, so the figures to be kept are known: 80 columns and
        // A000h bytes. Without it a round would start from whatever the mode before had left.
        kn::bios_set_mode(0x12);
        kn::bios_set_mode(mode);
        EXPECT_EQ(rd8(kn::bda_video_mode), mode);
        EXPECT_EQ(rd16(kn::bda_columns), 80);
        EXPECT_EQ(rd16(kn::bda_page_size), 0xA000);
    }
}

// Each mode is set twice over one fill of EEh: first with bit 7, which must change nothing, then
// without it, which must clear exactly the mode's own range. The order matters, as the second call
// destroys the fill.
TEST(BiosVideo, SetModeClearsVideoMemoryByMode) {
    struct Case {
        uint8_t mode;
        uint32_t base, bytes;
        uint16_t fill;  // word written over the cleared range
    };
    // Text modes are cleared to 0720h, a space (20h) with attribute 07h, and graphics modes to
    // zero. Mode 0Bh has a length of 0, so no address counts as inside and the whole area must
    // stay EEh.
    const Case cases[] = {
        {0x00, 0xB8000, 0x4000, 0x0720}, {0x03, 0xB8000, 0x4000, 0x0720},
        {0x07, 0xB0000, 0x4000, 0x0720}, {0x04, 0xB8000, 0x4000, 0x0000},
        {0x06, 0xB8000, 0x4000, 0x0000}, {0x08, 0xB8000, 0x8000, 0x0000},
        {0x0A, 0xB8000, 0x8000, 0x0000}, {0x0D, 0xA0000, 0x10000, 0x0000},
        {0x13, 0xA0000, 0x10000, 0x0000}, {0x0B, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.mode));
        // On the CGA even mode 0Dh clears kn::mem at A0000h. On the EGA the same mode clears the
        // card's planes instead, which EgaModesProgramTheCard checks.
        kit::fresh_video(Machine::cga);
        std::memset(kn::mem + 0xA0000, 0xEE, 0x20000);
        kn::bios_set_mode(static_cast<uint8_t>(k.mode | 0x80));  // bit 7 keeps it all
        // A sample is enough here. The step of 1FFh is odd, so it falls on even and odd addresses
        // in turn and would meet both bytes of a fill word.
        for (uint32_t a = 0xA0000; a < 0xC0000; a += 0x1FF) ASSERT_EQ(kn::mem[a], 0xEE);
        kn::bios_set_mode(k.mode);
        for (uint32_t a = 0xA0000; a < 0xC0000; ++a) {
            const bool inside = a >= k.base && a < k.base + k.bytes;
            // The fill word is stored low byte first and the bases are even, so even addresses get
            // the low byte. After mode 3, B8000h holds 20h, B8001h holds 07h, and BC000h, just
            // past the range, still EEh.
            const uint8_t want = !inside ? 0xEE : static_cast<uint8_t>((a & 1) ? k.fill >> 8 : k.fill);
            ASSERT_EQ(kn::mem[a], want) << std::hex << a;
        }
    }
}

TEST(BiosVideo, SetModeResetsPagesAndCursors) {
    kit::fresh_video(Machine::vga);
    // 12h bytes from 44Eh are the page offset word and the eight cursor words, up to 45Fh. The
    // active page lies outside them and is set on its own.
    std::memset(kn::mem + 0x44E, 0x5A, 0x12);
    kn::mem[kn::bda_active_page] = 3;
    // Mode 3 with bit 7 set: keeping the video memory does not keep the page or the cursors.
    kn::bios_set_mode(0x83);
    EXPECT_EQ(rd8(kn::bda_active_page), 0);
    for (uint32_t a = 0x44E; a < 0x460; ++a) EXPECT_EQ(rd8(a), 0) << std::hex << a;
}

TEST(BiosVideo, VgaMode13hBlackensTheDacAndResetsTheStart) {
    kit::fresh_video(Machine::vga);
    kn::vga_dac_write(0, 63, 0, 0);
    kn::vga_dac_write(255, 1, 2, 3);
    kn::vga_set_start(0x1234);
    std::memset(kn::mem + 0xA0000, 0x42, 0x10000);
    const uint8_t before_mode_control = rd8(kn::bda_mode_control);
    kn::bios_set_mode(0x13);
    for (int i = 0; i < 256; ++i) {
        // Values other than zero, so that a read that stored nothing would fail the check below.
        uint8_t r = 9, g = 9, b = 9;
        kn::vga_dac_read(static_cast<uint8_t>(i), &r, &g, &b);
        ASSERT_EQ(r | g | b, 0) << i;
    }
    EXPECT_EQ(kn::vga_start(), 0);
    EXPECT_EQ(kn::mem[0xA0000], 0);
    EXPECT_EQ(kn::mem[0xAFFFF], 0);
    EXPECT_EQ(rd8(kn::bda_mode_control), before_mode_control);  // no card on VGA
}

TEST(BiosVideo, EgaModesProgramTheCard) {
    kit::fresh_video(Machine::ega);
    // A reference to the card itself, so the checks after each bios_set_mode see the new state
    // without fetching it again.
    kn::CardState& c = kn::card();
    std::memset(c.planes, 0x5A, sizeof c.planes);
    std::memset(c.gc, 0x3C, sizeof c.gc);
    std::memset(c.attr, 0x3C, sizeof c.attr);
    // The latch, the flip-flop and the start address get values other than zero, so that their
    // reset by the mode set can be seen.
    c.latch[2] = 0x99;
    c.attr_flip = 1;
    c.crtc[0x0C] = 0x12;
    std::memset(kn::mem + 0xA0000, 0xEE, 0x10000);
    kn::bios_set_mode(0x8D);
    EXPECT_EQ(c.planes[0][0], 0x5A);  // kept with bit 7
    EXPECT_EQ(c.planes[3][0xFFFF], 0x5A);
    EXPECT_EQ(kn::mem[0xA0000], 0xEE);
    kn::bios_set_mode(0x0D);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(c.planes[p][0], 0);
        EXPECT_EQ(c.planes[p][0xFFFF], 0);
    }
    EXPECT_EQ(kn::mem[0xA0000], 0xEE);  // the planes are the EGA's memory, not kn::mem
    // Only the last three graphics controller registers are not zero. Register 8, the bit mask, is
    // FFh, so that writes reach all eight pixels of a byte.
    const uint8_t gc_want[9] = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.gc[i], gc_want[i]) << "gc " << i;
    // Colours 8 to 15 are 10h to 17h, not 08h to 0Fh: in these 200-line modes bit 4 of a palette
    // register carries the intensity.
    const uint8_t pal_want[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.attr[i], pal_want[i]) << "palette " << i;
    EXPECT_EQ(c.attr[0x10], 0x01);
    EXPECT_EQ(c.attr[0x11], 0x00);
    EXPECT_EQ(c.attr[0x12], 0x0F);
    EXPECT_EQ(c.attr[0x13], 0x00);
    EXPECT_EQ(c.seq[2], 0x0F);
    EXPECT_EQ(c.seq[4], 0x06);
    EXPECT_EQ(c.attr_flip, 0);
    EXPECT_EQ(c.latch[2], 0);
    EXPECT_EQ(c.crtc[0x0C], 0);
    // CRTC register 13h is the length of a row in words: 320 pixels at 8 to a byte are 40 bytes,
    // so 20. Mode 0Eh, with 640 pixels, needs 40.
    EXPECT_EQ(c.crtc[0x13], 20);
    kn::bios_set_mode(0x0E);
    EXPECT_EQ(c.crtc[0x13], 40);
    // Other modes leave the card alone.
    c.crtc[0x13] = 77;
    kn::bios_set_mode(0x10);
    EXPECT_EQ(c.crtc[0x13], 77);
}

// The card starts with 55h and 11h in its two registers, so a row that lists either value expects
// that register to be left alone, as for CGA modes 3 and 9.
TEST(BiosVideo, CgaTandyAndHerculesModesProgramTheCard) {
    struct Case {
        Machine machine;
        uint8_t mode;
        uint8_t cga_mode, cga_colour;  // the card's (and the BIOS data area's) values after
    };
    const Case cases[] = {
        {Machine::cga, 4, 0x0A, 0x30},      {Machine::cga, 5, 0x0E, 0x30},
        {Machine::cga, 6, 0x1E, 0x3F},      {Machine::hercules, 4, 0x0A, 0x30},
        {Machine::hercules, 6, 0x1E, 0x3F}, {Machine::tandy, 4, 0x0A, 0x30},
        {Machine::tandy, 6, 0x1E, 0x30},    {Machine::tandy, 8, 0x0A, 0x11},
        {Machine::tandy, 9, 0x0B, 0x11},    {Machine::tandy, 0x0A, 0x0A, 0x11},
        {Machine::cga, 3, 0x55, 0x11},      {Machine::cga, 9, 0x55, 0x11},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.machine) << " mode " << int(k.mode));
        kit::fresh_video(k.machine);
        kn::CardState& c = kn::card();
        c.cga_mode = 0x55;
        c.cga_colour = 0x11;
        c.crtc[0x0C] = 0x12;
        c.crtc[0x0D] = 0x34;
        kn::bios_set_mode(k.mode);
        EXPECT_EQ(c.cga_mode, k.cga_mode);
        EXPECT_EQ(c.cga_colour, k.cga_colour);
        // The BIOS data area must match the card even where the mode left the registers at 55h and
        // 11h.
        EXPECT_EQ(rd8(kn::bda_mode_control), k.cga_mode);
        EXPECT_EQ(rd8(kn::bda_cga_palette), k.cga_colour);
        // CGA and Hercules put the display start back to 0 in modes 4 to 6, Tandy only from mode 8
        // on. Tandy modes 4 and 6 therefore keep the planted 12h and 34h.
        const bool resets_start = (k.machine != Machine::tandy && k.mode >= 4 && k.mode <= 6) ||
                                  (k.machine == Machine::tandy && k.mode >= 8);
        EXPECT_EQ(c.crtc[0x0C], resets_start ? 0 : 0x12);
        EXPECT_EQ(c.crtc[0x0D], resets_start ? 0 : 0x34);
        if (k.machine == Machine::tandy && k.mode >= 8) {
            for (int i = 0; i < 16; ++i) EXPECT_EQ(c.tandy[0x10 + i], i);
            EXPECT_EQ(c.tandy[3], k.mode == 9 ? 0x10 : 0);
            EXPECT_EQ(c.tandy_page, 0xF6);
        }
    }
}

TEST(BiosVideo, ModePageAndCursorQueries) {
    kit::fresh_video(Machine::vga);
    kn::bios_set_mode(0x0D);
    uint8_t page = 0xEE;
    EXPECT_EQ(kn::bios_get_mode(&page), 0x280D);  // 40 columns in the high byte
    EXPECT_EQ(page, 0);
    EXPECT_EQ(kn::bios_get_mode(nullptr), 0x280D);
    kn::bios_set_active_page(3);
    EXPECT_EQ(rd8(kn::bda_active_page), 3);
    // Page 3 times mode 0Dh's page size of 2000h.
    EXPECT_EQ(rd16(kn::bda_page_offset), 0x6000);
    EXPECT_EQ(kn::bios_get_mode(&page), 0x280D);
    EXPECT_EQ(page, 3);
    kn::bios_set_mode(0x13);
    // The full product is 6D600h, of which the word keeps D600h.
    kn::bios_set_active_page(7);  // 7 x FA00h wraps to 16 bits
    EXPECT_EQ(rd16(kn::bda_page_offset), static_cast<uint16_t>(7 * 0xFA00));

    // Page p gets p in both bytes, so page 5 reads 0505h, and a query for page 0Dh must give the
    // same since 0Dh & 7 is 5.
    for (int p = 0; p < 8; ++p) kn::wr16(kn::bda_cursors + 2 * p, static_cast<uint16_t>(0x0100 * p + p));
    EXPECT_EQ(kn::bios_get_cursor(0), 0x0000);
    EXPECT_EQ(kn::bios_get_cursor(5), 0x0505);
    EXPECT_EQ(kn::bios_get_cursor(0x0D), 0x0505);  // page & 7
}

TEST(BiosVideo, DisplayCombinationAndEgaInformation) {
    struct Case {
        Machine machine;
        uint16_t dcc_result, dcc_code;
        uint16_t bx, cx;  // 1111h: untouched
    };
    const Case cases[] = {
        {Machine::vga, 0x1A1A, 8, 0x0000, 0x0000},
        {Machine::ega, 0x1A00, 0x1111, 0x0003, 0x0008},  // 256 KB, colour, switches 8
        {Machine::cga, 0x1A00, 0x1111, 0x1111, 0x1111},
        {Machine::tandy, 0x1A00, 0x1111, 0x1111, 0x1111},
        {Machine::hercules, 0x1A00, 0x1111, 0x1111, 0x1111},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.machine));
        kit::fresh_video(k.machine);
        // The 1111h preset tells an output the service leaves alone from one it sets to zero, as
        // the VGA row expects for BX and CX.
        uint16_t code = 0x1111, bx = 0x1111, cx = 0x1111;
        EXPECT_EQ(kn::bios_display_combination(&code), k.dcc_result);
        EXPECT_EQ(code, k.dcc_code);
        kn::bios_ega_info(&bx, &cx);
        EXPECT_EQ(bx, k.bx);
        EXPECT_EQ(cx, k.cx);
    }
    // The bit fields: memory size from bits 5-6, monochrome flag from bit 1; switches low nibble
    // to CL, feature bits high nibble to CH's low nibble.
    kit::fresh_video(Machine::ega);
    kn::wr8(kn::bda_ega_info, 0x42);
    kn::wr8(kn::bda_ega_info + 1, 0xA5);
    uint16_t bx = 0, cx = 0;
    kn::bios_ega_info(&bx, &cx);
    // Bits 5-6 of 42h are 2, which goes to BL, and bit 1 is set, which makes BH 1. In the same way
    // A5h splits into CL = 5 and CH = 0Ah.
    EXPECT_EQ(bx, 0x0102);
    EXPECT_EQ(cx, 0x0A05);
}

TEST(BiosVideo, CgaPaletteAndPaletteRegisters) {
    kit::fresh_video(Machine::cga);
    kn::card().cga_colour = 0x00;
    kn::bios_cga_palette(1, 0xFF);  // palette bit from bit 0 only
    // Bit 5 holds the palette choice, and each call must leave the other's bits alone. The
    // background call turns F7h into 17h and keeps the 20h, giving 37h; the last call clears only
    // bit 5, giving 17h.
    EXPECT_EQ(kn::card().cga_colour, 0x20);
    kn::bios_cga_palette(0, 0xF7);  // background: 5 bits
    EXPECT_EQ(kn::card().cga_colour, 0x37);
    EXPECT_EQ(rd8(kn::bda_cga_palette), 0x37);
    kn::bios_cga_palette(7, 0x02);  // any non-zero id, bit 0 clear
    EXPECT_EQ(kn::card().cga_colour, 0x17);

    kit::fresh_video(Machine::vga);
    kn::bios_cga_palette(0, 0x05);
    EXPECT_EQ(rd8(kn::bda_cga_palette), 0);  // no BIOS copy on VGA

    // Palette registers: the attribute controller, or the Tandy video array (4 bits).
    kit::fresh_video(Machine::ega);
    // 15 is the last palette register. Number 16 would land on attr[10h], the mode control
    // register, so it has to be refused.
    kn::bios_palette_reg(15, 0x3F);
    kn::bios_palette_reg(16, 0x2A);  // ignored
    kn::bios_overscan(0x39);
    EXPECT_EQ(kn::card().attr[15], 0x3F);
    EXPECT_EQ(kn::card().attr[0x10], 0x00);
    EXPECT_EQ(kn::card().attr[0x11], 0x39);
    kit::fresh_video(Machine::tandy);
    kn::bios_palette_reg(3, 0x3E);
    kn::bios_overscan(0x3B);
    // Tandy palette registers start at index 10h of the array and the border is at index 2. Both
    // keep four bits: 3Eh becomes 0Eh and 3Bh becomes 0Bh.
    EXPECT_EQ(kn::card().tandy[0x13], 0x0E);
    EXPECT_EQ(kn::card().tandy[2], 0x0B);
    EXPECT_EQ(kn::card().attr[3], 0x00);
}

TEST(BiosVideo, PaletteAllReadsSeventeenBytesWrappingInTheSegment) {
    kit::fresh_video(Machine::ega);
    // Eight of the 17 bytes fit below the end of the segment and the other nine go on from offset
    // 0. Byte 16, the overscan colour, is among those that wrap.
    const kn::FarPtr table(0x5000, 0xFFF8);
    for (uint16_t i = 0; i < 17; ++i)
        kn::seg_wr8(0x5000, static_cast<uint16_t>(0xFFF8 + i), static_cast<uint8_t>(0x20 + i));
    kn::bios_palette_all(table);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(kn::card().attr[i], 0x20 + i);
    EXPECT_EQ(kn::card().attr[0x11], 0x30);
    EXPECT_EQ(kn::mem[0x50000 + 8], 0x30);  // byte 16 came from offset 0008h of the segment
}

TEST(BiosVideo, DacServices) {
    kit::fresh_video(Machine::vga);
    kn::bios_dac_set(0x1FF, 70, 1, 2);  // index modulo 256, components to 6 bits
    uint8_t r, g, b;
    kn::vga_dac_read(0xFF, &r, &g, &b);
    // 70 is 46h, and its low six bits are 6.
    EXPECT_EQ(r, 6);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(b, 2);

    // A block from entry FEh wraps to entry 0; the table wraps inside its segment.
    const kit::Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Bytes 1 to 4 lie at FFFCh to FFFFh and 5 to 9 from offset 0, so the colour of entry FFh is
    // itself split by the wrap.
    for (uint16_t i = 0; i < 9; ++i) kn::seg_wr8(0x6000, static_cast<uint16_t>(0xFFFC + i), rgb[i]);
    kn::bios_dac_set_block(0xFE, 3, kn::FarPtr(0x6000, 0xFFFC));
    const uint8_t want[3][4] = {{0xFE, 1, 2, 3}, {0xFF, 4, 5, 6}, {0x00, 7, 8, 9}};
    for (const auto& w : want) {
        kn::vga_dac_read(w[0], &r, &g, &b);
        EXPECT_EQ(r, w[1]);
        EXPECT_EQ(g, w[2]);
        EXPECT_EQ(b, w[3]);
    }
    // Entry 1 follows the three that were written and must still be black, which shows that the
    // count is kept to.
    kn::vga_dac_read(1, &r, &g, &b);
    EXPECT_EQ(r | g | b, 0);

    // Static, so that the lambda can count without capturing anything. It is set to 0 again below
    // because a static keeps its value if the test is repeated in the same process.
    static int calls = 0;
    calls = 0;
    kn::vga_set_dac_trace([](uint8_t, uint8_t, uint8_t, uint8_t) { ++calls; });
    kn::bios_dac_set_block(0, 0, kn::FarPtr(0x6000, 0));  // count 0 does nothing
    EXPECT_EQ(calls, 0);
    // The trace is taken off again, so that DAC writes in later tests do not call it.
    kn::vga_set_dac_trace(nullptr);
}

// The counter runs from 0 to 1800AFh (1,573,039); the tick after that sets it to 0 and raises the
// midnight flag. The result is read both from memory and through bios_ticks, so the two must
// agree.
TEST(BiosTick, CountsAndWrapsAtMidnight) {
    kit::fresh_video(Machine::vga);
    struct Case {
        uint32_t before, after;
        uint8_t midnight;
    };
    const Case cases[] = {
        {0, 1, 0},
        {0xFFFF, 0x10000, 0},        // carries into the high word
        {0x1800AE, 0x1800AF, 0},     // the last tick of the day
        {0x1800AF, 0, 1},            // 1,573,040 ticks make a day
    };
    for (const Case& k : cases) {
        kn::wr16(kn::bda_timer_ticks, static_cast<uint16_t>(k.before));
        kn::wr16(kn::bda_timer_ticks + 2, static_cast<uint16_t>(k.before >> 16));
        // Cleared for each case, so a flag found set afterwards comes from this one tick.
        kn::wr8(kn::bda_midnight, 0);
        EXPECT_EQ(kn::bios_ticks(), k.before);
        kn::bios_tick();
        EXPECT_EQ(rd32(kn::bda_timer_ticks), k.after) << std::hex << k.before;
        EXPECT_EQ(kn::bios_ticks(), k.after);
        EXPECT_EQ(rd8(kn::bda_midnight), k.midnight);
    }
}

}  // namespace
