// The controller-mapping tool: one window with the drawn controller and the table of what each
// control presses, editing controller.ini. Its main is a thin call of tool_main.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/controls.h"
#include "tool_rules.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Gamepad;

namespace kn::tool {

// A rectangle in window coordinates (the interface's units).
struct Rect {
    float x0, y0, x1, y1;
};

// The program's state, kept for the whole run on the main thread.
struct ToolState {
    ControllerMap edited_map;        // the mapping being edited
    ControllerMap saved_map;         // the mapping as last loaded or saved
    std::string status_text;         // shown until status_until (the loop's clock, ns)
    uint64_t status_until = 0;
    bool status_error = false;       // the status reports a failure
    SDL_Gamepad* pad = nullptr;      // the open gamepad, at most one
    Pressed pressed{};               // the controls held in this frame
    Pressed pressed_before{};        // and in the frame before
    int selected_control = 0;
    bool scroll_to_selected = false;
    int snapshot_frames = 0;         // frames rendered while a snapshot is asked for

    // What the frame drew, for the test hook: the window and renderer, the display scale, the
    // buttons Save, Revert and Defaults, the drawn controller's origin (window coordinates) and
    // scale, and the question with its buttons Save, Don't save and Cancel.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    float ui_scale = 1.0f;
    std::array<Rect, 3> top_buttons{};
    Vec2 drawing_origin{0.0f, 0.0f};
    float drawing_k = 1.0f;
    bool question_open = false;
    std::array<Rect, 3> question_buttons{};
    // Whether the frame drew the status message, each control's action box in the table, and the
    // open list of an action box (all zero when none is open).
    bool status_drawn = false;
    std::array<Rect, CONTROL_COUNT> action_boxes{};
    Rect action_list{};
};

// Called once per frame after the frame is rendered and before it is shown, with the frame's
// number from 1; returning false ends the program after this frame. For tests.
using ToolHook = bool (*)(ToolState& state, int frame);

// What the frame loop rests on: the platform's clock and its wait for events unless replaced. A
// test seam: tests run the loop on a virtual clock and see when and how long it rests.
struct ToolClock {
    uint64_t (*now_ns)() = nullptr;           // nanoseconds
    void (*wait)(int32_t timeout_ms) = nullptr;  // returns when an event is queued or the time is up
                                                 // (-1: no time limit); leaves the event queued
};

// The program: 0 after a normal end; 1 when the platform or the window cannot be started or a
// snapshot cannot be written.
int tool_main(int argc, const char* const* argv, ToolHook hook = nullptr, ToolClock clock = {});

// The Save action: writes the edited mapping to controller.ini. True when it was written (the
// saved mapping then equals it); either way the status says what happened.
bool save_mapping();

}  // namespace kn::tool
