// The cockpit instruments of the stations.
#include "game/instruments.h"

#include "game/mission.h"
#include "game/projectiles.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

namespace {

constexpr uint16_t LAMPS = 30;
constexpr uint16_t SWITCHES = 17;
constexpr uint8_t LOCK = 0x04;
constexpr uint8_t BLINK = 0x80;
constexpr uint8_t STATE = 0x03;
constexpr uint8_t STATIONS = 0x78;
// Keeps bits 2-6 and drops the state and blink bits: 0x93 becomes 0x10, while a byte with the lock
// bit, such as 0x96, becomes 0x14 and stays locked.
constexpr uint8_t NO_FLAGS = 0x7C;

// The station bit of a lamp or switch byte; 0 above station 4.
uint8_t station_mask() {
    // The bits don't follow the station numbers by a plain shift: station 4 takes bit 3, below the
    // bits of stations 1 to 3. Stations 0 and 1 share one bit.
    const uint16_t s = ds_station.get();
    if (s <= 1) return 0x10;
    if (s == 2) return 0x20;
    if (s == 3) return 0x40;
    if (s == 4) return 0x08;
    return 0;
}

// The panel's pictures: per item its byte, its position and its type; per type the size and the
// corner of each state's picture on page 1.
struct Panel {
    // The strides are fixed by the readers below: one byte per item in items and types, a row and
    // column pair in positions, a width and height pair in sizes, and eight bytes per type in
    // pictures, which is an x, y pair for each of the four states.
    DsBlock items;
    DsBlock positions;
    DsBlock types;
    DsBlock sizes;
    DsBlock pictures;
};
constexpr Panel LAMP_PANEL{ds_lamps, ds_lamp_positions, ds_lamp_types, ds_lamp_sizes, ds_lamp_pictures};
constexpr Panel SWITCH_PANEL{ds_switches, ds_switch_positions, ds_switch_types, ds_switch_sizes,
                             ds_switch_pictures};

// Lamps whose pictures show state 0 while a switch has bit 0 set.
bool shows_state_0(uint16_t lamp) {
    // Bit 0 of the main switch overrides every lamp, and each gun's switch only its own group.
    // Only the picture is affected: the lamp byte keeps its state, which shows again at the first
    // redraw after the bit is cleared.
    if ((ds_switch_main.get() & 1) != 0) return true;
    if (lamp >= 20 && lamp <= 23) return (ds_switch_bow_gun.get() & 1) != 0;
    if (lamp >= 24 && lamp <= 26) return (ds_switch_midship_gun.get() & 1) != 0;
    if (lamp >= 27 && lamp <= 29) return (ds_switch_stern_gun.get() & 1) != 0;
    return false;
}

// Steps 3-7 of a lamp or switch after its byte p was updated: v the chase view's result, `high`
// the high byte the results before the drawing carry (a lamp keeps the argument's, a switch none).
uint16_t panel_draw(const Panel& panel, uint16_t high, uint16_t i, uint8_t p, uint8_t v, uint8_t state) {
    // The item's byte has already been stored by the caller, so in the chase view a state change
    // is remembered and only its picture is left out.
    if (ds_chase_on.get() != 0) return static_cast<uint16_t>(high | v);
    const uint8_t mask = station_mask();
    if (mask == 0) return static_cast<uint16_t>(high | p);
    if ((p & mask) == 0) return high;
    const uint8_t row = panel.positions.byte(static_cast<uint16_t>(2 * i));
    const uint8_t column = panel.positions.byte(static_cast<uint16_t>(2 * i + 1));
    // Column 0 marks an item without a place on the panel, so no picture can be put in the
    // leftmost cell.
    if (column == 0) return 0;
    const uint8_t t = panel.types.byte(i);
    const uint8_t w = panel.sizes.byte(static_cast<uint16_t>(2 * t));
    const uint8_t h = panel.sizes.byte(static_cast<uint16_t>(2 * t + 1));
    const uint8_t x = panel.pictures.byte(static_cast<uint16_t>(8 * t + 2 * state));
    const uint8_t y = panel.pictures.byte(static_cast<uint16_t>(8 * t + 2 * state + 1));
    gfx_copy_rect(x, static_cast<uint16_t>(x + w - 1), y, static_cast<uint16_t>(y + h - 1),
                  static_cast<uint16_t>(8 * column), static_cast<uint16_t>(8 * row + h - 1), 1,
                  ds_draw_page.get());
    return 0;
}

// Operation 0: state, lock and blink bits from the high byte unless the item is locked. The new
// byte, or 4 (the lock bit found) when it is locked.
uint8_t set_state(const Panel& panel, uint16_t i, uint16_t a, uint8_t& p) {
    // A locked item leaves p untouched, and the caller still goes on to redraw it in its old
    // state.
    if ((p & LOCK) != 0) return LOCK;
    // The station bits come from the old byte, because the caller's word has no say in where an
    // item is seen. With a = 0x8205 and p = 0x13 the result is 0x82 | 0x10 = 0x92: state 2,
    // blinking, seen by the pilot. A high byte with bit 2 set locks the item from this call on.
    p = static_cast<uint8_t>(((a >> 8) & 0x87) | (p & STATIONS));
    ds_scratch_B7E3.set(p);
    panel.items.set_byte(i, p);
    return p;
}

// ---- Needles.

uint16_t needle_point(uint16_t k) { return cs_needle_points.word(static_cast<uint16_t>(k + 1)); }
// Both are arguments for needle_point, which adds 1: the centre is table word 27 and the circle
// starts at word 28. Word 0 holds the centre of the reserve gauges and is read directly.
constexpr uint16_t THROTTLE_CENTRE = 26;
constexpr uint16_t CIRCLE = 27;

// A point packs x in the low byte and y in the high byte, relative to the gauge's corner. The
// centre stays in the scratch for all following needle_draw calls, so it must be set before the
// first needle of each kind of gauge.
void needle_centre(uint16_t point) {
    ds_scratch_B7E5.set(static_cast<uint8_t>(point));
    ds_scratch_B7E6.set(static_cast<uint8_t>(point >> 8));
}

// The gauge x of the look's k-th gauge (0 not shown).
uint16_t gauge_x(uint16_t k) {
    // A row is 12 bytes, six words, so k runs from 0 to 5: throttle needles 0 and 1, reserve
    // needles 2 and 3, levers 4 and 5. The row offset must be in the scratch before the first
    // call.
    const uint16_t look_row = ds_scratch_B7DE.get();  // the pilot's look x 12: its row of gauge positions
    return ds_rd16(static_cast<uint16_t>(ds_gauge_positions.off + look_row + 2 * k));
}

// One needle: its end point e against the cache word; drawn when it changed and the gauge shows.
void needle_update(uint16_t e, uint16_t cache, uint16_t gauge, uint8_t y_base) {
    const uint16_t old = ds_rd16(cache);
    if (e == old) return;
    // The cache takes the new point before the test for a hidden gauge. A needle that moved out of
    // sight therefore counts as drawn, and only a reset cache or a new value makes it appear when
    // its gauge comes back.
    ds_wr16(cache, e);
    const uint16_t x = gauge_x(gauge);
    if (x == 0) return;
    // These scratch cells are the inputs of needle_draw, which needs the old end point to erase
    // with.
    ds_scratch_B7DC.set(old);
    ds_scratch_B7E0.set(x);
    ds_scratch_B7E3.set(y_base);
    needle_draw(e);
}

// The lever picture of a throttle value (8-bit arithmetic).
uint8_t lever_frame(uint8_t n) {
    // Bit 7 of the jet steering byte halves the value and makes the pictures count up instead of
    // down. For n = 72 the step is 64 >> 4 = 4, giving 40 - 32 = 8; with the bit set, n is 36, the
    // step 1 and the result 48.
    const bool other = (ds_jet_steering.get() & 0x80) != 0;
    if (other) n = static_cast<uint8_t>(n >> 1);
    const uint8_t k = (n > 8 && n < 136) ? static_cast<uint8_t>((n - 8) >> 4) : 0;
    return other ? static_cast<uint8_t>(40 + 8 * k) : static_cast<uint8_t>(40 - 8 * k);
}

}  // namespace

