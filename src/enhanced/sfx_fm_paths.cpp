// Where the FM effect bank lives: sfx.ini in the per-user preferences folder, and the default
// bank of the source tree that the effect editor starts from.
#include <SDL3/SDL.h>

#include <filesystem>
#include <string>

#include "enhanced/sfx_fm.h"

namespace kn {

namespace {

// The text before the last separator (the empty component after a trailing separator counts).
std::string drop_component(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool is_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string sfx_bank_path() {
    char* pref = SDL_GetPrefPath("", "Kestrun");
    if (!pref) return "sfx.ini";
    std::string path = std::string(pref) + "sfx.ini";
    SDL_free(pref);
    return path;
}

std::string sfx_source_bank_path(const char* base) {
    if (!base) return std::string();
    const std::string root = drop_component(drop_component(base));
    if (root.empty()) return std::string();
    if (!is_file(root + "/src/enhanced/sfx_fm.h") || !is_file(root + "/CMakeLists.txt")) return std::string();
    return root + "/data/sfx.ini";
}

std::string sfx_source_bank_path() { return sfx_source_bank_path(SDL_GetBasePath()); }

}  // namespace kn
