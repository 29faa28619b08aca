// A virtual gamepad for tests of everything that reads the host's first gamepad.
#pragma once

#include <cstdint>

namespace kit {

// Attaches a virtual gamepad (all gamepad axes and buttons) to SDL's virtual joystick driver and
// returns its joystick id, 0 when SDL refuses. The caller detaches it.
uint32_t attach_virtual_gamepad(const char* name);

// Attaches a virtual gamepad to SDL's gamepad subsystem (started if needed) while it lives:
// released, sticks centred, triggers and buttons let go. Each setter takes effect at once.
class VirtualGamepad {
public:
    enum Button {
        SOUTH, EAST, DPAD_UP, DPAD_DOWN, DPAD_LEFT, DPAD_RIGHT,
        WEST, NORTH, BACK, GUIDE, START, LEFT_STICK, RIGHT_STICK, LEFT_SHOULDER, RIGHT_SHOULDER
    };
    // The six axes: sticks -32,768 (left, up) to 32,767 (right, down), triggers 0 to 32,767.
    enum Axis { LEFT_X, LEFT_Y, RIGHT_X, RIGHT_Y, LEFT_TRIGGER, RIGHT_TRIGGER };

    VirtualGamepad();
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    bool attached() const;
    // The left stick, -32,768 (left, up) to 32,767 (right, down).
    void set_stick(int16_t x, int16_t y);
    void set_button(Button button, bool down);
    void set_axis(Axis axis, int16_t value);
    // Detaches the gamepad now, as a player pulling the cable, and runs the host's event loop
    // once so that the host lets go of it (the destructor does the same).
    void unplug();

private:
    uint32_t id_ = 0;
    void* joystick_ = nullptr;
};

}  // namespace kit
