// The speaker music voices: operations named by the table's handler values, flags and
// conditions, calls and returns, waits, voice choice, the output step, reset and the fatal ends.
#include <vector>

#include "host/host.h"
#include "kit/sound.h"
#include "machine/addresses.h"
#include "sound/speaker_port.h"
#include "sound/speaker_voices.h"

namespace {

using kit::Bytes;
using kit::SpeakerCall;
using kit::VoiceOpTable;
using kit::VoiceScript;

// Every script in these tests is planted here, and the jump and call targets are absolute offsets
// worked out from it. Moving it means recomputing literals such as 0x3012; the checks on here()
// stop a test when a script's length and its targets no longer agree.
constexpr uint16_t SCRIPT_AT = 0x3000;

// Condition tables: 0 zero, 1 carry, 2 not zero, 3 neither carry nor zero (jump when the masked
// bits equal the value), 4 not sign, 5 sign.
void plant_conditions() {
    // Only condition 3 jumps when the masked bits equal the value; the other five jump when they
    // differ. After 5 - 5 the flags are 46h: condition 0 masks out 40h, which differs from 0, so
    // it jumps, while condition 3 masks with 41h, also gets 40h, and does not.
    kit::plant_ds(kn::ds_spk_cond_values.off, {0x00, 0x00, 0x40, 0x00, 0x80, 0x00});
    // Conditions 6 and 7 have no entry: the scripts use 6 as a plain jump and 7 as a call, and the
    // tests that use only those leave these tables unplanted.
    kit::plant_ds(kn::ds_spk_cond_masks.off, {0x40, 0x01, 0x40, 0x41, 0x80, 0x80});
}

// Starts a script at priority 200. It takes the voice first, the reverse of the argument order of
// speaker_voice_start, and both are uint16_t, so a swapped pair would still compile.
void start_voice(uint16_t voice, uint16_t script) { kn::speaker_voice_start(script, 200, voice); }

// The same script must leave the same results whatever order the operation table has, which shows
// that an operation is known by the handler value in its table entry and not by its number.
TEST(SpeakerVoices, PermutedOperationTableStillRunsTheRightHandlers) {
    const VoiceOpTable in_order = kit::voice_ops_in_order();
    const VoiceOpTable permuted = {kn::SPK_OP_POKE,    kn::SPK_OP_BRANCH, kn::SPK_OP_END,  kn::SPK_OP_COMPARE,
                                   kn::SPK_OP_SET,     kn::SPK_OP_RETURN, kn::SPK_OP_WAIT, kn::SPK_OP_ADD};
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        const VoiceOpTable& table = variant == 0 ? in_order : permuted;
        kit::sound_memory_clear();
        kit::plant_voice_op_table(table);
        plant_conditions();
        // The builder gets the very table that was planted, since the operation numbers it writes
        // have to match the entries the tick will look up.
        VoiceScript s(table, SCRIPT_AT);
        // The third variant repeats the permuted table with this setting on and expects identical
        // results, so it must not change which handler runs.
        if (variant == 2) s.with_bit3();
        // Each of these six operations takes three bytes, so the last ends at 3012h, the branch's
        // target. The compare finds 5 equal to 5, the zero condition holds, and the 0BADh load is
        // passed over.
        s.set(1, 0x1234).set(0, 1).add(2, 5).compare(2, 5).branch(0, 0x3012).set(2, 0x0BAD);
        ASSERT_EQ(s.here(), 0x3012);
        // The poke takes six bytes, the call and the wait three each and the end one: 3012h + 13 =
        // 301Fh, where the called part begins. The call's return address is 3018h + 3 = 301Bh.
        s.poke(0x77, 0x5000, kn::DGROUP).branch(7, 0x301F).wait(3).end();
        ASSERT_EQ(s.here(), 0x301F);
        s.add(2, 0x10).ret();
        s.plant();
        start_voice(0, SCRIPT_AT);
        kn::speaker_music_tick();
        EXPECT_EQ(kit::voice_byte(0, kn::VOICE_ACTIVE), 0x80);
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_REGISTERS + 0), 1);
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_REGISTERS + 2), 0x1234);
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_REGISTERS + 4), 0x15);  // 5, the jump over 0BADh, + 10h
        // These are still the flags of the compare, zero and parity. The later add gave 15h, which
        // is neither zero nor of even parity, so this also shows that an add leaves the voice's
        // flags alone.
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_FLAGS), 0x0046);
        EXPECT_EQ(kn::ds_rd8(0x5000), 0x77);
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_WAIT), 3);
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_SCRIPT), 0x301F);  // after the end
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_SP), 0);
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_STACK), 0x301B);  // the call's return, left behind
    }
}

