// River routes and the crew pilot, along a river planted in the terrain tiles: route points and
// their rotation, the nearest point ahead, advancing along forks, exits and back, the pilot's
// decision and its step.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/routes.h"
#include "kit/boat.h"
#include "kit/kit.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

using kit::KitRoutePoint;
using kit::KitTile;

// The river: cell 90 (row 5, column 5; origin x 5120, z 5120) holds tile 1, the cell above it
// (73) tile 2, the cell to its +x side (91) tile 3; every other cell tile 0, which has no route.
constexpr uint16_t CELL = 90;
// The map is 17 cells wide, so the cell above is the index less 17 (90 - 17 = 73). A row up means
// a higher z: the row 4 cell starts at z 6144, the row 5 cell at 5120.
constexpr uint16_t CELL_ABOVE = 73;
constexpr uint16_t CELL_RIGHT = 91;
constexpr uint16_t ORIGIN = 5120;
// Cells measure 1024 units, so this is the middle of cell 90, the same place as px(64).
constexpr uint16_t CENTRE = ORIGIN + 512;
constexpr uint8_t ROW_BYTE = 40 - 4 * 5;        // byte 4 of cell 90's points
constexpr uint8_t ROW_BYTE_ABOVE = 40 - 4 * 4;  // of cell 73's

// Each entry is link, x, z in steps of 8 units, 128 steps to a cell. The index is the point number
// that links count from: the fork 83h at point 2 leads to 2 + 3 = 5, and FEh at point 5, read as
// -2, leads to 3. Reordering the entries breaks the expectations below.
const std::vector<KitRoutePoint> RIVER = {
    {0x42, 124, 64},  // 0: exit toward lower numbers, direction 1 (+x)
    {0, 64, 20},      // 1
    {0x83, 64, 30},   // 2: fork, the branch 3 points on
    {0, 64, 40},      // 3
    {0, 64, 50},      // 4
    {0xFE, 64, 60},   // 5: toward lower numbers, back by 2
    {1, 64, 124},     // 6: exit toward higher numbers, direction 0 (+z)
};
// Only point 1 answers the exit from point 6 below. It stands at the lower edge with x 64, like
// the exit, so crossing lands on point 1 and not on point 0.
const std::vector<KitRoutePoint> RIVER_ABOVE = {
    {0, 10, 64},
    {0x41, 64, 4},  // the entry from below: z byte 4
    {0, 64, 50},
};
// With no entry on the shared edge, the exit at point 0 of the river finds nothing to join, and
// the boat has to turn round.
const std::vector<KitRoutePoint> RIVER_RIGHT = {{0, 64, 64}};  // no entry at x byte 4

// Serves both axes, since cell 90 has the same origin in x and z: px(20) is 5120 + 160 = 5280. For
// other cells the result is wrong.
uint16_t px(uint8_t x) { return static_cast<uint16_t>(ORIGIN + 8 * x); }

class Routes : public ::testing::Test {
protected:
    // The position in the planted list is the tile number, so river, above and right become 1, 2
    // and 3, the values then written to the cell map. The map is filled with 0 first, as filling
    // it later would wipe those three cells.
    void SetUp() override {
        kit::fresh_terrain();
        kit::plant_route_tables();
        KitTile river = kit::tile_of(3, 2, 1);
        river.route = RIVER;
        KitTile above;
        above.route = RIVER_ABOVE;
        KitTile right;
        right.route = RIVER_RIGHT;
        offsets_ = kit::plant_tile_block({KitTile{}, river, above, right});
        kit::fill_cell_map(0);
        kn::ds_cell_map.set(CELL, 1);
        kn::ds_cell_map.set(CELL_ABOVE, 2);
        kn::ds_cell_map.set(CELL_RIGHT, 3);
        kn::ds_practice_mode.set(0);
        kn::ds_message_state.set(0);
        kn::ds_reply.set(0);
        kn::ds_route_mode.set(2);
        kit::place_boat(CENTRE, CENTRE);
        kn::ds_heading.set_byte(0, 0);
    }
    // Offset of each planted tile, indexed by tile number; offsets_[1] is where the river's data
    // starts.
    std::vector<uint16_t> offsets_;
};

// ---- Route points.

