// The cockpit instruments: lamps and switches with their operations, station masks and pictures,
// the blink, the needles and levers, the jet marker, the helm and the radar.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/instruments.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/stations.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

// Mode numbers in decimal, 13h here and 0Dh below. The suite takes one of them as its parameter
// and hands it to plant_gfx_mode and to the page reads and writes.
constexpr int VGA = 19;
constexpr int EGA = 13;

// The rectangle (x1-x2, y1-y2) of `from` with its bottom-left corner moved to (dx, dy).
void copy_model(kit::PixelMap& to, const kit::PixelMap& from, int x1, int x2, int y1, int y2, int dx, int dy) {
    // Both ranges are inclusive, and dy names the bottom row, not the top. Source row y2 lands on
    // dy and y1 on dy - (y2 - y1): rows 131-156 placed at 199 fill 174-199. Nothing is clipped, so
    // the caller must keep the target on the map.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) to.at(dx + x - x1, dy - (y2 - y)) = from.at(x, y);
}
// A picture of the panel copied to its cell (row, column).
void picture_model(kit::PixelMap& to, const kit::PixelMap& sheet, const kit::PanelPicture& p, int row, int column) {
    // Cells are 8 pixels square. copy_model wants the bottom row, so the height is added to put
    // the picture's top on the cell: row 3 with a 16-pixel picture gives bottom 39 and top 24.
    copy_model(to, sheet, p.x, p.x + p.w - 1, p.y, p.y + p.h - 1, 8 * column, 8 * row + p.h - 1);
}

// The cast wraps the sum at 256: (10, 10) gives 280, stored as 24. Neighbours differ by 3 across
// and 5 down, so a drawing that strays or shifts shows up against this background, which a plain
// fill could hide.
uint8_t page0_colour(int x, int y) { return static_cast<uint8_t>(x * 3 + y * 5 + 200); }

// A mission screen at the pilot station: page 0 drawn on, page 1 the panel sheet.
class Instruments : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { start(GetParam()); }
    // Table tests call this again before each case, so that the pixels and DS bytes a case changed
    // don't leak into the next. The mode must be planted first, because it supplies the page
    // segments used by the later steps.
    void start(int mode) {
        mode_ = mode;
        kit::load_synthetic();
        pages_ = kit::plant_gfx_mode(mode);
        kit::plant_panel_tables();
        kit::plant_panel_sheet(mode, pages_.seg[1]);
        kit::write_page(mode, pages_.seg[0], kit::pattern_map(mode, page0_colour));
        kit::plant_needle_points();
        kit::plant_gauge_positions();
        kit::plant_helm_tables();
        kn::ds_draw_page.set(0);
        kn::ds_station.set(1);
        kn::ds_pilot_look.set(1);
        kn::ds_chase_on.set(0);
        // A zero byte has no station bit, so a lamp or switch is out of sight until a test gives
        // it one. Zeros also leave the main switch and the gun switches clear, which the lamp
        // pictures depend on.
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0));
        kit::plant_ds(kn::ds_switches.off, kit::Bytes(17, 0));
        // Both snapshots are read back from the pages after planting, so the expected maps start
        // from what the pages really hold in this mode. Taken any earlier, they would miss the
        // pattern or the sheet.
        sheet_ = kit::read_page(mode, pages_.seg[1]);
        before_ = page0();
    }
    kit::PixelMap page0() const { return kit::read_page(mode_, pages_.seg[0]); }
    // The pixel the library draws at (x, y) in logical colour c (drawn on page 2 for the purpose).
    uint8_t drawn(uint16_t c, int x, int y) {
        // Page 2 serves as scratch, which leaves page 0 untouched for the comparison. Reading the
        // pixel back spares the tests from assuming how a mode stores a logical colour. The draw
        // page must return to 0 afterwards, or the next instrument call would draw on page 2; the
        // current colour stays at c.
        kit::plant_draw_page(pages_, 2);
        kn::gfx_set_colour(c);
        kn::gfx_put_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
        const uint8_t got = kit::page_pixel(mode_, pages_.seg[2], x, y);
        kit::plant_draw_page(pages_, 0);
        return got;
    }
    int mode_ = VGA;
    kit::GfxPages pages_;
    kit::PixelMap sheet_;
    kit::PixelMap before_;
};

