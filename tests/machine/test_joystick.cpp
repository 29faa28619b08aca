// The BIOS joystick services on the host's first gamepad: axis timing, buttons, calibration and
// the 8-way keypad code, with and without a gamepad.
#include <cstdint>
#include <filesystem>

#include "host/host.h"
#include "kit/gamepad.h"
#include "kit/kit.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"

namespace {

using Pad = kit::VirtualGamepad;

// Thresholds of stick 1 (high y, low x, high x, low y) and of stick 2 one word above each.
struct Thresholds {
    uint16_t high_y, low_x, high_x, low_y;
};
Thresholds stick_thresholds(int stick) {
    const uint16_t up = stick == 2 ? 2 : 0;
    return {kn::ds_rd16(static_cast<uint16_t>(0xDD13 + up)), kn::ds_rd16(static_cast<uint16_t>(0xDD17 + up)),
            kn::ds_rd16(static_cast<uint16_t>(0xDD1B + up)), kn::ds_rd16(static_cast<uint16_t>(0xDD1F + up))};
}
void plant_thresholds(int stick, Thresholds t) {
    const uint16_t up = stick == 2 ? 2 : 0;
    kit::plant_ds_word(static_cast<uint16_t>(0xDD13 + up), t.high_y);
    kit::plant_ds_word(static_cast<uint16_t>(0xDD17 + up), t.low_x);
    kit::plant_ds_word(static_cast<uint16_t>(0xDD1B + up), t.high_x);
    kit::plant_ds_word(static_cast<uint16_t>(0xDD1F + up), t.low_y);
}
bool operator==(const Thresholds& a, const Thresholds& b) {
    return a.high_y == b.high_y && a.low_x == b.low_x && a.high_x == b.high_x && a.low_y == b.low_y;
}

// What a stick calibrated at its centre (axis value 256) keeps: 256 / 2 and 256 + 256 / 4.
constexpr Thresholds CENTRED{320, 128, 320, 128};
constexpr Thresholds MARKER{0x1111, 0x2222, 0x3333, 0x4444};

struct Read {
    uint8_t button = 0xAA;
    uint8_t direction = 0xAA;
};
Read read_stick(uint16_t stick) {
    Read r;
    kn::joystick_read(stick, &r.button, &r.direction);
    return r;
}

// The host runs (a window on the dummy video driver) so that its event loop sees gamepads come
// and go, as in the game.
class Joystick : public ::testing::Test {
protected:
    void SetUp() override {
        kit::load_synthetic();
        plant_thresholds(1, MARKER);
        plant_thresholds(2, MARKER);
        dir_ = kit::temp_dir("joystick");
        ASSERT_TRUE(kn::host_init(dir_.c_str(), 1, false));
    }
    void TearDown() override {
        kn::host_shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

TEST_F(Joystick, AxesAreTimedFrom8To503) {
    Pad pad;
    ASSERT_TRUE(pad.attached());
    // Axis value = position * 248 / 32,768, truncated toward zero, + 256.
    struct Case {
        int16_t position;
        uint16_t value;
    };
    const Case cases[] = {{-32768, 8}, {-16384, 132}, {-133, 255}, {-100, 256}, {0, 256},
                          {100, 256},  {16384, 380},  {32767, 503}};
    for (const Case& c : cases) {
        pad.set_stick(c.position, 0);
        EXPECT_EQ(kn::joystick_axis(1), c.value) << "x " << c.position;
        EXPECT_EQ(kn::joystick_axis_y(1), 256) << "x " << c.position;
        pad.set_stick(0, c.position);
        EXPECT_EQ(kn::joystick_axis_y(1), c.value) << "y " << c.position;
    }
    // The d-pad drives the axes to full travel; stick 3 is stick 1, stick 2 is absent.
    pad.set_stick(0, 0);
    pad.set_button(Pad::DPAD_LEFT, true);
    pad.set_button(Pad::DPAD_DOWN, true);
    EXPECT_EQ(kn::joystick_axis(1), 8);
    EXPECT_EQ(kn::joystick_axis_y(1), 503);
    EXPECT_EQ(kn::joystick_axis(3), 8);
    EXPECT_EQ(kn::joystick_axis(2), 0xFFFF);
    EXPECT_EQ(kn::joystick_axis_y(2), 0xFFFF);
}

TEST_F(Joystick, Buttons) {
    Pad pad;
    ASSERT_TRUE(pad.attached());
    EXPECT_EQ(kn::joystick_button(1), 0);
    pad.set_button(Pad::SOUTH, true);
    EXPECT_EQ(kn::joystick_button(1), 1);
    pad.set_button(Pad::EAST, true);
    EXPECT_EQ(kn::joystick_button(1), 3);
    pad.set_button(Pad::SOUTH, false);
    EXPECT_EQ(kn::joystick_button(1), 2);
    EXPECT_EQ(kn::joystick_button(2), 0);
}

TEST_F(Joystick, CalibrationTakesThePositionAsTheCentre) {
    Pad pad;
    ASSERT_TRUE(pad.attached());
    EXPECT_EQ(kn::joystick_calibrate(1), 0);
    EXPECT_EQ(stick_thresholds(1), CENTRED);
    // Off centre: x 8192 reads 318 (low 159, high 318 + 79), y -8192 reads 194 (low 97, high 242).
    pad.set_stick(8192, -8192);
    EXPECT_EQ(kn::joystick_calibrate(3), 0);
    EXPECT_EQ(stick_thresholds(1), (Thresholds{242, 159, 397, 97}));
    // Stick 2 has no gamepad behind it: nothing is stored.
    EXPECT_EQ(kn::joystick_calibrate(2), 0xFFFF);
    EXPECT_EQ(stick_thresholds(2), MARKER);
}

TEST_F(Joystick, EachDirectionGivesItsKeypadCode) {
    Pad pad;
    ASSERT_TRUE(pad.attached());
    ASSERT_EQ(kn::joystick_calibrate(1), 0);
    constexpr int16_t L = -32768, R = 32767, U = -32768, D = 32767;
    struct Case {
        int16_t x, y;
        uint8_t direction;
    };
    const Case cases[] = {
        {L, U, 0x47}, {0, U, 0x48}, {R, U, 0x49}, {L, 0, 0x4B}, {0, 0, 0},    {R, 0, 0x4D},
        {L, D, 0x4F}, {0, D, 0x50}, {R, D, 0x51},
        // Edges of the dead zone: 128 and 320 still read centred, 127 and 321 do not.
        {-16913, 0, 0}, {-17048, 0, 0x4B}, {8457, 0, 0}, {8590, 0, 0x4D}, {0, -17048, 0x48}, {0, 8590, 0x50},
    };
    for (const Case& c : cases) {
        pad.set_stick(c.x, c.y);
        const Read r = read_stick(1);
        EXPECT_EQ(r.direction, c.direction) << c.x << "," << c.y;
        EXPECT_EQ(r.button, 0) << c.x << "," << c.y;
    }
    pad.set_stick(L, 0);
    pad.set_button(Pad::EAST, true);
    EXPECT_EQ(read_stick(1).button, 13);
    EXPECT_EQ(read_stick(1).direction, 0x4B);
}

TEST_F(Joystick, AnUncalibratedStickReadsNothing) {
    Pad pad;
    ASSERT_TRUE(pad.attached());
    plant_thresholds(1, {320, 0xFFFF, 320, 128});
    pad.set_stick(-32768, -32768);
    pad.set_button(Pad::SOUTH, true);
    const Read r = read_stick(1);
    EXPECT_EQ(r.button, 0);
    EXPECT_EQ(r.direction, 0);
}

TEST_F(Joystick, NoGamepadReadsAbsentAndCentred) {
    EXPECT_EQ(kn::joystick_axis(1), 0xFFFF);
    EXPECT_EQ(kn::joystick_axis_y(1), 0xFFFF);
    EXPECT_EQ(kn::joystick_button(1), 0);
    EXPECT_EQ(kn::joystick_calibrate(1), 0xFFFF);
    EXPECT_EQ(stick_thresholds(1), MARKER);
    // Thresholds left from an earlier calibration: centred, no button (not up and left).
    plant_thresholds(1, CENTRED);
    plant_thresholds(2, CENTRED);
    for (uint16_t stick : {1, 2}) {
        const Read r = read_stick(stick);
        EXPECT_EQ(r.button, 0) << "stick " << stick;
        EXPECT_EQ(r.direction, 0) << "stick " << stick;
    }
}

TEST_F(Joystick, AGamepadUnpluggedAfterCalibrationReadsCentred) {
    Pad pad;
    ASSERT_TRUE(pad.attached());
    ASSERT_EQ(kn::joystick_calibrate(1), 0);
    pad.set_stick(32767, 32767);
    pad.set_button(Pad::SOUTH, true);
    ASSERT_EQ(read_stick(1).direction, 0x51);
    pad.unplug();
    const Read r = read_stick(1);
    EXPECT_EQ(r.button, 0);
    EXPECT_EQ(r.direction, 0);
}

}  // namespace
