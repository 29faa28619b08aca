// The controller-mapping tool's rules: labels, the drawing's scale, label places, clicks, presses
// read from the gamepad, new presses and the command line.
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tool_rules.h"

namespace {

using kn::tool::Pressed;
using kn::tool::Vec2;

TEST(ToolRules, LabelsAreTheDescriptionsCutBeforeTheirExplanation) {
    const struct {
        const char* action;
        const char* label;
    } rows[] = {
        {"backspace", "Backspace"}, {"plus", "+"}, {"ctrl_s", "Ctrl+S"}, {"enter", "Enter"},
        {"comma", ","}, {"slash", "/"}, {"y", "Y"}, {"key_n", "N"}, {"a", "A"}, {"3", "3"},
        {"f10", "F10"}, {"minus", "-"},
    };
    for (const auto& r : rows) {
        const int a = kn::action_index(r.action);
        // A negative index gets the label "-", the same as minus, so without this stop a failed
        // lookup of "minus" would pass the comparison below.
        ASSERT_GE(a, 0) << r.action;
        EXPECT_EQ(kn::tool::action_label(a), r.label) << r.action;
    }
    EXPECT_EQ(kn::tool::action_label(-1), "-");
}

// The rows agree with the smaller of width / 700 and (height - 110) / 340, held at 0.5 or more. At
// 1400 x 790 both give 2.0; at 560 x 1000 the width gives 0.8 and the height about 2.6; at 1000 x
// 50 the height term is negative, so the lower limit takes over.
TEST(ToolRules, TheDrawingFitsItsAreaDownToHalfSize) {
    const struct {
        float width, height, scale;
    } rows[] = {
        {700, 450, 1.0f},   // exactly the design with its room below
        {1400, 450, 1.0f},  // the height limits
        {350, 1000, 0.5f},  // the width limits
        {560, 1000, 0.8f},
        {1400, 790, 2.0f},
        {1000, 110, 0.5f},  // no height left: the smallest scale
        {1000, 50, 0.5f},
        {100, 1000, 0.5f},  // never below half size
    };
    for (const auto& r : rows) {
        EXPECT_FLOAT_EQ(kn::tool::drawing_scale(r.width, r.height), r.scale) << r.width << " x " << r.height;
    }
}

// The position u is taken as it is; the control's extent and dx, dy are multiplied by k, while the
// gaps of 4 sideways and 2 up or down keep their size. A negative dx or dy also subtracts the
// text's own width or height, so that the text ends before the shape, and where both offsets are
// zero the text is centred on the point. At half size the left trigger's -52 becomes -26.
TEST(ToolRules, LabelsSitBesideTheirShapes) {
    const struct {
        const char* what;
        Vec2 u;
        int control;
        float k, dx, dy;
        Vec2 text;
        Vec2 corner;
    } rows[] = {
        // Y: right of and above the button: x = 100 + (13 + 4) + 22, y = 100 - (13 + 2) - 14 - 13.
        {"Y", {100, 100}, 3, 1.0f, 22, -14, {30, 13}, {139, 58}},
        // The left trigger at half size: x = 85 - (15 + 4) - 26 - 40, y centred.
        {"left trigger", {85, 7}, 6, 0.5f, -52, 0, {40, 13}, {0, 0.5f}},
        // A stick's click: centred on its point.
        {"stick click", {200, 150}, 10, 1.5f, 0, 0, {20, 10}, {190, 145}},
        // Left stick down: below, x centred: y = 300 + (7 * 2 + 2) + 14 * 2.
        {"stick down", {50, 300}, 17, 2.0f, 0, 14, {16, 13}, {42, 344}},
    };
    for (const auto& r : rows) {
        const Vec2 at = kn::tool::label_position(r.u, kn::tool::control_extent(r.control), r.k, r.dx, r.dy, r.text);
        EXPECT_FLOAT_EQ(at.x, r.corner.x) << r.what;
        EXPECT_FLOAT_EQ(at.y, r.corner.y) << r.what;
    }
}

// The point tested is (mouse - origin) / k: (440, 108) with origin (100, 50) at k = 2 gives (170,
// 29), the same point as the row before it. A's centre is (540, 168), and a distance equal to the
// reach still counts. Where reaches overlap, 4 beats 6 and 10 beats 16, so "later" does not mean
// the higher control number.
TEST(ToolRules, AClickSelectsTheLastControlWithinReach) {
    const struct {
        const char* what;
        Vec2 mouse, origin;
        float k;
        int selected;
    } rows[] = {
        {"on A", {550, 188}, {10, 20}, 1.0f, 0},
        {"A's reach is 17", {557, 168}, {0, 0}, 1.0f, 0},
        {"just beyond it", {557.5f, 168}, {0, 0}, 1.0f, -1},
        {"nowhere near", {0, 0}, {10, 20}, 1.0f, -1},
        {"between the left trigger and bumper: the bumper, later", {170, 29}, {0, 0}, 1.0f, 4},
        {"the same at twice the size", {440, 108}, {100, 50}, 2.0f, 4},
        {"stick up and the stick's click: the click, later", {170, 115}, {0, 0}, 1.0f, 10},
        {"between Y and X: neither", {525, 123}, {0, 0}, 1.0f, -1},
        {"the right stick's right", {489, 235}, {0, 0}, 1.0f, 23},
        {"D-pad right", {296, 235}, {0, 0}, 1.0f, 15},
        {"Menu at half size", {195, 66}, {0, 0}, 0.5f, 9},
    };
    for (const auto& r : rows) EXPECT_EQ(kn::tool::click_select(r.mouse, r.origin, r.k), r.selected) << r.what;
}

TEST(ToolRules, TheGamepadIsReadIntoPressedControls) {
    kn::tool::PadReading r;
    const auto held = [](const Pressed& p) {
        std::vector<int> out;
        for (int c = 0; c < kn::CONTROL_COUNT; ++c) {
            if (p[static_cast<size_t>(c)]) out.push_back(c);
        }
        return out;
    };
    EXPECT_EQ(held(kn::tool::pressed_from(r, 50)), std::vector<int>{});
    // Buttons 0-14 in the platform's order; the Guide (5) is no control.
    for (bool& b : r.buttons) b = true;
    // Controls 6 and 7 are missing because they come from the trigger axes 4 and 5, and 16 to 23
    // come from the sticks. The check covers the set as a whole, not which button gives which
    // control.
    EXPECT_EQ(held(kn::tool::pressed_from(r, 50)),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15}));
    r.buttons = {};
    r.buttons[5] = true;
    EXPECT_EQ(held(kn::tool::pressed_from(r, 50)), std::vector<int>{});

    const struct {
        int axis;
        int16_t value;
        int deadzone;
        std::vector<int> held;
    } rows[] = {
        {0, 16384, 50, {19}}, {0, 16383, 50, {}}, {0, -16384, 50, {18}}, {0, -32768, 50, {18}},
        {1, -16384, 50, {16}}, {1, 16384, 50, {17}}, {2, -20000, 50, {22}}, {2, 20000, 50, {23}},
        {3, -20000, 50, {20}}, {3, 20000, 50, {21}},
        {0, 3277, 10, {19}}, {0, 3276, 10, {}},    // 10 % of 32,767 is 3,276
        {0, 29491, 90, {19}}, {0, 29490, 90, {}},  // 90 % is 29,490
        {4, 16001, 50, {6}}, {4, 16000, 50, {}}, {5, 16001, 10, {7}}, {5, 16000, 90, {}},
    };
    // A stick's limit is 32,767 * deadzone / 100 in whole numbers and must be exceeded: 50 gives
    // 16,383, so 16,383 is at rest and 16,384 is held. The triggers compare with 16,000 whatever
    // the dead zone. -32768 has no positive counterpart in int16_t, so its magnitude needs a wider
    // type.
    for (const auto& row : rows) {
        kn::tool::PadReading one;
        one.axes[static_cast<size_t>(row.axis)] = row.value;
        EXPECT_EQ(held(kn::tool::pressed_from(one, row.deadzone)), row.held)
            << "axis " << row.axis << " at " << row.value << ", dead zone " << row.deadzone;
    }
}

