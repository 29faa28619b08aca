// The game's keyboard routine: scancode sequences and the bytes and flags they leave, install and
// restore, LED updates and focus loss.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "kit/keyboard.h"
#include "kit/kit.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"

namespace {

// Feeds scancodes to the keyboard routine in emulated memory and compares the bytes it leaves in
// the data segment and the BIOS data area with expected values. The fixture loads an image, plants
// the keyboard tables and installs the routine; feed() then passes bytes to kbd_byte() or reports
// a focus loss, and current() copies the result into a KeyState. The emulated memory is global, so
// state carries over between sequences unless reset() runs. The later tests check the interrupt
// vector and call kbd_isr() directly, which leaves LED work pending.
constexpr kn::FarPtr BIOS_INT09(0xF000, 0xE987);
// Lies outside 0-255, so no scancode can be mistaken for it; steps are ints to leave room for it.
constexpr int FOCUS_LOST = -1;  // a step of a sequence: the window loses the focus

// The keyboard state a sequence leaves.
struct KeyState {
    // The case table sets these fields with designated initializers, which must follow the
    // declaration order, so moving a field can stop the cases from compiling.
    uint8_t ctrl = 0;       // DA3A
    uint8_t prefix = 0;     // DA3F
    uint8_t last_make = 0;  // DA40
    uint8_t last_byte = 0;  // DA41
    uint8_t ch = 0;         // DA42
    uint8_t dirs = 0;       // DA43
    uint8_t shift = 0;      // 0040:0017
    uint8_t locks = 0;      // 0040:0018
    uint8_t leds = 0;       // 0040:0097
    uint8_t backspace = 0;  // DA39
};

// Comparing raw bytes works because each field is a single uint8_t and the struct has no padding.
// A wider field could bring in padding with arbitrary values and make equal states differ.
bool operator==(const KeyState& a, const KeyState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// GoogleTest prints both states through this when a comparison fails. The text comes to 81
// characters, well inside the buffer.
std::ostream& operator<<(std::ostream& os, const KeyState& s) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "{ctrl %02X prefix %02X make %02X byte %02X ch %02X dirs %02X shift %02X locks %02X "
                  "leds %02X bs %02X}",
                  s.ctrl, s.prefix, s.last_make, s.last_byte, s.ch, s.dirs, s.shift, s.locks, s.leds,
                  s.backspace);
    return os << text;
}

// Taken after a sequence's last step, so a flag that is set and cleared again on the way does not
// show.
KeyState current() {
    KeyState s;
    s.ctrl = kn::ds_kbd_ctrl.get();
    s.prefix = kn::ds_kbd_prefix.get();
    s.last_make = kn::ds_kbd_last_make.get();
    s.last_byte = kn::ds_kbd_last_byte.get();
    s.ch = kn::ds_kbd_char.get();
    s.dirs = kn::ds_kbd_directions.get();
    s.shift = kn::rd8(kn::bda_shift_flags);
    s.locks = kn::rd8(kn::bda_lock_keys);
    s.leds = kn::rd8(kn::bda_kbd_leds);
    s.backspace = kn::ds_kbd_backspace.get();
    return s;
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        kit::load_synthetic();
        // Planted once per test. reset() does not plant the tables again, so an edit to them lasts
        // until the next test's SetUp().
        kit::plant_keyboard_tables();
        reset();
    }

    // A freshly installed routine with no key, lock or Shift held.
    static void reset() {
        kn::wr8(kn::bda_shift_flags, 0);
        kn::wr8(kn::bda_lock_keys, 0);
        kn::wr8(kn::bda_kbd_leds, 0);
        // The install keeps the Backspace and Ctrl bytes, so they have to be cleared here or a key
        // held in one sequence would still count in the next.
        kn::ds_kbd_backspace.set(0);
        kn::ds_kbd_ctrl.set(0);
        kn::ds_timer_chain_count.set(0);
        // After an earlier reset() the vector still points at the routine itself. Putting the BIOS
        // address back first gives kbd_install() the right one to save.
        kn::ivt_set(kn::ivt_int09, BIOS_INT09);
        kn::kbd_install();
    }

    static void feed(const std::vector<int>& steps) {
        for (int step : steps) {
            if (step == FOCUS_LOST) {
                kn::kbd_focus_lost();
            } else {
                kn::kbd_byte(static_cast<uint8_t>(step));
            }
        }
    }
};

