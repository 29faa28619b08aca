// Projection, depth order and the terrain frame: screen x, depth and row of projected vertices,
// the near-vertex watch and the shore test, the depth keys and the incremental sort with its stop
// rules, the horizon and water marks, and a shore contact's consequences, against hand-worked values.
#include <vector>

#include "graphics/terrain.h"
#include "kit/kit.h"
#include "kit/terrain.h"
#include "machine/addresses.h"

namespace {

constexpr uint16_t CAM = 0x8000;

class Projection : public ::testing::Test {
protected:
    void SetUp() override {
        kit::fresh_terrain();
        kn::ds_camera_x.set(CAM);
        kn::ds_camera_z.set(CAM);
        kn::ds_shore_near.set(0xFFFF);
        kn::ds_shore_near_2.set(0xFFFF);
    }
    // Vertex v at (dx, dz) from the camera, projected alone.
    static void project_at(uint16_t v, int dx, int dz, uint8_t height = 0) {
        kit::put_vertex(v, 1, height, static_cast<uint16_t>(CAM + dx), static_cast<uint16_t>(CAM + dz));
        kn::project(v, static_cast<uint16_t>(v + 1));
    }
};

TEST_F(Projection, VertexAtTheCameraIsOctantFourTheLastEntryAndNearest) {
    ASSERT_EQ(kit::arctangent_entry(255), 255);
    kn::ds_view_heading.set_word(0, 0x1234);
    project_at(7, 0, 0, 200);
    EXPECT_EQ(kn::ds_scratch_B7F5.get(), 4);
    EXPECT_EQ(kn::ds_atan_raw.get(), 255);
    EXPECT_EQ(kn::ds_vertex_depth.get(7), 255);
    // 255 x 32 = 1FE0h, negated E020h; E0h + 128 = 60h: 6020h less the view heading.
    EXPECT_EQ(kn::ds_vertex_screen_x.get(7), 0x6020 - 0x1234);
}

TEST_F(Projection, ScreenXIsTheBearingLessTheViewHeading) {
    kn::ds_view_heading.set_word(0, 0x4000);                // looking along +x
    const uint8_t t76 = kit::arctangent_entry(76);  // 300 / 1000: index 300 x 65536 / 1000 >> 8 = 76
    const struct {
        int dx, dz;
        uint16_t want;
    } cases[] = {
        {1000, 0, 0x4000},                             // +x: the window's middle
        {0, 1000, 0x0000},                             // +z: its left edge
        {-1000, 0, 0xC000},                            // -x: behind, bit 15 set
        {0, -1000, 0x8000},                            // -z: the right edge
        {1000, 1000, 0x2020},                          // the diagonal: 6020h - 4000h
        {300, 1000, static_cast<uint16_t>(t76 * 32)},  // octant 0, not mirrored: 4000h + t x 32 - 4000h
    };
    for (const auto& c : cases) {
        project_at(0, c.dx, c.dz);
        EXPECT_EQ(kn::ds_vertex_screen_x.get(0), c.want) << c.dx << "," << c.dz;
    }
}

TEST_F(Projection, DepthIsNearestWithinTheCosineBoundElseItsQuotient) {
    // Along +z the cosine word is sine word 127 (FFFAh: bound 127, half 32765); on the diagonal
    // sine word 64 (B504h: bound 90, half 23170).
    ASSERT_EQ(kit::sine_word(127), 0xFFFA);
    ASSERT_EQ(kit::sine_word(64), 0xB504);
    const struct {
        int dx, dz;
        uint8_t height;
        uint16_t depth;
    } cases[] = {
        {0, 127, 250, 255}, {0, 128, 0, 255},  // 32765 / 128 = 255 by the division
        {0, 129, 0, 253},   {0, 300, 0, 109},   {0, 30000, 0, 1},    {0, 32766, 0, 0}, {90, 90, 255, 255},
        {91, 91, 0, 254},   {-91, -91, 0, 254}, {1000, 1000, 0, 23}, {0, 0, 255, 255},
    };
    for (const auto& c : cases) {
        project_at(3, c.dx, c.dz, c.height);
        EXPECT_EQ(kn::ds_vertex_depth.get(3), c.depth) << c.dx << "," << c.dz;
    }
}

TEST_F(Projection, RowIsTheHorizonPlusTheDepthOverEightRaisedByTheHeight) {
    kn::ds_horizon.set(30);  // h - 1 once the sky is drawn: h = 31
    const struct {
        int dz;
        uint8_t height;
        uint16_t row;
    } cases[] = {
        {32766, 0, 95},   // depth 0: s = 512, row 64 + h
        {1000, 0, 99},    // depth 32: s = 544 -> 68
        {1000, 100, 86},  // s = 32 + 512 - 100 = 444 -> 55
        {10, 0, 126},     // depth 255: s = 767 -> 95
        {10, 255, 31},    // s = 255 + 512 - 2032 < 0 -> 0
    };
    for (const auto& c : cases) {
        project_at(5, 0, c.dz, c.height);
        EXPECT_EQ(kn::ds_vertex_screen_row.get(5), c.row) << c.dz << " height " << int{c.height};
    }
    // The row wraps in 8 bits before the 1 is added.
    kn::ds_horizon.set(200);
    project_at(5, 0, 10, 0);
    EXPECT_EQ(kn::ds_vertex_screen_row.get(5), ((95 + 200) & 0xFF) + 1);
}

TEST_F(Projection, NearVerticesAheadOrAsternAreRecorded) {
    // One vertex straight ahead along +z: its screen x high byte is 64 - the view angle, so
    // C = 64 - 20 - boat heading = 44 - heading.
    const struct {
        uint8_t heading;
        int8_t speed;
        bool recorded;
    } cases[] = {
        {44, 10, true},    // C = 0
        {213, 10, true},   // C = 87
        {212, 10, false},  // C = 88
        {44, -10, false},  // ahead while going astern
        {172, -10, true},  // C = 128
        {85, -10, true},   // C = 215
        {84, -10, false},  // C = 216
        {172, 10, false},  // astern while going ahead
        {173, 0, false},   // C = 127
    };
    for (const auto& c : cases) {
        kn::ds_view_heading.set_word(0, 0x0500);
        kn::ds_heading.set_byte(0, c.heading);
        kn::ds_speed.set(static_cast<uint8_t>(c.speed));
        kn::ds_shore_near.set(0xFFFF);
        project_at(9, 0, 50);
        EXPECT_EQ(kn::ds_shore_near.get(), c.recorded ? 18 : 0xFFFF) << int{c.heading} << " " << int{c.speed};
    }
}

TEST_F(Projection, NearVertexNeedsAZeroHeightHereOrNextAndTheLaterRecordReplacesTheSecond) {
    kn::ds_heading.set_byte(0, 44);
    kit::put_vertex(0, 1, 5, CAM, CAM + 40);   // heights 5 and 5 (its next): not at the waterline
    kit::put_vertex(1, 1, 5, CAM, CAM + 41);   // 5 and 5
    kit::put_vertex(2, 1, 5, CAM, CAM + 42);   // 5, the next 0: recorded first
    kit::put_vertex(3, 1, 0, CAM, CAM + 43);   // recorded second
    kit::put_vertex(4, 1, 0, CAM, CAM + 44);   // replaces the second
    kit::put_vertex(5, 1, 0, CAM, CAM + 400);  // depth below 255
    kit::put_vertex(6, 1, 0, CAM, CAM + 45);   // not projected
    kn::project(0, 6);
    EXPECT_EQ(kn::ds_shore_near.get(), 2 * 2);
    EXPECT_EQ(kn::ds_shore_near_2.get(), 2 * 4);
}

// ---- The shore test.

class Shore : public ::testing::Test {
protected:
    void SetUp() override {
        kit::fresh_terrain();
        // View angle 0, boat heading 0: r = -20, q(u) = high byte of u's screen x + 236.
        kn::ds_view_heading.set_word(0, 0);
        kn::ds_heading.set_byte(0, 0);
    }
    static void screen(uint16_t v, uint8_t high) {
        kn::ds_vertex_screen_x.set(v, static_cast<uint16_t>(high << 8 | 0x55));
    }
};

TEST_F(Shore, EdgeCrossingByTheRule) {
    const struct {
        uint8_t v_high, u_high;
        bool crosses;
    } cases[] = {
        {64, 10, true},    // P = 44, T = 44 <= P: crosses when q - 44 >= 149; q = 246
        {64, 100, false},  // q = 80: q - 44 = 36
        {64, 212, false},  // q = 192: q - 44 = 148
        {40, 100, true},   // P = 20 < T = 44: crosses when q - 44 < 149; q = 80
        {40, 10, false},   // q = 246: 202
        {220, 150, true},  // P = 200: q = 130 - 128 = 2, 2 - 44 = 214 >= 149 (T = 172 <= P)
        {220, 40, false},  // q = 20 - 128 = 148, 148 - 44 = 104
        {150, 40, true},   // P = 130 < T = 172: q = 148 -> 104 < 149
    };
    for (const auto& c : cases) {
        screen(20, c.v_high);
        screen(30, c.u_high);
        kn::ds_shore_contact.set(0);
        kn::shore_edge_test(40, 60);
        EXPECT_EQ(kn::ds_shore_contact.get(), c.crosses ? 1 : 0) << int{c.v_high} << " " << int{c.u_high};
    }
}

TEST_F(Shore, ContactTestTakesTheEdgesTheAttributesAllow) {
    // Vertex 10 at P = 44; one neighbour at a time crosses (high byte 10), the others not (100).
    const struct {
        const char* what;
        uint16_t crossing;
        uint8_t attr_8, attr_9, attr_10;
        uint8_t contact;
    } cases[] = {
        {"v-2 with a primitive of its own", 8, 5, 0, 1, 1},
        {"v-2 with bit 7 set is not taken", 8, 0x85, 0, 1, 0},
        {"v-2 without a primitive", 8, 0, 0, 1, 0},
        {"v-1 with any attribute", 9, 0, 0x80, 1, 1},
        {"v-1 without", 9, 0, 0, 1, 0},
        {"v+1 when v starts a primitive", 11, 0, 0, 0x81, 1},
        {"v+1 when it does not", 11, 0, 0, 0, 0},
        {"v+2 of a triangle", 12, 0, 0, 1, 1},
        {"v+2 not when v's bit 7 is set", 12, 0, 0, 0x81, 0},
    };
    for (const auto& c : cases) {
        for (uint16_t u = 8; u <= 12; ++u) screen(u, u == c.crossing ? 10 : 100);
        screen(10, 64);
        kn::ds_vertex_attr.set(8, c.attr_8);
        kn::ds_vertex_attr.set(9, c.attr_9);
        kn::ds_vertex_attr.set(10, c.attr_10);
        kn::ds_shore_contact.set(0);
        kn::ds_shore_attr.set(0xEE);
        kn::shore_contact_test(20);
        EXPECT_EQ(kn::ds_shore_contact.get(), c.contact) << c.what;
        EXPECT_EQ(kn::ds_shore_attr.get(), c.attr_10) << c.what;
    }
    // No near vertex: nothing at all.
    kn::ds_shore_attr.set(0xEE);
    kn::shore_contact_test(0xFFFF);
    EXPECT_EQ(kn::ds_shore_attr.get(), 0xEE);
}

// ---- Depth order.

class Order : public ::testing::Test {
protected:
    void SetUp() override {
        kit::fresh_terrain();
        kn::order_reset();
    }
    // Primitive k of the order: a line at vertex 10 k + 10 whose key is (key << 8).
    static void keys(const std::vector<uint8_t>& list) {
        for (size_t k = 0; k < list.size(); ++k) {
            const auto v = static_cast<uint16_t>(10 * k + 10);
            kn::ds_primitive_order.set(static_cast<uint16_t>(k), v);
            kn::ds_vertex_attr.set(v, 0x41);
            kn::ds_vertex_depth.set(v, list[k]);
            kn::ds_vertex_depth.set(static_cast<uint16_t>(v + 1), 0);
        }
        kit::set_vertex_counts(static_cast<uint16_t>(list.size()), 0);
    }
    static std::vector<uint8_t> sorted_keys() {
        std::vector<uint8_t> out;
        for (uint16_t k = 0; k < kn::ds_vertex_count.get(0); ++k) {
            out.push_back(static_cast<uint8_t>(kn::ds_primitive_keys.get(k) >> 8));
            // The order moved with its key.
            EXPECT_EQ(kn::ds_vertex_depth.get(kn::ds_primitive_order.get(k)), out.back());
        }
        return out;
    }
};

TEST_F(Order, ResetIsTheIdentity) {
    kn::ds_primitive_order.set(3, 99);
    kn::order_reset();
    for (uint16_t k = 0; k < 512; ++k) ASSERT_EQ(kn::ds_primitive_order.get(k), k);
}

TEST_F(Order, KeysOfTrianglesLinesAndEmptyVertices) {
    const auto depth = [](uint16_t v, uint8_t d) { kn::ds_vertex_depth.set(v, static_cast<uint16_t>(0x1200 | d)); };
    // A triangle at 0 (10, 200, 90); a line at 3 (10, 200); nothing at 6; a triangle at 9 whose
    // first corner is 8 (bit 7): 8, 10, 11 = (50, 60, 40), vertex 9 itself (250) not taken.
    kn::ds_vertex_attr.set(0, 1);
    depth(0, 10), depth(1, 200), depth(2, 90);
    kn::ds_vertex_attr.set(3, 0x41);
    depth(3, 10), depth(4, 200);
    kn::ds_vertex_attr.set(9, 0x81);
    depth(8, 50), depth(9, 250), depth(10, 60), depth(11, 40);
    kn::ds_vertex_attr.set(12, 0xC1);  // a line from 11 to 13
    depth(13, 45);
    kn::ds_primitive_order.set(0, 0);
    kn::ds_primitive_order.set(1, 3);
    kn::ds_primitive_order.set(2, 6);
    kn::ds_primitive_order.set(3, 9);
    kn::ds_primitive_order.set(4, 12);
    kit::set_vertex_counts(5, 0);
    kn::order_sort();
    // Sorted nearest first: 200/90, 200/10, 60/50, 45/40, then the empty one.
    const uint16_t want_keys[] = {200 * 256 + 90, 200 * 256 + 10, 60 * 256 + 50, 45 * 256 + 40, 0};
    const uint16_t want_order[] = {0, 3, 9, 12, 6};
    for (uint16_t k = 0; k < 5; ++k) {
        EXPECT_EQ(kn::ds_primitive_keys.get(k), want_keys[k]) << k;
        EXPECT_EQ(kn::ds_primitive_order.get(k), want_order[k]) << k;
    }
}

TEST_F(Order, IncrementalBubbleSortWithItsStopRules) {
    const struct {
        const char* what;
        std::vector<uint8_t> before, after;
    } cases[] = {
        {"already in order: one pass", {9, 7, 5, 5, 1}, {9, 7, 5, 5, 1}},
        {"smallest first sinks to the end", {1, 9, 8, 7, 6, 5}, {9, 8, 7, 6, 5, 1}},
        {"last swap at 2 ends it: entries 0 and 1 stay", {5, 3, 9}, {5, 9, 3}},
        {"last swap at 1 ends it", {1, 2, 0}, {2, 1, 0}},
        // Passes: 2 3 4 5 1 (last swap 4), 3 4 5 2 1 (3), 4 5 3 2 1 (2): stop.
        {"rising keys end half sorted", {1, 2, 3, 4, 5}, {4, 5, 3, 2, 1}},
        {"one", {7}, {7}},
    };
    for (const auto& c : cases) {
        keys(c.before);
        kn::order_sort();
        EXPECT_EQ(sorted_keys(), c.after) << c.what;
    }
}

TEST_F(Order, EmptyHalfASortsNothing) {
    kn::ds_primitive_keys.set(0, 0x1234);
    kit::set_vertex_counts(0, 5);
    kn::order_sort();
    EXPECT_EQ(kn::ds_primitive_keys.get(0), 0x1234);
}

TEST_F(Order, SaveViewNotesCameraAngleSubStepAndHorizon) {
    kn::ds_camera_x.set(0x1234);
    kn::ds_camera_z.set(0x5678);
    kn::ds_view_heading.set_word(0, 0x9ABC);
    kn::ds_view_substep.set(0x05);
    kn::ds_horizon.set(30);
    kn::terrain_save_view();
    EXPECT_EQ(kn::ds_view_saved_x.get(), 0x1234);
    EXPECT_EQ(kn::ds_view_saved_z.get(), 0x5678);
    EXPECT_EQ(kn::ds_view_saved_angle.get(), 0x9A05);
    EXPECT_EQ(kn::ds_view_saved_horizon.get(), 30);
}

// ---- The frame (through the sky and half-B bodies).

class TerrainFrame : public ::testing::Test {
protected:
    void SetUp() override {
        kit::fresh_terrain();
        kn::ds_video_mode.set(19);
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_page_segments.off + 2), 0x6000);
        kn::ds_detail.set_byte(0, 1);  // no water marks drawn
        kn::ds_pitch_row.set(76);
        kn::ds_view_pitch.set(128);
        kn::ds_view_heading.set_word(0, 0);
        kn::ds_heading.set_byte(0, 0);
        kn::ds_speed.set(50);
        kn::ds_station.set(2);
        kn::ds_theatre.set(0);
        kn::ds_mission.set(0);
        kn::ds_camera_x.set(CAM);
        kn::ds_camera_z.set(CAM);
        kn::ds_view_rebuild.set(1);
        // A vertex of colour 6 just ahead; its edge to the next runs off to the left across the
        // course (P = 44; the next's q = 246).
        kit::put_vertex(0, 6, 0, CAM, CAM + 50);
        kit::put_vertex(1, 0, 0, CAM - 2000, CAM + 500);
        kit::put_vertex(2, 0, 0, CAM - 2000, CAM + 600);
        kit::set_vertex_counts(3, 0);
    }
    // A frame after the camera moved one unit along +z (the vertex stays dead ahead).
    static void frame_moved() {
        kn::ds_camera_z.set(static_cast<uint16_t>(kn::ds_camera_z.get() + 1));
        kn::terrain_frame();
    }
};

