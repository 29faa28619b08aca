// The port's overlays, drawn over each finished picture with the renderer's 8 x 8 debug text: the
// F12 screenshot, the keyboard list of Ctrl+H with its quicksave buttons, the resume question,
// the note, and the high-resolution snapshots of KN_SNAPSHOT_DIR.
#include "enhanced/overlays.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "enhanced/enhanced.h"
#include "enhanced/module.h"
#include "enhanced/quicksave.h"
#include "host/host.h"
#include "host/settings.h"
#include "machine/memory.h"

namespace kn {

namespace {

constexpr uint64_t SHOW_NS = 3000000000ull;
constexpr uint64_t SNAPSHOT_NS = 2000000000ull;

struct Colour {
    uint8_t r, g, b, a;
};

// The keyboard list's rows: a row without a key (null) is a heading.
struct KeyRow {
    const char* key;
    const char* text;
};

constexpr KeyRow LEFT_ROWS[] = {
    {nullptr, "PILOT AND GUNS"},
    {"Arrows, keypad", "steer, throttle; aim the gun"},
    {"Enter", "fire; at the wheel: slow down"},
    {"F1", "pilot: main switch; gun: mount"},
    {"F2", "pilot: engines; gun: 2nd mount"},
    {"F3", "pilot: radar; gun: spotlight"},
    {"", "(a gun fires with both mounts on)"},
    {nullptr, "STATIONS"},
    {"X / Z / C", "pilot: look ahead / left / right"},
    {"V / N / B", "bow / midship / stern gun"},
    {",", "chase view (arrows: camera)"},
    {"M", "map"},
    {"/", "damage report"},
    {".", "mission assignment"},
};

constexpr KeyRow RIGHT_ROWS[] = {
    {nullptr, "ORDERS (when not at the wheel)"},
    {"F4", "pilot: reverse course"},
    {"F5 / F6", "pilot: branch left / right"},
    {"F7 / F8", "pilot: slower / faster"},
    {"F9", "identify target"},
    {"F10", "crew: open fire / cease fire"},
    {nullptr, "GAME"},
    {"+ / -", "time compression / control rate"},
    {"Backspace", "(held) fast forward"},
    {"Esc", "pause"},
    {"Tab", "return to base"},
    {"D", "detail level"},
    {"S / E", "sound / engine noise on, off"},
    {nullptr, "THIS PORT"},
    {"F11", "enhanced / original picture"},
    {"F12", "screenshot"},
    {"Alt+Enter", "full screen / window"},
    {"Ctrl+Q", "quit"},
    {"Ctrl+H", "this list (again: close it)"},
    {"Ctrl+S / L", "quicksave / quickload"},
};

constexpr Colour PANEL_OUTLINE{120, 140, 170, 255};
constexpr Colour TITLE{255, 220, 120, 255};
constexpr Colour HINT{140, 150, 170, 255};
constexpr Colour KEY{255, 235, 160, 255};
constexpr Colour TEXT{230, 232, 240, 255};
constexpr Colour HEADING{130, 190, 255, 255};
constexpr Colour WHITE{255, 255, 255, 255};

struct ButtonLook {
    Colour fill, outline, label;
};
constexpr ButtonLook ENABLED{{40, 70, 110, 255}, {150, 180, 230, 255}, {255, 255, 255, 255}};
constexpr ButtonLook DISABLED{{24, 30, 40, 255}, {70, 80, 95, 255}, {110, 115, 125, 255}};

void set_colour(SDL_Renderer* r, Colour c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a); }

void fill(SDL_Renderer* r, float x, float y, float w, float h, Colour c) {
    set_colour(r, c);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRect(r, &rect);
}

void outline(SDL_Renderer* r, float x, float y, float w, float h, Colour c) {
    set_colour(r, c);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderRect(r, &rect);
}

void text(SDL_Renderer* r, float x, float y, const std::string& s, Colour c) {
    set_colour(r, c);
    SDL_RenderDebugText(r, x, y, s.c_str());
}

// A button in panel units; its rectangle in render-output pixels (times the scale) is returned.
FloatRect button(SDL_Renderer* r, float x, float y, float w, const std::string& label, const ButtonLook& look,
                 float s) {
    constexpr float h = 22;
    fill(r, x, y, w, h, look.fill);
    outline(r, x, y, w, h, look.outline);
    text(r, x + 16, y + 7, label, look.label);
    return FloatRect{x * s, y * s, w * s, h * s};
}

// The panel's fit taken down to a whole number once it is at least 1.
float whole_from_one(float s) { return s >= 1 ? std::floor(s) : s; }

// Saves a surface as a BMP picture file written whole (made in memory, then written aside,
// flushed and renamed by the host). When that fails, `note` becomes `lead` and why: that the
// picture could not be made, or the file that failed and the host's reason.
bool save_surface(SDL_Surface* surface, const std::string& path, const std::string& lead, std::string& note) {
    FileFailure failure;
    switch (host_write_bmp(path.c_str(), surface, &failure)) {
    case BmpWrite::Written: return true;
    case BmpWrite::NotMade: note = lead + "the picture could not be made"; break;
    case BmpWrite::NotWritten: note = failure_note(lead, failure); break;
    }
    return false;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The snapshot folder and counter of KN_SNAPSHOT_DIR.
struct Snapshots {
    bool looked_up = false;
    bool have_dir = false;
    std::string dir;
    uint64_t last_attempt = 0;
    int32_t counter = 0;
};
Snapshots& snapshots() {
    static Snapshots state;
    return state;
}

// A note too wide for one line, in lines of at most `columns` characters (at least 4), broken at
// spaces (the spaces at a break dropped); a word longer than a whole line is cut where the line
// ends and goes on in the next. At most `rows` lines (at least 1): when the text needs more, the
// last one ends in "...".
std::vector<std::string> note_lines(const std::string& note, int columns, int rows) {
    const size_t most = static_cast<size_t>(std::max(columns, 4));
    const size_t lines_most = static_cast<size_t>(std::max(rows, 1));
    std::vector<std::string> lines;
    const auto skip_spaces = [&](size_t at) { return std::min(note.find_first_not_of(' ', at), note.size()); };
    const auto without_closing_spaces = [](std::string line) {
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    };
    size_t at = skip_spaces(0);
    while (at < note.size()) {
        const size_t rest = note.size() - at;
        if (rest <= most) {
            lines.push_back(note.substr(at));
            break;
        }
        if (lines.size() + 1 == lines_most) {
            lines.push_back(without_closing_spaces(note.substr(at, most - 3)) + "...");
            break;
        }
        // The last space that lets the line fit; a word longer than a whole line is cut.
        const size_t space = note.rfind(' ', at + most);
        if (space == std::string::npos || space <= at) {
            lines.push_back(note.substr(at, most));
            at += most;
        } else {
            lines.push_back(without_closing_spaces(note.substr(at, space - at)));
            at = space;
        }
        at = skip_spaces(at);
    }
    return lines;
}

}  // namespace

bool picture_file_save(const uint32_t* pixels, int width, int height, const std::string& path) {
    SDL_Surface* surface = SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_XRGB8888,
                                                 const_cast<uint32_t*>(pixels), width * 4);
    if (!surface) return false;
    const bool saved = host_write_bmp(path.c_str(), surface) == BmpWrite::Written;
    SDL_DestroySurface(surface);
    return saved;
}

