// The information screens of a mission and the overlays of the 3D stations.
#include "graphics/station_info.h"

#include "game/helpers.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/pictures.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

namespace {

// The overlay colours of ds_station_colours.
constexpr uint16_t LARGE_SIGHTS = 1;
// These are byte indices into ds_station_colours, not colours: callers look the colour up with
// byte() and hand the result to gfx_set_colour.
constexpr uint16_t PILLARS = 3;
constexpr uint16_t SMALL_SIGHTS = 4;

// Text colours of the screens: titles and warnings, and plain text.
constexpr uint16_t TEXT_RED = 4;
constexpr uint16_t TEXT_BLACK = 0;
constexpr uint16_t TEXT_PAPER = 7;

// A status record of the damage report: column, row, lamp number.
constexpr uint16_t STATUS_RECORD = 3;
// Port: a status table without its (0, 0) record ran round the data segment for ever (see
// damage_report_status_lines).
constexpr uint32_t MAX_STATUS_BYTES = 0x10000;

// A full-screen background from its bottom row 199.
void draw_background(FarPtr block, uint16_t pairs) { picture_block_draw_wide(block, pairs, 199); }

// Page 0 becomes the draw page and shows the composed screen.
void show_screen() {
    draw_page_select(0);
    if (ds_no_third_page.get() == 0) gfx_copy_rect_from_copy_page(0, 319, 0, 199);
    // The palettes go in last, once page 0 holds the finished picture, because the callers blacked
    // out the VGA palette with pal_black_vga before composing.
    pal_apply_vga();
    ega_pal_apply();
}

// Callers pass the buffer's byte size as `rows`, which works because each piece is a single byte
// (8 pixels) wide. A wider piece would need both the 1 and the row count changed, here and in
// capture_bitmap.
void draw_bitmap_at(uint16_t bitmap, uint16_t rows, uint16_t x, uint16_t y) {
    gfx_move_to(x, y);
    gfx_draw_bitmap(bitmap, 1, rows);
}

void capture_bitmap(uint16_t bitmap, uint16_t rows, uint16_t x, uint16_t y) {
    gfx_move_to(x, y);
    gfx_read_bitmap(bitmap, 1, rows);
}

bool chase_view_on() { return ds_chase_on.get() != 0; }

// Byte offset in the crack table of the station's eight records.
uint16_t crack_records_of(uint16_t station) {
    // A block is 8 records of 3 bytes, so each offset is a multiple of 24. Stations 3 and 4 can
    // both land on block 96, depending on their loadout bytes, so editing that block changes both.
    // Stations 0 and 1 use the first block.
    switch (station) {
    case 2: return ds_loadout.byte(0) != 0 ? 48 : 24;
    case 3: return ds_loadout.byte(3) != 0 ? 96 : 120;
    case 4: return ds_loadout.byte(2) != 0 ? 96 : 72;
    default: return 0;
    }
}

}  // namespace

void station_screen_colours() {
    switch (game_video_mode()) {
    case GFX_MODE_CGA:
        ega_pal_entry(4, 0x2FF);
        ega_pal_entry(7, 0x2FF);
        ega_pal_entry(8, 0x200);
        ega_pal_entry(14, 0x2FF);
        ega_pal_entry(15, 0x255);
        ega_pal_entry(19, 0x255);
        ega_pal_entry(20, 0x2AA);
        ega_pal_entry(21, 0x2BB);
        ega_pal_entry(22, 0x2AA);
        ega_pal_entry(23, 0x200);
        ega_pal_entry(25, 0x2AA);
        ega_pal_entry(26, 0x255);
        break;
    case GFX_MODE_TANDY:
    case GFX_MODE_EGA:
        ega_pal_entry(19, 0x2EE);
        ega_pal_entry(20, 0x2FF);
        ega_pal_entry(21, 0x277);
        ega_pal_entry(22, 0x278);
        ega_pal_entry(23, 0x200);
        ega_pal_entry(25, 0x266);
        ega_pal_entry(26, 0x266);
        break;
    default: break;
    }
}

