// The 3D view's background on every card: sky, horizon line and water; the water marks; the
// spotlight beams of the three guns; the explosion flash of palette colour 8 and the screen shake.
#include <cstdint>

#include "graphics/gfx.h"
#include "graphics/gfx_layout.h"
#include "graphics/raster.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

enum class Card : uint8_t { vga, ega, cga, tandy };

constexpr uint8_t WINDOW_ROWS = 64;
constexpr uint8_t WINDOW_LAST_ROW = 63;
constexpr uint16_t VGA_WINDOW = 0x5028;  // page offset of window row 0 on VGA
constexpr uint16_t VGA_ROW = 320;
constexpr uint8_t HORIZON_COLOUR = 8;  // the colour of the two horizon rows
constexpr uint8_t FLASH_COLOUR = 8;    // the palette colour an explosion flashes
// A beam lights a pixel by setting bit 3 of its colour: on EGA it writes plane 3 alone, in
// set/reset colour 8.
constexpr uint8_t BEAM_BIT = 0x08;
constexpr uint8_t FLASH_WATER = 14;
constexpr uint8_t MARK_PIXELS_EGA = 5;
constexpr uint8_t MARK_PIXELS = 4;
constexpr uint8_t BEAM_NONE = 160;    // a beam table byte that draws nothing
constexpr uint8_t BEAM_ROWS_MAX = 18; // the last row of the beam table

uint16_t vga_row(uint8_t k) { return static_cast<uint16_t>(VGA_WINDOW + VGA_ROW * k); }

bool flashing() { return ds_flash_counter.get() != 0; }
uint8_t water_colour() { return ds_sky_colours.get(1); }

// The graphics controller as the terrain takes it, with every bit of a byte written.
void ega_prepare() {
    ega_set_reset_setup();
    gfx_gc_set(GC_BIT_MASK, 0xFF);
}

// One whole window row k in a fill byte (EGA: in the set/reset colour).
template <Card C>
void fill_row(uint16_t seg, uint8_t k, uint8_t value) {
    const uint16_t offset = ds_window_rows.get(k);
    if constexpr (C == Card::ega) {
        gfx_gc_set(GC_SET_RESET, value);
        for (uint16_t i = 0; i < 32; ++i) vmem_write(seg, static_cast<uint16_t>(offset + i), value);
    } else {
        const uint16_t bytes = C == Card::cga ? 64 : 128;
        for (uint16_t i = 0; i < bytes; ++i) seg_wr8(seg, static_cast<uint16_t>(offset + i), value);
    }
}

// Sky from the band row, the horizon line, water, on EGA, CGA and Tandy.
template <Card C>
uint16_t sky_water_card(uint16_t seg, uint8_t sky, uint8_t horizon, uint8_t water, uint8_t h, uint8_t band) {
    if constexpr (C == Card::ega) ega_prepare();
    for (uint8_t k = band; k < h; ++k) fill_row<C>(seg, k, sky);
    ds_horizon.set(static_cast<uint8_t>(ds_horizon.get() - 1));
    fill_row<C>(seg, h, horizon);
    fill_row<C>(seg, static_cast<uint8_t>(h + 1), horizon);
    for (uint8_t k = static_cast<uint8_t>(h + 2); k < WINDOW_ROWS; ++k) fill_row<C>(seg, k, water);
    return ds_window_rows.get(h);
}

// ---- Water marks on the layouts with several pixels a byte.

// The shape class of a mark: by the marks still to come (c) and its age (a).
uint8_t mark_class(uint8_t c, uint8_t a) {
    if (c > 22 || a < 11) return 0;
    if (c > 14 || a <= 16) return 1;
    if (a < 23) return 2;
    if (a < 27) return 3;
    return 4;
}

template <Card C>
uint16_t row_down(uint16_t o) {
    if constexpr (C == Card::ega) return static_cast<uint16_t>(o + 40);
    else if constexpr (C == Card::cga) return static_cast<uint16_t>(o < 0x2000 ? o + 0x2000 : o - 0x2000 + 80);
    else return static_cast<uint16_t>(o < 0x6000 ? o + 0x2000 : o - 0x6000 + 160);
}

