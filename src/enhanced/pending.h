// Enhancement routines that other code calls before they are built (see pending.cpp).
#pragma once

#include <span>
#include <string_view>

#include "graphics/pending.h"

namespace kn {

// The names of the enhancement routines still stubbed in src/enhanced/pending.cpp.
std::span<const std::string_view> pending_enhanced_routines();

}  // namespace kn
