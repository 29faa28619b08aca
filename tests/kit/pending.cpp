// The test kit's view of the routines that are not built yet.
#include "game/pending.h"
#include "kit.h"

namespace kit {

bool skip_while_pending(std::string_view routine) { return kn::is_pending(routine); }

}  // namespace kit
