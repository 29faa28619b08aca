// The enhanced presenter's frame: the host's presenter hook, the plain path for every frame that
// is not the VGA picture, and the enhanced path that composes the game's picture as an overlay
// over the high-resolution layers, with smooth motion, the widened cockpit and the world at the
// sides; and the window icon's capture of the title picture.
#include "enhanced/presenter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "enhanced/module.h"
#include "enhanced/overlays.h"
#include "enhanced/presenter_internal.h"
#include "enhanced/quicksave.h"
#include "enhanced/view3d.h"
#include "host/host.h"
#include "host/icon.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

// Takes each frame from the host, decides whether it must be drawn again and sends it down one of
// two paths. A 320 x 200 picture on VGA goes to the enhanced path, which lays it out, finds the
// pixels that show the 3D view, draws layers for them and lays the picture on top; other frames
// are scaled into a 4:3 box. Both paths work on one state object and return true only after
// presenting. Textures belong to a renderer, so the state adopts the current renderer before
// either path runs.
constexpr uint64_t WIDEN_REBUILD = 250 * MS;   // newly animated repeats rebuild at most this often
constexpr int WIDEN_TOP = 12;                  // rows above stay as they are (edge columns repeated)
constexpr uint32_t VIDEO = 0xA0000;

bool g_icon_rebuild = false;  // the title was shown: the next frame may become the window icon

// On the heap: the masks and the previous frame are half a megabyte.
std::unique_ptr<PresenterState>& state_storage() {
    // Built on first use. enhanced_presenter_reset replaces the object, so a reference from
    // state() must not be kept across a reset.
    static std::unique_ptr<PresenterState> s = std::make_unique<PresenterState>();
    return s;
}
PresenterState& state() { return *state_storage(); }

void destroy_layer(HiresLayer& layer) {
    if (layer.texture) SDL_DestroyTexture(layer.texture);
    layer = HiresLayer{};
}

// Destroys through SDL, so it may run only while the renderer that made the textures still lives.
// Sizes go to 0 with the pointers, which makes the next draw create the textures again.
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
    // The pointers below are dropped without SDL_DestroyTexture: SDL freed the textures with their
    // renderer, and destroying them here would free them twice.
    if (s.renderer == renderer) return;
    s.renderer = renderer;
    s.plain_texture = nullptr;
    s.overlay_texture = nullptr;
    s.plain_w = s.plain_h = s.overlay_w = 0;
    s.sharp_texture = nullptr;
    s.sharp_source.clear();
    for (HiresLayer* layer : {&s.view_layer, &s.left_layer, &s.right_layer}) {
        // The layer's pixel and depth buffers are plain memory, independent of the renderer, and
        // stay allocated.
        layer->texture = nullptr;
        layer->width = layer->height = 0;
    }
    // A fresh scaler is assigned instead of calling release(), so the dead render target is not
    // touched.
    for (SharpScaler* scaler : {&s.sharp_plain, &s.sharp_overlay, &s.sharp_view, &s.sharp_left, &s.sharp_right})
        *scaler = SharpScaler{};
}

void clear_black(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
}

void tail(SDL_Renderer* renderer, int ow, int oh) {
    // Whatever draws on or reads the finished frame must run before SDL_RenderPresent, after which
    // SDL leaves the back buffer's contents undefined.
    note_draw(renderer, ow, oh);
    hd_snapshot_save(renderer);
    SDL_RenderPresent(renderer);
}

bool plain_path(PresenterState& s, SDL_Renderer* renderer, const uint32_t* pixels, int width, int height,
                bool changed) {
    int ow = 0, oh = 0;
    SDL_GetCurrentRenderOutputSize(renderer, &ow, &oh);
    // The size is compared before it is stored, so a resize forces a draw even when the host
    // reports no change.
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
        // A failed creation leaves the size at 0 beside the null texture, and the next call that
        // gets this far tries again.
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
    present_draw_picture(s, renderer, s.plain_texture, pixels, width, height, dst, scale, s.sharp_plain, false);
    if (filter == Filter::Crt) {
        // Output pixels per picture row. The lines need at least two: a box 600 high gives 3 for
        // 200 rows and gets them, but 1.25 for 480 rows and does not.
        const double row = static_cast<double>(box.height) / height;
        if (row >= 2) present_crt_lines(renderer, box.x, box.y, box.width, row, height);
    }
    screenshot_save(renderer, pixels, width, height);
    keyboard_overlay_draw(renderer, ow, oh);
    resume_prompt_draw(renderer, ow, oh);
    tail(renderer, ow, oh);
    return true;
}