uint16_t indicator_draw(uint16_t a) {
    if ((a & 0xFF) == 0xFF) return a;
    const auto i = static_cast<uint16_t>(a & 0x3F);
    const auto high = static_cast<uint16_t>(a & 0xFF00);
    // Numbers 30 to 63 fit the six-bit field but have no lamp, so they leave before any table is
    // read.
    if (i >= LAMPS) return static_cast<uint16_t>(high | i);
    uint8_t p = ds_lamps.byte(i);
    uint8_t v = 0;
    switch (a & 0xC0) {
    case PANEL_SET: v = set_state(LAMP_PANEL, i, a, p); break;
    case PANEL_REDRAW: v = PANEL_REDRAW; break;
    case PANEL_TOGGLE:
        // A steady lamp is left alone without a redraw, which lets panel_blink send this operation
        // to all the lamps.
        if ((p & BLINK) == 0) return static_cast<uint16_t>(high | p);
        // Flipping both state bits pairs 0 with 3 and 1 with 2, so two toggles restore the lamp:
        // 0x93 becomes 0x90, then 0x93 again.
        p = static_cast<uint8_t>(p ^ STATE);
        ds_lamps.set_byte(i, p);
        v = p;
        break;
    default:
        p = static_cast<uint8_t>(p & NO_FLAGS);
        ds_lamps.set_byte(i, p);
        v = p;
        break;
    }
    // Chosen after the byte was updated, so the picture shows the new state unless a switch forces
    // picture 0.
    const uint8_t state = shows_state_0(i) ? 0 : static_cast<uint8_t>(p & STATE);
    return panel_draw(LAMP_PANEL, high, i, p, v, state);
}

