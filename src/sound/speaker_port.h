// The sound ports: the PC speaker (port 61h gate, PIT channel 2), the absorbed Tandy chip and
// absent cards, and the exit for device paths the port does not carry.
#pragma once

#include <cstdint>

namespace kn {

// The speaker bits of port 61h (3 = gate and data on, 0 = off) and the PIT channel-2 divisor
// (0 stands for 65,536). These are the emulated hardware's registers, not game data: they live
// outside kn::mem, and the quicksave carries them through spk_hw_state / spk_hw_set.
extern uint8_t spk_port61;
extern uint16_t spk_pit2;

// Gate on or off; tells the host only when the bits change.
void spk_gate(bool on);
// PIT channel-2 mode set-up (square wave): nothing to do here.
void spk_pit2_mode();
// Stores the divisor and tells the host, every time.
void spk_pit2_divisor(uint16_t divisor);

// The Tandy sound chip: writes are dropped, the enable does nothing.
void tandy_out(uint16_t port, uint8_t value);
void tandy_enable();
// Ports of cards that are not emulated: reads give 0FFh, writes are dropped.
uint8_t no_device_in(uint16_t port);
void no_device_out(uint16_t port, uint8_t value);
// Ends the program: `what` names a device path that the port does not carry.
[[noreturn]] void sound_parked(const char* what);

// The quicksave's view of the speaker ports. Null pointers are skipped; the set does not tell
// the host (the host's own speaker state is restored with its machine state).
void spk_hw_state(uint16_t* divisor, uint8_t* bits);
void spk_hw_set(uint16_t divisor, uint8_t bits);

}  // namespace kn
