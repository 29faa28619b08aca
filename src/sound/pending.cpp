// Sound routines that are not built yet. Each ends the program naming itself; this file shrinks
// to nothing as the sound is completed.
#include "host/host.h"
#include "sound/adlib.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

bool adlib_load(const std::string&, std::string&) { KN_PENDING("adlib_load"); }
void adlib_install() { KN_PENDING("adlib_install"); }

}  // namespace kn
