// Keyboard input: the window's events, the key path to PC XT scancodes, the KN_KEYS script and
// the first gamepad read as the PC joystick.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"

namespace kn {

namespace {

// Turns key input into the PC XT scancode bytes that the keyboard handler receives one at a time.
// Real events are drained from SDL and pass through host_key_event, which tracks Ctrl, offers
// presses to the hotkey handler and then has the key translated. The key script takes a shorter
// way: its entries already hold XT codes, which go to the handler once their time on the host's
// clock has come. Both ways share the Ctrl state, while the marks of consumed keys belong to the
// event path alone. keys_start sets the moment from which the script's seconds count. The gamepad
// is kept open here and polled on request.
constexpr int SCANCODES = SDL_SCANCODE_COUNT;
// Half a second in nanoseconds, the least time between two looks for a gamepad by
// host_poll_events.
constexpr uint64_t PAD_PROBE_INTERVAL = 500000000;

// Left Ctrl at 0, right at 1, kept apart so that releasing one while the other is down still
// counts as Ctrl held.
bool g_ctrl_down[2] = {false, false};
// Set while a key is down whose press the hotkey handler took. Its repeats and its release are
// then withheld, so the game gets no break code for a press it never saw.
bool g_key_consumed[SCANCODES] = {};
// Owned here; null while no pad is open.
SDL_Gamepad* g_pad = nullptr;
uint64_t g_next_pad_probe = 0;

// Entries of the form seconds:chord, separated by commas, with the codes in hex. "1:39,2.5:1D+2E"
// plays 39 after one second and the chord 1D+2E after two and a half.
std::string g_script;
// Set once the text is settled, by KN_KEYS or by host_set_key_script, so that the environment is
// looked at no more than once.
bool g_script_read = false;
bool g_script_ended = false;
// Offset in g_script of the next entry to play.
size_t g_cursor = 0;
uint64_t g_script_origin = 0;

// ---- PC XT set 1.
struct XtCode {
    // How many of the bytes count: 0 for a key without a code, 2 when the 0xE0 prefix comes first.
    uint8_t count;
    uint8_t bytes[2];
};

// Make bytes of the SDL scancodes with a code (Print Screen and Pause are sent apart).
XtCode xt_make(int s) {
    // Indexed by the distance from A, as SDL numbers the letters in alphabetical order but the XT
    // codes follow the keyboard's rows.
    static constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return {1, {letters[s - SDL_SCANCODE_A], 0}};
    // SDL places 0 after 9, as the XT codes do, so one offset serves all ten: 0 is 9 past 1 and
    // gives 0x0B.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) {
        return {1, {static_cast<uint8_t>(s - SDL_SCANCODE_1 + 0x02), 0}};  // 1 ... 9, 0
    }
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 do not continue the run and stand in the
    // switch.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) {
        return {1, {static_cast<uint8_t>(s - SDL_SCANCODE_F1 + 0x3B), 0}};
    }
    switch (s) {
    case SDL_SCANCODE_RETURN: return {1, {0x1C, 0}};
    case SDL_SCANCODE_ESCAPE: return {1, {0x01, 0}};
    case SDL_SCANCODE_BACKSPACE: return {1, {0x0E, 0}};
    case SDL_SCANCODE_TAB: return {1, {0x0F, 0}};
    case SDL_SCANCODE_SPACE: return {1, {0x39, 0}};
    case SDL_SCANCODE_MINUS: return {1, {0x0C, 0}};
    case SDL_SCANCODE_EQUALS: return {1, {0x0D, 0}};
    case SDL_SCANCODE_LEFTBRACKET: return {1, {0x1A, 0}};
    case SDL_SCANCODE_RIGHTBRACKET: return {1, {0x1B, 0}};
    case SDL_SCANCODE_BACKSLASH: return {1, {0x2B, 0}};
    case SDL_SCANCODE_SEMICOLON: return {1, {0x27, 0}};
    case SDL_SCANCODE_APOSTROPHE: return {1, {0x28, 0}};
    case SDL_SCANCODE_GRAVE: return {1, {0x29, 0}};
    case SDL_SCANCODE_COMMA: return {1, {0x33, 0}};
    case SDL_SCANCODE_PERIOD: return {1, {0x34, 0}};
    case SDL_SCANCODE_SLASH: return {1, {0x35, 0}};
    case SDL_SCANCODE_CAPSLOCK: return {1, {0x3A, 0}};
    case SDL_SCANCODE_F11: return {1, {0x57, 0}};
    case SDL_SCANCODE_F12: return {1, {0x58, 0}};
    case SDL_SCANCODE_SCROLLLOCK: return {1, {0x46, 0}};
    // The navigation keys share their second byte with the keypad and differ by the prefix: Home
    // is E0 47, keypad 7 is 47 alone.
    case SDL_SCANCODE_INSERT: return {2, {0xE0, 0x52}};
    case SDL_SCANCODE_HOME: return {2, {0xE0, 0x47}};
    case SDL_SCANCODE_PAGEUP: return {2, {0xE0, 0x49}};
    case SDL_SCANCODE_DELETE: return {2, {0xE0, 0x53}};
    case SDL_SCANCODE_END: return {2, {0xE0, 0x4F}};
    case SDL_SCANCODE_PAGEDOWN: return {2, {0xE0, 0x51}};
    case SDL_SCANCODE_RIGHT: return {2, {0xE0, 0x4D}};
    case SDL_SCANCODE_LEFT: return {2, {0xE0, 0x4B}};
    case SDL_SCANCODE_DOWN: return {2, {0xE0, 0x50}};
    case SDL_SCANCODE_UP: return {2, {0xE0, 0x48}};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {1, {0x45, 0}};
    case SDL_SCANCODE_KP_DIVIDE: return {2, {0xE0, 0x35}};
    case SDL_SCANCODE_KP_MULTIPLY: return {1, {0x37, 0}};
    case SDL_SCANCODE_KP_MINUS: return {1, {0x4A, 0}};
    case SDL_SCANCODE_KP_PLUS: return {1, {0x4E, 0}};
    case SDL_SCANCODE_KP_ENTER: return {2, {0xE0, 0x1C}};
    case SDL_SCANCODE_KP_1: return {1, {0x4F, 0}};
    case SDL_SCANCODE_KP_2: return {1, {0x50, 0}};
    case SDL_SCANCODE_KP_3: return {1, {0x51, 0}};
    case SDL_SCANCODE_KP_4: return {1, {0x4B, 0}};
    case SDL_SCANCODE_KP_5: return {1, {0x4C, 0}};
    case SDL_SCANCODE_KP_6: return {1, {0x4D, 0}};
    case SDL_SCANCODE_KP_7: return {1, {0x47, 0}};
    case SDL_SCANCODE_KP_8: return {1, {0x48, 0}};
    case SDL_SCANCODE_KP_9: return {1, {0x49, 0}};
    case SDL_SCANCODE_KP_0: return {1, {0x52, 0}};
    case SDL_SCANCODE_KP_PERIOD: return {1, {0x53, 0}};
    case SDL_SCANCODE_LCTRL: return {1, {0x1D, 0}};
    case SDL_SCANCODE_LSHIFT: return {1, {0x2A, 0}};
    case SDL_SCANCODE_LALT: return {1, {0x38, 0}};
    case SDL_SCANCODE_RCTRL: return {2, {0xE0, 0x1D}};
    case SDL_SCANCODE_RSHIFT: return {1, {0x36, 0}};
    case SDL_SCANCODE_RALT: return {2, {0xE0, 0x38}};
    default: return {0, {0, 0}};
    }
}

