// The scene capture on a synthetic mission machine: memory left as found, the probes' screen map
// per view copy, the gun frame, full-size object sprites, the far world with its sharing and
// structures, far objects and the far-sprite cache.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "enhanced/scene.h"
#include "game/stations.h"
#include "kit/capture.h"
#include "kit/kit.h"
#include "kit/sprites.h"
#include "kit/terrain.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

std::vector<uint8_t> memory_copy() { return std::vector<uint8_t>(kn::mem, kn::mem + kn::MEM_SIZE); }

// The first differing address, for a readable failure.
std::string memory_diff(const std::vector<uint8_t>& before) {
    for (uint32_t a = 0; a < kn::MEM_SIZE; ++a)
        if (kn::mem[a] != before[a]) return "first change at linear " + std::to_string(a);
    return "";
}

std::vector<uint8_t> screen() { return std::vector<uint8_t>(kn::mem + 0xA0000, kn::mem + 0xA0000 + 64000); }

class SceneCapture : public ::testing::Test {
protected:
    void SetUp() override {
        kn::scene_capture_reset();
        a_ = std::make_unique<kn::Scene>();
        b_ = std::make_unique<kn::Scene>();
    }
    void TearDown() override { kn::scene_capture_reset(); }
    // The machine at a station with one frame drawn.
    kit::GfxPages machine(uint16_t station = 1, uint8_t chase = 0) {
        const kit::GfxPages pages = kit::capture_machine(station, chase);
        kit::capture_move(0);
        kit::capture_frame();
        return pages;
    }
    kit::VirtualClock clock_;
    std::unique_ptr<kn::Scene> a_, b_;
};

// ---- Memory, serial, time, the copies.

TEST_F(SceneCapture, LeavesMemoryAsItFoundItAndCopiesTheFrame) {
    struct Case {
        uint16_t station;
        uint8_t chase;
        int radius;
    };
    const Case cases[] = {{1, 0, 5}, {2, 0, 5}, {3, 0, 0}, {4, 0, 5}, {2, 1, 5}};
    uint32_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "station " << c.station << " chase " << int(c.chase));
        const kit::GfxPages pages = machine(c.station, c.chase);
        clock_.advance(1000);
        const auto before = memory_copy();
        kn::scene_capture(*a_, c.radius, nullptr);
        EXPECT_EQ(memory_diff(before), "");
        EXPECT_TRUE(a_->valid);
        EXPECT_EQ(a_->serial, ++serial);
        EXPECT_EQ(a_->time, clock_.now());
        EXPECT_EQ(std::memcmp(a_->ds, kn::mem + kn::DS_BASE, 65536), 0);
        for (int r = 0; r < 64; ++r)
            for (int c2 = 0; c2 < 256; ++c2)
                ASSERT_EQ(a_->view[r][c2], kn::mem[kn::linear(pages.seg[1], static_cast<uint16_t>(320 * (64 + r) + 40 + c2))])
                    << r << "," << c2;
        EXPECT_EQ(a_->far != nullptr, c.radius > 1);
    }
}

// A run that captures every frame (with the far world, two scenes taking turns as the frame hook
// swaps them) draws the same screens as a run that never captures: no state outside kn::mem
// carries a capture into the game's next frame.
TEST_F(SceneCapture, ARunCapturingEveryFrameDrawsWhatARunWithoutCapturesDraws) {
    constexpr int FRAMES = 100;
    std::vector<std::vector<uint8_t>> plain;
    kit::capture_machine(1, 0);
    for (int n = 0; n < FRAMES; ++n) {
        kit::capture_move(n);
        kit::capture_frame();
        plain.push_back(screen());
    }
    kit::capture_machine(1, 0);
    kn::Scene* current = a_.get();
    kn::Scene* previous = b_.get();
    int shared = 0;
    for (int n = 0; n < FRAMES; ++n) {
        kit::capture_move(n);
        kit::capture_frame();
        std::swap(current, previous);
        const auto before = memory_copy();
        kn::scene_capture(*current, 5, previous);
        ASSERT_EQ(memory_diff(before), "") << "frame " << n;
        if (previous->far && current->far == previous->far) ++shared;
        ASSERT_EQ(screen(), plain[n]) << "frame " << n;
    }
    // The boat crosses into the next cell once during the run: every other capture shares.
    EXPECT_EQ(shared, FRAMES - 2);
}

