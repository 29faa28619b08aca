// The visible list: rebuild from the terrain window, projection, the sorts (worked by hand where a
// library sort would order ties differently), ramming, and the draw merge of a frame.
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "graphics/gfx.h"
#include "graphics/raster.h"
#include "graphics/sprites.h"
#include "graphics/visible.h"
#include "kit/combat.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/raster.h"
#include "kit/scene.h"
#include "kit/shell.h"
#include "kit/sprites.h"
#include "kit/terrain.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

using kit::Bytes;

std::vector<uint16_t> listed_objects() {
    std::vector<uint16_t> out;
    for (uint16_t e = 0; e < kn::ds_visible_count.get(); ++e) out.push_back(kn::VisibleList::object(e));
    return out;
}

std::vector<uint16_t> distances() {
    std::vector<uint16_t> out;
    for (uint16_t e = 0; e < kn::ds_visible_count.get(); ++e) out.push_back(kn::VisibleList::distance(e));
    return out;
}

// ---- Rebuild.

// The camera's tried position at high bytes (0x20, 0x20) + 0x80; objects placed by cell offsets.
class VisibleRebuild : public ::testing::Test {
protected:
    static constexpr uint16_t BASE = 60;
    void SetUp() override {
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        kn::ds_camera_try_x.set(0x2280);
        kn::ds_camera_try_z.set(0x2180);
        kn::ds_scenery_base.set(BASE);
        kn::ds_scenery_count.set(1);
        kit::set_object(BASE, 9, 0x2000, 0x2000);
    }
    // An object in the cell dx, dz cells from the camera's (4 high-byte steps a cell).
    static void at_cell(uint16_t n, int dx, int dz, uint16_t type = 3) {
        kit::set_object(n, type, static_cast<uint16_t>(0x2000 + dx * 0x400 + 0x1F0),
                        static_cast<uint16_t>(0x2000 + dz * 0x400 + 0x3C));
    }
    static std::vector<uint16_t> fixed_and_scenery(uint16_t scenery) {
        std::vector<uint16_t> v;
        for (uint16_t e = 0; e < 35; ++e) v.push_back(e);
        for (uint16_t i = 0; i < scenery; ++i) v.push_back(static_cast<uint16_t>(BASE + i));
        return v;
    }
};

TEST_F(VisibleRebuild, TheTerrainWindowFollowsTheDirectionMask) {
    // Objects 36-44 in the nine cells around the camera, 45 two cells away, 46 freed.
    uint16_t n = 36;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) at_cell(n++, dx, dz);
    at_cell(45, 2, 0);
    at_cell(46, 0, 0, 0);
    for (uint8_t mask : {0x00, 0x01, 0x02, 0x08, 0x10, 0x20, 0x40, 0x80, 0x41, 0x1C, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(mask));
        kn::ds_cell_mask.set(mask);
        kn::ds_visible_previous.set(0);
        kn::visible_list_rebuild();
        // The window is a rectangle: the centre, plus a column or row on each side any of whose
        // three directions is seen.
        std::set<int> xs{0}, zs{0};
        if (mask & 0xC1) xs.insert(-1);
        if (mask & 0x1C) xs.insert(1);
        if (mask & 0x70) zs.insert(-1);
        if (mask & 0x07) zs.insert(1);
        std::vector<uint16_t> want = fixed_and_scenery(1);
        n = 36;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx, ++n)
                if (xs.count(dx) && zs.count(dz)) want.push_back(n);
        EXPECT_EQ(listed_objects(), want);
        EXPECT_EQ(kn::ds_visible_count.get(), want.size());
        EXPECT_EQ(kn::ds_visible_previous.get(), want.size());
    }
}

