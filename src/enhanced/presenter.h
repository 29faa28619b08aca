// The enhanced presenter: the game's picture over high-resolution layers of the 3D view, smooth
// motion, the widened cockpit and the world at the sides; the plain path for every other frame.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL3/SDL.h>

#include "enhanced/scene.h"
#include "enhanced/widening.h"
#include "host/settings.h"

namespace kn {

// The host's presenter.
bool enhanced_present(const uint32_t* pixels, int width, int height, bool dirty);

// ---- The window icon from the title picture.
// The title-shown observer (registered by the icon's install): asks for a rebuild from the next
// shown frame.
void icon_on_title_shown();
// Called with every frame the presenter shows: after the title was shown, a 320 x 200 frame on
// VGA becomes the window icon and title_icon.bmp; any other frame drops the rebuild.
void icon_frame(const uint32_t* pixels, int width, int height);

// ---- Layout, pure.
struct PresentBox {
    int x = 0, y = 0, width = 0, height = 0;
    double sx = 0, sy = 0;  // output pixels per picture pixel
};
// The plain path's 4:3 box for an output size.
PresentBox present_plain_box(int ow, int oh);
// The enhanced path's box for an output size and aspect (4:3 or square pixels).
PresentBox present_enhanced_box(int ow, int oh, bool square);
// The widened cockpit's extra columns a side: enough picture columns to fill the left bar, at
// most 28.
int present_widen_margin(const PresentBox& box);

// ---- The redraw decision, pure.
// The port's overlays as shown at one call.
struct PresentOverlays {
    bool keyboard = false;  // the keyboard list
    bool note = false;      // a note
    bool prompt = false;    // the resume question
};
// Whether the picture must be drawn again although the host did not mark the frame dirty: an
// overlay shows or just went, the window title waits to be restored, or a screenshot is due.
bool present_changed(bool dirty, const PresentOverlays& now, const PresentOverlays& before, bool title_pending,
                     bool screenshot_requested);
// The coverage mask: per picture pixel, 1 where the video memory shows the view pixel that the
// scene's screen map names there. `video` is the 64 KB at A000:0000.
struct Coverage {
    bool valid = false;
    uint32_t mapped = 0, matched = 0;
};
Coverage present_coverage(uint8_t mask[64000], const Scene& scene, const uint8_t* video, uint16_t display_start,
                          uint64_t now);
// The interpolation factor towards the current scene at `now`.
struct SmoothMotion {
    double t = 1;
    bool interpolating = false;
};
SmoothMotion present_smooth_t(uint64_t now, uint64_t current_time, uint64_t previous_time);
// Whether the enhanced path draws this call.
bool present_enhanced_redraw(bool changed, bool interpolating, bool size_changed, bool mask_valid,
                             bool mask_was_valid);

// The cockpit a scene shows: station, pilot's look, chase view and the three guns.
struct SceneIdentity {
    uint16_t station = 0, look = 0;
    uint8_t chase = 0, bow = 0, midship = 0, stern = 0;
    bool operator==(const SceneIdentity&) const = default;
};
SceneIdentity scene_identity(const Scene& scene);

// ---- Scaling by the filter. SDL has no pixel-art scale mode: sharp pixels are copied nearest
// to a whole multiple of their size (per axis the scale rounded up) and that is scaled linearly
// to the destination, which equals nearest at whole scales and blends at most one output pixel
// per source pixel edge otherwise.
struct FilterScale {
    SDL_ScaleMode mode = SDL_SCALEMODE_NEAREST;  // the source texture's own scale mode
    bool sharp = false;                          // drawn through a SharpScaler
};
FilterScale present_filter_scale(Filter filter);
struct SharpScaler {
    SDL_Texture* texture = nullptr;  // render target, owned
    int width = 0, height = 0;
    int kx = 1, ky = 1;              // target pixels per source texel
    // Copies `source` into the target at (kx, ky) = (ceil scale_x, ceil scale_y), each at least 1
    // and within the renderer's texture limit. False when the target cannot be made.
    bool prepare(SDL_Renderer* renderer, SDL_Texture* source, double scale_x, double scale_y);
    // Draws the source rectangle `src` (source texels) of the prepared copy into `dst`.
    void draw(SDL_Renderer* renderer, const SDL_FRect& src, const SDL_FRect& dst) const;
    void release();
};
// Draws `src` of a texture into `dst`: directly, or through `scaler` when the filter is sharp.
void present_draw_scaled(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect& src, const SDL_FRect& dst,
                         const FilterScale& filter, SharpScaler& scaler);
// The same sharp scaling done on the CPU, for the software renderer, whose own scaling of the
// whole window at every changed frame costs far more: `src` (sw x sh pixels, 0xAARRGGBB) scaled
// to dw x dh into `out` (`pitch` pixels a row); an opaque picture's alpha is set opaque, a
// translucent one's is scaled with its colours. `scratch` keeps the work buffers from one frame
// to the next.
struct SharpCpuScratch {
    std::vector<uint16_t> column_a, column_b, row_a, row_b;  // the two source texels of each output
    std::vector<uint16_t> column_w, row_w;                   // the second one's weight, 0..256
    std::vector<uint32_t> rows;  // two source rows scaled across (dw each): even and odd rows
    int row_of[2] = {-1, -1};    // the source row each holds
    int sizes[4] = {};           // sw, sh, dw, dh the tables were made for
};
void present_sharp_cpu(const uint32_t* src, int sw, int sh, uint32_t* out, int pitch, int dw, int dh,
                       SharpCpuScratch& scratch, bool translucent = false);

// ---- High-resolution layers.
struct HiresLayer {
    SDL_Texture* texture = nullptr;  // streaming XRGB8888, owned
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;     // width x height palette indices
    std::vector<uint16_t> depth;     // width x height, only with debris on
};
void hires_layer_render(HiresLayer& layer, double x, double y, double width, double height, double scale_x,
                        double scale_y, double t, SDL_ScaleMode scale_mode);

// Steps of the layer render, open for tests: the haze colours of a sky and water index, and the
// colour of the horizon band at picture row p with the horizon at row h (false outside the band).
struct LayerHaze {
    uint32_t sky = 0, water = 0, haze = 0;  // 0xFFRRGGBB
    double k = 0;                           // how far the haze is pulled towards pale blue
};
LayerHaze layer_haze(const uint32_t palette[256], uint8_t sky_index, uint8_t water_index);
bool layer_band_colour(const LayerHaze& haze, double p, double h, uint32_t& colour);

// ---- View rectangles.
struct ViewRect {
    int32_t x0, x1, y0, y1, dx, dy;
    bool operator==(const ViewRect&) const = default;
};
static_assert(sizeof(ViewRect) == 24);

// What the view rectangles and the world sides need from one enhanced render.
struct PresentPlacement {
    const Scene* scene = nullptr;
    const uint8_t* coverage_mask = nullptr;  // 64,000 entries
    uint16_t display_start = 0;
    double pic_x = 0, pic_y = 0, pic_width = 0, pic_height = 0;  // output pixels
    int picture_width = 320;                 // columns as laid out
    double sx = 1, sy = 1;                   // output pixels per laid-out column and per row
    int margin = 0;
    const Widening* widening = nullptr;      // when widened
    PresentBox box;
    int ow = 0, oh = 0;
    double lsx = 1, lsy = 1;                 // layer texture pixels per picture pixel
    SDL_ScaleMode layer_mode = SDL_SCALEMODE_NEAREST;
    bool layer_sharp = false;                // layers drawn through the sharp scaler
    double t = 1;
};
// The rectangles of the laid-out picture in which the view shows with one offset (`open` is
// the scan's working list of the rectangles still open, as indices into `rects`).
void view_rects_scan(std::vector<ViewRect>& rects, std::vector<uint32_t>& open, const PresentPlacement& place);
// The home region the rectangles need: x0, y0, x1, y1 (picture units).
struct ViewRegion {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
ViewRegion view_rects_region(const std::vector<ViewRect>& rects, int margin);
// Renders the view layer once over the region and draws every rectangle from it; nothing without
// rectangles.
void view_rects_draw(SDL_Renderer* renderer, HiresLayer& layer, SharpScaler& scaler,
                     const std::vector<ViewRect>& rects, const PresentPlacement& place);
// The offsets of the leftmost and rightmost covered pixels; false when none is covered or more
// than two offsets show.
struct WorldSideOffsets {
    int32_t dx_left = 0, dy_left = 0, dx_right = 0, dy_right = 0;
};
bool world_side_offsets(const PresentPlacement& place, WorldSideOffsets& offsets);
// Renders and draws the world to the left and right of the box.
void world_sides_draw(SDL_Renderer* renderer, HiresLayer& left, HiresLayer& right, SharpScaler& left_scaler,
                      SharpScaler& right_scaler, const PresentPlacement& place);

// Releases the presenter's textures and forgets its state (tests; the renderer must still live).
void enhanced_presenter_reset();
// The widened cockpit's map and the host time of its last build (0: never built), for tests.
const Widening& enhanced_presenter_widening(uint64_t* built_at);

}  // namespace kn