TEST_F(TerrainFrame, HorizonFromPitchRowAndPitchHeldAt61) {
    const struct {
        uint8_t pitch_row, pitch, h;
    } cases[] = {{76, 128, 31}, {90, 128, 45}, {106, 128, 61}, {107, 128, 61},
                 {200, 0, 61},  {76, 0, 47},   {40, 128, 61}};  // 40 - 16 - 29 wraps to 251
    for (const auto& c : cases) {
        kn::ds_pitch_row.set(c.pitch_row);
        kn::ds_view_pitch.set(c.pitch);
        kn::ds_view_band_top.set(0);
        kn::terrain_setup();
        EXPECT_EQ(kn::ds_view_band_top.get(), c.h) << int{c.pitch_row} << " " << int{c.pitch};
        // The sky body leaves the horizon one less for the rest of the frame.
        EXPECT_EQ(kn::ds_horizon.get(), c.h - 1) << int{c.pitch_row} << " " << int{c.pitch};
    }
}

TEST_F(TerrainFrame, WaterMarksTurnWithTheViewAgeAndRenewFromTheSeed) {
    for (uint16_t j = 0; j < 32; ++j) {
        kn::ds_water_mark_pos.set(j, static_cast<uint8_t>(j));
        kn::ds_water_mark_age.set(j, static_cast<uint8_t>(j < 3 ? 30 : 4));
    }
    kn::ds_water_mark_age.set(31, 31);
    kn::ds_water_mark_angle.set(10);
    kn::ds_view_heading.set_word(0, 0x0700);  // angle 7: the marks move by (10 - 7) x 2 = 6
    kn::ds_random_seed.set(0x1234ABCD);
    kn::terrain_setup();
    EXPECT_EQ(kn::ds_water_mark_angle.get(), 7);
    // From 31 down: marks 31, 2, 1, 0 expire, taking CDh, ABh, CDh, ABh.
    const struct {
        uint16_t j;
        uint8_t pos, age;
    } want[] = {{31, 0xCD, 0}, {30, 36, 6}, {3, 9, 6}, {2, 0xAB, 0}, {1, 0xCD, 0}, {0, 0xAB, 0}};
    for (const auto& w : want) {
        EXPECT_EQ(kn::ds_water_mark_pos.get(w.j), w.pos) << w.j;
        EXPECT_EQ(kn::ds_water_mark_age.get(w.j), w.age) << w.j;
    }
    // The next frame starts again with the low byte.
    kn::ds_water_mark_age.set(5, 30);
    kn::terrain_setup();
    EXPECT_EQ(kn::ds_water_mark_pos.get(5), 0xCD);
}

