// The high-resolution view's drawing primitives: the rectangle fill, the lazy projection of the
// game's terrain vertices and of a far cell's vertices, the terrain primitive and the triangle
// rasteriser that writes palette indices and a depth value.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "enhanced/view3d.h"

namespace kn {

namespace {

// Port: the game's spans were 16-bit and could not run away. Here an edge of a thin triangle can
// reach any value, so every span, row and column limit is clamped into [0, limit] in double and
// only then converted to an int.
int clamp_index(double v, int limit) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= limit) return limit;
    return static_cast<int>(v);
}

// The stored depth of a w value (255 near): 256 w, held inside the 16 bits.
uint16_t depth_value(double w) { return static_cast<uint16_t>(std::clamp(std::floor(256.0 * w), 0.0, 65535.0)); }

ViewProjection camera_projection(const ViewCamera& c) { return ViewProjection{c.x, c.z, c.heading, c.horizon}; }

// The edge (x0, y0)-(x1, y1): its X at row y, held within +-1e30 (a level edge gives x1). The
// slope is taken once; an edge too steep for it divides at each row.
struct Edge {
    double x0, y0, x1, dy, slope;
    Edge(double ax, double ay, double bx, double by)
        : x0(ax), y0(ay), x1(bx), dy(by - ay), slope(by == ay ? 0 : (bx - ax) / (by - ay)) {}
    double at(double y) const {
        if (dy == 0) return x1;
        const double x = std::isfinite(slope) ? x0 + slope * (y - y0) : x0 + (x1 - x0) * (y - y0) / dy;
        return std::clamp(x, -1e30, 1e30);
    }
};

}  // namespace

int view3d_first_at(double v, int limit) { return clamp_index(std::ceil(v - 0.5), limit); }

void view3d_fill_target(const ViewTarget& t, uint8_t colour, double x1, double y1, double x2, double y2,
                        const uint16_t* depth) {
    if (!t.pixels) return;
    // Port: a non-finite corner draws nothing, as a non-finite triangle point does.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    const int c0 = view3d_first_at((x1 - t.origin_x) * t.scale_x, t.width);
    const int c1 = view3d_first_at((x2 - t.origin_x) * t.scale_x, t.width);
    const int r0 = view3d_first_at((y1 - t.origin_y) * t.scale_y, t.height);
    const int r1 = view3d_first_at((y2 - t.origin_y) * t.scale_y, t.height);
    if (c1 <= c0) return;
    for (int r = r0; r < r1; ++r) {
        const size_t at = static_cast<size_t>(r) * t.width;
        std::memset(t.pixels + at + c0, colour, static_cast<size_t>(c1 - c0));
        if (depth && t.depth) std::fill(t.depth + at + c0, t.depth + at + c1, *depth);
    }
}

void view3d_fill_rect(ViewRenderState& state, uint8_t colour, double x1, double y1, double x2, double y2) {
    view3d_fill_target(state.target, colour, x1, y1, x2, y2, nullptr);
}

void view3d_vertex(ViewRenderState& state, int v) {
    if (v < 0 || v > 1023 || state.vertex_done[v]) return;
    state.vertex_done[v] = true;
    const Scene& s = *state.scene;
    const uint16_t i = static_cast<uint16_t>(v);
    state.vertex_w[v] = camera_projection(state.camera)
                            .point(scene_get(s, ds_vertex_x, i), scene_get(s, ds_vertex_z, i),
                                   scene_byte(s, ds_vertex_height.at(i)), state.vertex_sx[v], state.vertex_sy[v]);
}

void view3d_project_cell(const ViewRenderState& state, const std::vector<FarVertex>& vertices,
                         std::vector<double>& sx, std::vector<double>& sy, std::vector<double>& w) {
    const ViewProjection p = camera_projection(state.camera);
    const size_t n = vertices.size();
    sx.resize(n);
    sy.resize(n);
    w.resize(n);
    for (size_t k = 0; k < n; ++k) w[k] = p.point(vertices[k].x, vertices[k].z, vertices[k].height, sx[k], sy[k]);
}

void view3d_wrapped_triangle(ViewRenderState& state, uint8_t colour, bool depth_wanted, const double sx[3],
                             const double sy[3], const double w[3]) {
    double x[3] = {sx[0], sx[1], sx[2]};
    // The second and third points are taken relative to the first across the 16-bit angle wrap
    // (512 picture columns a turn), so a triangle seen across the back of the turn stays compact.
    for (int k = 1; k < 3; ++k) {
        x[k] = sx[0] + wrapped_difference((sx[k] - sx[0]) * 128.0, 0) / 128.0;
    }
    view3d_triangle(state, colour, depth_wanted, x, sy, w);
}

void view3d_primitive(ViewRenderState& state, int i, int type, uint8_t colour) {
    if (type == 1 || i > 1021) return;  // lines are not drawn in the high-resolution view
    const int f = (type & 2) ? i - 1 : i;
    if (f < 0) return;
    const int v[3] = {f, i + 1, i + 2};
    double sx[3], sy[3], w[3];
    bool depth_wanted = false;
    for (int k = 0; k < 3; ++k) {
        view3d_vertex(state, v[k]);
        sx[k] = state.vertex_sx[v[k]];
        sy[k] = state.vertex_sy[v[k]];
        w[k] = state.vertex_w[v[k]];
        depth_wanted |= scene_byte(*state.scene, ds_vertex_height.at(static_cast<uint16_t>(v[k]))) != 0;
    }
    view3d_wrapped_triangle(state, colour, depth_wanted, sx, sy, w);
}

