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

}  // namespace
