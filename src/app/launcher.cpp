// The launcher screen: its rows and their settings, the game-folder check, the folder dialog's
// hand-off, its own event loop and its drawing with the renderer's debug text.
#include "app/launcher.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "host/host.h"
#include "machine/exe_loader.h"
#include "sound/adlib.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t ERROR_SHOWN_NS = 4000000000ull;  // how long a refusal stays in the status line
// How long a folder dialog that failed stays in the status line: its message says why and how
// to go on without the dialog, three times a refusal's length.
constexpr uint64_t DIALOG_ERROR_SHOWN_NS = 12000000000ull;
// When the launcher ends with a folder dialog open: how long a dialog program it ends has to
// answer, and how long a dialog program just asked for has to appear.
constexpr uint64_t DIALOG_ANSWER_NS = 2000000000ull;
constexpr uint64_t DIALOG_APPEAR_NS = 250000000ull;
// The dialog program SDL starts where the desktop has no folder dialog of its own, and the
// argument it gives it for a choice of files or folders.
constexpr const char* DIALOG_PROGRAM = "zenity";
constexpr const char* DIALOG_ARGUMENT = "--file-selection";
constexpr float DESIGN_W = static_cast<float>(LAUNCHER_LAYOUT_W);
constexpr float DESIGN_H = static_cast<float>(LAUNCHER_LAYOUT_H);
// The loop's least time a frame: 60 frames a second where the display's vsync is not honoured.
constexpr uint64_t FRAME_NS = 16666666;

// The folder check's result; it outlives a run of the launcher.
std::string g_examined_folder;
bool g_game_ok = false;
bool g_adlib_found = false;
std::string g_folder_status;
// Whether the folder's ADLIB.COM loads as the driver (examined only once the game loads, since
// the driver is known by the game's copy of its signature), and the loader's message when not.
bool g_adlib_ok = false;
std::string g_adlib_status;

// The default game folder as the game-folder row shows it: searched when the folder is examined,
// never on every frame.
std::string g_default_folder;
bool g_default_known = false;

const std::string& default_folder() {
    if (!g_default_known) {
        g_default_folder = default_game_dir().string();
        g_default_known = true;
    }
    return g_default_folder;
}

// The folder dialog's answer, waiting for the launcher loop: a folder, or why the dialog failed;
// and the dialogs opened that have not answered. A dialog may answer on its own thread at any
// time, also after the launcher ended and while the program ends: the box is made once and never
// destroyed, so that such an answer never reaches a freed string or mutex.
struct DialogBox {
    std::mutex mutex;
    std::string chosen_folder;
    bool folder_pending = false;
    bool failed = false;
    std::string reason;  // SDL's error text for the failure
    int open = 0;        // dialogs opened that have not answered
    // Of those, dialogs of a launcher that has ended: that many answers go nowhere. Answers are
    // counted, not told apart; the program runs the launcher once.
    int dropped = 0;
};

DialogBox& dialog_box() {
    static DialogBox* box = new DialogBox();
    return *box;
}

bool g_snapshot_taken = false;

struct RowText {
    const char* label;
    const char* help[3];
};

