// The station screens and the composition of each frame of the 3D stations.
#include "game/stations.h"

#include <span>

#include "game/helpers.h"
#include "game/instruments.h"
#include "game/messages.h"
#include "game/mission.h"
#include "game/mission_frame.h"
#include "game/roster.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "graphics/station_info.h"
#include "graphics/view_copy.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/memory.h"

namespace kn {

namespace {

// Messages shown on entering a station.
constexpr uint16_t MESSAGE_STERN = 40;
constexpr uint16_t MESSAGE_PILOT = 41;
constexpr uint16_t MESSAGE_BOW = 42;
constexpr uint16_t MESSAGE_MIDSHIP = 43;
constexpr uint16_t MESSAGE_CHASE = 37;

// A sight sprite drawn while its barrel fires lies this many bytes after the resting one.
constexpr uint16_t FIRING_SPRITE = 81;

// The colours the sights are captured and drawn in.
constexpr uint16_t C_ECAE = ds_gun_colour_ECAE.off;
constexpr uint16_t C_ECAF = ds_gun_colour_ECAF.off;
constexpr uint16_t C_ECB2 = ds_gun_colour_ECB2.off;
constexpr uint16_t C_EEA0 = ds_sight_capture_colour.off;
constexpr uint16_t C_EEA1 = ds_midship_sight_colour.off;
constexpr uint16_t C_F106 = ds_station_colours.off;
constexpr uint16_t C_F107 = ds_station_colours.off + 1;
constexpr uint16_t C_F108 = ds_station_colours.off + 2;
constexpr uint16_t C_F10A = ds_station_colours.off + 4;

// ---- Sight sprites: a sequence of pen moves, colours and bitmaps; the same sequence captures
// the sprites from a station picture and (moved by (8, 52)) draws them over the view.
struct Step {
    // PEN touches no graphics state by itself. COLOUR_OF reads its colour from data memory when
    // the step runs, while COLOUR carries the value in the table.
    enum Op : uint8_t { PEN, COLOUR_OF, COLOUR, BITMAP } op;
    uint16_t a;  // x, the colour byte's offset, a colour, or the bitmap's offset
    uint8_t b;   // y, or the bitmap's bytes per row
    uint8_t c;   // the bitmap's rows
};
constexpr Step pen(uint16_t x, uint8_t y) { return {Step::PEN, x, y, 0}; }
// Takes the offset of a colour byte, not a colour. A screen that changes such a byte, as
// bow_screen and midship_screen do, has to do so before it runs the steps that name it.
constexpr Step of(uint16_t colour_byte) { return {Step::COLOUR_OF, colour_byte, 0, 0}; }
constexpr Step colour(uint16_t value) { return {Step::COLOUR, value, 0, 0}; }
// A width of 1 byte covers 8 pixels, and bytes times rows is the room the sprite takes: 2 by 10 at
// F5E8 fills 20 bytes, up to F5FC where the next sprite starts.
constexpr Step bm(uint16_t bitmap, uint8_t bytes, uint8_t rows) { return {Step::BITMAP, bitmap, bytes, rows}; }

// Capture reads the page into the sprite buffers; draw puts the buffers onto the page. The step
// tables themselves do not say which way they go.
enum class Sprites { capture, draw };

// Plays a table in order on the page selected for drawing. The colour lasts from step to step, so
// a bitmap without a colour step of its own takes the last one set; reordering steps changes which
// colour a sprite is captured or drawn in.
void run_steps(std::span<const Step> steps, Sprites what) {
    // A table that began with a bitmap would use the current pen position; the tables here all set
    // a position first.
    uint16_t x = ds_gfx_pen_x.get();
    uint16_t y = ds_gfx_pen_y.get();
    for (const Step& s : steps) {
        switch (s.op) {
        case Step::PEN: x = s.a; y = s.b; break;
        case Step::COLOUR_OF: gfx_set_colour(ds_rd8(s.a)); break;
        case Step::COLOUR: gfx_set_colour(s.a); break;
        case Step::BITMAP:
            // The position is set again for each bitmap, so several bitmaps after one PEN step lie
            // exactly on top of each other, one per colour.
            gfx_move_to(x, y);
            if (what == Sprites::capture) {
                gfx_read_bitmap(s.a, s.b, s.c);
            } else {
                gfx_draw_bitmap(s.a, s.b, s.c);
            }
            break;
        }
    }
}

// Bow gun, loadouts other than 0.
constexpr Step BOW_CAPTURE[] = {
    pen(168, 75), of(C_ECAE), bm(ds_sight_F5DC, 1, 3), colour(0), bm(ds_sight_F5DF, 1, 3),
    pen(144, 75), bm(ds_sight_F0F4, 1, 4), of(C_ECAE), bm(ds_sight_F0F0, 1, 4),
    pen(144, 71), bm(ds_sight_E9E2, 4, 18), of(C_F10A), bm(ds_sight_EA2A, 4, 18),
    pen(152, 71), of(C_ECB2), bm(ds_sight_F5E8, 2, 10), of(C_ECAF), bm(ds_sight_F5FC, 2, 10),
};
// Captured at (168, 75), drawn at (176, 127): the shift of (8, 52) is undone when present_gun
// copies the view 8 columns left and 52 rows up. The bitmap at F0F4 has no colour step and takes
// the colour 0 set before F5DF.
constexpr Step BOW_SIGHTS[] = {
    pen(176, 127), of(C_ECAE), bm(ds_sight_F5DC, 1, 3), colour(0), bm(ds_sight_F5DF, 1, 3),
    pen(152, 127), bm(ds_sight_F0F4, 1, 4), of(C_ECAE), bm(ds_sight_F0F0, 1, 4),
    pen(152, 123), bm(ds_sight_E9E2, 4, 18), of(C_F10A), bm(ds_sight_EA2A, 4, 18),
};
// The sprite at F5E8 was captured in the colour at ECB2 but is drawn in 15. Its position is the
// capture's (152, 71) plus (8, 52).
constexpr Step BOW_FLASH[] = {
    pen(160, 123), colour(15), bm(ds_sight_F5E8, 2, 10), of(C_ECAF), bm(ds_sight_F5FC, 2, 10),
};

// Bow gun, loadout 0: two barrels, each with a flash, a small and a large sight (and the large
// sight's firing version, taken 16 rows higher).
constexpr Step BOW0_CAPTURE[] = {
    pen(56, 55), of(C_EEA0), bm(ds_sight_EE94, 1, 5),
    pen(256, 55), bm(ds_sight_ECA9, 1, 5),
    pen(88, 70), bm(ds_sight_F0F0, 1, 4), of(C_F108), bm(ds_sight_F0F4, 1, 4),
    pen(112, 75), bm(ds_sight_E9FD, 3, 9), of(C_F107), bm(ds_sight_E9E2, 3, 9), of(C_ECAE), bm(ds_sight_EA18, 3, 9),
    pen(112, 59), bm(ds_sight_EA18 + FIRING_SPRITE, 3, 9), of(C_F107), bm(ds_sight_E9E2 + FIRING_SPRITE, 3, 9),
    of(C_F108), bm(ds_sight_E9FD + FIRING_SPRITE, 3, 9),
    pen(224, 70), bm(ds_sight_F5E0, 1, 4), of(C_F107), bm(ds_sight_F5DC, 1, 4),
    pen(184, 75), bm(ds_sight_F2A4, 3, 9), of(C_F108), bm(ds_sight_F2BF, 3, 9), of(C_ECAE), bm(ds_sight_F2DA, 3, 9),
    pen(184, 59), bm(ds_sight_F2DA + FIRING_SPRITE, 3, 9), of(C_F107), bm(ds_sight_F2A4 + FIRING_SPRITE, 3, 9),
    of(C_F108), bm(ds_sight_F2BF + FIRING_SPRITE, 3, 9),
    pen(128, 54), of(C_ECB2), bm(ds_sight_F5E8, 3, 7), of(C_ECAF), bm(ds_sight_F5FD, 3, 7),
    pen(168, 54), bm(ds_sight_EEBB, 3, 7), of(C_ECB2), bm(ds_sight_EEA6, 3, 7),
};
// Holds just the two outer marks; the flashes and the small and large sights of both barrels are
// drawn by gun_sight_overlay. The marks are captured in the colour at EEA0 but drawn in the second
// station colour.
constexpr Step BOW0_SIGHTS[] = {
    pen(64, 107), of(C_F107), bm(ds_sight_EE94, 1, 5),
    pen(264, 107), bm(ds_sight_ECA9, 1, 5),
};

// Midship and stern guns.
constexpr Step AFT_CAPTURE[] = {
    pen(152, 69), of(C_ECAE), bm(ds_sight_E9E2, 2, 25), of(C_F10A), bm(ds_sight_EA14, 2, 25),
    pen(152, 67), of(C_ECAF), bm(ds_sight_F2A4, 2, 14), of(C_ECB2), bm(ds_sight_F2C0, 2, 14),
};
// Drawn first for both midship and stern; the tables for the loadout then go over it. Its buffer
// at E9E2 is also used by the bow's sprites, so the sprites hold good just for the station whose
// screen captured them last.
constexpr Step AFT_SIGHTS[] = {
    pen(160, 121), of(C_ECAE), bm(ds_sight_E9E2, 2, 25), of(C_F10A), bm(ds_sight_EA14, 2, 25),
};
// Sits two rows above AFT_SIGHTS, as in the capture (67 against 69). The second bitmap is captured
// in the colour at ECB2 and drawn in 15.
constexpr Step AFT_FLASH[] = {
    pen(160, 119), of(C_ECAF), bm(ds_sight_F2A4, 2, 14), colour(15), bm(ds_sight_F2C0, 2, 14),
};
constexpr Step MIDSHIP1_CAPTURE[] = {
    pen(176, 75), of(C_EEA1), bm(ds_sight_F3A2, 1, 5),
    pen(136, 75), of(C_F107), bm(ds_sight_F5B3, 1, 5), of(C_F106), bm(ds_sight_F5AE, 1, 5),
};
// The colour at EEA1 is chosen by midship_screen on entry, and both the capture and this table
// read it, so they agree as long as it is not changed in between.
constexpr Step MIDSHIP1_SIGHTS[] = {
    pen(184, 127), of(C_EEA1), bm(ds_sight_F3A2, 1, 5),
    pen(144, 127), of(C_F107), bm(ds_sight_F5B3, 1, 5), of(C_F106), bm(ds_sight_F5AE, 1, 5),
};
constexpr Step MIDSHIP0_CAPTURE[] = {
    pen(168, 75), of(C_ECAE), bm(ds_sight_F3A2, 1, 4), of(C_F107), bm(ds_sight_F3A6, 1, 4),
    pen(144, 75), bm(ds_sight_F5B4, 1, 6), of(C_ECAE), bm(ds_sight_F5AE, 1, 6),
};
// The bitmap at F5B4 follows a PEN step without a new colour, so it keeps the colour at F107 set
// for the one before, as it does in the capture.
constexpr Step MIDSHIP0_SIGHTS[] = {
    pen(176, 127), of(C_ECAE), bm(ds_sight_F3A2, 1, 4), of(C_F107), bm(ds_sight_F3A6, 1, 4),
    pen(152, 127), bm(ds_sight_F5B4, 1, 6), of(C_ECAE), bm(ds_sight_F5AE, 1, 6),
};
// Midship loadouts 2 and more, and the stern's loadout 1.
constexpr Step CROSS_CAPTURE[] = {
    pen(152, 69), of(C_F108), bm(ds_sight_F3A2, 2, 3), of(C_F107), bm(ds_sight_F3A8, 2, 3),
};
constexpr Step CROSS_SIGHTS[] = {
    pen(160, 121), of(C_F108), bm(ds_sight_F3A2, 2, 3), of(C_F107), bm(ds_sight_F3A8, 2, 3),
};
constexpr Step STERN_DOTS_CAPTURE[] = {
    of(C_ECAE), pen(168, 69), bm(ds_sight_F3A2, 1, 1), pen(144, 69), bm(ds_sight_F5AE, 1, 1),
};
// Two marks of one row each, 24 pixels apart, sharing the colour set at the start.
constexpr Step STERN_DOTS_SIGHTS[] = {
    of(C_ECAE), pen(176, 121), bm(ds_sight_F3A2, 1, 1), pen(152, 121), bm(ds_sight_F5AE, 1, 1),
};

// ---- Panel positions the station screens set.
struct Place {
    // Both tables hold two bytes per item, row first and then column, so item 12 is at bytes 24
    // and 25.
    DsBlock table;  // ds_lamp_positions or ds_switch_positions
    uint8_t item;
    uint8_t row;
    uint8_t column;  // 0: not shown
};
constexpr DsBlock L = ds_lamp_positions;
constexpr DsBlock S = ds_switch_positions;
constexpr uint8_t KEEP_ROW = 0xFF;  // a hidden item: column 0, its row kept

// The three pilot tables follow the picture strips. From left to ahead the strips move 104 pixels
// left, which is 13 columns of 8 pixels: lamp 0 goes from column 24 to 11 and switch 11 from 36 to
// 23.
constexpr Place PILOT_LEFT_PLACES[] = {
    {L, 0, 18, 24}, {L, 1, 18, 17}, {L, 2, 18, 20},
    {S, 0, 18, 23}, {S, 1, 18, 16}, {S, 2, 18, 21}, {S, 3, KEEP_ROW, 0}, {S, 4, KEEP_ROW, 0},
    {S, 11, 24, 36}, {S, 12, 24, 17},
};
constexpr Place PILOT_AHEAD_PLACES[] = {
    {L, 0, 18, 11}, {L, 1, 18, 4}, {L, 2, 18, 7},
    {S, 0, 18, 10}, {S, 1, 18, 3}, {S, 2, 18, 8}, {S, 3, KEEP_ROW, 0}, {S, 4, KEEP_ROW, 0},
    {S, 11, 24, 23}, {S, 12, 24, 4},
};
// Another 13 columns to the left takes switch 11 from 23 to 10. Switch 12 would go from 4 to below
// zero, so it is hidden, while switches 3 and 4 come into view.
constexpr Place PILOT_RIGHT_PLACES[] = {
    {L, 0, KEEP_ROW, 0}, {L, 1, KEEP_ROW, 0}, {L, 2, KEEP_ROW, 0},
    {S, 0, KEEP_ROW, 0}, {S, 1, KEEP_ROW, 0}, {S, 2, KEEP_ROW, 0}, {S, 3, 16, 37}, {S, 4, 19, 37},
    {S, 11, 24, 10}, {S, 12, KEEP_ROW, 0},
};
constexpr Place BOW_PLACES[] = {
    {L, 20, 14, 37}, {L, 21, KEEP_ROW, 0}, {L, 22, 14, 39}, {L, 23, 14, 34},
    {S, 5, 15, 34}, {S, 6, 15, 37}, {S, 7, KEEP_ROW, 0}, {S, 8, 15, 39},
    {S, 11, 18, 37}, {S, 12, 18, 34},
};
// Lists two switches only; the entries for the other lamps and switches stay as the screen before
// left them.
constexpr Place BOW0_PLACES[] = {{S, 11, 24, 21}, {S, 12, 24, 16}};
constexpr Place MIDSHIP_PLACES[] = {{S, 11, 22, 35}, {S, 12, 22, 32}};
constexpr Place MIDSHIP0_PLACES[] = {{S, 11, 22, 36}, {S, 12, 22, 33}};
constexpr Place STERN_PLACES[] = {{S, 11, 22, 35}, {S, 12, 22, 32}};

// Writes the places; a hidden item gets column 0 and keeps its row.
void set_places(std::span<const Place> places) {
    for (const Place& p : places) {
        // Two bytes per item, so the row is at 2 * item and the column in the byte after it.
        const auto at = static_cast<uint16_t>(2 * p.item);
        if (p.row != KEEP_ROW) p.table.set_byte(at, p.row);
        p.table.set_byte(static_cast<uint16_t>(at + 1), p.column);
    }
}

// ---- Composing and showing a screen.

void compose_on_spare_page() {
    // The pictures are put together away from page 0 and with the palette blacked out;
    // show_station brings the palette back once the screen is complete.
    draw_page_select(ds_spare_page.get());
    pal_black_vga();
}

// Steps 3-5 of every station screen.
uint16_t show_station(uint16_t key, uint16_t message) {
    // Draws the live parts and a first frame over the composed pictures, and returns with page 0
    // selected for drawing. The copy and the message below depend on that selection.
    key = view_restore(key);
    if (ds_no_third_page.get() == 0) gfx_copy_rect_from_copy_page(0, 319, 0, 199);
    pal_apply_vga();
    show_message_far(message);
    return key;
}

// ---- Frame composition.

void midship_and_stern_sights(Station station) {
    // Order matters: the common sight first, then the flash, then the sight of the loadout, so the
    // last stays visible over the flash.
    run_steps(AFT_SIGHTS, Sprites::draw);
    if (station == Station::midship) {
        const uint8_t loadout = ds_loadout_midship.get();
        if (ds_flash_midship.get() != 0) run_steps(AFT_FLASH, Sprites::draw);
        // Loadout 2 adds the latched flash picture on the panel; higher loadouts share its sights
        // but not this overlay.
        if (loadout == 2) gun_flash_overlay(ds_flash_latch_midship.off, ds_flash_latch_midship_old.off);
        if (loadout == 1) run_steps(MIDSHIP1_SIGHTS, Sprites::draw);
        if (loadout == 0) run_steps(MIDSHIP0_SIGHTS, Sprites::draw);
        if (loadout >= 2) run_steps(CROSS_SIGHTS, Sprites::draw);
        return;
    }
    const uint8_t loadout = ds_loadout_stern.get();
    // The stern works from the latched flash, not the live one, so the value stays the same from
    // one flash_latch to the next even if the timer changes meanwhile.
    const uint8_t flag = ds_flash_latch_stern.get();
    if (flag != 0 && loadout == 0) {
        run_steps(AFT_FLASH, Sprites::draw);
        // The grenade's flash over the gun panel of page 0: 86 or 88 pixels of the sheet.
        if (flag == 1) {
            // The last row given is the bottom of the target: sheet rows 48 to 60 land on rows 107
            // to 119. The source is page 1 and the target page 0, whatever page is selected for
            // drawing.
            gfx_copy_rect(136, 221, 48, 60, 16, 119, 1, 0);
        } else {
            gfx_copy_rect(224, 311, 48, 60, 16, 119, 1, 0);
        }
    }
    // This choice must match the one in stern_screen, which captured either the cross or the dots
    // into the same buffers at F3A2 and F5AE.
    if (loadout == 1) {
        gun_flash_overlay(ds_flash_latch_stern.off, ds_flash_latch_stern_old.off);
        run_steps(CROSS_SIGHTS, Sprites::draw);
    } else {
        run_steps(STERN_DOTS_SIGHTS, Sprites::draw);
    }
}

// Copies the upper band of the view in two parts from page s to page d, then leaves the rest to
// the view copy for the look. Returns the key that copy hands back.
uint16_t present_pilot(uint16_t s, uint16_t d, uint16_t key) {
    struct Look {
        uint16_t x1, x2, dx;  // first band part
        uint16_t x3, x4, dx2;  // second band part
        uint16_t (*copy)(uint16_t, uint16_t, uint16_t);
    };
    // The two parts leave a gap of 16 columns on the target. In the first row, 120-247 goes to
    // 128-255 and 248-295 to 272-319, so columns 256-271 are not touched by the band.
    static constexpr Look LOOKS[3] = {
        {120, 247, 128, 248, 295, 272, view_copy_1},
        {40, 167, 24, 168, 295, 168, view_copy_2},
        {40, 87, 0, 88, 215, 64, view_copy_3},
    };
    const uint16_t look = ds_pilot_look.get();
    // The look indexes LOOKS, so a value past the table is turned away here, with nothing copied
    // and the key unchanged.
    if (look > LOOK_RIGHT) return key;
    const uint8_t top = ds_view_band_top.get();
    const uint8_t previous = ds_view_band_previous.get();
    // Starts at the higher of this frame's and the last frame's top rows, so what the last frame
    // showed above the new top is overwritten too. With tops 30 and 20, h is 84 and rows 84-119 go
    // to 44-79.
    const auto h = static_cast<uint8_t>((top < previous ? top : previous) + 64);
    ds_view_band_previous.set(h);
    const Look& l = LOOKS[look];
    if (h <= 119) {
        gfx_copy_rect(l.x1, l.x2, h, 119, l.dx, 79, s, d);
        gfx_copy_rect(l.x3, l.x4, h, 119, l.dx2, 79, s, d);
    }
    // During the band copies this held h; from here it holds the frame's own top, which the next
    // frame's minimum is taken from.
    ds_view_band_previous.set(top);
    return l.copy(s, d, key);
}

// Draws the gun and its sights onto source page s first and copies the result to d afterwards, so
// the target receives the finished picture instead of its separate layers.
uint16_t present_gun(Station station, uint16_t s, uint16_t d, uint16_t key) {
    // The band row: pilot and bow from the rows drawn, midship and stern from row 33 on at most.
    uint8_t top = ds_view_band_top.get();
    const uint8_t previous = ds_view_band_previous.get();
    uint8_t h = 0;
    if (station == Station::bow) {
        h = static_cast<uint8_t>((top < previous ? top : previous) + 64);
    } else {
        // The limit is written back, so later readers of ds_view_band_top see at most 33 as well.
        if (top > 33) {
            top = 33;
            ds_view_band_top.set(top);
        }
        // The smaller top is at most 33 here, so setting bit 40h is the same as adding 64: 33
        // becomes 97.
        h = static_cast<uint8_t>((top < previous ? top : previous) | 0x40);
    }

    draw_page_select(s);
    const uint8_t boat = ds_heading.byte(0);
    // Byte 0 is the boat's heading; a gun's heading is in the byte at its station number less one.
    const uint8_t gun = ds_heading.byte(static_cast<uint16_t>(static_cast<uint16_t>(station) - 1));
    // The two offsets differ by 128, half the range of a heading byte, so the bow and the aft guns
    // are taken from opposite directions.
    const int16_t turn = station == Station::bow ? -96 : 32;
    // The difference is passed as a 16-bit value that may wrap: equal headings at the bow give
    // -96, passed as FFA0h.
    gun_frame_draw(static_cast<uint16_t>(gun - boat + turn));

    const uint8_t bow_loadout = ds_loadout_bow.get();
    if (station == Station::bow) {
        if (bow_loadout != 0) {
            run_steps(BOW_SIGHTS, Sprites::draw);
            if (ds_flash_bow_1.get() != 0) run_steps(BOW_FLASH, Sprites::draw);
        } else {
            run_steps(BOW0_SIGHTS, Sprites::draw);
            // One call per barrel, each with its own flash byte, so the barrels can flash
            // independently.
            gun_sight_overlay(ds_flash_bow_1.off, 136, ds_sight_F5E8, ds_sight_F5FD, 96, ds_sight_F0F0,
                              ds_sight_F0F4, 120, ds_sight_E9FD, ds_sight_E9E2, ds_sight_EA18);
            gun_sight_overlay(ds_flash_bow_2.off, 176, ds_sight_EEA6, ds_sight_EEBB, 232, ds_sight_F5DC,
                              ds_sight_F5E0, 192, ds_sight_F2BF, ds_sight_F2A4, ds_sight_F2DA);
        }
    } else {
        midship_and_stern_sights(station);
    }

    draw_page_select(d);
    // As in present_pilot, the field holds h while the band is copied and the frame's top
    // afterwards.
    ds_view_band_previous.set(h);
    // The cases differ in the last band row, 107 for bow loadout 0 and 108 otherwise, but the
    // shift is the same 8 columns and 52 rows. With h at 97, rows 97-108 go to 45-56. A band that
    // starts below its last row is skipped.
    if (station == Station::bow && bow_loadout == 0) {
        if (h < 108) gfx_copy_rect(40, 295, h, 107, 32, 55, s, d);
    } else if (station == Station::bow) {
        if (h < 109) gfx_copy_rect(40, 295, h, 108, 32, 56, s, d);
    } else if (h <= 108) {
        gfx_copy_rect(40, 295, h, 108, 32, 56, s, d);
    }
    ds_view_band_previous.set(top);

    // The view copy is chosen by station and loadout; view_copy_6 serves midship loadouts other
    // than 1 and also the stern's loadouts other than 0.
    if (station == Station::bow) return bow_loadout == 0 ? view_copy_4(s, d, key) : view_copy_7(s, d, key);
    if (station == Station::midship)
        return ds_loadout_midship.get() == 1 ? view_copy_5(s, d, key) : view_copy_6(s, d, key);
    return ds_loadout_stern.get() == 0 ? view_copy_8(s, d, key) : view_copy_6(s, d, key);
}

}  // namespace

// ---- Station screens.

uint16_t pilot_screen(uint16_t key) {
    pal_black_vga();
    draw_page_select(ds_spare_page.get());
    const uint16_t look = ds_pilot_look.get();
    if (on_tandy_or_ega()) {
        ega_pal_entry(20, 0x277);
        ega_pal_entry(21, 0x288);
    }
    // Five strips make up the whole cockpit, and each look shows three neighbouring ones whose
    // widths add up to 320: 104, 104 and 112 here. A strip keeps its picture and changes only its
    // x between looks.
    if (look == LOOK_LEFT) {
        picture_block_draw(ds_far_block_F0FC.get(), ds_pairs_F136.get(), 0, 199, 104);
        picture_block_draw(ds_far_block_F102.get(), ds_pairs_F138.get(), 104, 199, 104);
        picture_block_draw(ds_far_block_F63C.get(), ds_pairs_F100.get(), 208, 199, 112);
        set_places(PILOT_LEFT_PLACES);
    } else if (look == LOOK_AHEAD) {
        picture_block_draw(ds_far_block_F102.get(), ds_pairs_F138.get(), 0, 199, 104);
        picture_block_draw(ds_far_block_F63C.get(), ds_pairs_F100.get(), 104, 199, 112);
        picture_block_draw(ds_far_block_F622.get(), ds_pairs_F0FA.get(), 216, 199, 104);
        set_places(PILOT_AHEAD_PLACES);
    } else if (look == LOOK_RIGHT) {
        picture_block_draw(ds_far_block_F63C.get(), ds_pairs_F100.get(), 0, 199, 112);
        picture_block_draw(ds_far_block_F622.get(), ds_pairs_F0FA.get(), 112, 199, 104);
        // Changed between the second and third strips, so these two entries are set for this look
        // alone.
        if (on_cga()) {
            ega_pal_entry(8, 0x200);
            ega_pal_entry(21, 0x2AA);
        }
        picture_block_draw(ds_far_block_F61E.get(), ds_pairs_F0F8.get(), 216, 199, 104);
        set_places(PILOT_RIGHT_PLACES);
    }
    ega_pal_apply();
    jet_indicator_draw(0);
    return show_station(key, MESSAGE_PILOT);
}

uint16_t bow_screen(uint16_t key) {
    compose_on_spare_page();
    const bool loadout_0 = ds_loadout_bow.get() == 0;
    // The colour has to be set before BOW0_CAPTURE runs, since its first step reads this byte to
    // pick up the outer marks.
    if (loadout_0 && ds_daylight.get() == 0 && on_tandy_or_ega()) {
        ds_sight_capture_colour.set(8);
        ega_pal_entry(20, 0x277);
        ega_pal_entry(21, 0x288);
    }
    set_places(loadout_0 ? std::span<const Place>(BOW0_PLACES) : std::span<const Place>(BOW_PLACES));
    picture_block_draw_wide(ds_far_block_F5C6.get(), ds_pairs_EEA4.get(), 79);
    gun_panel_copy(ds_lamp_bow_gun.get());
    picture_block_draw_wide(ds_far_block_F5BE.get(), ds_pairs_EE9E.get(), 199);
    ega_pal_apply();
    // The captures read the page, so both pictures and the gun panel must already be drawn, and
    // the live view must not yet have been drawn over them.
    gun_sprites_capture();
    run_steps(loadout_0 ? std::span<const Step>(BOW0_CAPTURE) : std::span<const Step>(BOW_CAPTURE),
              Sprites::capture);
    return show_station(key, MESSAGE_BOW);
}

uint16_t midship_screen(uint16_t key) {
    compose_on_spare_page();
    const uint8_t loadout = ds_loadout_midship.get();
    // Set before MIDSHIP1_CAPTURE, which reads this byte. Loadout 1 on Tandy or EGA replaces the
    // third station colour with 7, and the sight is later drawn in the same colour.
    ds_midship_sight_colour.set(ds_station_colours.byte(2));
    if (loadout == 1 && on_tandy_or_ega()) ds_midship_sight_colour.set(7);
    set_places(loadout == 0 ? std::span<const Place>(MIDSHIP0_PLACES) : std::span<const Place>(MIDSHIP_PLACES));
    picture_block_draw_wide(ds_far_block_F5CC.get(), ds_pairs_EED0.get(), 87);
    gun_panel_copy(ds_lamp_midship_gun.get());
    // The sprites are read from the upper picture and the gun panel, so those come first; the
    // lower picture is added after the captures here, as at the stern.
    run_steps(AFT_CAPTURE, Sprites::capture);
    if (loadout == 1) run_steps(MIDSHIP1_CAPTURE, Sprites::capture);
    if (loadout == 0) run_steps(MIDSHIP0_CAPTURE, Sprites::capture);
    if (loadout >= 2) run_steps(CROSS_CAPTURE, Sprites::capture);
    picture_block_draw_wide(ds_far_block_F5C2.get(), ds_pairs_EED4.get(), 199);
    return show_station(key, MESSAGE_MIDSHIP);
}

uint16_t stern_screen(uint16_t key) {
    compose_on_spare_page();
    set_places(STERN_PLACES);
    picture_block_draw_wide(ds_far_block_F616.get(), ds_pairs_EE9A.get(), 87);
    gun_panel_copy(ds_lamp_stern_gun.get());
    run_steps(AFT_CAPTURE, Sprites::capture);
    // Decides what the shared sprite buffers hold until the next station screen;
    // midship_and_stern_sights makes the same test when drawing.
    if (ds_loadout_stern.get() == 1) {
        run_steps(CROSS_CAPTURE, Sprites::capture);
    } else {
        run_steps(STERN_DOTS_CAPTURE, Sprites::capture);
    }
    picture_block_draw_wide(ds_far_block_F5D0.get(), ds_pairs_EED8.get(), 199);
    return show_station(key, MESSAGE_STERN);
}

uint16_t chase_view_screen(uint16_t key) {
    // The top band, rows 0-11, is cleared and given the message only when the shown station is
    // above 4; otherwise it stays as it is. The rest of the screen is always rebuilt.
    if (ds_shown_station.get() > 4) {
        draw_page_select(0);
        gfx_set_colour(0);
        gfx_fill_rect(0, 319, 0, 11);
        text_set_colours(15, 0);
        show_message_far(MESSAGE_CHASE);
    }
    draw_page_select(0);
    gfx_set_colour(0);
    gfx_fill_rect(0, 319, 12, 199);
    text_set_colours(4, 0);
    // The texts are printed in two colours: the first call returns where it stopped, and the
    // second goes on from there in colour 15.
    const uint16_t next = print_records(ds_chase_texts, 0);
    text_set_colours(15, 0);
    print_records(ds_chase_texts, next);
    bcd_stats_print(ds_chase_stats, ds_chase_stats_cells);
    return view_restore(key);
}

uint16_t view_restore(uint16_t key) {
    // Fetches the world data back into near memory from its far block before game_frame runs.
    far_to_near_copy(ds_far_block_F5D4.get(), ds_world_b, ds_world_b_length.get());
    draw_page_select(ds_spare_page.get());
    text_set_colours(15, 0);
    sprite_cache_invalidate();
    panel_switches_redraw(panel_redraw_all(0));
    window_cracks_draw();
    // Must come before the frame is presented, because the sights and panel flashes are chosen
    // from the latched values.
    flash_latch();
    game_frame(key);
    // The chase flag is read after game_frame and again after view_present, so a change made
    // during either call is respected: with the chase on, no station view is presented or reported
    // to the host.
    if (ds_chase_on.get() == 0) {
        key = view_present(1, ds_spare_page.get(), key);
        if (ds_chase_on.get() == 0) host_frame_drawn();
    }
    // Callers rely on this: show_station copies and prints its message without selecting a page
    // itself.
    draw_page_select(0);
    return key;
}

void flash_latch() {
    // The old values must be saved before the new ones are taken. Together they tell
    // gun_flash_overlay whether a flash has just begun, is going on or has just ended.
    ds_flash_latch_stern_old.set(ds_flash_latch_stern.get());
    ds_flash_latch_midship_old.set(ds_flash_latch_midship.get());
    ds_flash_latch_stern.set(ds_flash_stern.get());
    ds_flash_latch_midship.set(ds_flash_midship.get());
}

// Hands the frame to the routine for the current station; for stations outside pilot to stern
// nothing is copied and the key comes back unchanged.
uint16_t view_present(uint16_t source, uint16_t destination, uint16_t key) {
    const Station station = current_station();
    if (station == Station::pilot) return present_pilot(source, destination, key);
    if (station >= Station::bow && station <= Station::stern) return present_gun(station, source, destination, key);
    return key;
}

// Draws one barrel of the bow's loadout 0: the flash if its byte is set, then the small sight,
// then the large one in three layers.
void gun_sight_overlay(uint16_t timer, uint16_t flash_x, uint16_t f1, uint16_t f2, uint16_t small_x,
                       uint16_t s1, uint16_t s2, uint16_t large_x, uint16_t b1, uint16_t b2, uint16_t b3) {
    uint16_t o = 0;
    if (ds_rd8(timer) != 0) {
        gfx_move_to(flash_x, 122);
        gfx_set_colour(15);
        gfx_draw_bitmap(f1, 3, 7);
        gfx_set_colour(ds_gun_colour_ECAF.get());
        gfx_move_to(flash_x, 122);
        gfx_draw_bitmap(f2, 3, 7);
        // The three large sprites take 3 by 9 bytes each, 81 in all, and the firing set follows
        // directly: E9FD becomes EA4E. They were captured 16 rows higher but are drawn at the same
        // place, so the sight appears to jump while firing.
        o = FIRING_SPRITE;
    }
    gfx_move_to(small_x, 122);
    gfx_set_colour(ds_station_colours.byte(1));
    gfx_draw_bitmap(s1, 1, 4);
    gfx_set_colour(ds_station_colours.byte(2));
    gfx_move_to(small_x, 122);
    gfx_draw_bitmap(s2, 1, 4);
    gfx_move_to(large_x, 127);
    // No colour is set for this layer: it uses the third station colour left by the small sight
    // above, the one it was captured in.
    gfx_draw_bitmap(static_cast<uint16_t>(b1 + o), 3, 9);
    gfx_set_colour(ds_station_colours.byte(1));
    gfx_move_to(large_x, 127);
    gfx_draw_bitmap(static_cast<uint16_t>(b2 + o), 3, 9);
    gfx_set_colour(ds_gun_colour_ECAE.get());
    gfx_move_to(large_x, 127);
    gfx_draw_bitmap(static_cast<uint16_t>(b3 + o), 3, 9);
}

// Works from two latched values. While the flash is on, it draws the barrel flash and picks one of
// two panel pictures; for the one frame after it ends, only the panel picture is drawn.
void gun_flash_overlay(uint16_t latched, uint16_t previous) {
    uint16_t r = 0;
    if (ds_rd8(latched) != 0) {
        run_steps(AFT_FLASH, Sprites::draw);
        // A new flash starts with the picture ending at row 168. If it was already on, odd steps
        // take the one ending at 180 and even steps 168, so the panel flickers.
        r = (ds_rd8(previous) != 0 && (ds_step_counter.get() & 1) != 0) ? 180 : 168;
    } else if (ds_rd8(previous) != 0) {
        r = 180;
    } else {
        return;
    }
    // The flash picture of the sheet onto the gun panel of page 0.
    gfx_copy_rect(192, 303, static_cast<uint16_t>(r - 11), r, 24, 103, 1, 0);
}

}  // namespace kn
