// The terrain step of a frame: horizon, sky, water and water marks; the projection of the loaded
// vertices with the shore watch; the depth order of half A; half B drawn at once.
#include <utility>

#include "game/messages.h"
#include "graphics/gfx_layout.h"
#include "graphics/raster.h"
#include "graphics/terrain.h"
#include "machine/video.h"

namespace kn {

namespace {

constexpr uint8_t HORIZON_MAX = 61;
constexpr uint8_t WATER_MARKS = 32;
constexpr uint8_t DEPTH_NEAR = 255;
// The shore watch looks ahead across about 44 steps either side of the boat's course (a byte
// heading), and astern over the same span.
constexpr uint8_t SHORE_SPAN = 44;
constexpr uint8_t SHORE_AHEAD_MAX = 87;
constexpr uint8_t SHORE_ASTERN_END = 216;

// The view angle relative to the boat's course, less the span: the shore watch's offset.
uint8_t shore_offset() {
    return static_cast<uint8_t>(ds_view_angle.get() - ds_heading.byte(0) - 20);
}

// Whether the edge from a vertex whose bearing byte (offset by `r`) is P to vertex u crosses the
// course line ahead or astern.
bool edge_crosses(uint8_t p, uint16_t u, uint8_t r) {
    uint8_t q = static_cast<uint8_t>((ds_vertex_screen_x.get(u) >> 8) + r);
    if (p >= 128) q = static_cast<uint8_t>(q - 128);
    const uint8_t shifted = static_cast<uint8_t>(q - SHORE_SPAN);
    const uint8_t threshold = static_cast<uint8_t>((p & 0x80) | SHORE_SPAN);
    return threshold > p ? shifted < 149 : shifted >= 149;
}

uint8_t depth_byte(uint16_t v) { return static_cast<uint8_t>(ds_vertex_depth.get(v)); }

// The depth key of the primitive starting at vertex v (0 when no primitive starts there).
uint16_t primitive_key(uint16_t v) {
    const uint8_t attr = ds_vertex_attr.get(v);
    if (attr == 0) return 0;
    const uint16_t first = terrain_first_corner(v, attr);
    const uint8_t a = depth_byte(first);
    const uint8_t b = depth_byte(static_cast<uint16_t>(v + 1));
    if (terrain_is_line(attr)) {
        const uint8_t hi = a > b ? a : b;
        const uint8_t lo = a > b ? b : a;
        return static_cast<uint16_t>((hi << 8) | lo);
    }
    const uint8_t c = depth_byte(static_cast<uint16_t>(v + 2));
    uint8_t d[3] = {a, b, c};
    // The greatest and the second greatest of the three corners.
    if (d[0] < d[1]) std::swap(d[0], d[1]);
    if (d[1] < d[2]) std::swap(d[1], d[2]);
    if (d[0] < d[1]) std::swap(d[0], d[1]);
    return static_cast<uint16_t>((d[0] << 8) | d[1]);
}

// The answer to a new shore contact: the boat bounces back, and grounding costs the boat at the
// wheel in practice, or now and then a lamp of the hull.
void shore_contact_response() {
    ds_speed.set(static_cast<int8_t>(ds_speed.get()) < 0 ? 16 : 240);
    const uint8_t colour = ds_shore_attr.get() & 63;
    if ((ds_station.get() & 0xFF) == 1 && (ds_theatre.get() & 0xFF) == 3 && colour == 6) {
        ds_crashed.set(1);
        return;
    }
    const uint8_t seed = static_cast<uint8_t>(ds_random_seed.get());
    if ((seed & 0x0E) != 0 || ds_mission.gets() < 2 || (colour != 6 && colour != 14)) return;
    // Lamp DS:D50A + i: i = 6 (DS:D510) for colour 6, else a hull lamp (DS:D50A or DS:D50B).
    const uint16_t lamp = static_cast<uint16_t>(8 + (colour == 6 ? 6 : (seed & 1)));
    const uint8_t state = ds_lamps.byte(lamp) & 3;
    if (state != 2) ds_lamps.set_byte(lamp, state == 3 ? 1 : 2);
    show_message_page0(colour == 6 ? 1 : static_cast<uint8_t>(23 + (seed & 1)));
}

}  // namespace

void terrain_frame() {
    terrain_setup();

    const bool changed = ds_view_rebuild.get() != 0 || ds_camera_x.get() != ds_view_saved_x.get() ||
                         ds_camera_z.get() != ds_view_saved_z.get() ||
                         ds_view_angle.get() != (ds_view_saved_angle.get() >> 8) ||
                         ds_view_substep.get() != static_cast<uint8_t>(ds_view_saved_angle.get()) ||
                         ds_horizon.get() != ds_view_saved_horizon.get();
    if (changed) {
        terrain_save_view();
        ds_shore_contact_last.set(ds_shore_contact.get());
        ds_shore_contact.set(0);
        ds_shore_near.set(0xFFFF);
        ds_shore_near_2.set(0xFFFF);
        project(TerrainVertices::FIRST_A, TerrainVertices::count_a());
        project(TerrainVertices::FIRST_B, static_cast<uint16_t>(TerrainVertices::FIRST_B + TerrainVertices::count_b()));
        if (ds_chase_on.get() == 0) {
            shore_contact_test(ds_shore_near.get());
            if (ds_shore_contact.get() == 0) shore_contact_test(ds_shore_near_2.get());
            // A contact lasting several frames acts on its first frame only.
            if (ds_shore_contact.get() != 0 && ds_shore_contact.get() != ds_shore_contact_last.get())
                shore_contact_response();
        }
    }

    if (ds_view_rebuild.get() != 0) order_reset();
    order_sort();

    terrain_ega_prepare();
    draw_group_b();
}

void terrain_ega_prepare() {
    if (ds_video_mode.get() != 13) return;
    ega_set_reset_setup();
}

void terrain_setup() {
    uint8_t h = static_cast<uint8_t>(ds_pitch_row.get() - (ds_view_pitch.get() >> 3) - 29);
    if (h >= HORIZON_MAX) h = HORIZON_MAX;
    ds_horizon.set(h);
    const uint8_t old_band = ds_view_band_top.get();
    const uint8_t band = old_band < h ? old_band : h;
    ds_view_band_top.set(h);

    uint8_t colour = ds_sky_colours.get(0);
    if (const uint8_t flash = ds_flash_counter.get(); flash != 0) {
        ds_flash_counter.set(static_cast<uint8_t>(flash - 1));
        colour = flash == 1 ? 14 : 15;
    }

    const uint16_t page = ds_page_segments.word(1);
    const uint16_t mode = ds_video_mode.get();
    const uint16_t sky_word = static_cast<uint16_t>(colour * 257);
    uint16_t row_offset;
    if (mode >= 14) row_offset = sky_water_vga(page, sky_word, h, band);
    else if (mode == 9) row_offset = sky_water_tandy(page, sky_word, h, band);
    else if (mode == 13) row_offset = sky_water_ega(page, sky_word, h, band);
    else row_offset = sky_water_cga(page, sky_word, h, band);

    // The marks turn with the view, age, and are laid anew from the random seed as they expire
    // (its low byte, then its high byte, alternating; each frame starts with the low byte).
    const uint8_t angle = ds_view_angle.get();
    const uint8_t turn = static_cast<uint8_t>((ds_water_mark_angle.get() - angle) * 2);
    ds_water_mark_angle.set(angle);
    const uint16_t seed = static_cast<uint16_t>(ds_random_seed.get());
    unsigned next_byte = 0;
    for (uint16_t j = WATER_MARKS; j-- > 0;) {
        ds_water_mark_pos.set(j, static_cast<uint8_t>(ds_water_mark_pos.get(j) + turn));
        const uint8_t age = static_cast<uint8_t>(ds_water_mark_age.get(j) + 2);
        ds_water_mark_age.set(j, age);
        if (age >= 32) {
            ds_water_mark_pos.set(j, static_cast<uint8_t>(seed >> (8 * (next_byte & 1))));
            ++next_byte;
            ds_water_mark_age.set(j, 0);
        }
    }

    if (ds_detail.byte(0) != 0) return;
    const uint8_t water = ds_sky_colours.get(1);
    const uint16_t marks_word = static_cast<uint16_t>((water << 8) | (water | 7));
    const uint8_t first = (ds_water_mark_offset.get() >> 2) & 31;
    if (mode >= 14) water_marks_vga(page, marks_word, first, WATER_MARKS, mode, row_offset);
    else if (mode == 13) water_marks_ega(page, marks_word, first, WATER_MARKS, mode, row_offset);
    else if (mode >= 9) water_marks_tandy(page, marks_word, first, WATER_MARKS, mode, row_offset);
    else water_marks_cga(page, marks_word, first, WATER_MARKS, mode, row_offset);
}

void terrain_save_view() {
    ds_view_saved_x.set(ds_camera_x.get());
    ds_view_saved_z.set(ds_camera_z.get());
    ds_view_saved_angle.set(static_cast<uint16_t>((ds_view_angle.get() << 8) | ds_view_substep.get()));
    ds_view_saved_horizon.set(ds_horizon.get());
}

void project(uint16_t first, uint16_t end) {
    const uint16_t cam_x = ds_camera_x.get();
    const uint16_t cam_z = ds_camera_z.get();
    for (uint16_t v = first; v < end; ++v) {
        const uint16_t dx = static_cast<uint16_t>(ds_vertex_x.get(v) - cam_x);
        const uint16_t dz = static_cast<uint16_t>(ds_vertex_z.get(v) - cam_z);
        const AtanLookup look = atan_lookup(dx, dz);
        ds_atan_raw.set(look.table);
        ds_scratch_B7F5.set(look.octant);

        // Screen x: the bearing in 1/256 heading steps (the table's eighths in bits 5-7), turned
        // by the view heading.
        uint16_t w = static_cast<uint16_t>(look.table * 32);
        if (ds_octant_mirror.get(look.octant) != 0) w = static_cast<uint16_t>(0 - w);
        const uint8_t high = static_cast<uint8_t>((w >> 8) + ds_octant_base_view.get(look.octant));
        const uint16_t screen_x = static_cast<uint16_t>(((high << 8) | (w & 0xFF)) - ds_view_heading.word(0));
        ds_vertex_screen_x.set(v, screen_x);

        // Depth: about 32,767 over the distance, the larger leg over the cosine of the angle
        // inside the octant; 255 within about 128 units.
        const uint16_t c = cs_sine_table.word(static_cast<uint16_t>(127 - (look.table >> 2)));
        const uint16_t m = look.larger;
        uint16_t depth;
        if (m <= 255 && m <= (c >> 9)) depth = DEPTH_NEAR;
        else depth = static_cast<uint16_t>((c >> 1) / m);
        ds_vertex_depth.set(v, depth);

        const uint16_t height = ds_vertex_height.get(v);
        if (depth == DEPTH_NEAR && (height == 0 || ds_vertex_height.get(static_cast<uint16_t>(v + 1)) == 0)) {
            const uint8_t rel = static_cast<uint8_t>((screen_x >> 8) + shore_offset());
            const bool astern = static_cast<int8_t>(ds_speed.get()) < 0;
            if ((rel < 128 && !astern && rel <= SHORE_AHEAD_MAX) || (rel >= 128 && astern && rel < SHORE_ASTERN_END)) {
                if (ds_shore_near.get() == 0xFFFF) ds_shore_near.set(static_cast<uint16_t>(2 * v));
                else ds_shore_near_2.set(static_cast<uint16_t>(2 * v));
            }
        }

        // Row: the horizon plus the depth over 8, raised by the height.
        int32_t s = depth + 512 - (((height & 0xFF) * depth) >> 5);
        s = static_cast<int16_t>(s);
        if (s < 0) s = 0;
        const uint16_t row = static_cast<uint16_t>(static_cast<uint8_t>((s >> 3) + ds_horizon.get()) + 1);
        ds_vertex_screen_row.set(v, row);
    }
}

void shore_edge_test(uint16_t a, uint16_t b) {
    const uint8_t r = shore_offset();
    const uint8_t p = static_cast<uint8_t>((ds_vertex_screen_x.get(static_cast<uint16_t>(a >> 1)) >> 8) + r);
    if (edge_crosses(p, static_cast<uint16_t>(b >> 1), r)) ds_shore_contact.set(1);
}

void shore_contact_test(uint16_t offset) {
    if (offset == 0xFFFF) return;
    const uint16_t v = static_cast<uint16_t>(offset >> 1);
    const auto edge = [offset](uint16_t u) { shore_edge_test(offset, static_cast<uint16_t>(2 * u)); };
    const uint16_t before2 = static_cast<uint16_t>(v - 2);
    const uint16_t before1 = static_cast<uint16_t>(v - 1);
    const uint8_t attr_before2 = ds_vertex_attr.get(before2);
    if (v >= 2 && attr_before2 >= 1 && attr_before2 <= 127) edge(before2);
    if (ds_vertex_attr.get(before1) != 0) edge(before1);
    const uint8_t attr = ds_vertex_attr.get(v);
    ds_shore_attr.set(attr);
    if (attr == 0) return;
    edge(static_cast<uint16_t>(v + 1));
    if ((attr & 0x80) == 0) edge(static_cast<uint16_t>(v + 2));
}

void order_reset() {
    for (uint16_t k = 0; k < TerrainVertices::HALF_SIZE; ++k) ds_primitive_order.set(k, k);
}

void order_sort() {
    const uint16_t count = TerrainVertices::count_a();
    if (count == 0) return;
    for (uint16_t k = 0; k < count; ++k) ds_primitive_keys.set(k, primitive_key(ds_primitive_order.get(k)));

    // Bubble passes over last frame's order, carrying the smaller key toward the end; each pass
    // ends where the one before made its last swap.
    uint16_t n = count;
    for (;;) {
        uint16_t last = 0;
        for (uint16_t i = 1; i < n; ++i) {
            const uint16_t key = ds_primitive_keys.get(i);
            const uint16_t before = ds_primitive_keys.get(static_cast<uint16_t>(i - 1));
            if (key <= before) continue;
            ds_primitive_keys.set(static_cast<uint16_t>(i - 1), key);
            ds_primitive_keys.set(i, before);
            const uint16_t v = ds_primitive_order.get(i);
            ds_primitive_order.set(i, ds_primitive_order.get(static_cast<uint16_t>(i - 1)));
            ds_primitive_order.set(static_cast<uint16_t>(i - 1), v);
            last = i;
        }
        if (last < 3) return;  // no swap, or the last at position 1 or 2
        n = last;
    }
}

}  // namespace kn
