// Terrain cells, tiles and camera: the bearing against the true angle, the small offset, the tile
// loader's limits and colours, the reload rules of the nine cells, the obstacle test and the chase
// camera's search, each against values worked out from the rules by hand.
#include <cmath>
#include <numbers>
#include <vector>

#include "graphics/terrain.h"
#include "kit/kit.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

using kit::KitTile;

// ---- Bearing and small offset.

TEST(TerrainAtan, BearingWithinOneStepOfTheTrueAngleOverAGrid) {
    kit::fresh_terrain();
    const int values[] = {-30000, -4097, -1000, -257, -100, -17, -3, -1, 0, 1, 2, 5, 64, 255, 256, 999, 4096, 32767};
    for (int dx : values) {
        for (int dz : values) {
            const kn::Bearing b = kn::atan(static_cast<uint16_t>(dx), static_cast<uint16_t>(dz));
            const int ax = std::abs(dx), az = std::abs(dz);
            EXPECT_EQ(b.larger, std::max(ax, az));
            EXPECT_EQ(b.smaller, std::min(ax, az));
            if (dx == 0 && dz == 0) continue;
            // Heading 0 is +z, 64 is +x. The bearing is whole steps of a table in eighths of a
            // step, taken from a truncated index: within one step and one eighth.
            const double want = std::atan2(dx, dz) * 256.0 / (2 * std::numbers::pi);
            double diff = std::fmod(b.bearing - want + 512.0, 256.0);
            if (diff > 128) diff -= 256;
            EXPECT_LE(std::abs(diff), 1.125) << "dx " << dx << " dz " << dz << " bearing " << int{b.bearing};
        }
    }
}

TEST(TerrainAtan, OctantCasesAndSideOutputs) {
    kit::fresh_terrain();
    struct Case {
        int16_t dx, dz;
        uint8_t octant;
        int table_index;  // the arctangent entry read
        bool mirror;
        uint8_t base;
    } cases[] = {
        {0, 0, 4, 255, true, 64},       // equal legs, both zero: the last entry
        {1, 0, 4, 0, true, 64},         // +x
        {0, 1, 0, 0, false, 0},         // +z
        {-1, 0, 7, 0, false, 192},      // -x
        {0, -5, 1, 0, true, 128},       // -z
        {100, -300, 1, 85, true, 128},  // 100 x 65536 / 300 = 21845, >> 8 = 85
        {-300, -100, 2 | 4, 85, true, 192},
        {-40, 40, 3 | 4, 255, false, 192},  // equal legs
        {-1, 2, 3, 128, true, 0},
    };
    for (const Case& c : cases) {
        const kn::Bearing b = kn::atan(static_cast<uint16_t>(c.dx), static_cast<uint16_t>(c.dz));
        const uint8_t t = kit::arctangent_entry(c.table_index);
        const uint8_t a = c.mirror ? static_cast<uint8_t>(0 - (t >> 3)) : static_cast<uint8_t>(t >> 3);
        const uint8_t f = c.mirror ? static_cast<uint8_t>(7 - (t & 7)) : static_cast<uint8_t>(t & 7);
        EXPECT_EQ(kn::ds_scratch_B7F5.get(), c.octant) << c.dx << "," << c.dz;
        EXPECT_EQ(kn::ds_atan_raw.get(), t) << c.dx << "," << c.dz;
        EXPECT_EQ(kn::ds_scratch_B7E2.get(), f) << c.dx << "," << c.dz;
        EXPECT_EQ(kn::ds_scratch_B7E3.get(), a) << c.dx << "," << c.dz;
        EXPECT_EQ(b.bearing, static_cast<uint8_t>(a + c.base)) << c.dx << "," << c.dz;
    }
    // (100, -300): 161.6 degrees, 114.9 steps; the table gives 104 eighths, 13 steps back from 128.
    EXPECT_EQ(kn::atan(100, static_cast<uint16_t>(-300)).bearing, 115);
}

TEST(TerrainPolarSmall, OffsetBehindTheHeadingByQuadrant) {
    kit::fresh_terrain();
    // s(0) = 0, s(64) = FFh, s(32) = B5h (sine of 45 degrees, FFFF x 0.7071 = B504h).
    struct Case {
        uint8_t heading, distance;
        int16_t dx, dz;
    } cases[] = {
        {0, 100, 0, -198},      // ahead is +z: behind is -z; (255 x 100) >> 7 = 199, even: 198
        {64, 100, -198, 0},     // +x
        {128, 100, 0, 198},     // -z
        {192, 100, 198, 0},     // -x
        {32, 100, -140, -140},  // (181 x 100) >> 7 = 141, even: 140
        {96, 10, -14, 14},      // (181 x 10) >> 7 = 14
        {224, 10, 14, -14},
    };
    for (const Case& c : cases) {
        const kn::Offset16 o = kn::polar_small(c.heading, c.distance);
        EXPECT_EQ(o.dx, c.dx) << int{c.heading};
        EXPECT_EQ(o.dz, c.dz) << int{c.heading};
        EXPECT_EQ(kn::ds_scratch_B7F5.get(), c.heading >> 6);
    }
}

