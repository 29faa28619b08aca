// Graphics routines that other code calls before they are built (see pending.cpp), and the
// macro every stub of the port ends through.
#pragma once

#include <span>
#include <string_view>

#include "host/host.h"

// The body of a routine that is not built yet: ends the program naming it.
#define KN_PENDING(name) ::kn::host_fatal("%s is not built yet", name)

namespace kn {

// ---- Visible objects: the object part of a frame.
void object_frame();

// The names of the graphics routines still stubbed in src/graphics/pending.cpp.
std::span<const std::string_view> pending_graphics_routines();

}  // namespace kn
