// Enemy behaviour and incoming fire: the homing missile, the visible objects' animations, enemy
// detection, firing and movement, and the arrival of enemy fire at the boat.
#pragma once

#include <cstdint>

namespace kn {

// Flies the homing missile one step; the launcher's visible entry x 2 while it is in the list,
// else the pass word.
uint16_t missile_update(uint16_t pass);
// One step of the visible objects: animations and enemy units.
void enemy_update(uint16_t pass);
// Puts a unit's shot or salvo into the incoming slots (behaviour byte, visible entry x 2).
void schedule_shot(uint8_t behaviour, uint16_t e2);
// Counts down the 16 incoming slots and resolves arrivals.
void incoming_fire(uint16_t pass);

}  // namespace kn
