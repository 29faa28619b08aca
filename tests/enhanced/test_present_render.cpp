// The presenter drawing headless (dummy video, software renderer), read back: the sharp scaling,
// the enhanced picture over the high-resolution view, the world sides and the widened cockpit.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "enhanced/module.h"
#include "enhanced/presenter.h"
#include "enhanced/view3d.h"
#include "host/host.h"
#include "kit/kit.h"
#include "kit/present.h"
#include "kit/video.h"
#include "kit/view_scene.h"
#include "kit/virtual_clock.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace {

// A renderer drawing into a surface of its own; SDL's video is started for it and ended again
// after it, so that a later start picks its video driver afresh.
struct SurfaceRenderer {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool video = false;
    SurfaceRenderer(int w, int h) {
        video = SDL_InitSubSystem(SDL_INIT_VIDEO);
        surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    }
    ~SurfaceRenderer() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_DestroySurface(surface);
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    uint32_t at(int x, int y) const {
        Uint8 r = 0, g = 0, b = 0, a = 0;
        SDL_ReadSurfacePixel(surface, x, y, &r, &g, &b, &a);
        return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    }
};

constexpr uint32_t COLUMN_COLOURS[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

TEST(SharpScaling, WholeScalesEqualNearestAndOtherScalesBlendOnePixelPerEdge) {
    SurfaceRenderer out(40, 40);
    ASSERT_NE(out.renderer, nullptr) << SDL_GetError();
    // A 4 x 4 source whose columns (or, transposed, rows) have four colours.
    for (bool by_rows : {false, true}) {
        SDL_Texture* source =
            SDL_CreateTexture(out.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 4, 4);
        ASSERT_NE(source, nullptr);
        uint32_t texels[16];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) texels[y * 4 + x] = COLUMN_COLOURS[by_rows ? y : x];
        SDL_UpdateTexture(source, nullptr, texels, 16);
        const kn::FilterScale sharp = kn::present_filter_scale(kn::Filter::Sharp);
        EXPECT_TRUE(sharp.sharp);
        EXPECT_EQ(sharp.mode, SDL_SCALEMODE_NEAREST);
        for (double scale : {3.0, 2.5}) {
            SCOPED_TRACE(std::string(by_rows ? "rows " : "columns ") + std::to_string(scale));
            kn::SharpScaler scaler;
            SDL_SetRenderDrawColor(out.renderer, 0, 0, 0, 255);
            SDL_RenderClear(out.renderer);
            const float size = static_cast<float>(4 * scale);
            kn::present_draw_scaled(out.renderer, source, {0, 0, 4, 4}, {0, 0, size, size}, sharp, scaler);
            SDL_RenderPresent(out.renderer);
            EXPECT_EQ(scaler.kx, 3);
            EXPECT_EQ(scaler.ky, 3);
            int blended = 0;
            for (int i = 0; i < static_cast<int>(size); ++i) {
                const uint32_t c = by_rows ? out.at(1, i) : out.at(i, 1);
                const uint32_t nearest = COLUMN_COLOURS[static_cast<int>((i + 0.5) / scale)];
                if (scale == 3.0) {
                    EXPECT_EQ(c, nearest) << i;
                } else if (c != nearest) {
                    // A blend lies next to an edge: between the colours on either side of it.
                    ++blended;
                    const int left = static_cast<int>((i + 0.5) / scale - 0.5);
                    const uint32_t a = COLUMN_COLOURS[std::max(left, 0)], b = COLUMN_COLOURS[std::min(left + 1, 3)];
                    for (int s = 0; s <= 16; s += 8) {
                        const int v = (c >> s) & 0xFF, va = (a >> s) & 0xFF, vb = (b >> s) & 0xFF;
                        EXPECT_GE(v, std::min(va, vb)) << i;
                        EXPECT_LE(v, std::max(va, vb)) << i;
                    }
                }
            }
            EXPECT_LE(blended, 3);
            scaler.release();
        }
        SDL_DestroyTexture(source);
    }
}

