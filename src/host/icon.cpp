// The window icon made from the game's title picture: shrunk to 64 x 64, set on the window and
// kept as title_icon.bmp in the preferences folder.
#include "host/icon.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "host/settings.h"

namespace kn {

std::string icon_path() {
    const std::string dir = prefs_dir();
    return dir.empty() ? std::string() : dir + "title_icon.bmp";
}

std::array<uint32_t, ICON_SIZE * ICON_SIZE> icon_from_title(const uint32_t* pixels) {
    std::array<uint32_t, ICON_SIZE * ICON_SIZE> icon{};
    for (int j = 0; j < ICON_SIZE; ++j) {
        const int y0 = 200 * j / ICON_SIZE;
        const int y1 = std::max(200 * (j + 1) / ICON_SIZE, y0 + 1);
        for (int i = 0; i < ICON_SIZE; ++i) {
            const int x0 = 40 + 200 * i / ICON_SIZE;
            const int x1 = std::max(40 + 200 * (i + 1) / ICON_SIZE, x0 + 1);
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const uint32_t p = pixels[y * 320 + x];
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                    ++n;
                }
            }
            icon[static_cast<size_t>(j * ICON_SIZE + i)] = 0xFF000000u | (r / n) << 16 | (g / n) << 8 | (b / n);
        }
    }
    return icon;
}

void icon_use_title(const uint32_t* pixels) {
    SDL_Surface* surface = SDL_CreateSurface(ICON_SIZE, ICON_SIZE, SDL_PIXELFORMAT_XRGB8888);
    if (!surface) return;
    const std::array<uint32_t, ICON_SIZE * ICON_SIZE> icon = icon_from_title(pixels);
    for (int j = 0; j < ICON_SIZE; ++j) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + j * surface->pitch,
                    icon.data() + j * ICON_SIZE, ICON_SIZE * 4);
    }
    if (SDL_Window* window = host_window()) SDL_SetWindowIcon(window, surface);
    const std::string path = icon_path();
    // Written whole (aside, flushed, renamed), so that a failed save never leaves half an icon
    // behind; the failure itself is of no matter.
    if (!path.empty()) host_write_bmp(path.c_str(), surface);
    SDL_DestroySurface(surface);
}

}  // namespace kn
