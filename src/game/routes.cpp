// River routes and the crew pilot: route points read from the terrain tiles, the nearest point
// ahead of the boat, advancing along a route across cells and forks, and the pilot's throttle and
// steering decision.
#include "game/routes.h"

#include "game/controls.h"
#include "game/mission.h"

#include "graphics/terrain.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

namespace {

constexpr uint16_t MAP_COLUMNS = 17;
constexpr uint16_t ROUTE_CELLS = 4352;  // 256 rows of 17: the byte division's limit

constexpr uint8_t MODE_FOLLOW = 1;
constexpr uint8_t MODE_LOOK = 2;
constexpr uint8_t CONTROL_FASTER = 1;
constexpr uint8_t CONTROL_SLOWER = 2;
constexpr uint8_t CONTROL_LEFT = 4;
constexpr uint8_t CONTROL_RIGHT = 8;
// How far off the target's bearing lies, passed on with the steering bits: CLOSE within 16 either
// way, NEAR below 56, and FAR from 56 on or when there is no target to steer for.
constexpr uint8_t STEP_FAR = 0;
constexpr uint8_t STEP_NEAR = 1;
constexpr uint8_t STEP_CLOSE = 2;

constexpr uint8_t BRANCH_LEFT = 1;
constexpr uint8_t BRANCH_RIGHT = 2;
constexpr uint8_t LINK_ENTERED = 0xF0;  // link bytes from here on: the point was entered from another cell

constexpr uint8_t REPLY_LOST = 34;
constexpr uint8_t MESSAGE_ENDING = 2;
constexpr uint8_t MESSAGE_REPLY = 1;
constexpr uint8_t REPLY_DELAY = 12;

// Each read also overwrites the shared cell origin and rotation, so after a look into another cell
// they stay that cell's until the next read.
RoutePoint read_point(uint16_t j, uint16_t cell) { return RoutePoint{route_point(j, cell)}; }

int16_t abs16(int16_t v) { return static_cast<int16_t>(v < 0 ? -v : v); }

uint8_t smaller_throttle() {
    const uint8_t a = ds_throttle.byte(0);
    const uint8_t b = ds_throttle.byte(1);
    return a < b ? a : b;
}

// The current target: point `point` of `cell` becomes it.
uint16_t take_point(uint8_t point, uint16_t cell, uint8_t link) {
    // Only the point number is kept, not its cell, and it must be saved before the next line
    // replaces it.
    ds_route_previous.set(ds_route_point.get());
    ds_route_point.set(point);
    ds_route_link.set(link);
    ds_route_cell.set(cell);
    const RoutePoint p = read_point(point, cell);
    ds_route_target_x.set(p.x());
    ds_route_target_z.set(p.z());
    ds_route_mode.set(MODE_FOLLOW);
    return static_cast<uint16_t>((p.link() << 8) | p.row_byte());
}

}  // namespace