TEST_F(Routes, PointsTurnWithTheTileAndLinksWithTheirExitDirection) {
    struct Case {
        uint8_t rotation;
        uint8_t x, z;              // point 1 (64, 20) turned
        uint8_t exit_higher;       // link 1 of point 6
        uint8_t exit_lower;        // link 42h of point 0
    };
    // Each quarter turn takes (x, z) to (z, 128 - x): (64, 20), (20, 64), (64, 108), (108, 64).
    // Exit links step their low digit round 1 to 4 and keep bit 40h, so 42h goes to 43h, 44h and
    // then back to 41h.
    const Case cases[] = {
        {0, 64, 20, 1, 0x42},
        {1, 20, 64, 2, 0x43},
        {2, 64, 108, 3, 0x44},
        {3, 108, 64, 4, 0x41},
    };
    for (const Case& c : cases) {
        // The map byte holds the rotation in its top two bits above the tile number: rotation 3 of
        // tile 1 is C1h.
        kn::ds_cell_map.set(CELL, static_cast<uint8_t>(1 | (c.rotation << 6)));
        const kn::RoutePoint p{kn::route_point(1, CELL)};
        SCOPED_TRACE(int(c.rotation));
        EXPECT_EQ(p.x(), px(c.x));
        EXPECT_EQ(p.z(), px(c.z));
        EXPECT_EQ(p.row_byte(), ROW_BYTE);
        // A zero link is no exit, so it stays 0 under all four rotations.
        EXPECT_EQ(p.link(), 0);
        // The z byte of point 1: after 4 counts, 4 arrays of nA + nB = 5, 1 scenery record.
        EXPECT_EQ(p.raw >> 48, offsets_[1] + 4 + 4 * 6 + 3 * 1 + 2);
        EXPECT_EQ(kn::RoutePoint{kn::route_point(6, CELL)}.link(), c.exit_higher);
        EXPECT_EQ(kn::RoutePoint{kn::route_point(0, CELL)}.link(), c.exit_lower);
        EXPECT_EQ(kn::RoutePoint{kn::route_point(2, CELL)}.link(), 0x83);  // forks are not turned
        // route_point also stores the cell's origin as a side effect. The rotation turns points
        // inside the cell and leaves the origin alone.
        EXPECT_EQ(kn::ds_cell_origin_x.get(), ORIGIN);
        EXPECT_EQ(kn::ds_cell_origin_z.get(), ORIGIN);
    }
}

TEST_F(Routes, AMissingPointReportsTheTileAndTheArgument) {
    const kn::RoutePoint p{kn::route_point(0x0207, CELL)};  // low byte 7: one past the last
    EXPECT_FALSE(p.found());
    EXPECT_EQ(p.x(), 2);  // 2 x tile 1
    // The z field gives back the whole argument, high byte included, although only the low byte 7
    // chose the point.
    EXPECT_EQ(p.z(), 0x0207);
    EXPECT_EQ(p.row_byte(), ROW_BYTE);
    // The top 16 bits hold an offset into the tile's data. For a missing point it stops at the
    // fourth count byte, before any point.
    EXPECT_EQ(p.raw >> 48, offsets_[1] + 3u);
    // Only the low byte counts.
    EXPECT_EQ(kn::RoutePoint{kn::route_point(0x0101, CELL)}.z(), px(20));
}

TEST_F(Routes, CellsPastTheMapReadTheBytesBehindIt) {
    // 200 = 11 * 17 + 13. The z origin is (10 - row) * 1024, which for row 11 is -1024 and wraps
    // to FC00h; the row byte 40 - 44 wraps to 252 in the same way.
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_cell_map.off + 200), 1);  // row 11, column 13
    const kn::RoutePoint p{kn::route_point(1, 200)};
    EXPECT_EQ(p.x(), 13 * 1024 + 8 * 64);
    EXPECT_EQ(p.z(), static_cast<uint16_t>(0xFC00 + 8 * 20));
    EXPECT_EQ(p.row_byte(), static_cast<uint8_t>(40 - 44));
    // 4351 = 255 * 17 + 16, the last index whose row still fits in a byte. Its z origin, -245 *
    // 1024, wraps to 2C00h.
    const kn::RoutePoint last{kn::route_point(0, 4351)};  // row 255, column 16
    EXPECT_EQ(kn::ds_cell_origin_x.get(), 16 * 1024);
    EXPECT_EQ(kn::ds_cell_origin_z.get(), static_cast<uint16_t>((10 - 255) * 1024));
    EXPECT_EQ(last.row_byte(), static_cast<uint8_t>(40 - 4 * 255));
}