void map_screen() {
    station_screen_colours();
    const uint8_t mode = game_video_mode();
    // These overrides must follow station_screen_colours, which sets the same entries: on CGA
    // entry 7 goes from 0x2FF to 0x200, on EGA entry 19 from 0x2EE to 0x2FF.
    if (mode == GFX_MODE_CGA) ega_pal_entry(7, 0x200);
    if (mode == GFX_MODE_TANDY || mode == GFX_MODE_EGA) ega_pal_entry(19, 0x2FF);
    draw_page_select(ds_spare_page.get());
    pal_black_vga();
    draw_background(ds_far_block_F5BA.get(), ds_map_pairs.get());
    // The entries change between the two drawing steps: the background is drawn under the first
    // set, the map strips under this one. On CGA entry 14 goes from 0x2FF to 0x200 and entry 15
    // from 0x255 to 0x2FF.
    if (mode == GFX_MODE_CGA) {
        ega_pal_entry(0, 0x200);
        ega_pal_entry(2, 0x255);
        ega_pal_entry(3, 0x255);
        ega_pal_entry(9, 0x255);
        ega_pal_entry(10, 0x2FF);
        ega_pal_entry(14, 0x200);
        ega_pal_entry(15, 0x2FF);
        ega_pal_entry(26, 0x2AA);
    }
    if (mode == GFX_MODE_TANDY || mode == GFX_MODE_EGA) ega_pal_entry(26, 0x2AA);
    // The theatre's two map strips, 240 wide on every card.
    picture_block_draw(ds_far_block_F612.get(), ds_map_pairs_F0E6.get(), 40, 93, 240);
    picture_block_draw(ds_far_block_F61A.get(), ds_map_pairs_F0EC.get(), 40, 165, 240);
    show_screen();
}

void damage_report_status_lines() {
    uint16_t p = ds_report_status.get();
    // The counter is 32 bits wide because a 16-bit one could never reach 0x10000. The offset p
    // does wrap at 16 bits, so without an end record the loop stops after 21,846 records.
    for (uint32_t taken = 0; taken < MAX_STATUS_BYTES; taken += STATUS_RECORD) {
        const uint8_t column = ds_rd8(p);
        const uint8_t row = ds_rd8(static_cast<uint16_t>(p + 1));
        const uint8_t lamp = ds_rd8(static_cast<uint16_t>(p + 2));
        // Both bytes must be 0 to end the table; a record with only one of them 0 is still
        // printed.
        if (column == 0 && row == 0) break;
        text_goto_cell(row, column);
        const uint16_t state = ds_rd8(static_cast<uint16_t>(ds_lamps.off + lamp)) & 3;
        // The table is eight words, two groups of four indexed by state. Lamp 5 in state 2 reads
        // byte 2 * 2 + 8 = 12, while lamp 20 in the same state reads byte 4.
        const uint16_t entry = static_cast<uint16_t>(ds_report_status_texts.off + 2 * state + (lamp < 16 ? 8 : 0));
        print_text(ds_rd16(entry), 0);
        p = static_cast<uint16_t>(p + STATUS_RECORD);
    }
}

void damage_report_screen() {
    draw_page_select(ds_spare_page.get());
    pal_black_vga();
    station_screen_colours();
    draw_background(ds_far_block_F5E4.get(), ds_report_pairs.get());
    text_set_colours(TEXT_RED, TEXT_PAPER);
    print_records(ds_report_title, 0);
    text_set_colours(TEXT_BLACK, TEXT_PAPER);
    print_records(ds_report_text.get(), 0);

    damage_report_status_lines();

    switch (ds_leaks.get()) {
    case 0: print_records(ds_report_leaks_none, 0); break;
    case 1: print_records(ds_report_leaks_one, 0); break;
    default:
        text_set_colours(TEXT_RED, TEXT_PAPER);
        print_records(ds_report_leaks_many, 0);
        break;
    }
    // Set again whatever the leak count was, since only the default case above leaves red
    // selected; the lamp-3 line is red in both its wordings.
    text_set_colours(TEXT_RED, TEXT_PAPER);
    print_records((ds_lamps.byte(3) & 3) == 2 ? ds_report_lamp3_out : ds_report_lamp3_ok, 0);
    text_set_colours(TEXT_BLACK, TEXT_PAPER);
    show_screen();
}

