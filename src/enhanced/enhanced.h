// The enhancements' entry: installs them with the host once at start.
#pragma once

#include "host/settings.h"

namespace kn {

// Keeps a copy of the settings, sizes the window and registers the enhancements' hooks.
void enhanced_install(const Settings& settings);

// The window's starting size for the settings: 320 x 240 (200 with square pixels, 16:9 wide with
// a widescreen mode) times the window scale, one scale step smaller at a time (never below 1x)
// while it does not fit the display's usable area less 40 rows, when that area is known.
struct WindowSize {
    int width = 0, height = 0;
};
WindowSize enhanced_window_size(const Settings& settings, bool have_usable, int usable_width, int usable_height);

}  // namespace kn