using RoutesDeathTest = Routes;
// 4352 / 17 is 256, one more than a byte can hold as the row, so the division itself fails and the
// program ends.
TEST_F(RoutesDeathTest, CellFortyThreeFiftyTwoEndsWithTheDivisionError) {
    EXPECT_FATAL(kn::route_point(0, 4352), "run-time error R6003");
}

// ---- Finding a route.

TEST_F(Routes, OnlyPointsWithinFortyStepsOfTheHeadingCount) {
    // Headings are bytes, 256 steps to a full turn, so 216 is -40 and 215 is -41. The limit of 40
    // is included on both sides.
    KitTile one;
    one.route = {{0, 64, 100}};  // straight ahead of the boat at heading 0 (bearing 0)
    kit::plant_tile_block({KitTile{}, one});
    const struct {
        uint8_t heading;
        bool counted;
    } cases[] = {{0, true}, {40, true}, {41, false}, {216, true}, {215, false}, {128, false}};
    for (const auto& c : cases) {
        // Each pass starts with values that route_find should not produce here, so an untouched 9
        // in the step code can be told from a written 0, and the link 77h from the 0 of the point
        // found.
        kn::ds_route_mode.set(2);
        kn::ds_route_step_code.set(9);
        kn::ds_route_link.set(0x77);
        kn::ds_heading.set_byte(0, c.heading);
        kn::route_find();
        SCOPED_TRACE(int(c.heading));
        // The cell is stored whether or not a point counted.
        EXPECT_EQ(kn::ds_route_cell.get(), CELL);
        if (c.counted) {
            EXPECT_EQ(kn::ds_route_mode.get(), 1);
            EXPECT_EQ(kn::ds_route_point.get(), 0);
            EXPECT_EQ(kn::ds_route_link.get(), 0);
            EXPECT_EQ(kn::ds_route_target_x.get(), CENTRE);
            EXPECT_EQ(kn::ds_route_target_z.get(), px(100));
            EXPECT_EQ(kn::ds_route_step_code.get(), 9);
        } else {
            EXPECT_EQ(kn::ds_route_mode.get(), 2);
            EXPECT_EQ(kn::ds_route_step_code.get(), 0);
        }
    }
}

TEST_F(Routes, TwoPointsAheadFollowTheNearerOnesLink) {
    // The point 100 steps up is nearer than the one at 120, so its link sets the direction: the
    // two links with bit 40h set (41h, C3h) give 0, the two without it (00h, 83h) give 1.
    const struct {
        uint8_t near_link;
        uint8_t direction;
    } cases[] = {{0x41, 0}, {0x00, 1}, {0x83, 1}, {0xC3, 0}};
    for (const auto& c : cases) {
        KitTile two;
        two.route = {{0, 64, 120}, {c.near_link, 64, 100}, {0, 64, 10}};  // the third lies behind
        kit::plant_tile_block({KitTile{}, two});
        // 7 is no valid direction, so a 0 or 1 afterwards must have been written by the search.
        kn::ds_route_direction.set(7);
        kn::route_find();
        EXPECT_EQ(kn::ds_route_point.get(), 1) << int(c.near_link);
        EXPECT_EQ(kn::ds_route_direction.get(), c.direction) << int(c.near_link);
    }
}

