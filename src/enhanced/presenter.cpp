// The enhanced presenter: the plain path for every frame that is not the VGA picture, and the
// enhanced path that draws the game's picture as an overlay over the high-resolution layers,
// with smooth motion, the widened cockpit, the world at the sides and the CRT lines.
#include "enhanced/presenter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/icon.h"
#include "enhanced/module.h"
#include "enhanced/overlays.h"
#include "enhanced/quicksave.h"
#include "enhanced/view3d.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

constexpr int PICTURE = 64000;
constexpr uint64_t MS = 1000000;
constexpr uint64_t STALE_SCENE = 300 * MS;     // a scene this old must explain 90 % of the view
constexpr uint64_t WIDEN_REBUILD = 250 * MS;   // newly animated repeats rebuild at most this often
constexpr uint64_t STATS_PERIOD = 5000 * MS;
constexpr int WIDEN_TOP = 12;                  // rows above stay as they are (edge columns repeated)
constexpr uint32_t VIDEO = 0xA0000;

struct PresenterState {
    SDL_Renderer* renderer = nullptr;  // the renderer the textures belong to
    int last_w = 0, last_h = 0;
    SDL_Texture* plain_texture = nullptr;
    int plain_w = 0, plain_h = 0;
    SDL_Texture* overlay_texture = nullptr;
    int overlay_w = 0;
    std::vector<uint32_t> overlay_pixels;
    uint8_t coverage_mask[PICTURE] = {};
    bool mask_was_valid = false;
    HiresLayer view_layer, left_layer, right_layer;
    Widening widening;
    bool widening_built = false;
    int widening_ow = 0, widening_oh = 0, widening_margin = 0;
    SceneIdentity widening_identity;
    bool widening_stable = false;
    uint64_t widening_time = 0;
    bool view_seen_mask[PICTURE] = {};
    bool animated_mask[PICTURE] = {};
    uint32_t previous_frame[PICTURE] = {};
    PresentOverlays overlays_before;
    int stats_enabled = -1;
    uint64_t stats_start = 0, stats_ns = 0;
    uint32_t stats_presents = 0, stats_with_view = 0, stats_between = 0;
    std::vector<ViewRect> view_rects;
    std::vector<uint32_t> open_rects;
    SharpScaler sharp_plain, sharp_overlay, sharp_view, sharp_left, sharp_right;
    SDL_Texture* sharp_texture = nullptr;  // a picture scaled sharp on the CPU, box-sized
    SharpCpuScratch sharp_scratch;
    std::vector<uint32_t> sharp_source;    // the picture the texture holds scaled (empty: none)
    int sharp_source_w = 0;
};

// On the heap: the masks and the previous frame are half a megabyte.
std::unique_ptr<PresenterState>& state_storage() {
    static std::unique_ptr<PresenterState> s = std::make_unique<PresenterState>();
    return s;
}
PresenterState& state() { return *state_storage(); }

void destroy_layer(HiresLayer& layer) {
    if (layer.texture) SDL_DestroyTexture(layer.texture);
    layer = HiresLayer{};
}

void release_textures(PresenterState& s) {
    if (s.plain_texture) SDL_DestroyTexture(s.plain_texture);
    if (s.overlay_texture) SDL_DestroyTexture(s.overlay_texture);
    s.plain_texture = nullptr;
    s.overlay_texture = nullptr;
    s.plain_w = s.plain_h = s.overlay_w = 0;
    destroy_layer(s.view_layer);
    destroy_layer(s.left_layer);
    destroy_layer(s.right_layer);
    if (s.sharp_texture) SDL_DestroyTexture(s.sharp_texture);
    s.sharp_texture = nullptr;
    s.sharp_source.clear();
    for (SharpScaler* scaler : {&s.sharp_plain, &s.sharp_overlay, &s.sharp_view, &s.sharp_left, &s.sharp_right})
        scaler->release();
}

