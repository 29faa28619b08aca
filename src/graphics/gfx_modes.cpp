// The graphics library's mode selection, card detection, pages, clearing, display offset and the
// Hercules set-up.
#include "graphics/gfx.h"

#include "graphics/gfx_layout.h"
#include "host/host.h"
#include "machine/dos.h"
#include "machine/video.h"

namespace kn {

namespace {

// The BIOS ROM's 8 x 8 glyphs of characters 80h-FFh are not there in the graphics modes; the
// library points INT 43h at the ROM's table of characters 0-7Fh.
constexpr FarPtr BIOS_GRAPHICS_GLYPHS{0xF000, 0xFA6E};

// Graphics controller index and data ports; the colour cards' CRTC index port (its data port the
// next); Hercules ports.
constexpr uint16_t PORT_CRTC_INDEX = 0x3D4;
constexpr uint16_t PORT_STATUS = 0x3DA;
constexpr uint16_t PORT_HERC_INDEX = 0x3B4;
constexpr uint16_t PORT_HERC_DATA = 0x3B5;
constexpr uint16_t PORT_HERC_MODE = 0x3B8;
constexpr uint16_t PORT_HERC_STATUS = 0x3BA;
constexpr uint16_t PORT_HERC_CONFIG = 0x3BF;
constexpr uint8_t STATUS_RETRACE = 0x08;
constexpr uint8_t HERC_STATUS_SYNC = 0x80;

bool in(uint16_t v, uint16_t lo, uint16_t hi) { return v >= lo && v <= hi; }

// The display offset's waits on the status port that the BIOS data names.
// Port: the DOS game read that port until its retrace bit was set (or clear) with no bound; a
// port that never changes (a CRTC address in the BIOS data that names no card reads FFh) hung it
// for ever. Here the host is pumped every 256 reads, so the window can always close, and the
// wait gives up after 4,096 reads.
constexpr int STATUS_PUMP_READS = 256;
constexpr int STATUS_READ_LIMIT = 4096;

void wait_status(uint16_t port, bool retrace) {
    for (int reads = 1; reads <= STATUS_READ_LIMIT; ++reads) {
        if (((card_in(port) & STATUS_RETRACE) != 0) == retrace) return;
        if (reads % STATUS_PUMP_READS == 0) host_pump();
    }
}

void copy_ds(DsBlock to, DsBlock from) {
    for (uint16_t i = 0; i < to.size; ++i) ds_wr8(static_cast<uint16_t>(to.off + i), from.byte(i));
}

void set_page_segment(uint16_t page, uint16_t seg) {
    ds_wr16(static_cast<uint16_t>(ds_gfx_page_segments.off + 2 * page), seg);
}

// Segment of page p inside the video memory of the current mode.
uint16_t video_page_segment(uint8_t p) {
    const uint16_t start = static_cast<uint16_t>(p * ds_gfx_page_size.get());
    return static_cast<uint16_t>(ds_gfx_base_seg.get() + start / 16);
}

// The colour map and dither pairs of a mode family, and the graphics glyph vector.
void load_colour_tables(DsBlock map, DsBlock dither, bool glyphs) {
    if (glyphs) ivt_set(ivt_int43, BIOS_GRAPHICS_GLYPHS);
    copy_ds(ds_gfx_colour_map, map);
    copy_ds(ds_gfx_dither_pairs, dither);
}

// The Hercules card's graphics mode as the library's modes 11 and 12 set it (no BIOS mode).
void hercules_mode() {
    for (uint16_t i = 0; i < ds_herc_bios_area.size; ++i)
        wr8(bda_video_mode + i, ds_herc_bios_area.byte(i));
    card_out(PORT_HERC_CONFIG, 3);
    card_out(PORT_HERC_MODE, 0);
    for (uint16_t i = 0; i < ds_herc_crtc_pairs.size / 2; ++i) {
        const uint16_t pair = ds_herc_crtc_pairs.word(i);
        card_out(PORT_HERC_INDEX, static_cast<uint8_t>(pair));
        card_out(PORT_HERC_DATA, static_cast<uint8_t>(pair >> 8));
    }
    for (uint32_t i = 0; i < 0x10000; ++i) wr8(0xB0000 + i, 0);
    card_out(PORT_HERC_MODE, 0x0A);
    load_colour_tables(ds_gfx_map_2colour, ds_gfx_dither_2colour, true);
}

void crtc_start(uint16_t index_port, uint16_t start) {
    card_out(index_port, CRTC_START_HIGH);
    card_out(static_cast<uint16_t>(index_port + 1), static_cast<uint8_t>(start >> 8));
    card_out(index_port, CRTC_START_LOW);
    card_out(static_cast<uint16_t>(index_port + 1), static_cast<uint8_t>(start));
}

}  // namespace

uint16_t gfx_set_mode(int16_t mode) {
    if (mode >= GFX_MODE_COUNT) return 0;
    const uint8_t stored = static_cast<uint8_t>(mode);
    ds_gfx_mode.set(stored);
    uint16_t m = static_cast<uint16_t>(mode);
    if (mode < 0) m = static_cast<uint8_t>(bios_get_mode(nullptr));

    bool set_bios_mode = (stored & 0x80) == 0;
    if (in(m, 4, 5)) {
        load_colour_tables(ds_gfx_map_4colour, ds_gfx_dither_4colour, true);
    } else if (m == 6) {
        load_colour_tables(ds_gfx_map_2colour, ds_gfx_dither_2colour, true);
    } else if (in(m, 8, 10)) {
        load_colour_tables(ds_gfx_map_16colour, ds_gfx_dither_16colour, true);
    } else if (in(m, 13, 16) || m == 18) {
        load_colour_tables(ds_gfx_map_16colour, ds_gfx_dither_16colour, false);
    } else if (m == 17) {
        load_colour_tables(ds_gfx_map_2colour, ds_gfx_dither_2colour, false);
    } else if (in(m, 11, 12)) {
        hercules_mode();
        set_bios_mode = false;
    }
    if (set_bios_mode) bios_set_mode(static_cast<uint8_t>(m));
    ds_gfx_mode.set(static_cast<uint8_t>(m));

    ds_gfx_mode_index.set(static_cast<uint16_t>(2 * m));
    ds_gfx_visible_page.set(0);
    ds_gfx_pen_x.set(0);
    ds_gfx_pen_y.set(0);
    ds_gfx_draw_page.set(0);
    ds_gfx_colour.set(0);
    ds_gfx_logical_colour.set(0);
    ds_gfx_copy_page.set(0);

    ds_gfx_bank_top.set(ds_gfx_bank_top_table.word(m));
    ds_gfx_page_size.set(ds_gfx_page_size_table.word(m));
    ds_gfx_row_bytes.set(ds_gfx_row_bytes_table.word(m));
    ds_gfx_base_seg.set(ds_gfx_base_seg_table.word(m));
    ds_gfx_width.set(ds_gfx_width_table.word(m));
    ds_gfx_height.set(ds_gfx_height_table.word(m));
    const uint16_t base = ds_gfx_base_seg.get();
    ds_gfx_copy_seg.set(base);
    ds_gfx_draw_seg.set(base);
    ds_gfx_visible_seg.set(base);
    for (uint16_t p = 0; p < 8; ++p) set_page_segment(p, base);
    ds_gfx_clip_x_max.set(static_cast<uint16_t>(ds_gfx_width.get() - 1));
    ds_gfx_clip_x_min.set(0);
    ds_gfx_clip_y_max.set(static_cast<uint16_t>(ds_gfx_height.get() - 1));
    ds_gfx_clip_y_min.set(0);

    if (in(m, 11, 12)) set_page_segment(1, 0xB800);
    if (in(m, 13, 18)) {
        gfx_gc_set(GC_ENABLE_SET_RESET, 0x0F);
    }
    if (m == 18) {
        bios_dac_set_block(0, 16, ds_far(ds_gfx_dac_16colour.off));
        bios_palette_all(ds_far(ds_gfx_map_16colour.off));
    } else if (m == 17) {
        bios_dac_set(1, 63, 63, 63);
        bios_palette_all(ds_far(ds_gfx_map_2colour.off));
    }
    return 0;
}

uint16_t gfx_detect() {
    // Display combination codes 7-12 (VGA or MCGA with their monitors) to the best mode; only
    // codes 7, 8, 11 and 12 are looked up.
    static constexpr uint8_t DCC_MODES[6] = {17, 18, 19, 19, 17, 19};
    uint16_t code = 0;
    if ((bios_display_combination(&code) & 0xFF) == 0x1A) {
        const uint8_t active = static_cast<uint8_t>(code);
        if (active == 7 || active == 8 || active == 11 || active == 12) return DCC_MODES[active - 7];
    }

    uint16_t bx = 0x10;
    uint16_t cx = 0;
    bios_ega_info(&bx, &cx);
    const uint8_t info = rd8(bda_ega_info);
    if ((bx & 0xFF) != 0x10 && (info & 0x08) == 0) {
        if (info & 0x02) return 15;  // EGA on a monochrome monitor
        return (cx & 0x0F) == 9 ? 16 : 13;
    }

    if ((rd16(bda_equipment) & 0x30) == 0x30) {
        // A monochrome adapter: the Hercules card's vertical sync bit moves, the MDA's does not.
        const uint8_t first = card_in(PORT_HERC_STATUS) & HERC_STATUS_SYNC;
        for (uint16_t i = 0; i < 0x8000; ++i)
            if ((card_in(PORT_HERC_STATUS) & HERC_STATUS_SYNC) != first) return 11;
        return 7;
    }

    return rd8(bios_machine_id) == BIOS_MACHINE_TANDY ? 9 : 4;
}

uint16_t gfx_saved_mode() {
    const uint8_t mode = ds_gfx_mode.get();
    if (mode & 0x80) return static_cast<uint8_t>(bios_get_mode(nullptr));
    return mode;
}

uint16_t gfx_get_draw_seg() { return ds_gfx_draw_seg.get(); }

void gfx_set_draw_page(uint16_t page) {
    const uint8_t p = page & 7;
    const uint16_t m = gfx_current_mode();
    if (in(m, 17, 18)) return;
    ds_gfx_draw_page.set(p);
    if (in(m, 0, 3) || in(m, 13, 16) || (in(m, 11, 12) && p <= 1))
        ds_gfx_draw_seg.set(video_page_segment(p));
    else
        ds_gfx_draw_seg.set(gfx_page_segment(p));
}

void gfx_set_copy_page(uint16_t page) {
    const uint8_t p = page & 7;
    const uint16_t m = gfx_current_mode();
    if (in(m, 0, 3) || in(m, 17, 18)) return;
    ds_gfx_copy_page.set(p);
    if (in(m, 13, 16) || (in(m, 11, 12) && p <= 1))
        ds_gfx_copy_seg.set(video_page_segment(p));
    else
        ds_gfx_copy_seg.set(gfx_page_segment(p));
}

void gfx_set_visible_page(uint16_t page) {
    const uint8_t p = page & 7;
    if (p == ds_gfx_visible_page.get()) return;
    const uint16_t m = gfx_current_mode();
    const uint16_t size = ds_gfx_page_size.get();
    if (in(m, 0, 3)) {
        ds_gfx_visible_page.set(p);
        bios_set_active_page(p);
    } else if (in(m, 11, 12)) {
        const uint8_t b = p & 1;
        wr8(bda_active_page, b);
        ds_gfx_visible_page.set(b);
        wr16(bda_page_offset, static_cast<uint16_t>(b * size));
        card_out(PORT_HERC_MODE, b ? 0x8A : 0x0A);
        ds_gfx_visible_seg.set(video_page_segment(b));
    } else if (in(m, 13, 16)) {
        wr8(bda_active_page, p);
        ds_gfx_visible_page.set(p);
        const uint16_t start = static_cast<uint16_t>(p * size);
        wr16(bda_page_offset, start);
        host_wait_vretrace();
        // The new start is taken at the end of a retrace: wait for one to begin and to end.
        while (!(card_in(PORT_STATUS) & STATUS_RETRACE)) host_pump();
        while (card_in(PORT_STATUS) & STATUS_RETRACE) host_pump();
        crtc_start(PORT_CRTC_INDEX, start);
        ds_gfx_visible_seg.set(static_cast<uint16_t>(ds_gfx_base_seg.get() + start / 16));
    } else if (in(m, 17, 18)) {
        return;
    } else if (in(m, 4, 10) || m == 19) {
        // One display buffer: the page's block and the display buffer change places, contents
        // and table entries alike.
        const uint8_t o = ds_gfx_visible_page.get();
        ds_gfx_visible_page.set(p);
        const uint16_t shown = gfx_page_segment(o);
        const uint16_t block = gfx_page_segment(p);
        set_page_segment(p, shown);
        set_page_segment(o, block);
        ds_gfx_draw_seg.set(gfx_page_segment(ds_gfx_draw_page.get()));
        if (shown != block) {
            for (uint16_t i = 0; i < size; ++i) {
                const uint8_t a = seg_rd8(shown, i);
                seg_wr8(shown, i, seg_rd8(block, i));
                seg_wr8(block, i, a);
            }
        }
    }
}

uint16_t gfx_alloc_page(uint16_t page) {
    const uint16_t m = gfx_current_mode();
    const int8_t p = static_cast<int8_t>(page);
    const bool allowed = in(m, 4, 10) || m == 19 || (in(m, 11, 12) && p > 1);
    if (!allowed || p < 1 || p > 7) return 1;
    uint16_t error = 0;
    const uint16_t size = ds_gfx_page_size.get();
    const uint16_t seg = dos_alloc(size / 16, &error);
    if (seg == 0) return error;
    set_page_segment(static_cast<uint16_t>(p), seg);
    // The block is cleared a word at a time.
    for (uint16_t i = 0; i < (size & 0xFFFE); ++i) seg_wr8(seg, i, 0);
    return 0;
}

uint16_t gfx_free_page(uint16_t page) {
    const uint16_t m = gfx_current_mode();
    if (!(in(m, 4, 12) || m == 19)) return 1;
    const uint16_t entry = static_cast<uint16_t>(ds_gfx_page_segments.off + 2 * page);
    const uint16_t error = dos_free(ds_rd16(entry));
    if (error == 7 || error == 9) return error;
    ds_wr16(entry, ds_gfx_base_seg.get());
    return 0;
}

void gfx_move_to(uint16_t x, uint16_t y) {
    ds_gfx_pen_x.set(x);
    ds_gfx_pen_y.set(y);
}

void gfx_clear_page() {
    const uint16_t m = gfx_current_mode();
    const uint16_t seg = ds_gfx_draw_seg.get();
    const uint16_t size = ds_gfx_page_size.get();
    if (in(m, 13, 18)) {
        // Write mode 2 with colour 0 through a full bit mask clears all four planes.
        gfx_gc_set(GC_MODE, 2);
        gfx_gc_set(GC_BIT_MASK, 0xFF);
        for (uint16_t i = 0; i < size; ++i) {
            vmem_read(seg, i);
            vmem_write(seg, i, 0);
        }
        gfx_gc_set(GC_MODE, 0);
    } else if (in(m, 0, 3) || m == 7) {
        for (uint16_t i = 0; i + 1u < size; i = static_cast<uint16_t>(i + 2)) {
            seg_wr8(seg, i, 0x20);
            seg_wr8(seg, static_cast<uint16_t>(i + 1), 0x07);
        }
    } else {
        for (uint16_t i = 0; i < size; ++i) seg_wr8(seg, i, 0);
    }
}

void text_exit_clear() {
    if (ds_gfx_width.get() == 0 && bios_get_cursor(ds_gfx_visible_page.get()) != 0) gfx_clear_page();
}

void gfx_set_display_offset(int16_t sx, int16_t sy) {
    const uint16_t x = static_cast<uint16_t>(sx);
    const uint16_t y = static_cast<uint16_t>(sy);
    const uint16_t m = gfx_current_mode();
    uint16_t s = 0;
    bool pel = false;
    if (in(m, 4, 6)) {
        s = static_cast<uint16_t>(x / 8 + (y / 2) * 40);
    } else if (m == 9) {
        s = static_cast<uint16_t>((y / 4) * 80 + x / 4);
    } else if (m == 11) {
        s = static_cast<uint16_t>(x / 8 + (y / 4) * 45);
    } else if (m == 12) {
        const uint16_t y3 = static_cast<uint16_t>(y + y / 2);
        s = static_cast<uint16_t>((y3 / 4) * 45 + ((x / 4) & 0x1FFF));
    } else if (in(m, 13, 18)) {
        s = static_cast<uint16_t>(x / 8 + y * ds_gfx_row_bytes.get() +
                                  ds_gfx_visible_page.get() * ds_gfx_page_size.get());
        pel = true;
    } else if (m == 19) {
        const uint16_t start = static_cast<uint16_t>(x / 4 + 80 * y);
        wr16(bda_page_offset, start);
        host_wait_vretrace();
        vga_set_start(static_cast<uint16_t>(4 * start));
        return;
    } else {
        return;
    }

    wr16(bda_page_offset, s);
    const uint16_t crtc = rd16(bda_crtc_port);
    const uint16_t status = static_cast<uint16_t>((crtc & 0xFF00) | static_cast<uint8_t>(crtc + 6));
    host_wait_vretrace();
    wait_status(status, true);
    wait_status(status, false);
    crtc_start(crtc, s);
    if (pel) {
        // The status read resets the attribute flip-flop: index 13h with the palette-address-source
        // bit, then the panning.
        wait_status(status, true);
        const uint16_t attr = static_cast<uint16_t>((crtc & 0xFF00) | 0xC0);
        card_out(attr, 0x20 | ATTR_PEL_PANNING);
        card_out(attr, static_cast<uint8_t>(x & 7));
    }
}

void hercules_setup() {
    card_out(PORT_HERC_CONFIG, 3);
    card_out(PORT_HERC_MODE, 0);
    for (uint32_t i = 0; i < 0x8000; ++i) wr8(0xB8000 + i, 0);
    for (uint8_t i = 0; i < 12; ++i) {
        card_out(PORT_HERC_INDEX, i);
        card_out(PORT_HERC_DATA, ds_herc_crtc.byte(i));
    }
    card_out(PORT_HERC_MODE, 0x8A);
}

FarPtr far_normalize(FarPtr p) { return FarPtr(static_cast<uint16_t>(p.seg() + p.off() / 16), 0); }

}  // namespace kn
