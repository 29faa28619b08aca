// One frame of a mission: 1, 2 or 4 simulation steps, the message line and the 3D view.
#pragma once

#include <cstdint>

namespace kn {

// One mission frame from the pass word `key`; at the full-screen stations only the frame counter
// and the screen shake advance. Returns the pass word (the loop drops it).
uint16_t game_frame(uint16_t key);

}  // namespace kn