// Textures live with their renderer: a renderer made anew (the host started again) has none of
// the old ones, which went with the old renderer.
void adopt_renderer(PresenterState& s, SDL_Renderer* renderer) {
    if (s.renderer == renderer) return;
    s.renderer = renderer;
    s.plain_texture = nullptr;
    s.overlay_texture = nullptr;
    s.plain_w = s.plain_h = s.overlay_w = 0;
    s.sharp_texture = nullptr;
    s.sharp_source.clear();
    for (HiresLayer* layer : {&s.view_layer, &s.left_layer, &s.right_layer}) {
        layer->texture = nullptr;
        layer->width = layer->height = 0;
    }
    for (SharpScaler* scaler : {&s.sharp_plain, &s.sharp_overlay, &s.sharp_view, &s.sharp_left, &s.sharp_right})
        *scaler = SharpScaler{};
}

bool env_on(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] != 0 && v[0] != '0';
}

void crt_lines(SDL_Renderer* renderer, double x, double y, double width, double row_height, int rows) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 96);
    for (int r = 0; r < rows; ++r) {
        const SDL_FRect line{static_cast<float>(x), static_cast<float>(y + (r + 0.6) * row_height),
                             static_cast<float>(width), static_cast<float>(0.4 * row_height)};
        SDL_RenderFillRect(renderer, &line);
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

void clear_black(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
}

void tail(SDL_Renderer* renderer, int ow, int oh) {
    note_draw(renderer, ow, oh);
    hd_snapshot_save(renderer);
    SDL_RenderPresent(renderer);
}

// Draws a picture into `dst` through the filter, a translucent one blended. The software
// renderer scales sharp pixels on the CPU into a streaming texture of the destination's size,
// copied unscaled; other renderers (and a texture that cannot be made) scale through the textures.
void draw_picture(PresenterState& s, SDL_Renderer* renderer, SDL_Texture* texture, const uint32_t* pixels, int width,
                  int height, const SDL_FRect& dst, const FilterScale& filter, SharpScaler& scaler, bool translucent) {
    const int dw = static_cast<int>(dst.w), dh = static_cast<int>(dst.h);
    const char* name = SDL_GetRendererName(renderer);
    const bool software = name && std::strcmp(name, SDL_SOFTWARE_RENDERER) == 0;
    if (filter.sharp && software && dw == dst.w && dh == dst.h && dw >= 1 && dh >= 1) {
        const SDL_PixelFormat format = translucent ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888;
        SDL_Texture*& t = s.sharp_texture;
        if (t && (t->w != dw || t->h != dh || t->format != format)) {
            SDL_DestroyTexture(t);
            t = nullptr;
        }
        if (!t) {
            s.sharp_source.clear();
            t = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, dw, dh);
            if (t) SDL_SetTextureBlendMode(t, translucent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        }
        // The same picture presented again (the view moving under an unchanged overlay, an
        // overlay note) is in the texture already.
        const size_t count = static_cast<size_t>(width) * height;
        if (t && s.sharp_source_w == width && s.sharp_source.size() == count &&
            std::equal(pixels, pixels + count, s.sharp_source.begin())) {
            SDL_RenderTexture(renderer, t, nullptr, &dst);
            return;
        }
        void* locked = nullptr;
        int pitch = 0;
        if (t && SDL_LockTexture(t, nullptr, &locked, &pitch)) {
            present_sharp_cpu(pixels, width, height, static_cast<uint32_t*>(locked), pitch / 4, dw, dh, s.sharp_scratch,
                              translucent);
            SDL_UnlockTexture(t);
            s.sharp_source.assign(pixels, pixels + count);
            s.sharp_source_w = width;
            SDL_RenderTexture(renderer, t, nullptr, &dst);
            return;
        }
        s.sharp_source.clear();
    }
    const SDL_FRect src{0, 0, static_cast<float>(width), static_cast<float>(height)};
    present_draw_scaled(renderer, texture, src, dst, filter, scaler);
}

bool plain_path(PresenterState& s, SDL_Renderer* renderer, const uint32_t* pixels, int width, int height,
                bool changed) {
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(renderer, &ow, &oh);
    const bool same_size = ow == s.last_w && oh == s.last_h;
    s.last_w = ow;
    s.last_h = oh;
    if (!changed && same_size) return false;
    const PresentBox box = present_plain_box(ow, oh);
    // Port: an output too small to hold a pixel of the box draws nothing.
    if (box.width < 1 || box.height < 1) return false;
    if (!s.plain_texture || s.plain_w != width || s.plain_h != height) {
        if (s.plain_texture) SDL_DestroyTexture(s.plain_texture);
        s.plain_texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        s.plain_w = s.plain_texture ? width : 0;
        s.plain_h = s.plain_texture ? height : 0;
        if (!s.plain_texture) return false;
    }
    const Filter filter = enhanced_module().enhanced_settings.filter;
    const FilterScale scale = present_filter_scale(filter);
    SDL_SetTextureScaleMode(s.plain_texture, scale.mode);
    SDL_UpdateTexture(s.plain_texture, nullptr, pixels, width * 4);
    // The opaque picture covers a box as large as the output: nothing of the black shows.
    if (box.x != 0 || box.y != 0 || box.width != ow || box.height != oh) clear_black(renderer);
    const SDL_FRect dst{static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.width),
                        static_cast<float>(box.height)};
    draw_picture(s, renderer, s.plain_texture, pixels, width, height, dst, scale, s.sharp_plain, false);
    if (filter == Filter::Crt) {
        const double row = static_cast<double>(box.height) / height;
        if (row >= 2) crt_lines(renderer, box.x, box.y, box.width, row, height);
    }
    screenshot_save(renderer, pixels, width, height);
    keyboard_overlay_draw(renderer, ow, oh);
    resume_prompt_draw(renderer, ow, oh);
    tail(renderer, ow, oh);
    return true;
}