// Labels and help lines of the rows (Play and Quit draw their own labels).
constexpr RowText ROWS[LAUNCHER_ROWS] = {
    {"Game folder",
     {"The folder with the original game's files: by default the folder Game next to kestrun.exe",
      "(Game/README.md lists the files). Enter: choose another folder.", ""}},
    {"Video card",
     {"The graphics card the game runs on, as in the original's setup: VGA (256 colours), EGA or",
      "Tandy (16 colours), CGA (4 colours) or Hercules (monochrome). The enhancements below work",
      "with VGA only; the other cards show the original's picture with the scaling chosen here."}},
    {"Preset",
     {"Original: the picture exactly as the DOS game drew it.",
      "Enhanced: every enhancement below. The game itself is the same either way;",
      "the enhancements only change how its frames are shown. In the game, F11 switches."}},
    {"3D view",
     {"High resolution: the 3D view drawn again at the window's resolution from the",
      "game's own terrain and objects; the cockpit, gauges and screens stay the original art.",
      "Original: the 320 x 200 view."}},
    {"Motion",
     {"Smooth: 60 frames per second in the 3D view, drawn between the game's frames",
      "(the game still runs at its own rate, so the view is one game frame behind).",
      "Original: the view changes with the game's frames (15 per second)."}},
    {"Draw distance",
     {"Extended: the terrain, scenery and objects beyond the 3 x 3 cells around the boat that the",
      "game draws, out to 5 cells, behind its own: islands and shores on the horizon. The game",
      "itself is unchanged (what it sees and hits). Original: only the game's cells."}},
    {"Impact debris",
     {"On: small debris where the shots hit: sparks off metal, wood chips, blood, stone chips,",
      "splashes on water, grass and dust on land. Drawn in the high-resolution 3D view.",
      "Off: as the original (only its own explosion puffs)."}},
    {"Widescreen",
     {"Wide cockpit: in a window wider than the picture, the cockpit art is widened to its",
      "edges where it has the least detail (the centre stays as drawn). Extended world: the",
      "world continues beside the cockpit instead. Off: black borders. (3D stations only.)"}},
    {"Picture",
     {"4:3: the 320 x 200 picture stretched to 4:3 as on a VGA monitor (tall pixels).",
      "Square pixels: 16:10, every pixel square.", ""}},
    {"Scaling",
     {"Sharp pixels: crisp at any window size. Nearest: plain pixel copies (uneven at",
      "some sizes). Smooth: filtered. CRT scanlines: sharp pixels with dark lines", "between the rows."}},
    {"Display", {"Window or full screen. Alt+Enter switches in the game.", "", ""}},
    {"Music",
     {"AdLib: the music on the AdLib (OPL2), through the game's ADLIB.COM driver.",
      "PC speaker: the music on the speaker. Auto: AdLib when the game folder has ADLIB.COM.",
      "(The sound effects are the next setting.)"}},
    {"Sound effects",
     {"AdLib (the default): each effect plays its original notes on an FM instrument (an AdLib",
      "of its own, with or without the AdLib music), and adds sounds where the original is",
      "silent. PC speaker: the effects as in the original."}},
    {"Hills stop bullets",
     {"A change to the game, not in the original: the hills stop your shots (grenades and mortar",
      "shells burst at the hill), and nothing behind a hill is hit. Off: as the original.",
      "(The Original preset turns it off.)"}},
    {"This screen",
     {"No: start the game directly next time (kestrun --launcher shows this screen again).", "", ""}},
    {"Play", {"Start the game with these settings (they are saved).", "", ""}},
    {"Quit", {"Leave without starting the game.", "", ""}},
};

// (v + d) wrapped into 0..count-1.
int32_t step(int32_t value, int d, int32_t count) {
    const int32_t v = (value + d) % count;
    return v < 0 ? v + count : v;
}

int next_row(int row) { return row + 1 >= LAUNCHER_ROWS ? 0 : row + 1; }
int previous_row(int row) { return row <= 0 ? LAUNCHER_ROWS - 1 : row - 1; }

// The top of a row in design units; Play and Quit sit a little apart from the settings.
float row_y(int row) { return 64.0f + 13.0f * static_cast<float>(row) + (row >= ROW_PLAY ? 8.0f : 0.0f); }

void open_folder_dialog(const Settings& s) {
    const std::string start = game_dir_of(s).string();
    {
        // Counted before it opens: the answer may come at once, on this thread or another.
        DialogBox& box = dialog_box();
        std::lock_guard<std::mutex> lock(box.mutex);
        ++box.open;
    }
    SDL_ShowOpenFolderDialog(launcher_folder_chosen, nullptr, host_window(), start.c_str(), false);
}

// The y of a mouse event in design units. The pointer's window position is turned into render
// (output pixel) coordinates first, so the rows stay right where a window point is not a pixel.
float pointer_y(const LauncherState& st, float window_x, float window_y) {
    float x = window_x;
    float y = window_y;
    if (SDL_Renderer* renderer = host_renderer()) {
        SDL_SetRenderScale(renderer, 1.0f, 1.0f);
        SDL_RenderCoordinatesFromWindow(renderer, window_x, window_y, &x, &y);
    }
    return y / st.scale;
}

// The selection move or change that a direction key or D-pad button makes.
int navigate(Settings& s, LauncherState& st, int move, int direction) {
    if (move > 0) st.row = next_row(st.row);
    if (move < 0) st.row = previous_row(st.row);
    if (direction != 0 && st.row != ROW_PLAY && st.row != ROW_QUIT) return launcher_change(s, st, st.row, direction);
    return 0;
}

int key_down(Settings& s, LauncherState& st, const SDL_KeyboardEvent& key) {
    if (key.key == SDLK_RETURN && (key.mod & SDL_KMOD_ALT)) {
        if (!key.repeat) {
            s.fullscreen = !s.fullscreen;
            host_set_fullscreen(s.fullscreen);
        }
        return 0;
    }
    switch (key.key) {
    case SDLK_ESCAPE: return -1;
    case SDLK_Q: return (key.mod & SDL_KMOD_CTRL) ? -1 : 0;
    case SDLK_RETURN:
    case SDLK_SPACE:
    case SDLK_KP_ENTER: return launcher_change(s, st, st.row, 0);
    case SDLK_DOWN:
    case SDLK_TAB: return navigate(s, st, 1, 0);
    case SDLK_UP: return navigate(s, st, -1, 0);
    case SDLK_RIGHT: return navigate(s, st, 0, 1);
    case SDLK_LEFT: return navigate(s, st, 0, -1);
    default: return 0;
    }
}