void send(KbdHandler kbd, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) kbd(b);
}

// Call only while g_pad is null, or the open handle would be lost. The list belongs to the caller
// and is freed even when empty; if opening fails, g_pad stays null and a later look tries again.
void open_first_pad() {
    int count = 0;
    SDL_JoystickID* pads = SDL_GetGamepads(&count);
    if (pads && count > 0) g_pad = SDL_OpenGamepad(pads[0]);
    SDL_free(pads);
}

void handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_EVENT_QUIT:
        // Does not return, so no break is needed before the next case.
        host_exit(0);
    case SDL_EVENT_WINDOW_EXPOSED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        window_mark_redraw();
        break;
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
        window_left_full_screen();
        break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
        if (FocusLostHandler handler = host_focus_lost_handler()) handler();
        break;
    case SDL_EVENT_KEY_DOWN:
        if (e.key.key == SDLK_RETURN && (e.key.mod & SDL_KMOD_ALT)) {
            // Alt+Enter switches full screen; neither the hotkeys nor the game see it.
            if (!e.key.repeat && host_window()) {
                host_set_fullscreen(!host_fullscreen());
                window_mark_redraw();
            }
            break;
        }
        host_key_event(e.key.scancode, true);
        break;
    case SDL_EVENT_KEY_UP:
        host_key_event(e.key.scancode, false);
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            if (ClickHandler handler = host_click_handler()) {
                // The conversion rewrites the event in place, so it works on a copy; the handler
                // gets renderer coordinates, not window ones.
                SDL_Event converted = e;
                SDL_ConvertEventToRenderCoordinates(host_renderer(), &converted);
                if (handler(converted.button.x, converted.button.y)) window_mark_redraw();
            }
        }
        break;
    case SDL_EVENT_GAMEPAD_ADDED:
        if (!g_pad) g_pad = SDL_OpenGamepad(e.gdevice.which);
        break;
    case SDL_EVENT_GAMEPAD_REMOVED:
        // Only the removal of the open pad matters. It is closed and forgotten before the handler
        // hears of it, so that another pad can be opened later.
        if (g_pad && SDL_GetGamepadID(g_pad) == e.gdevice.which) {
            SDL_CloseGamepad(g_pad);
            g_pad = nullptr;
            if (GamepadHandler handler = host_gamepad_handler()) handler(e);
        }
        break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        if (GamepadHandler handler = host_gamepad_handler()) handler(e);
        break;
    default:
        break;
    }
}

