// The enhancements' entry: installs them with the host once at start.
#pragma once

#include "host/settings.h"

namespace kn {

// Keeps a copy of the settings, sizes the window and registers the enhancements' hooks.
void enhanced_install(const Settings& settings);

}  // namespace kn
