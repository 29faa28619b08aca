// What a hit does to the player's boat: shake and flash, damaged components with their lamps and
// consequences, leaks and flooding, windscreen cracks, the loss of the boat with its wreck and
// debris; and the hit routine's damage table.
#pragma once

#include <array>
#include <cstdint>

namespace kn {

// A hit on the boat; the class in bits 0-2.
void boat_hit(uint8_t hit_class);
// Damages component c (0-15), naming it with `message`.
void boat_hit_component(uint8_t component, uint8_t message);
// The gun-panel step of a component's damage for the lamp (10, 12 or 13 with the player at that
// gun's station): the panel pieces copied onto the display page.
void damage_panel_refresh(uint8_t lamp);
// The loss of the boat.
void boat_destroyed();
// Flooding, one simulation step.
void sinking_update();
// A small-arms hit on the current station's windscreen.
void window_hit();

// ---- The damage table of the hit routine.
// Port: the table's place in KN.EXE is not known yet (one word of the hit routine names it). Until it
// is, the game reads this provisional table: every byte 38h, so that any damaging hit destroys.
inline constexpr std::array<uint8_t, 32> PROVISIONAL_DAMAGE_TABLE = {
    0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38,
    0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38};
// Byte i (0-31) of the damage table.
uint8_t damage_table_byte(uint8_t index);
// True while the damage table is the provisional one.
bool damage_table_provisional();
// Tests: 32 bytes read in place of the provisional table; nullptr restores it. The bytes must
// outlive their use.
void damage_table_set_for_test(const uint8_t* bytes);

}  // namespace kn
