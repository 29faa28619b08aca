// The view rectangles and the world sides' offsets, on synthetic screen maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <memory>
#include <vector>

#include "enhanced/presenter.h"

namespace kn {
void PrintTo(const ViewRect& r, std::ostream* os) {
    *os << "{" << r.x0 << "-" << r.x1 << ", " << r.y0 << "-" << r.y1 << ", d " << r.dx << "," << r.dy << "}";
}
}  // namespace kn

namespace {

// A scene and coverage mask: the picture pixel (x, y) covered shows the view pixel that `shows`
// gives (or none when it returns false). The mask is set where the map is set.
struct ScreenMap {
    std::unique_ptr<kn::Scene> scene = std::make_unique<kn::Scene>();
    std::vector<uint8_t> mask = std::vector<uint8_t>(64000, 0);
    kn::PresentPlacement place;

    explicit ScreenMap(const std::function<bool(int x, int y, int& vx, int& vy)>& shows) {
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                int vx = 0, vy = 0;
                scene->screen_map[y][x] = -1;
                if (!shows(x, y, vx, vy)) continue;
                scene->screen_map[y][x] = static_cast<int16_t>(vy << 8 | vx);
                mask[y * 320 + x] = 1;
            }
        }
        place.scene = scene.get();
        place.coverage_mask = mask.data();
    }
    std::vector<kn::ViewRect> rects() const {
        std::vector<kn::ViewRect> r;
        std::vector<uint32_t> open;
        kn::view_rects_scan(r, open, place);
        return r;
    }
};

// The view at home: picture (40 + vx, 64 + vy) shows (vx, vy), shifted by (sx, sy) picture pixels.
auto view_at(int shift_x, int shift_y) {
    return [=](int x, int y, int& vx, int& vy) {
        vx = x - 40 - shift_x;
        vy = y - 64 - shift_y;
        return vx >= 0 && vx < 256 && vy >= 0 && vy < 64 && x < 320 && y < 200;
    };
}

TEST(ViewRects, ARigidViewIsOneRectangleWithItsOffset) {
    const struct {
        int shift_x, shift_y;
        kn::ViewRect rect;
    } cases[] = {
        {0, 0, {40, 296, 64, 128, 0, 0}},
        {8, 0, {48, 304, 64, 128, -8, 0}},
        // Reaching past the right edge: the rectangle ends at the picture width.
        {40, 0, {80, 320, 64, 128, -40, 0}},
        {-3, 5, {37, 293, 69, 133, 3, -5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.shift_x) + "," + std::to_string(c.shift_y));
        ScreenMap map(view_at(c.shift_x, c.shift_y));
        const auto rects = map.rects();
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0], c.rect);
        // The region drawn from the layer is the view's home, whatever the shift (clipped on the right).
        const kn::ViewRegion region = kn::view_rects_region(rects, 0);
        EXPECT_EQ(region.x0, 40);
        EXPECT_EQ(region.y0, 64);
        EXPECT_EQ(region.x1, c.shift_x == 40 ? 280 : 296);
        EXPECT_EQ(region.y1, 128);
    }
}

TEST(ViewRects, PanesAndShapesGiveOneRectanglePerRigidPiece) {
    // Two panes of one window split by a pillar at columns 150-159: one offset, two rectangles.
    ScreenMap panes([](int x, int y, int& vx, int& vy) {
        return view_at(0, 0)(x, y, vx, vy) && (x < 150 || x >= 160);
    });
    EXPECT_EQ(panes.rects(), (std::vector<kn::ViewRect>{{40, 150, 64, 128, 0, 0}, {160, 296, 64, 128, 0, 0}}));
    EXPECT_EQ(kn::view_rects_region(panes.rects(), 0).x1, 296);
    // A window narrower in its lower half: a rectangle per run shape.
    ScreenMap stepped([](int x, int y, int& vx, int& vy) {
        return view_at(0, 0)(x, y, vx, vy) && (y < 96 || (x >= 60 && x < 276));
    });
    EXPECT_EQ(stepped.rects(), (std::vector<kn::ViewRect>{{40, 296, 64, 96, 0, 0}, {60, 276, 96, 128, 0, 0}}));
    // Two offsets side by side in one row are two runs.
    ScreenMap split([](int x, int y, int& vx, int& vy) {
        if (!view_at(0, 0)(x, y, vx, vy)) return false;
        if (x >= 200) vy = (vy + 1) % 64;  // the right part shows the next view row
        return y < 127;
    });
    const auto rects = split.rects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (kn::ViewRect{40, 200, 64, 127, 0, 0}));
    EXPECT_EQ(rects[1], (kn::ViewRect{200, 296, 64, 127, 0, 1}));
    // No covered pixel: no rectangle, and the region stays empty.
    ScreenMap none([](int, int, int&, int&) { return false; });
    EXPECT_TRUE(none.rects().empty());
}