// ---- Lamps and switches.

struct PanelCase {
    const char* what;
    bool is_switch;
    // The byte holds the state in bits 0-1, the lock in 04h, the blink flag in 80h and the
    // stations that show the item: 10h pilot, 20h bow, 40h midship, 08h stern.
    uint8_t item, byte;  // the lamp or switch and its byte before
    uint16_t station;
    bool chase;
    uint8_t main;        // the main switch's byte
    // The low byte has the item in bits 0-5 and the operation in bits 6-7: 00h set, 40h redraw,
    // 80h toggle, C0h clear. For a set, the high byte brings the new state, lock and blink bits.
    // So 8705h sets lamp 5 to 87h, and its station bit 10h is kept: 97h.
    uint16_t argument;
    // A drawn item answers 0. Where a lamp is not drawn, the argument's high byte stays in the
    // result: 0205h in the chase view gives 0212h for a lamp, but 12h for a switch.
    uint16_t result;
    uint8_t byte_after;
    // This can differ from the state bits in byte_after: with the main switch's byte at 1, lamp 6
    // keeps 12h (state 2) but shows the picture of state 0.
    int drawn_state;     // the state whose picture is copied, -1 none
};

// The rows pair up around one rule at a time. The lock stops a set (15h stays 15h) but not a
// clear, which takes 97h to 14h. A toggle swaps states 1 and 2 on a blinking lamp, while on a
// switch it takes state 3 to 0. The stored byte changes even when the item can't be seen from the
// current station.
const PanelCase PANEL_CASES[] = {
    {"0205h on an unlocked lamp: state 2, stations kept", false, 5, 0x10, 1, false, 0, 0x0205, 0, 0x12, 2},
    {"0205h on a locked lamp: unchanged, redrawn", false, 5, 0x15, 1, false, 0, 0x0205, 0, 0x15, 1},
    {"high byte's lock and blink bits taken", false, 5, 0x10, 1, false, 0, 0x8705, 0, 0x97, 3},
    {"a lamp of the bow at the pilot station: high byte", false, 5, 0x20, 1, false, 0, 0x0205, 0x0200, 0x22, -1},
    {"a lamp of the bow at the bow", false, 5, 0x20, 2, false, 0, 0x0205, 0, 0x22, 2},
    {"midship mask 40h", false, 5, 0x40, 3, false, 0, 0x0145, 0, 0x40, 0},
    {"stern mask 08h", false, 5, 0x08, 4, false, 0, 0x0145, 0, 0x08, 0},
    {"station 0 counts as the pilot", false, 5, 0x11, 0, false, 0, 0x0045, 0, 0x11, 1},
    {"above station 4: the byte", false, 5, 0x10, 5, false, 0, 0x0205, 0x0212, 0x12, -1},
    {"chase view: the new byte", false, 5, 0x10, 1, true, 0, 0x0205, 0x0212, 0x12, -1},
    {"chase view, locked: 4", false, 5, 0x14, 1, true, 0, 0x0205, 0x0204, 0x14, -1},
    {"chase view, redraw: 40h", false, 5, 0x13, 1, true, 0, 0x0245, 0x0240, 0x13, -1},
    {"toggle of a lamp that does not blink: its byte", false, 5, 0x11, 1, false, 0, 0x0385, 0x0311, 0x11, -1},
    {"toggle of a blinking lamp", false, 5, 0x91, 1, false, 0, 0x0085, 0, 0x92, 2},
    {"clear flags: state and blink bits, the lock kept", false, 5, 0x97, 1, false, 0, 0x00C5, 0, 0x14, 0},
    {"FFh low byte: the argument", false, 5, 0x10, 1, false, 0, 0x12FF, 0x12FF, 0x10, -1},
    {"lamp 30 or more: the number", false, 5, 0x10, 1, false, 0, 0x123E, 0x123E, 0x10, -1},
    {"main switch on: the state-0 picture", false, 6, 0x12, 1, false, 1, 0x0046, 0, 0x12, 0},
    {"switch 0205h", true, 5, 0x10, 1, false, 0, 0x0205, 0, 0x12, 2},
    {"switch, locked", true, 5, 0x16, 1, false, 0, 0x0105, 0, 0x16, 2},
    {"switch toggle clears the state", true, 5, 0x13, 1, false, 0, 0x0085, 0, 0x10, 0},
    {"switch clear", true, 5, 0x96, 1, false, 0, 0x00C5, 0, 0x14, 0},
    {"switch 17: the number", true, 5, 0x10, 1, false, 0, 0x0011, 0x0011, 0x10, -1},
    // A switch's results before the drawing are its bytes alone, without the argument's high byte.
    {"switch of the stern at the pilot station: 0", true, 5, 0x08, 1, false, 0, 0x0205, 0, 0x0A, -1},
    {"switch in the chase view: the new byte", true, 5, 0x10, 1, true, 0, 0x0205, 0x12, 0x12, -1},
    {"switch in the chase view, redraw: 40h", true, 5, 0x13, 1, true, 0, 0x0245, 0x40, 0x13, -1},
    {"switch above station 4: the byte", true, 5, 0x10, 6, false, 0, 0x0205, 0x12, 0x12, -1},
    {"the main switch on: a switch keeps its own picture", true, 6, 0x12, 1, false, 1, 0x0046, 0, 0x12, 2},
};

