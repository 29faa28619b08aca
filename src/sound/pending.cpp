// Sound routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the sound is completed.
#include "host/host.h"
#include "sound/pending.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

void music_tick() { KN_PENDING("music_tick"); }

}  // namespace kn