std::string screenshot_dir() {
    // Port: without a preferences folder the request was dropped; the shots go to the working
    // folder instead, as the settings file does.
    return prefs_dir() + "Screenshots/";
}

std::string screenshot_name(const std::string& dir) {
    char name[32];
    for (int n = 1;; ++n) {
        std::snprintf(name, sizeof name, "shot_%04d", n);
        // Port: a number was taken as free when its .bmp was missing, so a shot whose read-back
        // failed had its other two files overwritten by the next; a number is free only when
        // none of the three files exists.
        const std::string base = dir + name;
        if (!exists(base + ".bmp") && !exists(base + "_original.bmp") && !exists(base + ".mem")) return name;
    }
}

void screenshot_save(SDL_Renderer* renderer, const uint32_t* pixels, int width, int height) {
    EnhancedModule& m = enhanced_module();
    if (!m.screenshot_requested) return;
    m.screenshot_requested = false;
    const std::string dir = screenshot_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string name = screenshot_name(dir);
    const std::string base = dir + name;
    // Port: the folder's error was ignored, and the note then gave the reason the picture's file
    // could not be opened in it ("not found" for a folder that could not be made); the note now
    // names the folder and says why it could not be made, as a folder that takes no new picture
    // is named, and nothing is written.
    if (ec) {
        FileFailure failure;
        failure.path = dir.substr(0, dir.size() - 1);  // without its closing separator
        failure.error = ec.default_error_condition().value();
        failure.of = FileFailure::Of::Folder;
        enhanced_on_note(failure_note("Screenshot " + name + " not saved: ", failure).c_str());
        return;
    }

    // The picture of this present, before the overlays are drawn.
    bool written = false;
    const std::string not_saved = "Screenshot " + name + " not saved: ";
    std::string note = not_saved + "the picture could not be read back";
    if (SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr)) {
        written = save_surface(shot, base + ".bmp", not_saved, note);
        SDL_DestroySurface(shot);
    }
    picture_file_save(pixels, width, height, base + "_original.bmp");
    host_write_file((base + ".mem").c_str(), mem, MEM_SIZE);

    // Port: the note and the title said "saved" before anything was written, and also when the
    // picture could not be read back or written; they now follow a written picture only, and a
    // picture not written has a note saying why (the file that failed and the host's reason).
    if (!written) {
        enhanced_on_note(note.c_str());
        return;
    }
    enhanced_on_note(("Screenshot saved: " + name).c_str());
    m.title_until = host_now_ns() + SHOW_NS;
    if (SDL_Window* window = host_window())
        SDL_SetWindowTitle(window, ("Kestrun - saved " + name + " in " + dir).c_str());
}

