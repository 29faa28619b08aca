// The player's boat as a simulated body, one simulation step at a time: the wave bob and pitch of
// the view, the mission clock and its daylight phases, the two water-jet engines and the speed and
// turning their thrust gives, the move over the theatre map with the water marks of the view, and
// the figures walking between boat and shore in the pickup and landing missions.
//
// Headings are bytes (256 a turn, 0 toward +z, 64 toward +x); positions are object units.
#pragma once

#include <cstdint>

namespace kn {

// Pitch decay, wave bob and the view's pitch row, one step.
void camera_pitch_bob();
// The daylight phase from the mission clock; the colours and a terrain reload when it changes.
void time_of_day();
// One step of the mission clock (15 steps a second).
void mission_clock_tick();
// ds_station := 9: the mission loop ends.
void end_mission();
// The figure transfer while the boat stands still. Pass word in and out.
uint16_t mission_stop(uint16_t w);
// Wake, thrust into speed and turning, radar at the pilot station; one step.
void propulsion();
// Engine n (0 port, 1 starboard): turn thrust in the high 16 bits, forward thrust in the low 16
// bits, both signed.
uint32_t engine_thrust(uint8_t n);
// Orientation, move or stop, camera; one step. Pass word in and out.
uint16_t boat_motion(uint16_t w);
// The move with 8-bit fractions inside the map bounds, and the water-mark scroll. Pass word in and
// out: (J >> 11) + 160 when the marks moved sideways.
uint16_t boat_move(uint16_t w);
// The move's z factor as a routine of its own: notes the heading (turned round when going astern)
// and its two sine factors; returns |cos| x |speed|.
uint16_t heading_vector(uint8_t a);
// a x the noted |sin| factor.
uint16_t vec_scale(uint16_t a);

}  // namespace kn
