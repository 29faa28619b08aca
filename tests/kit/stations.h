// Test builders for the stations: the windscreen crack table, the picture sheet of page 1 (gun panel
// pieces and crack pictures), the gun window's frame-piece bitmaps, the damage report's and the
// assignment's texts, and the compressed pictures of the map and the report (kit/lzw.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "machine/addresses.h"

namespace kit {

// ---- The crack table (18E1:00DF): record bytes b1, b2, b3 at byte offset p.
void plant_crack_record(uint16_t p, uint8_t b1, uint8_t b2, uint8_t b3);

// ---- Page 1's sheet: the gun panel pieces (x 256-319, rows 0-32) and the crack pictures
// (x 256-287, rows 33-39). Every pixel of x 256-319, rows 0-39 gets sheet_colour(x, y) (masked to
// the mode's bits), a colour that differs between neighbouring pixels and pixel blocks.
uint8_t sheet_colour(int x, int y);
void plant_station_sheet(int mode, uint16_t page1_seg);

// ---- The gun window's six frame-piece bitmaps (1 byte wide): piece 0 left edge DS:F348 (45 rows),
// 1 right edge DS:F21E (45), 2 left upper edge DS:F375 (30), 3 right upper edge DS:F24B (30),
// 4 left pillar DS:F112 (32), 5 right pillar DS:EA88 (32). Row k of piece i is frame_row(i, k).
struct FramePiece {
    uint16_t off;
    uint16_t rows;
};
inline constexpr FramePiece FRAME_PIECES[6] = {{0xF348, 45}, {0xF21E, 45}, {0xF375, 30},
                                               {0xF24B, 30}, {0xF112, 32}, {0xEA88, 32}};
uint8_t frame_row(int piece, int k);
void plant_frame_bitmaps();

// ---- Texts on a VGA screen: a font whose glyph of code c has every row c, so that the bottom pixel
// row of a cell spells the code in foreground pixels; and the reading of one text row back: the
// characters drawn in colours (fg, bg), '.' for cells in other colours, trailing dots dropped.
void plant_code_font();
std::string text_row(uint16_t seg, int row, uint8_t fg, uint8_t bg);

// ---- The damage report's texts. Title "REPORT" at row 0, the report list "HULL" at row 2 (DS:6000,
// its offset in DS:D390), the status records from DS:6100 (offset in DS:D392), ended by (0, 0, 0)
// when `terminated`; the status texts: "S0"-"S3" for lamps 16 on in states 0-3 and "L0"-"L3" for
// lamps 0-15 (at DS:6200 on, their offsets in DS:D394); the leak lists "DRY" (0), "DRIP" (1) and
// "SINKING" (other), and the lamp-3 lists "ENGINE OUT" and "ENGINE OK", all at row 20 or 22.
struct StatusRecord {
    uint8_t column, row, lamp;
};
inline constexpr uint16_t REPORT_TEXT = 0x6000;
inline constexpr uint16_t REPORT_STATUS = 0x6100;
inline constexpr uint16_t REPORT_STATUS_TEXTS = 0x6200;
void plant_damage_report(const std::vector<StatusRecord>& status, bool terminated = true);
// The assignment's texts: title "ORDERS" at row 0 (DS:D385), the mission's text "GO NORTH" at row 3
// (DS:ECB4) and the first mission's extra list "TAKE CARE" at row 5 (DS:B31E).
void plant_assignment_texts();

// ---- The panel (DS:D531-D614). Lamp i has type i mod 4 and its picture's corner at cell
// (1 + i / 8, 1 + 4 (i mod 8)); switch i has type i mod 4 at cell (10 + i / 8, 1 + 4 (i mod 8)).
// Type t is 8 (t even) or 16 (t odd) pixels wide and 3 + t rows high; the picture of state s has its
// top-left corner on page 1 at (64t + 16s, 100) for a lamp and (64t + 16s, 130) for a switch.
struct PanelPicture {
    int x, y, w, h;
};
PanelPicture lamp_picture(int type, int state);
PanelPicture switch_picture(int type, int state);
inline int lamp_row(int i) { return 1 + i / 8; }
inline int lamp_column(int i) { return 1 + 4 * (i % 8); }
inline int switch_row(int i) { return 10 + i / 8; }
inline int switch_column(int i) { return 1 + 4 * (i % 8); }
void plant_panel_tables();
// A colour for every pixel of page 1 that differs between neighbouring pixels (masked by the caller).
uint8_t panel_colour(int x, int y);
// Page 1 all over in panel_colour (masked to the mode's bits).
void plant_panel_sheet(int mode, uint16_t page1_seg);

// ---- The instruments' points (1919:213B): the reserve gauges' centre (20, 12) at +0, then entry k
// at +2 + 2k: (k, 2k + 1) for k < 26, the throttle and radar centre (32, 16) as entry 26, and the
// circle's point n as entry 27 + n: (n mod 16 + 1, n / 16 + 1) (x, y).
inline constexpr int RESERVE_CENTRE = -1;
std::pair<int, int> needle_point(int k);  // k = RESERVE_CENTRE or an entry
void plant_needle_points();
// The gauge positions (DS:D6C1): GAUGE_X[look][k], k = port throttle, starboard throttle, reserve
// 1, reserve 2, port lever, starboard lever; 0 not shown.
inline constexpr uint16_t GAUGE_X[3][6] = {{0, 0, 0, 0, 0, 0},
                                           {40, 120, 200, 260, 16, 96},
                                           {0, 160, 0, 280, 0, 200}};
void plant_gauge_positions();
// The helm tables: page-1 x of the extra piece (DS:D633) and of the helm (DS:D636) per helm
// picture, the destination x of the extra piece (DS:D639, 0 none) and of the helm (DS:D63C) per look.
inline constexpr uint8_t HELM_PIECE_X[3] = {0, 40, 80};
inline constexpr uint8_t HELM_X[3] = {120, 176, 200};
inline constexpr uint8_t HELM_PIECE_AT[3] = {16, 0, 200};
inline constexpr uint8_t HELM_AT[3] = {48, 104, 136};
void plant_helm_tables();

// ---- The station pictures (kit/lzw.h): every upper gun picture (bow DS:F5C6, midship DS:F5CC,
// stern DS:F616, 320 wide from row `bottom` up to row 0) has pixel (x, y) in
// station_picture_colour(x, y): a colour of STATION_PICTURE_COLOURS that changes every 4 pixels,
// so each sight capture spot holds its own shape of every capture colour; the lower gun pictures
// (DS:F5BE, DS:F5C2, DS:F5D0, 320 wide) and the pilot's five strips (DS:F0FC, DS:F102, DS:F63C,
// DS:F622, DS:F61E) are all colour 1. Encoded at 7000:0000 (upper), 7C00:0000 (lower) and
// 7800:0000 on (strips).
inline constexpr uint8_t STATION_PICTURE_COLOURS[10] = {0, 1, 21, 22, 23, 24, 25, 26, 28, 30};
uint8_t station_picture_colour(int x, int y);
void plant_station_pictures(int upper_bottom);

// ---- A compressed picture: the runs encoded into `at`, the block pointer and the pair count set.
using PictureRuns = std::vector<std::pair<uint8_t, uint8_t>>;
void plant_picture(kn::DsFar block, kn::FarPtr at, kn::DsWord pairs, const PictureRuns& runs);
// The map screen's pictures: the map (block DS:F5BA, pairs DS:F0DE) and the theatre's upper and
// lower strips (DS:F612 with DS:F0E6, DS:F61A with DS:F0EC), encoded at 7000:0000, 7400:0000 and
// 7800:0000 (the decoder's dictionary must be allocated to draw them).
void plant_map_pictures(const PictureRuns& map, const PictureRuns& upper, const PictureRuns& lower);
// The background of the damage report and the assignment (block DS:F5E4, pairs DS:EEA2), encoded at
// 7C00:0000.
void plant_report_picture(const PictureRuns& runs);

}  // namespace kit
