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
#include "sound/adlib.h"
#include "sound/speaker_port.h"

namespace {

constexpr uint64_t MS = 1000000;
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

TEST_F(Timer, TheGameTimerRunsTheSavedVectorEveryFifthInterrupt) {
    struct Case {
        int interrupts;
        uint16_t game_ticks;
        uint32_t bios_ticks;
        uint8_t chain_count;
    };
    const Case cases[] = {{1, 1, 0, 1}, {4, 4, 0, 4}, {5, 5, 1, 0}, {10, 10, 2, 0}, {12, 12, 2, 2}};
    for (const Case& c : cases) {
        SetUp();
        kn::timer_install();
        for (int i = 0; i < c.interrupts; ++i) kn::timer_interrupt();
        EXPECT_EQ(kn::ds_tick_count.get(), c.game_ticks) << c.interrupts << " interrupts";
        EXPECT_EQ(bios_ticks(), c.bios_ticks) << c.interrupts << " interrupts";
        EXPECT_EQ(kn::ds_timer_chain_count.get(), c.chain_count) << c.interrupts << " interrupts";
    }
    // The game tick is a word that wraps.
    SetUp();
    kn::timer_install();
    kn::ds_tick_count.set(0xFFFF);
    kn::timer_interrupt();
    EXPECT_EQ(kn::ds_tick_count.get(), 0);
}

TEST_F(Timer, TheBiosTickCountsAndWrapsAtMidnight) {
    set_bios_ticks(MIDNIGHT - 2);
    kn::timer_interrupt();
    EXPECT_EQ(bios_ticks(), MIDNIGHT - 1);
    EXPECT_EQ(kn::rd8(kn::bda_midnight), 0);
    kn::timer_interrupt();
    EXPECT_EQ(bios_ticks(), 0u);
    EXPECT_EQ(kn::rd8(kn::bda_midnight), 1);
    // Any address that is none of the game's routines is the BIOS.
    kn::ivt_set(kn::ivt_int08, kn::FarPtr(0x1234, 0x5678));
    kn::timer_interrupt();
    EXPECT_EQ(bios_ticks(), 1u);
    EXPECT_EQ(kn::ds_tick_count.get(), 0);
}

TEST_F(Timer, DispatchRunsTheRoutineNamedByTheVector) {
    struct Case {
        const char* what;
        kn::FarPtr vector;
        int interrupts;
        uint16_t game_ticks;  // the effect engine advances it on 4 of every 13 interrupts
        uint32_t bios_ticks;
        uint16_t driver_ticks;
    };
    const Case cases[] = {
        {"the BIOS", BIOS_INT08, 3, 0, 3, 0},
        {"an unknown routine counts as the BIOS", kn::FarPtr(0x1234, 0x5678), 2, 0, 2, 0},
        {"the effect engine, chaining every 13th time", kn::FarPtr(0x22ED, 0x00A3), 13, 4, 1, 0},
        {"the effect engine, not yet chaining", kn::FarPtr(0x22ED, 0x00A3), 12, 3, 0, 0},
        {"the AdLib driver's clock, chaining every time", kn::FarPtr(0x0B00, 0x0621), 2, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        kn::ds_sfx_tick_divider.set(0);
        kn::ds_sfx_saved_vector.set(BIOS_INT08);
        kn::drv_clock_chain.set(1);
        kn::drv_clock_increment.set(0);
        kn::drv_clock_saved_int08.set(BIOS_INT08);
        kn::drv_ticks_low.set(0);
        kn::drv_seq_countdown.set(0x8000);
        kn::ivt_set(kn::ivt_int08, c.vector);
        for (int i = 0; i < c.interrupts; ++i) kn::timer_interrupt();
        EXPECT_EQ(kn::ds_tick_count.get(), c.game_ticks) << c.what;
        EXPECT_EQ(bios_ticks(), c.bios_ticks) << c.what;
        EXPECT_EQ(kn::drv_ticks_low.get(), c.driver_ticks) << c.what;
    }
}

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

// The PIT channel-0 divisor as the host's saved machine state holds it (its last four bytes).
uint32_t host_timer_divisor() {
    const std::vector<uint8_t> state = kn::host_machine_save();
    const size_t at = state.size() - 4;
    return state[at] | state[at + 1] << 8 | state[at + 2] << 16 | uint32_t{state[at + 3]} << 24;
}

TEST_F(Timer, InstallAndRestoreSetTheVectorAndTheRate) {
    kn::timer_install();
    EXPECT_EQ(kn::ivt_get(kn::ivt_int08), GAME_TIMER);
    EXPECT_EQ(kn::cs_saved_int08.get(), BIOS_INT08);
    EXPECT_EQ(host_timer_divisor(), 0x3400u);
    kn::timer_restore();
    EXPECT_EQ(kn::ivt_get(kn::ivt_int08), BIOS_INT08);
    EXPECT_EQ(host_timer_divisor(), 65536u);
    // A second install without a restore keeps the vector the first one saved.
    kn::timer_install();
    kn::timer_install();
    EXPECT_EQ(kn::cs_saved_int08.get(), BIOS_INT08);
    kn::timer_restore();
    EXPECT_EQ(kn::ivt_get(kn::ivt_int08), BIOS_INT08);
}

TEST_F(Timer, TheGameTimerRunsAtItsRateOnTheHostClock) {
    kn::timer_install();
    EXPECT_EQ(kn::ivt_get(kn::ivt_int08), GAME_TIMER);
    EXPECT_EQ(kn::cs_saved_int08.get(), BIOS_INT08);
    // At divisor 3400h a tick lasts 13,312 / 1,193,182 s = 11.157 ms: 8 ticks in 100 ms (the 8th
    // at 89.25 ms), the 5th of them chained to the BIOS.
    clock_.set(t0_ + 100 * MS);
    kn::host_pump();
    EXPECT_EQ(kn::ds_tick_count.get(), 8);
    EXPECT_EQ(bios_ticks(), 1u);

    kn::timer_restore();
    EXPECT_EQ(kn::ivt_get(kn::ivt_int08), BIOS_INT08);
    // Back at 65,536 (54.925 ms a tick) from the last tick at 89.25 ms: ticks at 144.18 and
    // 199.10 ms fall before 200 ms, and only the BIOS counts them.
    clock_.set(t0_ + 200 * MS);
    kn::host_pump();
    EXPECT_EQ(kn::ds_tick_count.get(), 8);
    EXPECT_EQ(bios_ticks(), 3u);
}

TEST_F(Timer, ASecondInstallKeepsTheBiosTicking) {
    kn::timer_install();
    kn::timer_install();
    for (int i = 0; i < 10; ++i) kn::timer_interrupt();
    EXPECT_EQ(bios_ticks(), 2u);  // the BIOS keeps ticking through the chain
    kn::timer_restore();
    EXPECT_EQ(kn::ivt_get(kn::ivt_int08), BIOS_INT08);
}

TEST_F(Timer, WaitingForBiosTicks) {
    struct Case {
        uint32_t start;
        int16_t n;
        uint32_t end;
    };
    const Case cases[] = {
        {0, 3, 3},
        {0xFFFE, 3, 0x10001},  // the difference is taken on 16 bits, across the word's wrap
        {100, 1, 101},
    };
    for (const Case& c : cases) {
        SetUp();
        set_bios_ticks(c.start);
        kn::bios_wait_ticks(c.n);
        EXPECT_EQ(bios_ticks(), c.end) << "from " << c.start;
    }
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