TEST(TerrainRouteRotate, TurnsByTheRotationLeftInB7E2AndAddsTheCellOrigin) {
    kit::fresh_terrain();
    kn::ds_cell_origin_x.set(0x0400);
    kn::ds_cell_origin_z.set(0x0800);
    const struct {
        uint8_t r;
        uint16_t x, z;
    } cases[] = {{0, 10, 20}, {1, 20, 118}, {2, 118, 108}, {3, 108, 10}};
    for (const auto& c : cases) {
        kn::ds_scratch_B7E2.set(c.r);
        const kn::PointXZ p = kn::route_rotate(10, 20);
        EXPECT_EQ(p.x, c.x * 8 + 0x400) << int{c.r};
        EXPECT_EQ(p.z, c.z * 8 + 0x800) << int{c.r};
    }
}

TEST(TerrainCellIndex, SeventeenPerRowExceptColumnZeroAndRowTen) {
    // The formula as the game has it: 17 x (9 - ((zh - 4) >> 2)) + ((xh - 4) >> 2) + 1, in 8 bits.
    // Column 0 reads (0 - 4) >> 2 = 63 as its column, row 10 the same as its row counter.
    const struct {
        int row, column;
        uint16_t index;
    } cases[] = {
        {5, 8, 17 * 5 + 8},   {0, 1, 1},           {0, 16, 16},
        {9, 16, 17 * 9 + 16}, {4, 0, 17 * 4 + 64}, {10, 3, static_cast<uint16_t>(17 * (9 - 63) + 3)},
    };
    for (const auto& c : cases)
        for (int corner : {0, 1023})
            EXPECT_EQ(kn::terrain_cell_index(static_cast<uint16_t>(kit::cell_x(c.column) + corner),
                                             static_cast<uint16_t>(kit::cell_z(c.row) + corner)),
                      c.index)
                << c.row << "," << c.column << " +" << corner;
}

TEST(TerrainTileBlock, TileViewFindsTheCountsSceneryAndRoutePoints) {
    kit::fresh_terrain();
    KitTile t = kit::tile_of(2, 1, 2);
    t.route = {{1, 10, 20}, {2, 30, 40}, {0xFF, 50, 60}};
    const auto offsets = kit::plant_tile_block({kit::tile_of(1), t});
    const kn::TerrainTile tile = kn::TerrainTileBlock::loaded().tile(0x80 | 1);  // rotation bits ignored
    EXPECT_EQ(tile.seg, kit::TILE_BLOCK_SEG);
    EXPECT_EQ(tile.t, offsets[1]);
    EXPECT_EQ(tile.count_a(), 2);
    EXPECT_EQ(tile.count_b(), 1);
    EXPECT_EQ(tile.scenery_count(), 2);
    EXPECT_EQ(tile.route_count(), 3);
    EXPECT_EQ(tile.scenery(), offsets[1] + 4 + 4 * 3);
    EXPECT_EQ(tile.route_points(), offsets[1] + 4 + 4 * 5);
    EXPECT_EQ(tile.byte(static_cast<uint16_t>(tile.route_points() - tile.t + 3 * 2)), 0xFF);
    EXPECT_EQ(tile.byte(static_cast<uint16_t>(tile.route_points() - tile.t + 3 * 2 + 2)), 60);
}

// ---- Tile loads.

class TileLoad : public ::testing::Test {
protected:
    void SetUp() override {
        kit::fresh_terrain();
        kn::ds_cell_origin_x.set(0x0C00);  // column 3
        kn::ds_cell_origin_z.set(0x1400);  // row 5
    }
};

TEST_F(TileLoad, RotatedTileGivesVerticesAndSceneryAtTheirPlaces) {
    KitTile t;
    t.a = {{1, 7, 10, 20}, {0x41, 8, 0, 128}, {0x85, 9, 128, 0}};
    t.scenery = {{33, 40, 50, 0}};
    const auto offsets = kit::plant_tile_block({t});
    kn::tile_load(0x40 | 0);  // tile 0, rotation 1: (x, z) -> (z, 128 - x)

    EXPECT_EQ(kn::ds_vertex_count.get(0), 3);
    EXPECT_EQ(kn::ds_vertex_count.get(1), 0);
    const auto world = [](int x, int z) {
        return std::pair<uint16_t, uint16_t>((x * 8 + 0x0C00) * 4, (z * 8 + 0x1400) * 4);
    };
    const std::pair<uint16_t, uint16_t> want[3] = {world(20, 118), world(128, 128), world(0, 0)};
    const uint8_t attrs[3] = {1, 0x41, 0x85};
    for (uint16_t v = 0; v < 3; ++v) {
        const kit::VertexState s = kit::vertex(v);
        EXPECT_EQ(s.attr, attrs[v]);
        EXPECT_EQ(s.height, 7 + v);
        EXPECT_EQ(s.x, want[v].first) << v;
        EXPECT_EQ(s.z, want[v].second) << v;
    }
    const uint16_t record = static_cast<uint16_t>(offsets[0] + 4 + 4 * 3);
    const uint16_t g = kit::SCENERY_BASE;
    EXPECT_EQ(kn::ds_object_type.word(g), 33 | ((record & 7) << 8));
    EXPECT_EQ(kn::ds_object_x.word(g), 50 * 8 + 0x0C00);
    EXPECT_EQ(kn::ds_object_z.word(g), (128 - 40) * 8 + 0x1400);
    EXPECT_EQ(kn::ds_scenery_count.get(), 1);
    EXPECT_EQ(kn::ds_tile_offset.get(), offsets[0]);
    EXPECT_EQ(kn::ds_cells_overflow.get(), 0);
}