uint16_t switch_draw(uint16_t a) {
    if ((a & 0xFF) == 0xFF) return a;
    const auto i = static_cast<uint16_t>(a & 0x3F);
    if (i >= SWITCHES) return static_cast<uint16_t>((a & 0xFF00) | i);
    uint8_t p = ds_switches.byte(i);
    uint8_t v = 0;
    switch (a & 0xC0) {
    case PANEL_SET: v = set_state(SWITCH_PANEL, i, a, p); break;
    case PANEL_REDRAW: v = PANEL_REDRAW; break;
    default:
        p = static_cast<uint8_t>(p & NO_FLAGS);
        ds_switches.set_byte(i, p);
        v = p;
        break;
    }
    return panel_draw(SWITCH_PANEL, 0, i, p, v, static_cast<uint8_t>(p & STATE));
}

uint16_t panel_redraw_all(uint16_t a) {
    const auto high = static_cast<uint16_t>(a & 0xFF00);
    for (uint16_t i = 0; i < LAMPS; ++i) indicator_draw(static_cast<uint16_t>(high | PANEL_REDRAW | i));
    return static_cast<uint16_t>(high | PANEL_REDRAW | LAMPS);
}

uint16_t panel_switches_redraw(uint16_t a) {
    const auto high = static_cast<uint16_t>(a & 0xFF00);
    for (uint16_t i = 0; i < SWITCHES; ++i) switch_draw(static_cast<uint16_t>(high | PANEL_REDRAW | i));
    return static_cast<uint16_t>(high | PANEL_REDRAW | SWITCHES);
}

uint16_t panel_blink(uint16_t a) {
    const uint8_t t = ds_blink_timer.get();
    ds_blink_timer.set(static_cast<uint8_t>(t - 1));
    if (t != 1) return a;
    // Putting the 1 back keeps the timer expired, so each later call toggles again. A start value
    // of 3 gives two quiet calls, then a toggle at every call; a start value of 0 wraps to 255
    // first.
    ds_blink_timer.set(1);
    const auto high = static_cast<uint16_t>(a & 0xFF00);
    for (uint16_t i = 0; i < LAMPS; ++i) indicator_draw(static_cast<uint16_t>((high | PANEL_TOGGLE) + i));
    return static_cast<uint16_t>(high | PANEL_TOGGLE | LAMPS);
}

