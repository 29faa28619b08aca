// The terrain of the 3D view: the theatre's cells and the tile file, the two vertex halves loaded
// from the nine cells around the boat, the obstacle test, the camera, the bearing and small-offset
// routines, and the terrain's part of each frame (projection, depth order, sky and water).
//
// Units: world coordinates are 16-bit and wrap; object coordinates (the object table) count 4
// world units; a cell is 1024 object units square, and inside a tile a coordinate is a byte in
// steps of 8 object units (128 is the cell's far edge). Headings are bytes, 256 a turn, pointing
// along (sin a, cos a): 0 is +z, 64 is +x.
#pragma once

#include <cstdint>

#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

// ---- The tile file (TerrainTileBlock), loaded whole into the far block ds_tile_block.
//
// Offsets count from the block's far pointer, its offset part included: bytes 0-127 hold the
// offsets of tiles 0-63; a tile at offset t holds four counts (nA, nB, nObj, nR), then the vertex
// attributes, heights, x and z bytes (four arrays of nA + nB bytes, half A's first), then nObj
// scenery records (kind, x, z, spare) and nR route points (link, x, z).
struct TerrainTile {
    uint16_t seg;  // the block's segment
    uint16_t t;    // the tile's offset in that segment

    uint8_t byte(uint16_t delta) const { return seg_rd8(seg, static_cast<uint16_t>(t + delta)); }
    uint8_t count_a() const { return byte(0); }
    uint8_t count_b() const { return byte(1); }
    uint8_t scenery_count() const { return byte(2); }
    uint8_t route_count() const { return byte(3); }
    // The stride of the four vertex arrays: nA + nB in one byte.
    uint8_t stride() const { return static_cast<uint8_t>(count_a() + count_b()); }
    // Segment offsets of the first vertex attribute, the first scenery record, the first route point.
    uint16_t vertices() const { return static_cast<uint16_t>(t + 4); }
    uint16_t scenery() const { return static_cast<uint16_t>(t + 4 + 4 * stride()); }
    uint16_t route_points() const {
        return static_cast<uint16_t>(t + 4 + 4 * static_cast<uint8_t>(stride() + scenery_count()));
    }
};

struct TerrainTileBlock {
    FarPtr base;

    // The block as loaded (ds_tile_block).
    static TerrainTileBlock loaded() { return TerrainTileBlock{ds_tile_block.get()}; }
    // Tile n (bits 0-5 of a tile byte).
    TerrainTile tile(uint8_t n) const {
        const uint16_t rel = far_rd16(base, static_cast<uint16_t>(2 * (n & 63)));
        return TerrainTile{base.seg(), static_cast<uint16_t>(base.off() + rel)};
    }
};

// ---- The two vertex halves (TerrainVertices): ds_vertex_attr, ds_vertex_height, ds_vertex_x,
// ds_vertex_z, with ds_vertex_count per half; projected into ds_vertex_screen_x,
// ds_vertex_screen_row and ds_vertex_depth.
struct TerrainVertices {
    static constexpr uint16_t HALF_SIZE = 512;   // vertices a half holds
    static constexpr uint16_t FIRST_A = 0;
    static constexpr uint16_t FIRST_B = 512;
    static constexpr uint16_t COUNT_A_WORD = 0xD960;  // ds_vertex_count, half A
    static constexpr uint16_t COUNT_B_WORD = 0xD962;  //   and half B
    static constexpr uint8_t SCENERY_MAX = 96;   // scenery objects of the nine cells

    static uint16_t count_a() { return ds_vertex_count.get(0); }
    static uint16_t count_b() { return ds_vertex_count.get(1); }
};

// A vertex attribute: the colour in bits 0-5 (0: no primitive starts at the vertex) and the type
// in bits 6-7: 0 a triangle (v, v+1, v+2), 1 a line (v, v+1), 2 a triangle (v-1, v+1, v+2).
constexpr uint8_t terrain_colour(uint8_t attr) { return attr & 63; }
constexpr bool terrain_is_line(uint8_t attr) { return (attr & 0x40) != 0; }
// The first corner of the primitive starting at v: v, or v - 1 when bit 7 is set.
constexpr uint16_t terrain_first_corner(uint16_t v, uint8_t attr) {
    return (attr & 0x80) ? static_cast<uint16_t>(v - 1) : v;
}

// A tile point turned by rotation r (0-3), in 8-bit arithmetic: 0 (x, z), 1 (z, 128 - x),
// 2 (128 - x, 128 - z), 3 (128 - z, x).
struct TilePoint {
    uint8_t x;
    uint8_t z;
};
constexpr TilePoint tile_rotate(uint8_t x, uint8_t z, uint8_t r) {
    const uint8_t nx = static_cast<uint8_t>(128 - x);
    const uint8_t nz = static_cast<uint8_t>(128 - z);
    switch (r & 3) {
        case 0: return {x, z};
        case 1: return {z, nx};
        case 2: return {nx, nz};
        default: return {nz, x};
    }
}

