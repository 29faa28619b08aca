// The high-resolution view render: the game's 3D view drawn again from a scene at any size, in the
// game's order (sky, band and water, water marks, the far world, the loaded terrain's background
// half, the merge of the near terrain with the sprites, the spotlights), the sprites scaled as the
// game's scaler would, and the gun station's window pillars over it all.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "enhanced/module.h"
#include "enhanced/view3d.h"

namespace kn {

namespace {

constexpr uint8_t BAND_COLOUR = 8;
constexpr uint8_t FLASH_SKY = 15, FLASH_WATER = 14, FLASH_LAST_SKY = 14;
constexpr uint16_t SPRITE_NEAR_DEPTH = 65280;
constexpr uint16_t GUN_FRAME_DEPTH = 0xFFFF;

// A fill of picture coordinates, the depth left alone unless given.
void fill_target(const ViewTarget& t, uint8_t colour, double x1, double y1, double x2, double y2,
                 const uint16_t* depth = nullptr) {
    view3d_fill_target(t, colour, x1, y1, x2, y2, depth);
}

int set_bits(const uint8_t* bytes, int n) {
    int c = 0;
    for (int k = 0; k < n; ++k) c += std::popcount(bytes[k]);
    return c;
}

// The scaler's record of pattern step k (0-23): 7 bytes of horizontal, 3 of vertical pattern.
void scale_record(int k, uint8_t out[10]) {
    for (int b = 0; b < 10; ++b)
        out[b] = cs_sprite_scale_records.byte(static_cast<uint16_t>(10 * (23 - k) + b));
}

void build_factors(EnhancedModule& m) {
    SpriteScaleFactors& f = m.sprite_factors;
    for (int s = 0; s < 96; ++s) {
        uint8_t h[10], v[10];
        int mh, mv;
        if (s < 72) {
            scale_record(s % 24, h);
            std::copy(h, h + 10, v);
            mh = mv = s / 24;
        } else {
            scale_record(23, h);
            scale_record(s - 72, v);
            mh = 2;
            mv = 3;
        }
        f.horizontal[s] = mh + set_bits(h, 7) / 56.0;
        f.vertical[s] = mv + set_bits(v + 7, 3) / 24.0;
    }
    m.sprite_factors_built = true;
}

// A value as a 16-bit word holds it: the non-negative remainder by 65,536.
double wrapped_u16(double v) { return std::fmod(std::fmod(v, 65536.0) + 65536.0, 65536.0); }

// A non-negative remainder of a double by 256.
double mod256(double v) {
    double r = std::fmod(v, 256.0);
    if (r < 0) r += 256.0;
    return r;
}

// The water marks: for each mark, its pixels (dx, dy) relative to its position, and whether it
// takes the mark colour (else the water colour).
void water_marks(ViewRenderState& st, uint8_t water, double h) {
    const Scene& s = *st.scene;
    const ViewTarget& t = st.target;
    if (scene_block_byte(s, ds_detail, 0) != 0) return;  // low detail draws no marks
    const uint8_t mark = water | 7;
    const double shift = wrapped_difference(scene_word(s, ds_view_heading.off), st.camera.heading) / 128.0;
    const uint8_t o = scene_get(s, ds_water_mark_offset) >> 2;
    const double right_end = t.origin_x + t.width / t.scale_x + 8;
    struct Px {
        int dx, dy;
        bool marked;
    };
    for (int u = 0; u < 32; ++u) {
        const double y = h + u;
        if (!(y < 127)) break;
        const uint16_t k = static_cast<uint16_t>((o + u) & 31);
        const uint8_t a = scene_get(s, ds_water_mark_age, k);
        const double x0 = scene_get(s, ds_water_mark_pos, k) + 40 + shift;
        Px px[6];
        int n = 0;
        px[n++] = {0, 0, true};
        if (u >= 10 && a >= 11) {
            px[0].marked = false;
            px[n++] = {1, 0, true};
            px[n++] = {2, -1, true};
            if (u >= 18 && a >= 17) {
                if (a >= 23) px[1].marked = px[2].marked = false;
                // Port: this render was laid out with the far ring pixel of an old mark (age 27 on)
                // at (2, -2), beside the others; the game's water-mark body puts it two rows up and
                // six columns on, (6, -2), and the render draws it there, so that its marks are the
                // game's.
                if (a <= 26) {
                    px[n++] = {2, 0, true};
                    px[n++] = {3, -1, true};
                    px[n++] = {1, 1, true};
                } else {
                    px[n++] = {6, -2, true};
                    px[n++] = {4, -1, true};
                    px[n++] = {2, 1, true};
                }
            }
        }
        for (double x = x0 - 256 * std::ceil((x0 - t.origin_x) / 256 + 1); x < right_end; x += 256)
            for (int k2 = 0; k2 < n; ++k2) {
                const double px0 = x + px[k2].dx, py0 = y + px[k2].dy;
                fill_target(t, px[k2].marked ? mark : water, px0, py0, px0 + 1, py0 + 1);
            }
    }
}

// Draws a far cell's primitive at vertex i of a half with its projection, when it is one.
void far_primitive(ViewRenderState& st, const std::vector<FarVertex>& half, const std::vector<double>& sx,
                   const std::vector<double>& sy, const std::vector<double>& w, int i) {
    const uint8_t b = half[static_cast<size_t>(i)].attribute;
    const int type = b >> 6;
    if ((b & 0x3F) == 0 || type == 1) return;
    const int f = (type & 2) ? i - 1 : i;
    if (f < 0 || i + 2 >= static_cast<int>(half.size())) return;
    const int v[3] = {f, i + 1, i + 2};
    double px[3], py[3], pw[3];
    bool depth_wanted = false;
    for (int k = 0; k < 3; ++k) {
        px[k] = sx[static_cast<size_t>(v[k])];
        py[k] = sy[static_cast<size_t>(v[k])];
        pw[k] = w[static_cast<size_t>(v[k])];
        depth_wanted |= half[static_cast<size_t>(v[k])].height != 0;
    }
    view3d_wrapped_triangle(st, b & 0x3F, depth_wanted, px, py, pw);
}

// The far world beyond the game's cells, farthest cell first.
void far_world(ViewRenderState& st) {
    const Scene& s = *st.scene;
    const FarWorld& world = *s.far;
    const ViewCamera& cam = st.camera;
    std::vector<std::pair<double, size_t>> order;
    order.reserve(world.cells.size());
    for (size_t k = 0; k < world.cells.size(); ++k) {
        const FarCell& c = world.cells[k];
        order.emplace_back(std::hypot(wrapped_difference(c.origin_x, cam.x), wrapped_difference(c.origin_z, cam.z)), k);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<double> sx, sy, w;
    std::vector<std::pair<double, int>> keys;
    std::vector<std::pair<double, const FarObject*>> objects;
    const double scene_x = scene_get(s, ds_camera_x), scene_z = scene_get(s, ds_camera_z);
    for (const auto& [distance, k] : order) {
        const FarCell& cell = world.cells[k];
        // Half A from its last vertex to its first.
        view3d_project_cell(st, cell.half_a, sx, sy, w);
        for (int i = static_cast<int>(cell.half_a.size()) - 1; i >= 0; --i) far_primitive(st, cell.half_a, sx, sy, w, i);
        // Half B by the nearest corner of each triangle, farthest first, ties in vertex order.
        view3d_project_cell(st, cell.half_b, sx, sy, w);
        keys.clear();
        const int nb = static_cast<int>(cell.half_b.size());
        for (int i = 0; i < nb; ++i) {
            const int f = (cell.half_b[static_cast<size_t>(i)].attribute >> 6) & 2 ? i - 1 : i;
            if (f < 0 || i + 2 >= nb) continue;
            keys.emplace_back(std::max({w[static_cast<size_t>(f)], w[static_cast<size_t>(i + 1)], w[static_cast<size_t>(i + 2)]}), i);
        }
        std::sort(keys.begin(), keys.end());
        for (const auto& [key, i] : keys) far_primitive(st, cell.half_b, sx, sy, w, i);
        // The cell's scenery and the far objects standing in it, farthest first.
        objects.clear();
        auto add = [&](const FarObject& o) {
            const double d = std::hypot(wrapped_difference(4.0 * o.x, cam.x), wrapped_difference(4.0 * o.z, cam.z));
            objects.emplace_back(d, &o);
        };
        for (const FarObject& o : cell.objects) add(o);
        for (const FarObject& o : s.far_objects)
            if (std::fabs(4.0 * o.x - cell.origin_x) <= 2048 && std::fabs(4.0 * o.z - cell.origin_z) <= 2048) add(o);
        std::stable_sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [d, o] : objects) {
            const double bx = wrapped_u16(4.0 * o->x) - scene_x, bz = wrapped_u16(4.0 * o->z) - scene_z;
            const double bearing = mod256(std::floor(std::atan2(bx, bz) * 128 / std::numbers::pi));
            const uint8_t view = far_view_byte(o->type, o->rotation, static_cast<uint8_t>(bearing));
            if (const SceneSprite* sprite = far_sprite(o->type, view)) view3d_sprite(st, *sprite, o->type, o->x, o->z);
        }
    }
}

// The sprite of visible entry j, where the game's merge draws it.
void merge_sprite(ViewRenderState& st, uint16_t j) {
    const Scene& s = *st.scene;
    if (j > 180 || !s.object_has_sprite[j]) return;
    const uint16_t w = scene_block_word(s, ds_visible_objects, static_cast<uint16_t>(2 * j));
    const uint8_t column = scene_block_byte(s, ds_visible_column, j);
    // The game leaves out the boat's own objects (0-35) in the columns 137-247 behind it.
    if (static_cast<uint8_t>(column + 119) <= 110 && w < 72) return;
    double x = scene_block_word(s, ds_object_x, w);
    double z = scene_block_word(s, ds_object_z, w);
    const uint8_t type = scene_block_byte(s, ds_object_type, w);
    if (st.previous && scene_block_byte(*st.previous, ds_object_type, w) == type) {
        const double dx = wrapped_difference(x, scene_block_word(*st.previous, ds_object_x, w));
        const double dz = wrapped_difference(z, scene_block_word(*st.previous, ds_object_z, w));
        if (std::fabs(dx) <= 64 && std::fabs(dz) <= 64) {
            x -= dx * (1 - st.t);
            z -= dz * (1 - st.t);
        }
    }
    view3d_sprite(st, s.object_sprite[j], type, x, z);
}

// The merge of the near terrain's half A with the visible objects, as the game's draw merge.
void draw_merge(ViewRenderState& st) {
    const Scene& s = *st.scene;
    uint16_t n = std::min<uint16_t>(scene_get(s, ds_vertex_count, 0), 510);
    uint16_t j = scene_get(s, ds_visible_first);
    const uint16_t end = scene_get(s, ds_visible_count);
    // Port: the game's merge ran until both lists were spent; a list count taken from a damaged
    // scene must not hold the presenter, so the merge stops after 4,096 steps.
    for (int step = 0; step < 4096; ++step) {
        const bool sprites_left = j < end;
        if (!sprites_left && n == 0) break;
        bool primitive = n > 0;
        if (n > 0 && sprites_left) {
            const uint16_t key = scene_get(s, ds_primitive_keys, static_cast<uint16_t>(n - 1));
            const int average = ((key & 0xFF) + (key >> 8)) >> 1;
            primitive = average <= scene_block_byte(s, ds_visible_depth, j);
        }
        if (primitive) {
            const uint16_t v = scene_get(s, ds_primitive_order, static_cast<uint16_t>(n - 1));
            --n;
            if (v <= 509) {
                const uint8_t attr = scene_get(s, ds_vertex_attr, v);
                if (attr & 0x3F) view3d_primitive(st, v, attr >> 6, attr & 0x3F);
            }
        } else {
            merge_sprite(st, j);
            ++j;
        }
    }
}

// The three guns' beams at night, as the game's spotlights decide them.
void spotlights(ViewRenderState& st) {
    const Scene& s = *st.scene;
    if (scene_get(s, ds_chase_on) != 0 || scene_get(s, ds_daylight) != 0 || (scene_get(s, ds_switch_main) & 1) != 0)
        return;
    auto sw = [&](uint16_t i) { return (scene_block_byte(s, ds_switches, i) & 1) != 0; };
    const uint8_t bow = scene_get(s, ds_lamp_bow_gun) & 3;
    const uint8_t midship = scene_get(s, ds_lamp_midship_gun) & 3;
    const uint8_t stern = scene_get(s, ds_lamp_stern_gun) & 3;
    if (!sw(8) && bow != 2 && !sw(5)) view3d_spotlight(st, bow, 1);
    if (!sw(13) && midship != 2 && !sw(9)) view3d_spotlight(st, midship, 2);
    if (!sw(16) && !sw(14) && stern != 2) view3d_spotlight(st, stern, 3);
}

// The elevations of the guns, by gun 1 bow, 2 midship, 3 stern (stored midship, bow, stern).
uint8_t gun_elevation(const Scene& s, int gun) {
    const uint16_t index = gun == 1 ? 1 : gun == 2 ? 0 : 2;
    return scene_block_byte(s, ds_gun_elevation, index);
}

}  // namespace

const SpriteScaleFactors& sprite_scale_factors() {
    EnhancedModule& m = enhanced_module();
    if (!m.sprite_factors_built) build_factors(m);
    return m.sprite_factors;
}

void sprite_scale_factors_reset() { enhanced_module().sprite_factors_built = false; }

void view3d_sprite_part(ViewRenderState& st, const SpritePart& part, uint16_t depth, double left, double top,
                        double width, double height) {
    const ViewTarget& t = st.target;
    if (!t.pixels || part.width <= 0 || part.height <= 0 || !(width > 0) || !(height > 0)) return;
    if (part.pixels.size() < static_cast<size_t>(part.width) * part.height) return;
    const double x0 = (left - t.origin_x) * t.scale_x, y0 = (top - t.origin_y) * t.scale_y;
    const double wt = width * t.scale_x, ht = height * t.scale_y;
    const int r0 = view3d_first_at(y0, t.height), r1 = view3d_first_at(y0 + ht, t.height);
    const int c0 = view3d_first_at(x0, t.width), c1 = view3d_first_at(x0 + wt, t.width);
    if (c1 <= c0 || r1 <= r0) return;
    // The source column of each target column, once per part.
    static std::vector<int> columns;  // scratch, main thread only
    columns.resize(static_cast<size_t>(c1 - c0));
    for (int i = c0; i < c1; ++i)
        columns[static_cast<size_t>(i - c0)] =
            std::clamp(static_cast<int>(std::floor(part.width * (i + 0.5 - x0) / wt)), 0, part.width - 1);
    for (int j = r0; j < r1; ++j) {
        const int row = std::clamp(static_cast<int>(std::floor(part.height * (j + 0.5 - y0) / ht)), 0, part.height - 1);
        const uint8_t* src = part.pixels.data() + static_cast<size_t>(row) * part.width;
        uint8_t* dst = t.pixels + static_cast<size_t>(j) * t.width;
        uint16_t* dd = t.depth ? t.depth + static_cast<size_t>(j) * t.width : nullptr;
        for (int i = c0; i < c1; ++i) {
            const uint8_t v = src[columns[static_cast<size_t>(i - c0)]];
            if (!v) continue;
            dst[i] = v;
            if (dd && depth < dd[i]) dd[i] = depth;
        }
    }
}

void view3d_sprite(ViewRenderState& st, const SceneSprite& sprite, uint8_t type, double x, double z) {
    const ViewCamera& cam = st.camera;
    const double dx = wrapped_difference(4 * x, cam.x), dz = wrapped_difference(4 * z, cam.z);
    const double d = std::hypot(dx, dz);
    const double sx = wrapped_difference(std::atan2(dx, dz) * 65536 / (2 * std::numbers::pi), cam.heading) / 128 + 168;
    const double h = std::min(2 * d, 32767.0);
    const double base = h < 256 ? cam.sprite_horizon + 79.875
                                : cam.sprite_horizon + 48 + std::min(255.0, 65535 / h) / 8;
    const double size = (scene_block_byte(*st.scene, ds_sprite_kinds, type) & 0xFC) * 8.0;
    const double m = size == 0 && h == 0 ? 0 : std::clamp(std::atan2(size, h) * 128 / std::numbers::pi, 0.0, 95.0);
    const SpriteScaleFactors& f = sprite_scale_factors();
    const int s = static_cast<int>(std::floor(m));
    const double frac = m - s;
    const int s1 = std::min(s, 94) + 1;
    const double kx = f.horizontal[s] + (f.horizontal[s1] - f.horizontal[s]) * frac;
    const double ky = f.vertical[s] + (f.vertical[s1] - f.vertical[s]) * frac;
    const uint16_t depth =
        d <= 128.5 ? SPRITE_NEAR_DEPTH : static_cast<uint16_t>(std::min(65535.0, std::floor(32767.5 / d * 256)));
    const double w1 = sprite.lower.width * kx, h1 = sprite.lower.height * ky;
    view3d_sprite_part(st, sprite.lower, depth, sx - w1 / 2, base - h1, w1, h1);
    if (sprite.upper.width != 0) {
        const double w2 = sprite.upper.width * kx, h2 = sprite.upper.height * ky;
        view3d_sprite_part(st, sprite.upper, depth, sx - w2 / 2 - sprite.upper_offset * w2 / 512, base - h1 - h2, w2,
                           h2);
    }
}

void view3d_spotlight(ViewRenderState& st, uint8_t lamp, int gun) {
    const Scene& s = *st.scene;
    const ViewTarget& t = st.target;
    const uint8_t heading = scene_block_byte(s, ds_heading, static_cast<uint16_t>(gun));
    const uint8_t step = scene_block_byte(s, ds_heading_step, static_cast<uint16_t>(gun));
    const double beam = (heading << 8) | (((lamp & 7) | (step & 7)) * 32);
    const double f = wrapped_difference(beam, st.camera.heading) / 256;
    const double centre = 2 * f + 168;

    const uint8_t e = gun_elevation(s, gun);
    const uint16_t station = scene_get(s, ds_station);
    const uint8_t v = station <= 1 ? 64 : gun_elevation(s, station == 2 ? 1 : station == 3 ? 2 : 3) >> 1;
    const int l = static_cast<int8_t>(static_cast<uint8_t>((e >> 1) - v)) >> 2;
    const int lift = static_cast<uint8_t>(16 - e) >> 4;
    const int row = std::clamp<int>(static_cast<int8_t>(static_cast<uint8_t>(lift - (scene_get(s, ds_pitch_row) + l) + 94)),
                                    0, 18) * 10;
    const int top = static_cast<uint8_t>(45 - l);
    if (top > 64) return;
    const int rows = std::min(64 - top, 10);
    for (int i = 0; i < rows; ++i) {
        const uint8_t c = cs_beam_table.byte(static_cast<uint16_t>(row + i));
        if (c > 159) continue;
        const double y = 64 + top + i;
        const int r0 = view3d_first_at((y - t.origin_y) * t.scale_y, t.height);
        const int r1 = view3d_first_at((y + 1 - t.origin_y) * t.scale_y, t.height);
        const int c0 = view3d_first_at((centre - (160 - c) - t.origin_x) * t.scale_x, t.width);
        const int c1 = view3d_first_at((centre + (160 - c) + 1 - t.origin_x) * t.scale_x, t.width);
        for (int r = r0; r < r1; ++r) {
            uint8_t* p = t.pixels + static_cast<size_t>(r) * t.width;
            for (int k = c0; k < c1; ++k)
                if ((p[k] & 0x10) == 0) p[k] |= 0x08;
        }
    }
}

ViewRenderResult view3d_render(const Scene& scene, const Scene* previous, double t, const ViewTarget& target) {
    ViewRenderState st;  // the vertex cache starts empty
    st.scene = &scene;
    st.previous = previous && view3d_compatible(*previous, scene) ? previous : nullptr;
    st.t = std::isnan(t) ? 1 : std::clamp(t, 0.0, 1.0);
    st.target = target;
    st.camera = view3d_camera(scene, st.previous, st.t);
    sprite_scale_factors();

    if (target.depth && target.pixels)
        std::fill(target.depth, target.depth + static_cast<size_t>(target.width) * target.height, uint16_t{0});

    uint8_t sky, water;
    if (scene_get(scene, ds_flash_counter) != 0) {
        sky = FLASH_SKY;
        water = FLASH_WATER;
    } else {
        sky = scene_get(scene, ds_sky_colours, 0);
        water = scene_get(scene, ds_sky_colours, 1);
        if (st.previous && scene_get(*st.previous, ds_flash_counter) == 1) sky = FLASH_LAST_SKY;
    }

    const double h = st.camera.horizon + 64;
    const double left = target.origin_x - 1, right = target.origin_x + target.width / target.scale_x + 1;
    fill_target(target, sky, left, target.origin_y - 1, right, h);
    fill_target(target, BAND_COLOUR, left, h, right, h + 2);
    fill_target(target, water, left, h + 2, right, target.origin_y + target.height / target.scale_y + 1);

    // Port: this render was laid out with the marks in the flash's colours while the flash runs
    // (the mark colour 14 OR 7 = 15, the water-coloured pixels 14); the game draws its marks from
    // the water colour byte itself whatever the flash (the mark colour that byte OR 7, the other
    // pixels the byte), and the render does the same, so that its marks are the game's.
    water_marks(st, scene_get(scene, ds_sky_colours, 1), h);
    if (target.draw_far && scene.far) far_world(st);

    const uint16_t count_b = std::min<uint16_t>(scene_get(scene, ds_vertex_count, 1), 510);
    for (uint16_t j = count_b; j >= 1; --j) {
        const uint16_t v = static_cast<uint16_t>(511 + j);
        const uint8_t attr = scene_get(scene, ds_vertex_attr, v);
        if (attr & 0x3F) view3d_primitive(st, v, attr >> 6, attr & 0x3F);
    }
    draw_merge(st);
    spotlights(st);
    return ViewRenderResult{static_cast<uint16_t>(sky | water << 8), h};
}

void gun_frame_bitmap(const ViewTarget& target, uint8_t colour, const uint8_t bitmap[32], double x, double bottom) {
    const uint16_t depth = GUN_FRAME_DEPTH;
    for (int r = 0; r < 32; ++r)
        for (int b = 0; b < 8; ++b)
            if (bitmap[r] & (0x80 >> b)) fill_target(target, colour, x + b, bottom - r, x + b + 1, bottom - r + 1, &depth);
}

void gun_frame_hires(const ViewTarget& target, const Scene& scene, const Scene* previous, double t) {
    if (!scene.gun) return;
    double b = scene.gun_bearing;
    if (previous && previous->gun) {
        const double c = previous->gun_bearing;
        const double tc = std::isnan(t) ? 1 : std::clamp(t, 0.0, 1.0);
        b = c + tc * static_cast<int8_t>(static_cast<uint8_t>(scene.gun_bearing - previous->gun_bearing));
    }
    b = mod256(b + 512);
    const uint8_t colour = scene.gun_frame_colour;
    const uint16_t depth = GUN_FRAME_DEPTH;
    const double d = mod256(b - 64);
    if (d <= 48) {
        const double p = (48 - d) * 2;
        gun_frame_bitmap(target, colour, scene.gun_left_bitmap, 32 + p, 127);
        if (p > 8) {
            gun_frame_bitmap(target, colour, scene.gun_left_bitmap, 24 + p, 95);
            fill_target(target, colour, 24 + p, 96, 32 + p, 128, &depth);
        }
        if (p > 16) fill_target(target, colour, 40, 64, p + 25, 128, &depth);
    }
    const double e = mod256(b - 208);
    if (e <= 48) {
        const double q = 2 * e + 2;
        gun_frame_bitmap(target, colour, scene.gun_right_bitmap, 296 - q, 127);
        if (q > 8) {
            gun_frame_bitmap(target, colour, scene.gun_right_bitmap, 304 - q, 95);
            fill_target(target, colour, 304 - q, 96, 312 - q, 128, &depth);
        }
        if (q > 16) fill_target(target, colour, 312 - q, 64, 296, 128, &depth);
    }
}

}  // namespace kn
