// The game shell: the DOS game's main program and its exits.
#pragma once

#include <cstdint>

namespace kn {

// The DOS game's fatal exit: its message for code 1 (memory), 2 (file load) or 3 (roster
// write), then the exit with the code.
[[noreturn]] void fatal_exit(int16_t code);

}  // namespace kn