// The widened cockpit's bookkeeping: what showed the view, what moved, and whether the widening
// must be built again.
void widen_update(PresenterState& s, const uint32_t* pixels, const PresentBox& box, int ow, int oh,
                  uint16_t display_start) {
    const EnhancedModule& module = enhanced_module();
    // The scene pointer is not tested here: the caller widens only with a valid mask, which needs
    // a current scene.
    const Scene& current = *module.current_scene;
    const int margin = present_widen_margin(box);
    const SceneIdentity identity = scene_identity(current);
    // Stable means that the previous and the current scene show the same cockpit. A cockpit seen
    // in a single scene therefore does not throw the masks away.
    const bool stable = module.previous_scene && module.previous_scene->valid &&
                        scene_identity(*module.previous_scene) == identity;
    const bool resized = !s.widening_built || ow != s.widening_ow || oh != s.widening_oh || margin != s.widening_margin;
    // True once for each newly stable cockpit: the build below stores its identity and the stable
    // flag, which makes this false at the next call. A build made for a resize while unstable
    // stores false, so the next stable scene still resets.
    const bool reset = stable && !(identity == s.widening_identity && s.widening_stable);
    if (reset) {
        std::fill(std::begin(s.view_seen_mask), std::end(s.view_seen_mask), false);
        std::fill(std::begin(s.animated_mask), std::end(s.animated_mask), false);
        // With the frame copied, the comparison below finds no difference, so nothing counts as
        // animated in the frame of a reset.
        std::copy(pixels, pixels + PICTURE, s.previous_frame);
    }
    const int16_t* map = &current.screen_map[0][0];
    bool animated_duplicate = false;
    for (int i = 0; i < PICTURE; ++i) {
        // The address can lie past the picture in the 64 KB of video memory, so it is checked
        // before it indexes the map. An entry of -1 names no view pixel.
        const uint16_t a = video_address(display_start, i);
        if (a < PICTURE && map[a] != -1) s.view_seen_mask[i] = true;
        // Animated are pixels that change without having shown the view since the last reset. The
        // view flag is set first, so a pixel where the view appears in this very frame is not
        // mistaken for a moving instrument.
        if (pixels[i] != s.previous_frame[i] && !s.view_seen_mask[i] && !s.animated_mask[i]) {
            s.animated_mask[i] = true;
            if (s.widening_built && s.widening.duplicated[i]) animated_duplicate = true;
        }
        s.previous_frame[i] = pixels[i];
    }
    const uint64_t t1 = host_now_ns();
    // A resize or a newly stable cockpit rebuilds at once, whatever the time since the last build;
    // the limit holds only for animation found in duplicated pixels.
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

// The order of the steps matters: the coverage mask decides the overlay mode, the overlay mode
// decides the texture's format and alpha, and the layers must be drawn before the picture that is
// blended over them.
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

    // Two clocks are read: this one times the motion and the statistics window, the work clock
    // below gives the cost of the frame.
    const uint64_t start = host_now_ns();
    const uint64_t cost_start = host_work_clock_ns();
    SmoothMotion motion;
    bool mask_valid = false;
    const uint16_t display_start = vga_start();
    const Scene* current = module.current_scene;
    const Scene* previous = module.previous_scene;
    // If any of these fails, the mask stays invalid and t stays 1, and the game's picture is drawn
    // opaque, without layers.
    if (module.enhanced_picture && any_enhancement(settings) && card_machine() == Machine::vga && current &&
        current->valid) {
        const Coverage coverage = present_coverage(s.coverage_mask, *current, &mem[VIDEO], display_start, start);
        mask_valid = coverage.valid;
        if (mask_valid && settings.smooth_motion && previous && previous->valid &&
            view3d_compatible(*previous, *current)) {
            // Scenes that are not compatible are not blended: t keeps its default of 1, which is
            // the current scene.
            motion = present_smooth_t(start, current->time, previous->time);
        }
    }
    // While motion interpolates, every call draws, even if the host has no new frame. A mask that
    // turns valid or invalid forces a draw too, since the overlay may switch between opaque and
    // translucent.
    if (!present_enhanced_redraw(changed, motion.interpolating, size_changed, mask_valid, s.mask_was_valid))
        return false;
    s.mask_was_valid = mask_valid;

    for (int i = 0; i < 256; ++i) module.palette_argb[i] = vga_dac_argb(static_cast<uint8_t>(i));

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
        // The laid-out columns are spread over the whole output width, so this scale can differ
        // from box.sx, while the rows keep box.sy.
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
    // Each of these needs layers under the picture. With none of them set, the view pixels of the
    // game's own picture are shown as they are.
    const bool overlay_mode = mask_valid && (settings.hires_view || settings.smooth_motion || widened);

    // The overlay: the game's picture, transparent where it shows the view that the layers draw.
    const FilterScale filter = present_filter_scale(settings.filter);
    const int pw = place.picture_width;
    // Outside the overlay mode every pixel is opaque: drawn without alpha and blending, in the
    // window's own pixel format, it shows the same picture, and the software renderer copies it
    // straight instead of blending a converted copy.
    const SDL_PixelFormat overlay_format = overlay_mode ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888;
    // The format belongs to the test because turning the overlay mode on or off changes it, and
    // the blend mode is set only when the texture is made.
    if (!s.overlay_texture || s.overlay_w != pw || s.overlay_texture->format != overlay_format) {
        if (s.overlay_texture) SDL_DestroyTexture(s.overlay_texture);
        s.overlay_texture = SDL_CreateTexture(renderer, overlay_format, SDL_TEXTUREACCESS_STREAMING, pw, 200);
        s.overlay_w = s.overlay_texture ? pw : 0;
        // Port: an overlay texture that cannot be made draws nothing, as the plain path does.
        if (!s.overlay_texture) return false;
        SDL_SetTextureBlendMode(s.overlay_texture, overlay_mode ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        // Sized together with the texture, so the loop below and the upload at pw * 4 bytes a row
        // stay inside the buffer.
        s.overlay_pixels.assign(static_cast<size_t>(pw) * 200, 0);
    }
    // Set at each draw, since the filter can change while the texture is kept.
    SDL_SetTextureScaleMode(s.overlay_texture, filter.mode);
    for (int r = 0; r < 200; ++r) {
        uint32_t* out = &s.overlay_pixels[static_cast<size_t>(r) * pw];
        const uint16_t* columns = widened ? &s.widening.column_map[static_cast<size_t>(r) * pw] : nullptr;
        for (int c = 0; c < pw; ++c) {
            // A map entry is a source column within the same row. In row 10, column 5 reads pixel
            // 3205 without widening; with a map entry of 0 it reads 3200.
            const int source = r * 320 + (columns ? columns[c] : c);
            const uint32_t colour = pixels[source] & 0xFFFFFF;
            // A covered pixel keeps alpha 0 and lets the layer through; others become opaque, so
            // 0x123456 turns into 0xFF123456. The mask is looked up by source pixel, so a repeated
            // column is transparent exactly where its original is.
            out[c] = overlay_mode && s.coverage_mask[source] ? colour : colour | 0xFF000000u;
        }
    }
    if (!SDL_UpdateTexture(s.overlay_texture, nullptr, s.overlay_pixels.data(), pw * 4)) return false;

    // An opaque picture as large as the output leaves nothing of the black to show.
    if (overlay_mode || place.pic_x != 0 || place.pic_y != 0 || place.pic_width != ow || place.pic_height != oh)
        clear_black(renderer);
    // High-resolution layers are made at output scale and need no smoothing. Otherwise a layer has
    // one texel per picture pixel and is enlarged with the same filter as the picture, so both
    // look alike.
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
    // The mask test must stand before scene_get: it guarantees that the current scene is not null.
    if (settings.widescreen == Wide::World && mask_valid && box.x >= 1 && scene_get(*current, ds_chase_on) == 0)
        world_sides_draw(renderer, s.left_layer, s.right_layer, s.sharp_left, s.sharp_right, place);
    if (overlay_mode) {
        view_rects_scan(s.view_rects, s.open_rects, place);
        view_rects_draw(renderer, s.view_layer, s.sharp_view, s.view_rects, place);
    }
    const SDL_FRect dst{static_cast<float>(place.pic_x), static_cast<float>(place.pic_y),
                        static_cast<float>(place.pic_width), static_cast<float>(place.pic_height)};
    present_draw_picture(s, renderer, s.overlay_texture, s.overlay_pixels.data(), pw, 200, dst, filter,
                         s.sharp_overlay, overlay_mode);
    if (settings.filter == Filter::Crt && place.sy >= 2)
        present_crt_lines(renderer, place.pic_x, place.pic_y, place.pic_width, place.sy, 200);

    // Called before the screenshot, the overlays and the present, so the measured cost leaves out
    // their work and any wait for the display.
    present_statistics(s, renderer, start, cost_start, mask_valid, motion.interpolating);

    screenshot_save(renderer, pixels, 320, 200);
    keyboard_overlay_draw(renderer, ow, oh);
    resume_prompt_draw(renderer, ow, oh);
    tail(renderer, ow, oh);
    return true;
}

}  // namespace

