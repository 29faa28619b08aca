// The window icon at start-up: set from title_icon.bmp or the built-in picture; the observer that
// asks for its rebuild from the title picture registered with the host.
#include "app/icon.h"

#include <SDL3/SDL.h>

#include <string>

#include "enhanced/presenter.h"
#include "host/host.h"
#include "host/icon.h"

namespace kn {

void icon_install() {
    host_add_title_shown_observer(icon_on_title_shown);
    SDL_Window* window = host_window();
    if (!window) return;
    const std::string path = icon_path();
    SDL_Surface* surface = path.empty() ? nullptr : SDL_LoadBMP(path.c_str());
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_DestroySurface(surface);
        return;
    }
    surface = SDL_CreateSurfaceFrom(ICON_SIZE, ICON_SIZE, SDL_PIXELFORMAT_RGBA32,
                                    const_cast<uint8_t*>(ICON_RGBA.data()), ICON_SIZE * 4);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_DestroySurface(surface);
}

}  // namespace kn
