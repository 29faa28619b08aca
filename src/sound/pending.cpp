// Sound routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the sound is completed.
#include "host/host.h"
#include "sound/music.h"
#include "sound/pending.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

void music_tick() { KN_PENDING("music_tick"); }
uint16_t sound_detect(uint16_t, FarPtr, FarPtr) { KN_PENDING("sound_detect"); }
void music_play(FarPtr, uint16_t) { KN_PENDING("music_play"); }
void music_silence() { KN_PENDING("music_silence"); }
uint16_t mus_open(uint16_t) { KN_PENDING("mus_open"); }
uint16_t mus_read(uint16_t, FarPtr, uint16_t) { KN_PENDING("mus_read"); }
void mus_close(uint16_t) { KN_PENDING("mus_close"); }
void adlib_call(uint16_t, uint16_t, uint16_t) { KN_PENDING("adlib_call"); }

}  // namespace kn
