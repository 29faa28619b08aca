// The gamepad controller: buttons and axes become control presses, control presses become key
// presses through the controller map, and the KN_PAD script plays controls on timers.
#include "host/controller.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>

#include "host/host.h"

namespace kn {

namespace {

constexpr int SCANCODES = SDL_SCANCODE_COUNT;
constexpr int BUTTONS = 15;              // gamepad buttons 0-14; the rest are ignored
constexpr int TRIGGER_THRESHOLD = 16000;
constexpr int AXIS_FULL = 32767;
constexpr double SCRIPT_HOLD_SECONDS = 0.2;  // a scripted control is held this long

// The control of each gamepad button (standard layout); -1 for the Guide button.
constexpr int BUTTON_CONTROL[BUTTONS] = {0, 1, 2, 3, 8, -1, 9, 10, 11, 4, 5, 12, 13, 14, 15};

// The stick axes 0-3: the control of their negative and of their positive values.
struct StickAxis {
    int negative;
    int positive;
};
constexpr StickAxis STICK_AXES[4] = {{18, 19}, {16, 17}, {22, 23}, {20, 21}};
constexpr int LEFT_TRIGGER_AXIS = 4;
constexpr int RIGHT_TRIGGER_AXIS = 5;
constexpr int LEFT_TRIGGER = 6;
constexpr int RIGHT_TRIGGER = 7;

ControllerMap controller_map;
bool control_down[CONTROL_COUNT] = {};
int32_t key_presses[SCANCODES] = {};
// The script's prepared events: appended to only, so that every element stays where its timer
// expects it for the whole run.
std::deque<SDL_Event> g_prepared;

void hold_key(int32_t key) {
    if (key <= 0 || key >= SCANCODES) return;
    if (key_presses[key]++ == 0) host_key(key, true);
}

void let_go_key(int32_t key) {
    if (key <= 0 || key >= SCANCODES || key_presses[key] < 1) return;
    if (--key_presses[key] == 0) host_key(key, false);
}

void press_control(int c) {
    if (control_down[c]) return;
    control_down[c] = true;
    const int32_t a = controller_map.action[static_cast<size_t>(c)];
    if (a < 0) return;
    const ActionDef& row = action(a);
    hold_key(row.key);
    hold_key(row.key2);
}

void release_control(int c) {
    if (!control_down[c]) return;
    control_down[c] = false;
    const int32_t a = controller_map.action[static_cast<size_t>(c)];
    if (a < 0) return;
    const ActionDef& row = action(a);
    let_go_key(row.key2);
    let_go_key(row.key);
}

int control_of_id(const std::string& id) {
    for (int c = 0; c < CONTROL_COUNT; ++c) {
        if (id == control_id(c)) return c;
    }
    return -1;
}

// The gamepad event that presses (or releases) control c as a real gamepad would.
SDL_Event control_event(int c, bool press) {
    SDL_Event e;
    SDL_zero(e);
    for (int b = 0; b < BUTTONS; ++b) {
        if (BUTTON_CONTROL[b] != c) continue;
        e.type = press ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
        e.gbutton.button = static_cast<Uint8>(b);
        e.gbutton.down = press;
        return e;
    }
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    if (c == LEFT_TRIGGER || c == RIGHT_TRIGGER) {
        e.gaxis.axis = static_cast<Uint8>(c == LEFT_TRIGGER ? LEFT_TRIGGER_AXIS : RIGHT_TRIGGER_AXIS);
        e.gaxis.value = static_cast<Sint16>(press ? AXIS_FULL : 0);
        return e;
    }
    for (int axis = 0; axis < 4; ++axis) {
        if (STICK_AXES[axis].negative != c && STICK_AXES[axis].positive != c) continue;
        e.gaxis.axis = static_cast<Uint8>(axis);
        const int full = STICK_AXES[axis].negative == c ? -AXIS_FULL : AXIS_FULL;
        e.gaxis.value = static_cast<Sint16>(press ? full : 0);
    }
    return e;
}

}  // namespace

void controller_install() {
    controls_load(controls_path(), controller_map);
    host_set_gamepad_handler(controller_event);
    if (const char* script = std::getenv("KN_PAD")) controller_schedule_script(script);
}

void controller_axis_control(int control, int value, int threshold) {
    if (!control_down[control] && value > threshold) {
        press_control(control);
    } else if (control_down[control] && value < threshold * 7 / 10) {
        release_control(control);
    }
}

void controller_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: {
        const int b = event.gbutton.button;
        if (b >= BUTTONS || BUTTON_CONTROL[b] < 0) return;
        if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) press_control(BUTTON_CONTROL[b]);
        else release_control(BUTTON_CONTROL[b]);
        break;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
        const int axis = event.gaxis.axis;
        const int value = event.gaxis.value;
        if (axis == LEFT_TRIGGER_AXIS) {
            controller_axis_control(LEFT_TRIGGER, value, TRIGGER_THRESHOLD);
        } else if (axis == RIGHT_TRIGGER_AXIS) {
            controller_axis_control(RIGHT_TRIGGER, value, TRIGGER_THRESHOLD);
        } else if (axis < 4) {
            const int threshold = controller_map.deadzone * AXIS_FULL / 100;
            controller_axis_control(STICK_AXES[axis].positive, value, threshold);
            // Negated in int: a stick at -32,768 reads +32,768 in its negative direction.
            controller_axis_control(STICK_AXES[axis].negative, -value, threshold);
        }
        break;
    }
    case SDL_EVENT_GAMEPAD_REMOVED:
        for (int c = 0; c < CONTROL_COUNT; ++c) release_control(c);
        break;
    default:
        break;
    }
}