TEST_P(Instruments, LampsAndSwitchesSetAndDraw) {
    for (const PanelCase& c : PANEL_CASES) {
        SCOPED_TRACE(c.what);
        start(mode_);
        const kn::DsBlock& items = c.is_switch ? kn::ds_switches : kn::ds_lamps;
        items.set_byte(c.item, c.byte);
        // The main switch is switch 0 of the same block, so this write comes after the item's byte
        // and would overwrite it in a case about switch 0. Such a case therefore passes its own
        // byte through here.
        kn::ds_switch_main.set(c.is_switch && c.item == 0 ? c.byte : c.main);
        kn::ds_station.set(c.station);
        kn::ds_chase_on.set(c.chase ? 1 : 0);
        const uint16_t r = c.is_switch ? kn::switch_draw(c.argument) : kn::indicator_draw(c.argument);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(items.byte(c.item), c.byte_after);
        // The expected page starts as the untouched one. With drawn_state -1 it stays that way, so
        // the comparison then proves that nothing was drawn.
        kit::PixelMap want = before_;
        if (c.drawn_state >= 0) {
            // The kit varies its pictures by item number modulo 4: item 5 uses set 1 and item 6
            // set 2.
            const int t = c.item % 4;
            if (c.is_switch) {
                picture_model(want, sheet_, kit::switch_picture(t, c.drawn_state), kit::switch_row(c.item),
                              kit::switch_column(c.item));
            } else {
                picture_model(want, sheet_, kit::lamp_picture(t, c.drawn_state), kit::lamp_row(c.item),
                              kit::lamp_column(c.item));
            }
        }
        // The whole page is compared, so a right picture in the wrong cell, or extra pixels
        // elsewhere, fails too. An empty string means no difference.
        EXPECT_EQ(kit::map_diff(page0(), want), "");
    }
}

TEST_P(Instruments, ALampWithoutAPlaceIsNotDrawn) {
    kn::ds_lamps.set_byte(5, 0x10);
    // Positions are byte pairs with the column second, so lamp 5's column is byte 2 x 5 + 1 = 11.
    // A zero there suppresses the drawing alone: the new state is still stored, 10h becoming 12h.
    kn::ds_lamp_positions.set_byte(11, 0);  // lamp 5's column
    EXPECT_EQ(kn::indicator_draw(0x0205), 0);
    EXPECT_EQ(kn::ds_lamps.byte(5), 0x12);
    EXPECT_EQ(kit::map_diff(page0(), before_), "");
}

