// The sound-effect engine: commands tick by tick on the speaker, the engine's block as its whole
// state, the timer routine's divider, install and removal, playing and the boat's engine sound.
#include <vector>

#include "host/host.h"
#include "kit/sound.h"
#include "machine/addresses.h"
#include "machine/video.h"
#include "sound/sfx_engine.h"
#include "sound/speaker_port.h"

namespace {

using kit::Bytes;
using kit::SpeakerCall;

// Test notes: note n has the divisor 1000h + 10h x n (note 1 = 1010h, note 5 = 1050h, note 12 = 10C0h).
struct CommandCase {
    const char* name;
    uint16_t tempo;
    Bytes program;
    int ticks;
    const char* speaker;  // after each tick: "." gate off, else the divisor
    bool still_playing;
};

const CommandCase COMMAND_CASES[] = {
    // Legato on (0D 00) so that notes sound their whole length unless a case says otherwise.
    {"a note sounds for tempo >> shift ticks, then the end silences",
     8, {0x0D, 0, 0x01, 0x01, 0x0F, 0}, 5, "1010 1010 1010 1010 .", false},
    {"a rest silences for its duration",
     8, {0x0D, 0, 0x01, 0x02, 0x00, 0x02, 0x02, 0x03, 0x0F, 0}, 6, "1010 1010 . . 1020 .", false},
    {"the high nibble of a note is its octave: the divisor shifted right",
     8, {0x0D, 0, 0x25, 0x03, 0x1C, 0x03, 0x31, 0x03, 0x0F, 0}, 4, "414 860 202 .", false},
    {"bit 3 dots a duration; bits 4-7 are ignored",
     8, {0x0D, 0, 0x01, 0x0A, 0x02, 0xF3, 0x0F, 0}, 5, "1010 1010 1010 1020 .", false},
    {"the default gap of 6 silences the last 6 ticks of an 8-tick note",
     8, {0x01, 0x00, 0x0F, 0}, 9, "1010 1010 . . . . . . .", false},
    {"legato control with a value sets the gap",
     8, {0x0D, 0x02, 0x01, 0x00, 0x0F, 0}, 9, "1010 1010 1010 1010 1010 1010 . . .", false},
    {"a gap not shorter than the note leaves it whole",
     8, {0x01, 0x02, 0x02, 0x02, 0x0F, 0}, 5, "1010 1010 1020 1020 .", false},
    {"tempo control sets 4 x v",
     8, {0x0D, 0, 0x4D, 3, 0x01, 0x02, 0x0F, 0}, 4, "1010 1010 1010 .", false},
    {"tempo shift up then down by half the tempo",
     8, {0x0D, 0, 0x1D, 50, 0x01, 0x02, 0x2D, 50, 0x02, 0x02, 0x0F, 0}, 5, "1010 1010 1010 1020 .", false},
    {"raw pitch: note 1 less v << 7, shifted by the octave, for the raw length; v = 0 takes no time",
     8, {0x0D, 0, 0x0E, 0x01, 0x3D, 3, 0x1E, 0x02, 0x0E, 0x00, 0x01, 0x03, 0x0F, 0}, 6,
     "F90 788 788 788 1010 .", false},
    {"a counted loop runs its body that many times",
     8, {0x0D, 0, 0x7D, 3, 0x01, 0x03, 0x02, 0x03, 0x8D, 6, 0x0F, 0}, 7,
     "1010 1020 1010 1020 1010 1020 .", false},
    {"a loop count of 0 repeats for ever",
     8, {0x0D, 0, 0x7D, 0, 0x01, 0x03, 0x02, 0x03, 0x8D, 6, 0x0F, 0}, 9,
     "1010 1020 1010 1020 1010 1020 1010 1020 1010", true},
    {"any command byte with low nibble F ends",
     8, {0x0D, 0, 0x01, 0x03, 0xFF, 0x00, 0x02, 0x03}, 3, "1010 . .", false},
    {"undefined controls and the Tandy controls do nothing",
     8, {0x0D, 0, 0x9D, 0xFF, 0xFD, 0x12, 0x5D, 1, 0x6D, 1, 0x01, 0x03, 0x0F, 0}, 2, "1010 .", false},
    {"a note whose length computes to 0 takes no time",
     2, {0x0D, 0, 0x01, 0x02, 0x02, 0x01, 0x0F, 0}, 2, "1020 .", false},
};

TEST(SfxEngine, CommandsTickByTickOnTheSpeaker) {
    for (const CommandCase& c : COMMAND_CASES) {
        SCOPED_TRACE(c.name);
        kit::sound_memory_clear();
        kit::speaker_log_start();
        kit::sfx_engine_ready(c.tempo);
        kit::sfx_request(c.program);
        EXPECT_EQ(kit::sfx_run(c.ticks), c.speaker);
        EXPECT_EQ(kn::ds_sfx_request.get(), c.still_playing ? 2 : 0);
    }
    kn::host_set_speaker_filter(nullptr);
}

TEST(SfxEngine, SpeakerCallsOfNotesRawSilenceRestAndEnd) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kit::sfx_engine_ready(8);
    kit::sfx_request({0x0D, 0, 0x01, 0x03, 0x02, 0x03, 0x0E, 0x00, 0x00, 0x03, 0x0F, 0});
    kit::sfx_run(4);
    // The divisor goes to PIT channel 2 before the gate opens; an open gate is not opened again;
    // the raw pitch of 0 closes it and the rest and end find it closed.
    const std::vector<SpeakerCall> expected = {
        {0x1010, false, false}, {0x1010, true, false}, {0x1020, true, false}, {0x1020, false, false}};
    EXPECT_EQ(kit::speaker_log(), expected);
    EXPECT_EQ(kn::ds_sfx_request.get(), 0);
    kn::host_set_speaker_filter(nullptr);
}

