// The per-user preferences folder, asked of the platform in one place for both programs.
#include "host/prefs.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace kn {

namespace {

std::atomic<bool> g_none_said{false};

// Port: without a preferences folder the settings, the controller's map, the effects' bank, the
// quicksave and the screenshots went to the working folder in silence, and the player found them
// nowhere he looked; the first time no folder is given, one line on standard error says why and
// where they go instead.
void say_none(const char* reason) {
    if (g_none_said.exchange(true)) return;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    // The path's text: its c_str() is of wide characters on Windows.
    const std::string folder = ec ? std::string(".") : here.string();
    std::fprintf(stderr, "no preferences folder (%s): the settings and saved files go to the working folder %s\n",
                 reason && *reason ? reason : "the reason is not known", folder.c_str());
    std::fflush(stderr);
}

}  // namespace

std::string prefs_dir() {
    char* pref = SDL_GetPrefPath("", "Kestrun");
    if (!pref) {
        say_none(SDL_GetError());
        return std::string();
    }
    std::string dir = pref;
    SDL_free(pref);
    return dir;
}

}  // namespace kn
