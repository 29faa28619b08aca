// Graphics routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the graphics library is completed.
#include "host/host.h"

namespace kn {}  // namespace kn