float keyboard_overlay_scale(int ow, int oh) {
    return whole_from_one(std::min(static_cast<float>(ow) / 824.0f, static_cast<float>(oh) / 358.0f));
}

float resume_prompt_scale(int ow, int oh, int length) {
    const int n = std::max(67, length);
    const float w = static_cast<float>(8 * n + 48);
    return whole_from_one(std::min(static_cast<float>(ow) / (w + 16), static_cast<float>(oh) / 142.0f));
}

int note_scale(int oh) { return std::max(1, oh / 400); }

void keyboard_overlay_draw(SDL_Renderer* renderer, int ow, int oh) {
    EnhancedModule& m = enhanced_module();
    if (!m.keyboard_overlay_shown) return;
    const float s = keyboard_overlay_scale(ow, oh);
    if (s <= 0) {
        // Port: an output with no room gave a scale of 0 and a division by it; nothing is drawn
        // and no button can be clicked.
        m.quicksave_button = m.quickload_button = FloatRect{};
        return;
    }
    SDL_SetRenderScale(renderer, s, s);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    const float px = std::floor((static_cast<float>(ow) / s - 808) / 2);
    const float py = std::floor((static_cast<float>(oh) / s - 342) / 2);
    fill(renderer, px, py, 808, 342, Colour{8, 12, 20, 225});
    outline(renderer, px, py, 808, 342, PANEL_OUTLINE);
    text(renderer, px + 16, py + 16, "KESTRUN - THE KEYBOARD", TITLE);
    text(renderer, px + 536, py + 16, "Paused. Ctrl+H: back to the game", HINT);

    auto rows = [&](const auto& table, float key_x, float text_x) {
        float y = py + 40;
        for (const KeyRow& row : table) {
            if (row.key) {
                text(renderer, key_x, y, row.key, KEY);
                text(renderer, text_x, y, row.text, TEXT);
            } else {
                text(renderer, key_x, y, row.text, HEADING);
            }
            y += 12;
        }
    };
    rows(LEFT_ROWS, px + 16, px + 136);
    rows(RIGHT_ROWS, px + 424, px + 544);

    const bool in_mission = quicksave_in_mission();
    const int left = quicksave_saves_left();
    const bool have = quicksave_have();
    const char* left_word = !in_mission ? "-" : left <= 0 ? "none" : left == 1 ? "one" : "two";
    char line[64];
    std::snprintf(line, sizeof line, "QUICKSAVE (%d per mission: %s left)", 2, left_word);
    text(renderer, px + 16, py + 286, line, HEADING);

    const std::string save_label = "Quicksave  Ctrl+S";
    std::string load_label = "Quickload  Ctrl+L";
    if (have) load_label += "   back to " + quicksave_time();
    auto width_of = [](const std::string& label) { return static_cast<float>((label.size() + 4) * 8); };
    m.quicksave_button = button(renderer, px + 16, py + 298, width_of(save_label), save_label,
                                in_mission && left > 0 ? ENABLED : DISABLED, s);
    m.quickload_button = button(renderer, px + 424, py + 298, width_of(load_label), load_label,
                                in_mission && have ? ENABLED : DISABLED, s);
    SDL_SetRenderScale(renderer, 1, 1);
}

