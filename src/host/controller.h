// The gamepad controller: a game controller presses the game's keys through the controller map,
// and the KN_PAD script plays timed control presses through the same path.
#pragma once

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_timer.h>

#include <cstdint>
#include <vector>

#include "host/controls.h"

namespace kn {

// Loads the controller map from controller.ini, registers controller_event as the host's gamepad
// handler and schedules the KN_PAD script when the variable is set. Called once at start.
void controller_install();
// The gamepad handler: buttons and axes press and release controls, and each control's change
// presses or releases its action's keys through host_key; the removal of the open gamepad
// releases every pressed control.
void controller_event(const SDL_Event& event);
// One axis direction: presses `control` beyond `threshold`, releases it below 70 % of it.
void controller_axis_control(int control, int value, int threshold);

// One prepared event of the KN_PAD script and the time after which its timer pushes it.
struct PadScriptEvent {
    SDL_Event event;
    uint32_t delay_ms;
};
// The events a KN_PAD script prepares, in the order their timers are started.
std::vector<PadScriptEvent> controller_pad_script(const char* script);
// Prepares the script's events and starts a one-shot timer for each; times count from now.
void controller_schedule_script(const char* script);
// The KN_PAD timers' callback: pushes its prepared event into the event queue; 0 so that the
// timer does not repeat.
uint32_t controller_push_event(void* prepared, SDL_TimerID timer, uint32_t interval);

// Test seams: whether control c counts as pressed, and the number of pressed controls holding an
// SDL scancode's key.
bool controller_control_down(int c);
int controller_key_presses(int scancode);

}  // namespace kn