TEST_P(Instruments, LampGroupsShowState0WhileTheirSwitchIsOn) {
    struct Case {
        uint8_t lamp;
        uint16_t switch_off;
        bool state_0;
    };
    // The cases sit on the edges of the groups: 20-23 follow the bow gun's switch, 24-26 the
    // midship gun's and 27-29 the stern gun's. Lamp 24 with the bow gun's switch and lamp 19 lie
    // just outside and keep their own state 3.
    const Case cases[] = {{20, kn::ds_switch_bow_gun.off, true}, {23, kn::ds_switch_bow_gun.off, true},
                          {24, kn::ds_switch_bow_gun.off, false}, {24, kn::ds_switch_midship_gun.off, true},
                          {26, kn::ds_switch_midship_gun.off, true}, {27, kn::ds_switch_stern_gun.off, true},
                          {29, kn::ds_switch_stern_gun.off, true}, {19, kn::ds_switch_bow_gun.off, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lamp));
        start(mode_);
        kn::ds_lamps.set_byte(c.lamp, 0x13);
        kn::ds_wr8(c.switch_off, 1);
        // 40h is the redraw operation, so lamp 20 is asked for as 54h. The main switch is clear
        // after start, so a state-0 picture can come from the gun switch alone.
        EXPECT_EQ(kn::indicator_draw(static_cast<uint16_t>(0x40 | c.lamp)), 0);
        kit::PixelMap want = before_;
        picture_model(want, sheet_, kit::lamp_picture(c.lamp % 4, c.state_0 ? 0 : 3), kit::lamp_row(c.lamp),
                      kit::lamp_column(c.lamp));
        EXPECT_EQ(kit::map_diff(page0(), want), "");
    }
}

TEST_P(Instruments, RedrawAllDrawsEveryLampAndSwitchSeen) {
    kit::PixelMap want = before_;
    for (int i = 0; i < 30; ++i) {
        // The conditional binds last: multiples of 3 get 20h, a bow lamp unseen from the pilot
        // station, and the others 10h with state i % 4. Lamp 5 gets 11h and is expected on the
        // page; lamp 6 gets 20h and is not.
        const auto b = static_cast<uint8_t>(i % 3 == 0 ? 0x20 : 0x10 | (i % 4));
        kn::ds_lamps.set_byte(static_cast<uint16_t>(i), b);
        if (b & 0x10) picture_model(want, sheet_, kit::lamp_picture(i % 4, i % 4), kit::lamp_row(i), kit::lamp_column(i));
    }
    for (int i = 0; i < 17; ++i) {
        // Switch 0, the main switch, stays off (bit 0 clear): the lamps show their own states.
        const auto b = static_cast<uint8_t>(i % 2 == 0 ? 0x10 | ((i + 2) % 4) : 0x40);
        kn::ds_switches.set_byte(static_cast<uint16_t>(i), b);
        if (b & 0x10)
            picture_model(want, sheet_, kit::switch_picture(i % 4, (i + 2) % 4), kit::switch_row(i), kit::switch_column(i));
    }
    // The result is the argument with its low byte replaced by the redraw code one past the last
    // item: 40h + 30 = 5Eh for the lamps, 40h + 17 = 51h for the switches. The page is compared
    // only after both calls, because the expected map holds lamps and switches together.
    EXPECT_EQ(kn::panel_redraw_all(0x1234), 0x125E);
    EXPECT_EQ(kn::panel_switches_redraw(0x1234), 0x1251);
    EXPECT_EQ(kit::map_diff(page0(), want), "");
}

