// The controller's mapping: the controls and actions tables, the defaults and controller.ini.
#include "host/controls.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/file_write.h"
#include "host/prefs.h"

namespace kn {

namespace {

// Converts between the text of controller.ini and a ControllerMap. A control's row number here is
// also its slot in ControllerMap::action, and that slot holds a row number of the actions table,
// or -1. The file holds ids instead, so apply_line looks them up on the way in and controls_text
// writes them on the way out. Loading sets the defaults first, then lets each usable line override
// one setting; saving builds the whole text before handing it on. Rows here and in DEFAULT_ACTIONS
// must keep the same order.
constexpr ControlDef CONTROLS[CONTROL_COUNT] = {
    {"A", "a"},
    {"B", "b"},
    {"X", "x"},
    {"Y", "y"},
    {"Left bumper (LB)", "lb"},
    {"Right bumper (RB)", "rb"},
    {"Left trigger (LT)", "lt"},
    {"Right trigger (RT)", "rt"},
    {"View / Back", "back"},
    {"Menu / Start", "start"},
    {"Left stick click", "left_stick_click"},
    {"Right stick click", "right_stick_click"},
    {"D-pad up", "dpad_up"},
    {"D-pad down", "dpad_down"},
    {"D-pad left", "dpad_left"},
    {"D-pad right", "dpad_right"},
    {"Left stick up", "left_stick_up"},
    {"Left stick down", "left_stick_down"},
    {"Left stick left", "left_stick_left"},
    {"Left stick right", "left_stick_right"},
    {"Right stick up", "right_stick_up"},
    {"Right stick down", "right_stick_down"},
    {"Right stick left", "right_stick_left"},
    {"Right stick right", "right_stick_right"},
};

// A mapping holds row numbers of this table while the file holds ids, so rows can move without
// changing what a saved file means, but a renamed id makes old lines read as none. Ids must be
// unique because the search stops at the first match; scancodes need not be, as n and key_n show.
constexpr ActionDef ACTIONS[ACTION_COUNT] = {
    {"up", "Move", "Up: throttle up (pilot), aim up (guns), menus", SDL_SCANCODE_UP, 0},
    {"down", "Move", "Down: throttle down (pilot), aim down (guns), menus", SDL_SCANCODE_DOWN, 0},
    {"left", "Move", "Left: steer left (pilot), aim left (guns), menus", SDL_SCANCODE_LEFT, 0},
    {"right", "Move", "Right: steer right (pilot), aim right (guns), menus", SDL_SCANCODE_RIGHT, 0},
    {"enter", "Weapons", "Enter: fire (guns), slow down (pilot), select", SDL_SCANCODE_RETURN, 0},
    {"f10", "Weapons", "F10: crew, open fire / cease fire", SDL_SCANCODE_F10, 0},
    {"f9", "Weapons", "F9: identify target", SDL_SCANCODE_F9, 0},
    {"x", "Stations", "X: pilot, look ahead", SDL_SCANCODE_X, 0},
    {"z", "Stations", "Z: pilot, look left", SDL_SCANCODE_Z, 0},
    {"c", "Stations", "C: pilot, look right", SDL_SCANCODE_C, 0},
    {"v", "Stations", "V: bow gun", SDL_SCANCODE_V, 0},
    {"n", "Stations", "N: midship gun", SDL_SCANCODE_N, 0},
    {"b", "Stations", "B: stern gun", SDL_SCANCODE_B, 0},
    {"comma", "Stations", ", : chase view", SDL_SCANCODE_COMMA, 0},
    {"m", "Stations", "M: map", SDL_SCANCODE_M, 0},
    {"slash", "Stations", "/ : damage report", SDL_SCANCODE_SLASH, 0},
    {"period", "Stations", ". : mission assignment", SDL_SCANCODE_PERIOD, 0},
    {"f1", "Crew", "F1: main switch (pilot), panel switch (guns)", SDL_SCANCODE_F1, 0},
    {"f2", "Crew", "F2: engines (pilot), panel switch (guns)", SDL_SCANCODE_F2, 0},
    {"f3", "Crew", "F3: panel switch", SDL_SCANCODE_F3, 0},
    {"f4", "Crew", "F4: pilot, reverse course", SDL_SCANCODE_F4, 0},
    {"f5", "Crew", "F5: pilot, branch left", SDL_SCANCODE_F5, 0},
    {"f6", "Crew", "F6: pilot, branch right", SDL_SCANCODE_F6, 0},
    {"f7", "Crew", "F7: pilot, slower", SDL_SCANCODE_F7, 0},
    {"f8", "Crew", "F8: pilot, faster", SDL_SCANCODE_F8, 0},
    {"space", "Game", "Space: continue (screens and menus)", SDL_SCANCODE_SPACE, 0},
    {"esc", "Game", "Esc: pause", SDL_SCANCODE_ESCAPE, 0},
    {"backspace", "Game", "Backspace (hold): fast forward", SDL_SCANCODE_BACKSPACE, 0},
    {"plus", "Game", "+ : time compression", SDL_SCANCODE_EQUALS, 0},
    {"minus", "Game", "- : control rate", SDL_SCANCODE_MINUS, 0},
    {"tab", "Game", "Tab: return to base", SDL_SCANCODE_TAB, 0},
    {"d", "Game", "D: detail level", SDL_SCANCODE_D, 0},
    {"s", "Game", "S: sound on / off", SDL_SCANCODE_S, 0},
    {"ctrl_q", "Game", "Ctrl+Q: quit the game", SDL_SCANCODE_LCTRL, SDL_SCANCODE_Q},
    {"f11", "Game", "F11: enhanced / original picture", SDL_SCANCODE_F11, 0},
    {"f12", "Game", "F12: screenshot", SDL_SCANCODE_F12, 0},
    {"ctrl_h", "Game", "Ctrl+H: keyboard reference", SDL_SCANCODE_LCTRL, SDL_SCANCODE_H},
    {"ctrl_s", "Game", "Ctrl+S: quicksave", SDL_SCANCODE_LCTRL, SDL_SCANCODE_S},
    {"ctrl_l", "Game", "Ctrl+L: quickload", SDL_SCANCODE_LCTRL, SDL_SCANCODE_L},
    {"y", "Keys", "Y (answers)", SDL_SCANCODE_Y, 0},
    {"key_n", "Keys", "N (answers; the midship gun in a mission)", SDL_SCANCODE_N, 0},
    {"a", "Keys", "A", SDL_SCANCODE_A, 0},
    {"e", "Keys", "E", SDL_SCANCODE_E, 0},
    {"q", "Keys", "Q", SDL_SCANCODE_Q, 0},
    {"1", "Keys", "1", SDL_SCANCODE_1, 0},
    {"2", "Keys", "2", SDL_SCANCODE_2, 0},
    {"3", "Keys", "3", SDL_SCANCODE_3, 0},
};

// The default action of each control, by the action's id.
constexpr const char* DEFAULT_ACTIONS[CONTROL_COUNT] = {
    "enter", "space", "f10", "m",        // A, B, X, Y
    "z", "c", "plus", "backspace",        // bumpers, triggers
    "slash", "esc", "period", "x",        // View, Menu, stick clicks
    "up", "down", "left", "right",        // D-pad
    "up", "down", "left", "right",        // left stick
    "v", "b", "n", "comma",               // right stick
};

// Carriage return is in the set so that a line ending in CR LF, split at the LF, still gives the
// bare value.
bool is_trimmed_away(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The dead zone's value as the standard text-to-integer conversion reads it, clamped.
int32_t read_deadzone(const std::string& value) {
    // Port: atoi's result is undefined past the int range; this reading saturates instead, so a
    // huge value clamps to 90 and a huge negative one to 10.
    const long long v = std::strtoll(value.c_str(), nullptr, 10);
    // Text that does not start with a number converts to 0 and so ends up as 10, not as the
    // default 50; 150 becomes 90, and "50%" reads as 50.
    if (v < DEADZONE_MIN) return DEADZONE_MIN;
    if (v > DEADZONE_MAX) return DEADZONE_MAX;
    return static_cast<int32_t>(v);
}

// Changes at most one setting: "lb = z" gives control 4 the action 8. A line without "=" or with
// an unknown key leaves the map as it was, and a repeated key takes its last value.
void apply_line(const std::string& raw, ControllerMap& m) {
    const std::string line = controls_trim(raw);
    // Comment signs count only at the start of a line: "a = enter # fire" has the value "enter #
    // fire", which matches no action.
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = controls_trim(line.substr(0, eq));
    const std::string value = controls_trim(line.substr(eq + 1));
    if (key == "deadzone") {
        m.deadzone = read_deadzone(value);
        return;
    }
    for (int c = 0; c < CONTROL_COUNT; ++c) {
        if (key == CONTROLS[c].id) {
            // An id that matches no action also gives -1, so a misspelt value unmaps the control
            // instead of keeping its default.
            m.action[static_cast<size_t>(c)] = value == "none" ? -1 : action_index(value);
            return;
        }
    }
}

}  // namespace

const char* control_name(int i) { return i >= 0 && i < CONTROL_COUNT ? CONTROLS[i].name : "?"; }
const char* control_id(int i) { return i >= 0 && i < CONTROL_COUNT ? CONTROLS[i].id : "?"; }
int action_count() { return ACTION_COUNT; }
// There is no range check here, unlike in control_name and control_id, so a -1 taken from a
// mapping must be ruled out before the call.
const ActionDef& action(int i) { return ACTIONS[i]; }

int action_index(const std::string& id) {
    for (int i = 0; i < ACTION_COUNT; ++i) {
        if (id == ACTIONS[i].id) return i;
    }
    return -1;
}

// Looks the defaults up by id, so they follow the actions when rows move; an id absent from that
// table would leave its control at none without any error.
void controls_defaults(ControllerMap& m) {
    m.action = controls_none();
    for (int c = 0; c < CONTROL_COUNT; ++c) m.action[static_cast<size_t>(c)] = action_index(DEFAULT_ACTIONS[c]);
    m.deadzone = DEADZONE_DEFAULT;
}

std::string controls_trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_trimmed_away(text[begin])) ++begin;
    while (end > begin && is_trimmed_away(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Because the defaults go in first, a control the file does not mention keeps its default action,
// and a file with no usable line still returns true.
bool controls_load(const std::string& path, ControllerMap& m) {
    controls_defaults(m);
    // Only a regular file is read: a pipe would hold the program until something wrote to it.
    std::string text;
    if (!host_read_file(path.c_str(), text)) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; it then ends where the text does, and start moves one
        // past the size, which stops the loop.
        if (end == std::string::npos) end = text.size();
        apply_line(text.substr(start, end - start), m);
        start = end + 1;
    }
    return true;
}

std::string controls_text(const ControllerMap& m) {
    std::string t;
    t += "# Kestrun: the controller's mapping (edit with kestrun_controller). Each control presses one of\n";
    t += "# the game's keys; none = nothing. deadzone: percent of a stick's travel that presses a direction.\n";
    t += "\n";
    t += "deadzone = " + std::to_string(m.deadzone) + "\n";
    // Writes a line for every control, the unmapped ones included: loading starts from the
    // defaults, so a line left out would bring the default action back.
    for (int c = 0; c < CONTROL_COUNT; ++c) {
        const int32_t a = m.action[static_cast<size_t>(c)];
        // Negative values become "none"; any other must be a valid row of the actions table. With
        // the defaults the first line is "a = enter".
        t += std::string(CONTROLS[c].id) + " = " + (a < 0 ? "none" : ACTIONS[a].id) + "\n";
    }
    return t;
}

bool controls_save(const std::string& path, const ControllerMap& m, FileFailure* failure) {
    // Port: a file truncated and written in place is left cut when a write fails half-way, and
    // can be empty after a power cut; the text is written aside, flushed to the disk and renamed
    // over it, so the old mapping stays whole.
    const std::string text = controls_text(m);
    return host_write_file(path.c_str(), text.data(), text.size(), failure);
}

// Joins without adding a separator, so a folder has to come with its own at the end.
std::string controls_path() { return prefs_dir() + "controller.ini"; }

}  // namespace kn