TEST_F(TileLoad, HalfLimitsAndTheOverflowByte) {
    // Tile 0: 200 half-A vertices and 3 of half B; tile 1: 112 of half A.
    const KitTile big = kit::tile_of(200, 3);
    kit::plant_tile_block({big, kit::tile_of(112), kit::tile_of(0, 0)});
    struct Step {
        uint8_t tile;
        uint16_t count_a, count_b;
        uint8_t overflow;
    };
    const struct {
        const char* what;
        uint16_t start_a;
        std::vector<Step> steps;
    } cases[] = {
        {"600 vertices into an empty half: 512 kept", 0, {{0, 200, 3, 0}, {0, 400, 6, 0}, {0, 512, 9, 1}}},
        {"exactly 512 also sets the overflow byte", 0, {{0, 200, 3, 0}, {0, 400, 6, 0}, {1, 512, 6, 1}}},
        {"a full half takes none, half B still loads", 512, {{0, 512, 3, 0}, {0, 512, 6, 0}}},
        {"511 then 200: one more", 311, {{0, 511, 3, 0}, {0, 512, 6, 1}}},
    };
    for (const auto& c : cases) {
        kit::set_vertex_counts(c.start_a, 0);
        kn::ds_cells_overflow.set(0);
        for (const Step& s : c.steps) {
            kn::tile_load(s.tile);
            EXPECT_EQ(kn::ds_vertex_count.get(0), s.count_a) << c.what;
            EXPECT_EQ(kn::ds_vertex_count.get(1), s.count_b) << c.what;
            EXPECT_EQ(kn::ds_cells_overflow.get(), s.overflow) << c.what;
        }
    }
}

TEST_F(TileLoad, CutShortHalfAKeepsItsLastVerticesAndHalfBComesFromAfterAllOfThem) {
    const KitTile t = kit::tile_of(200, 3);
    kit::plant_tile_block({t});
    kit::set_vertex_counts(400, 0);
    kn::tile_load(0);
    // Vertices 400-511 are the tile's first 112; its half B still starts after all 200.
    for (uint16_t j : {0, 57, 111}) {
        EXPECT_EQ(kit::vertex(static_cast<uint16_t>(400 + j)).height, t.a[j].height);
        EXPECT_EQ(kit::vertex(static_cast<uint16_t>(400 + j)).x, t.a[j].x * 32 + 0x0C00 * 4);
    }
    for (uint16_t j = 0; j < 3; ++j) {
        const kit::VertexState s = kit::vertex(static_cast<uint16_t>(512 + j));
        EXPECT_EQ(s.height, t.b[j].height) << j;
        EXPECT_EQ(s.x, t.b[j].x * 32 + 0x0C00 * 4) << j;
        EXPECT_EQ(s.z, t.b[j].z * 32 + 0x1400 * 4) << j;
        EXPECT_EQ(s.attr, 3);
    }
    // A second load: half A is dropped entirely, half B goes on.
    kn::tile_load(0);
    EXPECT_EQ(kn::ds_vertex_count.get(0), 512);
    EXPECT_EQ(kn::ds_vertex_count.get(1), 6);
    EXPECT_EQ(kit::vertex(515).height, t.b[0].height);
}

TEST_F(TileLoad, NinetySeventhSceneryObjectIsDroppedAndNumbersStayContiguous) {
    kit::plant_tile_block({kit::tile_of(0, 0, 40)});
    const uint8_t want_count[] = {40, 80, 96, 96};
    const uint8_t want_overflow[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        kn::tile_load(0);
        EXPECT_EQ(kn::ds_scenery_count.get(), want_count[i]) << i;
        EXPECT_EQ(kn::ds_cells_overflow.get(), want_overflow[i]) << i;
    }
    // Objects 200-295 hold the loads in order: the third load's first 16 records.
    for (uint16_t g = 0; g < 96; ++g)
        EXPECT_EQ(kn::ds_object_type.word(static_cast<uint16_t>(kit::SCENERY_BASE + g)) & 0xFF, 40 + ((g % 40) & 7))
            << g;
    EXPECT_EQ(kn::ds_object_type.word(kit::SCENERY_BASE + 96), 0);
}

