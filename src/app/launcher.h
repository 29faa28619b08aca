// The launcher screen shown before the game: the game folder and every setting, Play or Quit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/settings.h"

union SDL_Event;
struct SDL_Gamepad;

namespace kn {

// Lets the player edit `s` in the host's window; true for Play, false for Quit. Without a window
// it returns true at once.
bool launcher_run(Settings& s);

// The screen's rows: 0 the game folder, 1 to 14 the settings, then Play and Quit.
inline constexpr int LAUNCHER_ROWS = 17;
inline constexpr int ROW_GAME_FOLDER = 0;
inline constexpr int ROW_MUSIC = 11;
inline constexpr int ROW_PLAY = 15;
inline constexpr int ROW_QUIT = 16;

// What one run of the launcher keeps from frame to frame.
struct LauncherState {
    int row = ROW_PLAY;          // the selected row
    std::string error;           // shown in the status line until error_until
    uint64_t error_until = 0;    // platform ticks, nanoseconds
    // The scale of the layout last drawn; 0 until the first frame is drawn.
    // Port: the layout's scale stood at 2 until the first frame, so the pointer's first motion
    // (the pointer resting over the window as it opens) chose a row of a layout never shown; an
    // event before the first frame now chooses no row.
    float scale = 0.0f;
    SDL_Gamepad* pad = nullptr;  // the launcher's own gamepad
};

// Applies an activation (direction 0) or a change (-1, +1) to a row. 1 for Play, -1 for Quit,
// 0 otherwise.
int launcher_change(Settings& s, LauncherState& st, int row, int direction);
// Handles one event: 1 ends the launcher with Play, -1 with Quit, 0 goes on.
int launcher_event(Settings& s, LauncherState& st, const SDL_Event& event);
// Takes the folder the folder dialog delivered, when there is one, and checks it.
void launcher_take_chosen_folder(Settings& s, LauncherState& st);

// Examines a folder (KN.EXE that loads, ADLIB.COM) unless it is the one examined last with a
// game found.
void launcher_refresh_folder(const std::string& folder);
// Finds KN.EXE in the folder and loads it into the emulated memory; false with `message` set
// when there is none or it does not load.
bool launcher_check_game_dir(const std::string& folder, std::string& message);

// The result of the last folder check.
struct LauncherFolder {
    std::string examined;  // the folder examined
    bool game_ok = false;  // its KN.EXE was found and loads
    bool adlib_found = false;
    std::string status;    // the check's message; empty when the game can start
    bool adlib_ok = false;     // its ADLIB.COM loads as the driver (looked at once the game loads)
    std::string adlib_status;  // the driver loader's message when it does not
};
LauncherFolder launcher_folder();

// Why the music setting cannot start with the folder last examined (AdLib without ADLIB.COM, or
// an ADLIB.COM that does not load while AdLib or Auto would take it); empty when it can.
std::string launcher_music_problem(const Settings& s);
// Whether Play would start the game: the game found and the music able to start.
bool launcher_can_start(const Settings& s);

// The folder dialog's completion; it may run on another thread. The first chosen path waits
// under the launcher's mutex until the launcher takes it; an empty list or an empty first path is
// a cancel and delivers nothing; a failed dialog (no list) leaves its reason, SDL's error text,
// for the launcher's status line. The answer of a dialog left open when a launcher ended is
// dropped.
void launcher_folder_chosen(void* userdata, const char* const* filelist, int filter);
// The folder dialogs the launcher opened that have not answered yet.
int launcher_dialogs_open();

// The status line at a moment (platform ticks, nanoseconds): its text and colour.
struct LauncherStatus {
    std::string text;
    uint8_t red = 0, green = 0, blue = 0;
};
LauncherStatus launcher_status(const LauncherState& st, uint64_t now_ns);

// `t` when it has at most n characters, else "..." and its last n - 3 characters; n dots where n
// is 3 or less.
std::string ellipsize_left(const std::string& t, size_t n);

// The layout's design space in units: all of it shows in a window of this size at scale 1, with
// a status of at most LAUNCHER_STATUS_LINES lines and a help text of at most LAUNCHER_HELP_LINES.
// While the launcher runs the window is at least this size.
inline constexpr int LAUNCHER_STATUS_LINES = 3;
inline constexpr int LAUNCHER_HELP_LINES = 4;
inline constexpr int LAUNCHER_LAYOUT_W = 624;
inline constexpr int LAUNCHER_LAYOUT_H = 328 + 11 * (LAUNCHER_STATUS_LINES + LAUNCHER_HELP_LINES);

// Layout: the scale for an output of w x h pixels (half steps, at least 1), the most characters
// a value may take, and the row whose band holds the design-space y (-1 for none).
float launcher_scale(int w, int h);
int launcher_value_chars(int w, float s);
int launcher_row_at(float y);
// What a row shows in its value column at a layout of w pixels at scale s: the game folder bare,
// the settings between "< " and " >", each shortened to fit; empty for Play and Quit.
std::string launcher_value_shown(const Settings& s, int row, int w, float scale);
// The help text's room in characters at a layout of w pixels at scale s (16 units each side), and
// the selected row's help lines in it: as written when each fits, else wrapped as one paragraph.
size_t launcher_help_chars(int w, float s);
std::vector<std::string> launcher_help_lines(int row, size_t chars);
// What stands below the rows at a layout of w x h pixels at scale s, in design units: the status
// text in at most LAUNCHER_STATUS_LINES lines of the help text's room (a longer one loses its
// middle), the separator, the selected row's help lines and the footer, each below the one
// before it.
struct LauncherBottom {
    std::vector<std::string> status;
    float status_y = 0.0f;     // the first status line's top; the next lines 11 units apart
    float separator_y = 0.0f;  // the separator's top (1 unit high)
    float separator_w = 0.0f;  // its width: the window's less 16 units each side, never below 0
    std::vector<std::string> help;
    float help_y = 0.0f;       // the first help line's top; the next lines 11 units apart
    float footer_y = 0.0f;     // the footer's top: the window's bottom less 14, unless the help
                               // lines reach below that
};
LauncherBottom launcher_bottom(const std::string& status, int row, int w, int h, float s);
// A filled rectangle in design units.
struct LauncherRect {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};
// The selected row's highlight at a layout of w pixels at scale s: 8 units in from each side
// (empty where the window is narrower than that), 13 units high around the row.
LauncherRect launcher_highlight(int row, int w, float s);
// The value text shown for a row (empty for Play and Quit), and the preset's name.
std::string launcher_value(const Settings& s, int row);
const char* launcher_preset(const Settings& s);

}  // namespace kn