TEST_F(VisibleRebuild, ObjectsUpToTheSceneryBaseAndFarObjectsByTheRotatingMask) {
    kn::ds_cell_mask.set(0xFF);
    struct Case {
        const char* name;
        uint16_t base;
        uint16_t mask;
        uint16_t far_count;
        uint8_t low_detail;
        std::vector<uint16_t> tail;  // after the fixed entries
    };
    const Case cases[] = {
        // Far objects 296-299: bits 15 and 13 of A000h pass 296 and 298.
        {"mask A000h", BASE, 0xA000, 4, 0, {BASE, 36, 37, 59, 296, 298}},
        // The mask rotates: bit 15 comes round again for the seventeenth far object.
        {"rotation", BASE, 0x8000, 17, 0, {BASE, 36, 37, 59, 296, 312}},
        {"low detail", BASE, 0xFFFF, 17, 1, {BASE, 36, 37, 59}},
        {"no far count", BASE, 0xFFFF, 0, 0, {BASE, 36, 37, 59}},
        // A scenery base at 37 leaves object 36 alone; at 36 object 36 is still tried (and listed
        // twice, as scenery and as an object).
        {"base 37", 37, 0, 0, 0, {37, 36}},
        {"base 36", 36, 0, 0, 0, {36, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t o : {36, 37, 59}) at_cell(o, 0, 0);
        for (uint16_t o = 296; o < 313; ++o) at_cell(o, 1, 1);
        kn::ds_scenery_base.set(c.base);
        kit::set_object(c.base, 9, 0x2000, 0x2000);
        kn::ds_scenery_mask.set(c.mask);
        kn::ds_far_count.set(c.far_count);
        kn::ds_detail.set_byte(0, c.low_detail);
        kn::visible_list_rebuild();
        std::vector<uint16_t> want = fixed_and_scenery(0);
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(listed_objects(), want);
    }
}

TEST_F(VisibleRebuild, StopsAt181EntriesWith96SceneryObjects) {
    kn::ds_cell_mask.set(0xFF);
    kn::ds_scenery_base.set(200);
    kn::ds_scenery_count.set(96);
    for (uint16_t o = 36; o < 200; ++o) at_cell(o, 0, 0);
    for (uint16_t o = 296; o < 306; ++o) at_cell(o, 0, 0);
    kn::ds_scenery_mask.set(0xFFFF);
    kn::ds_far_count.set(10);
    kn::visible_list_rebuild();
    ASSERT_EQ(kn::ds_visible_count.get(), 181);
    EXPECT_EQ(kn::VisibleList::object(35), 200);
    EXPECT_EQ(kn::VisibleList::object(130), 295);  // the last scenery object
    EXPECT_EQ(kn::VisibleList::object(131), 36);
    EXPECT_EQ(kn::VisibleList::object(180), 85);   // 50 objects fill the list; 86 on are not tried
    EXPECT_EQ(kn::ds_visible_previous.get(), 181);
}

TEST_F(VisibleRebuild, EntriesBeyondTheNewCountGiveTheirSlotsBack) {
    kn::ds_cell_mask.set(0xFF);
    // The last rebuild had 40 entries; entries 35-39 held slots 9-13, entry 20 slot 3.
    kn::ds_visible_previous.set(40);
    kn::ds_visible_sprite_slot.set_byte(20, 3);
    for (uint16_t e = 35; e < 40; ++e) kn::ds_visible_sprite_slot.set_byte(e, static_cast<uint8_t>(e - 26));
    kn::ds_slot_bitmap.set_byte(0, 0xFF);  // slots 1-8
    kn::ds_slot_bitmap.set_byte(1, 0xFF);  // slots 9-16
    kn::visible_list_rebuild();
    ASSERT_EQ(kn::ds_visible_count.get(), 36);
    EXPECT_EQ(kn::ds_visible_sprite_slot.byte(20), 3);
    EXPECT_EQ(kn::ds_visible_sprite_slot.byte(35), 9);  // still an entry: kept
    for (uint16_t e = 36; e < 40; ++e) EXPECT_EQ(kn::ds_visible_sprite_slot.byte(e), 0) << e;
    EXPECT_EQ(kn::ds_slot_bitmap.byte(0), 0xFF);
    EXPECT_EQ(kn::ds_slot_bitmap.byte(1), 0xE1);  // slots 10-13 free
    EXPECT_EQ(kn::ds_visible_previous.get(), 36);
}

using VisibleRebuildDeathTest = VisibleRebuild;

TEST_F(VisibleRebuildDeathTest, NoSceneryEndsTheProgram) {
    kn::ds_scenery_count.set(0);
    EXPECT_FATAL(kn::visible_list_rebuild(),
                 "visible_list_rebuild \\(0919:69a9\\): no scenery in the terrain window; the original "
                 "overwrites its data and stack here and crashes");
}

// ---- Projection.

class VisibleProject : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        kit::plant_terrain_tables();
        kn::ds_camera_x.set(0x8000);
        kn::ds_camera_z.set(0x4000);
        kn::ds_visible_count.set(2);
        kit::plant_visible_entry(1, {.object = 50, .distance = 0x1234, .column = 1, .sector = 2, .depth = 3,
                                     .bearing = 4, .slot = 0});
    }
    // Object 50 at world offset (dx, dz) from the camera (multiples of 4).
    static void object_at(int dx, int dz, uint16_t type = 5) {
        kit::set_object(50, type, static_cast<uint16_t>((0x8000 + dx) / 4), static_cast<uint16_t>((0x4000 + dz) / 4));
    }
    // The cosine word the projection interpolates for table byte t.
    static uint16_t cosine(int t) {
        const int k = t >> 2;
        const int g = kit::sine_word(127 - k), h = kit::sine_word(128 - k);
        return static_cast<uint16_t>(g + ((t & 2) ? (h - g) >> 1 : 0) + ((t & 1) ? (h - g) >> 2 : 0));
    }
    static uint16_t distance_of(uint16_t larger, int t) {
        const uint32_t q = (uint32_t{larger} << 16) / cosine(t);
        return q >= 0x4000 ? 0x7FFF : static_cast<uint16_t>(2 * q);
    }
};