int pad_button(Settings& s, LauncherState& st, uint8_t button) {
    switch (button) {
    case SDL_GAMEPAD_BUTTON_SOUTH:
    case SDL_GAMEPAD_BUTTON_START: return launcher_change(s, st, st.row, 0);
    case SDL_GAMEPAD_BUTTON_EAST: return -1;
    case SDL_GAMEPAD_BUTTON_DPAD_UP: return navigate(s, st, -1, 0);
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN: return navigate(s, st, 1, 0);
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT: return navigate(s, st, 0, -1);
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: return navigate(s, st, 0, 1);
    default: return 0;
    }
}

// The paragraph's words in lines of at most `chars` characters, each line taking as many words
// as fit; a word longer than a whole line is cut where the line ends.
std::vector<std::string> wrap_words(const std::string& paragraph, size_t chars) {
    std::vector<std::string> wrapped;
    std::string current;
    size_t at = 0;
    while (at < paragraph.size()) {
        size_t end = paragraph.find(' ', at);
        if (end == std::string::npos) end = paragraph.size();
        std::string word = paragraph.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!current.empty() && current.size() + 1 + word.size() <= chars) {
            current += " " + word;
            continue;
        }
        if (!current.empty()) wrapped.push_back(current);
        while (word.size() > chars) {
            wrapped.push_back(word.substr(0, chars));
            word.erase(0, chars);
        }
        current = word;
    }
    if (!current.empty()) wrapped.push_back(current);
    return wrapped;
}

// The status in lines of `chars`, at most LAUNCHER_STATUS_LINES: a longer one keeps its first
// lines and its end, which the last line shows after "...".
std::vector<std::string> bounded_status(const std::string& status, size_t chars) {
    if (status.size() <= chars) return {status};
    std::vector<std::string> lines = wrap_words(status, chars);
    const size_t most = LAUNCHER_STATUS_LINES;
    if (lines.size() <= most) return lines;
    lines.resize(most - 1);
    // The lines kept hold the status's characters in order, less spaces: the rest follows them.
    size_t at = 0;
    for (const std::string& line : lines) {
        for (const char c : line) {
            if (c == ' ') continue;
            while (at < status.size() && status[at] == ' ') ++at;
            ++at;  // c itself
        }
    }
    while (at < status.size() && status[at] == ' ') ++at;
    lines.push_back(ellipsize_left(status.substr(at), chars));
    return lines;
}

// ---- Drawing.

void colour(SDL_Renderer* r, uint8_t red, uint8_t green, uint8_t blue) {
    SDL_SetRenderDrawColor(r, red, green, blue, 255);
}

void text(SDL_Renderer* r, float x, float y, const std::string& t) { SDL_RenderDebugText(r, x, y, t.c_str()); }

void fill(SDL_Renderer* r, const LauncherRect& area) {
    const SDL_FRect rect{area.x, area.y, area.w, area.h};
    SDL_RenderFillRect(r, &rect);
}

void draw(const Settings& s, const LauncherState& st, SDL_Renderer* r, int w, int h) {
    const float sc = st.scale;

    SDL_SetRenderScale(r, 1.0f, 1.0f);
    colour(r, 12, 16, 28);
    SDL_RenderClear(r);

    SDL_SetRenderScale(r, 3.0f * sc, 3.0f * sc);
    colour(r, 255, 196, 64);
    text(r, 16.0f / 3.0f, 4.0f, "KESTRUN");

    SDL_SetRenderScale(r, sc, sc);
    colour(r, 200, 200, 210);
    text(r, 224, 16, "Halverin, 1990");
    colour(r, 130, 140, 160);
    text(r, 224, 28, "Kestrun port " KN_VERSION " for present-day desktops");

    for (int row = 0; row < LAUNCHER_ROWS; ++row) {
        const float y = row_y(row);
        const bool selected = row == st.row;
        if (selected) {
            colour(r, 40, 56, 96);
            fill(r, launcher_highlight(row, w, sc));
        }
        if (row >= ROW_PLAY) {
            if (selected) colour(r, 255, 230, 120);
            else if (row == ROW_PLAY && !launcher_can_start(s)) colour(r, 220, 110, 110);
            else colour(r, 220, 220, 220);
            text(r, 16, y, row == ROW_PLAY ? "> Play" : "  Quit");
            continue;
        }
        if (selected) colour(r, 255, 230, 120);
        else colour(r, 170, 180, 200);
        text(r, 16, y, ROWS[row].label);
        colour(r, 240, 240, 245);
        text(r, 176, y, launcher_value_shown(s, row, w, sc));
    }

    const LauncherStatus status = launcher_status(st, SDL_GetTicksNS());
    colour(r, status.red, status.green, status.blue);
    const LauncherBottom bottom = launcher_bottom(status.text, st.row, w, h, sc);
    for (size_t line = 0; line < bottom.status.size(); ++line) {
        text(r, 16, bottom.status_y + 11.0f * static_cast<float>(line), bottom.status[line]);
    }

    colour(r, 60, 70, 100);
    fill(r, {16.0f, bottom.separator_y, bottom.separator_w, 1.0f});
    colour(r, 190, 196, 210);
    for (size_t line = 0; line < bottom.help.size(); ++line) {
        if (!bottom.help[line].empty()) text(r, 16, bottom.help_y + 11.0f * static_cast<float>(line), bottom.help[line]);
    }
    colour(r, 120, 130, 150);
    text(r, 16, bottom.footer_y, "Up/Down choose  Left/Right change  Enter select  Esc quit");
    SDL_SetRenderScale(r, 1.0f, 1.0f);
}