void needle_draw(uint16_t e) {
    const uint16_t gx = ds_scratch_B7E0.get();
    const uint8_t base = ds_scratch_B7E3.get();
    const auto cx = static_cast<uint16_t>(ds_scratch_B7E5.get() + gx);
    const auto cy = static_cast<uint16_t>((ds_scratch_B7E6.get() + base) & 0xFF);
    gfx_move_to(cx, cy);
    const uint8_t erase_colour = ds_scratch_B7E9.get();  // the gauge's background, over the old needle
    gfx_set_colour(erase_colour);
    const uint16_t old = ds_scratch_B7DC.get();
    // A low byte of FFh marks that no needle was drawn before, so there is nothing to erase.
    if ((old & 0xFF) != 0xFF) {
        gfx_line_to(static_cast<int16_t>((old & 0xFF) + gx), static_cast<int16_t>(((old >> 8) + base) & 0xFF));
        // The erasing line left the pen at the old end point, so the new needle needs the centre
        // again. Erasing comes first because the two lines share pixels near the centre, which
        // must end in the needle's colour.
        gfx_move_to(cx, cy);
    }
    const uint8_t needle_colour = ds_shot.get();  // the needles keep their colour in the shot byte
    gfx_set_colour(needle_colour);
    gfx_line_to(static_cast<int16_t>((e & 0xFF) + gx), static_cast<int16_t>(((e >> 8) + base) & 0xFF));
}

uint16_t throttle_needles(uint16_t a) {
    if (current_station() != Station::pilot) return a;
    ds_scratch_B7E9.set(0);  // the needles' erase colour
    // Set at each call because radar_scope and radar_plot leave other values in the same byte.
    ds_shot.set(15);         // and their colour
    ds_scratch_B7DE.set(static_cast<uint16_t>(12 * ds_pilot_look.get()));
    needle_centre(needle_point(THROTTLE_CENTRE));
    needle_update(needle_point(static_cast<uint16_t>(CIRCLE + ds_throttle.byte(0))), ds_needle_cache.off + 4, 0, 125);
    needle_update(needle_point(static_cast<uint16_t>(CIRCLE + ds_throttle.byte(1))), ds_needle_cache.off + 6, 1, 125);
    needle_centre(cs_needle_points.word(0));
    // The shift maps the 16-bit reserve to 32 needle positions, 2048 units each: 0x8000 gives
    // position 16. Smaller changes leave the end point the same and draw nothing.
    needle_update(needle_point(static_cast<uint16_t>(ds_engine_reserve_1.get() >> 11)), ds_needle_cache.off, 2, 117);
    needle_update(needle_point(static_cast<uint16_t>(ds_engine_reserve_2.get() >> 11)), ds_needle_cache.off + 2, 3, 117);

    const uint16_t port_x = gauge_x(4);
    if (port_x != 0) {
        // Lever frames step by 8 and the pictures are 24 pixels wide, so three times the frame is
        // the left edge on the sheet. Unlike the needles' cache, this one is changed only while
        // the lever is in view.
        const auto w = static_cast<uint8_t>(3 * lever_frame(ds_throttle.byte(0)));
        if (w != ds_lever_cache.byte(0)) {
            ds_lever_cache.set_byte(0, w);
            const auto r = static_cast<uint8_t>(w + 23);
            gfx_copy_rect(static_cast<uint16_t>(r - 23), r, 157, 199, port_x, 161, 1, ds_draw_page.get());
        }
    }
    const uint16_t starboard_x = gauge_x(5);
    if (starboard_x != 0) {
        const auto b = static_cast<uint8_t>(3 * lever_frame(ds_throttle.byte(1)));
        const auto shown = static_cast<uint8_t>(b + 64);
        if (shown != ds_lever_cache.byte(1)) {
            ds_lever_cache.set_byte(1, shown);
            gfx_copy_rect(static_cast<uint16_t>(b + 64), static_cast<uint16_t>(b + 87), 0, 42, starboard_x, 161, 1,
                          ds_draw_page.get());
        }
    }
    return a;
}

