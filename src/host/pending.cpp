// Host routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the host is completed.
#include "host/host.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

bool host_init(const char*, int, bool) { KN_PENDING("host_init"); }
void host_set_frame_source(FrameSource, int, int) { KN_PENDING("host_set_frame_source"); }
void host_set_presenter(Presenter) { KN_PENDING("host_set_presenter"); }
void present_if_due(bool&) { KN_PENDING("present_if_due"); }
void host_snapshot() { KN_PENDING("host_snapshot"); }
void host_set_fullscreen(bool) { KN_PENDING("host_set_fullscreen"); }
bool host_fullscreen() { KN_PENDING("host_fullscreen"); }
void host_poll_events() { KN_PENDING("host_poll_events"); }
void host_key_script() { KN_PENDING("host_key_script"); }
void host_key(int, bool) { KN_PENDING("host_key"); }
void host_key_event(int, bool) { KN_PENDING("host_key_event"); }
void host_scancode_to_xt(int, bool) { KN_PENDING("host_scancode_to_xt"); }
bool host_joy_read(int16_t*, int16_t*, uint8_t*) { KN_PENDING("host_joy_read"); }

}  // namespace kn
