// Host services: the fatal exit, error boxes, the DOS program's exit, game-folder lookups and
// the small pieces of host state that several subsystems read.
#include <SDL3/SDL.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"

namespace kn {

namespace {

bool platform_file_sync(std::FILE* file) {
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

FileSync g_file_sync = platform_file_sync;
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
// first: the code the program was going to end with once the box was closed.
void report_in_box(const char* line_format, const char* text, int exit_code, const char* detail = nullptr) {
    const bool box = error_box_possible();
    std::optional<TerminationWatch> watch;
    if (box) watch.emplace(exit_code);
    std::fprintf(stderr, line_format, text);
    if (detail) std::fprintf(stderr, "%s\n", detail);
    std::fflush(stderr);
    if (!box) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kestrun", text, host_window());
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
    if (detail && *detail) g_error_box_text += (detail_alone ? "" : "\n") + std::string(detail);
    // Standard error keeps its two lines, the text's own line even when it is empty.
    report_in_box(detail_alone ? "\n%s\n" : "%s\n", g_error_box_text.c_str(), exit_code);
}

const char* host_error_box_text() { return g_error_box_text.c_str(); }

void host_exit(int code) {
    host_shutdown();
    std::exit(code);
}

char* host_game_path(const char* name, bool create) {
    // Port: the DOS side may name only plain files of the game folder; anything that could
    // reach another folder is refused, and folders are never handed out as files.
    if (!plain_dos_name(name)) return nullptr;
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string dir = g_game_dir.empty() ? std::string(".") : g_game_dir;
    const std::string direct = dir + "/" + name;
    const fs::file_status st = fs::status(direct, ec);
    if (!ec && fs::exists(st)) {
        if (fs::is_regular_file(st)) return dup_string(direct);
        if (fs::is_directory(st)) return nullptr;
    }
    bool folder_named = false;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (SDL_strcasecmp(entry.c_str(), name) != 0) continue;
        std::error_code ec2;
        if (it->is_directory(ec2) && !ec2) folder_named = true;
        if (!it->is_regular_file(ec2) || ec2) continue;
        return dup_string(dir + "/" + entry);
    }
    // A folder that the name matches without regard to case is that name for DOS: no file of
    // the name is made beside it.
    return create && !folder_named ? dup_string(direct) : nullptr;
}

void host_free(void* p) { std::free(p); }

const char* host_file_reason(int error, bool writing) {
    switch (error) {
    case 0: return "the reason is not known";
    case ENOENT: return "not found";
    case ENOTDIR: return "a folder on its path is a file";
    case EISDIR: return "it is a folder";
    case EROFS: return "read-only file system";
    case EACCES:
    case EPERM: return writing ? "read-only (no permission to write)" : "no permission to read";
    case ENOSPC: return "disk full";
#ifdef EDQUOT
    case EDQUOT: return "disk quota used up";
#endif
    case EFBIG: return "file too large";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EIO: return "input/output error";
    default: return std::strerror(error);
    }
}

namespace {

// The end of a write aside: the temporary file, written with `written` telling whether every
// byte reached it, is flushed to the disk and closed, then renamed over `path`. Flushed before
// the rename: after a power cut the name holds the old contents or the new, never a file cut
// short. When a step fails the temporary file is removed and `path` stays as it was.
bool finish_aside(std::FILE* file, bool written, const char* temp, const char* path) {
    const bool synced = written && std::fflush(file) == 0 && g_file_sync(file);
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (synced && closed) {
        std::filesystem::rename(temp, path, ec);
        if (!ec) return true;
    }
    // The caller may tell why from errno: the clean-up keeps the failing step's.
    const int error = errno;
    std::filesystem::remove(temp, ec);
    errno = error;
    return false;
}

}  // namespace

bool host_write_file(const char* path, const void* data, size_t size) {
    const std::string temp = std::string(path) + ".tmp";
    const FilePiece piece{data, size};
    return host_write_file_aside(path, temp.c_str(), &piece, 1);
}

bool host_write_file_aside(const char* path, const char* temp, const FilePiece* pieces, size_t count) {
    std::FILE* file = std::fopen(temp, "wb");
    if (!file) return false;
    bool written = true;
    for (size_t i = 0; written && i < count; ++i) {
        const FilePiece& p = pieces[i];
        written = p.size == 0 || std::fwrite(p.data, 1, p.size, file) == p.size;
    }
    return finish_aside(file, written, temp, path);
}

bool host_copy_file(const char* from, const char* path, const char* temp) {
    std::FILE* source = std::fopen(from, "rb");
    if (!source) return false;
    std::FILE* file = std::fopen(temp, "wb");
    if (!file) {
        std::fclose(source);
        return false;
    }
    char buffer[16384];
    bool written = true;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, source);
        if (n > 0 && std::fwrite(buffer, 1, n, file) != n) {
            written = false;
            break;
        }
        if (n < sizeof buffer) {
            written = std::ferror(source) == 0;
            break;
        }
    }
    std::fclose(source);
    return finish_aside(file, written, temp, path);
}

void host_set_file_sync(FileSync sync) { g_file_sync = sync ? sync : platform_file_sync; }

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
