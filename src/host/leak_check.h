// Leak checking in sanitizer builds. LeakSanitizer looks for leaks as the process ends, after the
// platform has unloaded libraries it loaded for the window (closing the X11 display unloads the GL
// driver): blocks that such a library's globals still held then read as leaks, reported without
// the library's name, so that no suppression can single them out. In sanitizer builds every
// library loaded so far stays loaded to the end of the process instead, and its blocks stay
// reachable. Elsewhere this does nothing.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KN_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KN_LEAK_CHECKED 1
#endif

#if defined(KN_LEAK_CHECKED) && defined(__linux__)

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace kn {

// Call before the platform is shut down.
inline void keep_libraries_loaded() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // A library opened again with RTLD_NODELETE is never unloaded; the handle is not needed.
    for (const std::string& name : names) ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace kn

#else

namespace kn {

inline void keep_libraries_loaded() {}

}  // namespace kn

#endif
