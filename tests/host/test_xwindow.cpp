// A real window on a private X server: the host's own picture letterboxed at 4:3, and the
// snapshots of KN_SNAPSHOT_DIR.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "kit/kit.h"
#include "kit/virtual_clock.h"
#include "kit/xvfb.h"

namespace {

constexpr uint64_t MS = 1000000;

// Every pixel of the 320 x 200 test picture differs from its neighbours.
uint32_t pattern(int x, int y) {
    return static_cast<uint32_t>(((x * 3) & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + 2 * y) & 0xFF));
}

bool test_source(uint32_t* pixels, int* width, int* height) {
    *width = 320;
    *height = 200;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = pattern(x, y);
    }
    return true;
}

// The X11 client libraries keep a few blocks for the life of the process (kit::LeakCheckOff); the
// host's own start and shutdown are leak-checked by the dummy-driver tests.
using kit::LeakCheckOff;

struct HostDown {
    std::filesystem::path dir;
    ~HostDown() {
        kn::host_set_frame_source(nullptr, 320, 200);
        kn::host_set_snapshot_dir(nullptr);
        kn::host_shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

uint32_t pixel_at(SDL_Surface* s, int x, int y) {
    uint8_t r = 0, g = 0, b = 0;
    SDL_ReadSurfacePixel(s, x, y, &r, &g, &b, nullptr);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

TEST(RealWindow, ShowsTheSourceLetterboxedAt4By3AndSnapshotsIt) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    bool has_x11 = false;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) has_x11 |= SDL_strcmp(SDL_GetVideoDriver(i), "x11") == 0;
    if (!has_x11) GTEST_SKIP() << "SDL has no X11 video driver";
    kit::Xvfb xvfb;
    if (!xvfb.ok()) GTEST_SKIP() << xvfb.error();
    const kit::XDisplayEnv env(xvfb.display());
    const LeakCheckOff leak_check_off;
    const std::filesystem::path snaps = kit::temp_dir("snaps");
    kn::host_set_snapshot_dir(snaps.c_str());

    kit::VirtualClock clock;
    const HostDown host_down{snaps};
    ASSERT_TRUE(kn::host_init(snaps.c_str(), 2, false));
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    kn::host_set_frame_source(test_source, 320, 200);

    // A window of another shape than 4:3: 800 x 480 shows a 640 x 480 picture between two bars
    // of 80 pixels; each source pixel is 2 pixels wide and 2.4 high.
    SDL_SetWindowSize(kn::host_window(), 800, 480);
    SDL_SyncWindow(kn::host_window());
    for (int i = 0; i < 3; ++i) {
        clock.advance(10 * MS);
        kn::host_pump();
    }
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(kn::host_window(), &w, &h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 480);
    SDL_FRect picture{};
    ASSERT_TRUE(SDL_GetRenderLogicalPresentationRect(kn::host_renderer(), &picture));
    EXPECT_EQ(picture.x, 80.0f);
    EXPECT_EQ(picture.y, 0.0f);
    EXPECT_EQ(picture.w, 640.0f);
    EXPECT_EQ(picture.h, 480.0f);
    // The whole window, bars included, is read with the logical presentation switched off.
    int lw = 0, lh = 0;
    SDL_RendererLogicalPresentation mode;
    SDL_GetRenderLogicalPresentation(kn::host_renderer(), &lw, &lh, &mode);
    EXPECT_EQ(lw, 320);
    EXPECT_EQ(lh, 240);
    EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    SDL_SetRenderLogicalPresentation(kn::host_renderer(), 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
    SDL_Surface* shown = SDL_RenderReadPixels(kn::host_renderer(), nullptr);
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    ASSERT_EQ(shown->w, 800);
    ASSERT_EQ(shown->h, 480);
    int mismatches = 0;
    for (int sy = 0; sy < 200; sy += 7) {
        for (int sx = 0; sx < 320; sx += 5) {
            const int x = 80 + 2 * sx + 1;
            const int y = (24 * sy + 12) / 10;
            if (pixel_at(shown, x, y) != pattern(sx, sy)) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    for (int y = 0; y < 480; y += 17) {
        for (int x : {0, 40, 79, 720, 760, 799}) {
            ASSERT_EQ(pixel_at(shown, x, y), 0u) << x << "," << y;
        }
    }
    SDL_DestroySurface(shown);

    // The first snapshot holds the source's picture; the next comes 2 s later.
    SDL_Surface* snap = SDL_LoadBMP((snaps / "snap0000.bmp").c_str());
    ASSERT_NE(snap, nullptr) << SDL_GetError();
    ASSERT_EQ(snap->w, 320);
    ASSERT_EQ(snap->h, 200);
    mismatches = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) mismatches += pixel_at(snap, x, y) != pattern(x, y);
    }
    EXPECT_EQ(mismatches, 0);
    SDL_DestroySurface(snap);
    EXPECT_FALSE(std::filesystem::exists(snaps / "snap0001.bmp"));
    clock.advance(2000 * MS);
    kn::host_pump();
    EXPECT_TRUE(std::filesystem::exists(snaps / "snap0001.bmp"));
    clock.advance(1000 * MS);
    kn::host_pump();
    EXPECT_FALSE(std::filesystem::exists(snaps / "snap0002.bmp"));
}

}  // namespace
