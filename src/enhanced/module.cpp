#include "enhanced/module.h"

namespace kn {

namespace {
EnhancedModule& module_storage() {
    static EnhancedModule module;
    return module;
}
}  // namespace

EnhancedModule& enhanced_module() { return module_storage(); }

void enhanced_module_reset() { module_storage() = EnhancedModule{}; }

}  // namespace kn
