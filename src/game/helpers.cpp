// Helpers shared by the game logic: packed-BCD arithmetic, the clearing of data-segment bytes, the
// text-record printers, the presenting dissolve and the credits, and the palette requests per card.
#include "game/helpers.h"

#include "game/shell.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/pictures.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/interrupts.h"

namespace kn {

namespace {

constexpr uint16_t BCD_MAX = 9999;
constexpr uint8_t TEXT_END = 0x80;   // a byte at or above ends a record or a plain text
constexpr uint8_t LIST_END = 0xAA;   // the end byte that also ends a record list
// Port: a list or text whose end byte never comes ran round the data segment for ever; the
// printers stop after one segment's worth of bytes.
constexpr uint32_t MAX_TEXT_BYTES = 0x10000;

uint8_t byte_at(uint16_t base, uint16_t o) { return ds_rd8(static_cast<uint16_t>(base + o)); }

}  // namespace

uint16_t bcd_to_bin(uint16_t bcd) {
    return static_cast<uint16_t>(((bcd >> 12) & 15) * 1000 + ((bcd >> 8) & 15) * 100 +
                                 ((bcd >> 4) & 15) * 10 + (bcd & 15));
}

uint16_t bin_to_bcd(uint16_t n) {
    return static_cast<uint16_t>(((n / 1000) % 10) << 12 | ((n / 100) % 10) << 8 |
                                 ((n / 10) % 10) << 4 | (n % 10));
}

uint16_t bcd_inc(uint16_t a) {
    const uint16_t n = bcd_to_bin(a);
    return bin_to_bcd(n == BCD_MAX ? BCD_MAX : static_cast<uint16_t>(n + 1));
}

uint16_t bcd_add(uint16_t a, uint16_t b) {
    const uint32_t sum = uint32_t{bcd_to_bin(a)} + bcd_to_bin(b);
    return bin_to_bcd(static_cast<uint16_t>(sum < BCD_MAX ? sum : BCD_MAX));
}

void clear_bytes(uint16_t first, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) ds_wr8(static_cast<uint16_t>(first + i), 0);
}

uint16_t print_records(uint16_t base, uint16_t start) {
    uint16_t o = start;
    for (uint32_t taken = 0; taken < MAX_TEXT_BYTES;) {
        text_goto_cell(byte_at(base, static_cast<uint16_t>(o + 1)), byte_at(base, o));
        uint16_t p = static_cast<uint16_t>(o + 2);
        taken += 2;
        while (byte_at(base, p) < TEXT_END && taken < MAX_TEXT_BYTES) {
            text_draw_char(static_cast<uint16_t>(base + p));
            p = static_cast<uint16_t>(p + 1);
            ++taken;
        }
        const uint8_t end = byte_at(base, p);
        o = static_cast<uint16_t>(p + 1);
        ++taken;
        if (end == LIST_END) break;
    }
    return o;
}

uint16_t print_text(uint16_t base, uint16_t start) {
    uint16_t p = start;
    for (uint32_t taken = 0; byte_at(base, p) < TEXT_END && taken < MAX_TEXT_BYTES; ++taken) {
        text_draw_char(static_cast<uint16_t>(base + p));
        p = static_cast<uint16_t>(p + 1);
    }
    return static_cast<uint16_t>(p + 1);
}

void print_chars(uint16_t text, int16_t count) {
    for (int16_t i = 0; i < count; ++i) text_draw_char(static_cast<uint16_t>(text + i));
}

void screen_present() {
    draw_page_select(0);
    dissolve_page1_to_0();
}

void credits_text(uint16_t base) {
    draw_page_select(0);
    uint16_t o = 0;
    for (;;) {
        o = print_records(base, o);
        const uint16_t speed = ds_title_speed.get();
        if (byte_at(base, o) == 0 && byte_at(base, static_cast<uint16_t>(o + 1)) == 0) {
            wait_key(static_cast<uint16_t>(speed * 100));
            return;
        }
        bios_wait_ticks(static_cast<int16_t>(speed * 45));
        random();
        StackLocal key(2);
        ds_wr16(key.offset, 0);
        input_read_key(key.offset);
        if (ds_rd16(key.offset) != 0) return;
    }
}

void pal_apply_vga() {
    if (on_vga()) pal_apply();
}
void pal_black_vga() {
    if (on_vga()) pal_black();
}
void pal_fade_in_vga() {
    if (on_vga()) pal_fade_in();
}
void pal_fade_out_vga() {
    if (on_vga()) pal_fade_out();
}

void ega_pal_entry(uint16_t colour, uint16_t value) {
    ega_pal_set(colour, game_video_mode() == GFX_MODE_TANDY ? static_cast<uint16_t>(value & 0xFF) : value);
}

void ega_pal_apply() {
    switch (game_video_mode()) {
    case GFX_MODE_EGA:
        for (uint16_t i = 0; i < 16; ++i) ega_pal_set(static_cast<uint16_t>(16 + i), ds_colour_table.word(i));
        break;
    case GFX_MODE_TANDY:
        // The colour's low nibble in both nibbles: a Tandy byte of two equal pixels.
        for (uint16_t i = 0; i < 16; ++i)
            ega_pal_set(static_cast<uint16_t>(16 + i), static_cast<uint16_t>((ds_colour_table.word(i) & 15) * 17));
        break;
    case GFX_MODE_CGA:
        for (uint16_t i = 0; i < 32; ++i) ega_pal_set(i, ds_cga_colour_table.word(i));
        break;
    default: break;
    }
}

void ega_pal_init() {
    const uint8_t mode = game_video_mode();
    if (mode == GFX_MODE_TANDY) {
        // EGA colour values to Tandy ones: the intensity bit 4 moves to bit 3.
        for (uint16_t i = 0; i < 16; ++i) {
            const uint16_t at = static_cast<uint16_t>(ds_ega_palette.off + 2 * i);
            const uint16_t w = ds_rd16(at);
            ds_wr16(at, static_cast<uint16_t>((w & 7) | ((w >> 1) & 8)));
        }
    }
    if (mode == GFX_MODE_EGA || mode == GFX_MODE_TANDY) gfx_set_ega_palette(ds_ega_palette.off);
    ega_pal_apply();
}

}  // namespace kn
