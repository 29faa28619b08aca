// Terrain cells, tiles and camera: the bearing and small-offset routines, the tile loader, the
// reload of the nine cells around the boat, the obstacle test and the camera placement.
#include "graphics/terrain.h"

#include <algorithm>

namespace kn {

namespace {

constexpr uint16_t CELL_BAND_LOW = 0x70;   // the middle band of a cell's half, inclusive
constexpr uint16_t CELL_BAND_HIGH = 0x90;
constexpr uint8_t CAMERA_TRIES = 32;       // further angles after the first

// s(i): the high byte of sine word 2i, for heading steps i = 0-64.
uint8_t sine_step(uint8_t i) { return cs_sine_table.byte(static_cast<uint16_t>(4 * i + 1)); }

// Record k of the tile records: its mask bit, its deltas of the cell's high bytes and its
// cell-index delta.
struct TileRecord {
    uint8_t mask;
    uint8_t dx;
    uint8_t dz;
    uint16_t index_delta;
};
TileRecord tile_record(uint8_t k) {
    const uint16_t at = static_cast<uint16_t>(5 * k);
    return TileRecord{cs_tile_records.byte(at), cs_tile_records.byte(static_cast<uint16_t>(at + 1)),
                      cs_tile_records.byte(static_cast<uint16_t>(at + 2)),
                      seg_rd16(cs_tile_records.seg, static_cast<uint16_t>(cs_tile_records.off + at + 3))};
}

// The offset along (-sin, -cos) of a heading, given the two scaled legs, by its quadrant.
Offset16 by_quadrant(uint8_t quadrant, uint16_t s, uint16_t c) {
    const auto neg = [](uint16_t v) { return static_cast<int16_t>(0 - v); };
    const auto pos = [](uint16_t v) { return static_cast<int16_t>(v); };
    switch (quadrant & 3) {
        case 0: return {neg(s), neg(c)};
        case 1: return {neg(c), pos(s)};
        case 2: return {pos(s), pos(c)};
        default: return {pos(c), neg(s)};
    }
}

// The colour a tile's attribute code takes as it is loaded; `toggle` alternates from vertex to vertex.
uint8_t vertex_colour(uint8_t code, uint8_t toggle) {
    switch (code) {
        case 14: return ds_sky_colours.get(2);
        case 10: return ds_sky_colours.get(3);
        case 2: return static_cast<uint8_t>(ds_sky_colours.get(3) ^ (toggle & ds_colour_alternation.get(0)));
        case 6: return static_cast<uint8_t>((toggle & ds_colour_alternation.get(1)) ^ 2);
        default: return code;
    }
}

// The world position of the boat's object position (x, z): 4 units per object unit, with the
// boat's fraction bits below.
PointXZ boat_world(uint16_t x, uint16_t z) {
    return PointXZ{static_cast<uint16_t>(((x & 0x3FFF) << 2) | (ds_boat_fraction.get(0) >> 6)),
                   static_cast<uint16_t>(((z & 0x3FFF) << 2) | (ds_boat_fraction.get(1) >> 6))};
}

bool between(uint16_t v, uint16_t a, uint16_t b, uint16_t c) {
    const uint16_t lo = std::min({a, b, c});
    const uint16_t hi = std::max({a, b, c});
    return v >= lo && v <= hi;
}

// Whether (x, z) lies in the bounding range of the triangle starting at vertex v.
bool in_triangle_range(uint16_t v, uint8_t attr, uint16_t x, uint16_t z) {
    const uint16_t c0 = terrain_first_corner(v, attr);
    const uint16_t c1 = static_cast<uint16_t>(v + 1);
    const uint16_t c2 = static_cast<uint16_t>(v + 2);
    return between(x, ds_vertex_x.get(c0), ds_vertex_x.get(c1), ds_vertex_x.get(c2)) &&
           between(z, ds_vertex_z.get(c0), ds_vertex_z.get(c1), ds_vertex_z.get(c2));
}

bool obstacle_at(uint16_t v, uint8_t attr, uint16_t x, uint16_t z) {
    return attr != 0 && !terrain_is_line(attr) && in_triangle_range(v, attr, x, z);
}

}  // namespace

uint8_t structure_tile(uint16_t word) {
    return static_cast<uint8_t>(((word + 189) & 0xFF) | ((word >> 2) & 0xC0));
}

uint16_t terrain_cell_index(uint16_t x, uint16_t z) {
    const uint8_t xh = static_cast<uint8_t>(x >> 8);
    const uint8_t zh = static_cast<uint8_t>(z >> 8);
    const uint16_t row = static_cast<uint16_t>(9 - (static_cast<uint8_t>(zh - 4) >> 2));
    return static_cast<uint16_t>(17 * row + (static_cast<uint8_t>(xh - 4) >> 2) + 1);
}

uint8_t terrain_tile_mask(uint8_t tile) {
    // The masks are read in place for any tile number 0-63: numbers past the table read the
    // neighbour rows that follow it, as the game does.
    const uint8_t mask = cs_tile_masks.byte(tile & 63);
    const unsigned turn = 2u * (tile >> 6);
    return static_cast<uint8_t>((mask << turn) | (mask >> ((8 - turn) & 7)));
}

AtanLookup atan_lookup(uint16_t dx, uint16_t dz) {
    const bool x_negative = (dx & 0x8000) != 0;
    const bool z_negative = (dz & 0x8000) != 0;
    const uint16_t ax = x_negative ? static_cast<uint16_t>(0 - dx) : dx;
    const uint16_t az = z_negative ? static_cast<uint16_t>(0 - dz) : dz;
    uint8_t o = static_cast<uint8_t>((z_negative ? 1 : 0) ^ (x_negative ? 3 : 0));
    if (ax >= az) o |= 4;
    const uint16_t larger = ax >= az ? ax : az;
    const uint16_t smaller = ax >= az ? az : ax;
    // Equal legs (both 0 included) take the table's last entry; otherwise smaller < larger keeps
    // the index below 256.
    const uint16_t n = ax == az ? 255 : static_cast<uint16_t>(((uint32_t{smaller} << 16) / larger) >> 8);
    return AtanLookup{o, larger, smaller, cs_arctangent.byte(n)};
}

Bearing atan(uint16_t dx, uint16_t dz) {
    const AtanLookup o = atan_lookup(dx, dz);
    ds_atan_raw.set(o.table);
    uint8_t a = static_cast<uint8_t>(o.table >> 3);
    uint8_t f = o.table & 7;
    if (ds_octant_mirror.get(o.octant) != 0) {
        a = static_cast<uint8_t>(0 - a);
        f = static_cast<uint8_t>(7 - f);
    }
    ds_scratch_B7E2.set(f);
    ds_scratch_B7E3.set(a);
    ds_scratch_B7F5.set(o.octant);
    return Bearing{static_cast<uint8_t>(a + ds_octant_base.get(o.octant)), o.larger, o.smaller};
}

Offset16 polar_small(uint8_t heading, uint8_t distance) {
    const uint8_t i = heading & 63;
    const uint8_t q = heading >> 6;
    ds_scratch_B7F5.set(q);
    const uint16_t s = static_cast<uint16_t>(((sine_step(i) * distance) >> 7) & ~1);
    const uint16_t c = static_cast<uint16_t>(((sine_step(static_cast<uint8_t>(64 - i)) * distance) >> 7) & ~1);
    return by_quadrant(q, s, c);
}

PointXZ route_rotate(uint8_t x, uint8_t z) {
    const TilePoint p = tile_rotate(x, z, ds_scratch_B7E2.get());
    return PointXZ{static_cast<uint16_t>(p.x * 8 + ds_cell_origin_x.get()),
                   static_cast<uint16_t>(p.z * 8 + ds_cell_origin_z.get())};
}

uint16_t vertex_load(uint16_t segment, uint16_t count_word, uint16_t first, uint16_t n, uint16_t offset) {
    const uint16_t count = ds_rd16(count_word);
    if (n == 0 || count >= TerrainVertices::HALF_SIZE) return offset;
    uint16_t take = n;
    if (count + n >= TerrainVertices::HALF_SIZE) {
        ds_cells_overflow.set(1);
        take = static_cast<uint16_t>(TerrainVertices::HALF_SIZE - count);
    }
    ds_wr16(count_word, static_cast<uint16_t>(count + take));

    const uint16_t tile = ds_tile_offset.get();
    const uint8_t stride = seg_rd8(segment, tile) + seg_rd8(segment, static_cast<uint16_t>(tile + 1));
    const uint8_t rotation = ds_scratch_B7E2.get();
    for (uint16_t j = 0; j < take; ++j) {
        const uint16_t v = static_cast<uint16_t>(first + count + j);
        const uint16_t o = static_cast<uint16_t>(offset + j);
        const uint8_t toggle = static_cast<uint8_t>(ds_colour_toggle.get() ^ 0x1F);
        ds_colour_toggle.set(toggle);
        const uint8_t source = seg_rd8(segment, o);
        ds_vertex_attr.set(v, static_cast<uint8_t>(vertex_colour(source & 0x7F, toggle) | (source & 0x80)));
        ds_vertex_height.set(v, seg_rd8(segment, static_cast<uint16_t>(o + stride)));
        const TilePoint p = tile_rotate(seg_rd8(segment, static_cast<uint16_t>(o + 2 * stride)),
                                        seg_rd8(segment, static_cast<uint16_t>(o + 3 * stride)), rotation);
        ds_vertex_x.set(v, static_cast<uint16_t>((p.x * 8 + ds_cell_origin_x.get()) * 4));
        ds_vertex_z.set(v, static_cast<uint16_t>((p.z * 8 + ds_cell_origin_z.get()) * 4));
    }
    return static_cast<uint16_t>(offset + take);
}

void tile_load(uint8_t tile_byte) {
    ds_colour_toggle.set(0);
    const uint8_t rotation = tile_byte >> 6;
    ds_scratch_B7E2.set(rotation);
    const TerrainTile tile = TerrainTileBlock::loaded().tile(tile_byte);
    ds_tile_offset.set(tile.t);

    const uint8_t na = tile.count_a();
    const uint8_t nb = tile.count_b();
    if (tile.stride() != 0) {
        vertex_load(tile.seg, TerrainVertices::COUNT_A_WORD, TerrainVertices::FIRST_A, na, tile.vertices());
        // Half B's entries follow all of half A's, however many of those fitted.
        vertex_load(tile.seg, TerrainVertices::COUNT_B_WORD, TerrainVertices::FIRST_B, nb,
                    static_cast<uint16_t>(tile.vertices() + na));
    }

    const uint8_t objects = tile.scenery_count();
    const uint8_t loaded = ds_scenery_count.get();
    if (objects == 0 || loaded >= TerrainVertices::SCENERY_MAX) return;
    uint8_t take = objects;
    if (loaded + objects >= TerrainVertices::SCENERY_MAX) {
        ds_cells_overflow.set(1);
        take = static_cast<uint8_t>(TerrainVertices::SCENERY_MAX - loaded);
    }
    const uint16_t records = tile.scenery();
    for (uint8_t k = 0; k < take; ++k) {
        const uint16_t o = static_cast<uint16_t>(records + 4 * k);
        const uint16_t g = static_cast<uint16_t>(ds_scenery_base.get() + loaded + k);
        ds_object_type.set_word(g, static_cast<uint16_t>(seg_rd8(tile.seg, o) | ((o & 7) << 8)));
        const TilePoint p = tile_rotate(seg_rd8(tile.seg, static_cast<uint16_t>(o + 1)),
                                        seg_rd8(tile.seg, static_cast<uint16_t>(o + 2)), rotation);
        ds_object_x.set_word(g, static_cast<uint16_t>(p.x * 8 + ds_cell_origin_x.get()));
        ds_object_z.set_word(g, static_cast<uint16_t>(p.z * 8 + ds_cell_origin_z.get()));
    }
    ds_scenery_count.set(static_cast<uint8_t>(loaded + take));
}

void terrain_cells_update() {
    const uint16_t x = ds_object_x.word(0);
    const uint16_t z = ds_object_z.word(0);
    const uint8_t xh = static_cast<uint8_t>(x >> 8);
    const uint8_t zh = static_cast<uint8_t>(z >> 8);
    const uint16_t p = terrain_cell_index(x, z);
    const uint8_t q = static_cast<uint8_t>(((xh >> 1) & 1) | (zh & 2));

    if (p == ds_cells_index.get()) {
        const uint8_t old = ds_cells_quadrant.get();
        if (ds_cells_overflow.get() == 0 || q == old) return;
        // After an overflow the cells are loaded nearest first, so a change of quadrant reloads,
        // but only once the boat has clearly left the old quadrant.
        const uint16_t bx = (x >> 2) & 0xFF;
        const uint16_t bz = (z >> 2) & 0xFF;
        const bool x_band = bx >= CELL_BAND_LOW && bx <= CELL_BAND_HIGH;
        const bool z_band = bz >= CELL_BAND_LOW && bz <= CELL_BAND_HIGH;
        const unsigned x_half = bx < CELL_BAND_LOW ? 0 : 1;
        const unsigned z_half = bz < CELL_BAND_LOW ? 0 : 1;
        if (x_band && z_band) return;
        if (z_band && x_half == (old & 1u)) return;
        if (x_band && z_half == ((old >> 1) & 1u)) return;
    }

    ds_view_rebuild.set(1);
    ds_cells_quadrant.set(q);
    ds_cells_index.set(p);
    ds_vertex_count.set(0, 0);
    ds_vertex_count.set(1, 0);
    ds_scenery_count.set(0);
    ds_cells_overflow.set(0);

    const uint8_t d = terrain_tile_mask(ds_cell_map.get(p));
    ds_cell_mask.set(d);

    // Port: the game walks as many structure entries as the count word says; a damaged theatre
    // file could make that up to 65,535 entries of other data per cell, each loading a tile. The
    // arrays hold 32 entries, so no more are taken.
    const uint16_t structures = structures_in_use();

    for (uint8_t i = 0; i < 9; ++i) {
        const TileRecord rec = tile_record(cs_neighbour_cells.byte(static_cast<uint16_t>(9 * q + i)));
        if ((rec.mask & ~d) != 0) continue;
        const uint8_t cell_xh = static_cast<uint8_t>((xh & 0xFC) + rec.dx);
        const uint8_t cell_zh = static_cast<uint8_t>((zh & 0xFC) + rec.dz);
        ds_cell_origin_x.set(static_cast<uint16_t>(cell_xh << 8));
        ds_cell_origin_z.set(static_cast<uint16_t>(cell_zh << 8));
        tile_load(ds_cell_map.get(static_cast<uint16_t>(p + rec.index_delta)));
        for (uint16_t k = structures; k-- > 0;) {
            const uint16_t sx = ds_structure_x.get(k);
            const uint16_t sz = ds_structure_z.get(k);
            if (((sx >> 8) & 0xFC) != cell_xh || ((sz >> 8) & 0xFC) != cell_zh) continue;
            ds_cell_origin_x.set(static_cast<uint16_t>(sx - 512));
            ds_cell_origin_z.set(static_cast<uint16_t>(sz - 512));
            tile_load(structure_tile(ds_structure_tile.get(k)));
        }
    }
}

uint8_t terrain_rect_test(uint16_t x, uint16_t z) {
    const uint16_t loaded = ds_cells_index.get();
    const uint16_t tried = terrain_cell_index(ds_camera_try_x.get(), ds_camera_try_z.get());
    if (tried != loaded) {
        // Only the centre cell and the neighbours seen from it are loaded: a point in any other
        // cell counts as an obstacle.
        bool seen = false;
        const uint8_t d = terrain_tile_mask(ds_cell_map.get(loaded));
        for (uint8_t k = 0; k < 8 && (d >> k) != 0; ++k) {
            if (((d >> k) & 1) && static_cast<uint16_t>(loaded + tile_record(k).index_delta) == tried) {
                seen = true;
                break;
            }
        }
        if (!seen) {
            ds_scratch_B7E2.set(1);
            return 1;
        }
    }

    uint8_t hit = 0;
    const uint16_t count_a = TerrainVertices::count_a();
    if (count_a > 2) {
        for (uint16_t k = 0; k < count_a - 2 && !hit; ++k) {
            const uint16_t v = ds_primitive_order.get(k);
            if (obstacle_at(v, ds_vertex_attr.get(v), x, z)) hit = 1;
        }
    }
    const uint16_t count_b = TerrainVertices::count_b();
    if (!hit && count_b >= 3) {
        const uint16_t n = count_b - 3 > 1 ? count_b - 3 : 1;
        for (uint16_t v = TerrainVertices::FIRST_B; v < TerrainVertices::FIRST_B + n && !hit; ++v)
            if (obstacle_at(v, ds_vertex_attr.get(v), x, z)) hit = 1;
    }
    ds_scratch_B7E2.set(hit);
    return hit;
}

void chase_view_collision() {
    if (ds_chase_on.get() == 0 || (ds_step_counter.get() & 7) != 0) return;
    const PointXZ boat = boat_world(ds_object_x.word(0), ds_object_z.word(0));
    if (terrain_rect_test(boat.x, boat.z)) {
        ds_object_x.set_word(0, ds_boat_last_good_x.get());
        ds_object_z.set_word(0, ds_boat_last_good_z.get());
    } else {
        ds_boat_last_good_x.set(ds_object_x.word(0));
        ds_boat_last_good_z.set(ds_object_z.word(0));
    }
}

PointXZ camera_position() {
    chase_view_collision();

    ds_scratch_B7E3.set(0);
    const uint8_t a0 = ds_chase_heading.get();
    ds_scratch_B7E9.set(a0);
    uint8_t a = a0;
    for (;;) {
        const bool chase = ds_chase_on.get() != 0;
        uint16_t tx = ds_object_x.word(0);
        uint16_t tz = ds_object_z.word(0);
        if (chase) {
            const uint8_t c = ds_chase_distance.get();
            const uint8_t i = a & 63;
            const uint16_t s = static_cast<uint16_t>(((sine_step(i) * c) >> 8) * 2);
            const uint16_t k = static_cast<uint16_t>(((sine_step(static_cast<uint8_t>(64 - i)) * c) >> 8) * 2);
            const Offset16 off = by_quadrant(static_cast<uint8_t>(a >> 6), s, k);
            tx = static_cast<uint16_t>(tx + off.dx);
            tz = static_cast<uint16_t>(tz + off.dz);
        } else {
            ds_boat_last_good_x.set(tx);
            ds_boat_last_good_z.set(tz);
        }
        ds_camera_try_x.set(tx);
        ds_camera_try_z.set(tz);
        const PointXZ camera = boat_world(tx, tz);
        if (!chase || terrain_rect_test(camera.x, camera.z) == 0) return camera;

        // Against the terrain: the angles a0 - 8, a0 + 8, a0 - 16, then on round to a0 + 240.
        const uint8_t m = ds_scratch_B7E3.get();
        if (m >= CAMERA_TRIES) {
            ds_view_rebuild.set(1);
            ds_chase.set_word(0, 0x0001);  // given up (dropped 1), and the chase view off
            return camera;
        }
        ds_scratch_B7E3.set(static_cast<uint8_t>(m + 1));
        if (m == 0) a = static_cast<uint8_t>(a0 - 8);
        else if (m == 1) a = static_cast<uint8_t>(a0 + 8);
        else if (m == 2) a = static_cast<uint8_t>(a0 - 16);
        else a = static_cast<uint8_t>(a0 + 8 * (m - 1));
        ds_chase_heading.set(a);
        ds_view_angle.set(a);
    }
}

}  // namespace kn
