// Test builders for the terrain.
#include "kit/terrain.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "machine/addresses.h"

namespace kit {

namespace {

constexpr double TURN = 2 * std::numbers::pi;

// Signed steps are stored in two's complement: a dx of -4 becomes FCh and an index step of -18
// becomes FFEEh. The index word begins at the odd offset 3, as records are packed to 5 bytes.
void put_record(int k, const TileRecordSpec& r) {
    const uint16_t at = static_cast<uint16_t>(kn::cs_tile_records.off + 5 * k);
    const auto seg = kn::cs_tile_records.seg;
    kn::seg_wr8(seg, at, r.mask);
    kn::seg_wr8(seg, static_cast<uint16_t>(at + 1), static_cast<uint8_t>(r.dx));
    kn::seg_wr8(seg, static_cast<uint16_t>(at + 2), static_cast<uint8_t>(r.dz));
    kn::seg_wr16(seg, static_cast<uint16_t>(at + 3), static_cast<uint16_t>(r.index_delta));
}

}  // namespace

// A full turn is 512 steps and 1.0 is 65535: step 64 gives 46340 and step 128 gives 65535. The
// unsigned result has no sign, so j belongs in the first half turn.
uint16_t sine_word(int j) { return static_cast<uint16_t>(std::lround(std::sin(TURN * j / 512.0) * 65535.0)); }

// A turn of 2048 units makes an octant 256. Entry 128 is 151 and entry 255 is 255; n = 256 would
// give 256 and no longer fit the byte.
uint8_t arctangent_entry(int n) { return static_cast<uint8_t>(std::lround(std::atan(n / 256.0) * 2048.0 / TURN)); }

// A row further down the map is further toward -z, 17 cells on.
const TileRecordSpec TILE_RECORDS[9] = {
    {0x01, -4, 4, -18},  // -x/+z
    {0x02, 0, 4, -17},   // +z
    {0x04, 4, 4, -16},   // +x/+z
    {0x08, 4, 0, 1},     // +x
    {0x10, 4, -4, 18},   // +x/-z
    {0x20, 0, -4, 17},   // -z
    {0x40, -4, -4, 16},  // -x/-z
    {0x80, -4, 0, -1},   // -x
    {0x00, 0, 0, 0},     // the cell itself
};

// Each row is an order of visiting TILE_RECORDS and holds every index 0-8 once. The cell itself
// (8) comes first, then the neighbours on the near sides: high x and high z goes on with 3 (+x), 1
// (+z) and 2 (+x/+z).
const uint8_t NEIGHBOUR_ROWS[4][9] = {
    {8, 7, 5, 6, 0, 1, 2, 3, 4},  // low x, low z: -x, -z, -x/-z first
    {8, 3, 5, 4, 2, 1, 0, 7, 6},  // high x, low z
    {8, 7, 1, 0, 6, 5, 4, 3, 2},  // low x, high z
    {8, 3, 1, 2, 4, 5, 6, 7, 0},  // high x, high z
};

void plant_sine_table() {
    // Both ends of the quarter turn are included, which makes 129 words.
    for (int j = 0; j <= 128; ++j)
        kn::seg_wr16(kn::cs_sine_table.seg, static_cast<uint16_t>(kn::cs_sine_table.off + 2 * j), sine_word(j));
}

void plant_terrain_tables() {
    plant_sine_table();
    for (int n = 0; n < 256; ++n)
        kn::seg_wr8(kn::cs_arctangent.seg, static_cast<uint16_t>(kn::cs_arctangent.off + n), arctangent_entry(n));
    for (uint16_t o = 0; o < 8; ++o) {
        kn::ds_octant_mirror.set(o, OCTANT_MIRROR[o]);
        kn::ds_octant_base.set(o, OCTANT_BASE[o]);
        kn::ds_octant_base_view.set(o, OCTANT_BASE_VIEW[o]);
    }
    for (int k = 0; k < 9; ++k) put_record(k, TILE_RECORDS[k]);
    // Sets all 30 masks, so a test's own plant_tile_mask call has to come after this function.
    for (uint8_t t = 0; t < 30; ++t) plant_tile_mask(t, 0xFF);
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 9; ++i)
            kn::seg_wr8(kn::cs_neighbour_cells.seg, static_cast<uint16_t>(kn::cs_neighbour_cells.off + 9 * q + i),
                        NEIGHBOUR_ROWS[q][i]);
}

void plant_tile_mask(uint8_t tile, uint8_t mask) {
    kn::seg_wr8(kn::cs_tile_masks.seg, static_cast<uint16_t>(kn::cs_tile_masks.off + tile), mask);
}

// Attribute 1 marks the first group and 3 the second, and heights start at 0 and 100, so a vertex
// can be traced back to its place. Coordinates are masked to 0-127: vertex 30 of the second group
// has height 130, x 22 and z 30. The route stays empty.
KitTile tile_of(int vertices_a, int vertices_b, int scenery) {
    KitTile t;
    for (int i = 0; i < vertices_a; ++i)
        t.a.push_back({1, static_cast<uint8_t>(i), static_cast<uint8_t>(i & 127), static_cast<uint8_t>((i * 3) & 127)});
    for (int i = 0; i < vertices_b; ++i)
        t.b.push_back(
            {3, static_cast<uint8_t>(100 + i), static_cast<uint8_t>((i * 5) & 127), static_cast<uint8_t>(i & 127)});
    for (int i = 0; i < scenery; ++i)
        t.scenery.push_back(
            {static_cast<uint8_t>(40 + (i & 7)), static_cast<uint8_t>(i & 127), static_cast<uint8_t>((2 * i) & 127)});
    return t;
}