std::vector<PadScriptEvent> controller_pad_script(const char* script) {
    std::vector<PadScriptEvent> events;
    const std::string text = script ? script : "";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;

        const size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;
        const double time = std::strtod(entry.c_str(), nullptr);
        std::string id = entry.substr(colon + 1);
        bool press_only = false;
        bool release_only = false;
        if (id.size() >= 2 && id[id.size() - 2] == '/' && (id.back() == 'p' || id.back() == 'r')) {
            (id.back() == 'p' ? press_only : release_only) = true;
            id.resize(id.size() - 2);
        }
        const int c = control_of_id(id);
        if (c < 0) continue;

        // Port: a negative, infinite or undefined time, or one past the timer's 32-bit
        // milliseconds, would wrap into some other time when handed to the timer; such an entry
        // is skipped.
        const double press_ms = time * 1000.0;
        const double release_ms = release_only ? press_ms : (time + SCRIPT_HOLD_SECONDS) * 1000.0;
        constexpr double TIMER_MAX = 4294967295.0;
        if (!std::isfinite(time) || !(time >= 0.0) || release_ms > TIMER_MAX || press_ms > TIMER_MAX) continue;

        if (!release_only) events.push_back({control_event(c, true), static_cast<uint32_t>(press_ms)});
        if (!press_only) events.push_back({control_event(c, false), static_cast<uint32_t>(release_ms)});
    }
    return events;
}

void controller_schedule_script(const char* script) {
    for (const PadScriptEvent& e : controller_pad_script(script)) {
        g_prepared.push_back(e.event);
        SDL_AddTimer(e.delay_ms, controller_push_event, &g_prepared.back());
    }
}

uint32_t controller_push_event(void* prepared, SDL_TimerID, uint32_t) {
    // The queue stamps the event it takes; the prepared one stays as it was.
    SDL_Event e = *static_cast<const SDL_Event*>(prepared);
    SDL_PushEvent(&e);
    return 0;
}

bool controller_control_down(int c) { return c >= 0 && c < CONTROL_COUNT && control_down[c]; }

int controller_key_presses(int scancode) {
    return scancode >= 0 && scancode < SCANCODES ? key_presses[scancode] : 0;
}

}  // namespace kn
