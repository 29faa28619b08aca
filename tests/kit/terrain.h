// Test builders for the terrain: the image's angle tables (sine, arctangent, octants) computed here
// from their definitions, tile records laid out for the map's geometry, a tile-block builder that
// encodes tiles into the far block, the cell map, structures, object positions and direct vertex
// planting, plus readers of the loaded and projected vertices.
//
// The map: row r (0-10), column c (0-16), cell index 17 r + c; the cell covers object x from
// c x 1024 and object z from (10 - r) x 1024. Direction bit k of a cell's mask sees neighbour k:
// 0 -x/+z, 1 +z, 2 +x/+z, 3 +x, 4 +x/-z, 5 -z, 6 -x/-z, 7 -x; tile record 8 is the cell itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/kit.h"
#include "machine/memory.h"

namespace kit {

// ---- The image's tables.
// Sine word j (0-128): round(sin(2 pi j / 512) x 65535).
uint16_t sine_word(int j);
// Arctangent entry n (0-255): round(atan(n / 256) x 2048 / 2 pi), eighths of a heading step.
uint8_t arctangent_entry(int n);
// Plants the sine table (sine words 0-128) alone.
void plant_sine_table();
// Per octant (bits 0-1 from the signs, bit 2 when |dx| >= |dz|): the angle runs backwards, the
// heading it starts at, and that heading plus 64 as the projection takes it (so that a bearing
// equal to the view heading lands on column 128, the window's middle).
inline constexpr uint8_t OCTANT_MIRROR[8] = {0, 1, 0, 1, 1, 0, 1, 0};
inline constexpr uint8_t OCTANT_BASE[8] = {0, 128, 128, 0, 64, 64, 192, 192};
inline constexpr uint8_t OCTANT_BASE_VIEW[8] = {64, 192, 192, 64, 128, 128, 0, 0};

struct TileRecordSpec {
    uint8_t mask;  // direction bit
    int8_t dx;     // added to the cell's x high byte (4 a cell)
    int8_t dz;
    int16_t index_delta;
};
// Records 0-7: the neighbour of direction bit k; record 8: the cell itself.
extern const TileRecordSpec TILE_RECORDS[9];
// Per quadrant (bit 0 the boat in the cell's high x half, bit 1 in its high z half): the nine
// records to load, the cell itself first, then the neighbours nearest the boat.
extern const uint8_t NEIGHBOUR_ROWS[4][9];
// Record number of direction d (as the bits above), or 8 for the cell itself.
inline constexpr uint8_t RECORD_CENTRE = 8;

// Plants the sine and arctangent tables, the octant tables, the tile records, the neighbour rows
// and a direction mask of FFh (every neighbour seen) for every tile number 0-29.
void plant_terrain_tables();
// The direction mask byte of tile number n (0-29; larger n reaches the neighbour rows).
void plant_tile_mask(uint8_t tile, uint8_t mask);

// ---- Tiles.
struct KitVertex {
    uint8_t attr;  // as in the file: code in bits 0-6, bit 7 kept
    uint8_t height;
    uint8_t x;  // tile bytes, 8 object units a step
    uint8_t z;
};
struct KitScenery {
    uint8_t kind;
    uint8_t x;
    uint8_t z;
    uint8_t spare = 0;
};
struct KitRoutePoint {
    uint8_t link;
    uint8_t x;
    uint8_t z;
};
struct KitTile {
    std::vector<KitVertex> a;  // half A's vertices
    std::vector<KitVertex> b;  // half B's
    std::vector<KitScenery> scenery;
    std::vector<KitRoutePoint> route;
};
// A tile of n half-A vertices with colour code 1 and heights and coordinates from the index.
KitTile tile_of(int vertices_a, int vertices_b = 0, int scenery = 0);
// The bytes of one tile as the file holds it.
Bytes tile_bytes(const KitTile& tile);

// Where the kit lays the tile block: the far pointer's offset part is not 0, as the loader's
// offsets count from the pointer.
inline constexpr uint16_t TILE_BLOCK_SEG = 0x4000;
inline constexpr uint16_t TILE_BLOCK_OFF = 0x0013;
// Plants the block at seg:off (tile n for n < tiles.size(); tile numbers beyond point at an empty
// tile) and sets ds_tile_block. Returns the segment offset of each tile.
std::vector<uint16_t> plant_tile_block(const std::vector<KitTile>& tiles, uint16_t seg = TILE_BLOCK_SEG,
                                       uint16_t off = TILE_BLOCK_OFF);

// ---- The cell map, structures, objects.
inline uint16_t cell_index(int row, int column) { return static_cast<uint16_t>(17 * row + column); }
inline uint16_t cell_x(int column) { return static_cast<uint16_t>(column * 1024); }
inline uint16_t cell_z(int row) { return static_cast<uint16_t>((10 - row) * 1024); }
void set_cell(int row, int column, uint8_t tile_byte);
void fill_cell_map(uint8_t tile_byte);

struct KitStructure {
    uint16_t tile_word;  // low byte tile number + 67, bits 8-9 rotation
    uint16_t x;          // object units
    uint16_t z;
};
inline uint16_t structure_word(uint8_t tile, uint8_t rotation) {
    return static_cast<uint16_t>(((tile + 67) & 0xFF) | ((rotation & 3) << 8));
}
// Plants the entries (at most 32 in the arrays) and the count word (their number unless given).
void plant_structures(const std::vector<KitStructure>& entries, std::optional<uint16_t> count = {});

void set_object(uint16_t n, uint16_t type, uint16_t x, uint16_t z);
// Object 0 at (x, z) with its fraction bytes.
void place_boat(uint16_t x, uint16_t z, uint8_t fraction_x = 0, uint8_t fraction_z = 0);

// The scenery objects' first number as the kit plants it.
inline constexpr uint16_t SCENERY_BASE = 200;

// A fresh terrain: memory cleared, plant_terrain_tables, an empty tile block planted, the scenery
// base set, ds_cells_index FFFFh (a load is due).
void fresh_terrain();

// ---- Vertices.
struct VertexState {
    uint8_t attr;
    uint16_t height;
    uint16_t x;
    uint16_t z;
    bool operator==(const VertexState&) const = default;
};
VertexState vertex(uint16_t v);
// Plants vertex v directly (attribute, height, world x and z).
void put_vertex(uint16_t v, uint8_t attr, uint8_t height, uint16_t x, uint16_t z);
// Sets the two vertex counts.
void set_vertex_counts(uint16_t a, uint16_t b);

}  // namespace kit