TEST(SfxEngine, RawPitchUsesTheShiftKeptInTheBlock) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kit::sfx_engine_ready(8);
    kn::ds_sfx_raw_shift.set(4);
    kit::sfx_request({0x0E, 0x01, 0x2E, 0x03, 0x0F, 0});
    // 1010h - (1 << 4) = 1000h; (1010h - (3 << 4)) >> 2 = 3F8h.
    EXPECT_EQ(kit::sfx_run(3), "1000 3F8 .");
    kn::host_set_speaker_filter(nullptr);
}

TEST(SfxEngine, TempoShiftRoundsHalvesUpAndKeepsTempoBetweenEffects) {
    struct ShiftCase {
        uint16_t tempo;
        uint8_t command;
        uint8_t v;
        uint16_t shift;
    };
    const ShiftCase cases[] = {
        {100, 0x1D, 50, 50},     {100, 0x2D, 50, 0xFFCE}, {3, 0x1D, 50, 2},   {3, 0x2D, 50, 0xFFFE},
        {100, 0x1D, 0, 0},       {100, 0x2D, 0, 0},       {7, 0x1D, 7, 0},    {10, 0x1D, 5, 1},
        {0xFFFF, 0x1D, 100, 0xFFFF},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " " << int{c.command} << " " << int{c.v});
        kit::sound_memory_clear();
        kit::speaker_log_start();
        kit::sfx_engine_ready(c.tempo);
        kit::sfx_request({c.command, c.v, 0x01, 0x00, 0x0F, 0});
        kn::sfx_timer_tick();
        EXPECT_EQ(kn::ds_sfx_tempo_shift.get(), c.shift);
    }
    // The tempo a program sets outlives it, and the next effect starts with a shift of 0.
    kit::sound_memory_clear();
    kit::sfx_engine_ready(8);
    kit::sfx_request({0x4D, 5, 0x1D, 50, 0x01, 0x07, 0x0F, 0});
    kit::sfx_run(3);
    EXPECT_EQ(kn::ds_sfx_request.get(), 0);
    EXPECT_EQ(kn::ds_sfx_tempo.get(), 20);
    kit::sfx_request({0x0D, 0, 0x01, 0x02, 0x0F, 0}, 0x4100);
    EXPECT_EQ(kit::sfx_run(6), "1010 1010 1010 1010 1010 .");  // 20 >> 2 = 5 ticks
    kn::host_set_speaker_filter(nullptr);
}

TEST(SfxEngineDeathTest, TempoShiftThatOverflowsTheDivisionIsADivideError) {
    kit::sound_memory_clear();
    kit::sfx_engine_ready(0x8000);
    kit::sfx_request({0x1D, 200, 0x01, 0x00});
    EXPECT_FATAL(kn::sfx_timer_tick(), "run-time error R6003");
}