TEST_F(TileLoad, SceneryStateBytesAlternateFromTheRecordOffsets) {
    // With the block at an odd offset the records lie at offsets ending 7, 3, 7, 3 (mod 8).
    const auto offsets = kit::plant_tile_block({kit::tile_of(1, 0, 4)}, kit::TILE_BLOCK_SEG, 0x0013);
    ASSERT_EQ(offsets[0], 0x13 + 128 + 4);  // the directory, then the kit's empty tile
    kn::tile_load(0);
    const uint16_t want[] = {7, 3, 7, 3};  // records at 9Fh, A3h, A7h, ABh
    for (uint16_t k = 0; k < 4; ++k) {
        const uint16_t type = kn::ds_object_type.word(static_cast<uint16_t>(kit::SCENERY_BASE + k));
        EXPECT_EQ(type >> 8, want[k]) << k;
        EXPECT_EQ(type & 0xFF, 40 + k) << k;
    }
}

TEST_F(TileLoad, ColourCodesTakeTheColoursInUseAndAlternate) {
    kn::ds_sky_colours.set(2, 0x23);         // code 14's colour
    kn::ds_sky_colours.set(3, 0x30);         // code 10's colour
    kn::ds_colour_alternation.set(0, 0x18);  // code 2
    kn::ds_colour_alternation.set(1, 0x01);  // code 6
    KitTile t;
    // The toggle is 1Fh at the tile's first vertex, 0 at the second, 1Fh at the third ...
    t.a = {{14, 0, 0, 0}, {0x80 | 14, 0, 0, 0}, {10, 0, 0, 0},   {2, 0, 0, 0},   {2, 0, 0, 0},
           {6, 0, 0, 0},  {6, 0, 0, 0},         {0x4C, 0, 0, 0}, {0x86, 0, 0, 0}};
    kit::plant_tile_block({t});
    kn::tile_load(0);
    // The toggle per vertex j: 1Fh for even j, 0 for odd j.
    const auto toggle = [](int j) { return j % 2 == 0 ? 0x1F : 0; };
    EXPECT_EQ(kit::vertex(0).attr, 0x23);
    EXPECT_EQ(kit::vertex(1).attr, 0x80 | 0x23);
    EXPECT_EQ(kit::vertex(2).attr, 0x30);
    EXPECT_EQ(kit::vertex(3).attr, 0x30 ^ (toggle(3) & 0x18));  // 30h
    EXPECT_EQ(kit::vertex(4).attr, 0x30 ^ (toggle(4) & 0x18));  // 28h
    EXPECT_EQ(kit::vertex(5).attr, (toggle(5) & 0x01) ^ 2);     // 2
    EXPECT_EQ(kit::vertex(6).attr, (toggle(6) & 0x01) ^ 2);     // 3
    EXPECT_EQ(kit::vertex(7).attr, 0x4C);                       // any other code as it stands
    EXPECT_EQ(kit::vertex(8).attr, 0x80 | ((toggle(8) & 0x01) ^ 2));
    // The toggle restarts with each tile.
    kn::tile_load(0);
    EXPECT_EQ(kit::vertex(9).attr, 0x23);
}

// ---- The nine cells.

class Cells : public ::testing::Test {
protected:
    // Every map cell holds a tile of one half-A vertex at the cell's middle (where every rotation
    // leaves it), so that the loaded order can be read back from the vertices' x and z.
    void SetUp() override {
        kit::fresh_terrain();
        std::vector<KitTile> tiles;
        for (int c = 0; c < 17; ++c) tiles.push_back(KitTile{{{1, static_cast<uint8_t>(c), 64, 64}}, {}, {}, {}});
        kit::plant_tile_block(tiles);
        for (int r = 0; r < 11; ++r)
            for (int c = 0; c < 17; ++c) kit::set_cell(r, c, static_cast<uint8_t>(c));
    }
    // The loaded cells as (column, row) of each loaded vertex's corner, in order.
    static std::vector<std::pair<int, int>> loaded() {
        std::vector<std::pair<int, int>> out;
        for (uint16_t v = 0; v < kn::ds_vertex_count.get(0); ++v)
            out.emplace_back(kn::ds_vertex_x.get(v) / 4096, 10 - kn::ds_vertex_z.get(v) / 4096);
        return out;
    }
};

TEST_F(Cells, LoadTakesTheNineCellsInTheQuadrantsOrder) {
    // The boat in row 5, column 8, in the cell's high-x, low-z quarter (quadrant 1).
    kit::place_boat(static_cast<uint16_t>(kit::cell_x(8) + 700), static_cast<uint16_t>(kit::cell_z(5) + 100));
    kn::terrain_cells_update();
    EXPECT_EQ(kn::ds_view_rebuild.get(), 1);
    EXPECT_EQ(kn::ds_cells_index.get(), kit::cell_index(5, 8));
    EXPECT_EQ(kn::ds_cells_quadrant.get(), 1);
    EXPECT_EQ(kn::ds_cell_mask.get(), 0xFF);
    std::vector<std::pair<int, int>> want;
    for (uint8_t e : kit::NEIGHBOUR_ROWS[1]) {
        const auto& r = kit::TILE_RECORDS[e];
        want.emplace_back(8 + r.dx / 4, 5 - r.dz / 4);
    }
    EXPECT_EQ(loaded(), want);
}