uint64_t route_point(uint16_t j, uint16_t cell) {
    // Below this limit the row is at most 255 and so fits in a byte.
    if (cell >= ROUTE_CELLS) div_error();
    const auto row = static_cast<uint16_t>(cell / MAP_COLUMNS);
    const auto column = static_cast<uint16_t>(cell % MAP_COLUMNS);
    // route_rotate is given only the tile's x and z, so the cell's origin and the rotation are
    // stored before it is called. Row 10 has z origin 0 and z grows towards row 0; rows past 10
    // wrap round in 16 bits.
    ds_cell_origin_x.set(static_cast<uint16_t>(column * 1024));
    ds_cell_origin_z.set(static_cast<uint16_t>((10 - row) * 1024));
    // Cells past the map's 187 read the bytes that follow the cell map, as the game did.
    const uint8_t tile_byte = ds_cell_map.get(cell);
    // The top two bits of the map byte are the tile's quarter turns, the low six its number.
    const auto rotation = static_cast<uint8_t>(tile_byte >> 6);
    ds_scratch_B7E2.set(rotation);
    const TerrainTile tile = TerrainTileBlock::loaded().tile(tile_byte);
    // The high byte of the cell's z origin: row 3 gives 40 - 12 = 28 (1Ch), and (10 - 3) * 1024 is
    // 1C00h.
    const auto row_byte = static_cast<uint8_t>(40 - 4 * row);
    const auto point = static_cast<uint8_t>(j);

    if (point >= tile.route_count()) {
        return static_cast<uint64_t>(2 * (tile_byte & 63)) | (static_cast<uint64_t>(j) << 16) |
               (static_cast<uint64_t>(row_byte) << 32) | (static_cast<uint64_t>(ROUTE_NO_POINT) << 40) |
               (static_cast<uint64_t>(static_cast<uint16_t>(tile.t + 3)) << 48);
    }
    // Three bytes a point: link, x, z.
    const auto at = static_cast<uint16_t>(tile.route_points() + 3 * point);
    uint8_t link = seg_rd8(tile.seg, at);
    const uint8_t x = seg_rd8(tile.seg, static_cast<uint16_t>(at + 1));
    const uint8_t z = seg_rd8(tile.seg, static_cast<uint16_t>(at + 2));
    // An exit's side turns with the tile: the low two bits of link - 1 are the side, and clearing
    // bit 2 drops the carry so that it wraps within four. Link 67 at rotation 3: 3 + 66 = 69,
    // masked 65, plus 1 gives 66, so side 2 became side 1. Link 0 and the links from 128 on name
    // no side and stay as they are.
    if (link >= 1 && link <= 127) link = static_cast<uint8_t>(((rotation + link - 1) & 0xFB) + 1);
    const PointXZ p = route_rotate(x, z);
    return static_cast<uint64_t>(p.x) | (static_cast<uint64_t>(p.z) << 16) | (static_cast<uint64_t>(row_byte) << 32) |
           (static_cast<uint64_t>(link) << 40) | (static_cast<uint64_t>(static_cast<uint16_t>(at + 2)) << 48);
}

// A link's meaning depends on the direction of travel. With direction 0 the point numbers rise and
// links 1-63 leave the cell; with direction 1 they fall and links 64-127 leave it. Links 128-191
// are forks whose low six bits are the distance to the other branch, and links from 192 on are a
// signed jump back, used only with direction 1. The function loops only when an exit leads nowhere
// and the direction is reversed.
uint16_t route_advance(uint16_t a, uint16_t b, uint16_t cell) {
    auto link = static_cast<uint8_t>(a >> 8);
    auto j = static_cast<uint8_t>(b);
    for (;;) {
        if (link == ROUTE_NO_POINT) break;
        int step = 0;
        bool exit = false;
        if ((ds_route_direction.get() & 1) == 0) {
            if (link >= 192) {
                step = 1;
            } else if (link >= 128) {
                step = ds_branch.get() == BRANCH_LEFT ? (link & 63) : 1;
            } else if (link == 0 || link >= 64) {
                step = 1;
            } else {
                exit = true;
            }
        } else {
            if (link >= 192) {
                // The link byte read as a signed number: FDh steps back three points.
                step = static_cast<int8_t>(link);
            } else if (link >= 128) {
                const bool right = ds_branch.get() == BRANCH_RIGHT;
                // take_point was last given the link of the point the boat stepped away from (or,
                // after a cell change, of the entry point itself), and route_find leaves 0. A
                // value from F0h on thus means the fork was reached from a point with a short jump
                // back, and left and right then lead elsewhere.
                if (ds_route_link.get() < LINK_ENTERED) {
                    if (right) {
                        step = link & 63;
                        // The branch runs with rising point numbers, so the direction changes
                        // together with the step.
                        ds_route_direction.set(0);
                    } else {
                        step = -1;
                    }
                } else if (right) {
                    step = -1;
                    ds_route_direction.set(1);
                } else {
                    step = 1;
                    ds_route_direction.set(0);
                }
            } else if (link >= 64) {
                exit = true;
            } else {
                step = -1;
            }
        }

        if (!exit) return take_point(static_cast<uint8_t>(j + step), cell, link);

        ds_route_link.set(0);
        const uint8_t e = static_cast<uint8_t>(link - 1) & 3;
        // A step off the map's top wraps to a large number, which the limit below rejects.
        const auto next_cell = static_cast<uint16_t>(cell + ds_route_exit_cells.get(e));
        if (next_cell < ROUTE_CELLS) {
            const uint16_t entry = ds_route_entries.get(e);
            const auto mx = static_cast<uint8_t>(entry);
            const auto mz = static_cast<uint8_t>(entry >> 8);
            for (uint16_t q = 0; q < 256; ++q) {
                const RoutePoint p = read_point(q, next_cell);
                if (!p.found()) break;
                // The entry point is known by its place on the shared edge: x or z within the cell
                // in units of 8, a zero low byte in the table choosing z. An x of 3064 gives 383 &
                // 127 = 127 whatever the column.
                const bool match = mx != 0 ? ((p.x() >> 3) & 127) == mx : ((p.z() >> 3) & 127) == mz;
                if (!match) continue;
                // The direction that leads into the new cell: an entry point with link 1-63 would
                // exit at once with direction 0, one with 64-127 with direction 1.
                ds_route_direction.set(p.link() < 64 ? 1 : 0);
                return take_point(static_cast<uint8_t>(q), next_cell, p.link());
            }
        }
        // No way on: turn round on the current point. A link is an exit in one direction only, so
        // the second turn at the latest steps along the route.
        ds_route_direction.set(static_cast<uint8_t>(ds_route_direction.get() ^ 1));
        // The search may have read points of the next cell, so the current point is read afresh,
        // which also puts the shared cell origin back.
        j = ds_route_point.get();
        cell = ds_route_cell.get();
        const RoutePoint current = read_point(j, cell);
        if (!current.found()) break;
        link = current.link();
    }

    // The route is lost: the crew's reply is queued unless the ending message is up, and look mode
    // makes the next decision search for a point again.
    if (ds_message_state.get() != MESSAGE_ENDING) {
        ds_message_state.set(MESSAGE_REPLY);
        ds_message_delay.set(REPLY_DELAY);
        ds_reply.set(REPLY_LOST);
    }
    ds_route_mode.set(MODE_LOOK);
    return static_cast<uint16_t>(0xFF00 | (a & 0xFF));
}

