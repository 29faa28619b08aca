// The key reader: keyboard keys with the global keys and the key click, the recorded
// demonstration, the pause, the joystick, and the timed key waits.
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "game/shell.h"
#include "graphics/gfx_draw.h"
#include "host/host.h"
#include "kit/gamepad.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/video.h"

namespace {

namespace fs = std::filesystem;

// An offset in the data segment, as ds_rd16 and ds_wr16 take it. The cases fill this word first,
// so they can tell which of its two bytes a call wrote.
constexpr uint16_t KEY_WORD = 0x4000;  // where the tests let input_read_key put its key

// Gives each test its own temporary directory and a freshly set up VGA machine. The state under
// test sits in the machine's memory rather than in this object, so the cases write it there with
// plant() and read it back with current().
class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory has to exist first, because the machine setup is given its path.
        dir_ = kit::temp_dir("keys");
        kit::shell_machine(kn::Machine::vga, dir_);
        kit::effects_start();
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing, so a directory
        // that can't be deleted doesn't fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// The state of the key reader's inputs and outputs that a case sets and checks.
struct KeyState {
    uint16_t phase = 0;
    // The one default that isn't zero. A row that doesn't name the station therefore also checks
    // that the reader left it at 2; the row where a key ends the demonstration in a mission
    // expects 9.
    uint16_t station = 2;
    uint8_t pending = 0;        // the keyboard routine's character byte
    uint8_t ctrl = 0;
    uint16_t sound_off = 0;
    uint16_t engine_off = 0;
    uint16_t demo = 0;
    uint8_t prompt_wait = 0;
    uint16_t demo_pos = 0;
    uint8_t demo_delay = 0;
    uint8_t demo_key = 0;
    uint8_t directions = 0;
};

// Writes each field of KeyState, named in the row or not, so nothing in them carries over from the
// case before. State outside the struct, such as the music flags or the joystick words, stays as
// it was and must be set by the test that needs it.
void plant(const KeyState& s) {
    kn::ds_phase.set(s.phase);
    kn::ds_station.set(s.station);
    kn::ds_kbd_char.set(s.pending);
    kn::ds_kbd_ctrl.set(s.ctrl);
    kn::ds_sound_off.set(s.sound_off);
    kn::ds_engine_noise_off.set(s.engine_off);
    kn::ds_demo_mode.set(s.demo);
    kn::ds_prompt_wait.set(s.prompt_wait);
    kn::ds_demo_pos.set(s.demo_pos);
    kn::ds_demo_delay.set(s.demo_delay);
    kn::ds_demo_key.set(s.demo_key);
    kn::ds_kbd_directions.set(s.directions);
}

// The states are compared as text, so that a failed check prints both in full with their field
// names. With each number at its greatest width the text is about 135 characters, which fits the
// buffer.
std::string describe(const KeyState& s) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "phase %u station %u pending %u ctrl %u sound_off %u engine_off %u demo %u wait %u "
                  "pos %u delay %u key %u dirs %02X",
                  s.phase, s.station, s.pending, s.ctrl, s.sound_off, s.engine_off, s.demo, s.prompt_wait,
                  s.demo_pos, s.demo_delay, s.demo_key, s.directions);
    return text;
}

// The counterpart of plant(). A field added to KeyState must also go into plant(), describe() and
// here, or it is never set or never compared.
KeyState current() {
    KeyState s;
    s.phase = kn::ds_phase.get();
    s.station = kn::ds_station.get();
    s.pending = kn::ds_kbd_char.get();
    s.ctrl = kn::ds_kbd_ctrl.get();
    s.sound_off = kn::ds_sound_off.get();
    s.engine_off = kn::ds_engine_noise_off.get();
    s.demo = kn::ds_demo_mode.get();
    s.prompt_wait = kn::ds_prompt_wait.get();
    s.demo_pos = kn::ds_demo_pos.get();
    s.demo_delay = kn::ds_demo_delay.get();
    s.demo_key = kn::ds_demo_key.get();
    s.directions = kn::ds_kbd_directions.get();
    return s;
}