template <Card C>
uint16_t row_up(uint16_t o) {
    if constexpr (C == Card::ega) return static_cast<uint16_t>(o - 40);
    else if constexpr (C == Card::cga) return static_cast<uint16_t>(o >= 0x2000 ? o - 0x2000 : o + 0x2000 - 80);
    else return static_cast<uint16_t>(o >= 0x2000 ? o - 0x2000 : o + 0x6000 - 160);
}

// Whether the marks stop at the row at page offset o: EGA below window row 62, CGA and Tandy
// below window row 63.
template <Card C>
bool marks_end(uint16_t o) {
    if constexpr (C == Card::ega) return o > 5084;
    else return (o & 0x1FFF) >= 5085;
}

// One mark pixel at window column x of the row at offset o.
template <Card C>
void mark_pixel(uint16_t seg, uint16_t o, int x, uint8_t colour) {
    if constexpr (C == Card::ega) {
        const uint16_t at = static_cast<uint16_t>(o + (x >> 3));
        gfx_gc_set(GC_BIT_MASK, ds_ega_dot_masks.byte(static_cast<uint16_t>(x & 7)));
        vmem_read(seg, at);
        vmem_write(seg, at, colour);
    } else if constexpr (C == Card::cga) {
        const uint16_t at = static_cast<uint16_t>(o + (x >> 2));
        seg_wr8(seg, at, static_cast<uint8_t>(seg_rd8(seg, at) | ds_cga_dot_masks.byte(static_cast<uint16_t>(x & 3))));
    } else {
        const uint16_t at = static_cast<uint16_t>(o + (x >> 1));
        seg_wr8(seg, at, static_cast<uint8_t>(seg_rd8(seg, at) | ds_tandy_dot_masks.byte(static_cast<uint16_t>(x & 1))));
    }
}

template <Card C>
void water_marks_card(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t row_offset) {
    const uint8_t low = static_cast<uint8_t>(colour);
    if constexpr (C == Card::ega) gfx_gc_set(GC_SET_RESET, low);
    const uint8_t pixels = C == Card::ega ? MARK_PIXELS_EGA : MARK_PIXELS;
    uint16_t o = row_offset;
    for (uint8_t i = 0; i < count; ++i, o = row_down<C>(o)) {
        if (marks_end<C>(o)) break;
        const uint8_t j = static_cast<uint8_t>((first + i) & 31);
        const uint8_t p = ds_water_mark_pos.get(j);
        const uint8_t shape = mark_class(static_cast<uint8_t>(count - i), ds_water_mark_age.get(j));
        for (uint8_t k = 0; k < pixels; ++k) {
            // The offset counts pixels of a 320-wide row: a row and a column within -160..159.
            const int offset = ds_mark_shapes.gets(static_cast<uint16_t>(5 * shape + k));
            const int column = ((offset + 160) % 320 + 320) % 320 - 160;
            int rows = (offset - column) / 320;
            uint16_t at = o;
            for (; rows > 0; --rows) at = row_down<C>(at);
            for (; rows < 0; ++rows) at = row_up<C>(at);
            mark_pixel<C>(seg, at, p + column, low);
        }
    }
}

// ---- Spotlight beams.

// Lights window columns x to x + width - 1 of window row k.
template <Card C>
void beam_run(uint16_t seg, uint8_t k, uint16_t x, uint16_t width) {
    const uint16_t end = static_cast<uint16_t>(x + width);
    if constexpr (C == Card::vga) {
        const uint16_t o = vga_row(k);
        for (uint16_t c = x; c < end; ++c) {
            const uint16_t at = static_cast<uint16_t>(o + c);
            const uint8_t b = seg_rd8(seg, at);
            if ((b & 0x10) == 0) seg_wr8(seg, at, static_cast<uint8_t>(b | BEAM_BIT));
        }
    } else if constexpr (C == Card::ega) {
        span_ega_run(seg, ds_window_rows.get(k), x, width, BEAM_BIT);
    } else {
        constexpr unsigned shift = C == Card::cga ? 2 : 1;
        constexpr uint16_t per_byte = 1u << shift;
        constexpr uint16_t within = per_byte - 1;
        constexpr uint8_t whole = C == Card::cga ? 0xAA : 0x88;
        const uint16_t o = ds_window_rows.get(k);
        auto light = [seg, o](uint16_t c, uint8_t mask) {
            const uint16_t at = static_cast<uint16_t>(o + (c >> shift));
            seg_wr8(seg, at, static_cast<uint8_t>(seg_rd8(seg, at) | mask));
        };
        auto right_mask = [](uint16_t e) {
            return C == Card::cga ? ds_beam_cga_right.byte(e & within) : ds_beam_tandy_right.byte(e & within);
        };
        uint16_t c = x;
        if (c & within) {
            uint8_t mask = C == Card::cga ? ds_beam_cga_left.byte(static_cast<uint16_t>(3 - (c & 3)))
                                          : ds_beam_tandy_left.byte(static_cast<uint16_t>(1 - (c & 1)));
            // A run inside one byte keeps only the pixels before its end.
            if ((c >> shift) == ((end - 1) >> shift) && (end & within) != 0)
                mask = static_cast<uint8_t>(mask & right_mask(end));
            light(c, mask);
            c = static_cast<uint16_t>((c | within) + 1);
        }
        for (; c + per_byte <= end; c = static_cast<uint16_t>(c + per_byte)) light(c, whole);
        if (c < end) light(c, right_mask(end));
    }
}