// The first frame of the run goes to KN_SNAPSHOT_DIR/launcher.bmp when the variable is set.
void snapshot(SDL_Renderer* r) {
    if (g_snapshot_taken) return;
    g_snapshot_taken = true;
    const char* dir = SDL_getenv("KN_SNAPSHOT_DIR");
    if (!dir || !*dir) return;
    SDL_Surface* pixels = SDL_RenderReadPixels(r, nullptr);
    if (!pixels) return;
    const std::string path = std::string(dir) + "/launcher.bmp";
    SDL_SaveBMP(pixels, path.c_str());
    SDL_DestroySurface(pixels);
}

// The window's least size while the launcher runs, and the one it had before.
struct WindowMinimum {
    int width = 0;
    int height = 0;
};

// Port: the window kept the size the game asked for (320 x 240 at scale 1) and had no least size,
// so in a window smaller than the layout's design space the lower rows, the status line, the help
// lines and the footer were drawn past its edges. While the launcher runs, the window is at least
// that space at scale 1, grown (and centred again) when it is smaller; the window's own least
// size comes back when the launcher ends, so the game's window takes the size its scale asks for.
WindowMinimum hold_layout_size(SDL_Window* window) {
    WindowMinimum before;
    SDL_GetWindowMinimumSize(window, &before.width, &before.height);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_SetWindowMinimumSize(window, std::max(before.width, LAUNCHER_LAYOUT_W),
                             std::max(before.height, LAUNCHER_LAYOUT_H));
    // The first frame is drawn at the size the window now has, centred again when it grew.
    host_window_resized(!host_fullscreen() && (w < LAUNCHER_LAYOUT_W || h < LAUNCHER_LAYOUT_H), 12, 16, 28);
    return before;
}

// The dialogs opened by this run of the launcher that have not answered.
int dialogs_of_this_run() {
    DialogBox& box = dialog_box();
    std::lock_guard<std::mutex> lock(box.mutex);
    return box.open - box.dropped;
}

// Port: a folder dialog still open when the launcher ended (Esc, Play, a termination request)
// stayed on the screen, and its answer went nowhere. A dialog that is a program SDL started
// (zenity, where the desktop offers no dialog of its own) is ended with the launcher, and its
// answer awaited; a dialog program asked for a moment ago is given a moment to appear. The
// desktop portal's dialog gives the program no way to close it: it stays until the player answers
// it. Whatever such a dialog answers later is dropped, as is an answer not taken yet.
void close_dialogs() {
    const uint64_t start = SDL_GetTicksNS();
    bool ended = false;
    while (dialogs_of_this_run() > 0) {
        ended = host_end_child_programs(DIALOG_PROGRAM, DIALOG_ARGUMENT) > 0 || ended;
        if (SDL_GetTicksNS() - start >= (ended ? DIALOG_ANSWER_NS : DIALOG_APPEAR_NS)) break;
        SDL_DelayNS(5000000);
    }
    DialogBox& box = dialog_box();
    std::lock_guard<std::mutex> lock(box.mutex);
    box.dropped = box.open;
    box.folder_pending = false;
    box.failed = false;
}

int end_run(LauncherState& st, SDL_Window* window, SDL_Renderer* r, const WindowMinimum& before, int result) {
    close_dialogs();
    if (st.pad) SDL_CloseGamepad(st.pad);
    st.pad = nullptr;
    SDL_SetRenderScale(r, 1.0f, 1.0f);
    SDL_SetWindowMinimumSize(window, before.width, before.height);
    return result;
}

}  // namespace

// ---- Rows and their settings.