void route_find() {
    const uint16_t bx = ds_object_x.word(0);
    const uint16_t bz = ds_object_z.word(0);
    // The inverse of route_point's origins: x 3000, z 5000 is column 2, row 10 - 4 = 6, cell 104.
    const auto cell = static_cast<uint16_t>((10 - (bz >> 10)) * MAP_COLUMNS + (bx >> 10));
    ds_route_cell.set(cell);
    // The mode is left alone, so a pilot who is looking searches again at his next decision.
    if (!read_point(0, cell).found()) {
        ds_route_step_code.set(STEP_FAR);
        return;
    }
    const bool practice = ds_practice_mode.get() != 0;
    const uint8_t heading = ds_heading.byte(0);
    uint16_t best_distance = 0xFFFF;
    int best = -1;
    // Starts one below zero and counts the candidates after the first, so 0 at the end means
    // exactly two points lay ahead.
    uint8_t count = 0xFF;
    for (uint16_t j = 0; j < 256; ++j) {
        const RoutePoint p = read_point(j, cell);
        if (!p.found()) break;
        const auto dx = static_cast<uint16_t>(p.x() - bx);
        const auto dz = static_cast<uint16_t>(p.z() - bz);
        // The cast wraps the angle to the shorter way round: bearing 5 with heading 250 is -245,
        // which becomes 11, ahead of the boat.
        const auto a = static_cast<int8_t>(atan(dx, dz).bearing - heading);
        if (a < -40 || a > 40) continue;
        const bool had_best = best >= 0;
        if (had_best) count = static_cast<uint8_t>(count + 1);
        const auto d = static_cast<uint16_t>(abs16(static_cast<int16_t>(dx)) + abs16(static_cast<int16_t>(dz)));
        if (d < best_distance) {
            best_distance = d;
            best = j;
            // The last comparison sets the direction: a nearer point with a higher number means
            // the route ahead runs towards lower numbers, a farther one that it runs towards
            // higher. With a single candidate the old direction stands.
            if (had_best && !practice) ds_route_direction.set(1);
        } else if (!practice) {
            ds_route_direction.set(0);
        }
    }
    if (best < 0) {
        ds_route_step_code.set(STEP_FAR);
        return;
    }
    ds_route_link.set(0);
    ds_route_point.set(static_cast<uint8_t>(best));
    const RoutePoint p = read_point(static_cast<uint16_t>(best), cell);
    ds_route_target_x.set(p.x());
    ds_route_target_z.set(p.z());
    ds_route_mode.set(MODE_FOLLOW);
    // With two candidates the link decides instead, in practice too: the direction chosen is the
    // one in which the point's own link is not an exit.
    if (count == 0) ds_route_direction.set((p.link() & 0x40) == 0 ? 1 : 0);
}

