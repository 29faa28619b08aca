/*
 * Holds the enhancements' shared state in one function-local static, built at first use and
 * reached by reference.
 */
#include "enhanced/module.h"

#include <cstdlib>

namespace kn {

namespace {
EnhancedModule& module_storage() {
    static EnhancedModule module;
    return module;
}
}  // namespace

EnhancedModule& enhanced_module() { return module_storage(); }

// Assigns in place: references to the module stay valid, but the scenes it owned are destroyed.
void enhanced_module_reset() { module_storage() = EnhancedModule{}; }

bool any_enhancement(const Settings& settings) {
    return settings.hires_view || settings.smooth_motion || settings.widescreen != Wide::Off || settings.far_view ||
           settings.debris;
}

bool env_on(const char* name) {
    const char* value = std::getenv(name);
    // Only the first character decides: "01" counts as off, "no" as on.
    return value && value[0] != '\0' && value[0] != '0';
}

}  // namespace kn