void resume_prompt_draw(SDL_Renderer* renderer, int ow, int oh) {
    EnhancedModule& m = enhanced_module();
    std::string description;
    if (!quicksave_prompt(description)) return;
    const int length = static_cast<int>(description.size());
    const float s = resume_prompt_scale(ow, oh, length);
    if (s <= 0) {
        // Port: as the keyboard list, a question with no room is not drawn.
        m.resume_button = m.not_now_button = FloatRect{};
        return;
    }
    const float w = static_cast<float>(8 * std::max(67, length) + 48);
    SDL_SetRenderScale(renderer, s, s);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    const float px = std::floor((static_cast<float>(ow) / s - w) / 2);
    const float py = std::floor((static_cast<float>(oh) / s - 126) / 2);
    fill(renderer, px, py, w, 126, Colour{8, 12, 20, 235});
    outline(renderer, px, py, w, 126, PANEL_OUTLINE);
    text(renderer, px + 24, py + 24, "RESUME YOUR QUICKSAVE?", TITLE);
    text(renderer, px + 24, py + 45, description, TEXT);
    m.resume_button = button(renderer, px + 24, py + 66, 136, "Resume  Enter", ENABLED, s);
    m.not_now_button = button(renderer, px + 200, py + 66, 128, "Not now  Esc", ENABLED, s);
    text(renderer, px + 24, py + 97.8f, "Not now: it is kept until you finish that mission or start another.", HINT);
    SDL_SetRenderScale(renderer, 1, 1);
}

void note_draw(SDL_Renderer* renderer, int ow, int oh) {
    const EnhancedModule& m = enhanced_module();
    if (m.note_until == 0 || host_now_ns() >= m.note_until) return;
    const float s = static_cast<float>(note_scale(oh));
    SDL_SetRenderScale(renderer, s, s);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    constexpr Colour BOX{0, 0, 0, 192};
    const float w = static_cast<float>(8 * std::strlen(m.note_text));
    const float x = static_cast<float>(ow) / s - w - 16;
    if (x >= 8) {
        fill(renderer, x, 8, w + 8, 16, BOX);
        text(renderer, x + 4, 12, m.note_text, WHITE);
    } else {
        // Port: the note was drawn from the right edge only, so one wider than the window lost
        // its start ("Quicksaved ..., not written" cut away, the reason left); it now begins 8
        // from the left edge and goes on over lines of its own, one under another.
        const int columns = static_cast<int>(std::floor((static_cast<float>(ow) / s - 24) / 8));
        const int rows = static_cast<int>(std::floor((static_cast<float>(oh) / s - 8) / 16));
        float y = 8;
        for (const std::string& line : note_lines(m.note_text, columns, rows)) {
            fill(renderer, 8, y, static_cast<float>(8 * line.size() + 8), 16, BOX);
            text(renderer, 12, y + 4, line, WHITE);
            y += 16;
        }
    }
    SDL_SetRenderScale(renderer, 1, 1);
}

void hd_snapshot_save(SDL_Renderer* renderer) {
    Snapshots& snap = snapshots();
    if (!snap.looked_up) {
        snap.looked_up = true;
        if (const char* dir = std::getenv("KN_SNAPSHOT_DIR")) {
            snap.have_dir = true;
            snap.dir = dir;
        }
    }
    if (!snap.have_dir) return;
    const uint64_t now = host_now_ns();
    if (snap.counter > 0 && now - snap.last_attempt < SNAPSHOT_NS) return;
    snap.last_attempt = now;
    SDL_Surface* picture = SDL_RenderReadPixels(renderer, nullptr);
    if (!picture) return;
    char name[512];
    std::snprintf(name, sizeof name, "%s/hd%04d.bmp", snap.dir.c_str(), snap.counter);
    ++snap.counter;
    host_write_bmp(name, picture);
    SDL_DestroySurface(picture);
}

void hd_snapshot_set_dir(const char* dir) {
    Snapshots& snap = snapshots();
    snap = Snapshots{};
    snap.looked_up = true;
    snap.have_dir = dir != nullptr;
    snap.dir = dir ? dir : "";
}

}  // namespace kn