TEST(ViewRects, OffsetsFollowTheDisplayStart) {
    // The game shakes the screen by moving the display start a row on: picture row y shows video
    // row y + 1, so the whole view moves up a row and its offset grows by one.
    ScreenMap map(view_at(0, 0));
    map.place.display_start = 320;
    std::vector<uint8_t> mask(64000, 0);
    for (int i = 0; i + 320 < 64000; ++i) mask[i] = map.mask[i + 320];
    map.place.coverage_mask = mask.data();
    const auto rects = map.rects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (kn::ViewRect{40, 296, 63, 127, 0, 1}));
}

TEST(ViewRects, WidenedColumnsAreScannedAsLaidOut) {
    // Two columns repeated at each edge: source column c shows at laid-out column c + 2.
    kn::Widening w;
    w.left = w.right = 2;
    w.width = 324;
    w.column_map.resize(324 * 200);
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 324; ++c) w.column_map[r * 324 + c] = static_cast<uint16_t>(std::clamp(c - 2, 0, 319));
    ScreenMap map(view_at(0, 0));
    map.place.widening = &w;
    map.place.picture_width = 324;
    map.place.margin = 2;
    const auto rects = map.rects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (kn::ViewRect{42, 298, 64, 128, 0, 0}));
    const kn::ViewRegion region = kn::view_rects_region(rects, 2);
    EXPECT_EQ(region.x0, 40);
    EXPECT_EQ(region.x1, 296);
}

TEST(WorldSides, TheLeftmostAndRightmostPixelsGiveTheOffsets) {
    kn::WorldSideOffsets o;
    ScreenMap home(view_at(0, 0));
    ASSERT_TRUE(kn::world_side_offsets(home.place, o));
    EXPECT_EQ((std::vector<int>{o.dx_left, o.dy_left, o.dx_right, o.dy_right}), (std::vector<int>{0, 0, 0, 0}));
    // The left pane shifted 8 right and 2 down (rows 66-129), the right pane at home: the left side
    // continues the left pane, the right side the right one.
    ScreenMap two([](int x, int y, int& vx, int& vy) {
        if (x < 160) return view_at(8, 2)(x, y, vx, vy);
        return view_at(0, 0)(x, y, vx, vy);
    });
    ASSERT_TRUE(kn::world_side_offsets(two.place, o));
    EXPECT_EQ((std::vector<int>{o.dx_left, o.dy_left, o.dx_right, o.dy_right}),
              (std::vector<int>{-8, -2, 0, 0}));
    // Ties: the upper pixel of the leftmost column wins. Column 40 shows home in rows 64-95 and
    // another offset below; the scan meets row 64 first.
    ScreenMap ties([](int x, int y, int& vx, int& vy) {
        if (!view_at(0, 0)(x, y, vx, vy)) return false;
        if (y >= 96 && x < 200) vx += 1;
        return true;
    });
    ASSERT_TRUE(kn::world_side_offsets(ties.place, o));
    EXPECT_EQ(o.dx_left, 0);
    EXPECT_EQ(o.dx_right, 0);
    // A third offset anywhere suppresses the sides; no covered pixel gives none either.
    ScreenMap three([](int x, int y, int& vx, int& vy) {
        if (!view_at(0, 0)(x, y, vx, vy)) return false;
        if (x >= 100 && x < 200) vx += 1;
        if (x >= 200) vx += 2;
        return x < 290;
    });
    EXPECT_FALSE(kn::world_side_offsets(three.place, o));
    ScreenMap none([](int, int, int&, int&) { return false; });
    EXPECT_FALSE(kn::world_side_offsets(none.place, o));
}

}  // namespace