bool any_enhancement(const Settings& settings) {
    return settings.hires_view || settings.smooth_motion || settings.widescreen != Wide::Off || settings.far_view ||
           settings.debris;
}

uint32_t dac_argb(uint8_t index) {
    uint8_t r = 0, g = 0, b = 0;
    vga_dac_read(index, &r, &g, &b);
    auto eight = [](uint8_t v) { return static_cast<uint32_t>(((v << 2) | (v >> 4)) & 0xFF); };
    return 0xFF000000u | eight(r) << 16 | eight(g) << 8 | eight(b);
}

uint16_t video_address(uint16_t display_start, int i) { return static_cast<uint16_t>(display_start + i); }

// The widened cockpit's bookkeeping: what showed the view, what moved, and whether the widening
// must be built again.
void widen_update(PresenterState& s, const uint32_t* pixels, const PresentBox& box, int ow, int oh,
                  uint16_t display_start) {
    const EnhancedModule& module = enhanced_module();
    const Scene& current = *module.current_scene;
    const int margin = present_widen_margin(box);
    const SceneIdentity identity = scene_identity(current);
    const bool stable = module.previous_scene && module.previous_scene->valid &&
                        scene_identity(*module.previous_scene) == identity;
    const bool resized = !s.widening_built || ow != s.widening_ow || oh != s.widening_oh || margin != s.widening_margin;
    const bool reset = stable && !(identity == s.widening_identity && s.widening_stable);
    if (reset) {
        std::fill(std::begin(s.view_seen_mask), std::end(s.view_seen_mask), false);
        std::fill(std::begin(s.animated_mask), std::end(s.animated_mask), false);
        std::copy(pixels, pixels + PICTURE, s.previous_frame);
    }
    const int16_t* map = &current.screen_map[0][0];
    bool animated_duplicate = false;
    for (int i = 0; i < PICTURE; ++i) {
        const uint16_t a = video_address(display_start, i);
        if (a < PICTURE && map[a] != -1) s.view_seen_mask[i] = true;
        if (pixels[i] != s.previous_frame[i] && !s.view_seen_mask[i] && !s.animated_mask[i]) {
            s.animated_mask[i] = true;
            if (s.widening_built && s.widening.duplicated[i]) animated_duplicate = true;
        }
        s.previous_frame[i] = pixels[i];
    }
    const uint64_t t1 = host_now_ns();
    if (resized || reset || (animated_duplicate && t1 - s.widening_time > WIDEN_REBUILD)) {
        widen_build(s.widening, pixels, s.view_seen_mask, s.animated_mask, margin, margin, WIDEN_TOP);
        s.widening_ow = ow;
        s.widening_oh = oh;
        s.widening_margin = margin;
        s.widening_identity = identity;
        s.widening_stable = stable;
        s.widening_built = true;
        s.widening_time = t1;
    }
}

