// The launcher screen shown before the game.
#pragma once

#include "host/settings.h"

namespace kn {

// Lets the player edit `s` in the host's window; true for Play, false for Quit. Without a window
// it returns true at once.
bool launcher_run(Settings& s);

}  // namespace kn
