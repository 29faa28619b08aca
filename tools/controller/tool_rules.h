// The controller-mapping tool's rules that need no window: where each control sits on the drawn
// controller, its label, the drawing's scale, selection by click and by press, the gamepad read
// into pressed controls, and the command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/controls.h"

namespace kn::tool {

// The drawn controller's design space.
inline constexpr float DESIGN_WIDTH = 700.0f;
inline constexpr float DESIGN_HEIGHT = 340.0f;
// Room under the drawing for the dead-zone slider and the note.
inline constexpr float DRAWING_ROOM_BELOW = 110.0f;
inline constexpr float DRAWING_MIN_SCALE = 0.5f;
inline constexpr int TRIGGER_PRESS = 16000;

struct Vec2 {
    float x;
    float y;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// One control on the drawn controller: its place in the design space and the offset of its label,
// whose signs also give the side of the label and the way a stick-direction arrow points.
struct LayoutRecord {
    int control;
    float x;
    float y;
    float label_dx;
    float label_dy;
};
extern const std::array<LayoutRecord, CONTROL_COUNT> CONTROL_LAYOUT;

// The controls held in one frame.
using Pressed = std::array<bool, CONTROL_COUNT>;

// One reading of the gamepad, by the platform's standard button and axis numbers (buttons 0-14:
// South, East, West, North, Back, Guide, Start, left stick, right stick, left shoulder, right
// shoulder, D-pad up, down, left, right; axes 0-5: left x, left y, right x, right y, left trigger,
// right trigger).
struct PadReading {
    std::array<bool, 15> buttons{};
    std::array<int16_t, 6> axes{};
};

// The controls a reading holds, a stick direction counting from deadzone % of its travel.
Pressed pressed_from(const PadReading& reading, int deadzone);
// The highest control held now and not before; -1 when none started.
int newly_pressed(const Pressed& now, const Pressed& before);

// The scale of the drawing in an available area.
float drawing_scale(float available_width, float available_height);
// How far a control's shape reaches from its point, in design units.
float control_extent(int control);
// The label of an action: its description up to the first ":" or " (", trailing blanks removed;
// "-" for none.
std::string action_label(int action);
// The label's top-left corner for a control drawn at `u` (screen) with scale k, given the text's
// size.
Vec2 label_position(Vec2 u, float extent, float k, float label_dx, float label_dy, Vec2 text_size);
// Whether a left click at `mouse` reaches a control drawn at `u` with scale k: within
// (extent + 4) x k of its point.
bool click_reaches(Vec2 mouse, Vec2 u, int control, float k);
// The control a left click at `mouse` selects on a drawing at `origin` with scale k: the last
// record in layout order whose point lies within (extent + 4) x k of the mouse; -1 for none.
int click_select(Vec2 mouse, Vec2 origin, float k);

// The path after "--snapshot", looked for when there are two arguments or more, among all but the
// last (the last pair wins); empty when there is none.
std::string snapshot_path(int argc, const char* const* argv);

// How long the frame loop may rest before its next frame, in milliseconds rounded up (all times
// in nanoseconds of one clock): while the window settles after an event (until `settle_until`)
// frames follow at FRAME_NS; else it rests until the status message shown is due to go
// (`status_until`); else it rests until an event comes (-1).
inline constexpr uint64_t FRAME_NS = 16666667;
int32_t rest_ms(uint64_t now, uint64_t settle_until, uint64_t last_frame, uint64_t status_until);

}  // namespace kn::tool