TEST(SpeakerVoices, CompareGivesThe8086Flags) {
    struct FlagCase {
        uint16_t a, b, flags;
    };
    // Bit 1 of the 8086 flags is always set, so no result is below 2, and parity looks at the low
    // byte alone. 7FFFh - FFFFh gives 8000h with a borrow: carry 1, bit 1, parity of 00h 4, sign
    // 80h and overflow 800h add up to 887h.
    const FlagCase cases[] = {
        {1, 2, 0x0097},       // carry, parity of FFh, auxiliary carry, sign
        {5, 5, 0x0046},       // zero, parity
        {0x8000, 1, 0x0816},  // signed overflow
        {0x7FFF, 0xFFFF, 0x0887},
        {0x10, 1, 0x0016},
        {7, 0, 0x0002},       // three one bits: odd parity
        {3, 0, 0x0006},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " - " << c.b);
        kit::sound_memory_clear();
        kit::plant_voice_op_table(kit::voice_ops_in_order());
        VoiceScript s(kit::voice_ops_in_order(), SCRIPT_AT);
        s.set(2, c.a).compare(2, c.b).end().plant();
        start_voice(0, SCRIPT_AT);
        kn::speaker_music_tick();
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_FLAGS), c.flags);
    }
}

TEST(SpeakerVoices, ConditionalJumpsTestTheFlagsThroughTheConditionTables) {
    struct JumpCase {
        uint16_t a, b;
        uint8_t condition;
        bool taken;
    };
    // The pairs are chosen for the flags they leave: 5 - 5 sets zero, 1 - 2 and 4 - 5 set carry,
    // 8000h - 0 sets sign without carry. Each condition is tried both taken and not taken.
    const JumpCase cases[] = {
        {5, 5, 0, true},  {5, 6, 0, false}, {1, 2, 1, true},       {2, 1, 1, false},      {5, 6, 2, true},
        {5, 5, 2, false}, {6, 5, 3, true},  {5, 5, 3, false},      {4, 5, 3, false},      {1, 0, 4, true},
        {0x8000, 0, 4, false},              {0x8000, 0, 5, true},  {1, 0, 5, false},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " condition " << int{c.condition});
        kit::sound_memory_clear();
        kit::plant_voice_op_table(kit::voice_ops_in_order());
        plant_conditions();
        VoiceScript s(kit::voice_ops_in_order(), SCRIPT_AT);
        // Falling through puts 1 in register 1 and ends the tick before the second part; a taken
        // jump lands at 300Dh, past that end, and puts 2 there. The register alone therefore tells
        // which way the script went.
        s.set(2, c.a).compare(2, c.b).branch(c.condition, 0x300D).set(1, 1).end();
        ASSERT_EQ(s.here(), 0x300D);
        s.set(1, 2).end().plant();
        start_voice(0, SCRIPT_AT);
        kn::speaker_music_tick();
        EXPECT_EQ(kit::voice_word(0, kn::VOICE_REGISTERS + 2), c.taken ? 2 : 1);
    }
}