// ---- The screen map.

// Where the view-present step shows view pixel (r, c), by the view copy's shape; -1 elsewhere.
using MapModel = std::function<int(int x, int y)>;

int chase_model(int x, int y) {
    const int c = x - 40, r = y - 12;
    return c >= 0 && c < 256 && r >= 0 && r < 64 ? (r << 8 | c) : -1;
}

// The pilot looking ahead: the band (view rows 0-55) goes to (24 + c, 24 + r) for columns 0-127
// and to (40 + c, 24 + r) for 128-255; view row 56 + j (j 0-7) keeps columns 0 to 119 - 16 j on
// the left and 136 + 16 j to 255 on the right, stepping the window's lower edge in.
int pilot_ahead_model(int x, int y) {
    const int r = y - 24;
    if (r < 0 || r > 63) return -1;
    const int left = x - 24, right = x - 40;
    if (left >= 0 && left < 128 && (r < 56 || left <= 119 - 16 * (r - 56))) return r << 8 | left;
    if (right >= 128 && right < 256 && (r < 56 || right >= 136 + 16 * (r - 56))) return r << 8 | right;
    return -1;
}

TEST_F(SceneCapture, TheScreenMapFollowsTheViewCopy) {
    struct Case {
        const char* name;
        uint16_t station;
        uint8_t chase;
        MapModel model;
    };
    const Case cases[] = {
        {"chase view", 1, 1, chase_model},
        {"chase view at the midship gun", 3, 1, chase_model},
        {"pilot looking ahead", 1, 0, pilot_ahead_model},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine(c.station, c.chase);
        kn::scene_capture(*a_, 0, nullptr);
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (a_->screen_map[y][x] != c.model(x, y) && ++wrong <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << a_->screen_map[y][x] << " want " << c.model(x, y);
        EXPECT_EQ(wrong, 0);
        for (const auto& row : a_->view_touched)
            EXPECT_EQ(std::count(std::begin(row), std::end(row), 0), 256);
        EXPECT_FALSE(a_->gun);
    }
}

// A gun station's picture: the frame's fields as the live traverse gives them, while the probes
// run with the gun turned so that no pillar hides a view pixel: the map equals the one of a
// traverse that draws no pillar.
TEST_F(SceneCapture, AGunStationKeepsItsTraverseAndMapsPastThePillars) {
    struct Case {
        uint16_t station;
        uint8_t traverse;  // the byte handed to the gun frame: 64-112 left pillar, 208-255 and 0 right
    };
    const Case cases[] = {{2, 64}, {3, 220}, {4, 0}, {2, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "station " << c.station << " traverse " << int(c.traverse));
        auto aim = [&c](uint8_t traverse) {
            const uint8_t boat = kn::ds_heading.byte(0);
            const uint8_t turn = c.station == 2 ? 96 : static_cast<uint8_t>(256 - 32);
            kn::ds_heading.set_byte(static_cast<uint16_t>(c.station - 1), static_cast<uint8_t>(boat + traverse + turn));
        };
        const kit::GfxPages pages = machine(c.station, 0);
        aim(136);
        kn::scene_capture(*b_, 0, nullptr);
        EXPECT_TRUE(b_->gun);
        EXPECT_EQ(b_->gun_bearing, 136);

        aim(c.traverse);
        const auto before = memory_copy();
        kn::scene_capture(*a_, 0, nullptr);
        EXPECT_EQ(memory_diff(before), "");
        EXPECT_TRUE(a_->gun);
        EXPECT_EQ(a_->gun_bearing, c.traverse);
        EXPECT_EQ(a_->gun_frame_colour, kit::CAPTURE_PILLAR_COLOUR);
        EXPECT_EQ(std::vector<uint8_t>(std::begin(a_->gun_left_bitmap), std::end(a_->gun_left_bitmap)),
                  std::vector<uint8_t>(32, kit::CAPTURE_PILLAR_LEFT));
        EXPECT_EQ(std::vector<uint8_t>(std::begin(a_->gun_right_bitmap), std::end(a_->gun_right_bitmap)),
                  std::vector<uint8_t>(32, kit::CAPTURE_PILLAR_RIGHT));
        EXPECT_EQ(std::memcmp(a_->screen_map, b_->screen_map, sizeof a_->screen_map), 0);

        // Live, this traverse does put a pillar over the view of page 1.
        kn::view_present(1, 0, 0);
        int pillar = 0;
        for (int r = 0; r < 64; ++r)
            for (int col = 0; col < 256; ++col)
                pillar += kn::mem[kn::linear(pages.seg[1], static_cast<uint16_t>(320 * (64 + r) + 40 + col))] ==
                          kit::CAPTURE_PILLAR_COLOUR;
        EXPECT_GT(pillar, 0);
    }
}

// An overlay the view-present step draws over page 1's view (the bow's small sight, 8 x 4 pixels
// standing on (96, 122)) marks those view pixels touched; the screen shows the overlay there, the
// same in every pass, so no screen pixel maps to them.
TEST_F(SceneCapture, OverlaysOnThePageAreTouchedAndNeverMapped) {
    machine(2, 0);
    kn::ds_loadout_bow.set(0);
    kn::ds_station_colours.set_byte(1, 200);
    kit::plant_ds(kn::ds_sight_F0F0, kit::Bytes(4, 0xFF));
    kn::scene_capture(*a_, 0, nullptr);
    auto sight = [](int r, int c) { return r >= 55 && r <= 58 && c >= 56 && c <= 63; };
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 256; ++c) EXPECT_EQ(a_->view_touched[r][c], sight(r, c) ? 1 : 0) << r << "," << c;
    int mapped = 0;
    for (const auto& row : a_->screen_map)
        for (int16_t v : row) {
            if (v < 0) continue;
            ++mapped;
            EXPECT_FALSE(sight(v >> 8, v & 0xFF)) << v;
        }
    EXPECT_GT(mapped, 0);
}