TEST_F(TerrainFrame, ShoreContactReversesTheBoatOnceAndNeverInTheChaseView) {
    kn::terrain_frame();
    EXPECT_EQ(kn::ds_shore_near.get(), 0);
    EXPECT_EQ(kn::ds_shore_contact.get(), 1);
    EXPECT_EQ(kn::ds_shore_attr.get(), 6);
    EXPECT_EQ(kn::ds_speed.get(), 240);  // going ahead: back at -16
    // The contact goes on: no second bounce.
    kn::ds_speed.set(50);
    frame_moved();
    EXPECT_EQ(kn::ds_shore_contact_last.get(), 1);
    EXPECT_EQ(kn::ds_shore_contact.get(), 1);
    EXPECT_EQ(kn::ds_speed.get(), 50);
    // Clear of the shore, then on it again going astern: it bounces ahead.
    kit::put_vertex(0, 6, 0, CAM, CAM + 900);
    frame_moved();
    EXPECT_EQ(kn::ds_shore_contact.get(), 0);
    kit::put_vertex(0, 6, 0, CAM, CAM + 50);
    kn::ds_speed.set(static_cast<uint8_t>(-30));
    kn::ds_heading.set_byte(0, 128);  // astern is now ahead of the vertex: C = 44 - 128 = 172
    frame_moved();
    EXPECT_EQ(kn::ds_shore_contact.get(), 1);
    EXPECT_EQ(kn::ds_speed.get(), 16);
    // In the chase view nothing is tested.
    SetUp();
    kn::ds_chase_on.set(1);
    kn::terrain_frame();
    EXPECT_EQ(kn::ds_shore_contact.get(), 0);
    EXPECT_EQ(kn::ds_speed.get(), 50);
}