void crew_pilot_decide() {
    // Both speeds are compared in steps of 4, so small differences cause no correction: ordered 10
    // and throttle 11 both count as 8.
    const auto ordered = static_cast<uint8_t>(ds_ordered_speed.get() & 0xFC);
    const auto t = static_cast<uint8_t>(smaller_throttle() & 0xFC);
    uint8_t controls = 0;
    if (t > ordered) {
        controls = CONTROL_SLOWER;
    } else if (t < ordered) {
        // An order of 8 or less never opens the throttle.
        controls = ds_ordered_speed.get() >= 9 ? CONTROL_FASTER : 0;
    }
    ds_route_controls.set(controls);

    const uint8_t mode = ds_route_mode.get();
    if (mode == MODE_LOOK) {
        route_find();
        return;
    }
    if (mode != MODE_FOLLOW) return;

    const uint16_t bx = ds_object_x.word(0);
    const uint16_t bz = ds_object_z.word(0);
    const uint16_t tx = ds_route_target_x.get();
    const uint16_t tz = ds_route_target_z.get();
    // The signed turn still needed: negative is to the left, positive to the right.
    const auto h = static_cast<int8_t>(atan(static_cast<uint16_t>(tx - bx), static_cast<uint16_t>(tz - bz)).bearing -
                                       ds_heading.byte(0));
    if (h <= -56) {
        ds_route_controls.set(ds_route_controls.get() | CONTROL_LEFT);
        ds_route_step_code.set(STEP_FAR);
    } else if (h >= 56) {
        ds_route_controls.set(ds_route_controls.get() | CONTROL_RIGHT);
        ds_route_step_code.set(STEP_FAR);
    } else {
        // The wanted steering position, centred on 128 and compared with twice the jet's. With h =
        // 10 it is 150 & FCh = 148; a jet at 64 gives 128, so the pilot steers right until the jet
        // stands at 74.
        const auto c = static_cast<uint8_t>((2 * h + 130) & 0xFC);
        const auto p = static_cast<uint8_t>(2 * ds_jet_steering.get());
        if (c != p) {
            const uint8_t bit = static_cast<int8_t>(c - p) >= 0 ? CONTROL_RIGHT : CONTROL_LEFT;
            ds_route_controls.set(ds_route_controls.get() | bit);
        }
        ds_route_step_code.set(h >= -16 && h <= 16 ? STEP_CLOSE : STEP_NEAR);
    }

    const auto dx = static_cast<int16_t>(bx - tx);
    const auto dz = static_cast<int16_t>(bz - tz);
    // Within about 16 units of the target the next point is taken. The controls above were still
    // set for the old one, and the result is not needed, as route_advance stores the new target or
    // look mode itself.
    if (dx >= -16 && dx <= 15 && dz >= -16 && dz <= 15) {
        const uint8_t point = ds_route_point.get();
        const uint16_t cell = ds_route_cell.get();
        const RoutePoint current = read_point(point, cell);
        route_advance(static_cast<uint16_t>((current.link() << 8) | current.row_byte()), point, cell);
    }
}

void crew_pilot() {
    // While the player steers, the pilot's state is reset and the order follows the throttle, at
    // least 8, so the crew takes over at his speed and looks for a route from where the boat then
    // is.
    if (current_station() == Station::pilot && ds_chase_on.get() == 0 && ds_demo_mode.get() == 0) {
        ds_route_step_code.set(STEP_FAR);
        ds_route_mode.set(MODE_LOOK);
        ds_route_controls.set(0);
        const uint8_t t = smaller_throttle();
        ds_ordered_speed.set(t >= 9 ? t : 8);
        return;
    }
    const uint8_t lamp = ds_lamp_pilot.get() & 3;
    if (lamp == 2) return;
    // The lamp picks a mask for the random byte, so the pilot skips some steps; a skipped step
    // presses no control and leaves the last decision stored.
    if ((ds_pilot_masks.byte(lamp) & ds_random_bytes.byte(0)) != 0) return;
    crew_pilot_decide();
    // With bit 0 of the switch set the decision and the route still move on, but no control
    // reaches the throttles.
    if ((ds_switch_main.get() & 1) == 0) pilot_throttle_controls(ds_route_controls.get(), ds_route_step_code.get());
}

}  // namespace kn