TEST(SfxEngineDeathTest, AProgramThatNeverTakesTimeEndsTheProgram) {
    kit::sound_memory_clear();
    kit::sfx_engine_ready(8);
    // Loop count 0 around nothing but a control: the loop jumps back onto the legato control.
    kit::sfx_request({0x0D, 0, 0x8D, 4});
    EXPECT_FATAL(kn::sfx_timer_tick(), "sfx_channel_step: the effect commands from 4000 never take time");
}

TEST(SfxEngine, NewPlayRestartsTheChannelMidNote) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kit::sfx_engine_ready(8);
    kit::sfx_request({0x0D, 0, 0x01, 0x00, 0x0F, 0});
    EXPECT_EQ(kit::sfx_run(3), "1010 1010 1010");
    // Legato is reset with the restart: the default gap of 6 applies to the new 8-tick note.
    kit::sfx_request({0x02, 0x00, 0x0F, 0}, 0x4100);
    EXPECT_EQ(kit::sfx_run(9), "1020 1020 . . . . . . .");
    kn::host_set_speaker_filter(nullptr);
}

// Runs one engine block for a tick with its own speaker ports, as the FM effects do.
struct Block {
    kn::SfxEngineState state;
    uint16_t divisor = 0;
    uint8_t bits = 0;
    std::vector<SpeakerCall> calls;
};

void step(Block& b) {
    kn::sfx_state_load(b.state);
    kn::spk_hw_set(b.divisor, b.bits);
    kit::speaker_log().clear();
    kn::sfx_timer_tick();
    b.calls.insert(b.calls.end(), kit::speaker_log().begin(), kit::speaker_log().end());
    kn::sfx_state_save(b.state);
    kn::spk_hw_state(&b.divisor, &b.bits);
}

TEST(SfxEngine, TwoBlocksRunInterleavedEqualTheSameBlocksRunApart) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kit::sfx_engine_ready(8);
    // A: tempo change, counted loop, gap. B: tempo shift, raw pitch with its own shift, legato.
    const Bytes program_a = {0x4D, 3, 0x0D, 2, 0x7D, 3, 0x01, 0x01, 0x12, 0x02, 0x8D, 6, 0x00, 0x01, 0x0F, 0};
    const Bytes program_b = {0x0D, 0, 0x1D, 50, 0x3D, 2, 0x0E, 0x05, 0x05, 0x09, 0x7D, 2,
                             0x1E, 0x01, 0x8D, 4, 0x2D, 25, 0x03, 0x0A, 0x0F, 0};
    Block a, b;
    kit::sfx_request(program_a, 0x4000);
    kn::sfx_state_save(a.state);
    kit::sfx_request(program_b, 0x5000);
    kn::ds_sfx_tempo.set(12);
    kn::ds_sfx_raw_shift.set(5);
    kn::sfx_state_save(b.state);

    const int ticks = 60;
    Block a_apart = a, b_apart = b;
    for (int t = 0; t < ticks; ++t) step(a_apart);
    for (int t = 0; t < ticks; ++t) step(b_apart);
    for (int t = 0; t < ticks; ++t) {
        step(a);
        step(b);
    }
    // Both programs ran to their ends along the way and sounded more than once.
    EXPECT_EQ(kn::ds_rd16(kn::ds_sfx_request.off), 0);
    EXPECT_GT(a_apart.calls.size(), 4u);
    EXPECT_GT(b_apart.calls.size(), 4u);
    EXPECT_NE(a_apart.calls, b_apart.calls);
    EXPECT_EQ(a.calls, a_apart.calls);
    EXPECT_EQ(b.calls, b_apart.calls);
    EXPECT_EQ(Bytes(a.state.bytes, a.state.bytes + kn::SFX_STATE_BYTES),
              Bytes(a_apart.state.bytes, a_apart.state.bytes + kn::SFX_STATE_BYTES));
    EXPECT_EQ(Bytes(b.state.bytes, b.state.bytes + kn::SFX_STATE_BYTES),
              Bytes(b_apart.state.bytes, b_apart.state.bytes + kn::SFX_STATE_BYTES));
    kn::host_set_speaker_filter(nullptr);
}