// Vertices are stored field by field, not one by one, with group a before group b in each field.
// The size is 4 + 4 x vertices + 4 x scenery + 3 x route: tile_of(2, 1, 1) gives 20 bytes. Counts
// are single bytes, so a list may hold at most 255 items.
Bytes tile_bytes(const KitTile& tile) {
    std::vector<KitVertex> all = tile.a;
    all.insert(all.end(), tile.b.begin(), tile.b.end());
    Bytes out{static_cast<uint8_t>(tile.a.size()), static_cast<uint8_t>(tile.b.size()),
              static_cast<uint8_t>(tile.scenery.size()), static_cast<uint8_t>(tile.route.size())};
    for (const auto& v : all) out.push_back(v.attr);
    for (const auto& v : all) out.push_back(v.height);
    for (const auto& v : all) out.push_back(v.x);
    for (const auto& v : all) out.push_back(v.z);
    for (const auto& s : tile.scenery) out.insert(out.end(), {s.kind, s.x, s.z, s.spare});
    for (const auto& r : tile.route) out.insert(out.end(), {r.link, r.x, r.z});
    return out;
}

std::vector<uint16_t> plant_tile_block(const std::vector<KitTile>& tiles, uint16_t seg, uint16_t off) {
    const kn::FarPtr base(seg, off);
    kn::ds_tile_block.set(base);
    // The directory of 64 words takes the first 128 bytes, the empty tile the next four, and the
    // first real tile starts at 132.
    uint16_t rel = 128;
    const uint16_t empty = rel;  // four zero counts
    plant_far(base.plus(empty), {0, 0, 0, 0});
    rel = static_cast<uint16_t>(rel + 4);
    std::vector<uint16_t> offsets;
    // Every entry first names the empty tile, so a tile number without a definition reads as zero
    // counts. At most 64 tiles fit: entry 64 would fall on the empty tile itself.
    for (int n = 0; n < 64; ++n) kn::far_wr16(base, static_cast<uint16_t>(2 * n), empty);
    for (size_t n = 0; n < tiles.size(); ++n) {
        const Bytes bytes = tile_bytes(tiles[n]);
        kn::far_wr16(base, static_cast<uint16_t>(2 * n), rel);
        plant_far(base.plus(rel), bytes);
        // Returned offsets count from the segment, whereas directory entries count from the
        // block's base.
        offsets.push_back(static_cast<uint16_t>(off + rel));
        rel = static_cast<uint16_t>(rel + bytes.size());
    }
    return offsets;
}

void set_cell(int row, int column, uint8_t tile_byte) { kn::ds_cell_map.set(cell_index(row, column), tile_byte); }

// Overwrites all 187 cells, 11 rows of 17, so set_cell calls must follow it.
void fill_cell_map(uint8_t tile_byte) {
    for (uint16_t i = 0; i < 187; ++i) kn::ds_cell_map.set(i, tile_byte);
}

void plant_structures(const std::vector<KitStructure>& entries, std::optional<uint16_t> count) {
    for (size_t k = 0; k < entries.size() && k < 32; ++k) {
        const auto i = static_cast<uint16_t>(k);
        kn::ds_structure_tile.set(i, entries[k].tile_word);
        kn::ds_structure_x.set(i, entries[k].x);
        kn::ds_structure_z.set(i, entries[k].z);
    }
    // The optional tells an explicit count of 0 from no count at all, so a test can plant entries
    // and still declare none.
    kn::ds_structures.set(count ? *count : static_cast<uint16_t>(entries.size()));
}

void set_object(uint16_t n, uint16_t type, uint16_t x, uint16_t z) {
    kn::ds_object_type.set_word(n, type);
    kn::ds_object_x.set_word(n, x);
    kn::ds_object_z.set_word(n, z);
}

// The boat is object 0. Its type word is left alone and needs set_object if a test depends on it.
void place_boat(uint16_t x, uint16_t z, uint8_t fraction_x, uint8_t fraction_z) {
    kn::ds_object_x.set_word(0, x);
    kn::ds_object_z.set_word(0, z);
    kn::ds_boat_fraction.set(0, fraction_x);
    kn::ds_boat_fraction.set(1, fraction_z);
}

void fresh_terrain() {
    // Clears all of the emulated memory, so this must run before any other builder whose data a
    // test needs.
    std::memset(kn::mem, 0, kn::MEM_SIZE);
    plant_terrain_tables();
    plant_tile_block({});
    kn::ds_scenery_base.set(SCENERY_BASE);
    // Zeroed memory would leave 0 here, which is also the index of a map cell; FFFFh lies outside
    // the 187 cells.
    kn::ds_cells_index.set(0xFFFF);
}

VertexState vertex(uint16_t v) {
    return VertexState{kn::ds_vertex_attr.get(v), kn::ds_vertex_height.get(v), kn::ds_vertex_x.get(v),
                       kn::ds_vertex_z.get(v)};
}

void put_vertex(uint16_t v, uint8_t attr, uint8_t height, uint16_t x, uint16_t z) {
    kn::ds_vertex_attr.set(v, attr);
    kn::ds_vertex_height.set(v, height);
    kn::ds_vertex_x.set(v, x);
    kn::ds_vertex_z.set(v, z);
}

// put_vertex does not touch these counts, so a test that plants vertices by hand has to set them
// as well.
void set_vertex_counts(uint16_t a, uint16_t b) {
    kn::ds_vertex_count.set(0, a);
    kn::ds_vertex_count.set(1, b);
}

}  // namespace kit