void statistics(PresenterState& s, SDL_Renderer* renderer, uint64_t start, bool mask_valid, bool interpolating) {
    EnhancedModule& module = enhanced_module();
    if (s.stats_enabled < 0) {
        s.stats_enabled = env_on("KN_PRESENT_STATS") ? 1 : 0;
        s.stats_start = start;
    }
    if (s.stats_enabled != 1) return;
    s.stats_ns += host_now_ns() - start;
    ++s.stats_presents;
    if (mask_valid) ++s.stats_with_view;
    if (interpolating) ++s.stats_between;
    const uint64_t elapsed = start - s.stats_start;
    if (elapsed < STATS_PERIOD) return;
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(renderer, &ow, &oh);
    const double e = static_cast<double>(elapsed);
    std::printf(
        "present: %dx%d, %.1f/s (%d with the view, %d between frames), %.2f ms each; game %.1f frames/s, capture "
        "%.2f ms each\n",
        ow, oh, s.stats_presents * 1e9 / e, static_cast<int>(s.stats_with_view), static_cast<int>(s.stats_between),
        static_cast<double>(s.stats_ns) / 1e6 / std::max<uint32_t>(s.stats_presents, 1),
        module.frame_hook_calls * 1e9 / e,
        static_cast<double>(module.capture_ns) / 1e6 / std::max<uint32_t>(module.frame_hook_calls, 1));
    std::fflush(stdout);
    module.frame_hook_calls = 0;
    module.capture_ns = 0;
    s.stats_ns = 0;
    s.stats_presents = s.stats_with_view = s.stats_between = 0;
    s.stats_start = start;
}

