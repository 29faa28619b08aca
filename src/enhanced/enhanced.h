// The enhancements' entry: installs them with the host once at start, and the handlers that the
// install registers itself (frame hook, hotkeys, clicks, the quicksave's note and after-load hooks).
#pragma once

#include <cstddef>
#include <string>

#include "host/file_write.h"
#include "host/settings.h"

namespace kn {

// Keeps a copy of the settings, allocates the two scenes, reads the view check's variables, sizes
// the window and registers the enhancements' hooks in their fixed order.
void enhanced_install(const Settings& settings);

// The window's starting size for the settings: 320 x 240 (200 with square pixels, 16:9 wide with
// a widescreen mode) times the window scale, one scale step smaller at a time (never below 1x)
// while it does not fit the display's usable area less 40 rows, when that area is known.
struct WindowSize {
    int width = 0, height = 0;
};
WindowSize enhanced_window_size(const Settings& settings, bool have_usable, int usable_width, int usable_height);

// The view check's summary line, printed at exit when KN_VIEW_CHECK is on.
void enhanced_report();
// The frame hook: captures the scene after each 3D frame and runs the view check.
void enhanced_on_frame();
// The hotkey handler (SDL scancodes): F11, F12, Ctrl+H, Ctrl+S, Ctrl+L and the resume question's
// keys; true when the key is consumed.
bool enhanced_on_hotkey(int scancode);
// The click handler (render-output pixels): the buttons of the resume question and the keyboard list.
bool enhanced_on_click(float x, float y);
// The quicksave's note hook: shows the text (its first 95 characters) for 3 s.
void enhanced_on_note(const char* text);
// The most characters a note shows.
inline constexpr size_t NOTE_MOST = 95;
// A note that a file could not be written: `lead`, the name of what failed (its last part: the
// file, or "the folder " and the folder's name when that takes no new file) and the host's
// reason, "<lead><name>: <reason>"; a name too long for the note is cut at its start ("...") so
// that the reason still shows.
std::string failure_note(const std::string& lead, const FileFailure& failure);
// The quicksave's after-load hook: both scenes become invalid.
void enhanced_on_load();

// The view check's line: frames, pixels, equal share, worst frame and memory changes.
std::string view_check_line();

}  // namespace kn