TEST(SpeakerVoices, CallsNestTwoDeepAndReturnInOrder) {
    kit::sound_memory_clear();
    kit::plant_voice_op_table(kit::voice_ops_in_order());
    const uint16_t t = 0x5000;
    VoiceScript s(kit::voice_ops_in_order(), SCRIPT_AT);
    // Each level writes its own byte after the call inside it has returned, so all three bytes
    // appear only if both returns come back to the right place.
    s.branch(7, 0x300A).poke(3, t + 2, kn::DGROUP).end();
    ASSERT_EQ(s.here(), 0x300A);
    s.branch(7, 0x3014).poke(2, t + 1, kn::DGROUP).ret();
    ASSERT_EQ(s.here(), 0x3014);
    s.poke(1, t, kn::DGROUP).ret().plant();
    start_voice(2, SCRIPT_AT);
    kn::speaker_music_tick();
    EXPECT_EQ(kit::read_ds(t, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(kit::voice_byte(2, kn::VOICE_ACTIVE), 0x80);
    EXPECT_EQ(kit::voice_word(2, kn::VOICE_SP), 0);
    // A return lowers the stack pointer but does not wipe the word, so both return addresses can
    // still be read: 3003h after the outer call and 300Dh after the inner one.
    EXPECT_EQ(kit::voice_word(2, kn::VOICE_STACK), 0x3003);
    EXPECT_EQ(kit::voice_word(2, kn::VOICE_STACK + 2), 0x300D);
    EXPECT_EQ(kit::voice_word(2, kn::VOICE_SCRIPT), 0x300A);
}

// A return with no call to go back to clears the active byte, unlike an end, which only finishes
// the tick and leaves the voice active.
TEST(SpeakerVoices, ReturnWithAnEmptyStackEndsTheVoice) {
    kit::sound_memory_clear();
    kit::plant_voice_op_table(kit::voice_ops_in_order());
    VoiceScript s(kit::voice_ops_in_order(), SCRIPT_AT);
    s.add(2, 1).ret().plant();
    start_voice(1, SCRIPT_AT);
    kn::speaker_music_tick();
    EXPECT_EQ(kit::voice_byte(1, kn::VOICE_ACTIVE), 0);
    EXPECT_EQ(kit::voice_word(1, kn::VOICE_SCRIPT), 0x3004);
    EXPECT_EQ(kit::voice_word(1, kn::VOICE_WAIT), 0xFFFF);
    kn::speaker_music_tick();  // skipped: nothing counts down, nothing runs
    EXPECT_EQ(kit::voice_word(1, kn::VOICE_WAIT), 0xFFFF);
    EXPECT_EQ(kit::voice_word(1, kn::VOICE_REGISTERS + 4), 1);
}

TEST(SpeakerVoices, WaitTakesEffectAfterTheEndAndCountsDownToMinusOne) {
    kit::sound_memory_clear();
    kit::plant_voice_op_table(kit::voice_ops_in_order());
    VoiceScript s(kit::voice_ops_in_order(), SCRIPT_AT);
    // The jump back stands after the end because a voice resumes just past the end it stopped at.
    // Register 2 grows by one per run and so counts the runs.
    s.add(2, 1).wait(5).end().branch(6, SCRIPT_AT).plant();
    start_voice(0, SCRIPT_AT);
    std::vector<uint16_t> runs;
    for (int t = 0; t < 13; ++t) {
        kn::speaker_music_tick();
        runs.push_back(kit::voice_word(0, kn::VOICE_REGISTERS + 4));
    }
    // The script runs at ticks 1, 7 and 13: the counter goes 4, 3, 2, 1, 0, then -1 runs it.
    EXPECT_EQ(runs, (std::vector<uint16_t>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3}));

    // Without a wait the counter stays negative and the script runs every tick.
    kit::sound_memory_clear();
    kit::plant_voice_op_table(kit::voice_ops_in_order());
    VoiceScript every(kit::voice_ops_in_order(), SCRIPT_AT);
    every.add(2, 1).end().branch(6, SCRIPT_AT).plant();
    start_voice(0, SCRIPT_AT);
    for (int t = 0; t < 3; ++t) kn::speaker_music_tick();
    EXPECT_EQ(kit::voice_word(0, kn::VOICE_REGISTERS + 4), 3);
    // Each tick takes one off even when the counter is already negative: from 0 at the start,
    // three ticks give -3, and each of them runs the script.
    EXPECT_EQ(kit::voice_word(0, kn::VOICE_WAIT), static_cast<uint16_t>(-3));
}

TEST(SpeakerVoices, StartChoosesTheVoiceByNumberFreedomAndPriority) {
    struct StartCase {
        const char* name;
        uint8_t active[3];
        uint8_t priority[3];
        uint16_t new_priority, voice;
        uint16_t result;  // record offset, FFFFh when nothing started
    };
    // Voice numbers 0 to 2 name a record of 22 bytes, at offset 0, 22 or 44; the larger ones used
    // here, 3 and FFh, ask for a choice. When all are busy the search keeps the higher voice on
    // equal priorities, and the newcomer must be strictly above the lowest: 150 against {200, 100,
    // 100} takes voice 2, 100 takes none.
    const StartCase cases[] = {
        {"an explicit voice is replaced whatever its priority", {0x80, 0x80, 0x80}, {250, 250, 250}, 10, 1, 22},
        {"only the voice number's low byte counts", {0, 0, 0}, {0, 0, 0}, 5, 0x0102, 44},
        {"the first inactive voice", {0x80, 0, 0}, {9, 9, 9}, 5, 3, 22},
        {"any non-zero active byte counts as active", {1, 0, 0x80}, {30, 0, 0}, 5, 0xFF, 22},
        {"all busy: the lowest priority when beaten", {0x80, 0x80, 0x80}, {200, 100, 100}, 150, 0xFF, 44},
        {"all busy: a tie is not beaten", {0x80, 0x80, 0x80}, {200, 100, 100}, 100, 0xFF, 0xFFFF},
        {"all busy at one priority: voice 2 first", {0x80, 0x80, 0x80}, {50, 50, 50}, 60, 0xFF, 44},
        {"all busy: voice 0 when it alone is lowest", {0x80, 0x80, 0x80}, {10, 50, 50}, 60, 0xFF, 0},
        {"only the priority's low byte counts", {0x80, 0x80, 0x80}, {200, 199, 210}, 0x01C8, 0xFF, 22},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        kit::sound_memory_clear();
        // The filler makes stray writes visible: bytes that the start should clear would stay 55h,
        // and bytes it should leave alone would change.
        kit::plant_ds(kn::ds_spk_voices.off, Bytes(kn::ds_spk_voices.size, 0x55));
        for (uint16_t v = 0; v < 3; ++v) {
            kn::ds_wr8(static_cast<uint16_t>(kn::ds_spk_voices.off + v * kn::VOICE_BYTES), c.active[v]);
            kn::ds_wr8(static_cast<uint16_t>(kn::ds_spk_voices.off + v * kn::VOICE_BYTES + 1), c.priority[v]);
        }
        const Bytes before = kit::read_ds(kn::ds_spk_voices.off, kn::ds_spk_voices.size);
        EXPECT_EQ(kn::speaker_voice_start(0x4321, c.new_priority, c.voice), c.result);
        Bytes expected = before;
        if (c.result != 0xFFFF) {
            // A start writes the first 18 of the 22 bytes: active, priority, script offset, script
            // segment 2B73h low byte first, then twelve zeros. The last four are the return stack
            // of two words.
            Bytes record = {0x80, static_cast<uint8_t>(c.new_priority), 0x21, 0x43, 0x73, 0x2B,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            std::copy(record.begin(), record.end(), expected.begin() + c.result);  // the return stack stays
        }
        EXPECT_EQ(kit::read_ds(kn::ds_spk_voices.off, kn::ds_spk_voices.size), expected);
    }
    // The voice's own start: priority 100, any voice.
    kit::sound_memory_clear();
    // With the memory cleared no voice is active, so the first one is chosen and the result is its
    // record offset, 0.
    EXPECT_EQ(kn::speaker_voice_play(0x4321), 0);
    EXPECT_EQ(kit::voice_byte(0, kn::VOICE_PRIORITY), 100);
}

// What the output step looks at in a voice: the low byte of register 0 switches the sound on, and
// register 1 is the divisor to send.
struct VoiceSetUp {
    uint8_t active, priority;
    uint16_t reg0, reg1;
};

TEST(SpeakerVoices, OutputStepSoundsTheVoiceOfHighestPriority) {
    struct OutputCase {
        const char* name;
        VoiceSetUp voices[3];
        uint8_t music_out, tandy;
        uint16_t last_divisor;
        uint16_t hw_divisor;
        uint8_t hw_bits;
        std::vector<SpeakerCall> calls;
        uint16_t last_after;
    };
    // The winner is picked among active voices by priority before its registers are looked at, so
    // a silent winner is not replaced by a lower voice that would sound. Opening the gate reports
    // the divisor the port already holds, which is why a new note gives two calls, the first with
    // the old divisor.
    const OutputCase cases[] = {
        {"output disabled: the gate closes",
         {{0x80, 100, 1, 0x500}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0, 0, 0, 0x300, 3, {{0x300, false, false}}, 0},
        {"a tie goes to the higher voice; the gate opens before the new divisor",
         {{0x80, 100, 1, 0x500}, {0x80, 100, 1, 0x600}, {0, 200, 1, 0x700}}, 1, 0, 0, 0, 0,
         {{0, true, false}, {0x600, true, false}}, 0x600},
        {"a lower priority is passed over",
         {{0x80, 100, 1, 0x500}, {0, 0, 0, 0}, {0x80, 50, 1, 0x700}}, 1, 0, 0, 0, 0,
         {{0, true, false}, {0x500, true, false}}, 0x500},
        {"the chosen voice's register 0 with a zero low byte silences",
         {{0x80, 100, 0x0100, 0x500}, {0x80, 20, 1, 0x600}, {0, 0, 0, 0}}, 1, 0, 0, 0x500, 3,
         {{0x500, false, false}}, 0},
        {"a divisor of 0 silences",
         {{0x80, 100, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1, 0, 0, 0x500, 3, {{0x500, false, false}}, 0},
        {"priority 0 silences",
         {{0x80, 0, 1, 0x500}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1, 0, 0, 0x500, 3, {{0x500, false, false}}, 0},
        {"the divisor last sent is not sent again, the gate still opens",
         {{0x80, 100, 1, 0x500}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1, 0, 0x500, 0x500, 0, {{0x500, true, false}}, 0x500},
        {"on a Tandy the output step does nothing",
         {{0x80, 100, 1, 0x500}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1, 1, 0, 0, 0, {}, 0},
        {"a tick that reads no operation leaves the speaker as it is",
         {{0, 100, 1, 0x500}, {0, 100, 1, 0x500}, {0, 100, 1, 0x500}}, 1, 0, 0, 0x500, 3, {}, 0},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        kit::sound_memory_clear();
        kit::plant_voice_op_table(kit::voice_ops_in_order());
        // The script is a bare end: an active voice reads one operation, enough for the output
        // step to act, and its registers stay as planted.
        VoiceScript(kit::voice_ops_in_order(), SCRIPT_AT).end().plant();
        for (uint16_t v = 0; v < 3; ++v) {
            // The records are written by hand because speaker_voice_start would clear the
            // registers and could not leave a voice inactive with a priority.
            const uint16_t rec = static_cast<uint16_t>(kn::ds_spk_voices.off + v * kn::VOICE_BYTES);
            kn::ds_wr8(rec, c.voices[v].active);
            kn::ds_wr8(static_cast<uint16_t>(rec + kn::VOICE_PRIORITY), c.voices[v].priority);
            kn::ds_wr16(static_cast<uint16_t>(rec + kn::VOICE_SCRIPT), SCRIPT_AT);
            kn::ds_wr16(static_cast<uint16_t>(rec + kn::VOICE_SEGMENT), kn::DGROUP);
            kn::ds_wr16(static_cast<uint16_t>(rec + kn::VOICE_REGISTERS), c.voices[v].reg0);
            kn::ds_wr16(static_cast<uint16_t>(rec + kn::VOICE_REGISTERS + 2), c.voices[v].reg1);
        }
        kn::ds_spk_music_out.set(c.music_out);
        kn::ds_spk_tandy.set(c.tandy);
        kn::ds_spk_last_divisor.set(c.last_divisor);
        kn::spk_hw_set(c.hw_divisor, c.hw_bits);
        kit::speaker_log_start();
        kn::speaker_music_tick();
        EXPECT_EQ(kit::speaker_log(), c.calls);
        EXPECT_EQ(kn::ds_spk_last_divisor.get(), c.last_after);
    }
    kn::host_set_speaker_filter(nullptr);
}

TEST(SpeakerVoices, ResetClearsVoiceZeroSilencesAndNotesTheTandy) {
    kit::sound_memory_clear();
    kit::plant_voice_op_table(kit::voice_ops_in_order());
    VoiceScript(kit::voice_ops_in_order(), SCRIPT_AT).set(0, 1).set(1, 0x500).end().plant();
    // The filler shows that the reset clears just the first 22 bytes, voice 0, and leaves voices 1
    // and 2 as they were.
    kit::plant_ds(kn::ds_spk_voices.off, Bytes(kn::ds_spk_voices.size, 0x55));
    kn::ds_spk_tandy.set(1);
    kn::spk_hw_set(0x400, 3);
    kit::speaker_log_start();
    kn::speaker_music_reset();
    Bytes expected(kn::ds_spk_voices.size, 0x55);
    std::fill(expected.begin(), expected.begin() + kn::VOICE_BYTES, 0);
    EXPECT_EQ(kit::read_ds(kn::ds_spk_voices.off, kn::ds_spk_voices.size), expected);
    EXPECT_EQ(kn::ds_spk_tandy.get(), 0);
    EXPECT_EQ(kit::speaker_log(), (std::vector<SpeakerCall>{{0x400, false, false}}));

    // On the Tandy the voices run but the speaker stays off.
    kn::wr8(kn::bios_machine_id, 0x21);
    // This second reset finds the gate already closed, so it adds no call to the log.
    kn::speaker_music_reset();
    EXPECT_EQ(kn::ds_spk_tandy.get(), 1);
    // Output is enabled so that the Tandy flag alone keeps the tick from sounding 500h. Voices 1
    // and 2 still hold the filler, but their wait of 5555h is positive and only counts down, so no
    // script of theirs runs.
    kn::ds_spk_music_out.set(1);
    start_voice(0, SCRIPT_AT);
    kn::speaker_music_tick();
    EXPECT_EQ(kit::voice_word(0, kn::VOICE_REGISTERS + 2), 0x500);
    EXPECT_EQ(kit::speaker_log().size(), 1u);
    kn::host_set_speaker_filter(nullptr);
}

TEST(SpeakerVoicesDeathTest, AScriptThatNeverEndsItsTickEndsTheProgram) {
    kit::sound_memory_clear();
    kit::plant_voice_op_table(kit::voice_ops_in_order());
    // The jump goes back to the add without passing an end, so the tick could never finish by
    // itself.
    VoiceScript(kit::voice_ops_in_order(), SCRIPT_AT).add(2, 1).branch(6, SCRIPT_AT).plant();
    start_voice(1, SCRIPT_AT);
    EXPECT_FATAL(kn::speaker_music_tick(),
                 "speaker_music_tick: the script of voice 1 at 2B73:3000 never ends its tick");
}

TEST(SpeakerVoicesDeathTest, AnOperationTableEntryThatIsNoHandlerEndsTheProgram) {
    kit::sound_memory_clear();
    VoiceOpTable table = kit::voice_ops_in_order();
    table[3] = 0x1234;
    kit::plant_voice_op_table(table);
    // The low three bits of 13h pick table entry 3, the one spoiled above. Entries are words, so
    // it lies 6 bytes into the table, at the E6DCh named in the message.
    kit::plant_ds(SCRIPT_AT, {0x13});
    start_voice(0, SCRIPT_AT);
    EXPECT_FATAL(kn::speaker_music_tick(),
                 "speaker_music_tick: script op table entry 1234 at E6DC is not a handler");
}

TEST(SpeakerVoicesDeathTest, AThirdNestedCallEndsTheProgram) {
    kit::sound_memory_clear();
    kit::plant_voice_op_table(kit::voice_ops_in_order());
    VoiceScript s(kit::voice_ops_in_order(), SCRIPT_AT);
    // Each call goes to the operation right after it, so nothing returns in between. The first two
    // fill the return stack, and a third word would fall past the end of the voice's record; the
    // message names the third call's own address, 3006h.
    s.branch(7, 0x3003).branch(7, 0x3006).branch(7, 0x3009).end().plant();
    start_voice(0, SCRIPT_AT);
    EXPECT_FATAL(kn::speaker_music_tick(),
                 "speaker_music_tick: a script call at 2B73:3006 nests deeper than two calls");
}

}  // namespace