bool enhanced_path(PresenterState& s, SDL_Renderer* renderer, const uint32_t* pixels, bool changed) {
    EnhancedModule& module = enhanced_module();
    const Settings& settings = module.enhanced_settings;
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(renderer, &ow, &oh);
    const PresentBox box = present_enhanced_box(ow, oh, settings.aspect == Aspect::Square);
    const bool size_changed = ow != s.last_w || oh != s.last_h;
    s.last_w = ow;
    s.last_h = oh;
    // Port: an output too small to hold a pixel of the box draws nothing (the widened margin and
    // the world sides divide by the box's scale).
    if (box.width < 1 || box.height < 1) return false;

    const uint64_t start = host_now_ns();
    SmoothMotion motion;
    bool mask_valid = false;
    const uint16_t display_start = vga_start();
    const Scene* current = module.current_scene;
    const Scene* previous = module.previous_scene;
    if (module.enhanced_picture && any_enhancement(settings) && card_machine() == Machine::vga && current &&
        current->valid) {
        const Coverage coverage = present_coverage(s.coverage_mask, *current, &mem[VIDEO], display_start, start);
        mask_valid = coverage.valid;
        if (mask_valid && settings.smooth_motion && previous && previous->valid &&
            view3d_compatible(*previous, *current)) {
            motion = present_smooth_t(start, current->time, previous->time);
        }
    }
    if (!present_enhanced_redraw(changed, motion.interpolating, size_changed, mask_valid, s.mask_was_valid))
        return false;
    s.mask_was_valid = mask_valid;

    for (int i = 0; i < 256; ++i) module.palette_argb[i] = dac_argb(static_cast<uint8_t>(i));

    // The picture as laid out: the box, or the full width with the cockpit widened.
    const bool widened = settings.widescreen == Wide::Cockpit && mask_valid && box.x >= 1;
    PresentPlacement place;
    place.scene = current;
    place.coverage_mask = s.coverage_mask;
    place.display_start = display_start;
    place.box = box;
    place.ow = ow;
    place.oh = oh;
    place.t = motion.t;
    place.sy = box.sy;
    place.pic_y = box.y;
    place.pic_height = box.height;
    if (widened) {
        widen_update(s, pixels, box, ow, oh, display_start);
        place.pic_x = 0;
        place.pic_width = ow;
        place.picture_width = s.widening.width;
        place.sx = static_cast<double>(ow) / s.widening.width;
        place.margin = s.widening_margin;
        place.widening = &s.widening;
    } else {
        place.pic_x = box.x;
        place.pic_width = box.width;
        place.picture_width = 320;
        place.sx = box.sx;
        place.margin = 0;
    }
    const bool overlay_mode = mask_valid && (settings.hires_view || settings.smooth_motion || widened);

    // The overlay: the game's picture, transparent where it shows the view that the layers draw.
    const FilterScale filter = present_filter_scale(settings.filter);
    const int pw = place.picture_width;
    // Outside the overlay mode every pixel is opaque: drawn without alpha and blending, in the
    // window's own pixel format, it shows the same picture, and the software renderer copies it
    // straight instead of blending a converted copy.
    const SDL_PixelFormat overlay_format = overlay_mode ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888;
    if (!s.overlay_texture || s.overlay_w != pw || s.overlay_texture->format != overlay_format) {
        if (s.overlay_texture) SDL_DestroyTexture(s.overlay_texture);
        s.overlay_texture = SDL_CreateTexture(renderer, overlay_format, SDL_TEXTUREACCESS_STREAMING, pw, 200);
        s.overlay_w = s.overlay_texture ? pw : 0;
        // Port: an overlay texture that cannot be made draws nothing, as the plain path does.
        if (!s.overlay_texture) return false;
        SDL_SetTextureBlendMode(s.overlay_texture, overlay_mode ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        s.overlay_pixels.assign(static_cast<size_t>(pw) * 200, 0);
    }
    SDL_SetTextureScaleMode(s.overlay_texture, filter.mode);
    for (int r = 0; r < 200; ++r) {
        uint32_t* out = &s.overlay_pixels[static_cast<size_t>(r) * pw];
        const uint16_t* columns = widened ? &s.widening.column_map[static_cast<size_t>(r) * pw] : nullptr;
        for (int c = 0; c < pw; ++c) {
            const int source = r * 320 + (columns ? columns[c] : c);
            const uint32_t colour = pixels[source] & 0xFFFFFF;
            out[c] = overlay_mode && s.coverage_mask[source] ? colour : colour | 0xFF000000u;
        }
    }
    if (!SDL_UpdateTexture(s.overlay_texture, nullptr, s.overlay_pixels.data(), pw * 4)) return false;

    // An opaque picture as large as the output leaves nothing of the black to show.
    if (overlay_mode || place.pic_x != 0 || place.pic_y != 0 || place.pic_width != ow || place.pic_height != oh)
        clear_black(renderer);
    if (settings.hires_view) {
        place.lsx = place.sx;
        place.lsy = place.sy;
        place.layer_mode = SDL_SCALEMODE_NEAREST;
        place.layer_sharp = false;
    } else {
        place.lsx = place.lsy = 1;
        place.layer_mode = filter.mode;
        place.layer_sharp = filter.sharp;
    }
    if (settings.widescreen == Wide::World && mask_valid && box.x >= 1 && scene_get(*current, ds_chase_on) == 0)
        world_sides_draw(renderer, s.left_layer, s.right_layer, s.sharp_left, s.sharp_right, place);
    if (overlay_mode) {
        view_rects_scan(s.view_rects, s.open_rects, place);
        view_rects_draw(renderer, s.view_layer, s.sharp_view, s.view_rects, place);
    }
    const SDL_FRect dst{static_cast<float>(place.pic_x), static_cast<float>(place.pic_y),
                        static_cast<float>(place.pic_width), static_cast<float>(place.pic_height)};
    draw_picture(s, renderer, s.overlay_texture, s.overlay_pixels.data(), pw, 200, dst, filter, s.sharp_overlay,
                 overlay_mode);
    if (settings.filter == Filter::Crt && place.sy >= 2)
        crt_lines(renderer, place.pic_x, place.pic_y, place.pic_width, place.sy, 200);

    statistics(s, renderer, start, mask_valid, motion.interpolating);

    screenshot_save(renderer, pixels, 320, 200);
    keyboard_overlay_draw(renderer, ow, oh);
    resume_prompt_draw(renderer, ow, oh);
    tail(renderer, ow, oh);
    return true;
}

}  // namespace

PresentBox present_plain_box(int ow, int oh) {
    PresentBox box;
    double w, h;
    if (4.0 / 3.0 * oh > ow) {
        w = ow;
        h = 0.75 * ow;
    } else {
        w = 4.0 / 3.0 * oh;
        h = oh;
    }
    box.width = static_cast<int>(std::floor(w));
    box.height = static_cast<int>(std::floor(h));
    box.x = static_cast<int>(std::floor((ow - w) / 2));
    box.y = static_cast<int>(std::floor((oh - h) / 2));
    box.sx = box.width / 320.0;
    box.sy = box.height / 200.0;
    return box;
}

