// The host's window: start and shutdown of the platform side, the frame source's pixel buffer,
// presents (the presenter's or the host's own letterboxed 4:3 picture), snapshots and full screen.
#include <SDL3/SDL.h>
#define SDL_MAIN_NOIMPL
#include <SDL3/SDL_main.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"
#include "host/leak_check.h"

namespace kn {

namespace {

constexpr int MAX_WIDTH = 720;
constexpr int MAX_HEIGHT = 348;
constexpr uint64_t PRESENT_INTERVAL = 8000000;     // ns between presents
constexpr uint64_t DEFAULT_REFRESH = 60;          // Hz, where the display does not say
constexpr uint64_t SNAPSHOT_INTERVAL = 2000000000;  // ns between snapshots

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
// Zero storage that no code runs to fill: a process that never opens the window (--check,
// --version) never touches its megabyte.
std::array<uint32_t, MAX_WIDTH * MAX_HEIGHT> g_pixels{};
FrameSource g_source = nullptr;
int g_width = 320;
int g_height = 200;
Presenter g_presenter = nullptr;
bool g_shown = false;
bool g_pulled = false;  // the buffer holds a picture of the current source
uint64_t g_last_present = 0;
// The size the window takes when it next leaves full screen; 0 x 0 for none.
int g_windowed_width = 0;
int g_windowed_height = 0;
uint64_t g_present_interval = PRESENT_INTERVAL;
bool g_held_back = false;  // a present was asked for within the interval of the last one

bool g_snap_looked_up = false;
std::string g_snap_dir;
int g_snap_count = 0;
uint64_t g_last_snap = 0;

int logical_height(int width) { return 3 * width / 4; }

void draw_own_picture() {
    SDL_UpdateTexture(g_texture, nullptr, g_pixels.data(), g_width * 4);
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    const SDL_FRect dst{0.0f, 0.0f, static_cast<float>(g_width), static_cast<float>(logical_height(g_width))};
    SDL_RenderTexture(g_renderer, g_texture, nullptr, &dst);
    SDL_RenderPresent(g_renderer);
}

}  // namespace

SDL_Window* host_window() { return g_window; }
SDL_Renderer* host_renderer() { return g_renderer; }

void window_mark_redraw() { g_shown = false; }

// A present that waits for the display's refresh waits on the platform's clock: under any other
// clock it would hold the game to real time, so the renderer then presents at once. The software
// renderer waits only where the window's surface can; elsewhere SDL imitates the wait with short
// sleeps and a busy wait for the last of it, a running core at every present. There the host
// keeps presents one refresh apart itself, through the pump's own sleep, and presents at once.
void window_apply_vsync() {
    g_present_interval = PRESENT_INTERVAL;
    if (!g_renderer) return;
    if (!clock_is_platform()) {
        SDL_SetRenderVSync(g_renderer, 0);
        return;
    }
    SDL_SetRenderVSync(g_renderer, 1);
    const char* name = SDL_GetRendererName(g_renderer);
    int surface_vsync = 0;
    if (!name || std::strcmp(name, SDL_SOFTWARE_RENDERER) != 0) return;
    if (SDL_GetWindowSurfaceVSync(g_window, &surface_vsync) && surface_vsync != 0) return;
    SDL_SetRenderVSync(g_renderer, 0);
    uint64_t refresh = DEFAULT_REFRESH;
    if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(g_window))) {
        if (mode->refresh_rate >= 1.0f) refresh = static_cast<uint64_t>(mode->refresh_rate + 0.5f);
    }
    g_present_interval = std::max(PRESENT_INTERVAL, NS_PER_SECOND / refresh);
}

uint64_t window_next_due() {
    if (!g_held_back || !g_source || !g_renderer) return UINT64_MAX;
    return g_last_present + g_present_interval;
}

bool host_init(const char* game_dir, int scale, bool fullscreen) {
    SDL_SetMainReady();
    clock_from_environment();
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    host_set_game_dir(game_dir);
    const int n = scale > 0 ? scale : 3;
    if (!SDL_CreateWindowAndRenderer("Kestrun", 320 * n, 240 * n, SDL_WINDOW_RESIZABLE, &g_window, &g_renderer)) {
        std::fprintf(stderr, "window/renderer failed: %s\n", SDL_GetError());
        return false;
    }
    window_apply_vsync();
    if (fullscreen) SDL_SetWindowFullscreen(g_window, true);
    host_set_frame_source(nullptr, 320, 200);
    // Port: the audio subsystem starts on its own, so that a sound driver that does not start
    // leaves the game silent instead of stopping it.
    host_reset_audio();
    audio_open();
    clock_start();
    keys_start();
    return true;
}

