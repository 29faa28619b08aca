// One environment variable set for the life of a scope.
#include "kit/scoped_env.h"

#include <SDL3/SDL.h>

namespace kit {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = SDL_getenv(name)) old_ = old;
    SDL_setenv_unsafe(name, value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const char* name, Unset) : name_(name) {
    if (const char* old = SDL_getenv(name)) old_ = old;
    SDL_unsetenv_unsafe(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_) SDL_setenv_unsafe(name_, old_->c_str(), 1);
    else SDL_unsetenv_unsafe(name_);
}

}  // namespace kit
