// Host routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the host is completed.
#include "host/host.h"
#include "host/launcher.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

bool launcher_run(Settings&) { KN_PENDING("launcher_run"); }

}  // namespace kn