const char* launcher_preset(const Settings& s) {
    if (s.hires_view && s.smooth_motion && s.far_view && s.debris && s.widescreen == Wide::Cockpit)
        return "Enhanced";
    if (!s.hires_view && !s.smooth_motion && !s.far_view && !s.debris && s.widescreen == Wide::Off)
        return "Original";
    return "Custom";
}

std::string launcher_value(const Settings& s, int row) {
    auto pick = [](bool on, const char* yes, const char* no) { return std::string(on ? yes : no); };
    switch (row) {
    case 0: return s.game_dir.empty() ? "Game: " + default_folder() : s.game_dir;
    case 1:
        switch (s.video) {
        case Video::Ega: return "EGA (16 colours)";
        case Video::Tandy: return "Tandy (16 colours)";
        case Video::Cga: return "CGA (4 colours)";
        case Video::Hercules: return "Hercules (monochrome)";
        default: return "VGA (256 colours)";
        }
    case 2: return launcher_preset(s);
    case 3: return pick(s.hires_view, "High resolution", "Original (320 x 200)");
    case 4: return pick(s.smooth_motion, "Smooth (60 fps)", "Original (the game's frames)");
    case 5: return pick(s.far_view, "Extended", "Original (3 x 3 cells)");
    case 6: return pick(s.debris, "On", "Off (original)");
    case 7:
        if (s.widescreen == Wide::Cockpit) return "Wide cockpit";
        if (s.widescreen == Wide::World) return "Extended world";
        return "Off (4:3 with borders)";
    case 8: return pick(s.aspect == Aspect::Square, "Square pixels (16:10)", "4:3 (VGA monitor)");
    case 9:
        if (s.filter == Filter::Crt) return "CRT scanlines";
        if (s.filter == Filter::Smooth) return "Smooth";
        if (s.filter == Filter::Nearest) return "Nearest";
        return "Sharp pixels";
    case 10: return pick(s.fullscreen, "Full screen", "Window");
    case 11: {
        // Port: AdLib was shown as chosen whatever the folder held; like Auto, it now tells when
        // the folder has no ADLIB.COM, or one that does not load.
        const bool bad_driver = g_adlib_found && g_game_ok && !g_adlib_ok;
        if (s.sound == Sound::Speaker) return "PC speaker";
        if (s.sound == Sound::Adlib) {
            if (!g_adlib_found) return "AdLib (no ADLIB.COM in this folder)";
            return pick(bad_driver, "AdLib (ADLIB.COM does not load)", "AdLib");
        }
        if (bad_driver) return "Auto (ADLIB.COM does not load)";
        return pick(g_adlib_found, "Auto (AdLib)", "Auto (PC speaker: no ADLIB.COM)");
    }
    case 12: return pick(s.effects == Effects::Adlib, "AdLib (FM instruments)", "PC speaker (original)");
    case 13: return pick(s.hills_stop_bullets, "On (a change to the game)", "Off (original)");
    case 14: return pick(s.launcher, "Show at start", "Skip next time");
    default: return "";
    }
}

int launcher_change(Settings& s, LauncherState& st, int row, int direction) {
    const int d = direction == 0 ? 1 : direction;  // an activation steps forward
    switch (row) {
    case 0:
        if (direction == 0) open_folder_dialog(s);
        return 0;
    case 1: s.video = static_cast<Video>(step(static_cast<int32_t>(s.video), d, 5)); return 0;
    case 2:
        if (std::string(launcher_preset(s)) == "Enhanced") {
            s.hires_view = s.smooth_motion = s.far_view = s.debris = s.hills_stop_bullets = false;
            s.widescreen = Wide::Off;
        } else {
            s.hires_view = s.smooth_motion = s.far_view = s.debris = true;
            s.widescreen = Wide::Cockpit;
        }
        return 0;
    case 3: s.hires_view = !s.hires_view; return 0;
    case 4: s.smooth_motion = !s.smooth_motion; return 0;
    case 5: s.far_view = !s.far_view; return 0;
    case 6: s.debris = !s.debris; return 0;
    case 7: s.widescreen = static_cast<Wide>(step(static_cast<int32_t>(s.widescreen), d, 3)); return 0;
    case 8: s.aspect = s.aspect == Aspect::FourThree ? Aspect::Square : Aspect::FourThree; return 0;
    case 9: s.filter = static_cast<Filter>(step(static_cast<int32_t>(s.filter), d, 4)); return 0;
    case 10:
        s.fullscreen = !s.fullscreen;
        host_set_fullscreen(s.fullscreen);
        return 0;
    case 11: s.sound = static_cast<Sound>(step(static_cast<int32_t>(s.sound), d, 3)); return 0;
    case 12: s.effects = s.effects == Effects::Adlib ? Effects::Speaker : Effects::Adlib; return 0;
    case 13: s.hills_stop_bullets = !s.hills_stop_bullets; return 0;
    case 14: s.launcher = !s.launcher; return 0;
    case ROW_PLAY: {
        launcher_refresh_folder(game_dir_of(s).string());
        if (!g_game_ok) {
            st.row = ROW_GAME_FOLDER;
            st.error = g_folder_status.empty() ? "Choose the folder with KN.EXE first." : g_folder_status;
            st.error_until = SDL_GetTicksNS() + ERROR_SHOWN_NS;
            return 0;
        }
        // Port: Play left the launcher for a music device whose driver the start-up then refused,
        // ending the program; the launcher now stays, on the Music row, saying why.
        const std::string music = launcher_music_problem(s);
        if (music.empty()) return 1;
        st.row = ROW_MUSIC;
        st.error = music;
        st.error_until = SDL_GetTicksNS() + ERROR_SHOWN_NS;
        return 0;
    }
    case ROW_QUIT: return -1;
    default: return 0;
    }
}