TEST(SfxEngine, GameTickAdvancesOnFourOfTwelveInterruptsBeforeTheChain) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kit::sfx_engine_ready(8);
    kn::ds_tick_count.set(0xFFFF);
    std::vector<uint16_t> ticks;
    for (int k = 0; k < 12; ++k) {
        kn::sfx_timer_isr();
        ticks.push_back(kn::ds_tick_count.get());
    }
    // The divider runs 0..11 here: the tick advances when it was 0, 4 and 8 (wrapping the word).
    EXPECT_EQ(ticks, (std::vector<uint16_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(kn::ds_sfx_tick_divider.get(), 12);
}

TEST(SfxEngine, TheGameTickMovesOnFourOfEveryThirteenInterruptsAndTheBiosTickOnTheThirteenth) {
    kit::sound_memory_clear();
    kit::sfx_engine_ready(8);
    kn::ds_tick_count.set(100);
    kn::ds_sfx_saved_vector.set(kn::FarPtr(0xF000, 0xFEA5));  // the BIOS tick
    const uint32_t bios = kn::bios_ticks();
    // Divider values 0-12, then 0 again: the game tick moves at 0, 4, 8 and 12 (4 in 13), and
    // the BIOS tick once, on the 13th.
    std::vector<uint16_t> ticks;
    for (int k = 0; k < 14; ++k) {
        kn::sfx_timer_isr();
        ticks.push_back(kn::ds_tick_count.get());
    }
    EXPECT_EQ(ticks, (std::vector<uint16_t>{101, 101, 101, 101, 102, 102, 102, 102, 103, 103, 103, 103, 104, 105}));
    EXPECT_EQ(kn::bios_ticks(), bios + 1);
    EXPECT_EQ(kn::ds_sfx_tick_divider.get(), 1);
}

TEST(SfxEngine, SoundOffHoldsTheEffectAndSilencesButTheTickGoesOn) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kit::sfx_engine_ready(8);
    kit::sfx_request({0x0D, 0, 0x01, 0x02, 0x02, 0x02, 0x0F, 0});
    EXPECT_EQ(kit::sfx_run(1), "1010");
    kn::ds_sound_off.set(1);
    for (int k = 0; k < 12; ++k) kn::sfx_timer_isr();
    EXPECT_EQ(kn::ds_tick_count.get(), 3);
    EXPECT_EQ(kit::speaker_now(), ".");
    EXPECT_EQ(kit::speaker_log().size(), 3u);  // the gate closed once
    kn::ds_sound_off.set(0);
    // The note resumes where it stood: its last tick (the gate stays closed), then note 2.
    EXPECT_EQ(kit::sfx_run(4), ". 1020 1020 .");
    kn::host_set_speaker_filter(nullptr);
}

std::vector<uint16_t> g_played;
void record_play(uint16_t program) { g_played.push_back(program); }
void observe_plays() {
    static bool added = false;
    if (!added) kn::host_add_sfx_play_observer(record_play);
    added = true;
    g_played.clear();
}

TEST(SfxEngine, PlayLooksUpIdsUpTo12AndTakesLargerOnesAsTheProgram) {
    kit::sound_memory_clear();
    observe_plays();
    for (uint16_t id = 0; id <= 12; ++id) {
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_sfx_programs.off + 2 * id), static_cast<uint16_t>(0x7000 + id));
    }
    kn::sfx_play(3);  // engine not installed: nothing, no event
    EXPECT_TRUE(g_played.empty());
    EXPECT_EQ(kn::ds_sfx_request.get(), 0);

    kn::ds_sfx_on.set(1);
    struct PlayCase {
        uint16_t id;
        uint16_t program;
    };
    for (const PlayCase& c : {PlayCase{0, 0x7000}, PlayCase{12, 0x700C}, PlayCase{13, 13}, PlayCase{0xDB40, 0xDB40}}) {
        kn::ds_sfx_request.set(0);
        kn::sfx_play_far(c.id);
        EXPECT_EQ(kn::ds_rd16(kn::ds_sfx_data.off), c.program) << c.id;
        EXPECT_EQ(kn::ds_sfx_request.get(), 1);
    }
    EXPECT_EQ(g_played, (std::vector<uint16_t>{0x7000, 0x700C, 13, 0xDB40}));
}

