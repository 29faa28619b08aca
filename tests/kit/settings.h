// Test helpers for the settings: failures print a kn::Settings as the settings file would hold it.
#pragma once

#include <ostream>

#include "host/settings.h"

namespace kn {
void PrintTo(const Settings& s, std::ostream* os);
}  // namespace kn