void host_shutdown() {
    keep_libraries_loaded();
    keys_close_pad();
    audio_close();
    if (g_texture) SDL_DestroyTexture(g_texture);
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    if (g_window) SDL_DestroyWindow(g_window);
    g_texture = nullptr;
    g_renderer = nullptr;
    g_window = nullptr;
    g_windowed_width = g_windowed_height = 0;
    host_set_game_dir(nullptr);
    SDL_Quit();
}

// The pixel buffer a source fills holds 720 x 348 pixels; a larger size asked for is clamped.
void host_set_frame_source(FrameSource source, int width, int height) {
    g_source = source;
    g_width = SDL_clamp(width, 1, MAX_WIDTH);
    g_height = SDL_clamp(height, 1, MAX_HEIGHT);
    g_shown = false;
    g_pulled = false;
    if (!g_renderer) return;
    if (g_presenter) {
        SDL_SetRenderLogicalPresentation(g_renderer, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
    } else {
        SDL_SetRenderLogicalPresentation(g_renderer, g_width, logical_height(g_width),
                                         SDL_LOGICAL_PRESENTATION_LETTERBOX);
    }
    if (g_texture) SDL_DestroyTexture(g_texture);
    g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  g_width, g_height);
    if (g_texture) SDL_SetTextureScaleMode(g_texture, SDL_SCALEMODE_NEAREST);
}

void host_set_presenter(Presenter presenter) {
    g_presenter = presenter;
    host_set_frame_source(g_source, g_width, g_height);
}

void present_if_due(bool& presented) {
    if (!g_source || !g_renderer) return;
    const uint64_t now = host_now_ns();
    if (now - g_last_present < g_present_interval) {
        g_held_back = true;
        return;
    }
    g_held_back = false;
    int width = g_width;
    int height = g_height;
    const bool changed = g_source(g_pixels.data(), &width, &height);
    g_pulled = true;
    bool dirty = changed || !g_shown;
    if (width != g_width || height != g_height) {
        host_set_frame_source(g_source, width, height);
        g_pulled = true;
        dirty = true;
    }
    if (g_presenter) {
        if (!g_presenter(g_pixels.data(), g_width, g_height, dirty)) return;
    } else {
        if (!dirty) return;
        draw_own_picture();
    }
    g_shown = true;
    g_last_present = now;
    presented = true;
}

void host_snapshot() {
    if (!g_snap_looked_up) {
        g_snap_looked_up = true;
        if (const char* dir = std::getenv("KN_SNAPSHOT_DIR")) g_snap_dir = dir;
    }
    if (g_snap_dir.empty() || !g_source) return;
    // Port: a snapshot waits until the buffer holds a picture pulled from the source; taken
    // before the first present it would show an empty buffer.
    if (!g_pulled) return;
    const uint64_t now = host_now_ns();
    if (g_snap_count > 0 && now - g_last_snap < SNAPSHOT_INTERVAL) return;
    char name[512];
    std::snprintf(name, sizeof name, "%s/snap%04d.bmp", g_snap_dir.c_str(), g_snap_count);
    ++g_snap_count;
    g_last_snap = now;
    if (SDL_Surface* surface = SDL_CreateSurfaceFrom(g_width, g_height, SDL_PIXELFORMAT_XRGB8888,
                                                     g_pixels.data(), g_width * 4)) {
        SDL_SaveBMP(surface, name);
        SDL_DestroySurface(surface);
    }
}

void host_set_snapshot_dir(const char* dir) {
    g_snap_looked_up = true;
    g_snap_dir = dir ? dir : "";
    g_snap_count = 0;
    g_last_snap = 0;
}

void host_set_fullscreen(bool on) {
    if (g_window) SDL_SetWindowFullscreen(g_window, on);
    g_shown = false;
}

bool host_fullscreen() {
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void host_set_windowed_size(int width, int height) {
    g_windowed_width = width > 0 && height > 0 ? width : 0;
    g_windowed_height = width > 0 && height > 0 ? height : 0;
}

void window_left_full_screen() {
    if (!g_window || g_windowed_width == 0 || host_fullscreen()) return;
    SDL_SetWindowSize(g_window, g_windowed_width, g_windowed_height);
    g_windowed_width = g_windowed_height = 0;
    host_window_resized(true, 0, 0, 0);
    g_shown = false;
}

void host_window_resized(bool centre, uint8_t red, uint8_t green, uint8_t blue) {
    if (!g_window) return;
    if (centre) {
        const SDL_DisplayID display = SDL_GetDisplayForWindow(g_window);
        SDL_SetWindowPosition(g_window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
    // A picture drawn before the window system applied the size went into the renderer's buffer of
    // the old size and was cut off at its edge.
    SDL_SyncWindow(g_window);
    if (g_renderer) {
        SDL_SetRenderDrawColor(g_renderer, red, green, blue, 255);
        SDL_RenderClear(g_renderer);
        SDL_RenderPresent(g_renderer);
    }
}

}  // namespace kn
