// The per-user preferences folder that both programs keep their files in.
#pragma once

#include <string>

namespace kn {

// The per-user preferences folder of the empty organisation and the application "Kestrun",
// ending in a separator, asked of the platform on every call; empty when the platform gives none.
// The files kept there (kestrun.ini, controller.ini, sfx.ini, quicksave.sav, the Screenshots
// folder) then go to the working folder under their bare names; the first call that finds no
// folder says so on standard error, once in a process, with the platform's reason and the folder
// used instead.
std::string prefs_dir();

}  // namespace kn
