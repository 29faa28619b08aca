// The window icon at start-up: set from the icon file made from the game's title picture, else
// from the built-in picture (both in host/icon.h).
#pragma once

namespace kn {

// Registers icon_on_title_shown with the host's registry (the program's start calls this once),
// and sets the window icon from title_icon.bmp when it loads, else from ICON_RGBA (only when a
// window exists).
void icon_install();

}  // namespace kn