PresentBox present_enhanced_box(int ow, int oh, bool square) {
    const double a = square ? 1.6 : 4.0 / 3.0;
    double w, h;
    if (oh * a > ow) {
        w = ow;
        h = ow / a;
    } else {
        w = oh * a;
        h = oh;
    }
    PresentBox box;
    box.width = static_cast<int>(std::floor(w + 0.5));
    box.height = static_cast<int>(std::floor(h + 0.5));
    box.x = static_cast<int>(std::floor((ow - box.width) / 2.0));
    box.y = static_cast<int>(std::floor((oh - box.height) / 2.0));
    box.sx = box.width / 320.0;
    box.sy = box.height / 200.0;
    return box;
}

int present_widen_margin(const PresentBox& box) {
    if (box.sx <= 0) return 0;
    return std::min(28, static_cast<int>(std::ceil(box.x / box.sx)));
}

bool present_changed(bool dirty, const PresentOverlays& now, const PresentOverlays& before, bool title_pending,
                     bool screenshot_requested) {
    return dirty || now.keyboard || before.keyboard || now.note || before.note || now.prompt || before.prompt ||
           title_pending || screenshot_requested;
}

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
        const uint16_t m = static_cast<uint16_t>(map[a]);
        if (video[a] == view[(m >> 8) * 256 + (m & 0xFF)]) {
            mask[i] = 1;
            ++result.matched;
        }
    }
    const bool stale = now - scene.time >= STALE_SCENE;
    result.valid = result.matched > 0 && !(stale && 10ull * result.matched < 9ull * result.mapped);
    return result;
}

SmoothMotion present_smooth_t(uint64_t now, uint64_t current_time, uint64_t previous_time) {
    const uint64_t dt = current_time - previous_time;
    const uint64_t span = dt < 20 * MS ? 20 * MS : std::min<uint64_t>(dt, 200 * MS);
    SmoothMotion motion;
    motion.t = static_cast<double>(static_cast<int64_t>(now - current_time)) / static_cast<double>(span);
    motion.interpolating = motion.t < 1;
    motion.t = std::min(motion.t, 1.0);
    return motion;
}

bool present_enhanced_redraw(bool changed, bool interpolating, bool size_changed, bool mask_valid,
                             bool mask_was_valid) {
    return changed || interpolating || size_changed || mask_valid != mask_was_valid;
}

SceneIdentity scene_identity(const Scene& scene) {
    SceneIdentity id;
    id.station = scene_get(scene, ds_station);
    id.look = scene_get(scene, ds_pilot_look);
    id.chase = scene_get(scene, ds_chase_on);
    id.bow = scene_get(scene, ds_loadout_bow);
    id.midship = scene_get(scene, ds_loadout_midship);
    id.stern = scene_get(scene, ds_loadout_stern);
    return id;
}

// Port: "sharp" and "crt" call for a pixel-art scale mode, which the SDL we build on does not
// have; a nearest copy to a whole multiple, then a linear draw, gives the nearest picture at
// whole scales and at most one blended pixel per edge otherwise.
FilterScale present_filter_scale(Filter filter) {
    switch (filter) {
    case Filter::Nearest: return {SDL_SCALEMODE_NEAREST, false};
    case Filter::Smooth: return {SDL_SCALEMODE_LINEAR, false};
    default: return {SDL_SCALEMODE_NEAREST, true};
    }
}

