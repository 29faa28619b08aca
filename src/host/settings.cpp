// The settings file kestrun.ini (reading, writing, the words of the enumerations) and the search
// for the default game folder.
#include "host/settings.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>

#include "host/host.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

template <size_t N>
const char* word_of(const char* const (&words)[N], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < N ? words[value] : words[0];
}

constexpr const char* ASPECT_WORDS[] = {"4:3", "square"};
constexpr const char* FILTER_WORDS[] = {"sharp", "nearest", "smooth", "crt"};
constexpr const char* WIDE_WORDS[] = {"off", "world", "cockpit"};
constexpr const char* SOUND_WORDS[] = {"auto", "adlib", "speaker"};
constexpr const char* EFFECTS_WORDS[] = {"speaker", "adlib"};
constexpr const char* VIDEO_WORDS[] = {"vga", "ega", "tandy", "cga", "hercules"};

// The value of `word` in `words` (compared exactly, letter case included), or 0.
template <size_t N>
int32_t value_of(const char* const (&words)[N], const char* word) {
    for (size_t i = 1; i < N; ++i) {
        if (std::strcmp(words[i], word) == 0) return static_cast<int32_t>(i);
    }
    return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_trailing(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims leading blanks and trailing blanks and line ends in place; returns the new start.
char* trim(char* text) {
    while (is_blank(*text)) ++text;
    size_t n = std::strlen(text);
    while (n > 0 && is_trailing(text[n - 1])) text[--n] = '\0';
    return text;
}

void apply(Settings& s, const char* key, const char* value) {
    if (std::strcmp(key, "game_dir") == 0) {
        s.game_dir = value;
    } else if (std::strcmp(key, "launcher") == 0) {
        s.launcher = settings_flag(value);
    } else if (std::strcmp(key, "fullscreen") == 0) {
        s.fullscreen = settings_flag(value);
    } else if (std::strcmp(key, "window_scale") == 0) {
        s.window_scale = settings_integer(value, WINDOW_SCALE_MIN, WINDOW_SCALE_MAX);
    } else if (std::strcmp(key, "aspect") == 0) {
        s.aspect = static_cast<Aspect>(value_of(ASPECT_WORDS, value));
    } else if (std::strcmp(key, "filter") == 0) {
        s.filter = static_cast<Filter>(value_of(FILTER_WORDS, value));
    } else if (std::strcmp(key, "hires_view") == 0) {
        s.hires_view = settings_flag(value);
    } else if (std::strcmp(key, "smooth_motion") == 0) {
        s.smooth_motion = settings_flag(value);
    } else if (std::strcmp(key, "widescreen") == 0) {
        // A true flag also stands for the widened cockpit.
        const int32_t v = value_of(WIDE_WORDS, value);
        s.widescreen = v != 0 ? static_cast<Wide>(v) : settings_flag(value) ? Wide::Cockpit : Wide::Off;
    } else if (std::strcmp(key, "far_view") == 0) {
        s.far_view = settings_flag(value);
    } else if (std::strcmp(key, "debris") == 0) {
        s.debris = settings_flag(value);
    } else if (std::strcmp(key, "sound") == 0) {
        s.sound = static_cast<Sound>(value_of(SOUND_WORDS, value));
    } else if (std::strcmp(key, "effects") == 0) {
        s.effects = static_cast<Effects>(value_of(EFFECTS_WORDS, value));
    } else if (std::strcmp(key, "video") == 0) {
        s.video = static_cast<Video>(value_of(VIDEO_WORDS, value));
    } else if (std::strcmp(key, "fps") == 0) {
        s.fps = settings_integer(value, FPS_MIN, FPS_MAX);
    } else if (std::strcmp(key, "hills_stop_bullets") == 0) {
        s.hills_stop_bullets = settings_flag(value);
    }
}

}  // namespace

const char* aspect_name(Aspect value) { return word_of(ASPECT_WORDS, static_cast<int32_t>(value)); }
const char* filter_name(Filter value) { return word_of(FILTER_WORDS, static_cast<int32_t>(value)); }
const char* wide_name(Wide value) { return word_of(WIDE_WORDS, static_cast<int32_t>(value)); }
const char* sound_name(Sound value) { return word_of(SOUND_WORDS, static_cast<int32_t>(value)); }
const char* effects_name(Effects value) { return word_of(EFFECTS_WORDS, static_cast<int32_t>(value)); }
const char* video_name(Video value) { return word_of(VIDEO_WORDS, static_cast<int32_t>(value)); }

std::string settings_path() { return prefs_dir() + "kestrun.ini"; }

int32_t settings_integer(const char* text, int32_t low, int32_t high) {
    // Numbers past the long range saturate, so they still clamp to the right end.
    const long v = std::strtol(text, nullptr, 10);
    return v < low ? low : v > high ? high : static_cast<int32_t>(v);
}

bool settings_flag(const char* value) {
    if (std::strcmp(value, "1") == 0) return true;
    return SDL_strcasecmp(value, "yes") == 0 || SDL_strcasecmp(value, "on") == 0;
}

void settings_read(std::FILE* file, Settings& s) {
    // A read takes at most 1,023 characters: the rest of a longer line is read as a line of its own.
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] == '#' || line[0] == ';') continue;
        char* eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        apply(s, trim(line), trim(eq + 1));
    }
}