// The CPU's sharp scaling against the renderer's own (the nearest copy to a whole multiple drawn
// linearly) on a picture of random colours, where a row or column taken from the wrong texel
// shows as a large difference, both drawn over black: opaque, and translucent (random alpha,
// blended). Equal at whole scales, and elsewhere within what the renderer's fixed point leaves
// (weights in 128ths of a texel, positions stepped in 65,536ths: two steps of weight over a full
// swing of 255, and rounding).
TEST(SharpScaling, TheCpuScalingAgreesWithTheRenderers) {
    const struct {
        int sw, sh, dw, dh;
        bool translucent;
    } cases[] = {{4, 4, 12, 12, false}, {4, 4, 10, 10, false}, {320, 200, 960, 720, false}, {5, 3, 17, 11, false},
                 {8, 6, 8, 6, false},   {7, 5, 30, 9, false},   {4, 4, 12, 12, true},       {320, 200, 960, 720, true},
                 {7, 5, 30, 9, true}};
    uint32_t seed = 12345u;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh) + (c.translucent ? " translucent" : " opaque"));
        const SDL_PixelFormat format = c.translucent ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888;
        const SDL_BlendMode blend = c.translucent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
        std::vector<uint32_t> picture(static_cast<size_t>(c.sw) * c.sh);
        for (uint32_t& p : picture) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t alpha = c.translucent ? (seed >> 24) << 24 : 0xFF000000u;
            seed = seed * 1103515245u + 12345u;
            p = alpha | ((seed >> 4) & 0xFFFFFF);
        }
        // The renderer's scaling.
        SurfaceRenderer theirs(c.dw, c.dh);
        ASSERT_NE(theirs.renderer, nullptr) << SDL_GetError();
        SDL_Texture* source = SDL_CreateTexture(theirs.renderer, format, SDL_TEXTUREACCESS_STREAMING, c.sw, c.sh);
        ASSERT_NE(source, nullptr);
        SDL_SetTextureBlendMode(source, blend);
        SDL_UpdateTexture(source, nullptr, picture.data(), c.sw * 4);
        SDL_SetRenderDrawColor(theirs.renderer, 0, 0, 0, 255);
        SDL_RenderClear(theirs.renderer);
        kn::SharpScaler scaler;
        kn::present_draw_scaled(theirs.renderer, source, {0, 0, static_cast<float>(c.sw), static_cast<float>(c.sh)},
                                {0, 0, static_cast<float>(c.dw), static_cast<float>(c.dh)},
                                kn::present_filter_scale(kn::Filter::Sharp), scaler);
        SDL_RenderPresent(theirs.renderer);
        // The CPU's, into rows longer than the picture, drawn unscaled.
        const int pitch = c.dw + 3;
        std::vector<uint32_t> cpu(static_cast<size_t>(pitch) * c.dh, 0);
        kn::SharpCpuScratch scratch;
        kn::present_sharp_cpu(picture.data(), c.sw, c.sh, cpu.data(), pitch, c.dw, c.dh, scratch, c.translucent);
        SurfaceRenderer mine(c.dw, c.dh);
        SDL_Texture* scaled = SDL_CreateTexture(mine.renderer, format, SDL_TEXTUREACCESS_STREAMING, c.dw, c.dh);
        ASSERT_NE(scaled, nullptr);
        SDL_SetTextureBlendMode(scaled, blend);
        SDL_UpdateTexture(scaled, nullptr, cpu.data(), pitch * 4);
        SDL_SetRenderDrawColor(mine.renderer, 0, 0, 0, 255);
        SDL_RenderClear(mine.renderer);
        SDL_RenderTexture(mine.renderer, scaled, nullptr, nullptr);
        SDL_RenderPresent(mine.renderer);

        const bool whole = c.dw % c.sw == 0 && c.dh % c.sh == 0;
        int worst = 0;
        for (int y = 0; y < c.dh; ++y) {
            for (int x = 0; x < c.dw; ++x) {
                if (!c.translucent) {
                    EXPECT_EQ(cpu[static_cast<size_t>(y) * pitch + x] >> 24, 0xFFu);
                }
                const uint32_t a = mine.at(x, y), b = theirs.at(x, y);
                if (whole) {
                    EXPECT_EQ(a, b) << x << "," << y;
                }
                for (int shift = 0; shift <= 16; shift += 8)
                    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                     static_cast<int>((b >> shift) & 0xFF)));
            }
        }
        EXPECT_LE(worst, 6);
        scaler.release();
        SDL_DestroyTexture(scaled);
        SDL_DestroyTexture(source);
    }
}