TEST_F(TerrainFrame, ContactAtThePilotStationInPracticeOnColourSixCrashes) {
    kn::ds_station.set(1);
    kn::ds_theatre.set(3);
    kn::ds_mission.set(5);
    kn::ds_random_seed.set(0);  // the lamp's one chance in 8 would be taken
    kn::ds_lamps.set_byte(14, 0);
    kn::terrain_frame();
    EXPECT_EQ(kn::ds_crashed.get(), 1);
    EXPECT_EQ(kn::ds_speed.get(), 240);
    EXPECT_EQ(kn::ds_lamps.byte(14), 0);
}

TEST_F(TerrainFrame, ContactWithoutTheChanceOrOnOtherColoursLeavesTheLamps) {
    const struct {
        const char* what;
        uint32_t seed;
        uint16_t mission;
        uint8_t attr;
        uint16_t station, theatre;
    } cases[] = {
        {"random bits miss", 0x00000002, 2, 6, 2, 0},
        {"first missions", 0x00000000, 1, 6, 2, 0},
        {"another colour", 0x00000000, 2, 5, 2, 0},
        {"pilot station in practice, colour 14, bits miss", 0x00000008, 2, 14, 1, 3},
        {"colour 6 at a gun in practice, bits miss", 0x00000004, 2, 6, 2, 3},
    };
    for (const auto& c : cases) {
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_theatre.set(c.theatre);
        kn::ds_random_seed.set(c.seed);
        kn::ds_mission.set(c.mission);
        kn::ds_vertex_attr.set(0, c.attr);
        for (uint16_t i = 8; i < 16; ++i) kn::ds_lamps.set_byte(i, 3);
        kn::terrain_frame();
        EXPECT_EQ(kn::ds_speed.get(), 240) << c.what;
        EXPECT_EQ(kn::ds_crashed.get(), 0) << c.what;
        for (uint16_t i = 8; i < 16; ++i) EXPECT_EQ(kn::ds_lamps.byte(i), 3) << c.what;
    }
}