TEST(ToolRules, TheHighestNewPressIsSelected) {
    Pressed before{}, now{};
    EXPECT_EQ(kn::tool::newly_pressed(now, before), -1);
    now[0] = now[1] = true;
    EXPECT_EQ(kn::tool::newly_pressed(now, before), 1);  // A and B in one frame: B
    // Copying now into before plays the next frame with the same controls held; a press is new
    // when it is set in now and clear in before.
    before = now;
    EXPECT_EQ(kn::tool::newly_pressed(now, before), -1);  // held, not new
    now[19] = true;
    EXPECT_EQ(kn::tool::newly_pressed(now, before), 19);
    before = now;
    now[23] = false;
    now[1] = false;
    EXPECT_EQ(kn::tool::newly_pressed(now, before), -1);  // a release selects nothing
}

TEST(ToolRules, TheSnapshotPathFollowsItsOption) {
    const struct {
        std::vector<const char*> args;
        std::string path;
    } rows[] = {
        {{"tool"}, ""},
        {{"tool", "--snapshot"}, ""},
        {{"tool", "--snapshot", "a.bmp"}, "a.bmp"},
        {{"tool", "x", "--snapshot"}, ""},
        {{"tool", "--snapshot", "a.bmp", "--snapshot", "b.bmp"}, "b.bmp"},
        {{"tool", "--snapshot", "a.bmp", "--snapshot"}, "a.bmp"},
        {{"tool", "--other", "--snapshot", "c.bmp", "more"}, "c.bmp"},
        {{"tool", "--SNAPSHOT", "a.bmp"}, ""},
    };
    // The last --snapshot that has a value wins, and a trailing one without a value leaves the
    // earlier path in place. Unlike main's argv, the vector has no null after its last entry, so
    // the count is the one bound on reading.
    for (const auto& r : rows) {
        EXPECT_EQ(kn::tool::snapshot_path(static_cast<int>(r.args.size()), r.args.data()), r.path)
            << r.args.size() << " arguments";
    }
}

