// The registry of hooks: single handlers and observer lists, set and raised on the main thread.
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"

namespace kn {

namespace {

// Keeps the function pointers through which other code joins in the host's events. A setter
// replaces the one handler of its kind; an adder appends to a list whose observers run in the
// order they were added. The raisers call what is stored and give a fixed answer where a single
// handler is unset. Other single hooks have a getter instead, which hands out the pointer, null
// when unset, for the caller to test and call. The state is plain globals without a lock, so
// setting and raising belong on one thread.
KbdHandler g_kbd;
FocusLostHandler g_focus_lost;
GamepadHandler g_gamepad;
SpeakerFilter g_speaker_filter;
TickObserver g_tick_observer;
ShotBlockedHandler g_shot_blocked;
ShellStoppedHandler g_shell_stopped;
FrameHook g_frame_hook;
HotkeyHandler g_hotkey;
ClickHandler g_click;
ResumeHandler g_resume;
MissionStartedHandler g_mission_started;
MissionPassHandler g_mission_pass;
MissionEndedHandler g_mission_ended;

// The adders do not look for duplicates: an observer added twice is called twice per event.
std::vector<SfxPlayObserver> g_sfx_play;
std::vector<ShotLandedObserver> g_shot_landed;
std::vector<ObjectHitObserver> g_object_hit;
std::vector<TargetDestroyedObserver> g_target_destroyed;
std::vector<ShellFiredObserver> g_shell_fired;
std::vector<TitleShownObserver> g_title_shown;

}  // namespace

void host_set_kbd_handler(KbdHandler handler) { g_kbd = handler; }
void host_set_focus_lost_handler(FocusLostHandler handler) { g_focus_lost = handler; }
void host_set_gamepad_handler(GamepadHandler handler) { g_gamepad = handler; }
void host_set_speaker_filter(SpeakerFilter filter) { g_speaker_filter = filter; }
void host_set_tick_observer(TickObserver observer) { g_tick_observer = observer; }
void host_set_shot_blocked_handler(ShotBlockedHandler handler) { g_shot_blocked = handler; }
void host_set_shell_stopped_handler(ShellStoppedHandler handler) { g_shell_stopped = handler; }
void host_set_frame_hook(FrameHook hook) { g_frame_hook = hook; }
void host_set_hotkey_handler(HotkeyHandler handler) { g_hotkey = handler; }
void host_set_click_handler(ClickHandler handler) { g_click = handler; }
void host_set_resume_handler(ResumeHandler handler) { g_resume = handler; }
// Replaces all three together, so changing one means passing the other two again; a null leaves
// that event without a handler.
void host_set_mission_handlers(MissionStartedHandler started, MissionPassHandler pass,
                               MissionEndedHandler ended) {
    g_mission_started = started;
    g_mission_pass = pass;
    g_mission_ended = ended;
}

// The pointer must not be null, since the raisers call each entry without a check.
void host_add_sfx_play_observer(SfxPlayObserver observer) { g_sfx_play.push_back(observer); }
void host_add_shot_landed_observer(ShotLandedObserver observer) { g_shot_landed.push_back(observer); }
void host_add_object_hit_observer(ObjectHitObserver observer) { g_object_hit.push_back(observer); }
void host_add_target_destroyed_observer(TargetDestroyedObserver observer) {
    g_target_destroyed.push_back(observer);
}
void host_add_shell_fired_observer(ShellFiredObserver observer) { g_shell_fired.push_back(observer); }
void host_add_title_shown_observer(TitleShownObserver observer) { g_title_shown.push_back(observer); }

void host_sfx_play(uint16_t program) {
    // An observer must not add to this list while it runs: push_back may move the storage under
    // the loop's iterators. The same holds for the other lists.
    for (auto* o : g_sfx_play) o(program);
}
void host_shot_landed(uint16_t x, uint16_t y, uint8_t kind) {
    for (auto* o : g_shot_landed) o(x, y, kind);
}
void host_object_hit(uint8_t type, uint16_t object) {
    for (auto* o : g_object_hit) o(type, object);
}
void host_target_destroyed(uint8_t type, uint8_t new_type) {
    for (auto* o : g_target_destroyed) o(type, new_type);
}
void host_shell_fired(uint8_t weapon) {
    for (auto* o : g_shell_fired) o(weapon);
}
void host_title_shown() {
    for (auto* o : g_title_shown) o();
}

bool host_shot_blocked(uint16_t object) { return g_shot_blocked ? g_shot_blocked(object) : false; }
// The handler gets the caller's own x and y and may change them; with none set they stay as they
// were.
bool host_shell_stopped(uint8_t kind, uint16_t& x, uint16_t& y) {
    return g_shell_stopped ? g_shell_stopped(kind, x, y) : false;
}
void host_frame_drawn() {
    // Returns before the timer exists, so that a frame without a hook adds nothing to the frame
    // sum.
    if (!g_frame_hook) return;
    const WorkTimer timer(WorkTimer::Frame);
    g_frame_hook();
}
void host_mission_started() {
    if (g_mission_started) g_mission_started();
}
// Without a handler the key comes back unchanged.
uint16_t host_mission_pass(uint16_t key) { return g_mission_pass ? g_mission_pass(key) : key; }
void host_mission_ended() {
    if (g_mission_ended) g_mission_ended();
}
// Without a handler the answer is 0 and *key is not written.
uint16_t host_resume(uint16_t* key) { return g_resume ? g_resume(key) : 0; }

KbdHandler host_kbd_handler() { return g_kbd; }
FocusLostHandler host_focus_lost_handler() { return g_focus_lost; }
GamepadHandler host_gamepad_handler() { return g_gamepad; }
SpeakerFilter host_speaker_filter() { return g_speaker_filter; }
TickObserver host_tick_observer() { return g_tick_observer; }
HotkeyHandler host_hotkey_handler() { return g_hotkey; }
ClickHandler host_click_handler() { return g_click; }

}  // namespace kn
