// The graphics library's colours: logical colour selection, dither pairs, the palette registers
// of each card, and the VGA palette with its fades to and from black.
#include "graphics/gfx.h"

#include "graphics/gfx_layout.h"
#include "host/host.h"
#include "machine/video.h"

namespace kn {

namespace {

constexpr uint16_t PORT_CGA_MODE = 0x3D8;
constexpr uint16_t PORT_TANDY_INDEX = 0x3DA;  // written: video array address; read: status
constexpr uint16_t PORT_TANDY_DATA = 0x3DE;

bool in(uint16_t v, uint16_t lo, uint16_t hi) { return v >= lo && v <= hi; }

// A Tandy palette register: the status read resets the address flip-flop.
void tandy_palette(uint16_t index, uint8_t value) {
    card_in(PORT_TANDY_INDEX);
    card_out(PORT_TANDY_INDEX, static_cast<uint8_t>(index | TANDY_PALETTE));
    card_out(PORT_TANDY_DATA, value);
}

// The DAC level of one component of an EGA colour value (rgbRGB): its secondary and primary bits.
uint8_t dac_level(uint8_t value, int primary_bit) {
    // The secondary bit weighs 2 and the primary bit 1 in the table index. Value 14h gives red
    // index 1 (bit 2 set, bit 5 clear), green index 2 (bit 4 set, bit 1 clear) and blue index 0.
    const int secondary = (value >> (primary_bit + 3)) & 1;
    const int primary = (value >> primary_bit) & 1;
    return ds_dac_levels.byte(static_cast<uint16_t>(secondary * 2 + primary));
}

uint8_t rotate_left(uint8_t b, unsigned n) {
    n &= 7;
    // The second mask turns a right shift of 8 into 0 when n is 0, so the byte comes back
    // unchanged. C1h rotated by 1 gives 83h.
    return static_cast<uint8_t>((b << n) | (b >> ((8 - n) & 7)));
}

void cs_put(CsTable t, uint16_t i, uint8_t v) { seg_wr8(t.seg, static_cast<uint16_t>(t.off + i), v); }

// DAC entries 0-31 from the work buffer.
void load_work() { bios_dac_set_block(0, 32, FarPtr(cs_palette_work.seg, cs_palette_work.off)); }

// One fade step: the game palette scaled by s / 16 into the work buffer and the DAC, then a game
// tick and a retrace.
void fade_step(uint16_t s) {
    // Taken before the scaling and the DAC load, so their time counts towards the tick waited for
    // below.
    const uint8_t t = static_cast<uint8_t>(ds_tick_count.get());
    // Adding 8 rounds to nearest: 63 at step 8 becomes 32. Step 16 gives the palette back exactly
    // and step 0 gives black.
    for (uint16_t i = 0; i < ds_game_palette.size; ++i)
        cs_put(cs_palette_work, i, static_cast<uint8_t>((s * ds_game_palette.byte(i) + 8) >> 4));
    load_work();
    while (static_cast<uint8_t>(ds_tick_count.get()) == t) host_pump();
    host_wait_vretrace();
}

}  // namespace

void gfx_set_colour(uint16_t colour) {
    const uint16_t m = gfx_current_mode();
    // These modes keep the low byte of the colour as it is, without the 32-entry map.
    if (in(m, 0, 3) || m == 7 || m == 19) {
        ds_gfx_logical_colour.set(static_cast<uint8_t>(colour));
        ds_gfx_colour.set(static_cast<uint8_t>(colour));
        return;
    }
    const uint8_t logical = colour & 31;
    ds_gfx_logical_colour.set(logical);
    uint8_t value = ds_gfx_colour_map.byte(logical);
    if (in(m, 4, 5)) {
        value &= 3;
    } else if (in(m, 8, 10)) {
        value &= 15;
    } else if (in(m, 13, 18)) {
        value &= 15;
        // Drawing set up by ega_set_reset_setup does not load the colour itself, so it relies on
        // the value left in this register.
        gfx_gc_set(GC_SET_RESET, value);
        gfx_gc_set(GC_COLOUR_COMPARE, value);
    }
    ds_gfx_colour.set(value);
}

// Changes only the logical colour's dither pair in the data segment; no palette register is
// written.
void ega_pal_set(uint16_t colour, uint16_t value) {
    const uint16_t m = gfx_current_mode();
    const uint16_t even = static_cast<uint16_t>(ds_gfx_dither_pairs.off + 2 * (colour & 31));
    const uint16_t odd = static_cast<uint16_t>(even + 1);
    const uint8_t b = static_cast<uint8_t>(value);
    if (in(m, 4, 6) || m == 9 || in(m, 11, 12)) {
        ds_wr8(even, b);
        // Bits 8-10 of the value say how far the second byte is turned against the first: 01CCh
        // stores CCh and 99h.
        ds_wr8(odd, rotate_left(b, (value >> 8) & 7));
    } else if (in(m, 13, 16) || m == 18) {
        // One colour in each nibble: 4Eh stores 14 and 4.
        ds_wr8(even, b & 15);
        ds_wr8(odd, static_cast<uint8_t>(b >> 4));
    } else if (m == 17) {
        ds_wr8(even, b & 1);
        ds_wr8(odd, static_cast<uint8_t>(b >> 7));
    }
}

void ega_pal_register(uint16_t index, uint16_t value) {
    const uint16_t m = gfx_current_mode();
    const uint8_t v = static_cast<uint8_t>(value);
    if (in(m, 4, 5)) {
        // In the four-colour modes the index picks one entry from each of three tables: bits
        // joined to the value, the palette select and a mode control bit.
        bios_cga_palette(0, static_cast<uint8_t>(v | ds_cga_border_bits.byte(index)));
        bios_cga_palette(1, ds_cga_palette_select.byte(index));
        const uint8_t control =
            static_cast<uint8_t>((rd8(bda_mode_control) & 0xFB) | ds_cga_mono_bits.byte(index));
        card_out(PORT_CGA_MODE, control);
        // The BIOS copy must follow the port, since the next call builds its control byte from it.
        wr8(bda_mode_control, control);
    } else if (m == 6) {
        bios_cga_palette(0, v);
    } else if (in(m, 8, 10)) {
        tandy_palette(index, v);
    } else if (m == 19) {
        bios_dac_set(index, dac_level(v, 2), dac_level(v, 1), dac_level(v, 0));
    } else if (in(m, 13, 18)) {
        bios_palette_reg(static_cast<uint8_t>(index), v);
    }
}

void gfx_set_ega_palette(uint16_t table) {
    const uint16_t m = gfx_current_mode();
    // The table is an offset in the data segment to 16 words, of which only the low bytes are
    // used.
    auto w = [table](uint16_t k) { return ds_rd8(static_cast<uint16_t>(table + 2 * k)); };
    if (in(m, 13, 18)) {
        for (uint16_t k = 0; k < 16; ++k) cs_put(cs_palette_regs_buffer, k, w(k));
        bios_palette_all(FarPtr(cs_palette_regs_buffer.seg, cs_palette_regs_buffer.off));
    } else if (in(m, 8, 10)) {
        for (uint16_t k = 0; k < 16; ++k) tandy_palette(k, w(k));
    } else if (m == 19) {
        // Each colour takes three bytes in the order red, green, blue, so colour 5 starts at byte
        // 15 and one call loads all 48.
        for (uint16_t k = 0; k < 16; ++k) {
            const uint8_t v = w(k);
            cs_put(cs_dac_block_buffer, static_cast<uint16_t>(3 * k), dac_level(v, 2));
            cs_put(cs_dac_block_buffer, static_cast<uint16_t>(3 * k + 1), dac_level(v, 1));
            cs_put(cs_dac_block_buffer, static_cast<uint16_t>(3 * k + 2), dac_level(v, 0));
        }
        bios_dac_set_block(0, 16, FarPtr(cs_dac_block_buffer.seg, cs_dac_block_buffer.off));
    }
}

void gfx_set_pal_reg(int16_t index, uint16_t red, uint16_t green, uint16_t blue) {
    const uint16_t m = gfx_current_mode();
    if (in(m, 8, 10) || in(m, 13, 14)) {
        uint8_t value = static_cast<uint8_t>((red & 1) << 2 | (green & 1) << 1 | (blue & 1));
        // A negative index asks for the bright form of its register: -4 with red alone sets
        // register 4 to 0Ch in modes 8-10 and to 14h in modes 13 and 14. Register 0 has no such
        // form.
        if (index < 0) value |= in(m, 8, 10) ? 0x08 : 0x10;
        const uint16_t reg = static_cast<uint16_t>(index < 0 ? -index : index);
        if (in(m, 13, 14))
            bios_palette_reg(static_cast<uint8_t>(reg), value);
        else
            tandy_palette(reg, value);
    } else if (in(m, 15, 16)) {
        // Each component is 0-3, its high bit the primary and its low bit the secondary: red 2,
        // green 1, blue 0 gives 14h.
        const uint8_t value = static_cast<uint8_t>(
            (red & 2) << 1 | (green & 2) | (blue & 2) >> 1 |  // primary bits
            (red & 1) << 5 | (green & 1) << 4 | (blue & 1) << 3);  // secondary bits
        bios_palette_reg(static_cast<uint8_t>(index), value);
    } else if (in(m, 17, 19)) {
        bios_dac_set(static_cast<uint16_t>(index), static_cast<uint8_t>(red),
                     static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
    }
}

void pal_fade_out() {
    // The counter is signed so that the loop can end below 0. Step 16 is left out because it is
    // the full palette.
    for (int s = 15; s >= 0; --s) fade_step(static_cast<uint16_t>(s));
}

void pal_fade_in() {
    // Starts at 1, one step above black, and ends on the exact game palette.
    for (uint16_t s = 1; s <= 16; ++s) fade_step(s);
}

void pal_black() {
    // Only the work buffer is cleared; the game palette stays whole for pal_fade_in or pal_apply
    // to bring back.
    for (uint16_t i = 0; i < cs_palette_work.size; ++i) cs_put(cs_palette_work, i, 0);
    load_work();
}

void pal_apply() {
    // The same result as the last step of pal_fade_in, but without waiting for a tick or a
    // retrace.
    for (uint16_t i = 0; i < cs_palette_work.size; ++i)
        cs_put(cs_palette_work, i, ds_game_palette.byte(i));
    load_work();
}

}  // namespace kn
