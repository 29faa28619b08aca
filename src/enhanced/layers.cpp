// The high-resolution layers: where the game's picture shows the view that they draw over (the
// coverage mask) and how far smooth motion has come; a rectangle of the picture rendered from the
// current scene at window resolution, palette indices turned into colours with a haze band along
// the horizon, and the impact debris over it.
#include <algorithm>
#include <cmath>

#include "enhanced/debris.h"
#include "enhanced/module.h"
#include "enhanced/presenter.h"
#include "enhanced/presenter_internal.h"
#include "enhanced/view3d.h"
#include "host/host.h"

namespace kn {

namespace {

// The horizon line's colour: the renderer draws it in two rows from the horizon.
constexpr uint8_t HORIZON_LINE = 8;
constexpr double HAZE_TARGET[3] = {160, 200, 235};  // pale blue, R G B
constexpr uint64_t STALE_SCENE = 300 * MS;  // a scene this old must explain 90 % of the view

// Index 0 is red, 1 green and 2 blue through shifts of 16, 8 and 0, so 0x102030 gives 16, 32 and
// 48; the top byte is ignored.
double channel(uint32_t c, int i) { return static_cast<double>((c >> (16 - 8 * i)) & 0xFF); }

double luma(uint32_t c) { return 0.3 * channel(c, 0) + 0.59 * channel(c, 1) + 0.11 * channel(c, 2); }

// The clamp keeps an out-of-range channel from spilling into its neighbour's bits, and the top
// byte is set to 0xFF whatever the inputs held.
uint32_t pack(const double rgb[3]) {
    uint32_t c = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const double v = std::clamp(std::round(rgb[i]), 0.0, 255.0);
        c |= static_cast<uint32_t>(v) << (16 - 8 * i);
    }
    return c;
}

// a + (b - a) x s per channel, each taken to the nearest integer with halves away from zero.
uint32_t blend(uint32_t a, uint32_t b, double s) {
    double rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = (channel(b, i) - channel(a, i)) * s + channel(a, i);
    return pack(rgb);
}

}  // namespace

// Marks the picture positions where video memory still holds the byte that the scene's view has
// there; anything of another colour drawn over the view leaves the mask 0, so the layer does not
// cover it.
Coverage present_coverage(uint8_t mask[64000], const Scene& scene, const uint8_t* video, uint16_t display_start,
                          uint64_t now) {
    Coverage result;
    const int16_t* map = &scene.screen_map[0][0];
    const uint8_t* view = &scene.view[0][0];
    for (int i = 0; i < PICTURE; ++i) {
        mask[i] = 0;
        const uint16_t a = video_address(display_start, i);
        if (a >= PICTURE || map[a] == -1) continue;
        ++result.mapped;
        // The map entry packs the view row in its high byte and the column in its low byte: 0x0A14
        // is row 10, column 20, element 2580.
        const uint16_t m = static_cast<uint16_t>(map[a]);
        if (video[a] == view[(m >> 8) * 256 + (m & 0xFF)]) {
            mask[i] = 1;
            ++result.matched;
        }
    }
    // A fresh scene needs just one matching pixel. A stale one needs nine tenths, compared in
    // whole numbers: with 40000 mapped, 36000 matches pass and 35999 fail.
    const bool stale = now - scene.time >= STALE_SCENE;
    result.valid = result.matched > 0 && !(stale && 10ull * result.matched < 9ull * result.mapped);
    return result;
}

SmoothMotion present_smooth_t(uint64_t now, uint64_t current_time, uint64_t previous_time) {
    const uint64_t dt = current_time - previous_time;
    // The gap between the two scenes is held to 20-200 ms, which also rules out a division by
    // zero. With scenes 50 ms apart, 25 ms after the current one t is 0.5.
    const uint64_t span = dt < 20 * MS ? 20 * MS : std::min<uint64_t>(dt, 200 * MS);
    SmoothMotion motion;
    // The signed cast makes a current time later than now give a small negative t instead of a
    // huge one.
    motion.t = static_cast<double>(static_cast<int64_t>(now - current_time)) / static_cast<double>(span);
    motion.interpolating = motion.t < 1;
    motion.t = std::min(motion.t, 1.0);
    return motion;
}

LayerHaze layer_haze(const uint32_t palette[256], uint8_t sky_index, uint8_t water_index) {
    LayerHaze h;
    h.sky = palette[sky_index] | 0xFF000000u;
    h.water = palette[water_index] | 0xFF000000u;
    // Brighter skies pull the haze further towards the pale blue: a sky luma of 80 gives 0.125,
    // and 160 or more gives the full 0.25.
    h.k = std::clamp(0.25 * std::min(1.0, luma(h.sky) / 160.0), 0.0, 1.0);
    const uint32_t mid = blend(h.sky, h.water, 0.5);
    double rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = (HAZE_TARGET[i] - channel(mid, i)) * h.k + channel(mid, i);
    h.haze = pack(rgb);
    // Water brighter than the mixed haze replaces it, so the band never darkens just above bright
    // water.
    if (luma(h.water) > luma(h.haze)) h.haze = h.water;
    return h;
}