TEST_P(Instruments, BlinkFromThreeWaitsTwoCallsThenTogglesEveryCall) {
    kn::ds_blink_timer.set(3);
    kn::ds_lamps.set_byte(0, 0x91);
    kn::ds_lamps.set_byte(1, 0x11);
    // Lamp 0 has the blink bit, and its state swaps between 1 and 2 from the third call on. Lamp 1
    // is in state 1 without that bit and must never change.
    const uint8_t states[] = {0x91, 0x91, 0x92, 0x91, 0x92};
    // While waiting, the argument comes back whole. A toggling call replaces its low byte with 80h
    // + 30 = 9Eh, the toggle code one past the last lamp.
    const uint16_t results[] = {0x4321, 0x4321, 0x439E, 0x439E, 0x439E};
    for (int call = 0; call < 5; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(kn::panel_blink(0x4321), results[call]);
        EXPECT_EQ(kn::ds_lamps.byte(0), states[call]);
        EXPECT_EQ(kn::ds_lamps.byte(1), 0x11);
    }
    // The timer rests at 1 instead of starting over from 3, which is why the toggling goes on at
    // each call.
    EXPECT_EQ(kn::ds_blink_timer.get(), 1);
}

// ---- Needles, levers, marker and helm.

// A needle's end pixel: end point (x, y) of entry k on the gauge at gx with y base `base`.
std::pair<int, int> needle_end_at(int k, int gx, int base) {
    // The y sum wraps at 8 bits, so a point above the base can be held as a large byte: 250 with
    // base 125 makes 375, which wraps to 119, six rows up. The x sum does not wrap.
    const auto [x, y] = kit::needle_point(k);
    return {x + gx, (y + base) & 0xFF};
}

TEST_P(Instruments, NeedlesRedrawOnlyOnAChange) {
    kn::ds_pilot_look.set(1);
    // FFh in the caches matches no position used here, so the first call has to draw the needles
    // and levers.
    kit::plant_ds(kn::ds_needle_cache.off, kit::Bytes(8, 0xFF));
    kit::plant_ds(kn::ds_lever_cache.off, {0xFF, 0xFF});
    kn::ds_throttle.set_byte(0, 8);
    kn::ds_throttle.set_byte(1, 40);
    // A reserve picks its entry by its top five bits: 2800h / 800h = 5, and 8000h / 800h = 16.
    kn::ds_engine_reserve_1.set(0x2800);  // entry 5
    kn::ds_engine_reserve_2.set(0x8000);  // entry 16
    kn::ds_jet_steering.set(0x40);
    EXPECT_EQ(kn::throttle_needles(0x5555), 0x5555);
    // The row for looking ahead: g[0] to g[3] place the throttle and reserve needles, g[4] and
    // g[5] the two levers.
    const auto& g = kit::GAUGE_X[1];
    const kit::PixelMap first = page0();
    // Throttle entries follow 27 others in the point table, so throttle 8 is entry 35. Only each
    // needle's end pixel is checked, not the line leading to it.
    const struct {
        int k, gx, base;
    } needles[] = {{27 + 8, g[0], 125}, {27 + 40, g[1], 125}, {5, g[2], 117}, {16, g[3], 117}};
    for (const auto& n : needles) {
        const auto [x, y] = needle_end_at(n.k, n.gx, n.base);
        EXPECT_EQ(first.at(x, y), drawn(15, x, y)) << x << "," << y;
    }
    // The levers: throttle 8 is frame 40 (x 120-143), throttle 40 frame 40 - 8 x 2 = 24 (x 136-159).
    kit::PixelMap want = before_;
    copy_model(want, sheet_, 120, 143, 157, 199, g[4], 161);
    copy_model(want, sheet_, 136, 159, 0, 42, g[5], 161);
    // Only the levers' columns are compared, since the needles have changed other parts of the
    // page. The levers fill rows 119-161; row 118 is included to show that the row above stays
    // untouched.
    for (int y = 118; y <= 161; ++y)
        for (int x = 0; x < 320; ++x)
            if ((x >= g[4] && x < g[4] + 24) || (x >= g[5] && x < g[5] + 24)) {
                EXPECT_EQ(first.at(x, y), want.at(x, y));
            }
    // The lever cache keeps the x of the picture on the sheet, not the throttle value.
    EXPECT_EQ(kn::ds_lever_cache.byte(0), 120);
    EXPECT_EQ(kn::ds_lever_cache.byte(1), 136);

    // Nothing changed: nothing drawn.
    kn::throttle_needles(0);
    EXPECT_EQ(kit::map_diff(page0(), first), "");

    // The port throttle moves: its old needle is erased in colour 0 and the new one drawn.
    kn::ds_throttle.set_byte(0, 9);
    kn::throttle_needles(0);
    const kit::PixelMap second = page0();
    const auto [ox, oy] = needle_end_at(27 + 8, g[0], 125);
    const auto [nx, ny] = needle_end_at(27 + 9, g[0], 125);
    EXPECT_EQ(second.at(ox, oy), drawn(0, ox, oy));
    EXPECT_EQ(second.at(nx, ny), drawn(15, nx, ny));
    // Byte 4 belongs to the port throttle's needle and holds the point's x before the gauge's own
    // x is added.
    EXPECT_EQ(kn::ds_needle_cache.byte(4), kit::needle_point(27 + 9).first);

    // At another station nothing is drawn.
    kn::ds_station.set(2);
    // The throttle is changed as well, so the unchanged page is due to the station and not to the
    // cache.
    kn::ds_throttle.set_byte(0, 20);
    EXPECT_EQ(kn::throttle_needles(0x77), 0x77);
    EXPECT_EQ(kit::map_diff(page0(), second), "");
}

