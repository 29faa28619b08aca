// Test builders for the high-resolution view (see view_scene.h).
#include "kit/view_scene.h"

namespace kit {

std::unique_ptr<kn::Scene> blank_scene(uint64_t time) {
    auto s = std::make_unique<kn::Scene>();
    s->valid = true;
    s->time = time;
    return s;
}

void scene_put(kn::Scene& s, kn::DsByte p, uint8_t v) { s.ds[p.off] = v; }
void scene_put(kn::Scene& s, kn::DsWord p, uint16_t v) {
    s.ds[p.off] = static_cast<uint8_t>(v);
    s.ds[static_cast<uint16_t>(p.off + 1)] = static_cast<uint8_t>(v >> 8);
}
void scene_put(kn::Scene& s, kn::DsByteArray a, uint16_t i, uint8_t v) { s.ds[a.at(i)] = v; }
void scene_put(kn::Scene& s, kn::DsWordArray a, uint16_t i, uint16_t v) { scene_put(s, kn::DsWord{a.at(i)}, v); }
void scene_put_byte(kn::Scene& s, kn::DsBlock b, uint16_t i, uint8_t v) {
    s.ds[static_cast<uint16_t>(b.off + i)] = v;
}
void scene_put_word(kn::Scene& s, kn::DsBlock b, uint16_t i, uint16_t v) {
    scene_put(s, kn::DsWord{static_cast<uint16_t>(b.off + i)}, v);
}

void scene_camera(kn::Scene& s, uint16_t x, uint16_t z, uint16_t heading, uint8_t pitch_row, uint8_t view_pitch) {
    scene_put(s, kn::ds_camera_x, x);
    scene_put(s, kn::ds_camera_z, z);
    scene_put_word(s, kn::ds_view_heading, 0, heading);
    scene_put(s, kn::ds_pitch_row, pitch_row);
    scene_put(s, kn::ds_view_pitch, view_pitch);
}

void scene_vertex(kn::Scene& s, uint16_t v, uint8_t attribute, uint8_t height, uint16_t x, uint16_t z) {
    scene_put(s, kn::ds_vertex_attr, v, attribute);
    scene_put(s, kn::ds_vertex_height, v, height);
    scene_put(s, kn::ds_vertex_x, v, x);
    scene_put(s, kn::ds_vertex_z, v, z);
}

TargetBuffer::TargetBuffer(int width, int height, double origin_x, double origin_y, double scale_x, double scale_y,
                           bool with_depth, uint8_t fill, uint16_t depth_fill)
    : px(static_cast<size_t>(width) * height, fill) {
    target.pixels = px.data();
    target.width = width;
    target.height = height;
    target.origin_x = origin_x;
    target.origin_y = origin_y;
    target.scale_x = scale_x;
    target.scale_y = scale_y;
    if (with_depth) {
        depth.assign(px.size(), depth_fill);
        target.depth = depth.data();
    }
}

std::unique_ptr<kn::ViewRenderState> render_state(const kn::Scene& s, const kn::ViewTarget& target) {
    auto st = std::make_unique<kn::ViewRenderState>();
    st->scene = &s;
    st->target = target;
    st->camera = kn::view3d_camera(s, nullptr, 1);
    return st;
}

}  // namespace kit
