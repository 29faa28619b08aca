// The host's hook registry in tests.
#include "kit/hooks.h"

#include "host/host.h"

namespace kit {

namespace {
int g_registry = 1;  // counts the emptied registries
}  // namespace

void reset_hooks() {
    kn::host_reset_hooks();
    ++g_registry;
}

bool register_once(int& mark) {
    if (mark == g_registry) return false;
    mark = g_registry;
    return true;
}

}  // namespace kit