// The demonstration stream used by the cases: pairs (delay, key) from its start.
const kit::Bytes DEMO_STREAM = {
    5, 150,    // pos 0: a key after 5 passes
    2, 0xE5,   // pos 2: directions up and left (E5h + 32 = 05h)
    0, 0,      // pos 4: the end
    0, 0xE2,   // pos 6: directions down, delay 0: the end too
    0, 'A',    // pos 8: delay 0 with a key goes on
    3, 0xE0,   // pos 10: E0h + 32 wraps to no direction
};

// The demonstration keeps one pair read ahead in ds_demo_delay and ds_demo_key. While the delay is
// above 0 a call only counts it down and returns 0. At 0 the call returns the held key and fetches
// the next pair: from position 0 with key 146 held, it returns 146 and leaves position 2, delay 5,
// key 150. A fetched direction pair sets the held directions and leaves the key at 0.
TEST_F(Keys, ReaderTable) {
    // Planted once for the whole table; the rows differ only in the position they start from.
    kit::plant_cs(kn::cs_demo_stream.seg, kn::cs_demo_stream.off, DEMO_STREAM);
    struct Case {
        const char* name;
        // Rows name only the fields that differ from the KeyState defaults.
        KeyState before;
        uint8_t key;            // returned
        // An unnamed field must end at its default, so a row that leaves out pending also checks
        // that the key was taken.
        KeyState after;
        // Effect numbers separated by spaces, empty for none. With sound off a keyboard key still
        // gives 12 but no 0, while a demonstration key gives nothing.
        const char* effects;    // effects started, in order
    };
    // Effect 12 silences the engine, effect 0 is the click.
    const Case cases[] = {
        {"a letter at the title clicks", {.phase = 0, .pending = 'a'}, 'a', {.phase = 0}, "12 0"},
        {"with sound off the click is silent", {.pending = 'a', .sound_off = 1}, 'a', {.sound_off = 1}, "12"},
        {"Enter in a mission makes no click", {.phase = 3, .pending = 13}, 13, {.phase = 3}, ""},
        {"keypad 7 in a mission makes no click", {.phase = 3, .pending = 145}, 145, {.phase = 3}, ""},
        {"keypad 3 in a mission makes no click", {.phase = 3, .pending = 153}, 153, {.phase = 3}, ""},
        {"F1 in a mission clicks", {.phase = 3, .pending = 129}, 129, {.phase = 3}, "12 0"},
        {"code 154 in a mission clicks", {.phase = 3, .pending = 154}, 154, {.phase = 3}, "12 0"},
        {"Enter at the front end clicks", {.phase = 2, .pending = 13}, 13, {.phase = 2}, "12 0"},
        {"E turns the engine noise off", {.pending = 'E'}, 'E', {.engine_off = 1}, "12 0"},
        {"e turns it back on, low byte only", {.pending = 'e', .engine_off = 0x0101}, 'e', {.engine_off = 0x0100},
         "12 0"},
        {"S turns sound off: silence, then a silent click", {.pending = 'S'}, 'S', {.sound_off = 1}, "12 12"},
        {"s turns sound on again", {.pending = 's', .sound_off = 1}, 's', {.sound_off = 0}, "12 12 0"},
        {"Q without Ctrl is a key", {.pending = 'Q'}, 'Q', {}, "12 0"},
        {"no key, no joystick", {}, 0, {}, ""},
        {"a key ends the demonstration and its mission",
         {.phase = 3, .pending = 'a', .demo = 1, .demo_pos = 2, .demo_delay = 3},
         0, {.phase = 3, .station = 9, .demo_pos = 2, .demo_delay = 3}, ""},
        {"while a prompt waits the key is read normally",
         {.pending = 'a', .demo = 1, .prompt_wait = 1, .demo_delay = 3}, 'a',
         {.demo = 1, .prompt_wait = 1, .demo_delay = 3}, "12 0"},
        {"the demonstration counts its delay down", {.demo = 1, .demo_pos = 2, .demo_delay = 3, .demo_key = 9}, 0,
         {.demo = 1, .demo_pos = 2, .demo_delay = 2, .demo_key = 9}, ""},
        {"its key comes when the delay ran out; the next pair is read",
         {.demo = 1, .demo_pos = 0, .demo_delay = 0, .demo_key = 146}, 146,
         {.demo = 1, .demo_pos = 2, .demo_delay = 5, .demo_key = 150}, "12"},
        {"a demonstration key with sound off is silent",
         {.sound_off = 1, .demo = 1, .demo_key = 146}, 146,
         {.sound_off = 1, .demo = 1, .demo_pos = 2, .demo_delay = 5, .demo_key = 150}, ""},
        {"a direction pair sets the held directions",
         {.demo = 1, .demo_pos = 2, .demo_key = 0, .directions = 0x10}, 0,
         {.demo = 1, .demo_pos = 4, .demo_delay = 2, .demo_key = 0, .directions = 0x05}, ""},
        {"the pair 0, 0 starts the stream again",
         {.demo = 1, .demo_pos = 4, .demo_key = 13}, 13, {.demo = 1, .demo_pos = 0}, "12"},
        {"a direction pair with delay 0 starts it again",
         {.demo = 1, .demo_pos = 6, .demo_key = 7}, 7, {.demo = 1, .demo_pos = 0, .directions = 0x02}, "12"},
        {"a key pair with delay 0 goes on", {.demo = 1, .demo_pos = 8}, 0,
         {.demo = 1, .demo_pos = 10, .demo_key = 'A'}, ""},
        {"direction E0h is no direction", {.demo = 1, .demo_pos = 10, .directions = 0x0F}, 0,
         {.demo = 1, .demo_pos = 12, .demo_delay = 3}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarted for each row, so that the list compared below holds this row's effects only.
        kit::effects_start();
        plant(c.before);
        // Both bytes start non-zero, so the comparison below passes only if the reader writes the
        // key to the low byte and 0 to the high byte, also when there is no key.
        kn::ds_wr16(KEY_WORD, 0xBEEF);
        // No row expects EEh, so a reader that left ds_key alone would be noticed.
        kn::ds_key.set(0xEE);
        kn::input_read_key(KEY_WORD);
        EXPECT_EQ(kn::ds_rd16(KEY_WORD), c.key);
        EXPECT_EQ(kn::ds_key.get(), c.key);
        KeyState expected = c.after;
        // The reader must leave the Ctrl state as it found it, so the rows needn't repeat it in
        // their after state.
        expected.ctrl = c.before.ctrl;
        EXPECT_EQ(describe(current()), describe(expected));
        EXPECT_EQ(kit::effects(), c.effects);
    }
}

TEST_F(Keys, DemoNextKeyWritesOnlyItsByte) {
    kit::plant_cs(kn::cs_demo_stream.seg, kn::cs_demo_stream.off, DEMO_STREAM);
    plant({.demo = 1, .demo_pos = 0, .demo_key = 146});
    kn::ds_wr16(KEY_WORD, 0xBEEF);
    kn::demo_next_key(KEY_WORD);
    // 146 is 92h: the low byte is replaced and the high byte BEh stays, unlike input_read_key,
    // which clears it.
    EXPECT_EQ(kn::ds_rd16(KEY_WORD), 0xBE92);
    // The stream is read at 18E1:0008 + position.
    plant({.demo = 1, .demo_pos = 0x0100});
    // A position above 255 shows that the full word counts. If only its low byte were used, the
    // pair 5, 150 at the start of the stream would come back instead of 4, 'z'.
    kit::plant_cs(kn::cs_demo_stream.seg, static_cast<uint16_t>(kn::cs_demo_stream.off + 0x100), {4, 'z'});
    kn::demo_next_key(KEY_WORD);
    EXPECT_EQ(kn::ds_demo_key.get(), 'z');
    EXPECT_EQ(kn::ds_demo_delay.get(), 4);
}

using KeysDeathTest = Keys;

// The same letter without Ctrl is an ordinary key, as the reader table checks. The DeathTest
// ending of the suite name makes GoogleTest run these tests before the other suites, and the alias
// keeps the same fixture.
TEST_F(KeysDeathTest, CtrlQQuitsToDos) {
    for (uint8_t q : {uint8_t{'q'}, uint8_t{'Q'}}) {
        plant({.pending = q, .ctrl = 1});
        EXPECT_HOST_EXIT(kn::input_read_key(KEY_WORD), 0);
    }
}

TEST_F(Keys, SDuringTheTitleMusicStopsIt) {
    // plant() doesn't cover the two music flags, so they are set by hand. Turning sound off must
    // clear both.
    kn::ds_music_on.set(1);
    kn::ds_music_playing.set(1);
    plant({.pending = 'S'});
    kn::input_read_key(KEY_WORD);
    EXPECT_EQ(kn::ds_sound_off.get(), 1);
    EXPECT_EQ(kn::ds_music_on.get(), 0);
    EXPECT_EQ(kn::ds_music_playing.get(), 0);
    // Turned back on, the music is not started again.
    plant({.pending = 'S', .sound_off = 1});
    kn::input_read_key(KEY_WORD);
    EXPECT_EQ(kn::ds_music_on.get(), 0);
    EXPECT_EQ(kn::ds_music_playing.get(), 0);
    EXPECT_EQ(kn::ds_sound_off.get(), 0);
}

// The pause runs inside input_read_key, which returns only once code 128 comes a second time. Here
// 'x' at tick 2 and Enter at tick 3 are dropped, 128 at tick 5 ends the pause, and 'y' at tick 6
// is never reached. The caller gets 0, as if no key had been pressed.
TEST_F(Keys, PauseWaitsForThePauseKeyAndDropsTheOthers) {
    struct Case {
        const char* name;
        uint16_t phase;
        uint16_t station;
        uint16_t sound_off;
        const char* effects;
    };
    // The mission rows use stations 5 and 6. Station 1, where the pause writes messages, needs
    // graphics and a font, and has its own test below.
    const Case cases[] = {
        {"at the title", 0, 2, 0, "12 0 0"},
        {"at the front end with sound off", 2, 2, 1, "12"},
        {"in a mission at the map", 3, 5, 0, "12 0 0"},
        {"in a mission at the damage report", 3, 6, 0, "12 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::effects_start();
        plant({.phase = c.phase, .station = c.station, .pending = 128, .sound_off = c.sound_off});
        kn::ds_tick_count.set(0x1234);
        kn::ds_clock_steps.set(0x77);
        kit::keys_at({{2, 'x'}, {3, 13}, {5, 128}, {6, 'y'}});
        kn::input_read_key(KEY_WORD);
        EXPECT_EQ(kn::ds_rd16(KEY_WORD), 0);
        EXPECT_EQ(kn::ds_key.get(), 0);
        EXPECT_EQ(kit::ticks_since_keys_at(), 5u);
        EXPECT_EQ(kn::ds_kbd_char.get(), 0);  // the other keys were taken and dropped
        // Leaving the pause sets this to the low byte of ds_tick_count: 1234h gives 34h in place
        // of the planted 77h.
        EXPECT_EQ(kn::ds_clock_steps.get(), 0x34);
        EXPECT_EQ(kit::effects(), c.effects);
    }
}

// The message line while the pause waits (read at the first BIOS tick), and after it.
std::string g_paused_line;

TEST_F(Keys, PauseAtACrewStationShowsItsMessages) {
    // Drawing the messages needs the graphics mode, the font, the mission tables and the text
    // colours, so these are set up before the key is read.
    const kit::GfxPages pages = kit::plant_gfx_mode(19);
    kit::plant_font();
    kit::plant_mission_tables();
    kn::text_set_colours(15, 0);
    plant({.phase = 3, .station = 1, .pending = 128});
    // Cleared so that text left by an earlier run of this test can't satisfy the check.
    g_paused_line.clear();
    // input_read_key doesn't return while the pause lasts, so the screen can only be looked at
    // from this callback. Tick 1 falls inside the pause, because the key that ends it comes at
    // tick 2.
    kit::keys_at({{2, 128}}, [](uint32_t tick) {
        if (tick == 1) g_paused_line = kit::text_at(19, 0xA000, kit::MESSAGE_ROW, 6, 3, 15);
    });
    kn::input_read_key(KEY_WORD);
    // During the pause the line is read from video memory at A000h; after it, from the first
    // planted page.
    EXPECT_EQ(g_paused_line, kit::message_text(51));
    EXPECT_EQ(kit::text_at(19, pages.seg[0], kit::MESSAGE_ROW, 6, 3, 15), kit::message_text(52));
    EXPECT_EQ(kn::ds_message_state.get(), 1);
}

TEST_F(KeysDeathTest, CtrlQInThePauseQuits) {
    plant({.phase = 0, .pending = 128, .ctrl = 1});
    // No second 128 is scheduled, so only Ctrl+Q can end this pause. The 'a' before it is dropped
    // even though Ctrl is held.
    kit::keys_at({{2, 'a'}, {4, 'q'}});
    EXPECT_HOST_EXIT(kn::input_read_key(KEY_WORD), 0);
}

// wait_key(n) returns n if no key came, after n - 1 ticks, and otherwise the key's code. With n =
// 5, a key at tick 2 returns after 2 ticks, one at tick 4 is just in time, and one at tick 5 is
// too late: the result is 5 after 4 ticks. With n = 0 there is no limit and it waits until a key
// comes.
TEST_F(Keys, WaitKeyPassesAndResults) {
    kit::keys_at({});
    // wait_key(1): no pass, no key read.
    kn::ds_kbd_char.set('k');
    EXPECT_EQ(kn::wait_key(1), 1);
    EXPECT_EQ(kit::ticks_since_keys_at(), 0u);
    EXPECT_EQ(kn::ds_kbd_char.get(), 'k');
    // The 'k' left untouched by wait_key(1) is still pending, so this call finds it on its first
    // pass.
    EXPECT_EQ(kn::wait_key(9), 'k');
    EXPECT_EQ(kit::ticks_since_keys_at(), 1u);  // the key is read after the pass's tick

    struct Case {
        uint16_t n;
        std::vector<kit::TimedKey> keys;
        uint16_t result;
        uint32_t ticks;  // BIOS ticks waited
    };
    const Case cases[] = {
        {2, {}, 2, 1},
        {5, {}, 5, 4},
        {5, {{2, 'a'}}, 'a', 2},
        {5, {{4, 'b'}}, 'b', 4},
        {5, {{5, 'c'}}, 5, 4},
        {0, {{30, 'd'}}, 'd', 30},
        {0, {{3, 200}}, 200, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wait_key(" << c.n << ")");
        // A leftover key would end the wait on its first pass, so only the scheduled ones may be
        // present.
        kn::ds_kbd_char.set(0);
        kit::keys_at(c.keys);
        uint32_t seed = 0x13572468;
        kn::ds_random_seed.set(seed);
        EXPECT_EQ(kn::wait_key(c.n), c.result);
        EXPECT_EQ(kit::ticks_since_keys_at(), c.ticks);
        // The sum wraps at 32 bits. Waiting therefore moves the random sequence on: wait_key(5)
        // without a key makes four draws, and a change in the number of passes changes what later
        // draws give.
        for (uint32_t i = 0; i < c.ticks; ++i) seed = seed * 1103515245u + 12345u;  // one draw a pass
        EXPECT_EQ(kn::ds_random_seed.get(), seed);
    }
}

// A pending byte of 0 is what the reader takes as no key.
TEST_F(Keys, FlushDropsThePendingKey) {
    kn::ds_kbd_char.set('a');
    kn::kbd_flush_key();
    EXPECT_EQ(kn::ds_kbd_char.get(), 0);
}

// The joystick through the host's first gamepad (a virtual one), calibrated at its centre.
class JoystickKeys : public Keys {
protected:
    void SetUp() override {
        // The base setup comes first, because host_init is given the directory it makes.
        Keys::SetUp();
        ASSERT_TRUE(kn::host_init(dir_.c_str(), 1, false));
        // The low and high limits must bracket the reading of a centred stick on both axes, or the
        // centred cases would report a direction.
        kn::ds_joy_low_x.set(128);
        kn::ds_joy_high_x.set(320);
        kn::ds_joy_low_y.set(128);
        kn::ds_joy_high_y.set(320);
        kn::ds_joystick_on.set(1);
        kn::ds_phase.set(3);
    }
    void TearDown() override {
        // The host is shut down before the base class removes the directory it was given.
        kn::host_shutdown();
        Keys::TearDown();
    }
};

// The bits are 1 up, 2 down, 4 left, 8 right and 10h for the button, so up and left give 05h, as
// in the demonstration's direction pairs. The key codes follow the keypad, from 145 at the upper
// left to 153 at the lower right. The button wins over the direction in the key but not in the
// bits: up with fire returns 13 and 11h.
TEST_F(JoystickKeys, DirectionsAndButton) {
    kit::VirtualGamepad pad;
    ASSERT_TRUE(pad.attached());
    constexpr int16_t L = -32768, C = 0, R = 32767;
    struct Case {
        int16_t x, y;
        bool fire;
        uint8_t key;
        uint8_t bits;
    };
    const Case cases[] = {
        {C, C, false, 0, 0x00},      {C, L, false, 146, 0x01}, {L, L, false, 145, 0x05},
        {R, L, false, 147, 0x09},    {L, C, false, 148, 0x04}, {R, C, false, 150, 0x08},
        {L, R, false, 151, 0x06},    {C, R, false, 152, 0x02}, {R, R, false, 153, 0x0A},
        {C, C, true, 13, 0x10},      {C, L, true, 13, 0x11},   {R, R, true, 13, 0x1A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " fire " << c.fire);
        pad.set_stick(c.x, c.y);
        pad.set_button(kit::VirtualGamepad::SOUTH, c.fire);
        // Filled with a value no case expects, so the centred stick must actually store 0.
        kn::ds_joystick_bits.set(0xEE);
        kit::effects_start();
        kn::input_read_key(KEY_WORD);
        EXPECT_EQ(kn::ds_rd16(KEY_WORD), c.key);
        EXPECT_EQ(kn::ds_key.get(), c.key);
        EXPECT_EQ(kn::ds_joystick_bits.get(), c.bits);
        EXPECT_EQ(kit::effects(), "");  // the joystick makes no click
    }
}

// The stick is held up throughout, which would give 146 if it were read. A pending key comes
// first, and then the joystick bits aren't even updated.
TEST_F(JoystickKeys, OnlyWithoutAKeyAndWhenInUse) {
    kit::VirtualGamepad pad;
    ASSERT_TRUE(pad.attached());
    pad.set_stick(0, -32768);
    kn::ds_joystick_bits.set(0xEE);
    kn::ds_kbd_char.set('a');
    kn::input_read_key(KEY_WORD);
    EXPECT_EQ(kn::ds_rd16(KEY_WORD), 'a');
    EXPECT_EQ(kn::ds_joystick_bits.get(), 0xEE);
    kn::ds_joystick_on.set(0);
    // The first read took the 'a', so no key is pending now and the stick is still up; only the
    // cleared ds_joystick_on makes the result 0.
    kn::input_read_key(KEY_WORD);
    EXPECT_EQ(kn::ds_rd16(KEY_WORD), 0);
    EXPECT_EQ(kn::ds_joystick_bits.get(), 0xEE);
}

}  // namespace