// ---- The whole presenter on the host's window.

constexpr uint64_t MS = 1000000;
constexpr int OW = 1600, OH = 800;  // square pixels: box 1280 x 800 at x 160, scale 4

uint32_t frame_colour(int x, int y) { return kit::present_frame_colour(x, y); }

class PresentRender : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("present");
        ASSERT_TRUE(kn::host_init(dir_.c_str(), 5, false));
        kn::host_set_presenter(kn::enhanced_present);
        SDL_SetWindowSize(kn::host_window(), OW, OH);
        SDL_SyncWindow(kn::host_window());
        kit::fresh_video(kn::Machine::vga);
        kn::EnhancedModule& m = kit::fresh_enhanced_module();
        kn::enhanced_presenter_reset();
        kn::Settings& s = m.enhanced_settings;
        s.aspect = kn::Aspect::Square;
        s.filter = kn::Filter::Nearest;
        s.hires_view = true;
        s.smooth_motion = false;
        s.debris = false;
        s.far_view = false;
        s.widescreen = kn::Wide::Off;
        kit::present_palette();
        // A busy scene of terrain and objects, its view shown at home in the picture.
        kit::plant_scale_records();
        *m.current_scene = *kit::busy_scene(false);
        kit::present_scene(*m.current_scene, clock_.now());
        frame_ = kit::present_frame();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        kn::enhanced_presenter_reset();
        kn::enhanced_module_reset();
        kn::host_set_presenter(nullptr);
        kn::host_shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool present(bool dirty = true) { return kn::enhanced_present(frame_.data(), 320, 200, dirty); }
    // The output read back (0x00RRGGBB).
    std::vector<uint32_t> read_back() {
        std::vector<uint32_t> out(static_cast<size_t>(OW) * OH, 0);
        SDL_Surface* s = SDL_RenderReadPixels(kn::host_renderer(), nullptr);
        SDL_Surface* x = s ? SDL_ConvertSurface(s, SDL_PIXELFORMAT_XRGB8888) : nullptr;
        if (x && x->w == OW && x->h == OH) {
            for (int y = 0; y < OH; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(x->pixels) + y * x->pitch);
                for (int i = 0; i < OW; ++i) out[y * OW + i] = row[i] & 0xFFFFFF;
            }
        }
        if (x) SDL_DestroySurface(x);
        if (s) SDL_DestroySurface(s);
        return out;
    }
    // The colours the high-resolution view must show over a picture rectangle at scale 4: the
    // renderer's palette indices through the DAC, the horizon band taken from the layer's rule.
    std::vector<uint32_t> expected_view(double x, double y, int w, int h) {
        std::vector<uint8_t> indices(static_cast<size_t>(w) * h, 0);
        const kn::ViewTarget target = kn::make_view_target(indices.data(), w, h, x, y, 4, 4, true);
        const kn::Scene& scene = *kn::enhanced_module().current_scene;
        const kn::ViewRenderResult r = kn::view3d_render(scene, nullptr, 1, target);
        kn::gun_frame_hires(target, scene, nullptr, 1);
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | kit::present_palette_colour(i);
        const uint8_t sky = r.colours & 0xFF;
        const kn::LayerHaze haze = kn::layer_haze(palette, sky, static_cast<uint8_t>(r.colours >> 8));
        std::vector<uint32_t> out(indices.size());
        for (int j = 0; j < h; ++j) {
            const double p = y + (j + 0.5) / 4;
            uint32_t band = 0;
            const bool in_band = kn::layer_band_colour(haze, p, r.horizon, band);
            for (int i = 0; i < w; ++i) {
                const uint8_t v = indices[j * w + i];
                const bool takes = in_band && v == (p < r.horizon ? sky : 8);
                out[j * w + i] = (takes ? band : palette[v]) & 0xFFFFFF;
            }
        }
        return out;
    }
    // Compares an output rectangle with expected colours; returns the number of differences.
    static int differences(const std::vector<uint32_t>& out, int ox, int oy, const std::vector<uint32_t>& want,
                           int w, int h) {
        int diff = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) diff += out[(oy + j) * OW + ox + i] != want[j * w + i];
        return diff;
    }

    kit::VirtualClock clock_;
    std::string dir_;
    std::vector<uint32_t> frame_;
};

