// One environment variable set for the life of a scope.
#pragma once

#include <optional>
#include <string>

namespace kit {

// SDL reads its variables from a copy of the environment it takes at its first call: the variable
// is set in that copy, and put back (or removed) when the scope ends.
class ScopedEnv {
public:
    struct Unset {};
    static constexpr Unset UNSET{};
    ScopedEnv(const char* name, const std::string& value);
    // The variable removed for the scope instead.
    ScopedEnv(const char* name, Unset);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace kit