TEST_F(Routes, MorePointsLeaveTheDirectionOfTheLastComparison) {
    KitTile three;
    three.route = {{0x41, 64, 110}, {0x41, 64, 100}, {0x41, 64, 120}};
    kit::plant_tile_block({KitTile{}, three});
    kn::route_find();
    EXPECT_EQ(kn::ds_route_point.get(), 1);
    EXPECT_EQ(kn::ds_route_direction.get(), 0);  // point 2 was not nearer

    // By the two-point rule a link of 41h would give direction 0. Getting 1 here shows that with
    // three points the order of the comparisons decides and the link does not.
    three.route = {{0x41, 64, 110}, {0x41, 64, 120}, {0x41, 64, 100}};
    kit::plant_tile_block({KitTile{}, three});
    kn::route_find();
    EXPECT_EQ(kn::ds_route_point.get(), 2);
    EXPECT_EQ(kn::ds_route_direction.get(), 1);  // the last was nearer

    kn::ds_practice_mode.set(0x81);  // in practice the loop leaves the direction alone
    three.route = {{0x41, 64, 110}, {0x41, 64, 100}, {0x41, 64, 120}};
    kit::plant_tile_block({KitTile{}, three});
    kn::ds_route_direction.set(5);
    kn::route_find();
    EXPECT_EQ(kn::ds_route_direction.get(), 5);
}

// The search fails softly: the step code drops to 0 and the mode stays 2, so the pilot goes on
// looking.
TEST_F(Routes, NoRouteInTheCell) {
    kit::place_boat(ORIGIN + 2048 + 10, CENTRE);  // two cells to the right: tile 0
    kn::ds_route_step_code.set(9);
    kn::route_find();
    EXPECT_EQ(kn::ds_route_cell.get(), CELL + 2);
    EXPECT_EQ(kn::ds_route_step_code.get(), 0);
    EXPECT_EQ(kn::ds_route_mode.get(), 2);
}

TEST_F(Routes, BoatPositionsInsideTheBoundsGiveCellsEighteenToOneSixtyEight) {
    // The column is x / 1024 and the row 10 - z / 1024, both rounded down: x 16383 and z 10239
    // give column 15 and row 1, cell 32. The extremes are 1 * 17 + 1 = 18 and 9 * 17 + 15 = 168.
    const struct {
        uint16_t x, z;
        uint16_t cell;
    } cases[] = {{1024, 1024, 9 * 17 + 1},
                 {16383, 1024, 9 * 17 + 15},
                 {1024, 10239, 1 * 17 + 1},
                 {16383, 10239, 1 * 17 + 15},
                 {0x0400, 0x0400, 9 * 17 + 1}};  // the lowest a move can reach: 0400h-04FFh
    for (const auto& c : cases) {
        kit::place_boat(c.x, c.z);
        kn::route_find();
        EXPECT_EQ(kn::ds_route_cell.get(), c.cell) << c.x << "," << c.z;
    }
}

// ---- Advancing.

struct AdvanceCase {
    const char* what;
    // 0 runs toward higher point numbers, 1 toward lower ones.
    uint8_t direction;
    // 1 takes the left arm of a fork, 2 the right. It matters only at fork links such as 83h.
    uint8_t branch;
    uint8_t last_link;  // DS:D688
    uint8_t link;       // the current point's link, handed in
    uint8_t point;      // the current point
    uint16_t cell;
    // Expected:
    uint16_t result;
    uint8_t new_point;
    uint8_t direction_after;
    // The link of the point just left, except after crossing into another cell, where it is the
    // link of the entry point (41h).
    uint8_t last_link_after;
    uint16_t cell_after;
};

