// The game's keyboard interrupt routine: table-driven decoding of PC XT scancodes into the key
// character, the lock and shift flags and the held-direction bits, with its install and restore.
#include "machine/addresses.h"
#include "machine/interrupts.h"

namespace kn {

namespace {

// Places inside the keyboard tables.
constexpr uint16_t KT_EXTENDED = 0;      // codes of E0h/E1h keys
constexpr uint16_t KT_PLAIN = 20;        // characters without Shift
constexpr uint16_t KT_SHIFTED = 132;     // characters with Shift
constexpr uint16_t KT_SET_MASK = 244;    // direction bit to set, per slot
constexpr uint16_t KT_CLEAR_MASK = 252;  // mask that clears it, per slot
constexpr uint16_t KT_KEYPAD = 260;      // slot numbers of keypad keys 47h-51h

constexpr uint8_t PREFIX_E0 = 0xE0;
constexpr uint8_t PREFIX_E1 = 0xE1;
// The keyboard's "set LEDs" command: while it stands in the prefix byte an LED update is pending.
constexpr uint8_t LED_PENDING = 0xED;
constexpr int NO_LED_REQUEST = -1;

constexpr uint8_t SHIFT_RIGHT = 0x01;
constexpr uint8_t SHIFT_LEFT = 0x02;
constexpr uint8_t SCROLL_LOCK = 0x10;
constexpr uint8_t NUM_LOCK = 0x20;
constexpr uint8_t CAPS_LOCK = 0x40;
constexpr uint8_t DIRECTION_ENTER = 0x10;

uint8_t table(uint16_t at) { return cs_keyboard_tables.byte(at); }

// Copies the lock bits of the shift flags to the keyboard's LEDs and clears the pending update.
void complete_led_update() {
    wr8(bda_kbd_leds, static_cast<uint8_t>((rd8(bda_kbd_leds) & 0xF8) | ((rd8(bda_shift_flags) >> 4) & 7)));
    ds_kbd_prefix.set(0);
}

// The routine for one byte; returns the LED update it asked for (LED_PENDING), or NO_LED_REQUEST.
int keyboard_routine(uint8_t b) {
    int led_request = NO_LED_REQUEST;
    uint8_t c = b & 0x7F;
    const bool brk = (b & 0x80) != 0;

    // A still pending LED update is finished before anything else.
    if (ds_kbd_prefix.get() == LED_PENDING) complete_led_update();
    const uint8_t prefix = ds_kbd_prefix.get();

    if (b >= 0xE0) {
        if (b == PREFIX_E0 || b == PREFIX_E1) ds_kbd_prefix.set(b);
        return led_request;
    }
    if (b == 0x1D || b == 0x61 || b == 0x9D) ds_kbd_ctrl.set(brk ? 0 : 1);

    if (c == 0x2A || c == 0x36) {
        if (prefix == PREFIX_E0) {
            // The fake Shifts that the keyboard sends around extended keys.
            ds_kbd_prefix.set(0);
            return led_request;
        }
        const uint8_t bit = c == 0x2A ? SHIFT_LEFT : SHIFT_RIGHT;
        const uint8_t flags = rd8(bda_shift_flags);
        wr8(bda_shift_flags, static_cast<uint8_t>(brk ? flags & ~bit : flags | bit));
    }

    if (prefix == PREFIX_E1) {
        // Pause sends E1 1D 45 E1 9D C5: the 1D keeps the prefix, the 45 becomes code 46h.
        if (c == 0x1D) return led_request;
        if (c != 0x45) {
            ds_kbd_prefix.set(0);
            return led_request;
        }
        c = 0x46;
        b = static_cast<uint8_t>(b + 1);
    }
    if (prefix == PREFIX_E0 || prefix == PREFIX_E1) {
        uint8_t index;
        if (c >= 0x1C && c <= 0x1D) {
            index = static_cast<uint8_t>(c - 0x1C);
        } else if (c >= 0x33 && c <= 0x38) {
            index = static_cast<uint8_t>(c - 0x33);
        } else {
            index = static_cast<uint8_t>(c - 0x40);
        }
        ds_kbd_prefix.set(0);
        const uint8_t code = table(static_cast<uint16_t>(KT_EXTENDED + index));
        if (code == 0) return led_request;
        c = code;
        b = static_cast<uint8_t>(c | (brk ? 0x80 : 0));
    }

    // A held key's typematic repeats are dropped; its break lets the next make count again.
    if (!brk) {
        if (c == ds_kbd_last_make.get()) return led_request;
        ds_kbd_last_make.set(b);
    } else if (c == ds_kbd_last_make.get()) {
        ds_kbd_last_make.set(b);
    }

    bool character = !brk;
    const uint8_t lock = c == 0x3A ? CAPS_LOCK : c == 0x46 ? SCROLL_LOCK : c == 0x45 ? NUM_LOCK : 0;
    if (lock != 0) {
        if (brk) {
            wr8(bda_lock_keys, static_cast<uint8_t>(rd8(bda_lock_keys) & ~lock));
            character = false;
        } else if ((rd8(bda_lock_keys) & lock) == 0) {
            wr8(bda_lock_keys, static_cast<uint8_t>(rd8(bda_lock_keys) | lock));
            wr8(bda_shift_flags, static_cast<uint8_t>(rd8(bda_shift_flags) ^ lock));
            led_request = LED_PENDING;
            ds_kbd_prefix.set(LED_PENDING);
        }
    }

    if (character) {
        const uint8_t flags = rd8(bda_shift_flags);
        const bool shifted = (flags & (SHIFT_LEFT | SHIFT_RIGHT)) != 0;
        uint8_t v = table(static_cast<uint16_t>((shifted ? KT_SHIFTED : KT_PLAIN) + b));
        if ((flags & NUM_LOCK) != 0 && v >= 0x10) {
            if (v <= 0x19) {
                v = static_cast<uint8_t>(v + 0x20);  // the keypad's digits
            } else if (v == 0x1E) {
                v = 0x2E;  // the keypad's point
            }
        }
        if ((flags & CAPS_LOCK) != 0 && ((v >= 0x41 && v <= 0x5A) || (v >= 0x61 && v <= 0x7A))) {
            v = static_cast<uint8_t>(v ^ 0x20);
        }
        ds_kbd_char.set(v);
    }

    ds_kbd_last_byte.set(b);
    if (c == 0x0E) ds_kbd_backspace.set(brk ? 0 : 1);

    // Held directions: Enter (and the extended Enter code 60h) is the fire bit.
    if (b == 0x1C || b == 0x60 || b == 0x9C || b == 0xE0) {
        const uint8_t d = ds_kbd_directions.get();
        ds_kbd_directions.set(static_cast<uint8_t>(brk ? d & ~DIRECTION_ENTER : d | DIRECTION_ENTER));
        return led_request;
    }
    const uint8_t k = c == 0x29 ? 0x48 : c;
    int16_t slot_index = k == 0x2B ? 4 : static_cast<int16_t>(k - 0x47);
    if (slot_index < 0) return led_request;
    if (slot_index <= 10) slot_index = table(static_cast<uint16_t>(KT_KEYPAD + slot_index));
    const uint8_t s = static_cast<uint8_t>(slot_index - 0x1F);
    if (s > 7) return led_request;
    const uint8_t set_mask = table(static_cast<uint16_t>(KT_SET_MASK + s));
    const uint8_t d = ds_kbd_directions.get();
    if (!brk) {
        ds_kbd_directions.set(static_cast<uint8_t>(d | set_mask));
    } else {
        ds_kbd_directions.set(static_cast<uint8_t>((d | set_mask) & table(static_cast<uint16_t>(KT_CLEAR_MASK + s))));
    }
    return led_request;
}

}  // namespace

void kbd_isr(uint8_t byte) { keyboard_routine(byte); }

void kbd_byte(uint8_t byte) {
    if (!kbd_isr_installed()) return;
    // The keyboard acknowledges an LED command at once here: the update the routine asked for
    // is finished before the next byte.
    const int led_request = keyboard_routine(byte);
    if (led_request >= 0 && ds_kbd_prefix.get() == LED_PENDING) complete_led_update();
}

void kbd_focus_lost() {
    wr8(bda_shift_flags, static_cast<uint8_t>(rd8(bda_shift_flags) & ~(SHIFT_LEFT | SHIFT_RIGHT)));
}

bool kbd_isr_installed() { return ivt_get(ivt_int09) == cs_kbd_isr.far(); }

void kbd_install() {
    ds_kbd_directions.set(0);
    ds_kbd_prefix.set(0);
    ds_kbd_last_make.set(0);
    ds_kbd_last_byte.set(0);
    ds_kbd_char.set(0);
    ds_kbd_saved_int09.set(ivt_get(ivt_int09));
    ivt_set(ivt_int09, cs_kbd_isr.far());
}

void kbd_restore() { ivt_set(ivt_int09, ds_kbd_saved_int09.get()); }

}  // namespace kn
