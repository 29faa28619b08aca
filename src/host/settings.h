// The user's settings of the game program, the settings file kestrun.ini and the game folder search.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/prefs.h"

namespace kn {

struct FileFailure;  // host/file_write.h

// Shape of the picture: 4:3 stretches the 320 x 200 picture (tall pixels); square keeps 16:10.
enum class Aspect : int32_t { FourThree = 0, Square = 1 };
// Scaling of the picture; Crt is sharp pixels with dark lines between the rows.
enum class Filter : int32_t { Sharp = 0, Nearest = 1, Smooth = 2, Crt = 3 };
// What fills a window wider than the picture: black borders, the world beside the cockpit, or the
// cockpit art widened.
enum class Wide : int32_t { Off = 0, World = 1, Cockpit = 2 };
// The music device; Auto takes the AdLib when the game folder has ADLIB.COM.
enum class Sound : int32_t { Auto = 0, Adlib = 1, Speaker = 2 };
// Where the sound effects play: the PC speaker, or FM instruments on the second OPL chip.
enum class Effects : int32_t { Speaker = 0, Adlib = 1 };
// The emulated video card.
enum class Video : int32_t { Vga = 0, Ega = 1, Tandy = 2, Cga = 3, Hercules = 4 };

// One run's configuration. The field names are the keys of the settings file.
struct Settings {
    std::string game_dir;           // the game folder; empty means the default game folder
    bool launcher = true;           // show the launcher before the game
    bool fullscreen = false;        // start in full screen
    int32_t window_scale = 3;       // window size as a multiple of 320 x 240
    Aspect aspect = Aspect::FourThree;
    Filter filter = Filter::Sharp;
    bool hires_view = true;         // the high-resolution 3D view
    bool smooth_motion = true;      // 60 frames per second in the 3D view
    Wide widescreen = Wide::Cockpit;
    bool far_view = true;           // extended draw distance
    bool debris = true;             // impact debris
    Sound sound = Sound::Auto;
    Effects effects = Effects::Adlib;
    Video video = Video::Vga;
    int32_t fps = 15;               // cap on the game's 3D frames per second; below 1 no cap
    bool hills_stop_bullets = false;  // the rule that hills stop shots

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The words that stand for the enumerations' values in the settings file and on the command
// line. A value outside its enumeration gives the word of value 0.
const char* aspect_name(Aspect value);
const char* filter_name(Filter value);
const char* wide_name(Wide value);
const char* sound_name(Sound value);
const char* effects_name(Effects value);
const char* video_name(Video value);

// "kestrun.ini" in the per-user preferences folder, or the bare name (the working folder) when
// the platform has no preferences folder.
std::string settings_path();

// Reads the settings file over `s`; fields it does not name keep their values. False (and `s`
// unchanged) only when the file cannot be opened (only a regular file is).
bool settings_load(Settings& s);
// Reads settings text from an open file over `s` (the body of settings_load).
void settings_read(std::FILE* file, Settings& s);
// Writes the settings file whole. False when it cannot be written, errno (and `failure`, when
// given, with what failed) then telling why; an earlier file then stays.
bool settings_save(const Settings& s, FileFailure* failure = nullptr);
// The settings file's text for `s`, as settings_save writes it.
std::string settings_text(const Settings& s);
// The ranges of the numeric settings, in the settings file and on the command line alike.
inline constexpr int32_t WINDOW_SCALE_MIN = 1;
inline constexpr int32_t WINDOW_SCALE_MAX = 8;
inline constexpr int32_t FPS_MIN = 0;  // below 1: no cap
inline constexpr int32_t FPS_MAX = 1000;
// The standard text-to-integer reading (leading blanks, a sign, the leading digits; none gives
// 0) clamped to low..high.
int32_t settings_integer(const char* text, int32_t low, int32_t high);
// True for exactly "1", or "yes" or "on" in any letter case.
bool settings_flag(const char* value);

// The path of the folder's first entry whose name equals `name` letter case aside (the game's
// files keep their DOS names in any case). Where the folder cannot be listed but may be searched,
// the name as given, in upper case and in lower case is tried, and the first that is there is
// given. Empty when there is none.
std::filesystem::path find_game_file(const std::filesystem::path& folder, const std::string& name);
// The default game folder, searched anew on every call, from the program's folder as the platform
// reports it; the other form takes that folder's text (`base`, ending in a separator, or null
// for none: the working folder then stands for it).
std::filesystem::path default_game_dir();
std::filesystem::path default_game_dir(const char* base);
// The folders searched for the game, in order, from the program's folder (`base`, ending in a
// separator) and the working folder; the other forms take them as default_game_dir does.
std::vector<std::filesystem::path> game_dir_candidates(const std::string& base,
                                                       const std::filesystem::path& cwd);
std::vector<std::filesystem::path> game_dir_candidates(const char* base);
std::vector<std::filesystem::path> game_dir_candidates();
// The first candidate folder that holds KN.EXE (any letter case) made weakly canonical; without
// one, the first candidate that is a folder, else the first candidate, made lexically normal.
std::filesystem::path find_game_dir(const std::vector<std::filesystem::path>& candidates);
// `s.game_dir` when it is not empty, else the default game folder.
std::filesystem::path game_dir_of(const Settings& s);
// What stands at a game folder's path: nothing, something that is not a folder, a folder that
// cannot be looked at or listed (`error`, when given, then takes the host's errno), or a folder.
enum class FolderKind { Missing, NotAFolder, Unreadable, Folder };
FolderKind folder_kind(const std::filesystem::path& folder, int* error = nullptr);

}  // namespace kn
