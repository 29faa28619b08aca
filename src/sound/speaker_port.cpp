// The sound ports: speaker gate and PIT channel 2 forwarded to the host, other sound hardware absorbed.
#include "sound/speaker_port.h"

#include "host/host.h"

namespace kn {

uint8_t spk_port61 = 0;
uint16_t spk_pit2 = 0;

void spk_gate(bool on) {
    const uint8_t bits = on ? 3 : 0;
    // The bits start at 0, so a first call with false returns here without reaching the host.
    if (bits == spk_port61) return;
    spk_port61 = bits;
    // Passes the stored divisor again, because output_step skips spk_pit2_divisor when a voice's
    // divisor has not changed.
    host_speaker(spk_pit2, on);
}

void spk_pit2_mode() {}

void spk_pit2_divisor(uint16_t divisor) {
    spk_pit2 = divisor;
    host_speaker(divisor, spk_port61 == 3);
}

void tandy_out(uint16_t, uint8_t) {}
void tandy_enable() {}

uint8_t no_device_in(uint16_t) { return 0xFF; }
void no_device_out(uint16_t, uint8_t) {}

void sound_parked(const char* what) {
    host_fatal("sound: %s is not ported (parked device path)", what);
}

void spk_hw_state(uint16_t* divisor, uint8_t* bits) {
    if (divisor) *divisor = spk_pit2;
    if (bits) *bits = spk_port61;
}

void spk_hw_set(uint16_t divisor, uint8_t bits) {
    spk_pit2 = divisor;
    // Dropping the upper bits keeps the comparisons with 3 working: 0xFF is stored as 3, while 1
    // or 2 counts as off in spk_pit2_divisor.
    spk_port61 = static_cast<uint8_t>(bits & 3);
}

}  // namespace kn
