// Graphics routines that are not built yet. Each ends the program naming itself; this file
// shrinks to nothing as the graphics library is completed. Every stub's name stands in the list.
#include "graphics/pending.h"

namespace kn {

namespace {
constexpr std::string_view kPending[] = {
    "object_frame",
};
}  // namespace

std::span<const std::string_view> pending_graphics_routines() {
    return kPending;
}

void object_frame() { KN_PENDING("object_frame"); }

}  // namespace kn
