// controller.ini as the port writes it, for tests of the controller map and the mapping tool.
#include "kit/controller_ini.h"

namespace kit {

// Builds the text from a fixed table of control and action pairs, lays the requested changes over
// it, then prints the heading, the dead zone and one line per table row. Rows keep the table's
// order, whatever order the changes come in. The dead zone and the action words go in unchecked,
// so a test can also ask for values out of range.
std::string controller_ini_text(int deadzone, const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::pair<std::string, std::string>> lines = {
        {"a", "enter"},           {"b", "space"},
        {"x", "f10"},             {"y", "m"},
        {"lb", "z"},              {"rb", "c"},
        {"lt", "plus"},           {"rt", "backspace"},
        {"back", "slash"},        {"start", "esc"},
        {"left_stick_click", "period"},   {"right_stick_click", "x"},
        {"dpad_up", "up"},        {"dpad_down", "down"},
        {"dpad_left", "left"},    {"dpad_right", "right"},
        {"left_stick_up", "up"},  {"left_stick_down", "down"},
        {"left_stick_left", "left"},      {"left_stick_right", "right"},
        {"right_stick_up", "v"},  {"right_stick_down", "b"},
        {"right_stick_left", "n"},        {"right_stick_right", "comma"},
    };
    for (const auto& [control, action] : changes) {
        for (auto& line : lines) {
            // A control missing from the table adds no line; of two changes to one control the
            // later wins.
            if (line.first == control) line.second = action;
        }
    }
    std::string text =
        "# Kestrun: the controller's mapping (edit with kestrun_controller). Each control presses one of\n"
        "# the game's keys; none = nothing. deadzone: percent of a stick's travel that presses a direction.\n"
        "\n"
        "deadzone = " + std::to_string(deadzone) + "\n";
    for (const auto& [control, action] : lines) text += control + " = " + action + "\n";
    return text;
}

}  // namespace kit
