// The view rectangles: the places of the picture that show the 3D view as one rigid, unscaled
// piece, drawn from one high-resolution view layer; and the world to the left and right of the
// picture in the world widescreen mode.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "enhanced/presenter.h"

namespace kn {

namespace {

// A view pixel (vx, vy) is rendered by the game at picture point (40 + vx, 64 + vy).
constexpr int HOME_X = 40;
constexpr int HOME_Y = 64;

// The address is cut to 16 bits, so a read past the end of the 64K screen map wraps to its start:
// display_start 65000, row 2, column 0 gives 65640, which reads entry 104. The low byte of the
// entry is the view column and the high byte the view row.
uint16_t map_entry(const PresentPlacement& place, int row, int column) {
    const uint16_t a = static_cast<uint16_t>(place.display_start + row * 320 + column);
    return static_cast<uint16_t>((&place.scene->screen_map[0][0])[a]);
}

// Without a widening, output and source columns are the same. With one, c counts columns of the
// wider picture and has to be mapped before it indexes the mask or the screen map, which stay 320
// wide.
int source_column(const PresentPlacement& place, int row, int c) {
    return place.widening ? place.widening->column_map[static_cast<size_t>(row) * place.widening->width + c] : c;
}

double round_half_away(double v) { return std::round(v); }

}  // namespace

// Each row is cut into runs of covered pixels that share one offset, and a run prolongs the
// rectangle above it when both ends and both offsets agree. A row from 40 to 200 followed by one
// from 40 to 190 therefore gives two rectangles. x0 and x1 are output columns, while dx is
// measured from the source column.
void view_rects_scan(std::vector<ViewRect>& rects, std::vector<uint32_t>& open, const PresentPlacement& place) {
    rects.clear();
    open.clear();
    // `open` lists, in order of x0, the rectangles that ended on the row above; the rectangles of
    // this row are appended behind them and become the list of the next row.
    for (int y = 0; y < 200; ++y) {
        const size_t above = open.size();
        size_t candidate = 0;
        int c = 0;
        const int width = place.picture_width;
        while (c < width) {
            const int sc = source_column(place, y, c);
            if (!place.coverage_mask[y * 320 + sc]) {
                ++c;
                continue;
            }
            const int c0 = c;
            const uint16_t m = map_entry(place, y, sc);
            // The offset leads from a picture point to the point where the game renders that view
            // pixel. For picture point (60, 70) and entry 0x0614, dx is 20 - 60 + 40 = 0 and dy is
            // 6 - 70 + 64 = 0: the pixel is at home.
            const int dx = (m & 0xFF) - sc + HOME_X;
            const int vy = m >> 8;
            for (++c; c < width; ++c) {
                const int next = source_column(place, y, c);
                if (!place.coverage_mask[y * 320 + next]) break;
                const uint16_t m2 = map_entry(place, y, next);
                if ((m2 & 0xFF) - next + HOME_X != dx || (m2 >> 8) != vy) break;
            }
            const int dy = vy - y + HOME_Y;
            while (candidate < above && rects[open[candidate]].x0 < c0) ++candidate;
            // Runs and open rectangles both go from left to right, so one forward walk of
            // `candidate` finds every match. The entries are indices because push_back may move
            // the rectangles in memory.
            if (candidate < above) {
                ViewRect& r = rects[open[candidate]];
                if (r.x0 == c0 && r.x1 == c && r.dx == dx && r.dy == dy) {
                    r.y1 = y + 1;
                    open.push_back(open[candidate]);
                    continue;
                }
            }
            rects.push_back({c0, c, y, y + 1, dx, dy});
            open.push_back(static_cast<uint32_t>(rects.size() - 1));
        }
        // Rectangles that found no continuation drop out here. They stay in `rects` with the y1
        // they reached.
        open.erase(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(above));
    }
}

// The bounding box of all rectangles in the game's rendering coordinates. Subtracting the margin
// turns output columns into picture columns: x0 = 60 with margin 20 and dx = 5 starts at 45. An
// empty list gives an inverted box, so the caller has to test for that first.
ViewRegion view_rects_region(const std::vector<ViewRect>& rects, int margin) {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    for (const ViewRect& r : rects) {
        x0 = std::min(x0, r.x0 - margin + r.dx);
        x1 = std::max(x1, r.x1 - margin + r.dx);
        y0 = std::min(y0, r.y0 + r.dy);
        y1 = std::max(y1, r.y1 + r.dy);
    }
    return {x0, y0, x1, y1};
}

void view_rects_draw(SDL_Renderer* renderer, HiresLayer& layer, SharpScaler& scaler,
                     const std::vector<ViewRect>& rects, const PresentPlacement& place) {
    if (rects.empty()) return;
    const ViewRegion region = view_rects_region(rects, place.margin);
    hires_layer_render(layer, region.x0, region.y0, region.x1 - region.x0, region.y1 - region.y0, place.lsx,
                       place.lsy, place.t, place.layer_mode);
    if (!layer.texture) return;
    // With sharp layers the whole layer is copied up once and every rectangle drawn from it.
    const bool sharp = place.layer_sharp &&
                       scaler.prepare(renderer, layer.texture, place.sx / place.lsx, place.sy / place.lsy);
    for (const ViewRect& r : rects) {
        // Edges are rounded, not sizes, so rectangles that touch share the same output pixel edge
        // and leave no gap or overlap. At scale 1.5 an edge at 101 becomes 152 for both
        // neighbours.
        const double X0 = round_half_away(r.x0 * place.sx + place.pic_x);
        const double Y0 = round_half_away(r.y0 * place.sy + place.pic_y);
        const double X1 = round_half_away(r.x1 * place.sx + place.pic_x);
        const double Y1 = round_half_away(r.y1 * place.sy + place.pic_y);
        const SDL_FRect dst{static_cast<float>(X0), static_cast<float>(Y0), static_cast<float>(X1 - X0),
                            static_cast<float>(Y1 - Y0)};
        // The source is computed back from the rounded edges, so rounding shifts the sampled part
        // instead of stretching it. With sx 1.5, lsx 3, region.x0 100 and no margin or offset, the
        // edge at 101 lands on 152, and (152 / 1.5 - 100) * 3 samples from texel 4, not 3.
        const SDL_FRect src{
            static_cast<float>(((X0 - place.pic_x) / place.sx - place.margin + r.dx - region.x0) * place.lsx),
            static_cast<float>(((Y0 - place.pic_y) / place.sy + r.dy - region.y0) * place.lsy),
            static_cast<float>((X1 - X0) / place.sx * place.lsx), static_cast<float>((Y1 - Y0) / place.sy * place.lsy)};
        if (sharp) scaler.draw(renderer, src, dst);
        else SDL_RenderTexture(renderer, layer.texture, &src, &dst);
    }
}

// Finds the offsets of the outermost covered pixels, from which the world is continued sideways.
// It fails when nothing is covered or a third distinct offset turns up; `offsets` may then be
// partly filled and must not be used.
bool world_side_offsets(const PresentPlacement& place, WorldSideOffsets& offsets) {
    int seen = 0;
    int seen_dx[2] = {}, seen_dy[2] = {};
    int leftmost = 320, rightmost = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (!place.coverage_mask[y * 320 + x]) continue;
            const uint16_t m = map_entry(place, y, x);
            const int dx = (m & 0xFF) - x + HOME_X;
            const int dy = (m >> 8) - y + HOME_Y;
            bool known = false;
            for (int k = 0; k < seen; ++k) known = known || (seen_dx[k] == dx && seen_dy[k] == dy);
            if (!known) {
                if (seen == 2) return false;
                seen_dx[seen] = dx;
                seen_dy[seen] = dy;
                ++seen;
            }
            // The start values 320 and -1 make the first covered pixel set both sides. The strict
            // comparisons let the topmost row win among rows that reach equally far.
            if (x < leftmost) {
                leftmost = x;
                offsets.dx_left = dx;
                offsets.dy_left = dy;
            }
            if (x > rightmost) {
                rightmost = x;
                offsets.dx_right = dx;
                offsets.dy_right = dy;
            }
        }
    }
    return seen > 0;
}