TEST_F(Routes, AdvanceAlongTheRiver) {
    // At the fork, point 2, going up, left jumps to 2 + 3 = 5 and right steps to 3. Going down,
    // the last link decides as well: below F0h, left goes back to 1 and right takes the branch to
    // 5; from F0h on, right goes back to 1 and left goes on to 3. The two moves that end on a
    // higher number also turn the direction to 0.
    const AdvanceCase cases[] = {
        {"plain point, higher", 0, 1, 0, 0, 1, CELL, 0x8300 | ROW_BYTE, 2, 0, 0, CELL},
        {"fork higher, branch left jumps", 0, 1, 0, 0x83, 2, CELL, 0xFE00 | ROW_BYTE, 5, 0, 0x83, CELL},
        {"fork higher, branch right steps", 0, 2, 0, 0x83, 2, CELL, ROW_BYTE, 3, 0, 0x83, CELL},
        {"back link toward lower numbers", 1, 1, 0, 0xFE, 5, CELL, ROW_BYTE, 3, 1, 0xFE, CELL},
        {"back link toward higher numbers steps", 0, 1, 0, 0xFE, 5, CELL, 0x0100 | ROW_BYTE, 6, 0, 0xFE, CELL},
        {"fork lower, last link below F0h, right: branch, turns", 1, 2, 0xEF, 0x83, 2, CELL, 0xFE00 | ROW_BYTE,
         5, 0, 0x83, CELL},
        {"fork lower, last link below F0h, left: back", 1, 1, 0, 0x83, 2, CELL, ROW_BYTE, 1, 1, 0x83, CELL},
        {"fork lower, last link F0h, right: back", 1, 2, 0xF0, 0x83, 2, CELL, ROW_BYTE, 1, 1, 0x83, CELL},
        {"fork lower, last link F0h, left: on, turns", 1, 1, 0xF0, 0x83, 2, CELL, ROW_BYTE, 3, 0, 0x83, CELL},
        {"plain point, lower", 1, 1, 0, 0, 4, CELL, ROW_BYTE, 3, 1, 0, CELL},
        {"exit link toward lower numbers steps", 1, 1, 0, 1, 6, CELL, 0xFE00 | ROW_BYTE, 5, 1, 1, CELL},
        {"exit into the cell above: its entry", 0, 1, 0, 1, 6, CELL, 0x4100 | ROW_BYTE_ABOVE, 1, 0, 0x41,
         CELL_ABOVE},
        {"exit with no matching entry turns round", 1, 1, 0, 0x42, 0, CELL, ROW_BYTE, 1, 0, 0x42, CELL},
    };
    for (const AdvanceCase& c : cases) {
        kn::ds_route_direction.set(c.direction);
        kn::ds_branch.set(c.branch);
        kn::ds_route_link.set(c.last_link);
        kn::ds_route_point.set(c.point);
        // 99h is no point of the river, so the check below proves that the point just left was
        // stored, also when the cell changes or the boat turns round.
        kn::ds_route_previous.set(0x99);
        kn::ds_route_cell.set(c.cell);
        kn::ds_route_mode.set(2);
        // The argument is packed like the result, link in the high byte and row byte in the low
        // one.
        const uint16_t r = kn::route_advance(static_cast<uint16_t>((c.link << 8) | ROW_BYTE), c.point, c.cell);
        SCOPED_TRACE(c.what);
        // The high byte is the new point's link, the low byte the row byte of its cell: stepping
        // from 1 to 2 returns 83h and 20.
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(kn::ds_route_point.get(), c.new_point);
        EXPECT_EQ(kn::ds_route_previous.get(), c.point);
        EXPECT_EQ(kn::ds_route_direction.get(), c.direction_after);
        EXPECT_EQ(kn::ds_route_link.get(), c.last_link_after);
        EXPECT_EQ(kn::ds_route_cell.get(), c.cell_after);
        EXPECT_EQ(kn::ds_route_mode.get(), 1);
        EXPECT_EQ(kn::ds_reply.get(), 0);
        const std::vector<KitRoutePoint>& points = c.cell_after == CELL ? RIVER : RIVER_ABOVE;
        // Row 4 starts 1024 units higher in z than row 5. The entry point's target is therefore
        // 6144 + 8 * 4 = 6176, just past the exit at 5120 + 8 * 124 = 6112.
        const uint16_t origin_z = c.cell_after == CELL ? ORIGIN : ORIGIN + 1024;
        EXPECT_EQ(kn::ds_route_target_x.get(), ORIGIN + 8 * points[c.new_point].x);
        EXPECT_EQ(kn::ds_route_target_z.get(), origin_z + 8 * points[c.new_point].z);
    }
}

