// Made-up keyboard tables of the game's keyboard routine, for tests.
#include "kit/keyboard.h"

#include "machine/addresses.h"

namespace kit {

namespace {

// Builds one byte block that holds six tables back to back, and plants it in the code segment. The
// constants are the tables' starts inside the block. The extended table turns a prefixed scancode
// into a slot, and the two character tables of 112 bytes each are indexed by that slot or by a
// plain scancode, so the slots 60h-6Dh must agree between them.
constexpr size_t EXTENDED = 0;
constexpr size_t PLAIN = 20;
constexpr size_t SHIFTED = 132;
constexpr size_t SET_MASK = 244;
constexpr size_t CLEAR_MASK = 252;
constexpr size_t KEYPAD = 260;

// The loop ends at the NUL of the plain string, so the shifted string must be at least as long.
void put_chars(Bytes& t, uint8_t first_scancode, const char* plain, const char* shifted) {
    for (size_t i = 0; plain[i] != 0; ++i) {
        t[PLAIN + first_scancode + i] = static_cast<uint8_t>(plain[i]);
        t[SHIFTED + first_scancode + i] = static_cast<uint8_t>(shifted[i]);
    }
}

void put_both(Bytes& t, uint8_t scancode, uint8_t value) {
    t[PLAIN + scancode] = value;
    t[SHIFTED + scancode] = value;
}

}  // namespace

Bytes keyboard_tables() {
    Bytes t(kn::cs_keyboard_tables.size, 0);
    // Entries 7 to 19 stand for scancodes 47h to 53h: entry 13 is 4Dh and gives slot 6Ah.
    const uint8_t extended[20] = {0x60, 0x61, 0x35, 0,    0,    0x38, 0x63, 0x66, 0x67, 0x68,
                                  0,    0x69, 0,    0x6A, 0,    0x6B, 0x6C, 0x6D, 0x64, 0x65};
    for (size_t i = 0; i < 20; ++i) t[EXTENDED + i] = extended[i];

    put_both(t, 0x01, 0x1B);
    put_chars(t, 0x02, "1234567890-=", "!@#$%^&*()_+");
    put_both(t, 0x0E, 8);
    put_both(t, 0x0F, 9);
    put_chars(t, 0x10, "qwertyuiop[]", "QWERTYUIOP{}");
    put_both(t, 0x1C, 13);
    put_chars(t, 0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    put_chars(t, 0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    put_both(t, 0x37, '*');
    put_both(t, 0x39, ' ');
    for (uint8_t f = 0; f < 10; ++f) put_both(t, static_cast<uint8_t>(0x3B + f), static_cast<uint8_t>(129 + f));
    const uint8_t keypad_chars[13] = {0x17, 0x18, 0x19, '-', 0x14, 0x15, 0x16, '+', 0x11, 0x12, 0x13, 0x10, 0x1E};
    for (uint8_t i = 0; i < 13; ++i) put_both(t, static_cast<uint8_t>(0x47 + i), keypad_chars[i]);
    put_both(t, 0x60, 13);
    put_both(t, 0x63, 0x80);
    // 149 is skipped, so direction slot 4, right, gives 150.
    const uint8_t cursor_chars[8] = {145, 146, 147, 148, 150, 151, 152, 153};
    for (uint8_t i = 0; i < 8; ++i) put_both(t, static_cast<uint8_t>(0x66 + i), cursor_chars[i]);

    // Bit 0 is up, 1 down, 2 left, 3 right; up-left is 1 + 4 = 5, with clear mask FAh.
    const uint8_t set_masks[8] = {5, 1, 9, 4, 8, 6, 2, 0x0A};
    for (size_t s = 0; s < 8; ++s) {
        t[SET_MASK + s] = set_masks[s];
        t[CLEAR_MASK + s] = static_cast<uint8_t>(~set_masks[s]);
    }
    // Slots are stored plus 1Fh so that 0 can mean no direction.
    const uint8_t keypad_slots[11] = {0x1F, 0x20, 0x21, 0, 0x22, 0, 0x23, 0, 0x24, 0x25, 0x26};
    for (size_t i = 0; i < 11; ++i) t[KEYPAD + i] = keypad_slots[i];
    return t;
}

void plant_keyboard_tables() {
    plant_cs(kn::cs_keyboard_tables.seg, kn::cs_keyboard_tables.off, keyboard_tables());
}

}  // namespace kit