// The original look through the sharp filter on the window (scale 4, whole): the picture
// scaled nearest, the bars beside it black; a changed pixel shows at the next present, and the
// same picture presented again shows the same.
TEST_F(PresentRender, AnOpaquePictureThroughTheSharpFilterIsTheNearestPictureAtWholeScales) {
    kn::Settings& s = kn::enhanced_module().enhanced_settings;
    s.filter = kn::Filter::Sharp;
    s.hires_view = false;
    auto wrong_pixels = [&] {
        const std::vector<uint32_t> out = read_back();
        int wrong = 0;
        for (int y = 0; y < OH; ++y) {
            for (int x = 0; x < OW; ++x) {
                const bool inside = x >= 160 && x < 1440;
                const uint32_t want =
                    inside ? frame_[static_cast<size_t>(y / 4) * 320 + (x - 160) / 4] & 0xFFFFFF : 0;
                wrong += out[static_cast<size_t>(y) * OW + x] != want;
            }
        }
        return wrong;
    };
    ASSERT_TRUE(present());
    EXPECT_EQ(wrong_pixels(), 0);
    frame_[100 * 320 + 200] ^= 0x00FFFFFF;
    ASSERT_TRUE(present());
    EXPECT_EQ(wrong_pixels(), 0);
    ASSERT_TRUE(present());
    EXPECT_EQ(wrong_pixels(), 0);
}

TEST_F(PresentRender, TheViewIsRenderedAtScaleUnderTheFrame) {
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(kn::host_renderer(), &ow, &oh);
    ASSERT_EQ(ow, OW);
    ASSERT_EQ(oh, OH);
    ASSERT_TRUE(present());
    const auto out = read_back();
    // The view at picture (40, 64), 256 x 64, lands at output (160 + 160, 256) in 1024 x 256 pixels.
    const auto view = expected_view(40, 64, 1024, 256);
    EXPECT_EQ(differences(out, 320, 256, view, 1024, 256), 0);
    // The busy scene shows terrain and objects there: many colours, not a plain fill.
    EXPECT_GT(std::set<uint32_t>(view.begin(), view.end()).size(), 8u);
    // The cockpit around it is the frame, 4 x 4 output pixels per picture pixel.
    int cockpit_diff = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (y >= 64 && y < 128 && x >= 40 && x < 296) continue;
            cockpit_diff += out[(4 * y + 2) * OW + 160 + 4 * x + 2] != frame_colour(x, y);
        }
    EXPECT_EQ(cockpit_diff, 0);
    // With widescreen off the bars stay black.
    for (int y = 0; y < OH; y += 50) {
        EXPECT_EQ(out[y * OW + 5], 0u);
        EXPECT_EQ(out[y * OW + OW - 5], 0u);
    }
    // Nothing changed: nothing is drawn.
    clock_.advance(10 * MS);
    EXPECT_FALSE(present(false));
    EXPECT_TRUE(present(true));
}