uint16_t jet_marker(uint16_t a) {
    if (current_station() != Station::pilot) return a;
    // Bit 7 is no part of the marker's position; lever_frame uses it to pick the lever pictures.
    const auto f = static_cast<uint8_t>(ds_jet_steering.get() & 0x7F);
    if (f == ds_jet_marker_cache.get()) return a;
    ds_jet_marker_cache.set(f);
    // The right end of the steering scale: 296 looking left, 192 ahead, 88 looking right.
    const uint16_t look = ds_pilot_look.get();
    const uint16_t c = look == LOOK_LEFT ? 296 : look == LOOK_AHEAD ? 192 : 88;
    gfx_set_colour(0);
    gfx_fill_rect(static_cast<uint16_t>(c - 68), c, 111, 114);
    gfx_set_colour(on_cga() ? 2 : 4);
    // Two steering steps make one pixel, and the mask removes bit 7 after the shift. A value of
    // 0x40 looking ahead puts the marker at 192 - 68 + 32 = 156.
    gfx_move_to(static_cast<uint16_t>(c - 68 + ((ds_jet_steering.get() >> 1) & 0x3F)), 114);
    gfx_draw_bitmap(ds_jet_marker_bitmap.off, 1, 4);
    return 0;
}

uint16_t jet_indicator_draw(uint16_t a) {
    if (current_station() != Station::pilot) return a;
    const uint16_t look = ds_pilot_look.get();
    const uint8_t h = ds_helm.get();
    const uint8_t piece_at = ds_helm_piece_at.byte(look);
    if (piece_at != 0) {
        // The right edge is kept in 8 bits, so a piece must start at 224 or less for its 32
        // columns to stay in order.
        const uint8_t x = ds_helm_piece_x.byte(h);
        gfx_copy_rect(x, static_cast<uint8_t>(x + 31), 131, 156, piece_at, 199, 1, ds_draw_page.get());
    }
    const uint8_t x = ds_helm_x.byte(h);
    gfx_copy_rect(x, static_cast<uint16_t>(x + 55), 131, 156, ds_helm_at.byte(look), 199, 1, ds_draw_page.get());
    return 0;
}