TEST(SfxEngine, EngineSoundWritesTheEngineNotesFromTheThrottles) {
    struct EngineCase {
        uint16_t noise_off;
        uint8_t port, starboard;
        uint16_t request;
        uint8_t dba0, dba2;
        // Command bytes at DBA5, DBA7, DBA9, DBAB, DBAD, DBAF.
        Bytes notes;
        bool plays;
    };
    const Bytes untouched = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    const EngineCase cases[] = {
        {1, 40, 40, 0, 0xEE, 1, untouched, false},  // engine noise off
        {0, 2, 1, 0, 0xEE, 1, untouched, false},    // at rest: sum 3
        {0, 2, 2, 0, 38, 0, {5, 1, 4, 9, 3, 7}, true},
        {0, 250, 10, 0, 38, 0, {5, 1, 4, 9, 3, 7}, true},  // the sum wraps to 4
        {0, 40, 56, 0, 26, 0, {19, 11, 18, 23, 17, 21}, true},  // 96: b = 10
        {0, 31, 32, 0, 31, 0, {12, 8, 11, 20, 10, 18}, true},   // 63: b = 7
        {0, 32, 32, 2, 30, 0, {17, 9, 12, 21, 11, 19}, false},  // 64: b = 8; an effect plays
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.port} << "+" << int{c.starboard});
        kit::sound_memory_clear();
        kit::plant_ds(0xDBA0, Bytes(16, 0xEE));
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_sfx_programs.off + 12), 0xDB9F);
        kn::ds_sfx_on.set(1);
        kn::ds_engine_noise_off.set(c.noise_off);
        kn::ds_wr8(kn::ds_throttle.off, c.port);
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_throttle.off + 1), c.starboard);
        kn::ds_sfx_request.set(c.request);
        kn::engine_sound_update();
        EXPECT_EQ(kn::ds_rd8(0xDBA0), c.dba0);
        EXPECT_EQ(kn::ds_rd8(0xDBA2), c.dba2);
        EXPECT_EQ((Bytes{kn::ds_rd8(0xDBA5), kn::ds_rd8(0xDBA7), kn::ds_rd8(0xDBA9), kn::ds_rd8(0xDBAB),
                         kn::ds_rd8(0xDBAD), kn::ds_rd8(0xDBAF)}),
                  c.notes);
        // The bytes between the note commands are left alone.
        EXPECT_EQ((Bytes{kn::ds_rd8(0xDBA6), kn::ds_rd8(0xDBA8), kn::ds_rd8(0xDBAA), kn::ds_rd8(0xDBAC),
                         kn::ds_rd8(0xDBAE)}),
                  Bytes(5, 0xEE));
        EXPECT_EQ(kn::ds_rd16(kn::ds_sfx_data.off), c.plays ? 0xDB9F : 0);
        EXPECT_EQ(kn::ds_sfx_request.get(), c.plays ? 1 : c.request);
    }
}

// The PIT channel-0 divisor as the host's saved machine state holds it (its last four bytes).
uint32_t host_timer_divisor() {
    const std::vector<uint8_t> state = kn::host_machine_save();
    const size_t at = state.size() - 4;
    return state[at] | state[at + 1] << 8 | state[at + 2] << 16 | uint32_t{state[at + 3]} << 24;
}