template <Card C>
void beam_card(uint16_t seg, uint16_t table_row, int16_t t) {
    if constexpr (C == Card::ega) {
        ega_map_mask(BEAM_BIT);
        gfx_gc_set(GC_SET_RESET, BEAM_BIT);
    }
    uint8_t k = ds_scratch_B7E2.get();
    const uint8_t rows = ds_scratch_B7E3.get();
    for (uint8_t j = 0; j < rows; ++j, ++k) {
        if (k > WINDOW_LAST_ROW) break;
        const uint8_t d = seg_rd8(cs_beam_table.seg, static_cast<uint16_t>(table_row + j));
        if (d == BEAM_NONE) continue;
        int x = d + t - 32;
        int width = 2 * (BEAM_NONE - d);
        if (x < 0) {
            width += x;
            x = 0;
            if (width <= 0) continue;
        }
        if (x > 255) continue;
        if (x + width > 256) width = 256 - x;
        // The run is lit a pixel pair at a time; a run narrower than a pair is skipped, and so is
        // the negative width of a byte above 160.
        const int pairs = width >> 1;
        if (pairs <= 0) continue;
        beam_run<C>(seg, k, static_cast<uint16_t>(x), static_cast<uint16_t>(2 * pairs));
    }
    if constexpr (C == Card::ega) {
        ega_map_mask(0x0F);
    }
}

// The beam of one gun when its two switches are off and its lamp is not knocked out.
void gun_beam(uint16_t first_switch, uint16_t second_switch, uint16_t lamp, uint16_t gun, uint16_t elevation) {
    if ((ds_rd8(first_switch) & 1) != 0 || (ds_rd8(second_switch) & 1) != 0) return;
    const uint8_t state = ds_rd8(lamp) & 3;
    if (state == 2) return;
    const uint8_t heading = ds_rd8(static_cast<uint16_t>(ds_heading.off + gun));
    const uint8_t step = ds_rd8(static_cast<uint16_t>(ds_heading_step.off + gun));
    spotlight_beam(static_cast<uint16_t>((heading << 8) | (state | step)), ds_rd8(elevation));
}

uint16_t at_lamp(uint16_t i) { return static_cast<uint16_t>(ds_lamps.off + i); }
uint16_t at_elevation(uint16_t i) { return static_cast<uint16_t>(ds_gun_elevation.off + i); }

// The guns: 1 bow, 2 midship, 3 stern (ds_heading); their elevations midship, bow, stern.
constexpr uint16_t GUN_BOW = 1, GUN_MIDSHIP = 2, GUN_STERN = 3;
constexpr uint16_t ELEVATION_MIDSHIP = 0, ELEVATION_BOW = 1, ELEVATION_STERN = 2;

}  // namespace

// ---- Sky and water.

uint16_t sky_water_vga(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band) {
    for (uint8_t k = band; k < h; ++k) {
        const uint16_t o = vga_row(k);
        for (uint16_t i = 0; i < 256; ++i)
            seg_wr8(seg, static_cast<uint16_t>(o + i), static_cast<uint8_t>((i & 1) ? colour >> 8 : colour));
    }
    ds_horizon.set(static_cast<uint8_t>(ds_horizon.get() - 1));
    const uint8_t water = flashing() ? FLASH_WATER : water_colour();
    for (uint8_t k = h; k < WINDOW_ROWS; ++k) {
        const uint8_t value = k < h + 2 ? HORIZON_COLOUR : water;
        const uint16_t o = vga_row(k);
        for (uint16_t i = 0; i < 256; ++i) seg_wr8(seg, static_cast<uint16_t>(o + i), value);
    }
    return vga_row(h);
}

