// Test builders for the high-resolution view (see view_scene.h).
#include "kit/view_scene.h"

#include <algorithm>
#include <cmath>

#include "kit/kit.h"

namespace kit {

// Builds scenes for the renderer by writing bytes and words at the game's data segment offsets, as
// the renderer will look them up. The scene_put functions are the base; the camera, vertex and
// busy scene builders go through them. A test makes a scene, a TargetBuffer for the pixels, and
// then joins both in render_state, which keeps only the scene's address. Sprite scale records are
// not part of a scene: they are planted in the loaded image.
std::unique_ptr<kn::Scene> blank_scene(uint64_t time) {
    auto s = std::make_unique<kn::Scene>();
    s->valid = true;
    s->time = time;
    return s;
}

void scene_put(kn::Scene& s, kn::DsByte p, uint8_t v) { s.ds[p.off] = v; }
void scene_put(kn::Scene& s, kn::DsWord p, uint16_t v) {
    // Words are stored low byte first. The second offset is cut to 16 bits, so a word at FFFFh
    // wraps to offset 0 as within a segment.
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

// The target is made from the addresses of px and depth, so both must be built before it, which
// the order of the members in the struct ensures. Resizing either vector later would leave the
// target with old addresses. Without a depth buffer the vector is empty and the target gets null.
TargetBuffer::TargetBuffer(int width, int height, double origin_x, double origin_y, double scale_x, double scale_y,
                           bool with_depth, uint8_t fill, uint16_t depth_fill)
    : px(static_cast<size_t>(width) * height, fill),
      depth(with_depth ? px.size() : 0, depth_fill),
      target(kn::make_view_target(px.data(), width, height, origin_x, origin_y, scale_x, scale_y, false,
                                  with_depth ? depth.data() : nullptr)) {}

void plant_scale_records() {
    for (int k = 0; k < 24; ++k) {
        Bytes record(10, 0);
        // Bytes 0-6 of a record hold up to 56 horizontal bits and bytes 7-9 up to 24 vertical
        // ones, leftmost bit first. Step 0 has h = 68 / 24 = 2 and v = 1, so byte 0 is C0h and
        // byte 7 is 80h; step 23 fills all ten bytes.
        const int h = scale_record_horizontal_bits(k), v = k + 1;
        for (int b = 0; b < h; ++b) record[static_cast<size_t>(b / 8)] |= static_cast<uint8_t>(0x80 >> (b % 8));
        for (int b = 0; b < v; ++b) record[static_cast<size_t>(7 + b / 8)] |= static_cast<uint8_t>(0x80 >> (b % 8));
        // The records lie in reverse order: step 23 at offset 0, step 0 at offset 230.
        plant_cs(kn::cs_sprite_scale_records.seg, static_cast<uint16_t>(kn::cs_sprite_scale_records.off + 10 * (23 - k)),
                 record);
    }
    kn::sprite_scale_factors_reset();
}

namespace {

// A small deterministic generator for the busy scene.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        // The state wraps at 32 bits. The low 8 bits are dropped because in such a generator they
        // repeat after short periods.
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    // Both ends are included; hi must not be below lo.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// Nearer gives a larger byte: distance 1000 gives 65, and everything up to 257 gives 255. The
// inner limit keeps a distance of 0 from dividing by zero.
uint8_t depth_byte(double d) { return static_cast<uint8_t>(std::min(255.0, 65535.0 / std::max(d, 1.0))); }

// Strips of vertices: strip s, column c gives vertices (c, s) and (c, s + 1) of a grid.
template <typename Put>
void strips(int count, double x0, double z0, double spacing, Lcg& rng, Put put) {
    for (int v = 0; v < count; ++v) {
        // Even k lies on the strip's near row and odd k on the row behind it, two vertices to a
        // column. Vertex 37 is strip 1, k = 3, so column 1, row 2.
        const int strip = v / 34, k = v % 34, c = k / 2, row = strip + (k & 1);
        // Strips 0-2 are flat, 3-5 hilly, and so on in threes.
        const bool hill = (strip / 3) % 2 == 1;
        const uint8_t height = hill ? static_cast<uint8_t>(rng.range(0, 90)) : 0;
        int type = (k % 7 == 3) ? 2 : 0;
        if (k == 11) type = 1;  // a line
        // Colour 0 on a strip's last two vertices keeps them out of busy_scene's primitive list,
        // which takes only vertices with colour bits.
        const uint8_t colour = k >= 32 ? 0 : static_cast<uint8_t>(rng.range(1, 63));
        put(v, static_cast<uint8_t>(type << 6 | colour), height, x0 + spacing * c, z0 + spacing * row);
    }
}

}  // namespace

std::unique_ptr<kn::Scene> busy_scene(bool far, uint64_t time) {
    auto s = blank_scene(time);
    // The fixed seed makes every run build the same scene. One more or one fewer draw changes
    // everything built after it; the far world draws last, so the near scene is the same with and
    // without it.
    Lcg rng{12345};
    scene_camera(*s, BUSY_CAMERA_X, BUSY_CAMERA_Z, 0, 75, 128);
    scene_put(*s, kn::ds_sky_colours, 0, 3);
    scene_put(*s, kn::ds_sky_colours, 1, 1);
    scene_put(*s, kn::ds_station, 2);
    scene_put(*s, kn::ds_water_mark_offset, 20);
    for (uint16_t k = 0; k < 32; ++k) {
        scene_put(*s, kn::ds_water_mark_pos, k, static_cast<uint8_t>(rng.next()));
        scene_put(*s, kn::ds_water_mark_age, k, static_cast<uint8_t>(rng.range(0, 31)));
    }
    const double cx = BUSY_CAMERA_X, cz = BUSY_CAMERA_Z;
    // Half A ahead, its primitives nearest first in the order list.
    struct Prim {
        double d;
        uint16_t v;
    };
    std::vector<Prim> prims;
    // The 17 columns are centred on the camera, from 1600 units left to 1600 right, and the first
    // row lies 150 units ahead.
    strips(510, cx - 8 * 200, cz + 150, 200, rng, [&](int v, uint8_t attr, uint8_t h, double x, double z) {
        scene_vertex(*s, static_cast<uint16_t>(v), attr, h, static_cast<uint16_t>(x), static_cast<uint16_t>(z));
        // The mask drops the type in bits 6-7, so only the colour decides.
        if ((attr & 0x3F) && v <= 507) prims.push_back({std::hypot(x - cx, z - cz), static_cast<uint16_t>(v)});
    });
    std::sort(prims.begin(), prims.end(), [](const Prim& a, const Prim& b) { return a.d < b.d; });
    for (uint16_t n = 0; n < prims.size(); ++n) {
        scene_put(*s, kn::ds_primitive_order, n, prims[n].v);
        const uint8_t k = depth_byte(prims[n].d);
        scene_put(*s, kn::ds_primitive_keys, n, static_cast<uint16_t>(k << 8 | k));
    }
    // Entry 0 takes the length of the order list, not the 510 vertices: 15 strips with 32 coloured
    // vertices each make 480.
    scene_put(*s, kn::ds_vertex_count, 0, static_cast<uint16_t>(prims.size()));
    // Half B farther out.
    strips(510, cx - 16 * 400, cz + 4000, 400, rng, [&](int v, uint8_t attr, uint8_t h, double x, double z) {
        // Half B starts at index 512, so vertices 510 and 511 stay zero between the halves.
        scene_vertex(*s, static_cast<uint16_t>(512 + v), attr, h, static_cast<uint16_t>(x), static_cast<uint16_t>(z));
    });
    scene_put(*s, kn::ds_vertex_count, 1, 510);
    // The visible objects, farthest first, from entry 1.
    struct Obj {
        double d;
        uint16_t x, z;
        uint8_t type;
    };
    std::vector<Obj> objs;
    for (int k = 0; k < 180; ++k) {
        // Objects stand within 0.6 radians either side of straight ahead.
        const double a = (rng.range(-600, 600) / 1000.0), d = rng.range(300, 6000);
        uint8_t type = static_cast<uint8_t>(1 + k % 60);
        if (type == 57) type = 58;
        const double x = cx + d * std::sin(a), z = cz + d * std::cos(a);
        // Object positions are kept in units of 4 world units: the camera's x of 34816 would be
        // 8704.
        objs.push_back({d, static_cast<uint16_t>(x / 4), static_cast<uint16_t>(z / 4), type});
    }
    std::sort(objs.begin(), objs.end(), [](const Obj& a, const Obj& b) { return a.d > b.d; });
    scene_put(*s, kn::ds_visible_first, 1);
    // Entries 1 to 180 are filled; the value stored is one past the last.
    scene_put(*s, kn::ds_visible_count, 181);
    for (uint16_t j = 1; j <= 180; ++j) {
        const Obj& o = objs[j - 1u];
        // The object tables are reached by byte offset, hence the doubling: entry 1 uses offset 74
        // (object 37), entry 180 offset 432. The list of visible objects holds this offset, while
        // the column, depth and sprite tables go by the entry j itself.
        const uint16_t w = static_cast<uint16_t>(2 * (36 + j));
        scene_put_word(*s, kn::ds_visible_objects, static_cast<uint16_t>(2 * j), w);
        scene_put_byte(*s, kn::ds_visible_column, j, 64);
        scene_put_byte(*s, kn::ds_visible_depth, j, depth_byte(o.d));
        scene_put_word(*s, kn::ds_object_type, w, o.type);
        scene_put_word(*s, kn::ds_object_x, w, o.x);
        scene_put_word(*s, kn::ds_object_z, w, o.z);
        // This table goes by type, so objects of one type write the same value again.
        scene_put_byte(*s, kn::ds_sprite_kinds, o.type, static_cast<uint8_t>(0x20 + 4 * (o.type % 16)));
        kn::SceneSprite& sp = s->object_sprite[j];
        sp.lower = {16, 24, std::vector<uint8_t>(16 * 24)};
        for (size_t p = 0; p < sp.lower.pixels.size(); ++p)
            sp.lower.pixels[p] = (p % 16 < 2 || p % 16 > 13) ? 0 : static_cast<uint8_t>(16 + (o.type + p / 16) % 200);
        sp.upper = {};
        if (j % 3 == 0) sp.upper = {8, 8, std::vector<uint8_t>(64, static_cast<uint8_t>(200 + j % 50))};
        sp.upper_offset = 20;
        s->object_has_sprite[j] = true;
    }
    // Night, the bow light on.
    scene_put(*s, kn::ds_daylight, 0);
    scene_put(*s, kn::ds_lamp_bow_gun, 1);
    scene_put_byte(*s, kn::ds_heading, 1, 0);
    scene_put_byte(*s, kn::ds_gun_elevation, 1, 8);
    if (far) {
        auto world = std::make_shared<kn::FarWorld>();
        // Cells are numbered row * 17 + column, so the camera's cell (5, 8) is 93.
        world->cell = 5 * 17 + 8;
        world->radius = 5;
        for (int r = 0; r <= 10; ++r)
            for (int c = 3; c <= 13; ++c) {
                // Leaves out the 3 x 3 block around the camera's cell: 121 - 9 = 112 cells.
                if (std::max(std::abs(r - 5), std::abs(c - 8)) < 2) continue;
                kn::FarCell cell;
                cell.origin_x = 4096.0 * c + 2048;
                // Rows count against z, hence 10 - r. Despite the name this is the cell's middle:
                // cell (5, 8) would give exactly the camera's position.
                cell.origin_z = 4096.0 * (10 - r) + 2048;
                auto put_half = [&](std::vector<kn::FarVertex>& half, double base) {
                    strips(68, cell.origin_x - 1600, cell.origin_z - 1600 + base, 200, rng,
                           [&](int, uint8_t attr, uint8_t h, double x, double z) {
                               half.push_back({attr, h, static_cast<uint16_t>(x), static_cast<uint16_t>(z)});
                           });
                };
                put_half(cell.half_a, 0);
                put_half(cell.half_b, 1600);
                cell.objects.push_back({42, 3, static_cast<uint16_t>(cell.origin_x / 4), static_cast<uint16_t>(cell.origin_z / 4)});
                cell.objects.push_back({13, 5, static_cast<uint16_t>(cell.origin_x / 4 + 200), static_cast<uint16_t>(cell.origin_z / 4)});
                world->cells.push_back(std::move(cell));
            }
        s->far = world;
        for (int k = 0; k < 40; ++k)
            s->far_objects.push_back({static_cast<uint8_t>(1 + k % 30), 0, static_cast<uint16_t>(rng.range(2000, 16000)),
                                      static_cast<uint16_t>(rng.range(500, 11000))});
    }
    return s;
}

std::unique_ptr<kn::ViewRenderState> render_state(const kn::Scene& s, const kn::ViewTarget& target) {
    auto st = std::make_unique<kn::ViewRenderState>();
    // Only the address is kept, so the scene must outlive the state. The target is copied, but its
    // pixels still belong to the caller.
    st->scene = &s;
    st->target = target;
    st->camera = kn::view3d_camera(s, nullptr, 1);
    return st;
}

}  // namespace kit