TEST_P(Instruments, JetMarkerAtItsPlaceOnTheScale) {
    // One set bit per row makes the marker a single pixel wide and four rows high, so its column
    // can be checked exactly.
    kit::plant_ds(kn::ds_jet_marker_bitmap.off, {0x80, 0x80, 0x80, 0x80});
    kn::ds_jet_marker_cache.set(0xFF);
    kn::ds_jet_steering.set(0x40);
    kn::ds_pilot_look.set(1);
    EXPECT_EQ(kn::jet_marker(0x99), 0);
    kit::PixelMap want = before_;
    // The scale's band, x 124-192, is wiped to colour 0 along with the drawing. Steering 40h puts
    // the marker at x 156, 32 pixels from the band's left edge.
    for (int y = 111; y <= 114; ++y)
        for (int x = 124; x <= 192; ++x) want.at(x, y) = drawn(x == 156 ? 4 : 0, x, y);
    EXPECT_EQ(kit::map_diff(page0(), want), "");
    EXPECT_EQ(kn::ds_jet_marker_cache.get(), 0x40);
    // The same steering again: nothing.
    EXPECT_EQ(kn::jet_marker(0x99), 0x99);
    EXPECT_EQ(kit::map_diff(page0(), want), "");
}

TEST_P(Instruments, HelmPictureForTheLook) {
    for (uint16_t look = 0; look < 3; ++look) {
        SCOPED_TRACE(look);
        start(mode_);
        kn::ds_pilot_look.set(look);
        kn::ds_helm.set(1);
        EXPECT_EQ(kn::jet_indicator_draw(7), 0);
        kit::PixelMap want = before_;
        // A zero position means that this look has no extra piece. The piece is copied before the
        // helm, so the helm's pixels win wherever the two overlap.
        if (kit::HELM_PIECE_AT[look] != 0)
            copy_model(want, sheet_, kit::HELM_PIECE_X[1], kit::HELM_PIECE_X[1] + 31, 131, 156, kit::HELM_PIECE_AT[look], 199);
        copy_model(want, sheet_, kit::HELM_X[1], kit::HELM_X[1] + 55, 131, 156, kit::HELM_AT[look], 199);
        EXPECT_EQ(kit::map_diff(page0(), want), "");
    }
    kn::ds_station.set(3);
    EXPECT_EQ(kn::jet_indicator_draw(7), 7);
}

