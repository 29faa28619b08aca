// The virtual gamepad of the tests, on SDL's virtual joystick driver.
#include "kit/gamepad.h"

#include <SDL3/SDL.h>

#include "host/host.h"

namespace kit {

namespace {

SDL_Joystick* as_joystick(void* p) { return static_cast<SDL_Joystick*>(p); }

// The two enumerations number their buttons differently, so a cast would press the wrong one:
// DPAD_UP is 2 here, while 2 in SDL is the west button.
int sdl_button(VirtualGamepad::Button button) {
    switch (button) {
        case VirtualGamepad::SOUTH: return SDL_GAMEPAD_BUTTON_SOUTH;
        case VirtualGamepad::EAST: return SDL_GAMEPAD_BUTTON_EAST;
        case VirtualGamepad::DPAD_UP: return SDL_GAMEPAD_BUTTON_DPAD_UP;
        case VirtualGamepad::DPAD_DOWN: return SDL_GAMEPAD_BUTTON_DPAD_DOWN;
        case VirtualGamepad::DPAD_LEFT: return SDL_GAMEPAD_BUTTON_DPAD_LEFT;
        case VirtualGamepad::DPAD_RIGHT: return SDL_GAMEPAD_BUTTON_DPAD_RIGHT;
        case VirtualGamepad::WEST: return SDL_GAMEPAD_BUTTON_WEST;
        case VirtualGamepad::NORTH: return SDL_GAMEPAD_BUTTON_NORTH;
        case VirtualGamepad::BACK: return SDL_GAMEPAD_BUTTON_BACK;
        case VirtualGamepad::GUIDE: return SDL_GAMEPAD_BUTTON_GUIDE;
        case VirtualGamepad::START: return SDL_GAMEPAD_BUTTON_START;
        case VirtualGamepad::LEFT_STICK: return SDL_GAMEPAD_BUTTON_LEFT_STICK;
        case VirtualGamepad::RIGHT_STICK: return SDL_GAMEPAD_BUTTON_RIGHT_STICK;
        case VirtualGamepad::LEFT_SHOULDER: return SDL_GAMEPAD_BUTTON_LEFT_SHOULDER;
        case VirtualGamepad::RIGHT_SHOULDER: return SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER;
    }
    // Reached only by a value outside the enumeration, since the switch has a case for each
    // enumerator.
    return SDL_GAMEPAD_BUTTON_INVALID;
}

}  // namespace

uint32_t attach_virtual_gamepad(const char* name) {
    SDL_VirtualJoystickDesc desc;
    // Clears the whole description and stamps its size, so it has to come before the fields below
    // are filled in.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = name;
    return SDL_AttachVirtualJoystick(&desc);
}

VirtualGamepad::VirtualGamepad() {
    // Each failure here leaves joystick_ null, which attached() reports and which turns the
    // setters into no-ops.
    if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) return;
    id_ = attach_virtual_gamepad("Kestrun test gamepad");
    if (id_ == 0) return;
    joystick_ = SDL_OpenJoystick(id_);
    set_stick(0, 0);
}

VirtualGamepad::~VirtualGamepad() {
    unplug();
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
}

bool VirtualGamepad::attached() const { return joystick_ != nullptr; }

void VirtualGamepad::set_stick(int16_t x, int16_t y) {
    if (!joystick_) return;
    SDL_SetJoystickVirtualAxis(as_joystick(joystick_), SDL_GAMEPAD_AXIS_LEFTX, x);
    SDL_SetJoystickVirtualAxis(as_joystick(joystick_), SDL_GAMEPAD_AXIS_LEFTY, y);
    // SDL holds virtual input back until the next update, so without this call the new position
    // would not show yet.
    SDL_UpdateJoysticks();
}

void VirtualGamepad::set_axis(Axis axis, int16_t value) {
    if (!joystick_) return;
    int16_t raw = value;
    if (axis == LEFT_TRIGGER || axis == RIGHT_TRIGGER) {
        // A trigger's raw axis spans the whole range, which the platform scales onto 0 to 32,767:
        // the smallest raw value that reads back as `value`.
        const int64_t v = value < 0 ? 0 : value;
        // Rounds v * 65535 / 32767 up, then shifts it to start at -32,768. 0 gives -32,768 and
        // 32,767 gives 32,767; 16,384 gives 32,769 and so raw 1, where raw 0 would read back as
        // 16,383.
        raw = static_cast<int16_t>((v * 65535 + 32766) / 32767 - 32768);
    }
    // The cast works because Axis lists its members in SDL's own axis order.
    SDL_SetJoystickVirtualAxis(as_joystick(joystick_), static_cast<int>(axis), raw);
    SDL_UpdateJoysticks();
}

void VirtualGamepad::set_button(Button button, bool down) {
    if (!joystick_) return;
    SDL_SetJoystickVirtualButton(as_joystick(joystick_), sdl_button(button), down);
    SDL_UpdateJoysticks();
}

// Can run twice, as when a test unplugs before the destructor does: the cleared handle and id skip
// the close and the detach.
void VirtualGamepad::unplug() {
    if (joystick_) SDL_CloseJoystick(as_joystick(joystick_));
    joystick_ = nullptr;
    if (id_ != 0) SDL_DetachVirtualJoystick(id_);
    id_ = 0;
    SDL_UpdateJoysticks();
    // The host lets go of a gamepad when its event loop sees the removal.
    kn::host_poll_events();
}

}  // namespace kit