struct SequenceCase {
    const char* what;
    std::vector<int> steps;
    // A field the case leaves out is expected to be zero, not ignored.
    KeyState expect;
};

// A release is the make code plus 80h. Releasing the key in last_make stores that code there, so
// its next press is not taken for a repeat; releasing another key leaves last_make alone, as 48h,
// 4Bh, C8h leaves 4Bh. Extended keys get codes of their own: E0h 48h becomes 67h, released as E7h.
// Direction bits are up 01h, down 02h, left 04h, right 08h and fire 10h, so keypad 7 gives 05h. A
// lock's bit in shift, moved down four places, is its LED bit: 40h gives 04h.
TEST_F(Keyboard, ScancodeSequencesLeaveTheirBytesAndFlags) {
    // Expected states worked out by hand from the routine's rules and the kit's tables.
    const SequenceCase cases[] = {
        {"a letter", {0x1E}, {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'a'}},
        {"a letter pressed and released", {0x1E, 0x9E}, {.last_make = 0x9E, .last_byte = 0x9E, .ch = 'a'}},
        {"typematic repeat dropped (the Shift lost meanwhile would make it 'a')",
         {0x2A, 0x1E, FOCUS_LOST, 0x1E},
         {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'A'}},
        {"a released key counts again",
         {0x2A, 0x1E, FOCUS_LOST, 0x1E, 0x9E, 0x1E},
         {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'a'}},
        {"right Shift", {0x36, 0x1E}, {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'A', .shift = 0x01}},
        {"left Shift released", {0x2A, 0x1E, 0xAA, 0x9E, 0x1E}, {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'a'}},
        {"fake Shift before a grey Up", {0xE0, 0x2A, 0xE0, 0x48},
         {.last_make = 0x67, .last_byte = 0x67, .ch = 146, .dirs = 0x01}},
        {"fake Shifts around a grey Up pressed and released",
         {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA},
         {.last_make = 0xE7, .last_byte = 0xE7, .ch = 146}},
        {"fake Shifts leave a real Shift held",
         {0x2A, 0xE0, 0xAA, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x2A},
         {.last_make = 0xE7, .last_byte = 0xE7, .ch = 146, .shift = 0x02}},
        {"Pause, its make half", {0xE1, 0x1D, 0x45}, {.ctrl = 1, .last_make = 0x63, .last_byte = 0x63, .ch = 0x80}},
        {"Pause, the whole sequence", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
         {.last_make = 0xE3, .last_byte = 0xE3, .ch = 0x80}},
        {"E1h then another key drops both", {0xE1, 0x1E}, {}},
        {"Caps Lock on, LEDs follow", {0x3A},
         {.last_make = 0x3A, .last_byte = 0x3A, .shift = 0x40, .locks = 0x40, .leds = 0x04}},
        {"Caps Lock held across another key toggles once", {0x3A, 0x1E, 0x3A, 0x3A, 0xBA},
         {.last_make = 0xBA, .last_byte = 0xBA, .shift = 0x40, .leds = 0x04}},
        {"Caps Lock flips a letter", {0x3A, 0xBA, 0x1E},
         {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'A', .shift = 0x40, .leds = 0x04}},
        {"Caps Lock flips a shifted letter", {0x3A, 0xBA, 0x2A, 0x1E},
         {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'a', .shift = 0x42, .leds = 0x04}},
        {"Caps Lock leaves a digit", {0x3A, 0xBA, 0x02},
         {.last_make = 0x02, .last_byte = 0x02, .ch = '1', .shift = 0x40, .leds = 0x04}},
        {"Caps Lock off again", {0x3A, 0xBA, 0x3A, 0xBA}, {.last_make = 0xBA, .last_byte = 0xBA}},
        {"Num Lock turns keypad 7 into a digit", {0x45, 0x47},
         {.last_make = 0x47, .last_byte = 0x47, .ch = '7', .dirs = 0x05, .shift = 0x20, .locks = 0x20, .leds = 0x02}},
        {"Num Lock turns the keypad point into '.'", {0x45, 0xC5, 0x53},
         {.last_make = 0x53, .last_byte = 0x53, .ch = '.', .shift = 0x20, .leds = 0x02}},
        {"Scroll Lock", {0x46}, {.last_make = 0x46, .last_byte = 0x46, .shift = 0x10, .locks = 0x10, .leds = 0x01}},
        {"keypad 7 without Num Lock, pressed and released", {0x47, 0xC7},
         {.last_make = 0xC7, .last_byte = 0xC7, .ch = 0x17}},
        {"up and left held, then up released", {0x48, 0x4B, 0xC8},
         {.last_make = 0x4B, .last_byte = 0xC8, .ch = 0x14, .dirs = 0x04}},
        {"keypad 3 is down-right", {0x51}, {.last_make = 0x51, .last_byte = 0x51, .ch = 0x13, .dirs = 0x0A}},
        {"keypad 5 is no direction", {0x4C}, {.last_make = 0x4C, .last_byte = 0x4C, .ch = 0x15}},
        {"grey End is down-left", {0xE0, 0x4F}, {.last_make = 0x6B, .last_byte = 0x6B, .ch = 151, .dirs = 0x06}},
        {"29h counts as up", {0x29}, {.last_make = 0x29, .last_byte = 0x29, .ch = '`', .dirs = 0x01}},
        {"2Bh counts as left", {0x2B}, {.last_make = 0x2B, .last_byte = 0x2B, .ch = '\\', .dirs = 0x04}},
        {"Enter is fire", {0x1C}, {.last_make = 0x1C, .last_byte = 0x1C, .ch = 13, .dirs = 0x10}},
        {"Enter released", {0x1C, 0x9C}, {.last_make = 0x9C, .last_byte = 0x9C, .ch = 13}},
        {"keypad Enter is fire", {0xE0, 0x1C}, {.last_make = 0x60, .last_byte = 0x60, .ch = 13, .dirs = 0x10}},
        {"keypad Enter released", {0xE0, 0x1C, 0xE0, 0x9C}, {.last_make = 0xE0, .last_byte = 0xE0, .ch = 13}},
        {"Ctrl", {0x1D}, {.ctrl = 1, .last_make = 0x1D, .last_byte = 0x1D}},
        {"Ctrl released", {0x1D, 0x9D}, {.last_make = 0x9D, .last_byte = 0x9D}},
        {"right Ctrl", {0xE0, 0x1D}, {.ctrl = 1, .last_make = 0x61, .last_byte = 0x61}},
        {"right Ctrl released", {0xE0, 0x1D, 0xE0, 0x9D}, {.last_make = 0xE1, .last_byte = 0xE1}},
        {"Backspace held", {0x0E}, {.last_make = 0x0E, .last_byte = 0x0E, .ch = 8, .backspace = 1}},
        {"Backspace released", {0x0E, 0x8E}, {.last_make = 0x8E, .last_byte = 0x8E, .ch = 8}},
        {"an extended key without a code", {0x1E, 0xE0, 0x4A}, {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'a'}},
        {"a lone E0h stays pending", {0xE0}, {.prefix = 0xE0}},
        {"bytes E2h-FFh are dropped", {0x1E, 0xFA, 0xE2}, {.last_make = 0x1E, .last_byte = 0x1E, .ch = 'a'}},
    };
    for (const SequenceCase& c : cases) {
        // SetUp() runs once for the whole table, so each case needs its own fresh state.
        reset();
        feed(c.steps);
        // A failed case does not stop the loop; its description tells which one it was.
        EXPECT_EQ(current(), c.expect) << c.what;
    }
}

