// The FM effects' install: where the bank file sfx.ini lives, the default bank of the source
// tree, and the install that loads the bank and hands the runner's hooks to the host.
#pragma once

#include <string>

namespace kn {

// "sfx.ini" in the per-user preferences folder, or the bare name when there is none.
std::string sfx_bank_path();
// The default bank file of the source tree (data/sfx.ini) when the program runs from a build
// folder inside it, else empty. The second form takes the program's folder as given.
std::string sfx_source_bank_path();
std::string sfx_source_bank_path(const char* base);

// Loads the bank from sfx_bank_path into the synthesiser, resets it and registers the runner:
// the effects' gain, the speaker filter, the tick observer and the effect, hit, kill, shell and
// landing observers.
void sfx_adlib_install();

}  // namespace kn