TEST_F(Routes, ALostRouteRepliesThirtyFourAndLooksAgain) {
    // Link FFh loses the route even though cell 90 has a point 1 to step to. Cell 10 lies in row
    // 0, so its +z exit leaves the map, and its tile 0 has no points to turn back on. With message
    // state 2, the reply, state and delay all stay as they were, yet the mode still returns to 2.
    const struct {
        const char* what;
        uint8_t link;
        uint16_t cell;
        uint8_t message_state;
        uint8_t reply;
    } cases[] = {
        {"no such point", 0xFF, CELL, 0, 34},
        {"an exit off the map, no point to turn on", 1, 10, 0, 34},
        {"a mission-ending message keeps the line", 0xFF, CELL, 2, 0},
    };
    for (const auto& c : cases) {
        kn::ds_message_state.set(c.message_state);
        kn::ds_message_delay.set(0);
        kn::ds_reply.set(0);
        kn::ds_route_mode.set(1);
        kn::ds_route_direction.set(0);
        kn::ds_route_point.set(0);
        kn::ds_route_cell.set(c.cell);
        const uint16_t r = kn::route_advance(static_cast<uint16_t>((c.link << 8) | ROW_BYTE), 0, c.cell);
        SCOPED_TRACE(c.what);
        // The high byte FFh tells the caller that the route is lost; the low byte is left
        // unchecked.
        EXPECT_EQ(r >> 8, 0xFF);
        EXPECT_EQ(kn::ds_route_mode.get(), 2);
        EXPECT_EQ(kn::ds_reply.get(), c.reply);
        EXPECT_EQ(kn::ds_message_state.get(), c.message_state == 2 ? 2 : 1);
        EXPECT_EQ(kn::ds_message_delay.get(), c.message_state == 2 ? 0 : 12);
    }
}

// ---- The crew pilot.

class Pilot : public Routes {
protected:
    // The base setup runs first because it sets the route mode to 2, which must end up as 1 here.
    // The target lies 500 units ahead, out of reach, so a decision steers without advancing.
    // Ordered speed and throttles agree at 8, so no throttle bit mixes with the steering bits.
    void SetUp() override {
        Routes::SetUp();
        kn::ds_route_mode.set(1);
        kn::ds_route_point.set(3);
        kn::ds_route_cell.set(CELL);
        kn::ds_route_direction.set(0);
        kn::ds_route_target_x.set(CENTRE);
        kn::ds_route_target_z.set(CENTRE + 500);
        kn::ds_jet_steering.set(64);
        kn::ds_ordered_speed.set(8);
        kn::ds_throttle.set_byte(0, 8);
        kn::ds_throttle.set_byte(1, 8);
    }
};

TEST_F(Pilot, SteeringOverTheTargetsBearing) {
    struct Case {
        int h;
        uint8_t jet;
        uint8_t controls;
        uint8_t step;
    };
    // The jet is wanted at 64 + h near the target: h 16 with the jet at 80 needs no steering. Bit
    // 4 steers toward lower values, bit 8 toward higher ones, and a jet of C0h counts as 64. The
    // step code falls as the target moves off the bow: 2 up to 16 either way, 1 from 17 to 55, 0
    // from 56.
    const Case cases[] = {
        {-128, 64, 4, 0}, {-56, 64, 4, 0}, {-55, 64, 4, 1}, {-17, 64, 4, 1}, {-16, 64, 4, 2},
        {0, 64, 0, 2},    {1, 64, 8, 2},   {16, 64, 8, 2},  {17, 64, 8, 1},  {55, 64, 8, 1},
        {56, 64, 8, 0},   {127, 64, 8, 0}, {16, 80, 0, 2},  {0, 0xC0, 0, 2}, {-8, 64, 4, 2},
    };
    for (const Case& c : cases) {
        // With the target at bearing 0, h is the negated heading: h 56 needs heading 200.
        kn::ds_heading.set_byte(0, static_cast<uint8_t>(-c.h));  // the target lies at bearing 0
        kn::ds_jet_steering.set(c.jet);
        kn::ds_route_step_code.set(9);
        kn::crew_pilot_decide();
        SCOPED_TRACE(testing::Message() << "h " << c.h << " jet " << int(c.jet));
        EXPECT_EQ(kn::ds_route_controls.get(), c.controls);
        EXPECT_EQ(kn::ds_route_step_code.get(), c.step);
        EXPECT_EQ(kn::ds_route_point.get(), 3);
    }
}