TEST(SfxEngine, InstallsOnceAndRemovesOnce) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    const kn::FarPtr bios(0xF000, 0xFEA5);
    kn::seg_wr32(0, kn::ivt_int08, bios.raw);
    // Bytes the set-up must clear (request, channel states 0-3, secondary request) and keep.
    kit::plant_ds(0xDAF0, Bytes(14, 0xFF));
    kn::ds_sfx_tempo.set(20);
    kn::ds_wr16(kn::ds_sfx_data.off, 0x1234);
    kn::ds_sfx_last_channel.set(6);
    kn::ds_sfx_raw_shift.set(3);
    kn::spk_hw_set(0x500, 3);

    kn::engine_sound_on();
    EXPECT_EQ(host_timer_divisor(), 5041u);
    EXPECT_EQ(kn::ds_sfx_on.get(), 1);
    EXPECT_EQ(kn::seg_rd32(0, kn::ivt_int08), 0x22ED00A3u);
    EXPECT_EQ(kn::ds_sfx_saved_vector.get(), bios);
    EXPECT_EQ(kit::read_ds(0xDAF0, 14),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(kn::ds_sfx_note_table.get(), 0xDA58);
    EXPECT_EQ(kn::ds_sfx_raw_shift.get(), 7);
    EXPECT_EQ(kn::ds_sfx_channel_count.get(), 1);
    EXPECT_EQ(kn::ds_sfx_last_channel.get(), 0);
    EXPECT_EQ(kn::ds_sfx_int_number.get(), 8);
    EXPECT_EQ(kn::ds_sfx_tempo.get(), 20);
    EXPECT_EQ(kn::ds_rd16(kn::ds_sfx_data.off), 0x1234);

    // Installed already: a second call changes nothing, not even with another vector in place.
    kn::seg_wr32(0, kn::ivt_int08, 0x221B0CE2u);
    kn::engine_sound_on();
    EXPECT_EQ(kn::ds_sfx_saved_vector.get(), bios);
    EXPECT_EQ(kn::seg_rd32(0, kn::ivt_int08), 0x221B0CE2u);
    kn::seg_wr32(0, kn::ivt_int08, 0x22ED00A3u);

    kn::ds_sfx_request.set(2);
    kn::engine_sound_off();
    EXPECT_EQ(host_timer_divisor(), 65536u);
    EXPECT_EQ(kn::ds_sfx_on.get(), 0);
    EXPECT_EQ(kn::ds_sfx_request.get(), 0);
    EXPECT_EQ(kn::seg_rd32(0, kn::ivt_int08), bios.raw);
    EXPECT_EQ(kit::speaker_log(), (std::vector<SpeakerCall>{{0x500, false, false}}));

    kn::seg_wr32(0, kn::ivt_int08, 0x221B0CE2u);
    kn::engine_sound_off();  // removed already: nothing
    EXPECT_EQ(kn::seg_rd32(0, kn::ivt_int08), 0x221B0CE2u);
    // ds_sfx_on values other than 1 do not count as installed for the removal.
    kn::ds_sfx_on.set(2);
    kn::engine_sound_off();
    EXPECT_EQ(kn::ds_sfx_on.get(), 2);
    kn::host_set_speaker_filter(nullptr);
}

// ---- The secondary effect (a kept entry point nothing calls).

TEST(SfxSecondary, WithoutARequestTheStepChangesNothing) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kit::sfx_engine_ready(8);
    kit::sfx_request({0x01, 0x01, 0x0F, 0});  // a main effect waiting for its start
    kn::ds_wr16(kn::ds_sfx_data.off + 8, kit::SFX_PROGRAM_AT);
    kn::SfxEngineState before;
    kn::sfx_state_save(before);
    kn::sfx_secondary_step();
    kn::SfxEngineState after;
    kn::sfx_state_save(after);
    EXPECT_EQ(Bytes(after.bytes, after.bytes + kn::SFX_STATE_BYTES),
              Bytes(before.bytes, before.bytes + kn::SFX_STATE_BYTES));
    EXPECT_TRUE(kit::speaker_log().empty());
}

TEST(SfxSecondary, ARequestPlaysTheFifthSlotOnItsOwnTempoUntilItsEnd) {
    kit::sound_memory_clear();
    kit::speaker_log_start();
    kit::sfx_engine_ready(100);  // the main tempo, untouched by the secondary step
    // Note 1 with duration bits 1: (8 + 0) >> 1 = 4 ticks, all sounding (gap 6 >= 4); then end.
    kit::plant_ds(0x4100, {0x01, 0x01, 0x0F, 0});
    kn::ds_wr16(kn::ds_sfx_data.off + 8, 0x4100);
    kn::ds_sfx_secondary_tempo.set(8);
    kn::ds_sfx_secondary_request.set(1);
    std::string out;
    for (int t = 0; t < 6; ++t) {
        kn::sfx_secondary_step();
        if (!out.empty()) out += ' ';
        out += kit::speaker_now();
    }
    EXPECT_EQ(out, "1010 1010 1010 1010 . .");
    EXPECT_EQ(kn::ds_sfx_secondary_request.get(), 0);
    EXPECT_EQ(kn::ds_rd16(kn::ds_sfx_channel_state.off + 8), 0);
    EXPECT_EQ(kn::ds_rd16(kn::ds_sfx_data.off + 8), 0x4104);
    EXPECT_EQ(kn::ds_sfx_tempo.get(), 100);
    EXPECT_EQ(kn::ds_sfx_request.get(), 0);
}

}  // namespace