void world_sides_draw(SDL_Renderer* renderer, HiresLayer& left, HiresLayer& right, SharpScaler& left_scaler,
                      SharpScaler& right_scaler, const PresentPlacement& place) {
    WorldSideOffsets o;
    if (!world_side_offsets(place, o)) return;
    const PresentBox& box = place.box;
    // The bar beside the picture in picture units: 240 output pixels at scale 4.5 are 53.3
    // columns. The height spans the whole output, so `top` is negative when there is space above
    // the picture.
    const double w = box.x / box.sx;
    const double h = place.oh / box.sy;
    const double top = -box.y / box.sy;
    // The left layer ends where picture column 0 begins and the right one starts at column 320,
    // each moved by its own side's offset, so the world runs on across the picture's edges.
    hires_layer_render(left, o.dx_left - w, o.dy_left + top, w, h, place.lsx, place.lsy, place.t, place.layer_mode);
    hires_layer_render(right, o.dx_right + 320, o.dy_right + top, w, h, place.lsx, place.lsy, place.t,
                       place.layer_mode);
    const SDL_FRect src{0, 0, static_cast<float>(w * place.lsx), static_cast<float>(h * place.lsy)};
    const FilterScale filter{place.layer_mode, place.layer_sharp};
    const SDL_FRect left_dst{0, 0, static_cast<float>(box.x), static_cast<float>(place.oh)};
    const float right_x = static_cast<float>(box.x + box.width);
    // The width is taken up to the output's edge, so the strip reaches the last output column.
    // Both strips use the same source size, which fits a centred picture.
    const SDL_FRect right_dst{right_x, 0, static_cast<float>(place.ow) - right_x, static_cast<float>(place.oh)};
    present_draw_scaled(renderer, left.texture, src, left_dst, filter, left_scaler);
    present_draw_scaled(renderer, right.texture, src, right_dst, filter, right_scaler);
}

}  // namespace kn