TEST_F(Pilot, ThrottleTowardTheOrderedSpeed) {
    kn::ds_route_mode.set(0);  // idle: the throttle decision only
    // Bit 1 asks for more speed, bit 2 for less. Small gaps give 0, as 9 over 8 and 8 does, and so
    // do throttles at 0. Both engines count: 16 against 20 and 17 gives 0, although the port
    // throttle is 4 off, the same gap that slows the boat in the second case.
    const struct {
        uint8_t ordered, port, starboard;
        uint8_t controls;
    } cases[] = {{12, 8, 9, 1}, {8, 12, 13, 2}, {9, 8, 8, 0}, {8, 0, 0, 0}, {10, 11, 8, 0}, {13, 9, 9, 1},
                 {16, 20, 17, 0}};
    for (const auto& c : cases) {
        kn::ds_ordered_speed.set(c.ordered);
        kn::ds_throttle.set_byte(0, c.port);
        kn::ds_throttle.set_byte(1, c.starboard);
        kn::ds_route_step_code.set(9);
        kn::crew_pilot_decide();
        EXPECT_EQ(kn::ds_route_controls.get(), c.controls) << int(c.ordered) << " " << int(c.port);
        // An untouched 9 shows that mode 0 skips the steering part altogether.
        EXPECT_EQ(kn::ds_route_step_code.get(), 9);
    }
}

TEST_F(Pilot, ATargetWithinReachIsPassedInTheSameStep) {
    // The reach is lopsided: boat minus target must lie in -16 to 15 on both axes, so -16 is
    // reached and 16 is not.
    const struct {
        int dx, dz;  // boat - target
        bool reached;
    } cases[] = {{15, -16, true}, {-16, 15, true}, {0, 0, true}, {16, 0, false}, {0, -17, false}, {-17, 0, false}};
    for (const auto& c : cases) {
        // A reached case moves the point and target on, so both are set again for each case.
        kn::ds_route_mode.set(1);
        kn::ds_route_point.set(3);
        kn::ds_route_cell.set(CELL);
        kn::ds_route_target_x.set(static_cast<uint16_t>(CENTRE - c.dx));
        kn::ds_route_target_z.set(static_cast<uint16_t>(CENTRE - c.dz));
        kn::crew_pilot_decide();
        EXPECT_EQ(kn::ds_route_point.get(), c.reached ? 4 : 3) << c.dx << "," << c.dz;
        if (c.reached) {
            EXPECT_EQ(kn::ds_route_target_z.get(), px(50));
        }
    }
}

TEST_F(Pilot, LookingForARouteFindsOne) {
    kn::ds_route_mode.set(2);
    // Point 9 does not exist in the river, so the 4 below can only come from the search.
    kn::ds_route_point.set(9);
    kn::ds_heading.set_byte(0, 0);
    kit::place_boat(CENTRE, ORIGIN + 8 * 45);  // points 4, 5 and 6 lie ahead, 4 the nearest
    kn::ds_route_direction.set(1);
    kn::crew_pilot_decide();
    EXPECT_EQ(kn::ds_route_mode.get(), 1);
    EXPECT_EQ(kn::ds_route_point.get(), 4);
    EXPECT_EQ(kn::ds_route_direction.get(), 0);  // the points after it were not nearer
}

TEST_F(Pilot, PlayerAtTheWheelHandsTheSpeedOver) {
    // The player counts as at the wheel only at station 1 with chase and demo both off. Each other
    // row breaks one of these conditions, and the planted values survive.
    const struct {
        uint16_t station;
        uint8_t chase, demo;
        bool at_wheel;
    } modes[] = {{1, 0, 0, true}, {1, 1, 0, false}, {1, 0, 1, false}, {2, 0, 0, false}};
    for (const auto& m : modes) {
        kn::ds_station.set(m.station);
        kn::ds_chase_on.set(m.chase);
        kn::ds_demo_mode.set(m.demo);
        kn::ds_lamp_pilot.set(2);  // the crew pilot is out
        kn::ds_route_mode.set(1);
        kn::ds_route_controls.set(7);
        kn::ds_route_step_code.set(7);
        kn::ds_throttle.set_byte(0, 12);
        kn::ds_throttle.set_byte(1, 10);
        kn::ds_ordered_speed.set(0);
        kn::crew_pilot();
        SCOPED_TRACE(testing::Message() << m.station << " " << int(m.chase) << " " << int(m.demo));
        // Mode 2 drops the old route, so the crew pilot must search again from wherever the player
        // leaves the boat.
        EXPECT_EQ(kn::ds_route_mode.get(), m.at_wheel ? 2 : 1);
        EXPECT_EQ(kn::ds_route_controls.get(), m.at_wheel ? 0 : 7);
        EXPECT_EQ(kn::ds_route_step_code.get(), m.at_wheel ? 0 : 7);
        // Throttles of 12 and 10 hand over 10, not their mean of 11.
        EXPECT_EQ(kn::ds_ordered_speed.get(), m.at_wheel ? 10 : 0);
    }
    kn::ds_station.set(1);
    kn::ds_chase_on.set(0);
    kn::ds_demo_mode.set(0);
    kn::ds_throttle.set_byte(0, 5);
    kn::ds_throttle.set_byte(1, 12);
    kn::crew_pilot();
    // 5 and 12 add up to 17; the handed-over speed is rounded down to 8.
    EXPECT_EQ(kn::ds_ordered_speed.get(), 8);
}