// ---- The game folder.

bool launcher_check_game_dir(const std::string& folder, std::string& message) {
    const fs::path exe = find_game_file(folder, "KN.EXE");
    if (exe.empty()) {
        // Port: "No KN.EXE in this folder." stood also for a folder that does not exist, for a
        // path that is a file and for a folder that cannot be listed; they are told apart now,
        // as the start-up tells them apart.
        int error = 0;
        switch (folder_kind(folder, &error)) {
        case FolderKind::Missing: message = "This folder does not exist."; break;
        case FolderKind::NotAFolder: message = "This is a file, not a folder."; break;
        case FolderKind::Unreadable:
            message = std::string("This folder cannot be read: ") + host_file_reason(error, false) + ".";
            break;
        case FolderKind::Folder: message = "No KN.EXE in this folder."; break;
        }
        return false;
    }
    ExeInfo info;
    return mem_load_exe(exe.string(), info, message);
}

void launcher_refresh_folder(const std::string& folder) {
    // A folder that failed is examined again, so that the game files put into it while the
    // launcher is open are found by the next Play or choice of the same folder.
    g_default_known = false;
    if (!folder.empty() && folder == g_examined_folder && g_game_ok) return;
    g_examined_folder = folder;
    g_folder_status.clear();
    const fs::path driver = find_game_file(folder, "ADLIB.COM");
    g_adlib_found = !driver.empty();
    g_game_ok = launcher_check_game_dir(folder, g_folder_status);
    // The driver is loaded as the start-up loads it (after KN.EXE); the start-up loads both again.
    g_adlib_status.clear();
    g_adlib_ok = g_game_ok && g_adlib_found && adlib_load(driver.string(), g_adlib_status);
}

std::string launcher_music_problem(const Settings& s) {
    if (s.sound == Sound::Speaker) return "";
    if (s.sound == Sound::Adlib && !g_adlib_found)
        return "Music is AdLib, but the folder has no ADLIB.COM: choose Auto or PC speaker.";
    // A driver that does not load stops AdLib and Auto alike: the loader's reason, then the way on.
    if (g_adlib_found && g_game_ok && !g_adlib_ok) return g_adlib_status + ". Choose PC speaker.";
    return "";
}

bool launcher_can_start(const Settings& s) { return g_game_ok && launcher_music_problem(s).empty(); }

LauncherFolder launcher_folder() {
    return {g_examined_folder, g_game_ok, g_adlib_found, g_folder_status, g_adlib_ok, g_adlib_status};
}

void launcher_folder_chosen(void*, const char* const* filelist, int) {
    // SDL's error text belongs to the thread that set it: read here, where the dialog answers.
    const std::string reason = filelist ? std::string() : std::string(SDL_GetError());
    DialogBox& box = dialog_box();
    std::lock_guard<std::mutex> lock(box.mutex);
    if (box.open > 0) --box.open;
    if (box.dropped > 0) {
        // A dialog of a launcher that has ended: nobody waits for its answer.
        --box.dropped;
        return;
    }
    if (!filelist) {
        // Port: a dialog that failed delivered nothing, so where the platform has no folder
        // dialog Enter on the game folder did nothing at all; its reason now waits for the status
        // line, with the way to name the folder without a dialog.
        box.failed = true;
        box.reason = reason;
        return;
    }
    // Port: only a missing first entry counted as a cancel; a cancelled dialog may also answer
    // with an empty one (zenity's Cancel does), which was taken as the default folder. Neither
    // names a folder: both deliver nothing.
    if (!filelist[0] || !*filelist[0]) return;
    box.chosen_folder = filelist[0];
    box.folder_pending = true;
}

int launcher_dialogs_open() {
    DialogBox& box = dialog_box();
    std::lock_guard<std::mutex> lock(box.mutex);
    return box.open;
}


