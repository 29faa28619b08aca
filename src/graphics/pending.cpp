// Graphics routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the graphics library is completed. Every stub's name stands in the list.
#include "graphics/pending.h"

namespace kn {

// The graphics library is complete: no stub stands.
std::span<const std::string_view> pending_graphics_routines() { return {}; }

}  // namespace kn
