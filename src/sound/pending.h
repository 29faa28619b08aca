// Sound routines that other code calls before they are built (see pending.cpp).
#pragma once

namespace kn {

// The music player: one tick, from the game's timer routine.
void music_tick();

}  // namespace kn