// ---- Object sprites.

TEST_F(SceneCapture, ObjectSpritesAtFullSizeForListedEntriesWithASlot) {
    machine(1, 0);
    constexpr uint16_t SINGLE_VIEW_OBJECT = 60;
    kit::set_object(SINGLE_VIEW_OBJECT, kit::CAPTURE_SINGLE_VIEW_TYPE, kit::SCENE_BOAT_X, kit::SCENE_BOAT_Z + 300);
    for (int e = 0; e < 183; ++e) kit::plant_visible_entry(e, {.object = 0, .slot = 0});
    struct Entry {
        int entry;
        uint16_t object;
        uint16_t distance;
        uint8_t slot;
        bool sprite;
    };
    const uint16_t world = kit::SCENE_WORLD.number, temporary = kit::SCENE_TEMPORARY.number;
    const Entry entries[] = {
        {1, world, 0x0100, 5, false},                 // before the first entry drawn
        {2, world, 0x0100, 5, true},                  // with a second part
        {3, SINGLE_VIEW_OBJECT, 0x0100, 6, false},    // type 57
        {4, temporary, 0x0100, 0, false},             // no slot
        {5, temporary, 0x7FFF, 7, true},              // far away: still full size
        {180, kit::SCENE_BOAT.number, 0x0040, 8, true},
        {181, world, 0x0100, 9, false},               // past the scene's entries
        {182, world, 0x0100, 9, false},
    };
    for (const Entry& e : entries)
        kit::plant_visible_entry(e.entry, {.object = e.object, .distance = e.distance, .slot = e.slot});
    kn::ds_visible_first.set(2);
    kn::ds_visible_count.set(183);
    std::fill(std::begin(a_->object_has_sprite), std::end(a_->object_has_sprite), true);

    kn::scene_capture(*a_, 0, nullptr);
    for (int j = 0; j < kn::SCENE_SPRITES; ++j) {
        bool want = false;
        for (const Entry& e : entries) want = want || (e.entry == j && e.sprite);
        EXPECT_EQ(a_->object_has_sprite[j], want) << "entry " << j;
    }
    auto type_of = [](uint16_t object) { return static_cast<uint8_t>(kn::ds_object_type.word(object)); };
    for (const Entry& e : entries) {
        if (!e.sprite) continue;
        SCOPED_TRACE(e.entry);
        const uint8_t type = type_of(e.object);
        const kn::SceneSprite& s = a_->object_sprite[e.entry];
        EXPECT_EQ(s.lower.width, kit::SCENE_SPRITE_WIDTH);
        EXPECT_EQ(s.lower.height, kit::SCENE_SPRITE_ROWS);
        EXPECT_EQ(s.lower.pixels, kit::capture_part1(type));
        EXPECT_EQ(s.upper.pixels, kit::capture_part2(type));
        if (type == kit::SCENE_WORLD.type) {
            EXPECT_EQ(s.upper.width, kit::CAPTURE_PART2_WIDTH);
            EXPECT_EQ(s.upper.height, kit::CAPTURE_PART2_ROWS);
            EXPECT_EQ(s.upper_offset, (kit::CAPTURE_PART2_X << 8) / kit::CAPTURE_PART2_WIDTH);
        } else {
            EXPECT_EQ(s.upper.width, 0);
        }
    }
}