TEST_F(PresentRender, WorldModeContinuesTheViewAtTheSides) {
    kn::enhanced_module().enhanced_settings.widescreen = kn::Wide::World;
    ASSERT_TRUE(present());
    const auto out = read_back();
    // The view shows at home (offset 0): the left side is picture x -40 to 0, the right 320 to
    // 360, over the window's full height (picture rows 0-200).
    EXPECT_EQ(differences(out, 0, 0, expected_view(-40, 0, 160, 800), 160, 800), 0);
    EXPECT_EQ(differences(out, 1440, 0, expected_view(320, 0, 160, 800), 160, 800), 0);
    // The chase view has no sides.
    kn::enhanced_module().current_scene->ds[0xD96B] = 1;
    clock_.advance(10 * MS);
    ASSERT_TRUE(present());
    const auto chase = read_back();
    EXPECT_EQ(chase[400 * OW + 80], 0u);
    EXPECT_EQ(chase[400 * OW + 1500], 0u);
}

TEST_F(PresentRender, CockpitModeFillsTheWidthAndF11ShowsTheFrame) {
    kn::enhanced_module().enhanced_settings.widescreen = kn::Wide::Cockpit;
    ASSERT_TRUE(present());
    auto out = read_back();
    // The widened picture covers the whole width: every output pixel of row 2 shows a colour of
    // the frame's row 0 (the cockpit's top rows only repeat their edge columns).
    for (int x = 0; x < OW; x += 7) {
        const uint32_t c = out[2 * OW + x];
        bool found = false;
        for (int sx = 0; sx < 320 && !found; ++sx) found = c == frame_colour(sx, 0);
        ASSERT_TRUE(found) << x;
    }
    // F11: the frame alone in the box, black bars, the view area showing the game's own picture.
    kn::enhanced_module().enhanced_picture = false;
    clock_.advance(10 * MS);
    ASSERT_TRUE(present());
    out = read_back();
    EXPECT_EQ(out[400 * OW + 5], 0u);
    EXPECT_EQ(out[(4 * 80 + 2) * OW + 160 + 4 * 100 + 2], frame_colour(100, 80));
}

TEST_F(PresentRender, OverlaysTitleAndInterpolationForceDrawing) {
    kn::EnhancedModule& m = kn::enhanced_module();
    ASSERT_TRUE(present());
    clock_.advance(10 * MS);
    EXPECT_FALSE(present(false));
    // The keyboard list: drawn while shown and once more when it goes.
    m.keyboard_overlay_shown = true;
    EXPECT_TRUE(present(false));
    EXPECT_TRUE(present(false));
    m.keyboard_overlay_shown = false;
    EXPECT_TRUE(present(false));
    EXPECT_FALSE(present(false));
    // A note until a time: drawn until then and once after.
    m.note_until = clock_.now() + 20 * MS;
    EXPECT_TRUE(present(false));
    clock_.advance(30 * MS);
    EXPECT_TRUE(present(false));
    EXPECT_FALSE(present(false));
    // The window title naming a screenshot goes back to "Kestrun" once its time is past.
    SDL_SetWindowTitle(kn::host_window(), "Kestrun: shot");
    m.title_until = clock_.now() + 5 * MS;
    EXPECT_TRUE(present(false));
    EXPECT_STREQ(SDL_GetWindowTitle(kn::host_window()), "Kestrun: shot");
    clock_.advance(10 * MS);
    EXPECT_TRUE(present(false));
    EXPECT_STREQ(SDL_GetWindowTitle(kn::host_window()), "Kestrun");
    EXPECT_EQ(m.title_until, 0u);
    EXPECT_FALSE(present(false));
    // Smooth motion between two compatible captures 66 ms apart: every call draws until the newest
    // capture is reached, 66 ms after it was taken.
    m.enhanced_settings.smooth_motion = true;
    *m.previous_scene = *m.current_scene;
    m.current_scene->time = clock_.now();
    m.previous_scene->time = clock_.now() - 66 * MS;
    clock_.advance(10 * MS);
    EXPECT_TRUE(present(false));
    clock_.advance(50 * MS);
    EXPECT_TRUE(present(false));
    clock_.advance(10 * MS);
    EXPECT_FALSE(present(false));
}