// Runs each TEST_P above once per mode; the lambda puts VGA or EGA in the test's name in place of
// an index.
INSTANTIATE_TEST_SUITE_P(Cards, Instruments, ::testing::Values(VGA, EGA),
                         [](const auto& info) { return info.param == VGA ? std::string("VGA") : std::string("EGA"); });

// ---- Radar.

class Radar : public ::testing::Test {
protected:
    void SetUp() override {
        kit::load_synthetic();
        pages_ = kit::plant_gfx_mode(VGA);
        kit::plant_terrain_tables();
        kit::plant_needle_points();
        kn::ds_draw_page.set(0);
        kn::ds_station.set(1);
        // The scope works with the pilot looking right; with look 1, radar_scope hands its
        // argument back and leaves the sweep alone.
        kn::ds_pilot_look.set(2);
        kn::ds_chase_on.set(0);
    }
    kit::GfxPages pages_;
};

TEST_F(Radar, ContactsAtTheirBearingAndRange) {
    // d x T(128) >> 24 for d = 4000h: 63.
    const uint16_t d = 0x4000;
    const int m = static_cast<int>((uint32_t{d} * kit::sine_word(128)) >> 24);
    struct Case {
        uint8_t column;
        uint8_t range;
        int x, y;
    };
    // Columns 32, 96, 160 and 224 are a quarter turn apart: up, right, down and left of the centre
    // (255, 135). Ranges 0, 1 and 2 shift the offset by 2, 1 and 0 bits. At range 3 no distance is
    // left: a positive offset ends as 0 and a negative one as -1, hence 134 and 254.
    const Case cases[] = {
        // Upward offsets shift arithmetically: -63 >> 2 is -16.
        {32, 0, 255, 135 + (-m >> 2)}, {32, 1, 255, 135 + (-m >> 1)}, {32, 2, 255, 135 - m},
        {96, 0, 255 + (m >> 2), 135}, {96, 1, 255 + (m >> 1), 135}, {96, 2, 255 + m, 135},
        {160, 2, 255, 135 + m},       {224, 2, 255 - m, 135},
        {32, 3, 255, 134}, {96, 3, 255, 135}, {160, 3, 255, 135}, {224, 3, 254, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << int(c.column) << " range " << int(c.range));
        // The page is blanked for each case, so the contact must be the one pixel on it.
        kit::write_page(VGA, pages_.seg[0], kit::PixelMap{});
        kn::ds_scratch_B7E2.set(c.range);
        // The lag is this byte less the contact's angle, which is its column less 32. Making them
        // equal gives the brightest colour, 15, which the expected map uses.
        kn::ds_scratch_B7E3.set(static_cast<uint8_t>(c.column - 32));  // just swept: lag 0
        kn::radar_plot(c.column, d);
        const kit::PixelMap got = kit::read_page(VGA, pages_.seg[0]);
        kit::PixelMap want;
        want.at(c.x, c.y) = 15;
        EXPECT_EQ(kit::map_diff(got, want), "");
    }
}

TEST_F(Radar, ContactColourFadesWithTheSweepsLag) {
    struct Case {
        uint8_t lag, colour;
    };
    // The values stand on both sides of each step: the colour changes at lags 112, 176 and 240.
    const Case cases[] = {{0, 15}, {111, 15}, {112, 19}, {175, 19}, {176, 7}, {239, 7}, {240, 6}, {255, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.lag));
        kn::ds_scratch_B7E9.set(6);
        kn::ds_scratch_B7E2.set(2);
        kn::ds_scratch_B7E3.set(c.lag);  // column 32: the lag is the angle
        kn::radar_plot(32, 0x4000);
        EXPECT_EQ(kit::linear_pixel(pages_.seg[0], 255, 135 - 63), c.colour);
    }
}

}  // namespace

