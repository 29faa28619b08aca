// The game controller's mapping: its 24 controls, the 47 game actions they can press, the default
// mapping and the file controller.ini. Built into both the game and the controller-mapping tool;
// of the host it uses only the files written whole (host/file_write.h) and the preferences folder
// (host/prefs.h), built in with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kn {

struct FileFailure;  // host/file_write.h

inline constexpr int CONTROL_COUNT = 24;
inline constexpr int ACTION_COUNT = 47;
inline constexpr int DEADZONE_DEFAULT = 50;
inline constexpr int DEADZONE_MIN = 10;
inline constexpr int DEADZONE_MAX = 90;

// One control of the controller: the name shown to the player and its key in controller.ini.
struct ControlDef {
    const char* name;
    const char* id;
};

// One game action: its value in controller.ini, the heading the tool lists it under, the text the
// tool shows, and the SDL scancodes it presses (`key` first and released last; `key2` 0 for none).
struct ActionDef {
    const char* id;
    const char* group;
    const char* description;
    int32_t key;
    int32_t key2;
};

// Every control mapped to none.
constexpr std::array<int32_t, CONTROL_COUNT> controls_none() {
    std::array<int32_t, CONTROL_COUNT> a{};
    a.fill(-1);
    return a;
}

// A mapping: per control (in the controls table's order) the index of its action, -1 for none,
// and the percentage of a stick's travel at which a stick direction counts as pressed.
struct ControllerMap {
    std::array<int32_t, CONTROL_COUNT> action = controls_none();
    int32_t deadzone = DEADZONE_DEFAULT;

    friend bool operator==(const ControllerMap&, const ControllerMap&) = default;
};

// The display name and the id of control i; "?" outside 0 to 23.
const char* control_name(int i);
const char* control_id(int i);
int action_count();
// Row i of the actions table; i must be 0 to 46.
const ActionDef& action(int i);
// The index of the action whose id is exactly `id` (letter case included), -1 when none is.
int action_index(const std::string& id);

// The default mapping, each action found by its id, and the default dead zone.
void controls_defaults(ControllerMap& m);
// Sets the defaults, then reads the file over them. False (the defaults kept) when the file
// cannot be opened (only a regular file is).
bool controls_load(const std::string& path, ControllerMap& m);
// Writes the file whole. False when it could not be written (`failure`, when given, then names
// what failed and why); an earlier file then stays whole.
bool controls_save(const std::string& path, const ControllerMap& m, FileFailure* failure = nullptr);
// The text controls_save writes.
std::string controls_text(const ControllerMap& m);
// controller.ini in the per-user preferences folder, or the bare name when the platform has none.
std::string controls_path();
// The text without spaces, tabs, CR and LF at either end.
std::string controls_trim(const std::string& text);

}  // namespace kn