// far_sprite_image copies rows from A000h, each repeated by its count byte (0 standing for 256).
TEST(FarSpriteImage, RowsRepeatedByTheirCounts) {
    struct Case {
        const char* name;
        uint16_t data, table;
        kit::Bytes counts;
        int width, rows;
        std::vector<int> source_rows;  // per output row, the stored row it shows
    };
    const Case cases[] = {
        {"one row each", 0x0100, 0x0010, {1, 1, 1}, 3, 3, {0, 1, 2}},
        {"a repeated row", 0x0100, 0x0010, {2, 1, 3}, 2, 6, {0, 0, 1, 2, 2, 2}},
        {"count 0 is 256 rows", 0x0100, 0x0010, {0, 2}, 1, 258, [] {
             std::vector<int> v(256, 0);
             v.push_back(1);
             v.push_back(1);
             return v;
         }()},
        {"data wraps at 16 bits", 0xFFFE, 0x8000, {1, 1}, 3, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(kn::mem + 0xA0000, 0, 0x10000);
        kit::plant_far(kn::FarPtr(0xA000, c.table), c.counts);
        for (int i = 0; i < 8 * c.width; ++i)
            kn::seg_wr8(0xA000, static_cast<uint16_t>(c.data + i), static_cast<uint8_t>(0x80 + i));
        kn::SpritePart part;
        kn::far_sprite_image(part, c.data, c.table, c.width, c.rows);
        EXPECT_EQ(part.width, c.width);
        EXPECT_EQ(part.height, c.rows);
        std::vector<uint8_t> want;
        for (int stored : c.source_rows)
            for (int k = 0; k < c.width; ++k) want.push_back(static_cast<uint8_t>(0x80 + stored * c.width + k));
        EXPECT_EQ(part.pixels, want);
    }
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-2, -3}}) {
        kn::SpritePart part{7, 7, std::vector<uint8_t>(49, 1)};
        kn::far_sprite_image(part, 0x100, 0x10, w, h);
        EXPECT_EQ(part.width, w);
        EXPECT_EQ(part.height, h);
        EXPECT_TRUE(part.pixels.empty()) << w << " x " << h;
    }
}

