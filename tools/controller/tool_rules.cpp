// The controller-mapping tool's rules that need no window.
#include "tool_rules.h"

#include <algorithm>
#include <cstring>

namespace kn::tool {

namespace {

float sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// One axis of a label's corner: beside the shape by `gap` plus the offset on the offset's side,
// the text reaching away from the shape; centred on the point when the offset is 0.
float label_axis(float at, float extent, float k, float offset, float gap, float text) {
    if (offset == 0.0f) return at - text / 2.0f;
    const float edge = at + (extent * k + gap) * sign(offset) + offset * k;
    return offset > 0.0f ? edge : edge - text;
}

}  // namespace

const std::array<LayoutRecord, CONTROL_COUNT> CONTROL_LAYOUT = {{
    {6, 170, 14, -52, 0},   // Left trigger
    {7, 530, 14, 52, 0},    // Right trigger
    {4, 170, 44, -52, 0},   // Left bumper
    {5, 530, 44, 52, 0},    // Right bumper
    {3, 540, 108, 22, -14}, // Y
    {2, 510, 138, -22, 0},  // X
    {1, 570, 138, 22, 0},   // B
    {0, 540, 168, 22, 12},  // A
    {8, 310, 132, 0, -24},  // View / Back
    {9, 390, 132, 0, -24},  // Menu / Start
    {16, 170, 104, 0, -14}, // Left stick up
    {17, 170, 170, 0, 14},  // Left stick down
    {18, 136, 137, -12, 0}, // Left stick left
    {19, 204, 137, 12, 0},  // Left stick right
    {10, 170, 137, 0, 0},   // Left stick click
    {12, 255, 208, 0, -18}, // D-pad up
    {13, 255, 262, 0, 18},  // D-pad down
    {14, 228, 235, -14, 0}, // D-pad left
    {15, 282, 235, 14, 0},  // D-pad right
    {20, 445, 202, 0, -14}, // Right stick up
    {21, 445, 268, 0, 14},  // Right stick down
    {22, 411, 235, -12, 0}, // Right stick left
    {23, 479, 235, 12, 0},  // Right stick right
    {11, 445, 235, 0, 0},   // Right stick click
}};

Pressed pressed_from(const PadReading& r, int deadzone) {
    const int t = deadzone * 32767 / 100;
    const auto beyond = [t](int v) { return v > t; };
    const int lx = r.axes[0], ly = r.axes[1], rx = r.axes[2], ry = r.axes[3];
    Pressed p{};
    p[0] = r.buttons[0];
    p[1] = r.buttons[1];
    p[2] = r.buttons[2];
    p[3] = r.buttons[3];
    p[4] = r.buttons[9];
    p[5] = r.buttons[10];
    p[6] = r.axes[4] > TRIGGER_PRESS;
    p[7] = r.axes[5] > TRIGGER_PRESS;
    p[8] = r.buttons[4];
    p[9] = r.buttons[6];
    p[10] = r.buttons[7];
    p[11] = r.buttons[8];
    p[12] = r.buttons[11];
    p[13] = r.buttons[12];
    p[14] = r.buttons[13];
    p[15] = r.buttons[14];
    p[16] = beyond(-ly);
    p[17] = beyond(ly);
    p[18] = beyond(-lx);
    p[19] = beyond(lx);
    p[20] = beyond(-ry);
    p[21] = beyond(ry);
    p[22] = beyond(-rx);
    p[23] = beyond(rx);
    return p;
}

int newly_pressed(const Pressed& now, const Pressed& before) {
    int chosen = -1;
    for (int c = 0; c < CONTROL_COUNT; ++c) {
        if (now[static_cast<size_t>(c)] && !before[static_cast<size_t>(c)]) chosen = c;
    }
    return chosen;
}

float drawing_scale(float available_width, float available_height) {
    const float fit = std::min(available_width / DESIGN_WIDTH, (available_height - DRAWING_ROOM_BELOW) / DESIGN_HEIGHT);
    return std::max(DRAWING_MIN_SCALE, fit);
}

float control_extent(int control) {
    if (control <= 3) return 13.0f;   // face buttons
    if (control <= 7) return 30.0f;   // bumpers and triggers
    if (control <= 9) return 8.0f;    // View and Menu
    if (control <= 11) return 20.0f;  // stick clicks
    if (control <= 15) return 11.0f;  // D-pad
    return 7.0f;                      // stick directions
}

std::string action_label(int a) {
    if (a < 0) return "-";
    const std::string description = action(a).description;
    size_t cut = std::min(description.find(':'), description.find(" ("));
    if (cut == std::string::npos) cut = description.size();
    std::string label = description.substr(0, cut);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
    return label;
}

Vec2 label_position(Vec2 u, float extent, float k, float label_dx, float label_dy, Vec2 text_size) {
    return {label_axis(u.x, extent, k, label_dx, 4.0f, text_size.x),
            label_axis(u.y, extent, k, label_dy, 2.0f, text_size.y)};
}

bool click_reaches(Vec2 mouse, Vec2 u, int control, float k) {
    const float dx = mouse.x - u.x;
    const float dy = mouse.y - u.y;
    const float reach = (control_extent(control) + 4.0f) * k;
    return dx * dx + dy * dy <= reach * reach;
}

int click_select(Vec2 mouse, Vec2 origin, float k) {
    int chosen = -1;
    for (const LayoutRecord& r : CONTROL_LAYOUT) {
        if (click_reaches(mouse, {origin.x + r.x * k, origin.y + r.y * k}, r.control, k)) chosen = r.control;
    }
    return chosen;
}

std::string snapshot_path(int argc, const char* const* argv) {
    std::string path;
    if (argc - 1 < 2) return path;
    for (int i = 1; i < argc - 1; ++i) {
        if (std::strcmp(argv[i], "--snapshot") == 0) path = argv[i + 1];
    }
    return path;
}

int32_t rest_ms(uint64_t now, uint64_t settle_until, uint64_t last_frame, uint64_t status_until) {
    const auto ms_until = [now](uint64_t when) -> int32_t {
        if (when <= now) return 0;
        const uint64_t ms = (when - now + 999999) / 1000000;
        return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
    };
    if (now < settle_until) return ms_until(last_frame + FRAME_NS);
    if (now < status_until) return ms_until(status_until);
    return -1;
}

}  // namespace kn::tool
