// The enhancements' install: the settings copy, the window's starting size and full screen, and
// the hooks registered with the host.
#include <SDL3/SDL.h>

#include "enhanced/enhanced.h"
#include "enhanced/module.h"
#include "enhanced/sfx_fm.h"
#include "host/controller.h"
#include "host/host.h"

namespace kn {

WindowSize enhanced_window_size(const Settings& settings, bool have_usable, int usable_width, int usable_height) {
    const int h0 = settings.aspect == Aspect::Square ? 200 : 240;
    const int w0 = settings.widescreen == Wide::Off ? 320 : 16 * h0 / 9;
    WindowSize size{w0 * settings.window_scale, h0 * settings.window_scale};
    if (have_usable && settings.window_scale >= 2) {
        while ((size.width > usable_width || size.height > usable_height - 40) && size.height > h0) {
            size.width -= w0;
            size.height -= h0;
        }
    }
    return size;
}

namespace {

void size_window(const Settings& settings) {
    SDL_Window* window = host_window();
    if (!window || settings.fullscreen || host_fullscreen()) return;
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    SDL_Rect usable{};
    const bool have_usable = display != 0 && SDL_GetDisplayUsableBounds(display, &usable);
    const WindowSize size = enhanced_window_size(settings, have_usable, usable.w, usable.h);
    SDL_SetWindowSize(window, size.width, size.height);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

}  // namespace

void enhanced_install(const Settings& settings) {
    EnhancedModule& module = enhanced_module();
    module.enhanced_settings = settings;
    size_window(settings);
    host_set_fullscreen(settings.fullscreen);
    controller_install();
    if (settings.effects == Effects::Adlib) sfx_adlib_install();
}

}  // namespace kn