TEST_F(Cells, DirectionMaskDecidesTheNeighboursAndIsKeptInD9B2OnEveryLoad) {
    kit::plant_tile_mask(8, 0x0A);  // +z and +x seen
    kit::set_cell(5, 8, 8);
    kit::set_cell(5, 9, 0x40 | 9);  // rotation 1: tile 9's mask turned left by 2
    kit::plant_tile_mask(9, 0x81);  // -x and -x/+z -> +z/+x... 0x81 rol 2 = 0x06: +z, +x/+z

    kit::place_boat(static_cast<uint16_t>(kit::cell_x(8) + 100), static_cast<uint16_t>(kit::cell_z(5) + 100));
    kn::terrain_cells_update();
    EXPECT_EQ(kn::ds_cell_mask.get(), 0x0A);
    // Quadrant 0's order, the unseen ones left out: the cell, +z, +x.
    EXPECT_EQ(loaded(), (std::vector<std::pair<int, int>>{{8, 5}, {8, 4}, {9, 5}}));

    kit::place_boat(static_cast<uint16_t>(kit::cell_x(9) + 100), static_cast<uint16_t>(kit::cell_z(5) + 100));
    kn::terrain_cells_update();
    EXPECT_EQ(kn::ds_cell_mask.get(), 0x06);
    EXPECT_EQ(loaded(), (std::vector<std::pair<int, int>>{{9, 5}, {9, 4}, {10, 4}}));
}

TEST_F(Cells, TileNumbersPastTheMaskTableReadTheNeighbourRows) {
    // Tile 30's mask byte is the first byte of the neighbour rows (record 8 there): bit 3, +x.
    kit::set_cell(5, 8, 30);
    kit::place_boat(static_cast<uint16_t>(kit::cell_x(8) + 100), static_cast<uint16_t>(kit::cell_z(5) + 100));
    kn::terrain_cells_update();
    EXPECT_EQ(kn::ds_cell_mask.get(), kit::NEIGHBOUR_ROWS[0][0]);
}

TEST_F(Cells, SameCellNeedsNoLoadUnlessOverflowAndAClearChangeOfQuadrant) {
    // x, z inside the cell in 256ths: the position's object coordinate is cell + 4 x b.
    const auto at = [](int bx, int bz) {
        kit::place_boat(static_cast<uint16_t>(kit::cell_x(8) + 4 * bx), static_cast<uint16_t>(kit::cell_z(5) + 4 * bz));
    };
    const struct {
        const char* what;
        uint8_t overflow;
        int from_bx, from_bz;  // position of the last load
        int bx, bz;            // position now
        bool reload;
    } cases[] = {
        {"no overflow: never within the cell", 0, 0x20, 0x20, 0xF0, 0xF0, false},
        {"same quadrant", 1, 0x20, 0x20, 0x6F, 0x6F, false},
        {"both in the middle band", 1, 0x20, 0x20, 0x90, 0x90, false},
        {"z in the band, x only to 0x90", 1, 0x20, 0x80, 0x90, 0x80, false},
        {"z in the band, x past 0x90", 1, 0x20, 0x80, 0x91, 0x80, true},
        {"x in the band, z past 0x90", 1, 0x20, 0x20, 0x80, 0x91, true},
        {"x in the band, z back in the old half", 1, 0x20, 0xA0, 0x80, 0x6F, true},
        {"x in the band, z in the old half", 1, 0x20, 0xA0, 0x80, 0xA0, false},
        {"neither in the band", 1, 0x20, 0x20, 0xA0, 0x20, true},
    };
    for (const auto& c : cases) {
        at(c.from_bx, c.from_bz);
        kn::ds_cells_index.set(0xFFFF);
        kn::terrain_cells_update();
        kn::ds_cells_overflow.set(c.overflow);
        kn::ds_view_rebuild.set(0);
        kn::ds_vertex_count.set(0, 77);  // left alone unless the cells load again
        at(c.bx, c.bz);
        kn::terrain_cells_update();
        EXPECT_EQ(kn::ds_view_rebuild.get(), c.reload ? 1 : 0) << c.what;
        EXPECT_EQ(kn::ds_vertex_count.get(0), c.reload ? 9 : 77) << c.what;
    }
}