TEST_F(Keyboard, ReadsItsTablesInPlace) {
    // The release matters: without it the second 1Eh would be dropped as a typematic repeat and
    // the changed table would not be read. The character for 1Eh (30) sits at byte 20 + 30 = 50 of
    // the tables.
    feed({0x1E, 0x9E});
    ASSERT_EQ(kn::ds_kbd_char.get(), 'a');
    // A changed character table in the image changes the next key, with no reload.
    kn::seg_wr8(kn::cs_keyboard_tables.seg, static_cast<uint16_t>(kn::cs_keyboard_tables.off + 20 + 0x1E), 'z');
    feed({0x1E});
    EXPECT_EQ(kn::ds_kbd_char.get(), 'z');
}

TEST_F(Keyboard, InstallSavesTheVectorAndClearsTheState) {
    // SetUp() has already installed the routine, so it is taken out before the state is planted.
    kn::kbd_restore();
    // Eleven bytes from DA39h to DA43h: Backspace, Ctrl, four for the saved vector, then prefix,
    // last make, last byte, character and directions. The non-zero values make it visible which
    // ones the install clears. F000:E987 is then saved as 87 E9 00 F0.
    kit::plant_ds(0xDA39, {1, 1, 0, 0, 0, 0, 0xE0, 0x1E, 0x1E, 'a', 0x15});
    kn::ivt_set(kn::ivt_int09, BIOS_INT09);
    ASSERT_FALSE(kn::kbd_isr_installed());
    kn::kbd_install();
    EXPECT_TRUE(kn::kbd_isr_installed());
    EXPECT_EQ(kn::ivt_get(kn::ivt_int09), kn::FarPtr(0x221B, 0x0A9C));
    // Backspace and Ctrl are kept, the vector is saved offset first, the rest is cleared.
    EXPECT_EQ(kit::read_ds(0xDA39, 11), (kit::Bytes{1, 1, 0x87, 0xE9, 0x00, 0xF0, 0, 0, 0, 0, 0}));
    kn::kbd_restore();
    EXPECT_FALSE(kn::kbd_isr_installed());
    EXPECT_EQ(kn::ivt_get(kn::ivt_int09), BIOS_INT09);
}

