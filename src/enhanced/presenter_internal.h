// What the presenter's pieces share: the presenter's state for the run and the steps that one
// piece runs for another (the filters' drawing, the statistics).
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

#include "enhanced/presenter.h"
#include "enhanced/widening.h"

namespace kn {

inline constexpr int PICTURE = 64000;
inline constexpr uint64_t MS = 1000000;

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

// The video memory's address of picture pixel i from the display start, wrapping in 64 KB.
inline uint16_t video_address(uint16_t display_start, int i) { return static_cast<uint16_t>(display_start + i); }

// Draws a picture into `dst` through the filter, a translucent one blended.
void present_draw_picture(PresenterState& s, SDL_Renderer* renderer, SDL_Texture* texture, const uint32_t* pixels,
                          int width, int height, const SDL_FRect& dst, const FilterScale& filter, SharpScaler& scaler,
                          bool translucent);
// The CRT filter's dark lines over `rows` picture rows of `row_height` output pixels from y.
void present_crt_lines(SDL_Renderer* renderer, double x, double y, double width, double row_height, int rows);
// KN_PRESENT_STATS: counts one enhanced present that began at `start` (the game's time) and
// `cost_start` (host_work_clock_ns, for its cost) and prints the figures every 5 s.
void present_statistics(PresenterState& s, SDL_Renderer* renderer, uint64_t start, uint64_t cost_start,
                        bool mask_valid, bool interpolating);

}  // namespace kn