namespace {

// The visible list: entries (object word, type byte, distance, column).
struct Entry {
    // Used as a byte offset into the type table, not as an index. Two entries with the same word
    // share one type byte, and the later entry's type stays.
    uint16_t object;
    uint8_t type;
    uint16_t distance;
    uint8_t column;
};
void plant_visible(const std::vector<Entry>& entries) {
    // The count is set from the list's length, so entries left over from a longer list lie beyond
    // it.
    kn::ds_visible_count.set(static_cast<uint16_t>(entries.size()));
    for (size_t j = 0; j < entries.size(); ++j) {
        const auto i = static_cast<uint16_t>(j);
        kn::ds_visible_objects.set_word(i, entries[j].object);
        kn::ds_visible_distance.set_word(i, entries[j].distance);
        kn::ds_visible_column.set_byte(i, entries[j].column);
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_object_type.off + entries[j].object), entries[j].type);
    }
}

TEST_F(Radar, ScopeSweepsFourStepsAndPlotsTheNearContacts) {
    // The switches, the lamp and the rebuild flag must all be 0 here, since ScopeResults shows a
    // set one giving a fixed result.
    kn::ds_switch_main.set(0);
    kn::ds_switch_radar.set(0);
    kn::ds_switch_range.set(0);
    kn::ds_lamp_radar.set(0);
    kn::ds_view_rebuild.set(0);
    kn::ds_radar_sweep.set(126);
    // From the last entry back: a contact plotted, the boat and a typeless object skipped, then one
    // beyond the range's limit (4000h at range 0) ends the walk.
    plant_visible({{0, 1, 0, 32}, {80, 3, 0x5000, 32}, {100, 0, 0x100, 32}, {90, 4, 0x1000, 96}, {2, 1, 0, 32}});
    // The walk goes 2, 90, 100, 80 and stops at 80, whose 5000h is past the limit. The result is
    // that object's word, and entry 0 is not reached.
    EXPECT_EQ(kn::radar_scope(0x1111), 80);
    EXPECT_EQ(kn::ds_radar_sweep.get(), 2);  // 126 + 4, wrapped at 128
    // Contact 90 at column 96 (theta 64): right of the centre by (1000h x T(128) >> 24) >> 2 = 3.
    const kit::PixelMap got = kit::read_page(VGA, pages_.seg[0]);
    EXPECT_NE(got.at(255 + 3, 135), 0);
    // The last entry plotted: 0.
    plant_visible({{0, 1, 0, 32}, {90, 4, 0x1000, 96}});
    // With no contact past the limit to stop the walk, the result is 0.
    EXPECT_EQ(kn::radar_scope(0x1111), 0);
}

TEST_F(Radar, ScopeResults) {
    plant_visible({{0, 1, 0, 32}, {90, 4, 0x1000, 96}});
    struct Case {
        const char* what;
        uint16_t look;
        uint8_t main, radar, lamp, rebuild;
        uint16_t result;
    };
    // Each row departs from a working scope in one value. A lamp in state 2 is answered with 2,
    // the two switches and the rebuild flag with 0.
    const Case cases[] = {
        {"looking ahead: the argument", 1, 0, 0, 0, 0, 0x1111},
        {"main switch on", 2, 1, 0, 0, 0, 0},
        {"radar switch on", 2, 0, 1, 0, 0, 0},
        {"view being rebuilt", 2, 0, 0, 0, 1, 0},
        {"radar knocked out", 2, 0, 0, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kn::ds_pilot_look.set(c.look);
        kn::ds_switch_main.set(c.main);
        kn::ds_switch_radar.set(c.radar);
        kn::ds_lamp_radar.set(c.lamp);
        kn::ds_view_rebuild.set(c.rebuild);
        kn::ds_radar_sweep.set(10);
        EXPECT_EQ(kn::radar_scope(0x1111), c.result);
        // The sweep moves on by 4 whenever the pilot looks right, even if the scope is switched
        // off or knocked out. It is set back to 10 for each case, so the steps don't add up.
        EXPECT_EQ(kn::ds_radar_sweep.get(), c.look == 2 ? 14 : 10);
    }
}

}  // namespace