TEST_F(Keyboard, BytesAreDroppedWhileTheRoutineIsNotInstalled) {
    kn::kbd_restore();
    // Copied after kbd_restore(), which itself changes the vector in this memory.
    std::vector<uint8_t> before(kn::mem, kn::mem + kn::MEM_SIZE);
    // With the routine installed these would change the character, the locks, the directions,
    // Shift, the fire bit and the Ctrl state.
    for (int b : {0x1E, 0x3A, 0xE0, 0x48, 0x2A, 0x1C, 0xE1, 0x1D, 0x45}) kn::kbd_byte(static_cast<uint8_t>(b));
    EXPECT_TRUE(std::memcmp(before.data(), kn::mem, kn::MEM_SIZE) == 0);
}

TEST_F(Keyboard, AnLedUpdateLeftPendingIsFinishedByTheNextByte) {
    // Called without the host's byte feeder, the routine leaves its LED request pending...
    kn::kbd_isr(0x3A);
    // While the LED request waits, EDh stands in the prefix byte. The lock flag has already
    // changed, but the LED byte has not.
    EXPECT_EQ(kn::ds_kbd_prefix.get(), 0xED);
    EXPECT_EQ(kn::rd8(kn::bda_shift_flags), 0x40);
    EXPECT_EQ(kn::rd8(kn::bda_kbd_leds), 0x00);
    // ...and finishes it before the next byte; the LED byte's other bits are kept.
    kn::wr8(kn::bda_kbd_leds, 0xF3);
    // Only the low three bits are replaced: F3h keeps F0h and takes 04h for Caps Lock, giving F4h.
    kn::kbd_isr(0xE0);
    EXPECT_EQ(kn::rd8(kn::bda_kbd_leds), 0xF4);
    EXPECT_EQ(kn::ds_kbd_prefix.get(), 0xE0);  // the E0h was taken as a prefix afterwards
}

TEST_F(Keyboard, FocusLossReleasesBothShifts) {
    // Bits 01h and 02h are right and left Shift; 70h is the three locks, which must survive.
    kn::wr8(kn::bda_shift_flags, 0x73);
    kn::kbd_focus_lost();
    EXPECT_EQ(kn::rd8(kn::bda_shift_flags), 0x70);
    // A Shift bit left behind would show here, since Shift and Caps Lock together give 'a'.
    feed({0x1E});
    EXPECT_EQ(kn::ds_kbd_char.get(), 'A');  // Caps Lock (40h) still on, no Shift
}

}  // namespace