bool SharpScaler::prepare(SDL_Renderer* renderer, SDL_Texture* source, double scale_x, double scale_y) {
    float fw = 0, fh = 0;
    if (!source || !SDL_GetTextureSize(source, &fw, &fh)) return false;
    const int sw = static_cast<int>(fw), sh = static_cast<int>(fh);
    int limit = static_cast<int>(
        SDL_GetNumberProperty(SDL_GetRendererProperties(renderer), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0));
    if (limit <= 0) limit = 16384;
    kx = std::max(1, std::min(static_cast<int>(std::ceil(scale_x - 1e-9)), limit / std::max(sw, 1)));
    ky = std::max(1, std::min(static_cast<int>(std::ceil(scale_y - 1e-9)), limit / std::max(sh, 1)));
    const int w = sw * kx, h = sh * ky;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(source, &blend);
    // An opaque copy needs no alpha: without it the copy has the window's own pixel format, and
    // the software renderer scales it straight into the window instead of through a converted
    // copy of its own.
    const SDL_PixelFormat format = blend == SDL_BLENDMODE_NONE ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_ARGB8888;
    if (!texture || width != w || height != h || texture->format != format) {
        if (texture) SDL_DestroyTexture(texture);
        width = height = 0;
        texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!texture) return false;
        width = w;
        height = h;
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
    }
    SDL_SetTextureBlendMode(texture, blend);
    SDL_Texture* before = SDL_GetRenderTarget(renderer);
    if (!SDL_SetRenderTarget(renderer, texture)) return false;
    SDL_ScaleMode mode = SDL_SCALEMODE_NEAREST;
    SDL_GetTextureScaleMode(source, &mode);
    SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(source, SDL_SCALEMODE_NEAREST);
    const SDL_FRect all{0, 0, static_cast<float>(w), static_cast<float>(h)};
    const bool drawn = SDL_RenderTexture(renderer, source, nullptr, &all);
    SDL_SetTextureBlendMode(source, blend);
    SDL_SetTextureScaleMode(source, mode);
    SDL_SetRenderTarget(renderer, before);
    return drawn;
}

void SharpScaler::draw(SDL_Renderer* renderer, const SDL_FRect& src, const SDL_FRect& dst) const {
    const SDL_FRect scaled{src.x * kx, src.y * ky, src.w * kx, src.h * ky};
    SDL_RenderTexture(renderer, texture, &scaled, &dst);
}

void SharpScaler::release() {
    if (texture) SDL_DestroyTexture(texture);
    *this = SharpScaler{};
}

namespace {

// One axis of the sharp scaling: n source texels copied k = ceil(d / n) times each, m = n * k
// in all, sampled linearly at the centres of d outputs (clamped at the ends): output i takes
// texels a and b, b with weight w of 256.
void sharp_axis(int n, int d, std::vector<uint16_t>& a, std::vector<uint16_t>& b, std::vector<uint16_t>& w) {
    const int k = std::max(1, static_cast<int>(std::ceil(static_cast<double>(d) / n - 1e-9)));
    const int m = n * k;
    a.resize(static_cast<size_t>(d));
    b.resize(static_cast<size_t>(d));
    w.resize(static_cast<size_t>(d));
    for (int i = 0; i < d; ++i) {
        const double pos = std::clamp((i + 0.5) * m / d - 0.5, 0.0, static_cast<double>(m - 1));
        const int i0 = static_cast<int>(pos);
        const int i1 = std::min(i0 + 1, m - 1);
        a[static_cast<size_t>(i)] = static_cast<uint16_t>(i0 / k);
        b[static_cast<size_t>(i)] = static_cast<uint16_t>(i1 / k);
        w[static_cast<size_t>(i)] =
            i0 / k == i1 / k ? 0 : static_cast<uint16_t>(std::lround((pos - i0) * 256.0));
    }
}

// p and q mixed, q with weight w of 256: every channel, or the colours with alpha opaque.
template <bool Translucent>
inline uint32_t mix(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
    if constexpr (Translucent) {
        const uint32_t ag = (((p >> 8) & 0xFF00FFu) * v + ((q >> 8) & 0xFF00FFu) * w + 0x800080u) & 0xFF00FF00u;
        return ag | rb;
    } else {
        const uint32_t g = (((p & 0x00FF00u) * v + (q & 0x00FF00u) * w + 0x008000u) >> 8) & 0x00FF00u;
        return 0xFF000000u | rb | g;
    }
}

template <bool Translucent>
void sharp_cpu(const uint32_t* src, int sw, uint32_t* out, int pitch, int dw, int dh, SharpCpuScratch& scratch) {
    constexpr uint32_t OPAQUE = Translucent ? 0u : 0xFF000000u;
    scratch.row_of[0] = scratch.row_of[1] = -1;
    // Output rows take source rows in order, each with at most the next one: an even and an odd
    // row scaled across are all that is needed at a time.
    auto across = [&](int r) {
        uint32_t* row = &scratch.rows[static_cast<size_t>(r & 1) * dw];
        if (scratch.row_of[r & 1] == r) return row;
        scratch.row_of[r & 1] = r;
        const uint32_t* in = src + static_cast<size_t>(r) * sw;
        for (int x = 0; x < dw; ++x) {
            const uint32_t w = scratch.column_w[static_cast<size_t>(x)];
            const uint32_t p = in[scratch.column_a[static_cast<size_t>(x)]];
            row[x] = w == 0 ? OPAQUE | p : mix<Translucent>(p, in[scratch.column_b[static_cast<size_t>(x)]], w);
        }
        return row;
    };
    for (int y = 0; y < dh; ++y) {
        uint32_t* row = out + static_cast<size_t>(y) * pitch;
        const uint32_t* upper = across(scratch.row_a[static_cast<size_t>(y)]);
        const uint32_t w = scratch.row_w[static_cast<size_t>(y)];
        if (w == 0) {
            std::copy(upper, upper + dw, row);
            continue;
        }
        const uint32_t* lower = across(scratch.row_b[static_cast<size_t>(y)]);
        for (int x = 0; x < dw; ++x) row[x] = mix<Translucent>(upper[x], lower[x], w);
    }
}

}  // namespace