uint16_t radar_scope(uint16_t a) {
    if (ds_pilot_look.get() != LOOK_RIGHT) return a;
    ds_scratch_B7E9.set(6);  // the scope's background: the sweep's erase colour, and the oldest echoes'
    const bool off = ((ds_switch_main.get() | ds_switch_radar.get()) & 1) != 0;
    const uint8_t lamp = ds_lamp_radar.get() & STATE;
    // Equal to the erase colour, so with the set switched off or its lamp in state 2 the sweep
    // still advances but can't be seen.
    uint8_t sweep_colour = 6;
    if (!off) {
        if (lamp == 3) {
            sweep_colour = on_cga() ? 3 : 14;
        } else if (lamp != 2) {
            sweep_colour = 12;
        }
    }
    ds_shot.set(sweep_colour);  // the sweep's colour, kept in the shot byte as a needle's
    needle_centre(needle_point(THROTTLE_CENTRE));
    ds_scratch_B7E0.set(238);
    ds_scratch_B7E3.set(119);
    // The circle has 128 positions, so a full turn takes 32 calls. Each step erases the line at
    // the current position and draws the next, with 127 followed by 0.
    for (int k = 0; k < 4; ++k) {
        const uint8_t sweep = ds_radar_sweep.get();
        ds_scratch_B7DC.set(needle_point(static_cast<uint16_t>(CIRCLE + sweep)));
        const auto next = static_cast<uint8_t>((sweep + 1) & 0x7F);
        ds_radar_sweep.set(next);
        needle_draw(needle_point(static_cast<uint16_t>(CIRCLE + next)));
    }
    if (ds_view_rebuild.get() != 0 || off) return 0;
    if (lamp == 2) return 2;

    // The cell held the needle's vertical base until here, so this must come after the sweep. The
    // angle counts 256 to the turn, two per position, and wraps in 8 bits: position 54 gives 108 +
    // 148 = 256, stored as 0.
    ds_scratch_B7E3.set(static_cast<uint8_t>(2 * ds_radar_sweep.get() + 148));  // the sweep's angle
    const uint8_t range = ds_switch_range.get() & 3;
    ds_scratch_B7E2.set(range);  // for the echoes
    // Each range step halves the reach: 16384, 8192, 4096, 2048.
    const auto limit = static_cast<uint16_t>(0x4000 >> range);
    uint16_t result = 0;
    for (uint16_t j = ds_visible_count.get(); j-- > 0;) {
        const uint16_t object = ds_visible_objects.word(j);
        result = object;
        if (object < 72 || object_type(object) == 0) continue;
        const uint16_t d = ds_visible_distance.word(j);
        // The walk runs from the end of the list and stops at the first contact out of reach,
        // which relies on distances not falling towards index 0.
        if (d > limit) break;
        radar_plot(ds_visible_column.byte(j), d);
        result = 0;
    }
    return result;
}

void radar_plot(uint8_t c, uint16_t d) {
    const auto theta = static_cast<uint8_t>(c - 32);
    ds_shot.set(theta);
    const uint8_t sweep_angle = ds_scratch_B7E3.get();  // set by radar_scope
    // How far the sweep has turned past the contact. A small lag gives the brightest echo and 240
    // or more the background colour: with the sweep at 0 and c = 132 the lag wraps to 156, the
    // second shade.
    const auto lag = static_cast<uint8_t>(sweep_angle - c + 32);
    uint8_t colour = 15;
    const uint8_t mode = game_video_mode();
    if (lag >= 240) {
        colour = ds_scratch_B7E9.get();  // the scope's background, set by radar_scope
    } else if (lag >= 176) {
        colour = mode == GFX_MODE_VGA ? 7 : mode == GFX_MODE_CGA ? 1 : 8;
    } else if (lag >= 112) {
        colour = mode == GFX_MODE_VGA ? 19 : 7;
    }
    gfx_set_colour(colour);
    const auto q = static_cast<uint16_t>(theta & 63);
    const uint32_t sine = cs_sine_table.word(static_cast<uint16_t>(2 * q));
    const uint32_t cosine = cs_sine_table.word(static_cast<uint16_t>(128 - 2 * q));
    // In the second and fourth quarters the angle within the quarter runs from the horizontal
    // axis, so sine and cosine change places.
    const bool quarter = (theta & 0x40) != 0;
    auto x = static_cast<int16_t>((d * (quarter ? cosine : sine)) >> 24);
    auto y = static_cast<int16_t>((d * (quarter ? sine : cosine)) >> 24);
    if ((theta & 0x80) != 0) x = static_cast<int16_t>(-x);
    const uint8_t top = theta >> 6;
    // Quarters 0 and 3 are the upper half, and screen lines count downwards.
    if (top == 0 || top == 3) y = static_cast<int16_t>(-y);
    const uint8_t range = ds_scratch_B7E2.get();  // the range switch, set by radar_scope
    // The shift makes up for the halved reach, so the rim stays put over ranges 0 to 2. With a
    // sine word of 65535, distance 16384 at range 0 gives 63 >> 2 = 15 pixels, and 4096 at range 2
    // gives 15 >> 0 = 15.
    const int s = (2 - range) & 31;
    gfx_put_pixel(static_cast<int16_t>(255 + (x >> s)), static_cast<int16_t>(135 + (y >> s)));
}

}  // namespace kn