uint16_t sky_water_ega(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band) {
    const uint8_t water = flashing() ? FLASH_WATER : water_colour();
    return sky_water_card<Card::ega>(seg, static_cast<uint8_t>(colour >> 8), HORIZON_COLOUR, water, h, band);
}

uint16_t sky_water_cga(uint16_t seg, uint16_t, uint8_t h, uint8_t band) {
    // The CGA body takes the sky colour from its byte, not from the colour word.
    const bool flash = flashing();
    const uint8_t sky = flash ? 0xAA : ds_cga_fill.byte(ds_sky_colours.get(0) & 3);
    const uint8_t water = flash ? 0xFF : ds_cga_fill.byte(water_colour() & 3);
    return sky_water_card<Card::cga>(seg, sky, 0xAA, water, h, band);
}

uint16_t sky_water_tandy(uint16_t seg, uint16_t colour, uint8_t h, uint8_t band) {
    const uint8_t sky = ds_tandy_fill.byte(colour & 15);
    const uint8_t water = flashing() ? 0xEE : ds_tandy_fill.byte(water_colour() & 15);
    return sky_water_card<Card::tandy>(seg, sky, 0x88, water, h, band);
}

// ---- Water marks.

void water_marks_vga(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t, uint16_t row_offset) {
    const uint8_t low = static_cast<uint8_t>(colour);
    const uint8_t high = static_cast<uint8_t>(colour >> 8);
    constexpr uint16_t last_row = VGA_WINDOW + VGA_ROW * WINDOW_LAST_ROW;
    uint16_t o = row_offset;
    for (uint8_t i = 0; i < count; ++i, o = static_cast<uint16_t>(o + VGA_ROW)) {
        if (o >= last_row) return;
        const uint8_t c = static_cast<uint8_t>(count - i);
        const uint8_t j = static_cast<uint8_t>((first + i) & 31);
        const uint8_t p = ds_water_mark_pos.get(j);
        const uint8_t a = ds_water_mark_age.get(j);
        // (row delta, column delta) from the mark's pixel.
        auto put = [seg, o, p](int dy, int dx, uint8_t value) {
            seg_wr8(seg, static_cast<uint16_t>(o + dy * VGA_ROW + p + dx), value);
        };
        put(0, 0, low);
        if (c > 22 || a < 11) continue;
        const bool grown = c <= 14 && a >= 17;
        const uint8_t ring = grown && a >= 23 ? high : low;
        put(0, 0, high);
        put(0, 1, ring);
        put(-1, 2, ring);
        if (!grown) continue;
        if (a < 27) {
            put(0, 2, low);
            put(-1, 3, low);
            put(1, 1, low);
        } else {
            put(-2, 6, low);
            put(-1, 4, low);
            put(1, 2, low);
        }
    }
}

void water_marks_ega(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t, uint16_t row_offset) {
    water_marks_card<Card::ega>(seg, colour, first, count, row_offset);
}

void water_marks_cga(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t, uint16_t row_offset) {
    water_marks_card<Card::cga>(seg, colour, first, count, row_offset);
}

void water_marks_tandy(uint16_t seg, uint16_t colour, uint8_t first, uint8_t count, uint16_t, uint16_t row_offset) {
    water_marks_card<Card::tandy>(seg, colour, first, count, row_offset);
}

// ---- Spotlights.

void spotlights() {
    ds_spotlight_lit.set(0);
    if (ds_chase_on.get() != 0 || ds_daylight.get() != 0 || (ds_switch_main.get() & 1) != 0) return;
    gun_beam(ds_switch_bow_light.off, ds_switch_bow_gun.off, at_lamp(12), GUN_BOW,
             at_elevation(ELEVATION_BOW));
    gun_beam(ds_switch_midship_light.off, ds_switch_midship_gun.off, at_lamp(13), GUN_MIDSHIP,
             at_elevation(ELEVATION_MIDSHIP));
    gun_beam(ds_switch_stern_light.off, ds_switch_stern_gun.off, at_lamp(10), GUN_STERN,
             at_elevation(ELEVATION_STERN));
}