TEST_F(SceneCapture, FarSpriteBuildRunsTheBuilderAtFullSize) {
    kit::capture_machine(1, 0);
    struct Case {
        uint8_t type;
        bool built;
    };
    const Case cases[] = {{kit::SCENE_WORLD.type, true}, {kit::SCENE_BOAT.type, true}, {30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        kn::ds_sprite_type.set(c.type);
        kn::ds_sprite_angle.set(40);
        kn::ds_sprite_mag.set(0);
        kn::SceneSprite s;
        s.lower = {9, 1, kit::Bytes(9, 5)};
        s.upper_offset = 77;
        EXPECT_EQ(kn::far_sprite_build(s), c.built);
        if (!c.built) {
            EXPECT_EQ(s.lower.width, 9);
            EXPECT_EQ(s.upper_offset, 77);
            continue;
        }
        EXPECT_EQ(s.lower.pixels, kit::capture_part1(c.type));
        EXPECT_EQ(s.upper.pixels, kit::capture_part2(c.type));
        EXPECT_EQ(s.upper.width, c.type == kit::SCENE_WORLD.type ? kit::CAPTURE_PART2_WIDTH : 0);
    }
}

TEST(FarViewByte, TheRotationLessTheBearingExceptForSingleViewTypes) {
    struct Case {
        uint8_t type, rotation, bearing, want;
    };
    const Case cases[] = {
        {1, 0, 0, 0},     {1, 1, 0, 32},   {1, 0, 1, 255},  {1, 7, 200, 24}, {62, 2, 64, 0},
        {62, 3, 0, 96},   {57, 3, 10, 0},  {63, 1, 0, 0},   {255, 5, 7, 0},  {56, 5, 7, 153},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kn::far_view_byte(c.type, c.rotation, c.bearing), c.want)
            << int(c.type) << " " << int(c.rotation) << " " << int(c.bearing);
}

// ---- The far world.

// Three tiles over the map, tile (r + 2c) mod 3 at cell (r, c); a structure loads tile 1 as well
// into cell (2, 8).
const kit::KitTile& far_tile(int k) {
    static const kit::KitTile tiles[3] = {kit::capture_tile(), kit::tile_of(3, 2, 1), kit::tile_of(5, 0, 2)};
    return tiles[k];
}
int tile_at(int r, int c) { return (r + 2 * c) % 3; }
constexpr int STRUCTURE_ROW = 2, STRUCTURE_COLUMN = 8;

class FarWorld : public SceneCapture {
protected:
    void SetUp() override {
        SceneCapture::SetUp();
        kit::capture_machine(1, 0);
        kit::plant_tile_block({far_tile(0), far_tile(1), far_tile(2)}, kit::SCENE_TILE_SEG);
        for (int r = 0; r < 11; ++r)
            for (int c = 0; c < 17; ++c) kit::set_cell(r, c, static_cast<uint8_t>(tile_at(r, c)));
        kit::plant_structures({{kit::structure_word(1, 0), static_cast<uint16_t>(STRUCTURE_COLUMN * 1024 + 512),
                                static_cast<uint16_t>((10 - STRUCTURE_ROW) * 1024 + 512)}});
        at_cell(5, 8);
    }
    static void at_cell(int r, int c) { kn::ds_cells_index.set(kit::cell_index(r, c)); }
    static uint32_t key() {
        auto w = [](uint16_t off) { return uint32_t{kn::ds_rd16(off)}; };
        const uint32_t g = 0x9E3779B1u;
        return (w(0xB503) << 24) ^ (w(0xB505) << 16) ^ ((w(0xD94F) * g + w(0xD951)) * g + w(0xD9B0));
    }
};

TEST_F(FarWorld, CellsAtRadiusFiveAroundACornerAndTheMiddle) {
    for (auto [row, column] : {std::pair{5, 8}, {0, 0}, {10, 16}}) {
        SCOPED_TRACE(testing::Message() << "cell " << row << "," << column);
        at_cell(row, column);
        kn::scene_capture_reset();
        kn::scene_capture(*a_, 5, nullptr);
        ASSERT_TRUE(a_->far);
        EXPECT_EQ(a_->far->cell, kit::cell_index(row, column));
        EXPECT_EQ(a_->far->radius, 5);
        EXPECT_EQ(a_->far->key, key());

        std::vector<std::pair<int, int>> want;
        for (int r = 0; r < 11; ++r)
            for (int c = 0; c < 17; ++c) {
                const int d = std::max(std::abs(r - row), std::abs(c - column));
                if (d >= 2 && d <= 5) want.emplace_back(r, c);
            }
        ASSERT_EQ(a_->far->cells.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const auto [r, c] = want[i];
            SCOPED_TRACE(testing::Message() << "far cell " << r << "," << c);
            const kn::FarCell& cell = a_->far->cells[i];
            EXPECT_EQ(cell.origin_x, 4096.0 * c + 2048);
            EXPECT_EQ(cell.origin_z, 4096.0 * (10 - r) + 2048);
            std::vector<const kit::KitTile*> loaded{&far_tile(tile_at(r, c))};
            if (r == STRUCTURE_ROW && c == STRUCTURE_COLUMN) loaded.push_back(&far_tile(1));
            std::vector<uint8_t> heights_a, heights_b, kinds;
            for (const kit::KitTile* t : loaded) {
                for (const auto& v : t->a) heights_a.push_back(v.height);
                for (const auto& v : t->b) heights_b.push_back(v.height);
                for (const auto& o : t->scenery) kinds.push_back(o.kind);
            }
            std::vector<uint8_t> got_a, got_b, got_kinds;
            for (const auto& v : cell.half_a) got_a.push_back(v.height);
            for (const auto& v : cell.half_b) got_b.push_back(v.height);
            for (const auto& o : cell.objects) got_kinds.push_back(o.type);
            EXPECT_EQ(got_a, heights_a);
            EXPECT_EQ(got_b, heights_b);
            EXPECT_EQ(got_kinds, kinds);
            // The cell's own tile first: its vertices and scenery at the cell's corner, 8 object
            // units a tile step, 4 world units an object unit.
            const kit::KitTile& own = *loaded[0];
            if (!own.b.empty()) {
                EXPECT_EQ(cell.half_b[0].x, static_cast<uint16_t>((own.b[0].x * 8 + 1024 * c) * 4));
                EXPECT_EQ(cell.half_b[0].z, static_cast<uint16_t>((own.b[0].z * 8 + 1024 * (10 - r)) * 4));
                EXPECT_EQ(cell.half_b[0].attribute, own.b[0].attr);
            }
            if (!own.scenery.empty()) {
                EXPECT_EQ(cell.objects[0].x, own.scenery[0].x * 8 + 1024 * c);
                EXPECT_EQ(cell.objects[0].z, own.scenery[0].z * 8 + 1024 * (10 - r));
            }
        }
    }
}

TEST_F(FarWorld, SharedWhileCellKeyAndRadiusHold) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int radius;
        bool shared;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, 5, true},
        {"the boat's cell", [] { at_cell(5, 9); }, 5, false},
        {"the radius", [] {}, 4, false},
        {"the theatre", [] { kn::ds_theatre.set(1); }, 5, false},
        {"the mission", [] { kn::ds_mission.set(2); }, 5, false},
        {"the sky colour", [] { kn::ds_sky_colours.set(0, 3); }, 5, false},
        {"a terrain colour", [] { kn::ds_sky_colours.set(3, 2); }, 5, false},
        {"the alternating colours", [] { kn::ds_colour_alternation.set(1, 0x10); }, 5, false},
    };
    const auto start = memory_copy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(kn::mem, start.data(), kn::MEM_SIZE);
        kn::scene_capture(*b_, 5, nullptr);
        c.change();
        kn::scene_capture(*a_, c.radius, b_.get());
        ASSERT_TRUE(a_->far);
        EXPECT_EQ(a_->far == b_->far, c.shared);
        EXPECT_EQ(a_->far->key, key());
        EXPECT_EQ(a_->far->radius, c.radius);
        EXPECT_EQ(a_->far->cell, kn::ds_cells_index.get());
    }
    // Without a previous scene a new world is built.
    kn::scene_capture(*a_, 5, nullptr);
    EXPECT_NE(a_->far, b_->far);
}