TEST_F(Cells, StructuresLoadOnTheirCellFromTheLastEntryDown) {
    // Tile 20: one vertex at the tile's corner, colour by the structure's number in its height.
    std::vector<KitTile> tiles;
    for (int c = 0; c < 17; ++c) tiles.push_back(KitTile{{{1, static_cast<uint8_t>(c), 0, 0}}, {}, {}, {}});
    tiles.resize(21);
    tiles[20] = KitTile{{{1, 99, 0, 0}}, {}, {}, {}};
    kit::plant_tile_block(tiles);
    const uint16_t cx = kit::cell_x(8), cz = kit::cell_z(5);
    std::vector<kit::KitStructure> s = {
        {kit::structure_word(20, 0), static_cast<uint16_t>(cx + 600), static_cast<uint16_t>(cz + 700)},
        {kit::structure_word(20, 0), static_cast<uint16_t>(cx + 3 * 1024), cz},  // far away: never
        {kit::structure_word(20, 1), static_cast<uint16_t>(cx + 1024 + 40), static_cast<uint16_t>(cz + 80)},
    };
    kit::plant_structures(s);
    kit::place_boat(static_cast<uint16_t>(cx + 100), static_cast<uint16_t>(cz + 100));
    kn::terrain_cells_update();
    // Quadrant 0: the centre, then -x, -z, -x/-z, -x/+z, +z, +x/+z, +x (structure 2 after it), +x/-z.
    std::vector<kn::PointXZ> corners;
    for (uint16_t v = 0; v < kn::ds_vertex_count.get(0); ++v)
        if (kn::ds_vertex_height.get(v) == 99) corners.push_back({kn::ds_vertex_x.get(v), kn::ds_vertex_z.get(v)});
    ASSERT_EQ(corners.size(), 2u);
    // Entry 0 on the centre cell, loaded right after it: origin its position less 512.
    EXPECT_EQ(kn::ds_vertex_height.get(1), 99);
    EXPECT_EQ(corners[0].x, static_cast<uint16_t>((cx + 600 - 512) * 4));
    EXPECT_EQ(corners[0].z, static_cast<uint16_t>((cz + 700 - 512) * 4));
    // Entry 2, rotation 1, on the +x cell: (0, 0) turns to (0, 128).
    EXPECT_EQ(corners[1].x, static_cast<uint16_t>((cx + 1024 + 40 - 512) * 4));
    EXPECT_EQ(corners[1].z, static_cast<uint16_t>((cz + 80 - 512 + 1024) * 4));
}

TEST_F(Cells, StructureCountAbove32IsTakenAs32) {
    std::vector<KitTile> tiles;
    for (int c = 0; c < 17; ++c) tiles.push_back(KitTile{{{1, static_cast<uint8_t>(c), 0, 0}}, {}, {}, {}});
    tiles.resize(21);
    tiles[20] = KitTile{{{1, 99, 0, 0}}, {}, {}, {}};
    kit::plant_tile_block(tiles);
    // The boat in row 6, column 4: cells 1000h object units from both x and z. A 33rd entry would
    // read its tile word from x[0], its x from z[0] and its z from the word at DS:D18F: laid out
    // here so that it too would be a structure of tile 20 on a loaded cell.
    const uint16_t cx = kit::cell_x(4), cz = kit::cell_z(6);
    ASSERT_EQ(cx, 0x1000);
    ASSERT_EQ(cz, 0x1000);
    std::vector<kit::KitStructure> s(32, {kit::structure_word(20, 0), 0x1057, 0x1100});
    kit::plant_structures(s, 33);
    ASSERT_EQ(kit::structure_word(20, 0), 0x57);  // x[0] = 1057h reads as tile 20, rotation 0
    kn::ds_wr16(0xD18F, 0x1000);
    kit::place_boat(static_cast<uint16_t>(cx + 100), static_cast<uint16_t>(cz + 100));
    kn::terrain_cells_update();
    int structures = 0;
    for (uint16_t v = 0; v < kn::ds_vertex_count.get(0); ++v) structures += kn::ds_vertex_height.get(v) == 99;
    EXPECT_EQ(structures, 32);
}

// ---- Obstacles.

class Obstacles : public ::testing::Test {
protected:
    void SetUp() override {
        kit::fresh_terrain();
        kit::set_cell(5, 8, 1);
        kn::ds_cells_index.set(kit::cell_index(5, 8));
        // The camera tried in the centre cell.
        kn::ds_camera_try_x.set(static_cast<uint16_t>(kit::cell_x(8) + 10));
        kn::ds_camera_try_z.set(static_cast<uint16_t>(kit::cell_z(5) + 10));
        kn::order_reset();
    }
    static uint8_t test(uint16_t x, uint16_t z) {
        const uint8_t r = kn::terrain_rect_test(x, z);
        EXPECT_EQ(kn::ds_scratch_B7E2.get(), r);
        return r;
    }
};