TEST_F(VisibleProject, ColumnFractionDistanceAndDepth) {
    struct Case {
        const char* name;
        int dx, dz;
        uint8_t view, sub;
        int t;               // the arctangent table byte of the direction
        uint8_t bearing, f;  // its bearing and fraction
        uint16_t larger;
        uint8_t column, sector;
    };
    // Ahead: table byte 0. Slightly right of ahead: |dx| / |dz| = 32 / 256, atan = 40.5 eighths
    // -> 41: 5 steps and 1 eighth.
    const Case cases[] = {
        {"ahead", 0, 400, 0, 0, 0, 0, 0, 400, 76, 0},
        {"ahead, view 10", 0, 400, 10, 0, 0, 0, 0, 400, 66, 0},
        {"ahead, sub-step 3", 0, 400, 0, 3, 0, 0, 0, 400, 75, 5},
        {"right, sub-step 1", 52, 416, 0, 1, 41, 5, 1, 416, 81, 0},
        {"right, sub-step 2", 52, 416, 0, 2, 41, 5, 1, 416, 80, 7},
        {"far ahead", 0, 0x7FF0, 0, 0, 0, 0, 0, 0x7FF0, 76, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object_at(c.dx, c.dz);
        kn::ds_view_angle.set(c.view);
        kn::ds_view_substep.set(c.sub);
        kn::visible_project();
        const uint16_t d = distance_of(c.larger, c.t);
        EXPECT_EQ(kn::VisibleList::distance(1), d);
        EXPECT_EQ(kn::VisibleList::depth(1), d < 256 ? 255 : 0xFFFF / d);
        EXPECT_EQ(kn::VisibleList::bearing(1), static_cast<uint8_t>(0 - c.bearing));
        EXPECT_EQ(kn::VisibleList::column(1), c.column);
        EXPECT_EQ(kn::VisibleList::sector(1), c.sector);
        EXPECT_EQ(kn::ds_atan_raw.get(), c.t >> 2);
    }
    EXPECT_EQ(kn::VisibleList::distance(1), 0x7FFF);
}

TEST_F(VisibleProject, AnObjectAtTheCameraHasDistanceZeroAndDepth255) {
    object_at(0, 0);
    kn::ds_view_angle.set(0x20);
    kn::visible_project();
    // (0, 0) falls in octant 4 (|dx| >= |dz|), mirrored from heading 64, with the table's last
    // entry: 255 eighths = 31 steps and 7 eighths, mirrored to -31 and 0.
    EXPECT_EQ(kn::VisibleList::distance(1), 0);
    EXPECT_EQ(kn::VisibleList::depth(1), 255);
    EXPECT_EQ(kn::VisibleList::bearing(1), static_cast<uint8_t>(0 - 33));
    EXPECT_EQ(kn::VisibleList::column(1), static_cast<uint8_t>(33 - 0x20 + 76));
}

TEST_F(VisibleProject, AFreedObjectKeepsItsValues) {
    object_at(0, 400, 0);
    kn::visible_project();
    EXPECT_EQ(kn::VisibleList::distance(1), 0x1234);
    EXPECT_EQ(kn::VisibleList::column(1), 1);
    EXPECT_EQ(kn::VisibleList::sector(1), 2);
    EXPECT_EQ(kn::VisibleList::depth(1), 3);
    EXPECT_EQ(kn::VisibleList::bearing(1), 4);
}

using VisibleProjectDeathTest = VisibleProject;

TEST_F(VisibleProjectDeathTest, AZeroCosineWordIsTheDivideError) {
    object_at(0, 400);
    kn::seg_wr16(kn::cs_sine_table.seg, static_cast<uint16_t>(kn::cs_sine_table.off + 2 * 127), 0);
    EXPECT_FATAL(kn::visible_project(), "run-time error R6003");
}

TEST_F(VisibleProjectDeathTest, AQuotientAboveFFFFhIsTheDivideError) {
    // A damaged table: cosine word 1 makes any leg above 0 overflow the quotient.
    object_at(0, 400);
    kn::seg_wr16(kn::cs_sine_table.seg, static_cast<uint16_t>(kn::cs_sine_table.off + 2 * 127), 1);
    EXPECT_FATAL(kn::visible_project(), "run-time error R6003");
}

// ---- Sorting.

class VisibleSort : public ::testing::Test {
protected:
    void SetUp() override { std::memset(kn::mem, 0, kn::MEM_SIZE); }
    // Entry e holds distance d[e], object 100 + e, column e, scale and slot 200 + e.
    static void plant(const std::vector<uint16_t>& d) {
        kn::ds_visible_count.set(static_cast<uint16_t>(d.size()));
        for (size_t i = 0; i < d.size(); ++i) {
            const auto e = static_cast<uint16_t>(i);
            kit::plant_visible_entry(e, {.object = static_cast<uint16_t>(100 + e), .distance = d[i],
                                         .column = static_cast<uint8_t>(e), .sector = static_cast<uint8_t>(e & 7),
                                         .depth = static_cast<uint8_t>(50 + e), .bearing = static_cast<uint8_t>(90 + e),
                                         .slot = static_cast<uint8_t>(200 + e)});
            kn::ds_visible_scale.set_byte(e, static_cast<uint8_t>(200 + e));
        }
    }
    // The entries' original numbers (object - 100) in list order, checked against the moved arrays.
    static std::vector<int> order() {
        std::vector<int> out;
        for (uint16_t e = 0; e < kn::ds_visible_count.get(); ++e) {
            const int from = kn::VisibleList::object(e) - 100;
            EXPECT_EQ(kn::VisibleList::column(e), from);
            EXPECT_EQ(kn::VisibleList::sector(e), from & 7);
            EXPECT_EQ(kn::VisibleList::depth(e), 50 + from);
            EXPECT_EQ(kn::VisibleList::bearing(e), 90 + from);
            EXPECT_EQ(kn::ds_visible_scale.byte(e), 200 + e);  // stays with the position
            EXPECT_EQ(kn::VisibleList::slot(e), 200 + e);
            out.push_back(from);
        }
        return out;
    }
};

TEST_F(VisibleSort, OneBubblePassReturnsItsLastSwap) {
    plant({0, 10, 30, 20, 50, 40});
    EXPECT_EQ(kn::list_bubble_pass(2, 10), 8);  // the 10 sinks to the end
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 3, 4, 5, 1}));
    EXPECT_EQ(kn::list_bubble_pass(2, 8), 6);
    EXPECT_EQ(kn::list_bubble_pass(2, 6), 4);
    EXPECT_EQ(order(), (std::vector<int>{0, 4, 5, 2, 3, 1}));
    EXPECT_EQ(kn::list_bubble_pass(2, 4), 0xFFFF);
    kn::list_swap(2, 10);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 5, 2, 3, 4}));
    kn::list_bubble_range(2, 10);
    EXPECT_EQ(order(), (std::vector<int>{0, 4, 5, 2, 3, 1}));
}