// The scenery of a cell stops at object 999, the last of the object arrays: with the base at 999
// only the first scenery object of each cell is taken.
TEST_F(FarWorld, CellSceneryStopsAtTheLastObject) {
    kn::ds_scenery_base.set(999);
    kn::scene_capture(*a_, 5, nullptr);
    ASSERT_TRUE(a_->far);
    size_t most = 0;
    for (const kn::FarCell& cell : a_->far->cells) most = std::max(most, cell.objects.size());
    EXPECT_EQ(most, 1u);
}

// A count word of 33 would make an entry 32 of the x array (its tile word), the z array (its x)
// and the word after the arrays (its z). Laid out here as a structure of tile 1 in far cell
// (4, 10), it is not loaded: that cell holds its own tile alone. The 32 real entries stand in
// cell (0, 0), beyond the radius.
TEST_F(FarWorld, AStructureCountAbove32IsTakenAs32) {
    constexpr int ROW = 4, COLUMN = 10;
    const uint16_t x = static_cast<uint16_t>(COLUMN * 1024 + 512), z = static_cast<uint16_t>((10 - ROW) * 1024 + 512);
    const kit::KitTile& own = far_tile(tile_at(ROW, COLUMN));
    const kit::KitTile& extra = far_tile(1);
    auto far_cell = [&]() -> const kn::FarCell* {
        for (const kn::FarCell& cell : a_->far->cells)
            if (cell.origin_x == 4096.0 * COLUMN + 2048 && cell.origin_z == 4096.0 * (10 - ROW) + 2048) return &cell;
        return nullptr;
    };

    std::vector<kit::KitStructure> s(32, {kit::structure_word(1, 0), kit::structure_word(1, 0), x});
    kit::plant_structures(s, 33);
    kn::ds_wr16(kn::ds_structure_z.at(32), z);
    kn::scene_capture(*a_, 5, nullptr);
    ASSERT_TRUE(a_->far);
    const kn::FarCell* cell = far_cell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->half_a.size(), own.a.size());
    EXPECT_EQ(cell->half_b.size(), own.b.size());
    EXPECT_EQ(cell->objects.size(), own.scenery.size());

    // The same entry within the count is loaded (the layout does reach the cell).
    kn::scene_capture_reset();
    kit::plant_structures({{kit::structure_word(1, 0), x, z}});
    kn::scene_capture(*a_, 5, nullptr);
    ASSERT_TRUE(a_->far);
    cell = far_cell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->half_a.size(), own.a.size() + extra.a.size());
    EXPECT_EQ(cell->half_b.size(), own.b.size() + extra.b.size());
    EXPECT_EQ(cell->objects.size(), own.scenery.size() + extra.scenery.size());
}