LauncherStatus launcher_status(const LauncherState& st, uint64_t now_ns) {
    if (!st.error.empty() && now_ns < st.error_until) return {st.error, 255, 120, 100};
    if (g_game_ok) return {"Game found: " + ellipsize_left(g_examined_folder, 60), 120, 220, 140};
    return {g_folder_status.empty() ? std::string("Choose the game folder.") : g_folder_status, 255, 150, 110};
}

namespace {

// What the status line says for a folder dialog that failed with SDL's error text `reason`: that
// the system has no dialog program, or that the dialog failed and why; with the way on.
std::string dialog_failure(const std::string& reason) {
    // SDL's words where it found no dialog to show: neither the desktop's portal nor a dialog
    // program (its text then names the hint that chooses one), or none built for the platform.
    // Port: the status line gave SDL's text, written for developers, for every failure, and said
    // there was no dialog also where one ran and failed; the player is now told which it was.
    for (const char* none : {"File dialog driver unsupported", "SDL not built with dialog support",
                             "That operation is not supported"}) {
        if (reason.starts_with(none)) {
            return "No folder dialog program on this system: install one (such as zenity), or start with "
                   "--game-dir DIR";
        }
    }
    // A dialog program that ran and ended with an error: SDL says it could not run, with its code.
    std::string why = reason;
    const std::string ended = std::string("Could not run ") + DIALOG_PROGRAM + ": exit code ";
    if (why.starts_with(ended)) why = std::string(DIALOG_PROGRAM) + " ended with code " + why.substr(ended.size());
    return "The folder dialog failed" + (why.empty() ? std::string() : " (" + why + ")") +
           ": try again, or start with --game-dir DIR";
}

}  // namespace

void launcher_take_chosen_folder(Settings& s, LauncherState& st) {
    DialogBox& box = dialog_box();
    std::lock_guard<std::mutex> lock(box.mutex);
    if (box.failed) {
        box.failed = false;
        st.error = dialog_failure(box.reason);
        st.error_until = SDL_GetTicksNS() + DIALOG_ERROR_SHOWN_NS;
    }
    if (!box.folder_pending) return;
    box.folder_pending = false;
    // The default folder itself is stored as "the default", so the settings keep following it.
    s.game_dir = box.chosen_folder == default_game_dir().string() ? std::string() : box.chosen_folder;
    launcher_refresh_folder(game_dir_of(s).string());
    if (g_game_ok) st.row = ROW_PLAY;
}

std::string ellipsize_left(const std::string& t, size_t n) {
    if (t.size() <= n) return t;
    // Port: n was at least 10 wherever the text was shortened; in a window narrower than the
    // layout the status's room falls to a character or two, where "..." alone does not fit and the
    // count of characters kept went below zero. The dots are then cut to the room.
    if (n <= 3) return std::string(n, '.');
    return "..." + t.substr(t.size() - (n - 3));
}

// ---- Layout.

// Port: the design space was 624 x 384 units, which holds one status line and three help lines
// below the rows; with a status of three lines and the four lines that the longer help texts take
// in 624 units, the footer fell below the window's edge. The space is now that worst case's
// height, 405 units, for the scale as for the window's least size.
float launcher_scale(int w, int h) {
    const float fit = std::min(static_cast<float>(w) / DESIGN_W, static_cast<float>(h) / DESIGN_H);
    return std::max(1.0f, std::floor(fit * 2.0f) * 0.5f);
}

int launcher_value_chars(int w, float s) {
    const float room = (static_cast<float>(w) / s - 176.0f - 16.0f) * 0.125f;
    return std::max(10, static_cast<int>(room));
}

std::string launcher_value_shown(const Settings& s, int row, int w, float scale) {
    if (row < 0 || row >= ROW_PLAY) return "";
    const size_t n = static_cast<size_t>(launcher_value_chars(w, scale));
    if (row == ROW_GAME_FOLDER) return ellipsize_left(launcher_value(s, row), n);
    // Port: a setting's value was shortened to the n characters of the value column and then put
    // between "< " and " >", four more, so a long value ran past the right margin and its closing
    // " >" was cut at the window's edge; the value now leaves room for the brackets.
    return "< " + ellipsize_left(launcher_value(s, row), n - 4) + " >";
}

size_t launcher_help_chars(int w, float s) {
    const float room = (static_cast<float>(w) / s - 32.0f) * 0.125f;
    return room < 1.0f ? 1 : static_cast<size_t>(room);
}

std::vector<std::string> launcher_help_lines(int row, size_t chars) {
    const RowText& help = ROWS[row >= 0 && row < LAUNCHER_ROWS ? row : ROW_PLAY];
    std::vector<std::string> lines;
    bool fit = true;
    for (const char* line : help.help) {
        if (!*line) continue;
        lines.emplace_back(line);
        fit = fit && lines.back().size() <= chars;
    }
    if (fit) return lines;
    // Port: the help lines were drawn as written, past the window's right edge where they are
    // longer than it is wide; they are then wrapped as one paragraph at the spaces between words.
    std::string paragraph;
    for (const std::string& line : lines) paragraph += (paragraph.empty() ? "" : " ") + line;
    return wrap_words(paragraph, chars);
}