void present_sharp_cpu(const uint32_t* src, int sw, int sh, uint32_t* out, int pitch, int dw, int dh,
                       SharpCpuScratch& scratch, bool translucent) {
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
    if (scratch.sizes[0] != sw || scratch.sizes[1] != sh || scratch.sizes[2] != dw || scratch.sizes[3] != dh) {
        sharp_axis(sw, dw, scratch.column_a, scratch.column_b, scratch.column_w);
        sharp_axis(sh, dh, scratch.row_a, scratch.row_b, scratch.row_w);
        scratch.rows.resize(static_cast<size_t>(2) * dw);
        scratch.sizes[0] = sw;
        scratch.sizes[1] = sh;
        scratch.sizes[2] = dw;
        scratch.sizes[3] = dh;
    }
    if (translucent)
        sharp_cpu<true>(src, sw, out, pitch, dw, dh, scratch);
    else
        sharp_cpu<false>(src, sw, out, pitch, dw, dh, scratch);
}

void present_draw_scaled(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect& src, const SDL_FRect& dst,
                         const FilterScale& filter, SharpScaler& scaler) {
    if (!texture || src.w <= 0 || src.h <= 0) return;
    if (filter.sharp && scaler.prepare(renderer, texture, dst.w / src.w, dst.h / src.h)) {
        scaler.draw(renderer, src, dst);
        return;
    }
    SDL_RenderTexture(renderer, texture, &src, &dst);
}

bool enhanced_present(const uint32_t* pixels, int width, int height, bool dirty) {
    PresenterState& s = state();
    EnhancedModule& module = enhanced_module();
    icon_frame(pixels, width, height);
    const uint64_t now = host_now_ns();
    const bool title_pending = module.title_until != 0;
    if (module.title_until != 0 && now > module.title_until) {
        module.title_until = 0;
        if (SDL_Window* window = host_window()) SDL_SetWindowTitle(window, "Kestrun");
    }
    std::string prompt_text;
    PresentOverlays overlays;
    overlays.keyboard = module.keyboard_overlay_shown;
    overlays.note = module.note_until != 0 && now < module.note_until;
    overlays.prompt = quicksave_prompt(prompt_text);
    const bool changed =
        present_changed(dirty, overlays, s.overlays_before, title_pending, module.screenshot_requested);
    s.overlays_before = overlays;

    SDL_Renderer* renderer = host_renderer();
    if (!renderer) return false;
    adopt_renderer(s, renderer);
    if (width != 320 || height != 200 || card_machine() != Machine::vga)
        return plain_path(s, renderer, pixels, width, height, changed);
    return enhanced_path(s, renderer, pixels, changed);
}

const Widening& enhanced_presenter_widening(uint64_t* built_at) {
    const PresenterState& s = state();
    if (built_at) *built_at = s.widening_built ? s.widening_time : 0;
    return s.widening;
}

void enhanced_presenter_reset() {
    PresenterState& s = state();
    if (s.renderer && s.renderer == host_renderer()) release_textures(s);
    state_storage() = std::make_unique<PresenterState>();
}

}  // namespace kn