TEST_F(TerrainFrame, ContactMayDamageALampAndTellTheCrew) {
    const struct {
        uint8_t seed, attr;
        uint16_t lamp;
        uint8_t before, after;
    } cases[] = {
        {0x00, 6, 14, 3, 1},        // colour 6: lamp DS:D510; state 3 -> 1
        {0x01, 14, 9, 0, 2},        // colour 14, seed bit 0: hull lamp DS:D50B; -> 2
        {0xF0, 14, 8, 0x82, 0x82},  // already knocked out: left as it is
    };
    for (const auto& c : cases) {
        SetUp();
        kn::ds_random_seed.set(c.seed);
        kn::ds_mission.set(2);
        kn::ds_vertex_attr.set(0, c.attr);
        kn::ds_lamps.set_byte(c.lamp, c.before);
        kn::terrain_frame();
        EXPECT_EQ(kn::ds_lamps.byte(c.lamp), c.after) << int{c.seed};
    }
}

TEST_F(TerrainFrame, ProjectsOnlyWhenTheViewChangedAndRestartsTheOrderAfterAReload) {
    kn::ds_primitive_order.set(0, 2);
    kn::terrain_frame();
    EXPECT_EQ(kn::ds_primitive_order.get(2), 2);  // reset after the reload, then sorted
    EXPECT_EQ(kn::ds_view_saved_x.get(), CAM);
    // The same view again: the projection keeps its old values.
    kn::ds_view_rebuild.set(0);
    kn::ds_vertex_screen_x.set(0, 0x1111);
    kn::ds_primitive_order.set(1, 2);  // two empty vertices: equal keys, left in their places
    kn::ds_primitive_order.set(2, 1);
    kn::terrain_frame();
    EXPECT_EQ(kn::ds_vertex_screen_x.get(0), 0x1111);
    EXPECT_EQ(kn::ds_primitive_order.get(1), 2);  // kept, not reset
    // A new sub-step is a new view.
    kn::ds_view_substep.set(1);
    kn::terrain_frame();
    EXPECT_NE(kn::ds_vertex_screen_x.get(0), 0x1111);
}

}  // namespace
