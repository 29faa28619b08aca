// Test builders for the title, the menus and the office: the title's file names planted where the
// game keeps them, and loose files for a game folder: the title's world file (credits, menu texts,
// tick-mark path), palette files and LZW pictures with exactly the run counts the title draws them
// with. Every picture is logical colour 0 over its whole area but for one pixel of the marker
// colour, so that a test can tell which picture a screen shows.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "machine/video.h"

namespace kit {

// The marker's logical colour (its colour byte on VGA). The planted palette gives it the pixel
// title_mark_pixel(mode) everywhere: 3 on CGA, 14 on EGA and Tandy, 24 on VGA; logical colour 0
// never shows that pixel.
inline constexpr uint8_t TITLE_MARK = 24;
uint8_t title_mark_pixel(int mode);

// One picture: its file, the runs it is drawn with, the area it covers (bottom-left corner,
// width, rows) and where its marker lies on the screen.
struct TitlePicture {
    std::string file;
    uint16_t runs;
    int x, bottom, width, rows;
    int mark_x, mark_y;
    // More pixels of their own colours (x, y, colour), after the marker.
    std::vector<std::array<int, 3>> extra = {};
};
// The second title picture's pixels the boat crossing the title is captured from: at (2, 65) the
// second layer's colour and at (10, 63) the third's (VGA: 4 and 12).
inline constexpr int SPRITE_PIXELS[2][3] = {{2, 65, 4}, {10, 63, 12}};
// The pictures of the first two screens and the strip screen for this mode (19 VGA strips, else
// the other cards' two parts), the third screen and the menu screen, in the order shown.
std::vector<TitlePicture> title_screen_pictures(int mode);
std::vector<TitlePicture> title_menu_pictures();
// The runs of a picture: colour 0 over its area but for the marker and the extra pixels, then runs
// of length 0 up to its count.
Bytes title_picture_runs(const TitlePicture& p);

// The world file: `bytes` long (at least its texts), with the tick path at DS:6E9F, one credits
// page at DS:6EB1 ("CREDITS" at cell (24, 1)) and the four menu items at DS:6FB1.
Bytes title_world(size_t bytes = 0x200);
// The tick path's steps (dx, dy) as planted.
inline constexpr int8_t TICK_PATH[9][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0},
                                           {5, -1}, {6, -2}, {7, -3}, {8, -4}};
// A palette file: VGA entry i = (i, i, 63 - i) in 6 bits, EGA registers i = i, logical colour
// 24 the marker (EEh on EGA and Tandy, FFh on CGA), every other table word 0. `bytes` long.
Bytes title_palette(size_t bytes = 224);

// The cursor picture, in run form: 86 runs of a 24 x 36 picture for (296, 35): its cursor area
// (x 296-319, y 0-20) with row y in capture colour y mod 3 (first, second, third), and the markers'
// column (x 296, y 21-35) in the marker colour, the rest 0.
Bytes cursor_picture(int mode);

// The office picture's name: its place DS:0B1D holds 9 bytes with the NUL, up to the theatre
// files' names at DS:0B26.
inline constexpr char OFFICE_PICTURE[] = "OFFICE.P";
// Plants every file name the title, the cursor and the office use (DS:0722-0814, DS:0A00,
// DS:0B1D and the label template DS:0B06 "F-#-").
void plant_title_names();
// Writes the world file, the palettes, the pictures and the cursor picture for the card of
// `mode` into the folder.
void write_title_files(const std::filesystem::path& folder, int mode);

// A machine ready to run the title: shell_machine for the card, KESTRUN.CFG for `mode` read by
// the configuration, the keyboard routine, the far blocks; the decoder's data, the dissolve
// tables, the font, effect programs, the names and files, and the game's variables the title
// reads in their start-up state (no demonstration, sound off, no joystick, full title off).
// Without `started` the configuration, keyboard routine and far blocks are left to game_main.
void title_machine(kn::Machine machine, int mode, const std::filesystem::path& folder, bool started = true);

}  // namespace kit