TEST_F(Pilot, TheCrewPilotSkipsStepsByItsLampsMask) {
    // The masks belong to lamp values 0 to 3 in order. A step decides when the random byte has no
    // bit in common with the mask: 04h passes 03h, 01h does not.
    kit::plant_pilot_masks(0x00, 0x03, 0xFF, 0x80);
    kn::ds_station.set(2);
    kn::ds_switch_main.set(1);  // the controls stay untouched
    kn::ds_ordered_speed.set(12);
    // Lamp 2 is off outright: a random byte of 0 would pass any mask, yet nothing is decided. Bit
    // 80h of the lamp does not stop the pilot, as 83h shows.
    const struct {
        uint8_t lamp, random;
        bool decides;
    } cases[] = {{0, 0xFF, true}, {1, 0x04, true}, {1, 0x01, false}, {3, 0x7F, true}, {3, 0x80, false},
                 {2, 0x00, false}, {0x83, 0x00, true}};
    for (const auto& c : cases) {
        kn::ds_lamp_pilot.set(c.lamp);
        kn::ds_random_bytes.set_byte(0, c.random);
        // The decision here is exactly 1, faster and no steering, so a 77h left over means the
        // step was skipped.
        kn::ds_route_controls.set(0x77);
        kn::crew_pilot();
        EXPECT_EQ(kn::ds_route_controls.get(), c.decides ? 1 : 0x77) << int(c.lamp) << " " << int(c.random);
    }
}

// The crew pilot's decision (faster: ordered 12 over throttles of 8) reaches the throttles, four
// steps on each running engine, only while bit 0 of switch 0 is clear.
TEST_F(Pilot, SwitchZeroKeepsTheCrewPilotOffTheControls) {
    // 14h and 15h set other bits as well and show that only bit 0 matters.
    const struct {
        uint8_t main_switch;
        uint8_t throttle;
    } cases[] = {{0x00, 12}, {0x01, 8}, {0x14, 12}, {0x15, 8}};
    for (const auto& c : cases) {
        kn::ds_station.set(2);
        kn::ds_lamp_pilot.set(3);
        // Zero masks let each step decide, whatever the random byte holds.
        kit::plant_pilot_masks(0, 0, 0, 0);
        kn::ds_route_mode.set(0);  // the throttle decision only
        kn::ds_route_step_code.set(0);
        kn::ds_ordered_speed.set(12);
        kit::plant_ds(kn::ds_engine_state.off, {1, 1});
        kit::plant_ds(kn::ds_throttle_limits.off, {40, 40});
        // Planted again for each case, since a case that reaches the controls leaves 12 here.
        kit::plant_ds(kn::ds_throttle.off, {8, 8});
        kn::ds_switch_main.set(c.main_switch);
        kn::crew_pilot();
        // The decision is stored in all four cases; the switch blocks only its effect on the
        // throttles.
        EXPECT_EQ(kn::ds_route_controls.get(), 1);
        EXPECT_EQ(kit::read_ds(kn::ds_throttle.off, 2), (kit::Bytes{c.throttle, c.throttle}))
            << std::hex << int(c.main_switch);
    }
}

TEST_F(Pilot, TheCrewPilotWorksTheControls) {
    kn::ds_station.set(2);
    kn::ds_switch_main.set(0);
    kn::ds_lamp_pilot.set(3);
    kit::plant_pilot_masks(0, 0, 0, 0);
    kn::crew_pilot();
    // Heading 0 points straight at the target, which gives the top step code.
    EXPECT_EQ(kn::ds_route_step_code.get(), 2);
}

}  // namespace
