// The host's window and renderer, and the host's shutdown.
#include <SDL3/SDL.h>

#include "host/host.h"
#include "host/host_internal.h"

namespace kn {

namespace {
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
bool g_shown = false;
}  // namespace

void window_mark_redraw() { g_shown = false; }

SDL_Window* host_window() { return g_window; }
SDL_Renderer* host_renderer() { return g_renderer; }

void host_shutdown() {
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    if (g_window) SDL_DestroyWindow(g_window);
    g_renderer = nullptr;
    g_window = nullptr;
    host_set_game_dir(nullptr);
    SDL_Quit();
}

}  // namespace kn