// The band runs from 3 picture rows above the horizon to 2 below: sky to haze over four rows, then
// haze to water over one. With h = 100, p = 99 gives u = 0.5, an even mix of sky and haze. Outside
// the band, colour is left untouched.
bool layer_band_colour(const LayerHaze& haze, double p, double h, uint32_t& colour) {
    if (p < h - 3 || p >= h + 2) return false;
    auto smooth = [](double u) { return std::clamp((3 - 2 * u) * u * u, 0.0, 1.0); };
    if (p < h + 1) {
        const double u = std::clamp((p - (h - 3)) * 0.25, 0.0, 1.0);
        colour = blend(haze.sky, haze.haze, smooth(u));
    } else {
        const double u = std::clamp(p - (h + 1), 0.0, 1.0);
        colour = blend(haze.haze, haze.water, smooth(u));
    }
    return true;
}

void hires_layer_render(HiresLayer& layer, double x, double y, double width, double height, double scale_x,
                        double scale_y, double t, SDL_ScaleMode scale_mode) {
    EnhancedModule& module = enhanced_module();
    const Settings& settings = module.enhanced_settings;
    SDL_Renderer* renderer = host_renderer();
    if (!renderer || !module.current_scene) return;
    const int w = std::max(1, static_cast<int>(std::ceil(width * scale_x)));
    const int h = std::max(1, static_cast<int>(std::ceil(height * scale_y)));
    if (!layer.texture || layer.width != w || layer.height != h) {
        if (layer.texture) SDL_DestroyTexture(layer.texture);
        layer.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        // After a failed creation the size is 0 and the texture null, so the next call tries
        // again.
        layer.width = layer.texture ? w : 0;
        layer.height = layer.texture ? h : 0;
        if (!layer.texture) return;
        layer.pixels.assign(static_cast<size_t>(w) * h, 0);
    }
    SDL_SetTextureScaleMode(layer.texture, scale_mode);

    if (settings.debris) layer.depth.resize(static_cast<size_t>(w) * h, 0);
    // The target holds raw pointers into the layer's vectors, so it is made only after both have
    // their final size.
    const ViewTarget target = make_view_target(layer.pixels.data(), w, h, x, y, scale_x, scale_y, true,
                                               settings.debris ? layer.depth.data() : nullptr);

    const Scene& current = *module.current_scene;
    const Scene* previous = module.previous_scene;
    ViewRenderResult result;
    bool interpolated = false;
    if (settings.smooth_motion && previous && previous->valid) {
        result = view3d_render(current, previous, t, target);
        // The gun here and the debris below use the previous scene only if it is compatible with
        // the current one, so both follow the same choice.
        interpolated = view3d_compatible(*previous, current);
        gun_frame_hires(target, current, interpolated ? previous : nullptr, t);
    } else {
        result = view3d_render(current, nullptr, t, target);
        gun_frame_hires(target, current, nullptr, t);
    }
    // The result packs two palette indices, sky in the low byte and water in the high byte.
    const uint8_t sky_index = static_cast<uint8_t>(result.colours & 0xFF);
    const uint8_t water_index = static_cast<uint8_t>(result.colours >> 8);

    void* locked = nullptr;
    int pitch = 0;
    if (!SDL_LockTexture(layer.texture, nullptr, &locked, &pitch)) return;
    const uint32_t* palette = module.palette_argb;
    const LayerHaze haze = layer_haze(palette, sky_index, water_index);
    for (int j = 0; j < h; ++j) {
        // The pitch is in bytes and may exceed w * 4, so each row is found through a byte pointer.
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) + static_cast<size_t>(j) * pitch);
        const uint8_t* in = &layer.pixels[static_cast<size_t>(j) * w];
        // The centre of the output row in picture rows: with y = 0 and scale_y = 4, row 0 lies at
        // 0.125.
        const double p = y + (j + 0.5) / scale_y;
        uint32_t band = 0;
        if (!layer_band_colour(haze, p, result.horizon, band)) {
            for (int i = 0; i < w; ++i) out[i] = palette[in[i]];
            continue;
        }
        // Only sky pixels above the horizon and line pixels from it downwards take the band
        // colour; other indices, such as those of hills rising across it, keep their palette
        // colour.
        const uint8_t takes = p < result.horizon ? sky_index : HORIZON_LINE;
        for (int i = 0; i < w; ++i) out[i] = in[i] == takes ? band : palette[in[i]];
    }
    // Debris has direct colours rather than palette indices, so it is drawn after the conversion
    // and while the texture is still locked.
    if (settings.debris) {
        const ViewProjection projection = view3d_projection(current, interpolated ? previous : nullptr, t);
        debris_draw(projection, target, static_cast<uint32_t*>(locked), pitch, palette, water_index);
    }
    SDL_UnlockTexture(layer.texture);
}

}  // namespace kn
