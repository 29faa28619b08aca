// The BIOS joystick services over the host's first gamepad: axis timing, calibration and the
// 8-way keypad code the game reads.
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"

namespace kn {

namespace {

constexpr uint16_t ABSENT = 0xFFFF;

// Only odd stick numbers have a gamepad behind them.
bool stick_exists(uint16_t stick) { return (stick & 1) != 0; }

// The thresholds of a stick: stick 1's fields, one word higher for an even stick number.
DsWord threshold(DsWord stick1_field, uint16_t stick) {
    return DsWord{static_cast<uint16_t>(stick1_field.off + (stick_exists(stick) ? 0 : 2))};
}

// An axis as the BIOS times it: full travel -32,768..32,767 gives 8..503, centre 256.
uint16_t axis_value(int16_t position) {
    return static_cast<uint16_t>(int32_t{position} * 248 / 32768 + 256);
}

uint16_t read_axis(uint16_t stick, bool vertical) {
    if (!stick_exists(stick)) return ABSENT;
    int16_t x = 0;
    int16_t y = 0;
    if (!host_joy_read(&x, &y, nullptr)) return ABSENT;
    return axis_value(vertical ? y : x);
}

}  // namespace

uint16_t joystick_axis(uint16_t stick) { return read_axis(stick, false); }

uint16_t joystick_axis_y(uint16_t stick) { return read_axis(stick, true); }

uint16_t joystick_button(uint16_t stick) {
    if (!stick_exists(stick)) return 0;
    uint8_t buttons = 0;
    if (!host_joy_read(nullptr, nullptr, &buttons)) return 0;
    return buttons & 3;
}

uint16_t joystick_calibrate(uint16_t stick) {
    const uint16_t x = joystick_axis(stick);
    if (x == ABSENT) return ABSENT;
    threshold(ds_joy_low_x, stick).set(static_cast<uint16_t>(x / 2));
    threshold(ds_joy_high_x, stick).set(static_cast<uint16_t>(x + x / 4));
    const uint16_t y = joystick_axis_y(stick);
    threshold(ds_joy_low_y, stick).set(static_cast<uint16_t>(y / 2));
    threshold(ds_joy_high_y, stick).set(static_cast<uint16_t>(y + y / 4));
    return 0;
}

void joystick_read(uint16_t stick, uint8_t* button_key, uint8_t* direction_key) {
    *button_key = 0;
    *direction_key = 0;
    if (threshold(ds_joy_low_x, stick).get() == ABSENT) return;  // not calibrated
    const uint16_t buttons = joystick_button(stick);
    const uint16_t ux = joystick_axis(stick);
    const uint16_t uy = joystick_axis_y(stick);
    // Port: the game took an absent stick's axes as -1, which the thresholds read as up and
    // left, so a gamepad unplugged after calibration held the boat turning. It reads centred
    // with no button instead.
    if (ux == ABSENT || uy == ABSENT) return;
    *button_key = (buttons & 3) != 0 ? 13 : 0;
    const int16_t x = static_cast<int16_t>(ux);
    const int16_t y = static_cast<int16_t>(uy);
    uint8_t horizontal = 0x4C;
    if (x < threshold(ds_joy_low_x, stick).gets()) {
        horizontal = 0x4B;
    } else if (x > threshold(ds_joy_high_x, stick).gets()) {
        horizontal = 0x4D;
    }
    int8_t vertical = 0;
    if (y < threshold(ds_joy_low_y, stick).gets()) {
        vertical = -4;
    } else if (y > threshold(ds_joy_high_y, stick).gets()) {
        vertical = 4;
    }
    if (horizontal != 0x4C || vertical != 0) *direction_key = static_cast<uint8_t>(horizontal + vertical);
}

}  // namespace kn
