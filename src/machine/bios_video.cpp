// The BIOS video services (INT 10h) the game calls, the BIOS data area at start, and the BIOS
// timer tick.
#include <cstring>

#include "machine/video.h"

namespace kn {

namespace {

// Columns and page size per BIOS mode 00h-13h; modes 0Bh and 0Ch have no entry (columns 0).
struct ModeEntry {
    uint16_t columns;
    // Bytes from one display page to the next; bios_set_active_page multiplies it by the page
    // number.
    uint16_t page_size;
};
// Indexed directly by the mode number, so the order of the rows matters.
constexpr ModeEntry MODE_TABLE[0x14] = {
    {40, 0x0800}, {40, 0x0800}, {80, 0x1000}, {80, 0x1000}, {40, 0x4000},
    {40, 0x4000}, {80, 0x4000}, {80, 0x1000}, {20, 0x4000}, {40, 0x8000},
    {80, 0x8000}, {0, 0},       {0, 0},       {40, 0x2000}, {80, 0x4000},
    {80, 0x8000}, {80, 0x8000}, {80, 0xA000}, {80, 0xA000}, {40, 0xFA00},
};

uint32_t rd32(uint32_t lin) { return rd16(lin) | (uint32_t{rd16(lin + 2)} << 16); }
void wr32(uint32_t lin, uint32_t v) {
    wr16(lin, static_cast<uint16_t>(v));
    wr16(lin + 2, static_cast<uint16_t>(v >> 16));
}

// Text memory cleared to spaces on grey (the word 0720h).
void fill_text(uint32_t base, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 2) wr16(base + i, 0x0720);
}

}  // namespace

void bios_init() {
    // The + 1 takes in the midnight byte itself. This clear has to come first, because the cursor
    // type and CRTC port written below lie inside the range.
    std::memset(mem + bda_page_offset, 0, bda_midnight + 1 - bda_page_offset);
    wr8(bda_video_mode, 3);
    wr16(bda_columns, 80);
    wr16(bda_page_size, 0x1000);
    wr16(bda_cursor_type, 0x0607);
    wr16(bda_crtc_port, 0x3D4);
    const Machine m = card_machine();
    if (m != Machine::vga) {
        wr16(bda_equipment, m == Machine::hercules ? 0x30 : 0x20);
        if (m == Machine::hercules) wr16(bda_crtc_port, 0x3B4);
        wr8(bios_machine_id, m == Machine::tandy ? BIOS_MACHINE_TANDY : 0);
    }
    if (m == Machine::ega) {
        wr8(bda_ega_info, 0x60);      // 256 KB, colour monitor
        wr8(bda_ega_info + 1, 0x08);  // switch setting 8
    }
    ivt_set(ivt_int08, BIOS_INT08_HANDLER);
    ivt_set(ivt_int09, BIOS_INT09_HANDLER);
}

void bios_set_mode(uint8_t mode) {
    // Bit 7 of the request means "keep the video memory": 93h gives mode 13h with clear false.
    const uint8_t c = mode & 0x7F;
    const bool clear = (mode & 0x80) == 0;
    const Machine m = card_machine();
    wr8(bda_video_mode, c);
    // A mode without a table entry leaves the previous columns and page size in place.
    if (c < 0x14 && MODE_TABLE[c].columns != 0) {
        wr16(bda_columns, MODE_TABLE[c].columns);
        wr16(bda_page_size, MODE_TABLE[c].page_size);
    }
    wr8(bda_active_page, 0);
    wr16(bda_page_offset, 0);
    // Eight cursor positions of one word, one for each page.
    std::memset(mem + bda_cursors, 0, 16);
    if (clear) {
        if (c <= 3) {
            fill_text(0xB8000, 0x4000);
        } else if (c == 7) {
            fill_text(0xB0000, 0x4000);
        } else if (c >= 4 && c <= 6) {
            std::memset(mem + 0xB8000, 0, 0x4000);
        } else if (c >= 8 && c <= 0x0A) {
            std::memset(mem + 0xB8000, 0, 0x8000);
        } else if (c >= 0x0D && c <= 0x13 && m != Machine::ega) {
            // An EGA does not take this branch; its clear flag goes to card_bios_set_mode below.
            std::memset(mem + 0xA0000, 0, 0x10000);
        }
    }
    if (m != Machine::vga) {
        // The card is set first, so that the two bytes copied to the BIOS data area are those of
        // the new mode.
        card_bios_set_mode(c, clear);
        wr8(bda_mode_control, card().cga_mode);
        wr8(bda_cga_palette, card().cga_colour);
    }
    if (c == 0x13) {
        // This happens even when bit 7 asked to keep the memory: the picture stays black until the
        // caller loads colours.
        for (int i = 0; i < 256; ++i) vga_dac_write(static_cast<uint8_t>(i), 0, 0, 0);
        vga_set_start(0);
    }
}

