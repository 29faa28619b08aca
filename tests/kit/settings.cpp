// Printing kn::Settings in test failures.
#include "kit/settings.h"

namespace kn {

// GoogleTest finds this through argument-dependent lookup, so it must stay in kn beside Settings;
// the casts print enumeration values as plain numbers.
void PrintTo(const Settings& s, std::ostream* os) {
    *os << "\n" << settings_text(s) << "(enumeration values " << static_cast<int>(s.aspect) << " "
        << static_cast<int>(s.filter) << " " << static_cast<int>(s.widescreen) << " "
        << static_cast<int>(s.sound) << " " << static_cast<int>(s.effects) << " "
        << static_cast<int>(s.video) << ")";
}

}  // namespace kn