TEST_F(Obstacles, TrianglesBoundingRangesInBothHalves) {
    // Half A: a triangle at 0 (x 100-200, z 300-400); a line at 3 (skipped); a triangle at 6 whose
    // first corner is vertex 5 (bit 7).
    kit::put_vertex(0, 1, 0, 100, 300);
    kit::put_vertex(1, 0, 0, 200, 350);
    kit::put_vertex(2, 0, 0, 150, 400);
    kit::put_vertex(3, 0x41, 0, 1000, 1000);
    kit::put_vertex(4, 0, 0, 1100, 1100);
    kit::put_vertex(5, 0, 0, 2000, 2000);
    kit::put_vertex(6, 0x81, 0, 9000, 9000);
    kit::put_vertex(7, 0, 0, 2100, 2100);
    kit::put_vertex(8, 0, 0, 2050, 2200);
    // Half B: a triangle at 512 (x 5000-5010, z 6000-6010).
    kit::put_vertex(512, 7, 0, 5000, 6000);
    kit::put_vertex(513, 0, 0, 5010, 6005);
    kit::put_vertex(514, 0, 0, 5005, 6010);
    kit::set_vertex_counts(9, 3);
    const struct {
        uint16_t x, z;
        uint8_t hit;
    } cases[] = {
        {100, 300, 1},   {200, 400, 1},   {150, 350, 1},
        {99, 350, 0},    {150, 401, 0},   {1050, 1050, 0},  // the line's range
        {2000, 2000, 1}, {2100, 2200, 1}, {9000, 9000, 0},  // corner v - 1, not v
        {5000, 6000, 1}, {5010, 6010, 1}, {5011, 6000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(test(c.x, c.z), c.hit) << c.x << "," << c.z;
}

TEST_F(Obstacles, ScannedRangesFollowTheCounts) {
    // Half A scans the first count - 2 order entries; half B vertices 512 to 512 + max(count - 3, 1) - 1.
    kit::put_vertex(4, 1, 0, 100, 100);
    kit::put_vertex(5, 0, 0, 100, 100);
    kit::put_vertex(6, 0, 0, 100, 100);
    kit::put_vertex(513, 1, 0, 700, 700);
    kit::put_vertex(514, 0, 0, 700, 700);
    kit::put_vertex(515, 0, 0, 700, 700);
    const struct {
        uint16_t a, b;
        bool hit_a, hit_b;
    } cases[] = {
        {6, 0, false, false}, {7, 0, true, false}, {2, 4, false, false}, {2, 5, false, true}, {0, 3, false, false}};
    for (const auto& c : cases) {
        kit::set_vertex_counts(c.a, c.b);
        EXPECT_EQ(test(100, 100), c.hit_a ? 1 : 0) << c.a << "," << c.b;
        EXPECT_EQ(test(700, 700), c.hit_b ? 1 : 0) << c.a << "," << c.b;
    }
    // Half A follows the order, not the vertex numbers.
    kit::set_vertex_counts(3, 0);
    EXPECT_EQ(test(100, 100), 0);
    kn::ds_primitive_order.set(0, 4);
    EXPECT_EQ(test(100, 100), 1);
}

TEST_F(Obstacles, CellsOutsideTheVisibleNeighboursAreObstacles) {
    kit::plant_tile_mask(1, 0x08);  // only +x seen
    kit::set_vertex_counts(0, 0);
    const struct {
        int row, column;
        uint8_t hit;
    } cases[] = {{5, 8, 0}, {5, 9, 0}, {5, 7, 1}, {4, 8, 1}, {5, 10, 1}, {9, 2, 1}};
    for (const auto& c : cases) {
        kn::ds_camera_try_x.set(static_cast<uint16_t>(kit::cell_x(c.column) + 500));
        kn::ds_camera_try_z.set(static_cast<uint16_t>(kit::cell_z(c.row) + 500));
        EXPECT_EQ(test(0, 0), c.hit) << c.row << "," << c.column;
    }
}

// ---- Camera.

class Camera : public ::testing::Test {
protected:
    static constexpr uint16_t BOAT_X = 8 * 1024 + 512;
    void SetUp() override {
        kit::fresh_terrain();
        kit::set_cell(5, 8, 1);  // the boat's cell is row 5, column 8; every neighbour seen
        kn::ds_cells_index.set(kit::cell_index(5, 8));
        kit::place_boat(BOAT_X, static_cast<uint16_t>(kit::cell_z(5) + 512), 0x40, 0xC0);
        kn::ds_step_counter.set(1);
        kn::order_reset();
    }
    // Where the chase camera stands for angle a and distance c (object units), by the rule
    // S = ((s(i) c) >> 8) x 2 behind the angle.
    static kn::PointXZ tried(uint8_t a, uint8_t c) {
        const int i = a & 63;
        const int s = ((kit::sine_word(2 * i) >> 8) * c >> 8) * 2;
        const int k = ((kit::sine_word(2 * (64 - i)) >> 8) * c >> 8) * 2;
        int dx = 0, dz = 0;
        switch (a >> 6) {
            case 0: dx = -s, dz = -k; break;
            case 1: dx = -k, dz = s; break;
            case 2: dx = s, dz = k; break;
            default: dx = k, dz = -s; break;
        }
        return {static_cast<uint16_t>(BOAT_X + dx), static_cast<uint16_t>(kit::cell_z(5) + 512 + dz)};
    }
    // Half-B triangles shrunk to the world point of each camera position given.
    static void walls(const std::vector<kn::PointXZ>& at) {
        uint16_t v = 512;
        for (const auto& p : at) {
            const uint16_t x = static_cast<uint16_t>(p.x * 4 | 1), z = static_cast<uint16_t>(p.z * 4 | 3);
            kit::put_vertex(v, 1, 0, x, z);
            kit::put_vertex(static_cast<uint16_t>(v + 1), 0, 0, x, z);
            kit::put_vertex(static_cast<uint16_t>(v + 2), 0, 0, x, z);
            v = static_cast<uint16_t>(v + 3);
        }
        kit::set_vertex_counts(0, static_cast<uint16_t>(v - 512 + 3));
    }
};

TEST_F(Camera, OutsideTheChaseViewItIsTheBoatWithItsFractionBits) {
    kn::ds_boat_last_good_x.set(1);
    const kn::PointXZ cam = kn::camera_position();
    EXPECT_EQ(cam.x, BOAT_X * 4 + 1);
    EXPECT_EQ(cam.z, (kit::cell_z(5) + 512) * 4 + 3);
    EXPECT_EQ(kn::ds_camera_try_x.get(), BOAT_X);
    EXPECT_EQ(kn::ds_boat_last_good_x.get(), BOAT_X);
}

TEST_F(Camera, ChaseCameraTriesAnglesInTheGamesOrderAndTakesTheFirstClear) {
    const uint8_t a0 = 0x30, c = 120;
    // The order of the tries: a0, a0 - 8, a0 + 8, a0 - 16, then a0 + 16, + 24, ... + 240.
    std::vector<uint8_t> order = {a0, static_cast<uint8_t>(a0 - 8), static_cast<uint8_t>(a0 + 8),
                                  static_cast<uint8_t>(a0 - 16)};
    for (int k = 16; k <= 240; k += 8) order.push_back(static_cast<uint8_t>(a0 + k));
    ASSERT_EQ(order.size(), 33u);
    // (The 33rd angle, a0 + 240, is a0 - 16 again: the 4th.)
    for (size_t clear : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{17}, size_t{31}}) {
        SetUp();
        kn::ds_chase_on.set(1);
        kn::ds_chase_heading.set(a0);
        kn::ds_chase_distance.set(c);
        std::vector<kn::PointXZ> blocked;
        for (size_t k = 0; k < clear; ++k) blocked.push_back(tried(order[k], c));
        walls(blocked);
        const kn::PointXZ cam = kn::camera_position();
        const kn::PointXZ want = tried(order[clear], c);
        EXPECT_EQ(cam.x, want.x * 4 + 1) << clear;
        EXPECT_EQ(cam.z, want.z * 4 + 3) << clear;
        EXPECT_EQ(kn::ds_chase_heading.get(), order[clear]) << clear;
        if (clear > 0) {
            EXPECT_EQ(kn::ds_view_angle.get(), order[clear]) << clear;
        }
        EXPECT_EQ(kn::ds_chase_on.get(), 1);
    }
}

TEST_F(Camera, WhenAllThirtyThreeFailTheChaseViewIsDropped) {
    const uint8_t a0 = 0xF0, c = 60;
    kn::ds_chase_on.set(1);
    kn::ds_chase_heading.set(a0);
    kn::ds_chase_distance.set(c);
    std::vector<kn::PointXZ> blocked = {tried(a0, c), tried(static_cast<uint8_t>(a0 - 8), c),
                                        tried(static_cast<uint8_t>(a0 + 8), c),
                                        tried(static_cast<uint8_t>(a0 - 16), c)};
    for (int k = 16; k <= 240; k += 8) blocked.push_back(tried(static_cast<uint8_t>(a0 + k), c));
    walls(blocked);
    const kn::PointXZ cam = kn::camera_position();
    const kn::PointXZ last = tried(static_cast<uint8_t>(a0 + 240), c);
    EXPECT_EQ(cam.x, last.x * 4 + 1);
    EXPECT_EQ(cam.z, last.z * 4 + 3);
    EXPECT_EQ(kn::ds_chase.word(0), 0x0001);  // given up, and off
    EXPECT_EQ(kn::ds_view_rebuild.get(), 1);
    EXPECT_EQ(kn::ds_chase_heading.get(), static_cast<uint8_t>(a0 + 240));
}

TEST_F(Camera, EveryEighthChaseStepTheBoatIsPutBackFromAnObstacle) {
    kn::ds_chase_on.set(1);
    kn::ds_chase_distance.set(0);  // the camera at the boat
    kn::ds_boat_last_good_x.set(BOAT_X - 50);
    kn::ds_boat_last_good_z.set(static_cast<uint16_t>(kit::cell_z(5) + 512));
    const kn::PointXZ boat{BOAT_X, static_cast<uint16_t>(kit::cell_z(5) + 512)};
    kn::ds_camera_try_x.set(boat.x);  // the cell part of the test: the centre cell
    kn::ds_camera_try_z.set(boat.z);
    walls({boat});
    const struct {
        uint8_t step;
        bool put_back;
    } cases[] = {{1, false}, {8, true}};
    for (const auto& c : cases) {
        kit::place_boat(BOAT_X, boat.z, 0x40, 0xC0);
        kn::ds_step_counter.set(c.step);
        kn::chase_view_collision();
        EXPECT_EQ(kn::ds_object_x.word(0), c.put_back ? BOAT_X - 50 : BOAT_X) << int{c.step};
    }
    // Clear of the terrain, the boat's position becomes the last good one.
    kit::place_boat(BOAT_X, boat.z, 0x40, 0xC0);
    kit::set_vertex_counts(0, 0);
    kn::ds_step_counter.set(16);
    kn::chase_view_collision();
    EXPECT_EQ(kn::ds_boat_last_good_x.get(), BOAT_X);
}

}  // namespace
