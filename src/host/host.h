// The host: the only part of the game program that talks to the platform. Hook types, their
// setters and raisers, and the host services that the emulated PC and the translated game call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/file_write.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_AudioStream;

namespace kn {

// ---- Hook types.
using FrameSource = bool (*)(uint32_t* pixels, int* width, int* height);
using TimerHandler = void (*)();
using KbdHandler = void (*)(uint8_t byte);
using FocusLostHandler = void (*)();
using GamepadHandler = void (*)(const SDL_Event& event);
using SpeakerFilter = bool (*)(uint16_t divisor, bool& on, bool from_effects);
using TickObserver = void (*)();
using SfxPlayObserver = void (*)(uint16_t program);
using ShotLandedObserver = void (*)(uint16_t x, uint16_t y, uint8_t kind);
using ObjectHitObserver = void (*)(uint8_t type, uint16_t object);
using TargetDestroyedObserver = void (*)(uint8_t type, uint8_t new_type);
using ShellFiredObserver = void (*)(uint8_t weapon);
using TitleShownObserver = void (*)();
using ShotBlockedHandler = bool (*)(uint16_t object);
using ShellStoppedHandler = bool (*)(uint8_t kind, uint16_t& x, uint16_t& y);
using Presenter = bool (*)(const uint32_t* pixels, int width, int height, bool dirty);
using FrameHook = void (*)();
using HotkeyHandler = bool (*)(int scancode);
using ClickHandler = bool (*)(float x, float y);
using MissionStartedHandler = void (*)();
using MissionPassHandler = uint16_t (*)(uint16_t key);
using MissionEndedHandler = void (*)();
using ResumeHandler = uint16_t (*)(uint16_t* key);

// ---- Setters (single handlers; null clears) and adders (observer lists, called in order).
void host_set_kbd_handler(KbdHandler handler);
void host_set_focus_lost_handler(FocusLostHandler handler);
void host_set_gamepad_handler(GamepadHandler handler);
void host_set_speaker_filter(SpeakerFilter filter);
void host_set_tick_observer(TickObserver observer);
void host_set_shot_blocked_handler(ShotBlockedHandler handler);
void host_set_shell_stopped_handler(ShellStoppedHandler handler);
void host_set_frame_hook(FrameHook hook);
void host_set_hotkey_handler(HotkeyHandler handler);
void host_set_click_handler(ClickHandler handler);
void host_set_resume_handler(ResumeHandler handler);
void host_set_mission_handlers(MissionStartedHandler started, MissionPassHandler pass,
                               MissionEndedHandler ended);
void host_add_sfx_play_observer(SfxPlayObserver observer);
void host_add_shot_landed_observer(ShotLandedObserver observer);
void host_add_object_hit_observer(ObjectHitObserver observer);
void host_add_target_destroyed_observer(TargetDestroyedObserver observer);
void host_add_shell_fired_observer(ShellFiredObserver observer);
void host_add_title_shown_observer(TitleShownObserver observer);
// Every handler of the registry unset and every observer list emptied, as at the program's start
// (tests: an observer once added otherwise stays for the process).
void host_reset_hooks();

// ---- Raisers.
void host_sfx_play(uint16_t program);
void host_shot_landed(uint16_t x, uint16_t y, uint8_t kind);
void host_object_hit(uint8_t type, uint16_t object);
void host_target_destroyed(uint8_t type, uint8_t new_type);
void host_shell_fired(uint8_t weapon);
void host_title_shown();
bool host_shot_blocked(uint16_t object);
bool host_shell_stopped(uint8_t kind, uint16_t& x, uint16_t& y);
void host_frame_drawn();
void host_mission_started();
uint16_t host_mission_pass(uint16_t key);
void host_mission_ended();
uint16_t host_resume(uint16_t* key);

// Hooks read by the host's own parts (clock, keys, presentation).
KbdHandler host_kbd_handler();
FocusLostHandler host_focus_lost_handler();
GamepadHandler host_gamepad_handler();
SpeakerFilter host_speaker_filter();
TickObserver host_tick_observer();
HotkeyHandler host_hotkey_handler();
ClickHandler host_click_handler();

// ---- Host services.
// Formats the message (cut at 511 characters), writes "fatal: %s\n" to standard error, shows it
// in an error box titled "Kestrun" where a display is reachable, shuts the host down and ends the
// process with exit code 3. Callers pass outside text through "%s", never as the format.
// A termination request while the box is shown ends the process with code 3 at once.
[[noreturn]] void host_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the text and a newline to standard error and shows the error box; returns when closed.
// The caller ends the program after the box with `exit_code` (1, a start-up failure, unless
// given): a termination request while the box is shown ends it with that code at once.
// Port: a box that only its own button closed held the program against every termination
// request but SIGKILL; the box now knows the code the program ends with, and a request ends it.
// `detail`, when given, is a further line written to standard error before the box opens, and
// shown in the box under the text (alone when the text is empty).
void host_error_box(const char* text, int exit_code = 1, const char* detail = nullptr);
// The text the last host_error_box showed in its box, or would have shown where no display is
// reachable (a test seam).
const char* host_error_box_text();
// Shuts the host down and ends the process with the DOS game's exit code.
[[noreturn]] void host_exit(int code);
// The host path of a file of the game folder (never a folder, never outside the folder), found
// without regard to case; with `create` a missing file gets the name as asked. Whatever stands at
// the name but a folder is given (a pipe or a device too), so that the open can say what it is.
// The names tried are those of host_names_in_folder. Null when there is none. Free the result
// with host_free.
char* host_game_path(const char* name, bool create);
// The names under which the game's file `name` may stand in `folder`: the folder's entries that
// equal it letter case aside, in the listing's order; where the folder cannot be listed but may
// be searched, the name as given, in upper case and in lower case (each once).
std::vector<std::string> host_names_in_folder(const std::string& folder, const std::string& name);
void host_free(void* p);
// host_file_reason, the host's reason for a failed file operation: host/file_write.h.
void host_set_game_dir(const char* dir);
const char* host_game_dir();

// Ends each program this process started that runs under the name `name` with `argument` among
// its arguments (SIGKILL); the count ended. Only where the system lists a process's children
// (Linux); 0 elsewhere.
int host_end_child_programs(const char* name, const char* argument);

SDL_Window* host_window();
SDL_Renderer* host_renderer();
// Whether either Ctrl key is held, as the key path (real keys and the key script) tracks them.
bool host_ctrl_held();
void host_set_paused(bool paused);
bool host_paused();
bool host_speaker_effects(bool on);
bool host_speaker_from_effects();
void host_set_sfx_gain(int gain);
int host_sfx_gain();

// ---- Clock, audio and pacing.
void host_pump();
void host_set_timer(uint16_t divisor, TimerHandler handler);
// The game's clock starts: base and retrace origin now, no tick delivered, the next present a
// new picture; the key script's seconds count from here, and the queued audio is topped up to
// 50 ms of silence.
void host_reset_clock();
void host_set_frame_rate(int fps);
void host_frame_pace();
void host_wait_vretrace();
// Pumps until the host's time reaches the given moment (host_now_ns), sleeping no later than it.
void host_pump_until(uint64_t deadline_ns);
void host_opl_write(uint8_t reg, uint8_t value);
void host_sfx_opl_write(uint8_t reg, uint8_t value);
void host_speaker(uint16_t divisor, bool on);
std::vector<uint8_t> host_machine_save();
// Puts a saved machine state back; a state host_machine_state_valid refuses changes nothing.
void host_machine_load(const std::vector<uint8_t>& state);
// Whether a saved machine state would load: this host's length, and a music chip whose internal
// pointers all land where their kind belongs.
bool host_machine_state_valid(const std::vector<uint8_t>& state);

// The one time source under every clock reading of the host: the platform's monotonic clock and
// sleep unless replaced (tests install a virtual clock). Installing a clock restarts the key
// script's time origin.
struct HostClock {
    uint64_t (*now_ns)();
    void (*sleep_ns)(uint64_t ns);
};
void host_set_clock(HostClock clock);  // null members restore the platform's clock
uint64_t host_now_ns();
void host_sleep_ns(uint64_t ns);
// The platform's steady clock, whatever clock the game's time runs on: what the host's and the
// enhancements' cost figures count in (the work of a present, of a capture), which the virtual
// clock would show as nothing.
uint64_t host_work_clock_ns();
// The virtual clock: a time that moves only when the host sleeps (at once, by exactly the time
// asked) or when it is set, so that a run on it takes the same course however fast the machine
// is. The host starts on it when the environment variable KN_VIRTUAL_CLOCK is on (a test aid for
// whole runs of the program); tests install it with host_set_clock(host_virtual_clock()).
HostClock host_virtual_clock();
void host_virtual_set(uint64_t ns);  // its time, from now on
// Called after each sleep on the virtual clock with the time slept and the time after it
// (null: none).
using VirtualSleepHook = void (*)(uint64_t slept_ns, uint64_t now_ns);
void host_set_virtual_sleep_hook(VirtualSleepHook hook);
// Diagnostic and test seams of the sound devices. The tap sees every register write (chip 0 the
// music chip, 1 the effects chip); host_speaker_state reports the speaker as stored.
using OplTap = void (*)(int chip, uint8_t reg, uint8_t value);
void host_set_opl_tap(OplTap tap);
void host_speaker_state(uint16_t& divisor, bool& gate);
// Resets both OPL3 chips at 44,100 Hz and the mixer (effects chip unused, speaker silent at
// divisor 0, phase and carry 0); the gain is kept.
void host_reset_audio();
// Hands the mixer a stream to fill in place of the device's (not owned; null: no stream). Tests
// use a stream not bound to a device and read the mixed samples back from it.
void host_set_audio_stream(SDL_AudioStream* stream);
SDL_AudioStream* host_audio_stream();

// The host's own work on the main thread, summed on the steady clock since the process started:
// frames (the frame hook, pulling the picture from the source, presenting it, snapshots) and
// sound (each tick's mix of the chips and the speaker). A measuring seam: benchmarks split a
// run's time into the game's own work, frames and sound with it.
struct HostWorkTimes {
    uint64_t frame_ns = 0;
    uint64_t sound_ns = 0;
};
HostWorkTimes host_work_times();

// ---- Window and presentation.
bool host_init(const char* game_dir, int scale, bool fullscreen);
void host_shutdown();
void host_set_frame_source(FrameSource source, int width, int height);
void host_set_presenter(Presenter presenter);
void present_if_due(bool& presented);
void host_snapshot();
void host_set_fullscreen(bool on);
bool host_fullscreen();
// The size the window takes, centred again, when it next leaves full screen (once; 0 x 0 keeps
// none): a window in full screen cannot be given a size, and would come back to the one it had.
void host_set_windowed_size(int width, int height);
// After the window was given a new size: centres it on its display when `centre`, waits for the
// window system to apply the size, and presents one frame cleared to the colour, so that the
// renderer's buffer takes the new size before the next picture is drawn into it.
void host_window_resized(bool centre, uint8_t red, uint8_t green, uint8_t blue);
// Sets the snapshot folder in place of KN_SNAPSHOT_DIR (null: no snapshots) and starts the names
// again at snap0000.bmp. A test seam: the game program reads KN_SNAPSHOT_DIR.
void host_set_snapshot_dir(const char* dir);

// ---- Keyboard, mouse and the joystick port.
void host_poll_events();
void host_key_script();
void host_key(int scancode, bool down);
void host_key_event(int scancode, bool down);
void host_scancode_to_xt(int scancode, bool down);
bool host_joy_read(int16_t* x, int16_t* y, uint8_t* buttons);
// Replaces the key script's text (in place of KN_KEYS) and starts it from its first entry; null
// ends it. A test seam: the game program reads KN_KEYS.
void host_set_key_script(const char* script);

}  // namespace kn
