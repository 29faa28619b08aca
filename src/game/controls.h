// Station controls: aiming and turning the guns and the boat, firing, the pilot's throttles and
// steering, reloads, and the crew gunners at the guns the player does not man.
#pragma once

#include <cstdint>

namespace kn {

// Heading words are angle x 256 + sub-step (0-7); the rate is the byte ds_step_sizes[code].
uint16_t heading_step_minus(uint16_t heading, uint8_t code);
uint16_t heading_step_plus(uint16_t heading, uint8_t code);

// Moves one gun by the direction bits (1 up, 2 down, 4 left, 8 right) at the rate of the step
// code; the pass value comes back untouched.
uint16_t aim_bow(uint8_t bits, uint8_t code, uint16_t pass);
uint16_t aim_midship(uint8_t bits, uint8_t code, uint16_t pass);
uint16_t aim_stern(uint8_t bits, uint8_t code, uint16_t pass);
// The bearing halves: one step left (minus) or right (plus), refused inside the gun's blocked arc.
void aim_bow_left(uint8_t code);
void aim_bow_right(uint8_t code);
void aim_midship_left(uint8_t code);
void aim_midship_right(uint8_t code);
void aim_stern_left(uint8_t code);
void aim_stern_right(uint8_t code);

// Turns the boat and the three guns together by the rate of the step code.
void rotate_headings_minus(uint8_t code);
void rotate_headings_plus(uint8_t code);
// Moves ds_speed one unit toward the target speed (signed).
void accelerate_speed(int8_t target);

// Direction and fire input of the station (stations 1-4).
void controls_poll();
// Fire the bow, midship (station 3) and stern (station 4) weapons; the pass value comes back.
uint16_t fire_bow(uint16_t pass);
uint16_t fire_station3(uint16_t pass);
uint16_t fire_station4(uint16_t pass);

// The fire key at the wheel: the throttles four steps toward idle.
void pilot_slow_down();
// Throttles and jet steering by the direction bits.
void pilot_throttle_controls(uint8_t bits, uint8_t code);
// One throttle step of engine 0 or 1.
void throttle_step(uint8_t engine, uint8_t bits);
// Steering spoils the aim of the incoming single shots.
void evade_incoming();
// Reload counters and ready lamps, one simulation step.
void reload_tick();

// The three crew gunners; low half for the instruments, high half for the projectiles.
uint32_t crew_gunners(uint16_t pass);
uint16_t gunner_bow(uint16_t pass);
uint16_t gunner_stern(uint16_t pass);
uint16_t gunner_midship(uint16_t pass);
// Target search and aiming of the gunner at work; the value of the aim or fire routine it called.
uint16_t gunner_aim(uint16_t pass);
// Fires, or aims, the gun of the gunner at work with the pass value; that routine's value back.
uint16_t gunner_fire(uint16_t pass);
uint16_t gunner_key(uint8_t bits, uint8_t code, uint16_t pass);

}  // namespace kn