uint16_t bios_get_mode(uint8_t* page) {
    if (page) *page = rd8(bda_active_page);
    // The word read spans two fields: the mode in the low byte and the columns in the high byte,
    // so mode 3 with 80 columns gives 5003h.
    return rd16(bda_video_mode);
}

// The mask keeps the read inside the eight stored positions; page 9 reads that of page 1.
uint16_t bios_get_cursor(uint8_t page) { return rd16(bda_cursors + 2u * (page & 7)); }

void bios_set_active_page(uint8_t page) {
    wr8(bda_active_page, page);
    // Only the BIOS data area changes here. In mode 3, page 2 starts at 2 * 1000h = 2000h; larger
    // products keep their low 16 bits.
    wr16(bda_page_offset, static_cast<uint16_t>(page * rd16(bda_page_size)));
}

uint16_t bios_display_combination(uint16_t* code) {
    // `code` is not written on this path, so the caller must look at the low byte of the result
    // first: 1Ah when answered, 0 here.
    if (card_machine() != Machine::vga) return 0x1A00;
    *code = 8;  // VGA with a colour display
    return 0x1A1A;
}

// On machines other than VGA and EGA both outputs keep what the caller put there. The bytes
// bios_init stores for an EGA, 60h and 08h, give bx = 3 and cx = 8.
void bios_ega_info(uint16_t* bx, uint16_t* cx) {
    const Machine m = card_machine();
    if (m != Machine::vga && m != Machine::ega) return;
    const uint8_t b = rd8(bda_ega_info);
    const uint8_t s = rd8(bda_ega_info + 1);
    // BL memory size, BH monochrome flag; CL switches, CH feature bits.
    *bx = static_cast<uint16_t>(((b >> 5) & 3) | ((b & 2) << 7));
    *cx = static_cast<uint16_t>((s & 0x0F) | ((s & 0xF0) << 4));
}

void bios_cga_palette(uint8_t id, uint8_t value) {
    card_bios_cga_palette(id, value);
    if (card_machine() != Machine::vga) wr8(bda_cga_palette, card().cga_colour);
}

void bios_palette_reg(uint8_t index, uint8_t value) { card_bios_palette_reg(index, value); }

void bios_overscan(uint8_t value) { card_bios_overscan(value); }

// The table is 17 bytes: sixteen palette registers, then the overscan colour.
void bios_palette_all(FarPtr table) {
    for (uint8_t i = 0; i < 16; ++i) card_bios_palette_reg(i, far_rd8(table, i));
    card_bios_overscan(far_rd8(table, 16));
}

void bios_dac_set(uint16_t index, uint8_t red, uint8_t green, uint8_t blue) {
    vga_dac_write(static_cast<uint8_t>(index), red, green, blue);
}

void bios_dac_set_block(uint16_t first, uint16_t count, FarPtr table) {
    for (uint16_t k = 0; k < count; ++k) {
        const uint16_t at = static_cast<uint16_t>(3 * k);
        // The entry number wraps at 256: first 250 with count 10 sets 250 to 255, then 0 to 3.
        vga_dac_write(static_cast<uint8_t>(first + k), far_rd8(table, at),
                      far_rd8(table, static_cast<uint16_t>(at + 1)),
                      far_rd8(table, static_cast<uint16_t>(at + 2)));
    }
}

uint32_t bios_ticks() { return rd32(bda_timer_ticks); }

void bios_tick() {
    uint32_t ticks = rd32(bda_timer_ticks) + 1;
    // The count restarts at 0 and the midnight byte is set to 1, not incremented, so a second
    // midnight leaves no further trace.
    if (ticks == BIOS_TICKS_PER_DAY) {
        ticks = 0;
        wr8(bda_midnight, 1);
    }
    wr32(bda_timer_ticks, ticks);
}

}  // namespace kn