void assignment_screen() {
    draw_page_select(ds_spare_page.get());
    pal_black_vga();
    station_screen_colours();
    draw_background(ds_far_block_F5E4.get(), ds_report_pairs.get());
    text_set_colours(TEXT_RED, TEXT_PAPER);
    print_records(ds_assignment_title, 0);
    text_set_colours(TEXT_BLACK, TEXT_PAPER);
    print_records(ds_assignment_text.off, 0);
    if (ds_mission.get() == 1 && ds_theatre.get() != 3) print_records(ds_text_B31E, 0);
    show_screen();
}

// Fills the buffers that gun_frame_draw stamps, so it has to run before it. The corner pieces
// reappear 8 pixels further right and 52 rows lower than they are captured: (32, 56) becomes (40,
// 108).
void gun_sprites_capture() {
    gfx_set_colour(ds_sight_capture_colour.get());
    capture_bitmap(ds_frame_edge_left.off, ds_frame_edge_left.size, 32, 56);
    capture_bitmap(ds_frame_edge_right.off, ds_frame_edge_right.size, 280, 56);
    gfx_set_colour(ds_station_colours.byte(SMALL_SIGHTS));
    capture_bitmap(ds_frame_upper_left.off, ds_frame_upper_left.size, 32, 41);
    capture_bitmap(ds_frame_upper_right.off, ds_frame_upper_right.size, 280, 41);
    gfx_set_colour(ds_pillar_capture_colour.get());
    capture_bitmap(ds_gun_frame_bitmaps.off, ds_gun_frame_bitmaps.size, 96, 47);
    capture_bitmap(ds_gun_frame_bitmap_EA88.off, ds_gun_frame_bitmap_EA88.size, 88, 47);
}

void gun_frame_draw(uint16_t heading) {
    const uint8_t b = static_cast<uint8_t>(heading);
    gfx_set_colour(ds_station_colours.byte(PILLARS));
    const uint16_t pillar_rows = ds_gun_frame_bitmaps.size;

    // The left pillar comes in from the right as the gun turns.
    const uint8_t c = static_cast<uint8_t>(b - 64);
    // The byte subtraction wraps, so one unsigned test selects headings 64 to 112; heading 63
    // gives c = 255 and fails. Each heading step moves the pillar 2 pixels left, from x 128 at c =
    // 0 to x 32 at c = 48.
    if (c <= 48) {
        draw_bitmap_at(ds_gun_frame_bitmaps.off, pillar_rows, static_cast<uint16_t>(128 - 2 * c), 127);
        if (c <= 43) {
            const uint16_t d = static_cast<uint16_t>(120 - 2 * c);
            draw_bitmap_at(ds_gun_frame_bitmaps.off, pillar_rows, d, 95);
            gfx_fill_rect(d, static_cast<uint16_t>(127 - 2 * c), 96, 127);
            // Fills from the window's left edge at x 40 up to the pillar. At c = 39, d is 42; from
            // c = 40 on nothing is left to fill, and past that d would drop below 40.
            if (c < 40) gfx_fill_rect(40, d, 64, 127);
        }
    }
    // The right pillar.
    const uint8_t e = static_cast<uint8_t>(b + 48);
    // The addition wraps as well: headings 208 to 255 give e = 0 to 47 and heading 0 gives 48,
    // moving the lower piece from x 294 to x 198.
    if (e <= 48) {
        draw_bitmap_at(ds_gun_frame_bitmap_EA88.off, pillar_rows, static_cast<uint16_t>(294 - 2 * e), 127);
        if (e > 3) {
            const uint16_t f = static_cast<uint16_t>(302 - 2 * e);
            draw_bitmap_at(ds_gun_frame_bitmap_EA88.off, pillar_rows, f, 95);
            gfx_fill_rect(f, static_cast<uint16_t>(309 - 2 * e), 96, 127);
            // The fill starts just right of the pillar and ends at x 295. At e = 8 it starts at
            // 294; at e = 7 it would start at 296, past its own end.
            if (e > 7) gfx_fill_rect(static_cast<uint16_t>(310 - 2 * e), 295, 64, 127);
        }
    }
    // The fixed corners.
    gfx_set_colour(ds_station_colours.byte(LARGE_SIGHTS));
    draw_bitmap_at(ds_frame_edge_left.off, ds_frame_edge_left.size, 40, 108);
    draw_bitmap_at(ds_frame_edge_right.off, ds_frame_edge_right.size, 288, 108);
    gfx_set_colour(ds_station_colours.byte(SMALL_SIGHTS));
    draw_bitmap_at(ds_frame_upper_left.off, ds_frame_upper_left.size, 40, 93);
    draw_bitmap_at(ds_frame_upper_right.off, ds_frame_upper_right.size, 288, 93);
}