TEST_F(FarWorld, TheForcedReloadCellGivesAnEmptyWorldKeptUnderItsKey) {
    kn::ds_cells_index.set(0xFFFF);
    kn::scene_capture(*b_, 5, nullptr);
    ASSERT_TRUE(b_->far);
    EXPECT_EQ(b_->far->cell, 0xFFFF);
    EXPECT_TRUE(b_->far->cells.empty());
    kn::scene_capture(*a_, 5, b_.get());
    EXPECT_EQ(a_->far, b_->far);
}

// Movable objects 36 up to the scenery base standing 2 to R cells from the boat's cell.
TEST_F(FarWorld, FarObjectsByTheirCellsDistance) {
    auto place = [](uint16_t n, uint16_t type_word, int r, int c) {
        kit::set_object(n, type_word, static_cast<uint16_t>(1024 * c + 512), static_cast<uint16_t>(1024 * (10 - r) + 512));
    };
    for (uint16_t n = 36; n < 200; ++n) kn::ds_object_type.set_word(n, 0);
    place(36, 9, 5, 6);         // 2 cells away, but below the base only when the base is above 36
    place(50, 9, 5, 10);        // 2 cells
    place(51, 9, 0, 8);         // 5 cells
    place(52, 9, 5, 14);        // 6 cells
    place(53, 9, 6, 9);         // 1 cell
    place(54, 57, 5, 11);       // type 57
    place(55, 0x0300, 5, 12);   // type 0 (state 3)
    place(56, 0x0309, 2, 4);    // 4 cells, rotation 3
    place(kit::SCENERY_BASE, 9, 5, 11);  // the first scenery object
    struct Case {
        uint16_t base;
        std::vector<uint16_t> want;
    };
    const Case cases[] = {{kit::SCENERY_BASE, {36, 50, 51, 56}}, {37, {36}}, {36, {}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        kn::ds_scenery_base.set(c.base);
        kn::scene_capture(*a_, 5, nullptr);
        std::vector<std::tuple<uint8_t, uint8_t, uint16_t, uint16_t>> got, want;
        for (const kn::FarObject& o : a_->far_objects) got.emplace_back(o.type, o.rotation, o.x, o.z);
        for (uint16_t n : c.want) {
            const uint16_t t = kn::ds_object_type.word(n);
            want.emplace_back(static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), kn::ds_object_x.word(n),
                              kn::ds_object_z.word(n));
        }
        EXPECT_EQ(got, want);
    }
}