void spotlight_beam(uint16_t bearing, uint8_t elevation) {
    ds_spotlight_lit.set(1);
    // The beam's centre: window column 128 + t, two columns a heading step.
    const uint8_t below = static_cast<uint8_t>(bearing) < ds_view_substep.get() ? 1 : 0;
    const uint8_t relative = static_cast<uint8_t>((bearing >> 8) - ds_view_angle.get() - below);
    const int16_t t = static_cast<int16_t>(2 * static_cast<int8_t>(relative));

    // The elevation against the station's own: the beam's first row and its table row.
    const uint16_t station = ds_station.get();
    uint8_t own = 128;
    if (station == 2) own = ds_rd8(at_elevation(ELEVATION_BOW));
    else if (station == 3) own = ds_rd8(at_elevation(ELEVATION_MIDSHIP));
    else if (station >= 2) own = ds_rd8(at_elevation(ELEVATION_STERN));
    const int8_t delta = static_cast<int8_t>(static_cast<int8_t>((elevation >> 1) - (own >> 1)) >> 2);
    const uint8_t lift = static_cast<uint8_t>(16 - elevation) >> 4;
    int8_t k = static_cast<int8_t>(lift - static_cast<uint8_t>(ds_pitch_row.get() + delta) + 94);
    if (k < 0) k = 0;
    if (k > BEAM_ROWS_MAX) k = BEAM_ROWS_MAX;
    const uint16_t table_row = static_cast<uint16_t>(cs_beam_table.off + 10 * k);

    const uint8_t s = static_cast<uint8_t>(45 - delta);
    if (s < ds_view_band_top.get()) ds_view_band_top.set(s);
    ds_scratch_B7E2.set(s);
    ds_scratch_B7E3.set(10);

    const uint16_t page = ds_page_segments.word(1);
    const uint16_t mode = ds_video_mode.get();
    if (mode >= 14) spotlight_beam_vga(page, table_row, t);
    else if (mode == 13) spotlight_beam_ega(page, table_row, t);
    else if (mode >= 9) spotlight_beam_tandy(page, table_row, t);
    else spotlight_beam_cga(page, table_row, t);
}

void spotlight_beam_vga(uint16_t seg, uint16_t table_row, int16_t t) { beam_card<Card::vga>(seg, table_row, t); }
void spotlight_beam_ega(uint16_t seg, uint16_t table_row, int16_t t) { beam_card<Card::ega>(seg, table_row, t); }
void spotlight_beam_cga(uint16_t seg, uint16_t table_row, int16_t t) { beam_card<Card::cga>(seg, table_row, t); }
void spotlight_beam_tandy(uint16_t seg, uint16_t table_row, int16_t t) { beam_card<Card::tandy>(seg, table_row, t); }

// ---- Flash and shake.

void palette_flash() {
    const uint8_t v = ds_station.get() >= 5 ? 0 : ds_flash_counter.get();
    if (v == ds_flash_applied.get()) return;
    const uint8_t applied = v & 3;
    ds_flash_applied.set(applied);
    const uint16_t mode = ds_video_mode.get();
    if (mode == 13) {
        ega_pal_register(FLASH_COLOUR, ds_flash_palette.byte(applied));
    } else if (mode >= 9 && mode <= 12) {
        uint8_t value = ds_flash_palette.byte(applied);
        if (value & 0x10) value = static_cast<uint8_t>(value - 8);
        ega_pal_register(FLASH_COLOUR, value);
    } else if (mode >= 14) {
        bios_dac_set_block(FLASH_COLOUR, 1, ds_far(static_cast<uint16_t>(ds_flash_dac.off + 3 * applied)));
    }
}

void screen_shake_step() {
    const uint8_t counter = ds_shake_counter.get();
    if (counter == 0) return;
    const uint8_t c = static_cast<uint8_t>(counter - 1);
    ds_shake_counter.set(c);
    if (ds_video_mode.get() == 19) return;
    gfx_set_display_offset(cs_shake_offsets.byte(static_cast<uint16_t>(2 * c + 1)),
                           cs_shake_offsets.byte(static_cast<uint16_t>(2 * c)));
}

}  // namespace kn