void screen_clear() {
    ds_view_band_top.set(0);
    ds_view_band_previous.set(0);
    for (uint16_t i = 0; i < ds_lever_cache.size; ++i) ds_wr8(static_cast<uint16_t>(ds_lever_cache.off + i), 0xFF);
    // The readout cache's last byte and the message row byte after it.
    ds_wr8(static_cast<uint16_t>(ds_readout_cache.off + 4), 0xFF);
    ds_message_row.set(0x03);
    for (uint16_t i = 0; i < 4; ++i) ds_wr8(static_cast<uint16_t>(ds_readout_cache.off + i), 0xFF);
    for (uint16_t i = 0; i < ds_needle_cache.size; ++i) ds_wr8(static_cast<uint16_t>(ds_needle_cache.off + i), 0xFF);
    ds_jet_marker_cache.set(64);
    // There is no station 10: the cells always reload.
    if (ds_station.get() != 10) ds_cells_index.set(0xFFFF);

    gfx_set_colour(0);
    draw_page_select(ds_spare_page.get());
    gfx_fill_rect(0, 319, 0, 11);
}

void gun_panel_copy(uint16_t kind) {
    if (chase_view_on()) return;
    if (kind == 2) gfx_copy_rect(288, 319, 0, 32, 288, 44, 1, ds_draw_page.get());
    // Kind 2 passes both tests and so gets both pieces, each 32 pixels wide and 33 rows high.
    if (kind == 1 || kind == 2) gfx_copy_rect(256, 287, 0, 32, 0, 44, 1, ds_draw_page.get());
}

uint16_t crack_table_entry(uint16_t p) {
    const uint8_t b1 = cs_crack_table.byte(p);
    const uint8_t b2 = cs_crack_table.byte(static_cast<uint16_t>(p + 1));
    const uint8_t b3 = cs_crack_table.byte(static_cast<uint16_t>(p + 2));
    // The rotation puts the low two bits of b3 on top, as the shape, and its upper six bits into
    // the row. With b1 = 0x0A, b2 = 0x10, b3 = 0x06, the rotated byte is 0x81, high is 0x91 and
    // the word 0x910A: column 10, row 17, shape 2.
    const uint8_t high = static_cast<uint8_t>(((b3 >> 2) | (b3 << 6)) | b2);
    return static_cast<uint16_t>((high << 8) | b1);
}

void window_cracks_draw() {
    const uint16_t station = ds_station.get();
    // The station number indexes the crack bytes below, so numbers above 4 must leave here.
    if (station > 4 || chase_view_on()) return;
    const uint8_t cracks = ds_window_cracks.byte(station);
    const uint16_t p = crack_records_of(station);
    for (uint16_t n = 0; n < 8; ++n) {
        if ((cracks & (1 << n)) == 0) continue;
        const uint16_t w = crack_table_entry(static_cast<uint16_t>(p + 3 * n));
        const uint16_t column = w & 0x3F;
        const uint16_t row = (w >> 8) & 0x3F;
        const uint16_t shape = w >> 14;
        uint16_t x = static_cast<uint16_t>(8 * column - 8);
        if (station == 1) {
            // The pilot's windscreen moves with the look.
            const uint16_t look = ds_pilot_look.get();
            // Looks 0 and 2 shift the cracks 104 pixels right or left of the normal place: column
            // 20 lies at x 152, at 256 for look 0 and at 48 for look 2.
            if (look == 0) x = static_cast<uint16_t>(8 * column + 96);
            else if (look == 2) x = static_cast<uint16_t>(8 * column - 112);
        }
        // One unsigned test drops cracks off either side. With look 2, column 13 gives 104 - 112 =
        // -8, which wraps to 65528 and is skipped.
        if (x >= 320) continue;
        gfx_copy_rect(static_cast<uint16_t>(256 + 8 * shape), static_cast<uint16_t>(263 + 8 * shape), 33, 39, x,
                      static_cast<uint16_t>(8 * row - 1), 1, ds_draw_page.get());
    }
}

}  // namespace kn
