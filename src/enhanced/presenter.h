// The enhanced presenter: the game's picture over high-resolution layers of the 3D view, smooth
// motion, the widened cockpit and the world at the sides; the plain path for every other frame.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL3/SDL.h>

#include "enhanced/scene.h"
#include "enhanced/widening.h"

namespace kn {

// The host's presenter.
bool enhanced_present(const uint32_t* pixels, int width, int height, bool dirty);

// ---- Layout, pure.
struct PresentBox {
    int x = 0, y = 0, width = 0, height = 0;
    double sx = 0, sy = 0;  // output pixels per picture pixel
};
// The plain path's 4:3 box for an output size.
PresentBox present_plain_box(int ow, int oh);
// The enhanced path's box for an output size and aspect (4:3 or square pixels).
PresentBox present_enhanced_box(int ow, int oh, bool square);

// ---- High-resolution layers.
struct HiresLayer {
    SDL_Texture* texture = nullptr;  // streaming XRGB8888, owned
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;     // width x height palette indices
    std::vector<uint16_t> depth;     // width x height, only with debris on
};
void hires_layer_render(HiresLayer& layer, double x, double y, double width, double height, double scale_x,
                        double scale_y, double t, SDL_ScaleMode scale_mode);

// ---- View rectangles.
struct ViewRect {
    int32_t x0, x1, y0, y1, dx, dy;
};
static_assert(sizeof(ViewRect) == 24);

}  // namespace kn