// ---- The key script.

bool read_hex(size_t& at, uint16_t& code) {
    const size_t start = at;
    unsigned value = 0;
    while (at < g_script.size()) {
        const char c = g_script[at];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        // Keeps the last four digits of a longer number: "1E04B" reads as 0xE04B.
        value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFFFF;
        ++at;
    }
    code = static_cast<uint16_t>(value);
    // False when no digit stood at the position, which is then unmoved.
    return at > start;
}

// The script codes a hotkey handler is offered first, as the SDL scancode of the same key.
int offered_scancode(uint16_t code) {
    // Codes outside this list give 0 and go to the game without the hotkey handler being asked.
    switch (code) {
    case 0x01: return SDL_SCANCODE_ESCAPE;
    case 0x1C: return SDL_SCANCODE_RETURN;
    case 0x1F: return SDL_SCANCODE_S;
    case 0x23: return SDL_SCANCODE_H;
    case 0x26: return SDL_SCANCODE_L;
    case 0x57: return SDL_SCANCODE_F11;
    case 0x58: return SDL_SCANCODE_F12;
    default: return 0;
    }
}

void end_script() { g_script_ended = true; }

}  // namespace

void keys_start() { g_script_origin = host_now_ns(); }

void keys_close_pad() {
    if (g_pad) SDL_CloseGamepad(g_pad);
    g_pad = nullptr;
}

// The time origin is left alone: entries whose second has already passed since keys_start are due
// at once, one for each call of host_key_script.
void host_set_key_script(const char* script) {
    g_script = script ? script : "";
    g_script_read = true;
    g_script_ended = script == nullptr;
    g_cursor = 0;
}