LauncherBottom launcher_bottom(const std::string& status, int row, int w, int h, float s) {
    // Port: the status line was one line at y 303, cut at the window's right edge where it is
    // longer than the window is wide, and the footer stood at the window's bottom whatever lay
    // above it. The status now wraps as the help lines do, pushing the separator and the help
    // lines down, and the footer stays below the last help line where the window is too short
    // for both (then below the window's edge). A status of more than three lines keeps its first
    // two and its end, so that the design space (at least the window's size while the launcher
    // runs) holds it with the longest help text and the footer.
    constexpr float LINE = 11.0f;  // from one line's top to the next
    const size_t chars = launcher_help_chars(w, s);
    LauncherBottom b;
    b.status = bounded_status(status, chars);
    const float status_lines = static_cast<float>(std::max<size_t>(b.status.size(), 1));
    b.status_y = 303.0f;
    b.separator_y = b.status_y + LINE * status_lines + 1.0f;
    b.separator_w = std::max(0.0f, static_cast<float>(w) / s - 32.0f);
    b.help = launcher_help_lines(row, chars);
    b.help_y = b.separator_y + 10.0f;
    const float help_lines = static_cast<float>(std::max<size_t>(b.help.size(), 1));
    b.footer_y = std::max(static_cast<float>(h) / s - 14.0f, b.help_y + LINE * help_lines);
    return b;
}

// Port: the highlight and the separator were as wide as the window less their margins, a negative
// width in a window narrower than the margins, which a renderer may draw leftwards from the
// rectangle's corner; they are no narrower than nothing now.
LauncherRect launcher_highlight(int row, int w, float s) {
    return {8.0f, row_y(row) - 3.0f, std::max(0.0f, static_cast<float>(w) / s - 16.0f), 13.0f};
}

int launcher_row_at(float y) {
    for (int row = 0; row < LAUNCHER_ROWS; ++row) {
        const float top = row_y(row) - 3.0f;
        if (y >= top && y < top + 13.0f) return row;
    }
    return -1;
}

// ---- Events and the loop.

int launcher_event(Settings& s, LauncherState& st, const SDL_Event& e) {
    switch (e.type) {
    case SDL_EVENT_QUIT: return -1;
    case SDL_EVENT_KEY_DOWN: return key_down(s, st, e.key);
    case SDL_EVENT_MOUSE_MOTION: {
        if (st.scale <= 0.0f) return 0;  // no layout drawn yet: no row is under the pointer
        const int row = launcher_row_at(pointer_y(st, e.motion.x, e.motion.y));
        if (row >= 0) st.row = row;
        return 0;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
        if (st.scale <= 0.0f) return 0;
        const int row = launcher_row_at(pointer_y(st, e.button.x, e.button.y));
        if (row < 0) return 0;
        st.row = row;
        return launcher_change(s, st, row, e.button.button == SDL_BUTTON_RIGHT ? -1 : 0);
    }
    case SDL_EVENT_GAMEPAD_ADDED:
        if (!st.pad) st.pad = SDL_OpenGamepad(e.gdevice.which);
        return 0;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: return pad_button(s, st, e.gbutton.button);
    default: return 0;
    }
}

bool launcher_run(Settings& s) {
    SDL_Window* window = host_window();
    SDL_Renderer* renderer = host_renderer();
    if (!window || !renderer) return true;
    // The host's renderer already waits for the display's refresh as its clock allows.
    SDL_SetRenderLogicalPresentation(renderer, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);

    const WindowMinimum before = hold_layout_size(window);

    LauncherState st;
    launcher_refresh_folder(game_dir_of(s).string());
    st.row = g_game_ok ? ROW_PLAY : ROW_GAME_FOLDER;
    for (;;) {
        const uint64_t frame_start = host_now_ns();
        launcher_take_chosen_folder(s, st);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            const int result = launcher_event(s, st, e);
            if (result != 0) return end_run(st, window, renderer, before, result) > 0;
        }
        int w = 0;
        int h = 0;
        SDL_GetRenderOutputSize(renderer, &w, &h);
        st.scale = launcher_scale(w, h);
        draw(s, st, renderer, w, h);
        snapshot(renderer);
        SDL_RenderPresent(renderer);
        const uint64_t spent = host_now_ns() - frame_start;
        if (spent < FRAME_NS) host_sleep_ns(FRAME_NS - spent);
    }
}

}  // namespace kn