void view3d_triangle(ViewRenderState& state, uint8_t colour, bool depth_wanted, const double x[3],
                     const double y[3], const double w[3]) {
    const ViewTarget& t = state.target;
    if (!t.pixels) return;
    struct P {
        double x, y, w;
    } p[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = {(x[k] - t.origin_x) * t.scale_x, (y[k] - t.origin_y) * t.scale_y, w[k]};
        // Port: a non-finite point draws nothing (the game's integers could not hold one).
        if (!std::isfinite(p[k].x) || !std::isfinite(p[k].y) || !std::isfinite(p[k].w)) return;
    }
    // Top, middle, bottom by Y; equal Ys keep their order.
    if (p[1].y < p[0].y) std::swap(p[0], p[1]);
    if (p[2].y < p[1].y) std::swap(p[1], p[2]);
    if (p[1].y < p[0].y) std::swap(p[0], p[1]);
    const P& top = p[0];
    const P& mid = p[1];
    const P& bot = p[2];
    const double sxw = t.scale_x;
    const double hy = t.scale_y / 2;
    const double min_x = std::min({top.x, mid.x, bot.x});
    const double max_x = std::max({top.x, mid.x, bot.x});
    if (max_x + sxw < 0 || min_x > t.width || bot.y + hy < 0 || top.y - hy > t.height) return;

    const int row0 = view3d_first_at(top.y - hy, t.height);
    const int row1 = view3d_first_at(bot.y + hy, t.height);

    // The depth plane through the three points, clamped to their range.
    const bool plane = t.depth && depth_wanted;
    double pa = 0, pb = 0, w_lo = 0, w_hi = 0;
    bool flat = true;
    if (plane) {
        w_lo = std::min({top.w, mid.w, bot.w});
        w_hi = std::max({top.w, mid.w, bot.w});
        const double det = (mid.x - top.x) * (bot.y - top.y) - (mid.y - top.y) * (bot.x - top.x);
        if (std::fabs(det) >= 1e-9) {
            flat = false;
            pa = ((mid.w - top.w) * (bot.y - top.y) - (mid.y - top.y) * (bot.w - top.w)) / det;
            pb = ((mid.x - top.x) * (bot.w - top.w) - (mid.w - top.w) * (bot.x - top.x)) / det;
        }
    }
    const uint16_t flat_depth = depth_value(w_hi);

    // X of the short edge (top-middle above the middle, middle-bottom below it) and of the long
    // edge at row y, each held within +-1e30; the slopes are taken once.
    const Edge upper(top.x, top.y, mid.x, mid.y), lower(mid.x, mid.y, bot.x, bot.y), long_edge(top.x, top.y, bot.x, bot.y);
    auto short_x = [&](double yy) {
        if (yy < mid.y) return upper.at(yy);
        if (mid.y == bot.y) return mid.x;
        return lower.at(yy);
    };
    auto long_x = [&](double yy) { return long_edge.at(yy); };

    for (int j = row0; j < row1; ++j) {
        const double c = j + 0.5;
        double left, right;
        if (bot.y - top.y < 1e-9) {
            left = min_x;
            right = max_x;
        } else if (top.y <= c && c <= bot.y) {
            const double a = long_x(c), b = short_x(c);
            left = std::min(a, b);
            right = std::max(a, b);
        } else {
            // A row within half a picture pixel beyond the top or bottom: the part of the
            // triangle inside the row's band.
            const double lo = std::max(c - hy, top.y);
            const double hi = std::min(c + hy, bot.y);
            if (lo > hi) continue;
            const double xs[4] = {long_x(lo), long_x(hi), short_x(lo), short_x(hi)};
            left = std::min({xs[0], xs[1], xs[2], xs[3]});
            right = std::max({xs[0], xs[1], xs[2], xs[3]});
            if (lo < mid.y && mid.y < hi) {
                left = std::min(left, mid.x);
                right = std::max(right, mid.x);
            }
        }
        // The right end is widened by one picture pixel, as the game fills whole pixels.
        const int col0 = view3d_first_at(left, t.width);
        const int col1 = view3d_first_at(right + sxw, t.width);
        if (col1 <= col0) continue;
        const size_t row_at = static_cast<size_t>(j) * t.width;
        std::memset(t.pixels + row_at + col0, colour, static_cast<size_t>(col1 - col0));
        if (!t.depth) continue;
        uint16_t* d = t.depth + row_at;
        if (!plane) {
            std::fill(d + col0, d + col1, uint16_t{0});
        } else if (flat) {
            std::fill(d + col0, d + col1, flat_depth);
        } else {
            // 256 w along the row, clamped to the corners' range; the range lies in [0, 255], so
            // the truncation is the floor.
            const double base = 256 * (top.w + pa * (0.5 - top.x) + pb * (c - top.y));
            const double step = 256 * pa, lo = 256 * w_lo, hi = 256 * w_hi;
            if (lo >= 0 && hi < 65536) {
                for (int i = col0; i < col1; ++i) {
                    const double v = std::min(std::max(base + step * i, lo), hi);
                    d[i] = static_cast<uint16_t>(static_cast<int32_t>(v));
                }
            } else {
                for (int i = col0; i < col1; ++i) d[i] = depth_value(std::clamp((base + step * i) / 256, w_lo, w_hi));
            }
        }
    }
}

}  // namespace kn
