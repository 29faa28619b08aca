// The AdLib sound driver ADLIB.COM: loading its image and its resident install.
#pragma once

#include <string>

namespace kn {

// Loads the driver file at `path` into its place in the emulated memory; false with `error` set
// when the file is not the expected driver.
bool adlib_load(const std::string& path, std::string& error);
// The driver's resident install (INT 65h and its clock).
void adlib_install();

}  // namespace kn
