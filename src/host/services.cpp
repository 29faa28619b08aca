// Host services: the fatal exit, error boxes, the DOS program's exit, game-folder lookups and
// the small pieces of host state that several subsystems read.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"

namespace kn {

namespace {

std::string g_game_dir;
std::string g_error_box_text;  // what the last error box showed, or would have shown headless
bool g_paused = false;
bool g_speaker_from_effects = false;
int g_sfx_gain = 1;

bool is_headless_driver(const char* driver) {
    return driver && (SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0);
}

// An error box would block a run that nobody watches: it is shown only where a display is
// reachable, never with SDL's dummy or offscreen video drivers.
bool error_box_possible() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return !is_headless_driver(SDL_GetCurrentVideoDriver());
    if (is_headless_driver(SDL_getenv("SDL_VIDEO_DRIVER"))) return false;
#if defined(__linux__)
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) return false;
#endif
    return true;
}

// Writes the line to standard error and shows the text in the error box. A termination request
// while the box is shown closes it and ends the process with `exit_code`, the host shut down
// first: the code the program was going to end with once the box was closed. A request made
// before the box opened ends it the same way, the box never shown.
void report_in_box(const char* line_format, const char* text, int exit_code) {
    const bool box = error_box_possible();
    std::optional<TerminationWatch> watch;
    if (box) watch.emplace(exit_code);
    std::fprintf(stderr, line_format, text);
    std::fflush(stderr);
    if (!box) return;
    if (!watch->requested()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kestrun", text, host_window());
    if (watch->finish()) {
        host_shutdown();
        std::exit(exit_code);
    }
}

// DOS file names name files of the game folder itself: no separators, no drive, no "." or "..".
bool plain_dos_name(const char* name) {
    if (!name || !*name) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\' || *p == ':') return false;
    }
    return true;
}

char* dup_string(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out) std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

}  // namespace

void host_fatal(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    report_in_box("fatal: %s\n", message, 3);
    host_shutdown();
    std::exit(3);
}

void host_error_box(const char* text, int exit_code, const char* detail) {
    // Port: the box showed the text alone, a blank box when the text was empty, and the detail
    // (the line naming what failed and why) reached standard error only; the box now shows the
    // detail under the text, or alone in place of an empty text.
    const std::string game_text = text ? text : "";
    const bool detail_alone = game_text.empty() && detail && *detail;
    g_error_box_text = game_text;
    if (detail && *detail) {
        if (!detail_alone) g_error_box_text += '\n';
        g_error_box_text += detail;
    }
    // Standard error keeps its two lines, the text's own line even when it is empty.
    report_in_box(detail_alone ? "\n%s\n" : "%s\n", g_error_box_text.c_str(), exit_code);
}

const char* host_error_box_text() { return g_error_box_text.c_str(); }

void host_exit(int code) {
    host_shutdown();
    std::exit(code);
}

std::vector<std::string> host_names_in_folder(const std::string& folder, const std::string& name) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (!ec) {
        for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (SDL_strcasecmp(entry.c_str(), name.c_str()) == 0) names.push_back(entry);
        }
        return names;
    }
    // Port: a folder that could not be listed counted as holding nothing. One that may be searched
    // but not listed (mode 0711) still opens its files by their names: the name as given, in upper
    // and in lower case.
    std::string upper = name, lower = name;
    for (char& c : upper) c = static_cast<char>(SDL_toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(SDL_tolower(static_cast<unsigned char>(c)));
    for (const std::string& n : {name, upper, lower}) {
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    return names;
}

char* host_game_path(const char* name, bool create) {
    // Port: the DOS side may name only plain files of the game folder; anything that could
    // reach another folder is refused, and folders are never handed out as files. A name that
    // held neither a folder nor a regular file (a pipe, a device) was taken for a missing file;
    // it is handed out now, so that the open refuses it saying what it is.
    if (!plain_dos_name(name)) return nullptr;
    namespace fs = std::filesystem;
    // What stands at a path, its links followed: nothing (a dangling link, a loop of links), a
    // folder, or a file of any kind.
    enum class At { Nothing, Folder, File };
    const auto at = [](const std::string& path) {
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (ec || !fs::exists(st)) return At::Nothing;
        return fs::is_directory(st) ? At::Folder : At::File;
    };
    const std::string dir = g_game_dir.empty() ? std::string(".") : g_game_dir;
    const std::string direct = dir + "/" + name;
    switch (at(direct)) {
    case At::Folder: return nullptr;
    case At::File: return dup_string(direct);
    case At::Nothing: break;
    }
    bool folder_named = false;
    for (const std::string& entry : host_names_in_folder(dir, name)) {
        const std::string path = dir + "/" + entry;
        const At found = at(path);
        if (found == At::File) return dup_string(path);
        if (found == At::Folder) folder_named = true;
    }
    // A folder that the name matches without regard to case is that name for DOS: no file of
    // the name is made beside it.
    return create && !folder_named ? dup_string(direct) : nullptr;
}

void host_free(void* p) { std::free(p); }

void host_set_game_dir(const char* dir) { g_game_dir = dir ? dir : ""; }
const char* host_game_dir() { return g_game_dir.c_str(); }

void host_set_paused(bool paused) { g_paused = paused; }
bool host_paused() { return g_paused; }
bool host_speaker_effects(bool on) {
    const bool previous = g_speaker_from_effects;
    g_speaker_from_effects = on;
    return previous;
}
bool host_speaker_from_effects() { return g_speaker_from_effects; }
void host_set_sfx_gain(int gain) { g_sfx_gain = gain; }
int host_sfx_gain() { return g_sfx_gain; }

}  // namespace kn
