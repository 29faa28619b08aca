// The timer interrupt: dispatch by the INT 08h vector, the game timer's chain, its install and
// restore on the host's clock, and the BIOS tick wait.
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"
#include "machine/video.h"
#include "sound/speaker_port.h"

namespace {

constexpr uint64_t kMs = 1000000;
constexpr kn::FarPtr BIOS_INT08(0xF000, 0xFEA5);
constexpr kn::FarPtr GAME_TIMER(0x221B, 0x0CE2);
constexpr uint32_t MIDNIGHT = 0x1800B0;  // BIOS ticks in a day

uint32_t bios_ticks() { return kn::rd16(kn::bda_timer_ticks) | (uint32_t{kn::rd16(kn::bda_timer_ticks + 2)} << 16); }
void set_bios_ticks(uint32_t t) {
    kn::wr16(kn::bda_timer_ticks, static_cast<uint16_t>(t));
    kn::wr16(kn::bda_timer_ticks + 2, static_cast<uint16_t>(t >> 16));
}

class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        kit::load_synthetic();
        kn::ivt_set(kn::ivt_int08, BIOS_INT08);
        set_bios_ticks(0);
        kn::wr8(kn::bda_midnight, 0);
        kn::ds_tick_count.set(0);
        kn::ds_timer_chain_count.set(0);
        kn::host_set_timer(0, kn::timer_interrupt);
        kn::host_reset_clock();
        t0_ = clock_.now();
    }
    void TearDown() override { kn::host_set_timer(0, nullptr); }

    kit::VirtualClock clock_;
    uint64_t t0_ = 0;
};

struct SpeakerWrite {
    bool on;
    bool from_effects;
};
std::vector<SpeakerWrite> g_speaker_writes;
bool record_speaker(uint16_t, bool& on, bool from_effects) {
    g_speaker_writes.push_back({on, from_effects});
    return false;
}

TEST_F(Timer, OnlyTheEffectRoutinesSpeakerWritesAreMarkedAsEffects) {
    g_speaker_writes.clear();
    kn::host_set_speaker_filter(record_speaker);
    kn::ds_sfx_tick_divider.set(0);
    kn::ds_sfx_saved_vector.set(BIOS_INT08);
    kn::ds_sound_off.set(1);  // the engine silences the speaker at each of its interrupts
    kn::ivt_set(kn::ivt_int08, kn::FarPtr(0x22ED, 0x00A3));
    kn::spk_gate(true);
    kn::timer_interrupt();
    kn::spk_gate(true);
    kn::host_set_speaker_filter(nullptr);
    ASSERT_EQ(g_speaker_writes.size(), 3u);
    EXPECT_FALSE(g_speaker_writes[0].from_effects);
    EXPECT_FALSE(g_speaker_writes[1].on);
    EXPECT_TRUE(g_speaker_writes[1].from_effects);
    EXPECT_FALSE(g_speaker_writes[2].from_effects);  // the flag is put back after the routine
    EXPECT_FALSE(kn::host_speaker_from_effects());
}

TEST_F(Timer, ACountOfZeroOrBelowReturnsWithoutPumping) {
    for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        SetUp();
        const uint64_t before = clock_.now();
        kn::bios_wait_ticks(n);
        EXPECT_EQ(clock_.now(), before) << n;
        EXPECT_EQ(bios_ticks(), 0u) << n;
    }
}

}  // namespace
