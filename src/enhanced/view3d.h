// The high-resolution 3D view: the game's projection in floating point, the drawing target, the
// primitives and the renderer that draws a scene at any size, with the gun window's pillars.
#pragma once

#include <cstdint>
#include <vector>

#include "enhanced/scene.h"

namespace kn {

// The wrapped difference a - b of two 16-bit quantities, in [-32768, 32768).
double wrapped_difference(double a, double b);

// The game's projection: camera position (world units), heading (65,536 per turn) and the
// horizon's picture row offset.
struct ViewProjection {
    double x = 0, z = 0, heading = 0, horizon = 0;
    // Picture coordinates of a world point; returns its depth value w (255 near).
    double point(double x, double z, double height, double& sx, double& sy) const;
};

// The camera values of a scene, interpolated towards a previous one.
struct ViewCamera {
    double x = 0, z = 0, heading = 0, horizon = 0, sprite_horizon = 0;
};

ViewCamera view3d_camera(const Scene& scene, const Scene* previous, double t);
ViewProjection view3d_projection(const Scene& scene, const Scene* previous, double t);
// Whether two scenes may be interpolated (same station, look and chase view, at most 0.5 s apart,
// heading within an eighth of a turn, camera within 2,048 units).
bool view3d_compatible(const Scene& older, const Scene& newer);

// The drawing target, filled by its caller.
struct ViewTarget {
    uint8_t* pixels = nullptr;     // width x height palette indices, not owned
    int32_t width = 0, height = 0;
    double origin_x = 0, origin_y = 0;  // picture coordinates of the top-left corner
    double scale_x = 1, scale_y = 1;    // target pixels per picture pixel
    bool draw_far = false;
    uint16_t* depth = nullptr;     // optional, larger = nearer; 0 farthest, 0xFFFF the gun frame
};

// A target from its parts.
inline ViewTarget make_view_target(uint8_t* pixels, int32_t width, int32_t height, double origin_x, double origin_y,
                                   double scale_x, double scale_y, bool draw_far = false, uint16_t* depth = nullptr) {
    return ViewTarget{.pixels = pixels,
                      .width = width,
                      .height = height,
                      .origin_x = origin_x,
                      .origin_y = origin_y,
                      .scale_x = scale_x,
                      .scale_y = scale_y,
                      .draw_far = draw_far,
                      .depth = depth};
}

// The state of one render.
struct ViewRenderState {
    const Scene* scene = nullptr;
    const Scene* previous = nullptr;  // compatible previous scene or null
    double t = 1;
    ViewTarget target;
    ViewCamera camera;
    bool vertex_done[1024]{};
    double vertex_sx[1024]{}, vertex_sy[1024]{}, vertex_w[1024]{};
};

// The first target index whose pixel centre lies at or after v (target pixels), held in
// [0, limit] before the conversion to an int.
int view3d_first_at(double v, int limit);

// Fills the target pixels whose centres lie in [x1, x2) x [y1, y2) (picture coordinates); with a
// depth buffer and `depth` given, their depth as well.
void view3d_fill_target(const ViewTarget& target, uint8_t colour, double x1, double y1, double x2, double y2,
                        const uint16_t* depth);
void view3d_fill_rect(ViewRenderState& state, uint8_t colour, double x1, double y1, double x2, double y2);
void view3d_vertex(ViewRenderState& state, int v);
void view3d_project_cell(const ViewRenderState& state, const std::vector<FarVertex>& vertices,
                         std::vector<double>& sx, std::vector<double>& sy, std::vector<double>& w);
void view3d_primitive(ViewRenderState& state, int i, int type, uint8_t colour);
// A triangle of projected points whose second and third sx are first taken relative to the first
// across the 512-column turn (the terrain primitive's and the far cells' triangles).
void view3d_wrapped_triangle(ViewRenderState& state, uint8_t colour, bool depth_wanted, const double sx[3],
                             const double sy[3], const double w[3]);
void view3d_triangle(ViewRenderState& state, uint8_t colour, bool depth_wanted, const double x[3],
                     const double y[3], const double w[3]);

// ---- The renderer.
struct ViewRenderResult {
    uint16_t colours = 0;  // sky index | water index << 8
    double horizon = 0;    // the horizon's picture row (camera horizon + 64)
};
ViewRenderResult view3d_render(const Scene& scene, const Scene* previous, double t, const ViewTarget& target);
// The gun station's window pillars over the view, the traverse interpolated.
void gun_frame_hires(const ViewTarget& target, const Scene& scene, const Scene* previous, double t);

// Steps of the renderer, open for tests.
void view3d_sprite(ViewRenderState& state, const SceneSprite& sprite, uint8_t type, double x, double z);
void view3d_sprite_part(ViewRenderState& state, const SpritePart& part, uint16_t depth, double left,
                        double top, double width, double height);
void view3d_spotlight(ViewRenderState& state, uint8_t lamp, int gun);
void gun_frame_bitmap(const ViewTarget& target, uint8_t colour, const uint8_t bitmap[32], double x, double bottom);
// The size factors of the game's 96 sprite scale steps, built from the loaded image's scaler
// records at the first render after the install (kept in the enhanced module, so the module's
// reset clears them too); the reset lets tests build them again.
struct SpriteScaleFactors {
    double horizontal[96];
    double vertical[96];
};
const SpriteScaleFactors& sprite_scale_factors();
void sprite_scale_factors_reset();

}  // namespace kn