void host_poll_events() {
    // Without a window neither events nor pads are looked at; the key script does not depend on
    // this.
    if (!host_window()) return;
    if (!g_pad && host_now_ns() >= g_next_pad_probe) {
        g_next_pad_probe = host_now_ns() + PAD_PROBE_INTERVAL;
        if (SDL_HasGamepad()) open_first_pad();
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
}

bool host_ctrl_held() { return g_ctrl_down[0] || g_ctrl_down[1]; }

void host_key(int scancode, bool down) {
    if (scancode < 1 || scancode >= SCANCODES) return;
    host_key_event(scancode, down);
}

void host_key_event(int scancode, bool down) {
    // Guards the index into g_key_consumed: a scancode outside the table is still handled, but
    // cannot be marked.
    const bool marked = scancode >= 0 && scancode < SCANCODES;
    if (down) {
        // Ctrl is noted before any early return, so its state stays right during a pause or when a
        // hotkey takes the key.
        if (scancode == SDL_SCANCODE_LCTRL || scancode == SDL_SCANCODE_RCTRL) {
            const int side = scancode == SDL_SCANCODE_LCTRL ? 0 : 1;
            g_ctrl_down[side] = true;
        }
        // Stands before the hotkeys and the pause test, so Ctrl+Q ends the program in either
        // state.
        if (scancode == SDL_SCANCODE_Q && host_ctrl_held()) host_exit(0);
        // A repeat of a key already taken is not offered again, so holding a hotkey triggers it
        // once.
        if (marked && g_key_consumed[scancode]) return;
        if (HotkeyHandler hotkey = host_hotkey_handler()) {
            if (hotkey(scancode)) {
                if (marked) g_key_consumed[scancode] = true;
                window_mark_redraw();
                return;
            }
        }
        // A pause holds back presses only, after the hotkeys had their turn. Releases below still
        // go out, so a key held when the pause began does not stay down in the game.
        if (host_paused()) return;
        host_scancode_to_xt(scancode, true);
    } else {
        if (scancode == SDL_SCANCODE_LCTRL || scancode == SDL_SCANCODE_RCTRL) {
            const int side = scancode == SDL_SCANCODE_LCTRL ? 0 : 1;
            g_ctrl_down[side] = false;
        }
        if (marked && g_key_consumed[scancode]) {
            g_key_consumed[scancode] = false;
            return;
        }
        host_scancode_to_xt(scancode, false);
    }
}

void host_scancode_to_xt(int scancode, bool down) {
    KbdHandler kbd = host_kbd_handler();
    if (!kbd) return;
    if (scancode == SDL_SCANCODE_PRINTSCREEN) {
        // The release undoes the press in reverse order: B7 is 37 and AA is 2A, each with the high
        // bit set.
        if (down) send(kbd, {0xE0, 0x2A, 0xE0, 0x37});
        else send(kbd, {0xE0, 0xB7, 0xE0, 0xAA});
        return;
    }
    if (scancode == SDL_SCANCODE_PAUSE) {  // Pause has no break code
        if (down) send(kbd, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
        return;
    }
    const XtCode code = xt_make(scancode);
    for (int i = 0; i < code.count; ++i) {
        const bool last = i == code.count - 1;
        // A break code is the make code with the high bit set on its last byte; the prefix is sent
        // as it is. Releasing the Left arrow (E0 4B) sends E0 CB.
        kbd(down || !last ? code.bytes[i] : static_cast<uint8_t>(code.bytes[i] | 0x80));
    }
}

void read_key_script() {
    if (g_script_read) return;
    g_script_read = true;
    if (const char* text = std::getenv("KN_KEYS")) g_script = text;
    else g_script_ended = true;
}

uint64_t keys_next_due() {
    read_key_script();
    if (g_script_ended || g_cursor >= g_script.size()) return UINT64_MAX;
    const char* text = g_script.c_str() + g_cursor;
    char* after = nullptr;
    const double time = std::strtod(text, &after);
    // Written as a negation so that a NaN is refused too. The upper limit keeps the product at
    // 1e18 or less, which fits in 64 bits.
    if (after == text || !(time >= 0.0) || time > 1e9) return UINT64_MAX;
    // Rounded up, so that a caller waiting until this moment does not wake just before the entry
    // is due.
    return g_script_origin + static_cast<uint64_t>(std::ceil(time * 1e9));
}

// Plays at most one entry per call, and does not test for a pause.
void host_key_script() {
    read_key_script();
    if (g_script_ended || g_cursor >= g_script.size()) return;
    KbdHandler kbd = host_kbd_handler();
    // With no keyboard handler the cursor stays put, so the entry waits rather than being lost.
    if (!kbd) return;

    // The time, in seconds since the host started.
    const char* text = g_script.c_str();
    char* after = nullptr;
    const double time = std::strtod(text + g_cursor, &after);
    // A malformed entry ends the whole script; nothing after it is played.
    if (after == text + g_cursor || *after != ':') return end_script();
    const double elapsed = static_cast<double>(host_now_ns() - g_script_origin) / 1e9;
    if (time > elapsed) return;

    // The chord: up to eight codes joined by "+", each perhaps followed by "p" or "r".
    size_t at = static_cast<size_t>(after - text) + 1;
    uint16_t codes[8];
    bool taken[8] = {};
    int count = 0;
    bool press_only = false;
    bool release_only = false;
    for (;;) {
        // The whole chord is read before anything is sent, so a bad code ends the script with no
        // key left half pressed.
        if (!read_hex(at, codes[count])) return end_script();
        ++count;
        // The letter applies to the whole chord, whichever code it follows: "1Dp+2E" presses both
        // keys and releases neither.
        if (at < g_script.size() && (g_script[at] == 'p' || g_script[at] == 'r')) {
            (g_script[at] == 'p' ? press_only : release_only) = true;
            ++at;
        }
        if (at >= g_script.size() || g_script[at] != '+') break;
        ++at;
        // Keeps the next read inside codes. If a ninth code follows, the first eight are played
        // and the script then ends, as no comma stands at that point.
        if (count == 8) break;
    }

    HotkeyHandler hotkey = host_hotkey_handler();
    if (press_only && release_only) {
        // A chord both pressed only and released only does nothing.
    } else {
        if (!release_only) {
            for (int i = 0; i < count; ++i) {
                const uint16_t code = codes[i];
                if (code == 0x1D) {
                    // Recorded as left Ctrl before the later codes are offered, so that a hotkey
                    // handler asking host_ctrl_held during 1D+1F finds it held.
                    g_ctrl_down[0] = true;
                    kbd(0x1D);
                    continue;
                }
                if (const int offered = offered_scancode(code); offered && hotkey && hotkey(offered)) {
                    taken[i] = true;
                    continue;
                }
                // A code above 0xFF carries its prefix in the high byte, which goes first: E04B
                // sends E0, then 4B.
                if (code > 0xFF) kbd(static_cast<uint8_t>(code >> 8));
                kbd(static_cast<uint8_t>(code));
            }
        } else if (hotkey) {
            // An entry that only releases cannot know what became of the press, so F11 and F12
            // count as taken whenever a hotkey handler is set.
            for (int i = 0; i < count; ++i) taken[i] = codes[i] == 0x57 || codes[i] == 0x58;
        }
        if (!press_only) {
            // Releases run backwards, as fingers leave a chord: 1D+2E sends 1D 2E AE 9D.
            for (int i = count - 1; i >= 0; --i) {
                const uint16_t code = codes[i];
                if (code == 0x1D) {
                    g_ctrl_down[0] = false;
                    if (!taken[i]) kbd(0x9D);
                    continue;
                }
                if (taken[i]) continue;
                if (code > 0xFF) kbd(static_cast<uint8_t>(code >> 8));
                kbd(static_cast<uint8_t>(code | 0x80));
            }
        }
    }

    // Only a comma leads on to another entry. In "1:39,2:1C" the first chord stops at offset 4 and
    // the cursor moves to 5; the end of the text or any other character ends the script.
    if (at < g_script.size() && g_script[at] == ',') {
        g_cursor = at + 1;
    } else {
        end_script();
    }
}

bool host_joy_read(int16_t* x, int16_t* y, uint8_t* buttons) {
    // Opens a pad here too, for callers that read the joystick without polling events; the
    // SDL_WasInit test keeps this from running before the gamepad subsystem is up.
    if (!g_pad && SDL_WasInit(SDL_INIT_GAMEPAD) && SDL_HasGamepad()) open_first_pad();
    if (!g_pad) return false;
    const auto held = [](SDL_GamepadButton b) { return SDL_GetGamepadButton(g_pad, b); };
    int16_t jx = SDL_GetGamepadAxis(g_pad, SDL_GAMEPAD_AXIS_LEFTX);
    int16_t jy = SDL_GetGamepadAxis(g_pad, SDL_GAMEPAD_AXIS_LEFTY);
    // The D-pad overrides the stick with full deflection on its axis; right wins over left, and
    // down over up.
    if (held(SDL_GAMEPAD_BUTTON_DPAD_RIGHT)) jx = 32767;
    else if (held(SDL_GAMEPAD_BUTTON_DPAD_LEFT)) jx = -32768;
    if (held(SDL_GAMEPAD_BUTTON_DPAD_DOWN)) jy = 32767;
    else if (held(SDL_GAMEPAD_BUTTON_DPAD_UP)) jy = -32768;
    // Bit 0 is the south button and bit 1 the east one, so both held give 3.
    const uint8_t b = static_cast<uint8_t>((held(SDL_GAMEPAD_BUTTON_SOUTH) ? 1 : 0) |
                                           (held(SDL_GAMEPAD_BUTTON_EAST) ? 2 : 0));
    // Each output may be null when not wanted; when no pad is open the function has returned false
    // and written none of them.
    if (x) *x = jx;
    if (y) *y = jy;
    if (buttons) *buttons = b;
    return true;
}

}  // namespace kn
