// Graphics routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the graphics library is completed.
#include "graphics/pictures.h"
#include "host/host.h"

namespace kn {

bool lzw_alloc() { host_fatal("%s is not built yet", "lzw_alloc"); }
void lzw_free() { host_fatal("%s is not built yet", "lzw_free"); }

}  // namespace kn