TEST_F(PresentRender, StatisticsPrintAboutEveryFiveSecondsWhenAsked) {
    for (const char* value : {"1", "0"}) {
        SCOPED_TRACE(value);
        kn::enhanced_presenter_reset();
        setenv("KN_PRESENT_STATS", value, 1);
        ::testing::internal::CaptureStdout();
        for (int k = 0; k <= 11; ++k) {
            present();
            clock_.advance(1000 * MS);
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        unsetenv("KN_PRESENT_STATS");
        const auto lines = std::count(printed.begin(), printed.end(), '\n');
        EXPECT_EQ(lines, value[0] == '1' ? 2 : 0) << printed;
        // The first line counts the presents of 0 to 5 s, the call at 5 s included.
        if (value[0] == '1') {
            EXPECT_EQ(printed.rfind("present: 1600x800, 1.2/s (6 with the view, 0 between frames)", 0), 0u) << printed;
            // The cost of a present counts on the platform's clock, not the game's virtual one,
            // under which it would read nothing.
            const double each = std::strtod(printed.c_str() + printed.find("frames), ") + 9, nullptr);
            EXPECT_GT(each, 0.0) << printed;
        }
    }
}

TEST_F(PresentRender, LayerTexturesTakeTheirSizeAndDepthOnlyWithDebris) {
    kn::HiresLayer layer;
    for (int i = 0; i < 256; ++i) kn::enhanced_module().palette_argb[i] = 0xFF000000u | i;
    kn::hires_layer_render(layer, 10, 10, 0.1, 20, 4, 4, 1, SDL_SCALEMODE_NEAREST);
    EXPECT_EQ(layer.width, 1);
    EXPECT_EQ(layer.height, 80);
    kn::hires_layer_render(layer, 40, 64, 256, 64, 5, 5, 1, SDL_SCALEMODE_NEAREST);
    EXPECT_EQ(layer.width, 1280);
    EXPECT_EQ(layer.height, 320);
    EXPECT_EQ(layer.pixels.size(), 1280u * 320u);
    EXPECT_TRUE(layer.depth.empty());
    float w = 0, h = 0;
    ASSERT_NE(layer.texture, nullptr);
    SDL_GetTextureSize(layer.texture, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 320);
    // With debris on, a depth buffer of the texture's size goes to the renderer and the debris.
    kn::enhanced_module().enhanced_settings.debris = true;
    kn::hires_layer_render(layer, 40, 64, 256, 64, 5, 5, 1, SDL_SCALEMODE_NEAREST);
    EXPECT_EQ(layer.depth.size(), 1280u * 320u);
    EXPECT_GT(std::count_if(layer.depth.begin(), layer.depth.end(), [](uint16_t d) { return d != 0; }), 0);
    SDL_DestroyTexture(layer.texture);
}

TEST_F(PresentRender, OtherFramesAreLetterboxedFourByThreeWithCrtLines) {
    // A Hercules-sized frame: the plain path, 4:3 whatever the aspect setting: 1066 x 800 at 266.
    std::vector<uint32_t> herc(720 * 348, 0x00C0C0C0);
    ASSERT_TRUE(kn::enhanced_present(herc.data(), 720, 348, true));
    auto out = read_back();
    EXPECT_EQ(out[400 * OW + 265], 0u);
    EXPECT_EQ(out[400 * OW + 266], 0xC0C0C0u);
    EXPECT_EQ(out[400 * OW + 266 + 1065], 0xC0C0C0u);
    EXPECT_EQ(out[400 * OW + 266 + 1066], 0u);
    EXPECT_FALSE(kn::enhanced_present(herc.data(), 720, 348, false));
    // The CRT filter darkens a band in each frame row (800 / 348 = 2.3 output rows a row).
    kn::enhanced_module().enhanced_settings.filter = kn::Filter::Crt;
    ASSERT_TRUE(kn::enhanced_present(herc.data(), 720, 348, true));
    out = read_back();
    int dark = 0, lit = 0;
    for (int y = 0; y < OH; ++y) {
        const uint32_t c = out[y * OW + 800];
        if (c == 0xC0C0C0u) ++lit;
        else if ((c & 0xFF) < 0xC0) ++dark;
    }
    EXPECT_GE(dark, 300);
    EXPECT_LE(dark, 460);
    EXPECT_EQ(dark + lit, OH);
    // Any frame while the card is not VGA takes the plain path too: the 4:3 box.
    kit::fresh_video(kn::Machine::ega);
    kn::enhanced_module().enhanced_settings.filter = kn::Filter::Nearest;
    ASSERT_TRUE(present());
    out = read_back();
    EXPECT_EQ(out[400 * OW + 265], 0u);
    EXPECT_EQ(out[(4 * 80 + 2) * OW + 266 + 100 * 1066 / 320 + 1], frame_colour(100, 80));
}

TEST_F(PresentRender, TheWidenedCockpitIsRebuiltOnSizeCockpitAndAnimation) {
    kn::EnhancedModule& m = kn::enhanced_module();
    m.enhanced_settings.widescreen = kn::Wide::Cockpit;
    uint64_t built = 0;
    ASSERT_TRUE(present());
    const uint64_t first = clock_.now();
    EXPECT_EQ(kn::enhanced_presenter_widening(&built).width, 320 + 2 * 28);
    EXPECT_EQ(built, first);
    clock_.advance(10 * MS);
    ASSERT_TRUE(present());
    kn::enhanced_presenter_widening(&built);
    EXPECT_EQ(built, first);  // nothing new
    // Two consecutive captures agree on the cockpit: it is learnt afresh, once.
    *m.previous_scene = *m.current_scene;
    clock_.advance(10 * MS);
    ASSERT_TRUE(present());
    kn::enhanced_presenter_widening(&built);
    EXPECT_EQ(built, clock_.now());
    const uint64_t settled = built;
    clock_.advance(10 * MS);
    ASSERT_TRUE(present());
    kn::enhanced_presenter_widening(&built);
    EXPECT_EQ(built, settled);
    // A pixel outside the view that starts moving on a repeated column rebuilds the map, at most
    // every 250 ms.
    auto animate_a_duplicate = [&] {
        const kn::Widening& w = kn::enhanced_presenter_widening(nullptr);
        for (int i = 20 * 320; i < 64000; ++i) {
            const int x = i % 320, y = i / 320;
            if (w.duplicated[i] && !(y >= 64 && y < 128 && x >= 40 && x < 296) && frame_[i] == frame_colour(x, y)) {
                frame_[i] ^= 0x808080;
                return true;
            }
        }
        return false;
    };
    const struct {
        uint64_t after_ms;
        bool rebuilt;
    } steps[] = {{300, true}, {100, false}, {200, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.after_ms);
        kn::enhanced_presenter_widening(&built);
        const uint64_t before = built;
        clock_.advance(step.after_ms * MS);
        ASSERT_TRUE(animate_a_duplicate());
        ASSERT_TRUE(present());
        kn::enhanced_presenter_widening(&built);
        EXPECT_EQ(built, step.rebuilt ? clock_.now() : before);
    }
    // A new output size rebuilds for its margin.
    SDL_SetWindowSize(kn::host_window(), 1400, 800);
    SDL_SyncWindow(kn::host_window());
    clock_.advance(10 * MS);
    ASSERT_TRUE(present(false));
    kn::enhanced_presenter_widening(&built);
    EXPECT_EQ(built, clock_.now());
    // 1400 x 800: box 1280 at x 60, scale 4, margin 15.
    EXPECT_EQ(kn::enhanced_presenter_widening(nullptr).width, 320 + 2 * 15);
}

}  // namespace
