// Enhancement routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the enhancements are completed.
#include "enhanced/enhanced.h"
#include "host/host.h"

namespace kn {

#define KN_PENDING(name) host_fatal("%s is not built yet", name)

void enhanced_install(const Settings&) { KN_PENDING("enhanced_install"); }

}  // namespace kn
