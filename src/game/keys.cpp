// The key reader: one key per call from the recorded demonstration, the keyboard or the joystick,
// with the global keys (E, S, Ctrl+Q), the key click and the pause; the timed key waits.
#include "game/messages.h"
#include "game/mission.h"
#include "game/shell.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

// A demonstration key of E0h or more is a set of direction bits (the key + 32).
constexpr uint8_t DEMO_DIRECTIONS = 224;
// The effect that silences the effect engine, and the key click.
constexpr uint16_t SFX_SILENCE = 12;
constexpr uint16_t SFX_CLICK = 0;
constexpr uint16_t MESSAGE_PAUSED = 51;
constexpr uint16_t MESSAGE_GOING_ON = 52;
constexpr uint8_t JOYSTICK_FIRE = 0x10;

// The joystick's direction, as the keypad scancode the BIOS service gives, to direction bits and
// the keypad key.
struct JoystickDirection {
    uint8_t scancode;
    uint8_t bits;
    uint8_t key;
};
constexpr JoystickDirection JOYSTICK_DIRECTIONS[] = {
    {0x47, 0x05, KEY_KEYPAD_7}, {0x48, 0x01, KEY_KEYPAD_8}, {0x49, 0x09, KEY_KEYPAD_9},
    {0x4B, 0x04, KEY_KEYPAD_4}, {0x4D, 0x08, KEY_KEYPAD_6}, {0x4F, 0x06, KEY_KEYPAD_1},
    {0x50, 0x02, KEY_KEYPAD_2}, {0x51, 0x0A, KEY_KEYPAD_3},
};

bool sound_on() { return ds_sound_off.get() == 0; }

void toggle_low_byte(DsWord w) { ds_wr8(w.off, static_cast<uint8_t>(ds_rd8(w.off) ^ 1)); }

bool ctrl_q(uint8_t key) { return (key == 'Q' || key == 'q') && ds_kbd_ctrl.get() != 0; }

// A mission at one of the four crew stations (not the map or the damage report).
bool in_mission_at_crew_station() { return ds_phase.get() == PHASE_MISSION && at_crew_station(); }

// The pause: waits for the pause key again, dropping every other key but Ctrl+Q.
void pause_game() {
    if (in_mission_at_crew_station()) show_message_far(MESSAGE_PAUSED);
    for (;;) {
        host_pump();
        const uint8_t key = ds_kbd_char.get();
        if (key == 0) continue;
        ds_kbd_char.set(0);
        if (key == KEY_PAUSE) break;
        if (ctrl_q(key)) quit_to_dos();
    }
    if (in_mission_at_crew_station()) show_message_far(MESSAGE_GOING_ON);
    ds_clock_steps.set(static_cast<uint8_t>(ds_tick_count.get()));
    if (sound_on()) sfx_play_far(SFX_CLICK);
}

// A key from the keyboard; the result is the key to hand back.
uint8_t keyboard_key(uint8_t key) {
    if (key == 'E' || key == 'e') {
        toggle_low_byte(ds_engine_noise_off);
    } else if (key == 'S' || key == 's') {
        sfx_play_far(SFX_SILENCE);
        toggle_low_byte(ds_sound_off);
        if (ds_rd8(ds_sound_off.off) == 1) music_stop();
    } else if (ctrl_q(key)) {
        quit_to_dos();
    }
    // In a mission Enter and the keypad steer and fire: they make no click.
    const bool steering = key == KEY_ENTER || (key >= KEY_KEYPAD_FIRST && key <= KEY_KEYPAD_LAST);
    if (!(ds_phase.get() == PHASE_MISSION && steering)) {
        sfx_play_far(SFX_SILENCE);
        if (sound_on()) sfx_play_far(SFX_CLICK);
    }
    if (key == KEY_PAUSE) {
        pause_game();
        return 0;
    }
    return key;
}

// The joystick's button and direction; the key they give (0 for none).
uint8_t joystick_key() {
    uint8_t button = 0;
    uint8_t direction = 0;
    joystick_read(1, &button, &direction);
    const bool fire = button == KEY_ENTER;
    uint8_t bits = fire ? JOYSTICK_FIRE : 0;
    uint8_t key = fire ? KEY_ENTER : 0;
    for (const JoystickDirection& d : JOYSTICK_DIRECTIONS) {
        if (d.scancode != direction) continue;
        bits = static_cast<uint8_t>(bits | d.bits);
        if (!fire) key = d.key;
    }
    ds_joystick_bits.set(bits);
    return key;
}

}  // namespace

void demo_next_key(uint16_t key_byte) {
    uint8_t key = 0;
    if (ds_kbd_char.get() != 0) {
        // A real key ends the demonstration and its mission.
        ds_demo_mode.set(0);
        ds_kbd_char.set(0);
        set_station(Station::over);
    } else if (ds_demo_delay.get() != 0) {
        ds_demo_delay.set(static_cast<uint8_t>(ds_demo_delay.get() - 1));
    } else {
        key = ds_demo_key.get();
        const uint16_t at = static_cast<uint16_t>(cs_demo_stream.off + ds_demo_pos.get());
        const uint8_t delay = seg_rd8(cs_demo_stream.seg, at);
        const uint8_t next = seg_rd8(cs_demo_stream.seg, static_cast<uint16_t>(at + 1));
        ds_demo_pos.set(static_cast<uint16_t>(ds_demo_pos.get() + 2));
        ds_demo_delay.set(delay);
        if (next < DEMO_DIRECTIONS) {
            ds_demo_key.set(next);
            if (delay == 0 && next == 0) ds_demo_pos.set(0);
        } else {
            ds_kbd_directions.set(static_cast<uint8_t>(next + 32));
            ds_demo_key.set(0);
            if (delay == 0) ds_demo_pos.set(0);
        }
    }
    ds_wr8(key_byte, key);
    if (sound_on() && key != 0) sfx_play_far(SFX_SILENCE);
}

void input_read_key(uint16_t key_word) {
    ds_wr16(key_word, 0);
    if (ds_demo_mode.get() != 0 && ds_prompt_wait.get() == 0) {
        demo_next_key(key_word);
    } else if (const uint8_t pending = ds_kbd_char.get(); pending != 0) {
        ds_kbd_char.set(0);
        ds_wr16(key_word, keyboard_key(pending));
    } else if (ds_joystick_on.get() != 0) {
        ds_wr16(key_word, joystick_key());
    }
    const uint8_t key = ds_rd8(key_word);
    ds_wr16(key_word, key);
    ds_key.set(key);
}

uint16_t wait_key(uint16_t n) {
    const StackLocal key(2);
    uint16_t passes = 0;
    for (;;) {
        if (n != 0) {
            ++passes;
            if (passes == n) return n;
        }
        bios_wait_ticks(1);
        random();
        input_read_key(key.offset);
        const uint8_t k = ds_rd8(key.offset);
        if (k != 0) return k;
    }
}

void kbd_flush_key() { ds_kbd_char.set(0); }

}  // namespace kn