// The cell index of an object position (its x and z high bytes): 17 x (9 - ((zh - 4) >> 2)) +
// ((xh - 4) >> 2) + 1, the differences taken in 8 bits; 17 x row + column inside the map.
uint16_t terrain_cell_index(uint16_t x, uint16_t z);
// The direction mask of a tile byte: the mask of its tile number, rotated left by twice its
// rotation. Bit k set: the neighbour of tile record k can be seen from the cell.
uint8_t terrain_tile_mask(uint8_t tile);

// ---- Results.
struct Bearing {
    uint8_t bearing;   // heading byte of the vector
    uint16_t larger;   // the larger of |dx| and |dz|
    uint16_t smaller;  // the smaller
};
struct Offset16 {
    int16_t dx;
    int16_t dz;
};
struct PointXZ {
    uint16_t x;
    uint16_t z;
};

// The octant of (dx, dz) (bits 0-1 from the signs: 0 both non-negative, 1 dz negative, 2 both
// negative, 3 dx negative; bit 2 when |dx| >= |dz|), the two magnitudes and the arctangent table
// byte of the smaller over the larger. No side effects.
struct AtanLookup {
    uint8_t octant;
    uint16_t larger;
    uint16_t smaller;
    uint8_t table;
};
AtanLookup atan_lookup(uint16_t dx, uint16_t dz);

// ---- Cells, tiles and camera.

// The bearing of (dx, dz), signs in bit 15. Also leaves the fraction (0-7, eighths of a heading
// step) in DS:B7E2, the signed angle inside the octant in DS:B7E3, the octant in DS:B7F5 and the
// table byte in ds_atan_raw.
Bearing atan(uint16_t dx, uint16_t dz);
// The offset of the point about 2 x distance object units behind the heading, along (-sin, -cos);
// leaves the heading's quadrant in DS:B7F5.
Offset16 polar_small(uint8_t heading, uint8_t distance);
// A tile point turned by the rotation in DS:B7E2, in object units from the cell origin at
// DS:D9A9 / DS:D9AB.
PointXZ route_rotate(uint8_t x, uint8_t z);
// Appends n vertices of the tile at segment:offset to the half whose count word is at DS:count_word
// (first index 0 for half A, 512 for half B); returns the offset after the entries it read.
uint16_t vertex_load(uint16_t segment, uint16_t count_word, uint16_t first, uint16_t n, uint16_t offset);
// Loads a tile (bits 0-5 tile number, 6-7 rotation) at the cell origin DS:D9A9 / DS:D9AB into both
// vertex halves and the scenery objects. A new set of cells starts with both vertex counts, the
// scenery count and the overflow byte at 0.
void tile_load(uint8_t tile);
// A structure's tile byte for tile_load: its rotation from bits 8-9 of the word, the tile number
// from its low byte less 67.
uint8_t structure_tile(uint16_t word);
// Once per game frame: reloads the nine cells around the boat when it changed cell (or, after an
// overflow, clearly changed quadrant).
void terrain_cells_update();
// Whether the world point (x, z) is an obstacle: 1 or 0, also left in DS:B7E2. The cell part of
// the test uses ds_camera_try.
uint8_t terrain_rect_test(uint16_t x, uint16_t z);
// Once per simulation step: the camera in world units, at the boat or behind it in the chase view,
// turned about until it stands clear of the terrain.
PointXZ camera_position();
// The chase view's guard of the boat: every eighth step the boat is put back to its last position
// clear of the terrain when it stands in an obstacle.
void chase_view_collision();

// ---- Projection, depth order and the terrain frame.

// The terrain step of a frame, on page 1: horizon, sky, water and marks; projection when the view
// moved, with the shore watch; the depth order of half A; half B drawn.
void terrain_frame();
// On the EGA, the card prepared for the primitives' colour writes (all planes, write mode 0,
// set/reset on every plane, replace); nothing on the other cards.
void terrain_ega_prepare();
// Horizon, sky and water, moving and drawing the water marks.
void terrain_setup();
// Notes the camera, view angle, sub-step and horizon in ds_view_saved.
void terrain_save_view();
// Projects vertices first to end - 1.
void project(uint16_t first, uint16_t end);
// Tests the edges at the near vertex whose byte offset 2v is given (FFFFh: nothing): sets DS:D8FF
// when one lies across the boat's course, and leaves the vertex's attribute in DS:D8FE.
void shore_contact_test(uint16_t offset);
// One edge of that test: from the vertex at byte offset a to the vertex at byte offset b.
void shore_edge_test(uint16_t a, uint16_t b);
// ds_primitive_order := 0, 1, ..., 511.
void order_reset();
// The depth keys of half A's primitives in the current order, then the order sorted nearest first.
void order_sort();

}  // namespace kn