// Radius 0 or 1 captures no far world and leaves the far-sprite cache alone; the cache is emptied
// when a capture with a far world sees another theatre or mission.
TEST_F(FarWorld, TheFarSpriteCacheLivesPerMission) {
    for (uint16_t n = 36; n < 200; ++n) kn::ds_object_type.set_word(n, 0);
    const uint16_t x = 1024 * 11 + 512, z = 1024 * 5 + 512;  // cell (5, 11), 3 cells east
    kit::set_object(50, kit::CAPTURE_EXTRA_TYPE, x, z);
    // Seen from the camera at the boat (cell (5, 8)) the object lies due +x: bearing 64, and at
    // rotation 0 view 192.
    constexpr uint8_t VIEW = 192;
    kn::scene_capture(*a_, 5, nullptr);
    ASSERT_EQ(a_->far_objects.size(), 1u);
    const kn::SceneSprite* sprite = kn::far_sprite(kit::CAPTURE_EXTRA_TYPE, VIEW);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->lower.pixels, kit::capture_part1(kit::CAPTURE_EXTRA_TYPE));

    kn::ds_mission.set(2);
    kit::set_object(50, 0, x, z);
    for (int radius : {0, 1}) {
        SCOPED_TRACE(radius);
        kn::scene_capture(*a_, radius, nullptr);
        EXPECT_EQ(a_->far, nullptr);
        EXPECT_TRUE(a_->far_objects.empty());
        EXPECT_NE(kn::far_sprite(kit::CAPTURE_EXTRA_TYPE, VIEW), nullptr);
    }
    kn::scene_capture(*a_, 5, nullptr);
    EXPECT_EQ(kn::far_sprite(kit::CAPTURE_EXTRA_TYPE, VIEW), nullptr);
}

// The view step of a far object from its bearing (atan2 of the x and z differences, floored in
// 256ths of a turn) and rotation; a type the builder draws nothing for gives an empty entry.
TEST_F(FarWorld, FarObjectSpritesByViewStep) {
    struct Case {
        const char* name;
        int dx, dz;  // world units from the camera
        uint8_t rotation;
        int step;    // ((view + 2) mod 256) >> 2
    };
    const Case cases[] = {
        {"due +x, turned a quarter", 400, 0, 2, 0},     // bearing 64, view 0
        {"due -z", 0, -400, 0, 32},                     // bearing 128, view 128
        {"just past -x", -400, -1, 0, 16},              // bearing floor(-64.05) = -65, view 65
        {"north-east, rotation 5", 400, 400, 5, 32},    // bearing 32, view 128
    };
    const double cx = 40000, cz = 40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::scene_capture_reset();
        const kn::FarObject o{kit::CAPTURE_EXTRA_TYPE, c.rotation, static_cast<uint16_t>((cx + c.dx) / 4),
                              static_cast<uint16_t>((cz + c.dz) / 4)};
        kn::far_object_sprite(o, cx, cz);
        for (int step = 0; step < 64; ++step)
            EXPECT_EQ(kn::far_sprite(kit::CAPTURE_EXTRA_TYPE, static_cast<uint8_t>(4 * step)) != nullptr, step == c.step)
                << "step " << step;
        // Views 4s - 2 to 4s + 1 share step s.
        EXPECT_NE(kn::far_sprite(kit::CAPTURE_EXTRA_TYPE, static_cast<uint8_t>(4 * c.step - 2)), nullptr);
        EXPECT_NE(kn::far_sprite(kit::CAPTURE_EXTRA_TYPE, static_cast<uint8_t>(4 * c.step + 1)), nullptr);
    }
    kn::scene_capture_reset();
    kn::far_object_sprite({30, 0, 100, 100}, cx, cz);
    EXPECT_EQ(kn::far_sprite(30, 0), nullptr);
}

}  // namespace