// The side that limits the box is taken whole and the other follows from 4:3. For 1280 x 1024, a
// full height would need 1365 columns, so the box is 1280 x 960 at y 32, with sx 4 and sy 4.8.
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

// The ratio 1.6 is 320 / 200, which makes sx and sy equal but for rounding. Sizes round to the
// nearest pixel and the position follows from the rounded size: 1366 x 768 with square pixels
// gives 1228.8, so 1229 columns at x 68, with a right bar one pixel wider than the left.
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
    // An empty box has a scale of 0, which must not become a divisor.
    if (box.sx <= 0) return 0;
    // Rounded up so that the last, partly visible column is included: a box at x 40 with sx 3.75
    // gives 10.67, so 11 columns. At x 240 with sx 4.5 it would be 54, and the limit makes it 28.
    return std::min(28, static_cast<int>(std::ceil(box.x / box.sx)));
}

bool present_changed(bool dirty, const PresentOverlays& now, const PresentOverlays& before, bool title_pending,
                     bool screenshot_requested) {
    // A visible overlay forces a draw at every call; its state from the call before adds one more
    // after it has gone, which wipes it from the window.
    return dirty || now.keyboard || before.keyboard || now.note || before.note || now.prompt || before.prompt ||
           title_pending || screenshot_requested;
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

void icon_on_title_shown() { g_icon_rebuild = true; }

void icon_frame(const uint32_t* pixels, int width, int height) {
    if (!g_icon_rebuild) return;
    g_icon_rebuild = false;
    if (width != 320 || height != 200 || card_machine() != Machine::vga) return;
    icon_use_title(pixels);
}

// The icon, the window title and the overlay states are dealt with before the renderer is looked
// up, so they advance even when nothing is drawn.
bool enhanced_present(const uint32_t* pixels, int width, int height, bool dirty) {
    PresenterState& s = state();
    EnhancedModule& module = enhanced_module();
    icon_frame(pixels, width, height);
    const uint64_t now = host_now_ns();
    // Read before the time is cleared below, so the call that restores the title still counts as
    // changed.
    const bool title_pending = module.title_until != 0;
    if (module.title_until != 0 && now > module.title_until) {
        module.title_until = 0;
        if (SDL_Window* window = host_window()) SDL_SetWindowTitle(window, "Kestrun");
    }
    std::string prompt_text;
    PresentOverlays overlays;
    overlays.keyboard = module.keyboard_overlay_shown;
    overlays.note = module.note_until != 0 && now < module.note_until;
    // Only whether the question shows matters here; the text is not used.
    overlays.prompt = quicksave_prompt(prompt_text);
    const bool changed =
        present_changed(dirty, overlays, s.overlays_before, title_pending, module.screenshot_requested);
    s.overlays_before = overlays;

    SDL_Renderer* renderer = host_renderer();
    if (!renderer) return false;
    // Must precede both paths, which would otherwise reuse texture pointers of a renderer that is
    // gone.
    adopt_renderer(s, renderer);
    // The enhanced path reads 320 x 200 pixels without checking, so no other size may reach it.
    if (width != 320 || height != 200 || card_machine() != Machine::vga)
        return plain_path(s, renderer, pixels, width, height, changed);
    return enhanced_path(s, renderer, pixels, changed);
}

// The reference points into the state object and is dead after enhanced_presenter_reset.
const Widening& enhanced_presenter_widening(uint64_t* built_at) {
    const PresenterState& s = state();
    if (built_at) *built_at = s.widening_built ? s.widening_time : 0;
    return s.widening;
}

void enhanced_presenter_reset() {
    PresenterState& s = state();
    // Textures are destroyed only if their renderer is still the host's; those of an earlier one
    // are dropped with the old state.
    if (s.renderer && s.renderer == host_renderer()) release_textures(s);
    state_storage() = std::make_unique<PresenterState>();
}

}  // namespace kn
