// The river network of the terrain tiles and the crew pilot who follows it whenever the player is
// not at the wheel: route points per tile (link byte, x, z), chained across cells by exit links and
// split at forks where the ordered branch is taken.
#pragma once

#include <cstdint>

namespace kn {

// A route point record: bytes 0-1 x (or 2 x the tile number when there is no such point), 2-3 z
// (or the point-number argument), 4 the high byte of the cell's z origin, 5 the link byte (FFh: no
// such point), 6-7 the offset of the point's z byte (or of the tile's route count).
struct RoutePoint {
    uint64_t raw;
    uint16_t x() const { return static_cast<uint16_t>(raw); }
    uint16_t z() const { return static_cast<uint16_t>(raw >> 16); }
    uint8_t row_byte() const { return static_cast<uint8_t>(raw >> 32); }
    uint8_t link() const { return static_cast<uint8_t>(raw >> 40); }
    bool found() const { return link() != 0xFF; }
};
inline constexpr uint8_t ROUTE_NO_POINT = 0xFF;

// Reads route point j (low byte) of cell 0-4351 (a larger cell ends the program with the run-time's
// division error); see RoutePoint.
uint64_t route_point(uint16_t j, uint16_t cell);
// Moves the crew pilot's target to the next point. a: the current point's link x 256 + its byte 4;
// b: the current point in the low byte. Returns the new point's link x 256 + byte 4, FFh in the
// high byte when the route is lost.
uint16_t route_advance(uint16_t a, uint16_t b, uint16_t cell);
// Picks the nearest route point ahead of the boat.
void route_find();
// The crew pilot's throttle and steering decision.
void crew_pilot_decide();
// One step of the crew pilot.
void crew_pilot();

}  // namespace kn