bool settings_load(Settings& s) {
    // Only a regular file is read: a pipe at the name (or where its link leads) would hold the
    // start-up until something wrote to it.
    std::FILE* file = host_open_file(settings_path().c_str());
    if (!file) return false;
    settings_read(file, s);
    std::fclose(file);
    return true;
}

std::string settings_text(const Settings& s) {
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    std::string t;
    t += "; Kestrun port settings (written by the launcher)\n";
    t += "game_dir = " + s.game_dir + "\n";
    t += "launcher = " + flag(s.launcher) + "\n";
    t += "fullscreen = " + flag(s.fullscreen) + "\n";
    t += "window_scale = " + std::to_string(s.window_scale) + "\n";
    t += std::string("aspect = ") + aspect_name(s.aspect) + "\n";
    t += std::string("filter = ") + filter_name(s.filter) + "\n";
    t += "; enhancements (0 = as the original)\n";
    t += "hires_view = " + flag(s.hires_view) + "\n";
    t += "smooth_motion = " + flag(s.smooth_motion) + "\n";
    t += "far_view = " + flag(s.far_view) + "\n";
    t += "debris = " + flag(s.debris) + "\n";
    t += std::string("widescreen = ") + wide_name(s.widescreen) + "\n";
    t += std::string("sound = ") + sound_name(s.sound) + "\n";
    t += std::string("effects = ") + effects_name(s.effects) + "\n";
    t += std::string("video = ") + video_name(s.video) + "\n";
    t += "fps = " + std::to_string(s.fps) + "\n";
    t += "; gameplay changes (0 = as the original)\n";
    t += "hills_stop_bullets = " + flag(s.hills_stop_bullets) + "\n";
    return t;
}

bool settings_save(const Settings& s, FileFailure* failure) {
    // Port: the file is written beside its place and renamed over the old one, so that a write
    // that fails half-way (full disk, lost device) leaves the earlier settings whole rather than
    // a truncated file.
    const std::string text = settings_text(s);
    return host_write_file(settings_path().c_str(), text.data(), text.size(), failure);
}

fs::path find_game_file(const fs::path& folder, const std::string& name) {
    for (const std::string& entry : host_names_in_folder(folder.string(), name)) {
        std::error_code ec;
        const fs::path path = folder / entry;
        if (fs::exists(fs::symlink_status(path, ec))) return path;
    }
    return {};
}

std::vector<fs::path> game_dir_candidates(const std::string& base_text, const fs::path& cwd) {
    fs::path base = base_text;
    // Inside an application bundle the game sits beside the bundle, not inside it.
    const size_t app = base_text.find(".app/Contents/");
    if (app != std::string::npos) base = fs::path(base_text.substr(0, app + 4)).parent_path();
    return {base / "Game", base / ".." / "Game", base / ".." / ".." / "Game", cwd / "Game"};
}

std::vector<fs::path> game_dir_candidates(const char* base) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) cwd = ".";
    std::string base_text;
    if (base) {
        base_text = base;
    } else {
        base_text = cwd.string();
        if (!base_text.empty() && base_text.back() != '/') base_text += '/';
    }
    return game_dir_candidates(base_text, cwd);
}

std::vector<fs::path> game_dir_candidates() { return game_dir_candidates(SDL_GetBasePath()); }

fs::path find_game_dir(const std::vector<fs::path>& candidates) {
    for (const fs::path& candidate : candidates) {
        if (find_game_file(candidate, "KN.EXE").empty()) continue;
        std::error_code ec;
        const fs::path found = fs::weakly_canonical(candidate, ec);
        return ec ? candidate.lexically_normal() : found;
    }
    // Port: without the game the first candidate was given, beside the program, even where it
    // does not exist and a later one waits for the files: a program built in build/ named
    // build/Game, where the repository's own Game folder is the one to fill. The first candidate
    // that is a folder is given now; the first candidate only when none is.
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return candidate.lexically_normal();
    }
    return candidates.empty() ? fs::path() : candidates.front().lexically_normal();
}

fs::path default_game_dir(const char* base) { return find_game_dir(game_dir_candidates(base)); }

fs::path default_game_dir() { return default_game_dir(SDL_GetBasePath()); }

fs::path game_dir_of(const Settings& s) {
    return s.game_dir.empty() ? default_game_dir() : fs::path(s.game_dir);
}

FolderKind folder_kind(const fs::path& folder, int* error) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (status.type() == fs::file_type::not_found) return FolderKind::Missing;
    if (fs::exists(status) && !fs::is_directory(status)) return FolderKind::NotAFolder;
    // A folder that cannot be looked at or listed (its permissions, or those of a folder on its
    // path): the search in it would find nothing, which is no sign that the game's files are
    // missing.
    if (!ec) {
        const fs::directory_iterator listing(folder, ec);
    }
    if (ec) {
        if (error) *error = ec.value();
        return FolderKind::Unreadable;
    }
    return FolderKind::Folder;
}

}  // namespace kn