TEST(ToolRules, TheLayoutPlacesEveryControlOnce) {
    std::vector<int> seen(kn::CONTROL_COUNT, 0);
    for (const auto& r : kn::tool::CONTROL_LAYOUT) {
        // These two checks have to stop the test, since r.control indexes seen below. The counts
        // then show both a control placed twice and one left out.
        ASSERT_GE(r.control, 0);
        ASSERT_LT(r.control, kn::CONTROL_COUNT);
        ++seen[static_cast<size_t>(r.control)];
        EXPECT_GE(r.x, 0.0f);
        EXPECT_LE(r.x, kn::tool::DESIGN_WIDTH);
        EXPECT_GE(r.y, 0.0f);
        EXPECT_LE(r.y, kn::tool::DESIGN_HEIGHT);
    }
    for (int c = 0; c < kn::CONTROL_COUNT; ++c) EXPECT_EQ(seen[static_cast<size_t>(c)], 1) << c;
}

TEST(ToolRules, TheLoopRestsUntilTheNextThingThatChanges) {
    constexpr uint64_t ms = 1000000;
    // Ten seconds on the clock leave room for the rows to subtract up to 500 ms without wrapping
    // below zero.
    const uint64_t t = 10000 * ms;  // now
    const struct {
        const char* what;
        uint64_t settle_until, last_frame, status_until;
        int32_t rest;
    } rows[] = {
        // Settling: frames 1/60 s apart, 16,666,667 ns, rounded up to whole milliseconds.
        {"settling, the last frame 10 ms ago", t + 200 * ms, t - 10 * ms, 0, 7},
        {"settling, the last frame just drawn", t + 200 * ms, t, 0, 17},
        {"settling, a frame already due", t + 200 * ms, t - 20 * ms, 0, 0},
        {"settling beats the status", t + 1, t - 1 * ms, t + 3000 * ms, 16},
        // Settled: until the status goes, else without limit.
        {"the status goes in 2.5 s", t, t - 500 * ms, t + 2500 * ms, 2500},
        {"the status goes in 1 ns", t - 1, t - 500 * ms, t + 1, 1},
        {"the status has gone", t, t - 500 * ms, t, -1},
        {"nothing to wait for", 0, 0, 0, -1},
        {"a status a month away", 0, 0, t + 30ull * 24 * 3600 * 1000 * ms, INT32_MAX},
    };
    // While t is before settle_until, the wait runs to last_frame + 16,666,667 ns: 10 ms after a
    // frame 6,666,667 ns remain, which makes 7 ms; rounded down, the loop would wake before the
    // frame is due. An overdue frame gives 0, not a wrapped unsigned difference. A time equal to t
    // counts as passed, and -1 means no limit. Thirty days are 2,592,000,000 ms, more than int32_t
    // holds, so the result stops at INT32_MAX.
    for (const auto& r : rows) {
        EXPECT_EQ(kn::tool::rest_ms(t, r.settle_until, r.last_frame, r.status_until), r.rest) << r.what;
    }
}

}  // namespace