TEST_F(VisibleSort, FramePassesStopAtEntryOneEvenInTheChaseView) {
    struct Case {
        const char* name;
        uint8_t chase;
        std::vector<uint16_t> d;
        std::vector<int> want;
    };
    const Case cases[] = {
        // Outside the chase view entry 0 stays first, however near.
        {"entry 0 stays", 0, {5, 10, 20, 1}, {0, 2, 1, 3}},
        // In the chase view the passes start at 0: the first pass swaps at entries 0 and 1, and a
        // last swap at entry 1 ends the passes with entries 0 and 1 out of order.
        {"chase, ends at 1", 1, {5, 10, 20, 1}, {1, 2, 0, 3}},
        {"chase, ends at 0", 1, {5, 10, 3, 1}, {1, 0, 2, 3}},
        // Ties stay in their order.
        {"ties", 0, {9, 7, 7, 8, 7}, {0, 3, 1, 2, 4}},
        {"sorted", 0, {1, 9, 8, 7}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant(c.d);
        kn::ds_chase_on.set(c.chase);
        kn::list_bubble();
        EXPECT_EQ(order(), c.want);
    }
}

TEST_F(VisibleSort, QuicksortAfterARebuildPartitionsOnlyAbove21Entries) {
    // Entries 1-k: 50 (1), 60 (2), 40 (3), 50 (4), 70 (5), then 30s. Entry 0 is never moved.
    auto distances_for = [](int entries) {
        std::vector<uint16_t> d{999, 50, 60, 40, 50, 70};
        while (static_cast<int>(d.size()) < entries + 1) d.push_back(30);
        return d;
    };
    auto tail = [](std::vector<int> head, int entries) {
        for (int e = 6; e <= entries; ++e) head.push_back(e);
        return head;
    };
    // 21 entries span 40 bytes: bubbled only, the two 50s keep their order.
    plant(distances_for(21));
    kn::ds_view_rebuild.set(1);
    kn::object_update();
    EXPECT_EQ(order(), tail({0, 5, 2, 1, 4, 3}, 21));
    // 23 entries: the pivot 50 (1) is placed after 70 (swapped in for 40) and the other 50 (4),
    // so the two 50s change places; both parts are then bubbled.
    plant(distances_for(23));
    kn::ds_view_rebuild.set(1);
    kn::object_update();
    EXPECT_EQ(order(), tail({0, 5, 2, 4, 1, 3}, 23));
    // Through the routine over the whole list as well.
    plant(distances_for(23));
    kn::list_quicksort();
    EXPECT_EQ(order(), tail({0, 5, 2, 4, 1, 3}, 23));
}

TEST_F(VisibleSort, LongListsSortFullyWithEntryZeroKept) {
    std::vector<uint16_t> d{3};
    for (int i = 0; i < 150; ++i) d.push_back(static_cast<uint16_t>((i * 7919) % 1000));
    plant(d);
    kn::list_quicksort_range(2, static_cast<uint16_t>(2 * 150));
    EXPECT_EQ(kn::VisibleList::object(0), 100);
    for (uint16_t e = 1; e < 150; ++e) EXPECT_GE(kn::VisibleList::distance(e), kn::VisibleList::distance(e + 1)) << e;
}

// ---- Ramming.

class VisibleRamming : public VisibleSort {
protected:
    // The nearest entry: object 40 of this type at distance 200 and this column.
    static void nearest(uint8_t type, uint8_t column, uint16_t distance = 200) {
        plant({900, 500, 300});
        kit::plant_visible_entry(3, {.object = 40, .distance = distance, .column = column});
        kit::plant_visible_entry(4, {.object = 7, .distance = 10, .column = column});  // below 36: passed over
        kn::ds_visible_count.set(5);
        kit::plant_object_type(40, type);
        kn::ds_step_sizes.set_byte(4, 7);
    }
    static bool rammed() { return kn::ds_step_sizes.byte(4) == 48; }
};

TEST_F(VisibleRamming, ThePathTestByHeadingViewAndSpeed) {
    struct Case {
        const char* name;
        uint8_t heading, view;
        int8_t speed;
        uint8_t bearing;  // of the object
        bool ram;
        bool right;
    };
    // r = bearing - heading + 76 - 32 (+ 96 astern, in place of - 32): the path reaches from
    // 44 steps left of the bow to 35 right; r up to 39 turns right.
    const Case cases[] = {
        {"ahead, pilot looking ahead", 0x40, 0x40, 10, 0x40, true, false},
        {"ahead, pilot looking left", 0x40, 0x00, 10, 0x40, true, false},
        {"ahead, pilot looking right", 0x40, 0x80, 10, 0x40, true, false},
        {"midship gun abeam", 0x40, 0x80, 10, 0x80, false, false},
        {"left edge", 0x40, 0x40, 10, 0x40 - 44, true, true},
        {"past the left edge", 0x40, 0x40, 10, 0x40 - 45, false, false},
        {"right edge", 0x40, 0x40, 10, 0x40 + 35, true, false},
        {"past the right edge", 0x40, 0x40, 10, 0x40 + 36, false, false},
        {"r 39 turns right", 0x40, 0x40, 10, 0x40 - 5, true, true},
        {"r 40 turns left", 0x40, 0x40, 10, 0x40 - 4, true, false},
        {"astern at -20: behind", 0x40, 0x40, -20, 0xC0, true, false},
        {"astern at -20: ahead", 0x40, 0x40, -20, 0x40, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t column = static_cast<uint8_t>(c.bearing - c.view + 76);
        nearest(3, column);
        kn::ds_heading.set_byte(0, c.heading);
        kn::ds_heading_step.set_byte(0, 0);
        kn::ds_view_angle.set(c.view);
        kn::ds_speed.set(static_cast<uint8_t>(c.speed));
        kn::ds_chase_on.set(0);
        kn::ds_view_rebuild.set(0);
        kn::ds_sfx_on.set(0);
        kn::ds_wr8(kn::ds_random_seed.off, 1);  // the random gate stays shut
        kn::object_update();
        EXPECT_EQ(rammed(), c.ram);
        // 48 eighths of a step from a whole heading: a ramming turns the boat 6 heading steps.
        const int turn = !c.ram ? 0 : c.right ? 6 : -6;
        EXPECT_EQ(kn::ds_heading.byte(0), static_cast<uint8_t>(c.heading + turn));
    }
}

TEST_F(VisibleRamming, NothingWhenFarInTheChaseViewAfterARebuildOrForHarmlessTypes) {
    struct Case {
        const char* name;
        uint8_t type;
        uint16_t distance;
        uint8_t chase, rebuilt;
    };
    const Case cases[] = {
        {"distance 225", 3, 225, 0, 0}, {"chase view", 3, 100, 1, 0}, {"rebuilt", 3, 100, 0, 1},
        {"type 0", 0, 100, 0, 0},       {"type 17", 17, 100, 0, 0},   {"type 23", 23, 100, 0, 0},
        {"type 33", 33, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nearest(c.type, 76 + 44 - 32, c.distance);
        kn::ds_heading.set_byte(0, 0);
        kn::ds_view_angle.set(0);
        kn::ds_speed.set(10);
        kn::ds_chase_on.set(c.chase);
        kn::ds_view_rebuild.set(c.rebuilt);
        kn::object_update();
        EXPECT_FALSE(rammed());
    }
}

TEST_F(VisibleRamming, TheObjectTypeDecidesWhatTheRammingDoes) {
    struct Case {
        uint8_t type;
        uint16_t after;
    };
    const Case cases[] = {{19, 0x014B}, {4, 0x0448}, {5, 0x0448}, {6, 0x0448}, {30, 0x0448},
                          {31, 0x0448}, {56, 0x0448}, {3, 0x0003}, {72, 0x0048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        nearest(c.type, 76 + 44 - 32);
        kn::ds_heading.set_byte(0, 0);
        kn::ds_view_angle.set(0);
        kn::ds_speed.set(10);
        kn::ds_chase_on.set(0);
        kn::ds_view_rebuild.set(0);
        kn::ds_sfx_on.set(0);
        kn::ds_theatre.set(1);
        kn::ds_draw_page.set(1);
        kn::object_update();
        EXPECT_TRUE(rammed());
        EXPECT_EQ(kn::ds_object_type.word(40), c.after);
        EXPECT_EQ(kn::ds_draw_page.get(), 1);
    }
}

// What a ramming does, on the combat kit's machine (messages on display page 0, effects recorded).
// The boat heads 40h, the pilot looks ahead (view 40h); the guns bear 10h, 50h and C0h. Component
// 10 shows on lamp 6, the port engine's limit lamp, in state 0 and locked (bit 2) so that no damage
// changes its state: in mission 2 every damage to it halves that engine's throttle limit, so the
// limit counts the calls of boat_hit_component(10, 12).
class RammingEffects : public ::testing::Test {
protected:
    void SetUp() override {
        kit::combat_machine();
        kn::ds_practice_mode.set(0);
        kn::ds_mission.set(2);
        kit::plant_ds(kn::ds_lamps.off, Bytes(30, 0x40));
        for (uint16_t c = 0; c < 16; ++c) {
            kn::ds_component_lamps.set(c, 0);
            kn::ds_component_second_lamps.set(c, 0);
        }
        kn::ds_component_lamps.set(10, 6);
        kn::ds_lamps.set_byte(6, 0x44);
        kit::plant_ds(kn::ds_throttle_limits.off, {128, 100});
        kit::plant_ds(kn::ds_throttle.off, {10, 10});
        kit::plant_ds(kn::ds_heading.off, {0x40, 0x10, 0x50, 0xC0});
        kit::plant_ds(kn::ds_heading_step.off, {0, 0, 0, 0});
        kn::ds_view_angle.set(0x40);
        kn::ds_view_substep.set(0);
        kn::ds_step_sizes.set_byte(4, 7);
        kn::ds_chase_on.set(0);
        kn::ds_view_rebuild.set(0);
    }
    // Entries 1-2 far objects of the boat's own, entry 3 object 40 at distance 200 in this
    // column, entry 4 object 7 nearer (below 36: passed over).
    static void nearest(uint8_t type, uint8_t column) {
        kit::plant_visible_entry(0, {.object = 0, .distance = 0});
        kit::plant_visible_entry(1, {.object = 1, .distance = 900, .column = column});
        kit::plant_visible_entry(2, {.object = 2, .distance = 500, .column = column});
        kit::plant_visible_entry(3, {.object = 40, .distance = 200, .column = column});
        kit::plant_visible_entry(4, {.object = 7, .distance = 10, .column = column});
        kn::ds_visible_count.set(5);
        kit::plant_object_type(40, type);
    }
};

TEST_F(RammingEffects, TurnEffectsHitsAndMessagesByTypeTheatreSpeedAndChance) {
    struct Case {
        const char* name;
        uint8_t type;
        uint16_t theatre;
        int8_t speed;
        uint8_t random_low;  // the random seed's low byte: & 1Fh = 0 opens the chance
        uint8_t r;           // the object's place in the boat's path, 0-79
        bool right;          // r up to 39 turns the boat right
        int hits;            // boat_hit_component(10, 12) calls
        uint16_t type_after;
        const char* effects;
    };
    // r = column + view - heading - 32 (+ 96 astern): with view and heading equal, column r + 32,
    // or r - 96 astern.
    const Case cases[] = {
        {"mine in theatre 0", 19, 0, 10, 0x00, 20, true, 1, 0x014B, "5 8"},
        {"mine in theatre 0, fast, the chance open", 19, 0, 15, 0x20, 60, false, 2, 0x014B, "5 8"},
        {"mine in theatre 0, 14 is not fast enough", 19, 0, 14, 0x00, 39, true, 1, 0x014B, "5 8"},
        {"mine in theatre 1", 19, 1, 10, 0x00, 40, false, 2, 0x014B, "5 8"},
        {"mine in theatre 2, astern at 15, the chance open", 19, 2, -15, 0x40, 0, true, 3, 0x014B, "5 8"},
        {"mine in theatre 3, fast, the chance shut", 19, 3, 20, 0x10, 79, false, 2, 0x014B, "5 8"},
        {"a boat: wrecked, no hit", 31, 1, 10, 0x00, 10, true, 0, 0x0448, "5 8"},
        {"scenery, fast, the chance open", 3, 1, -20, 0x60, 50, false, 1, 0x0003, "5"},
        {"scenery, slow", 3, 1, 10, 0x00, 30, true, 0, 0x0003, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const uint8_t column = static_cast<uint8_t>(c.r + (c.speed < 0 ? -96 : 32));
        nearest(c.type, column);
        kn::ds_theatre.set(c.theatre);
        kn::ds_speed.set(static_cast<uint8_t>(c.speed));
        kit::plant_random_bytes(c.random_low, 0x35, 0x17, 0x02);
        kn::ds_draw_page.set(1);
        kn::gfx_set_draw_page(1);
        kit::effects_start();

        kn::object_update();

        EXPECT_EQ(kn::ds_step_sizes.byte(4), 48);
        // 48 eighths of a step: the boat and each gun turn by 6 heading steps.
        const int turn = c.right ? 6 : -6;
        const uint8_t before[4] = {0x40, 0x10, 0x50, 0xC0};
        for (uint16_t i = 0; i < 4; ++i) {
            EXPECT_EQ(kn::ds_heading.byte(i), static_cast<uint8_t>(before[i] + turn)) << "heading " << i;
            EXPECT_EQ(kn::ds_heading_step.byte(i), 0) << "heading " << i;
        }
        EXPECT_EQ(kit::effects(), c.effects);
        EXPECT_EQ(kn::ds_throttle_limits.byte(0), 128 >> c.hits);
        // The damage message goes to display page 0 while page 1 is the draw page.
        EXPECT_EQ(kit::message_line(), c.hits > 0 ? "M12" : "");
        EXPECT_EQ(kn::ds_object_type.word(40), c.type_after);
        EXPECT_EQ(kn::ds_draw_page.get(), 1);
        EXPECT_EQ(kn::ds_gfx_draw_page.get(), 1);
    }
}

// ---- The merge.

class VisibleMerge : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { pages_ = kit::plant_scene(GetParam()); }
    kit::GfxPages pages_;
};

TEST_P(VisibleMerge, SpritesWithASlotAreDrawnExceptTheBoatsOwnBehindTheViewer) {
    // No primitives: every entry from the first drawn one is tried; the scale byte shows which
    // were prepared.
    struct Entry {
        uint16_t object;
        uint8_t column;
        uint8_t slot;
        bool drawn;
    };
    const Entry entries[] = {
        {0, 100, 5, false},    // entry 0: below ds_visible_first
        {40, 140, 6, true},    // object 36 or more: drawn in any column
        {5, 137, 7, false},    // the boat's own objects in columns 137-247 are not
        {6, 247, 8, false},
        {7, 136, 9, true},
        {8, 248, 10, true},
        {41, 100, 0, false},   // no slot
    };
    uint16_t e = 0;
    for (const Entry& x : entries) {
        kit::plant_visible_entry(e, {.object = x.object, .distance = 0x300, .column = x.column, .slot = x.slot});
        kit::plant_object_type(x.object, 4);
        kn::ds_visible_scale.set_byte(e, 0xEE);
        ++e;
    }
    kn::ds_visible_count.set(e);
    kn::ds_visible_first.set(1);
    kn::object_merge();
    for (e = 0; e < std::size(entries); ++e)
        EXPECT_EQ(kn::ds_visible_scale.byte(e) != 0xEE, entries[e].drawn) << "entry " << e;
}

TEST_P(VisibleMerge, PrimitivesAndSpritesFarToNearByKeyAverageAndDepth) {
    const int mode = GetParam();
    const uint16_t page = pages_.seg[1];
    // Four triangles over one place at order positions 3 (farthest) to 0, their key averages 10,
    // 50, 150 and 245; the farthest starts at vertex 510 and is never drawn. Two sprites of depths
    // 100 and 200 in the same place.
    const uint16_t verts[] = {6, 3, 0, 510};  // by order position 0-3
    const uint16_t keys[] = {0xF0FA, 0x8CA0, 0x283C, 0x0A0A};
    for (uint16_t k = 0; k < 4; ++k) {
        const uint16_t v = verts[k];
        kn::ds_primitive_order.set(k, v);
        kn::ds_primitive_keys.set(k, keys[k]);
        for (uint16_t i = 0; i < 3; ++i) {
            kn::ds_vertex_attr.set(static_cast<uint16_t>(v + i), i == 0 ? static_cast<uint8_t>(k + 1) : 0);
            kn::ds_vertex_screen_x.set(static_cast<uint16_t>(v + i), i == 0 ? 0x5000 : i == 1 ? 0xA000 : 0x7800);
            kn::ds_vertex_screen_row.set(static_cast<uint16_t>(v + i), i == 2 ? 130 : 90);
        }
    }
    kit::set_vertex_counts(4, 0);
    kit::plant_object_type(40, kit::SCENE_WORLD.type);
    kit::plant_object_type(41, kit::SCENE_FAR.type);
    kit::plant_visible_entry(0, {.object = 0, .distance = 0, .slot = 0});
    kit::plant_visible_entry(1, {.object = 41, .distance = 0x280, .column = 76, .depth = 100, .slot = 20});
    kit::plant_visible_entry(2, {.object = 40, .distance = 0x140, .column = 76, .depth = 200, .slot = 21});
    kn::ds_visible_count.set(3);
    kn::ds_visible_first.set(1);

    // Each item drawn alone on a clear page: its pixels.
    const kit::PixelMap clear = kit::read_page(mode, page);
    auto alone = [&](auto draw) {
        kit::write_page(mode, page, clear);
        draw();
        return kit::read_page(mode, page);
    };
    auto primitive = [&](uint16_t k) {
        return alone([&] {
            const uint16_t v = verts[k];
            const uint8_t attr = kn::ds_vertex_attr.get(v);
            kn::ds_colour_word.set(static_cast<uint16_t>((attr & 63) * 257));
            kn::draw_primitive(page, static_cast<uint8_t>(attr >> 6), v);
        });
    };
    auto sprite = [&](uint16_t e) {
        return alone([&] {
            kn::sprite_prepare(e);
            kn::blit_record(e);
        });
    };
    // Far to near: position 3 skipped, position 2 (50 is not above 100), entry 1 (150 > 100),
    // position 1 (150 is not above 200), entry 2 (245 > 200), position 0.
    const kit::PixelMap layers[] = {primitive(2), sprite(1), primitive(1), sprite(2), primitive(0)};
    kit::PixelMap want = clear;
    for (const kit::PixelMap& layer : layers) EXPECT_NE(layer, clear);
    for (const kit::PixelMap& layer : layers)
        for (size_t i = 0; i < want.px.size(); ++i)
            if (layer.px[i] != clear.px[i]) want.px[i] = layer.px[i];
    kit::write_page(mode, page, clear);
    kn::object_merge();
    EXPECT_EQ(kit::map_diff(kit::read_page(mode, page), want), "");
}

TEST_P(VisibleMerge, APrimitiveWhoseKeyAverageEqualsTheSpritesDepthGoesFirst) {
    const int mode = GetParam();
    const uint16_t page = pages_.seg[1];
    // One triangle over the place of one sprite of depth 100; the sprite goes first only when the
    // key average ((high + low) >> 1) is above its depth, else the triangle does and the sprite
    // is drawn over it.
    const struct {
        uint16_t key;
        bool sprite_first;
    } cases[] = {
        {0x6E5A, false},  // (110 + 90) / 2 = 100
        {0x6564, false},  // (101 + 100) >> 1 = 100
        {0x6566, true},   // (101 + 102) >> 1 = 101
        {0x6463, false},  // (100 + 99) >> 1 = 99
    };
    // A flat top on row 20 across the window narrowing to an apex on row 200: it covers the
    // middle of the window from row 64 down.
    kit::put_projected(0, kit::column_x(0), 20, 2);
    kit::put_projected(1, kit::column_x(255), 20);
    kit::put_projected(2, kit::column_x(128), 200);
    kn::ds_primitive_order.set(0, 0);
    kit::set_vertex_counts(1, 0);
    kit::plant_object_type(40, kit::SCENE_WORLD.type);
    kit::plant_visible_entry(0, {.object = 0, .distance = 0, .slot = 0});
    kit::plant_visible_entry(1, {.object = 40, .distance = 0x280, .column = 76, .depth = 100, .slot = 20});
    kn::ds_visible_count.set(2);
    kn::ds_visible_first.set(1);

    const kit::PixelMap clear = kit::read_page(mode, page);
    kn::ds_colour_word.set(0x0202);
    kn::draw_primitive(page, 0, 0);
    const kit::PixelMap triangle = kit::read_page(mode, page);
    kit::write_page(mode, page, clear);
    kn::sprite_prepare(1);
    kn::blit_record(1);
    const kit::PixelMap sprite = kit::read_page(mode, page);
    int overlap = 0;
    for (size_t i = 0; i < clear.px.size(); ++i)
        if (triangle.px[i] != clear.px[i] && sprite.px[i] != clear.px[i] && triangle.px[i] != sprite.px[i]) ++overlap;
    ASSERT_GT(overlap, 0) << "the two must cover some pixels in different colours";

    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key);
        kn::ds_primitive_keys.set(0, c.key);
        kit::PixelMap want = clear;
        const kit::PixelMap& under = c.sprite_first ? sprite : triangle;
        const kit::PixelMap& over = c.sprite_first ? triangle : sprite;
        for (const kit::PixelMap* layer : {&under, &over})
            for (size_t i = 0; i < want.px.size(); ++i)
                if (layer->px[i] != clear.px[i]) want.px[i] = layer->px[i];
        kit::write_page(mode, page, clear);
        kn::object_merge();
        EXPECT_EQ(kit::map_diff(kit::read_page(mode, page), want), "");
    }
}

TEST_P(VisibleMerge, NoPrimitiveFromAVertexAbove509OrWithoutColourOrPast510Positions) {
    // 512 primitives in the order: the merge takes positions 509 down to 0 only. Those start at
    // vertex 510 or 511, or at vertex 4 whose colour is 0; positions 510 and 511 hold vertex 5,
    // which has a colour. Nothing reaches the rasteriser.
    kit::set_vertex_counts(512, 0);
    kn::ds_vertex_attr.set(4, 0x40);
    kn::ds_vertex_attr.set(5, 0x07);
    kn::ds_vertex_attr.set(510, 0x07);
    kn::ds_vertex_attr.set(511, 0x07);
    for (uint16_t k = 0; k < 512; ++k)
        kn::ds_primitive_order.set(k, k >= 510 ? 5 : k % 3 == 0 ? 4 : k % 3 == 1 ? 510 : 511);
    kn::ds_visible_count.set(1);
    kn::ds_visible_first.set(1);
    const kit::PixelMap before = kit::read_page(GetParam(), pages_.seg[1]);
    kn::object_merge();
    EXPECT_EQ(kit::read_page(GetParam(), pages_.seg[1]), before);
}

INSTANTIATE_TEST_SUITE_P(Cards, VisibleMerge, ::testing::Values(19, 13));

// ---- The whole object part of a frame on the kit's scene.

TEST(VisibleScene, RebuildProjectAndSortTheScene) {
    kit::plant_scene(19);
    kn::visible_list_rebuild();
    // Entries 0-34, the two scenery objects, object 40, far object 296 (297 thinned away).
    std::vector<uint16_t> want;
    for (uint16_t o = 0; o < 35; ++o) want.push_back(o);
    for (uint16_t o : {kit::SCENERY_BASE, static_cast<uint16_t>(kit::SCENERY_BASE + 1), kit::SCENE_WORLD.number,
                       kit::SCENE_FAR.number})
        want.push_back(o);
    EXPECT_EQ(listed_objects(), want);
    kn::visible_project();
    kn::object_update();
    // Far to near after entry 0: the far object, the scenery, the world object, the temporary
    // object and the boat's empty entries (distance left at 0).
    const std::vector<uint16_t> objects = listed_objects();
    EXPECT_EQ(objects[0], 0);
    EXPECT_EQ(objects[1], kit::SCENE_FAR.number);
    const auto d = distances();
    for (size_t e = 1; e + 1 < d.size(); ++e) EXPECT_GE(d[e], d[e + 1]) << e;
    // The temporary object: 128 units ahead and 8 right, 512 world units ahead and 32 right: the
    // table byte of 16 / 256 is 20 eighths, two steps and a half right of the middle.
    for (uint16_t e = 0; e < kn::ds_visible_count.get(); ++e)
        if (kn::VisibleList::object(e) == kit::SCENE_TEMPORARY.number) {
            EXPECT_NEAR(kn::VisibleList::distance(e), 2 * 512, 4);
            EXPECT_EQ(kn::VisibleList::column(e), 78);
            EXPECT_EQ(kn::VisibleList::sector(e), 4);
        }
}

class VisibleSceneDraw : public ::testing::TestWithParam<int> {};

TEST_P(VisibleSceneDraw, TheSceneIsDrawnFarToNearWithoutTheBoat) {
    const int mode = GetParam();
    const kit::GfxPages pages = kit::plant_scene(mode);
    // The object frame's steps before the merge.
    kn::visible_list_rebuild();
    kn::visible_project();
    kn::object_update();
    kn::ds_view_rebuild.set(0);
    kn::sprite_lod_update();
    const uint16_t page = pages.seg[1];
    const kit::PixelMap clear = kit::read_page(mode, page);

    // Every entry with a slot drawn alone, laid over the page from the far end: the expected map.
    kit::PixelMap want = clear;
    std::set<uint8_t> colours;
    for (uint16_t e = kn::ds_visible_first.get(); e < kn::ds_visible_count.get(); ++e) {
        if (kn::VisibleList::slot(e) == 0) continue;
        kit::write_page(mode, page, clear);
        kn::sprite_prepare(e);
        kn::blit_record(e);
        const kit::PixelMap layer = kit::read_page(mode, page);
        for (size_t i = 0; i < want.px.size(); ++i)
            if (layer.px[i] != clear.px[i]) {
                want.px[i] = layer.px[i];
                colours.insert(layer.px[i]);
            }
    }
    // The scenery, the world object, the temporary object and the far object can be seen; the
    // boat (entry 0) and the thinned far object's twin colour are not drawn.
    const uint8_t mask = kit::colour_mask(mode);
    for (uint8_t type : {kit::SCENE_SCENERY[0].kind, kit::SCENE_WORLD.type, kit::SCENE_TEMPORARY.type,
                         kit::SCENE_FAR.type})
        EXPECT_TRUE(colours.count(kit::scene_colour(type) & mask)) << "type " << int(type);
    EXPECT_FALSE(colours.count(kit::scene_colour(kit::SCENE_BOAT.type) & mask));

    kit::write_page(mode, page, clear);
    kn::object_merge();
    EXPECT_EQ(kit::map_diff(kit::read_page(mode, page), want), "");
}

INSTANTIATE_TEST_SUITE_P(Cards, VisibleSceneDraw, ::testing::Values(19, 13));

TEST(VisibleScene, TheObjectFrameDrawsTheSceneOnPageOne) {
    const kit::GfxPages pages = kit::plant_scene(19);
    const kit::PixelMap before = kit::read_page(19, pages.seg[1]);
    kn::object_frame();
    EXPECT_EQ(kn::ds_view_rebuild.get(), 0);
    EXPECT_NE(kit::read_page(19, pages.seg[1]), before);
}

}  // namespace
