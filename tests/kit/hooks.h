// The host's hook registry in tests: emptied when a test wants a start of its own, and the kit's
// recorders (events_start, effects_start) registering their observers once per emptied registry.
#pragma once

namespace kit {

// Empties the host's registry (kn::host_reset_hooks); the recorders register again at their next
// start.
void reset_hooks();
// True when the recorder whose mark this is has not registered since the registry was last
// emptied; the mark then records that it does now.
bool register_once(int& mark);

}  // namespace kit
