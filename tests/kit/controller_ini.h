// controller.ini as the port writes it, for tests of the controller map and the mapping tool.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kit {

// The whole file for the built-in defaults, with the dead zone `deadzone` and each listed control's
// action replaced (control id, action id or "none"); written out here line by line, apart from the
// code under test.
std::string controller_ini_text(int deadzone = 50,
                                const std::vector<std::pair<std::string, std::string>>& changes = {});

}  // namespace kit
