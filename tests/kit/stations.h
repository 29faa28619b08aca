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
