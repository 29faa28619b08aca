// The sprite cache: slots by size class, invalidation, scale step and rotation, and the scaler's
// records, checked against hand-worked records of small synthetic definitions.
#include <cstring>

#include "graphics/sprites.h"
#include "kit/kit.h"
#include "kit/sprites.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

using kit::Bytes;

class SpriteCache : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        kit::plant_sprite_slots();
        kit::plant_arctangent();
        detail_limit(255);
    }
    static void detail_limit(uint8_t limit) {
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_detail.off + 1), limit);
    }
    static void chase_view(bool on) { kn::ds_chase_on.set(on ? 1 : 0); }
    // Builds the type into the slot at this scale step and view angle.
    static void build(uint8_t slot, uint8_t type, uint8_t step, uint8_t angle = 0xFE, uint8_t mag = 0) {
        kn::ds_sprite_slot.set(slot);
        kn::ds_sprite_type.set(type);
        kn::ds_sprite_step.set(step);
        kn::ds_sprite_angle.set(angle);  // FEh: rotation index 0
        kn::ds_sprite_mag.set(mag);
        kn::sprite_cache_build();
    }
    static Bytes record_rows(uint8_t slot, size_t count) {
        const Bytes all = kit::read_sprite_record(slot, 32 + count);
        return Bytes(all.begin() + 32, all.end());
    }
    static Bytes counts(uint8_t slot, size_t count) {
        const Bytes all = kit::read_sprite_record(slot, 8 + count);
        return Bytes(all.begin() + 8, all.end());
    }
};

// ---- Patterns and magnification.

TEST_F(SpriteCache, ScaleStepPicksThePatternRecordAndMagnification) {
    // Record r (at 1919:59AF + 10r) is tagged with r in every byte.
    for (int r = 0; r < 24; ++r)
        kit::plant_cs(0x1919, static_cast<uint16_t>(0x59AF + 10 * r),
                      Bytes(10, static_cast<uint8_t>(0x40 + r)));
    struct Case {
        uint8_t step, record, mag;
    } cases[] = {{23, 0, 0}, {0, 23, 0}, {24, 23, 1}, {48, 23, 2}, {47, 0, 1}, {30, 17, 1}, {64, 7, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step));
        kit::plant_ds(kn::ds_scale_patterns.off, Bytes(30, 0));
        kn::ds_sprite_mag.set(0);
        kn::ds_sprite_step.set(c.step);
        kn::sprite_scale_patterns();
        EXPECT_EQ(kn::ds_sprite_mag.get(), c.mag);
        // Four copies of the horizontal pattern at a 7-byte stride, then the vertical at D8A4.
        EXPECT_EQ(kit::read_ds(0xD889, 30), Bytes(30, static_cast<uint8_t>(0x40 + c.record)));
    }
}

TEST_F(SpriteCache, HorizontalCopiesThenTheVerticalPatternWrittenLast) {
    kit::plant_scale_record(23, {1, 2, 3, 4, 5, 6, 7}, {8, 9, 10});
    kn::ds_sprite_step.set(23);
    kn::sprite_scale_patterns();
    const Bytes h{1, 2, 3, 4, 5, 6, 7};
    Bytes want;
    for (int k = 0; k < 4; ++k) want.insert(want.end(), h.begin(), h.end());
    want[27] = 8;  // the fourth copy's last byte lies under the vertical pattern
    want.push_back(9);
    want.push_back(10);
    EXPECT_EQ(kit::read_ds(0xD889, 30), want);
}

// ---- Building records.

TEST_F(SpriteCache, OneToOneCopiesFlatRowsCentredInThePartWidth) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    world.define(5, {4, {kit::flat_row({1, 2, 3, 4}), kit::flat_row({5, 6}), kit::flat_row({7, 8, 9, 10})}});
    build(3, 5, 23);
    EXPECT_EQ(kit::read_sprite_record(3, 8), (Bytes{5, 23, 0, 4, 3, 0, 0, 0}));
    EXPECT_EQ(counts(3, 3), (Bytes{1, 1, 1}));
    EXPECT_EQ(record_rows(3, 12), (Bytes{1, 2, 3, 4, 0, 5, 6, 0, 7, 8, 9, 10}));
}

TEST_F(SpriteCache, AlternateBitsHalveAndMagnificationRepeats) {
    kit::plant_scale_records_halving();
    kit::SpriteWorld world;
    world.define(5, {4,
                     {kit::flat_row({1, 2, 3, 4}), kit::flat_row({5, 6, 7, 8}),
                      kit::flat_row({9, 10, 11, 12}), kit::flat_row({13, 14, 15, 16})}});
    // Magnification 0: every other row and every other pixel.
    build(3, 5, 23);
    EXPECT_EQ(kit::read_sprite_record(3, 5), (Bytes{5, 23, 0, 2, 2}));
    EXPECT_EQ(counts(3, 2), (Bytes{1, 1}));
    EXPECT_EQ(record_rows(3, 4), (Bytes{1, 3, 9, 11}));
    // Magnification 1 (step 24): every row, each pixel once plus once more on a set bit.
    build(4, 5, 24);
    EXPECT_EQ(kit::read_sprite_record(4, 5), (Bytes{5, 24, 0, 6, 6}));
    EXPECT_EQ(counts(4, 4), (Bytes{2, 1, 2, 1}));
    EXPECT_EQ(record_rows(4, 12), (Bytes{1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7, 8}));
}

TEST_F(SpriteCache, MagnificationTwoTriplesEveryPixelAndRow) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    world.define(6, {2, {kit::flat_row({1, 2}), kit::flat_row({3, 4})}});
    build(7, 6, 48);
    EXPECT_EQ(kit::read_sprite_record(7, 5), (Bytes{6, 48, 0, 6, 6}));
    EXPECT_EQ(counts(7, 2), (Bytes{3, 3}));
    EXPECT_EQ(record_rows(7, 12), (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
}

TEST_F(SpriteCache, TurnRowWindowAndPatternStartFollowTheRotation) {
    // Horizontal pattern 0Fh FFh ...: from bit 4 on every bit is set, bits 0-3 are clear.
    kit::plant_scale_record(23, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF});
    kit::SpriteWorld world;
    world.define(8, {8, {kit::turn_row(4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}});
    // Angle 62: rotation index 16; the window starts (4 x 16) >> 5 = 2 pixels in, the pattern at
    // bit (8 x 16) >> 5 = 4: padding 2, pixels 3-6, padding 2, all drawn once.
    build(3, 8, 23, 62);
    EXPECT_EQ(kit::sprite_record_byte(3, 2), 16);
    EXPECT_EQ(kit::sprite_record_byte(3, 3), 8);
    EXPECT_EQ(record_rows(3, 8), (Bytes{0, 0, 3, 4, 5, 6, 0, 0}));
    // Rotation 0: the pattern from bit 0 drops the padding and the first two pixels.
    build(4, 8, 23, 0xFE);
    EXPECT_EQ(kit::sprite_record_byte(4, 3), 4);
    EXPECT_EQ(record_rows(4, 4), (Bytes{3, 4, 0, 0}));
}

TEST_F(SpriteCache, ABoxDefinitionTakesItsSecondWidthFromTheTypesRecord) {
    // W = 4, K = 5, faces 3 and 2 at rotation 0: hidden 1 + 3 positions, g = 4, two on each side.
    kit::plant_scale_records_ones();
    kit::plant_box_patterns(Bytes(16, 0xFF));
    kit::SpriteWorld world;
    world.define(14, {4, {kit::box_row(3, 2, {1, 2, 3, 4, 5, 6, 7, 8})}}, 5);
    build(3, 14, 23);
    EXPECT_EQ(kit::read_sprite_record(3, 5), (Bytes{14, 23, 0, 9, 1}));
    EXPECT_EQ(record_rows(3, 9), (Bytes{0, 0, 1, 2, 3, 4, 5, 0, 0}));
}

TEST_F(SpriteCache, BoxRowsDrawTwoFacesWithTheirHiddenPositionsAsPadding) {
    // Faces in the source: w0 = 3 (a b c = 1 2 3), w1 = 2 (d e = 4 5), then 6 7 8, 9 10, ...
    kit::plant_ds(0x1000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    struct Case {
        const char* what;
        uint8_t w0, w1, full0, full1, rotation, m;
        uint8_t pattern1, pattern2;
        Bytes want;
    } cases[] = {
        // q = 1: faces 0, 1 against (W, K); hidden 1 + 2 positions give g = 3: 1 left, 1 right.
        {"faces 0 and 1", 3, 2, 4, 4, 0, 0, 0xFF, 0xFF, {0, 1, 2, 3, 4, 5, 0}},
        // A clear face bit drops a pixel (b), the horizontal pattern still advancing.
        {"foreshortened face", 3, 2, 4, 4, 0, 0, 0xDF, 0xFF, {0, 1, 3, 4, 5, 0}},
        // Hidden positions whose face bit is clear add nothing: g = 1 is one pixel, on the left.
        {"g of one", 3, 2, 4, 4, 0, 0, 0xFF, 0xCF, {0, 1, 2, 3, 4, 5}},
        // q = 16: faces 1, 2 as (w1, w0) against (K, W); face 1 starts after face 0's 3 pixels.
        {"faces 1 and 2", 3, 2, 4, 5, 15, 0, 0xFF, 0xFF, {0, 0, 4, 5, 6, 7, 8, 0, 0}},
        // q = 48: faces 3, 4 as (w1, w0); faces 0-2 hold 3 + 2 + 3 pixels.
        {"faces 3 and 4", 3, 2, 4, 4, 47, 0, 0xFF, 0xFF, {0, 9, 10, 11, 12, 13, 0}},
        // Magnification 1: hidden positions count 2 each (g = 6), drawn pixels twice.
        {"magnified", 3, 2, 4, 4, 0, 1, 0xFF, 0xFF, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::plant_ds(kn::ds_scale_patterns.off, Bytes(30, 0xFF));
        Bytes box(16, 0);
        const uint8_t q = static_cast<uint8_t>(c.rotation + 1);
        box[q & 0x0E] = c.pattern1;
        box[(q & 0x0E) + 1] = c.pattern2;
        kit::plant_box_patterns(box);
        std::memset(kn::mem + kn::linear(0x6000, 0), 0xEE, 64);
        const uint16_t end =
            kn::sprite_row_box_mag(0x6000, 0x1000, c.w0, c.w1, c.full0, c.full1, c.rotation, 0, c.m);
        ASSERT_EQ(end, c.want.size());
        EXPECT_EQ(Bytes(kn::mem + kn::linear(0x6000, 0), kn::mem + kn::linear(0x6000, end)), c.want);
        EXPECT_EQ(kn::mem[kn::linear(0x6000, end)], 0xEE);
    }
}

TEST_F(SpriteCache, BoxPatternsTurnInPlaceFromRowToRow) {
    // Face pattern 80h: only its first read is set. After a row of one hidden and one drawn
    // position for face 0 the byte has turned by two.
    kit::plant_ds(0x1000, {1, 2, 3, 4});
    kit::plant_ds(kn::ds_scale_patterns.off, Bytes(30, 0xFF));
    kit::plant_box_patterns({0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    kn::sprite_row_box_mag(0x6000, 0x1000, 1, 0, 2, 0, 0, 0, 0);
    EXPECT_EQ(kn::ds_box_patterns.byte(0), 0x02);
}

TEST_F(SpriteCache, PartTwoFollowsPartOneWithItsOffsetValue) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    world.define_part2(1, {2, {kit::flat_row({7, 8}), kit::flat_row({9, 10})}}, 1);
    world.define(9, {3, {kit::flat_row({1, 2, 3})}}, 0, 1);
    world.define(10, {3, {kit::flat_row({4, 5, 6})}}, 0, 0);
    build(20, 9, 23);
    // Offset value (1 x 256) / 2 = 128.
    EXPECT_EQ(kit::read_sprite_record(20, 8), (Bytes{9, 23, 0, 3, 1, 2, 2, 128}));
    EXPECT_EQ(counts(20, 3), (Bytes{1, 1, 1}));
    EXPECT_EQ(record_rows(20, 7), (Bytes{1, 2, 3, 7, 8, 9, 10}));
    // Index 0 names the table's empty record 0: no part 2.
    std::memset(kn::mem + kn::linear(kit::sprite_slot_segment(21), kit::sprite_slot_offset(21)), 0x55, 8);
    build(21, 10, 23);
    EXPECT_EQ(kit::read_sprite_record(21, 7), (Bytes{10, 23, 0, 3, 1, 0, 0}));
}

using SpriteCacheDeathTest = SpriteCache;
TEST_F(SpriteCacheDeathTest, PartTwoOffsetNotBelowItsWidthIsADivideError) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    world.define_part2(1, {2, {kit::flat_row({7, 8})}}, 2);
    world.define(9, {3, {kit::flat_row({1, 2, 3})}}, 0, 1);
    EXPECT_FATAL(build(20, 9, 23), "run-time error R6003");
}

TEST_F(SpriteCache, AnUnchangedKeyRewritesNothingButTypeTwentyThreeIsRebuilt) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    world.define(5, {2, {kit::flat_row({1, 2})}});
    world.define(23, {2, {kit::flat_row({3, 4})}});
    for (uint8_t type : {uint8_t{5}, uint8_t{23}}) {
        SCOPED_TRACE(int(type));
        build(30, type, 23);
        // Everything after the key and the patterns are scribbled over; the same key again.
        const uint32_t rec = kn::linear(kit::sprite_slot_segment(30), kit::sprite_slot_offset(30));
        std::memset(kn::mem + rec + 3, 0xEE, 40);
        kit::plant_ds(kn::ds_scale_patterns.off, Bytes(30, 0x11));
        build(30, type, 23);
        if (type == 5) {
            Bytes want{5, 23, 0};
            want.resize(43, 0xEE);
            EXPECT_EQ(kit::read_sprite_record(30, 43), want);
            EXPECT_EQ(kit::read_ds(kn::ds_scale_patterns.off, 30), Bytes(30, 0x11));
        } else {
            EXPECT_EQ(kit::read_sprite_record(30, 5), (Bytes{23, 23, 0, 2, 1}));
            EXPECT_EQ(record_rows(30, 2), (Bytes{3, 4}));
        }
    }
}

TEST_F(SpriteCache, SpinningTypesAndEvenStepTypes) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    for (uint8_t t : {48, 49, 57, 58, 59, 60}) world.define(t, {1, {kit::flat_row({1})}});
    struct Case {
        uint8_t type;
        uint16_t steps;
        uint8_t step_in, rotation, step_out;
    } cases[] = {
        // Angle 0; type 48 adds 2 x the counter, type 49 the counter.
        {48, 0, 23, 0, 23}, {48, 1, 23, 1, 23}, {48, 2, 23, 1, 23}, {48, 3, 23, 2, 23},
        {49, 1, 23, 0, 23}, {49, 2, 23, 1, 23}, {49, 6, 23, 2, 23}, {49, 0x101, 23, 0, 23},
        {57, 5, 23, 0, 22}, {59, 0, 31, 0, 30}, {58, 0, 20, 0, 20}, {60, 0, 23, 0, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " steps " << c.steps);
        kn::ds_step_counter.set(c.steps);
        build(40, c.type, c.step_in, 0);
        EXPECT_EQ(kit::sprite_record_byte(40, 2), c.rotation);
        EXPECT_EQ(kit::sprite_record_byte(40, 1), c.step_out);
    }
}

TEST_F(SpriteCache, RepeatCountsStopAtTwentyFourAndRowsAtTheSlotEnd) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    kit::SpritePart narrow{2, {}};
    kit::SpritePart wide{8, {}};
    for (int r = 0; r < 40; ++r) {
        narrow.rows.push_back(kit::flat_row({static_cast<uint8_t>(r + 1), static_cast<uint8_t>(r + 100)}));
        wide.rows.push_back(kit::flat_row(Bytes(8, static_cast<uint8_t>(r + 1))));
    }
    world.define(11, narrow);
    world.define(12, wide);
    const uint32_t next = kn::linear(kit::sprite_slot_segment(51), kit::sprite_slot_offset(51));
    uint8_t* const slot50 = kn::mem + kn::linear(kit::sprite_slot_segment(50), kit::sprite_slot_offset(50));

    // 40 rows at magnification 1, 4 bytes each: 24 counts of 2, then the part stops.
    std::memset(slot50, 0xEE, 2 * 352);
    build(50, 11, 24);
    EXPECT_EQ(kit::read_sprite_record(50, 5), (Bytes{11, 24, 0, 4, 48}));
    EXPECT_EQ(counts(50, 24), Bytes(24, 2));
    const Bytes rows = record_rows(50, 24 * 4 + 1);
    EXPECT_EQ(rows[23 * 4], 24);
    EXPECT_EQ(rows[24 * 4], 0xEE);

    // Rows of 16 bytes: 20 fit the slot's 320 bytes of rows; the 21st would pass its end.
    std::memset(slot50, 0xEE, 2 * 352);
    build(50, 12, 24);
    EXPECT_EQ(kit::read_sprite_record(50, 5), (Bytes{12, 24, 0, 16, 40}));
    EXPECT_EQ(record_rows(50, 320)[319], 20);
    EXPECT_EQ(slot50[28], 0xEE);
    EXPECT_EQ(Bytes(kn::mem + next, kn::mem + next + 352), Bytes(352, 0xEE));
}

TEST_F(SpriteCache, RowsWiderThan255BytesStopAtTheSlotEnd) {
    // Flat rows of 62 pixels centred in a wide part, every position written m + 1 times: a stored
    // row of more than 255 bytes. The first fits the slot's 320 bytes of rows, a second would not.
    kit::plant_scale_records_ones();
    const struct {
        uint8_t step, part_width, repeats;
        int pad;  // padding positions on either side
    } cases[] = {
        {24, 130, 2, 34},  // 130 positions x 2 = 260 bytes
        {48, 86, 3, 12},   // 86 positions x 3 = 258 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step));
        kit::SpriteWorld world;
        kit::SpritePart part{c.part_width, {}};
        Bytes pixels;
        for (int i = 0; i < 62; ++i) pixels.push_back(static_cast<uint8_t>(i + 1));
        for (int r = 0; r < 4; ++r) part.rows.push_back(kit::flat_row(pixels));
        world.define(14, part);
        uint8_t* const slot50 = kn::mem + kn::linear(kit::sprite_slot_segment(50), kit::sprite_slot_offset(50));
        std::memset(slot50, 0xEE, 2 * 352);
        build(50, 14, c.step);

        const int row_bytes = c.part_width * c.repeats;
        EXPECT_EQ(kit::sprite_record_byte(50, 4), c.repeats);  // one row displayed `repeats` times
        EXPECT_EQ(counts(50, 2), (Bytes{c.repeats, 0xEE}));
        Bytes row(static_cast<size_t>(c.pad * c.repeats), 0);
        for (uint8_t p : pixels) row.insert(row.end(), c.repeats, p);
        row.insert(row.end(), static_cast<size_t>(c.pad * c.repeats), 0);
        ASSERT_EQ(row.size(), static_cast<size_t>(row_bytes));
        EXPECT_EQ(record_rows(50, row.size()), row);
        // Nothing past the stored row: the rest of the slot and the next slot keep their bytes.
        EXPECT_EQ(Bytes(slot50 + 32 + row_bytes, slot50 + 2 * 352), Bytes(2 * 352 - 32 - row_bytes, 0xEE));
    }
}

TEST_F(SpriteCache, MagnificationZeroSkipsRowsOnClearVerticalBits) {
    // The vertical pattern is read from bit 7 of its last byte down: AAh there stores rows 0, 2, 4
    // and 6 of 10, the zero bits after them none.
    kit::plant_scale_record(23, Bytes(7, 0xFF), {0x00, 0x00, 0xAA});
    kit::SpriteWorld world;
    kit::SpritePart part{1, {}};
    for (int r = 0; r < 10; ++r) part.rows.push_back(kit::flat_row({static_cast<uint8_t>(r + 1)}));
    world.define(13, part);
    build(60, 13, 23);
    EXPECT_EQ(kit::read_sprite_record(60, 5), (Bytes{13, 23, 0, 1, 4}));
    EXPECT_EQ(record_rows(60, 4), (Bytes{1, 3, 5, 7}));
}

TEST_F(SpriteCache, TheSceneCaptureRedirectsTheBuildToVideoMemory) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    world.define(5, {2, {kit::flat_row({1, 2}), kit::flat_row({3, 4})}});
    const uint32_t usual = kn::linear(kit::sprite_slot_segment(184), kit::sprite_slot_offset(184));
    std::memset(kn::mem + usual, 0x77, 40);
    kit::plant_cs(0x1919, 0x59AB, {0x00, 0x00, 0x00, 0xF0});
    kn::ds_sprite_seg_high.set(0xA000);
    build(184, 5, 23);
    EXPECT_EQ(Bytes(kn::mem + 0xA0000, kn::mem + 0xA0000 + 9), (Bytes{5, 23, 0, 2, 2, 0, 0, 0, 1}));
    EXPECT_EQ(Bytes(kn::mem + 0xA0000 + 32, kn::mem + 0xA0000 + 36), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Bytes(kn::mem + usual, kn::mem + usual + 40), Bytes(40, 0x77));
}

// ---- View angle and scale step.

// The scale step from table entry n: the arctangent directly (size below the distance, or equal
// at n = 255), or its complement to 64 (size above the distance).
uint8_t direct(int n) { return static_cast<uint8_t>(kit::arctangent_entry(n) * 32 >> 8); }
uint8_t complement(int n) { return static_cast<uint8_t>((0x4000 - 32 * kit::arctangent_entry(n)) >> 8); }

TEST_F(SpriteCache, ViewAngleAndScaleStep) {
    struct Case {
        const char* what;
        uint16_t object, type_word;
        uint8_t bearing, heading, kind;
        uint16_t distance;
        uint8_t angle, step;
    } cases[] = {
        // Size (kind AND FCh) x 8 = 512 against the distance: the arctangent in heading steps.
        // Index (smaller x 65,536 / larger) >> 8: 512 / 1024 gives 128, 16 / 512 gives 8.
        {"state 3", 40, 0x0305, 0x10, 0, 0x40, 1024, 0x70, direct(128)},
        {"state 7 wraps", 40, 0x0705, 0xF0, 0, 0x41, 512, 0xD0, direct(255)},
        {"near: complement", 41, 0x0105, 0x00, 0, 0x43, 256, 0x20, complement(128)},
        {"very near", 41, 0x0005, 0x00, 0, 0x40, 16, 0x00, complement(8)},
        {"the boat", 0, 0x0601, 0x05, 0x20, 0x40, 1024, 0xA5, direct(128)},
        {"no size at distance 0", 42, 0x0005, 0x00, 0, 0x03, 0, 0x00, direct(255)},
        {"type 57 does not turn", 43, 0x0239, 0x10, 0, 0x40, 1024, 0x00, direct(128)},
        {"type 63 does not turn", 43, 0x023F, 0x10, 0, 0x40, 1024, 0x00, direct(128)},
        {"type 62 turns", 43, 0x023E, 0x10, 0, 0x40, 1024, 0x50, direct(128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::plant_visible_entry(7, {.object = c.object, .bearing = c.bearing});
        kit::plant_object_type(c.object, c.type_word);
        kn::ds_wr8(kn::ds_heading.off, c.heading);
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_sprite_kinds.off + (c.type_word & 0xFF)), c.kind);
        kn::ds_sprite_mag.set(2);
        EXPECT_EQ(kn::sprite_view_angle(7, c.distance), c.step);
        EXPECT_EQ(kn::ds_sprite_step.get(), c.step);
        EXPECT_EQ(kn::ds_sprite_angle.get(), c.angle);
        EXPECT_EQ(kn::ds_sprite_type.get(), c.type_word & 0xFF);
        EXPECT_EQ(kn::ds_sprite_mag.get(), 0);
    }
}

TEST_F(SpriteCache, PrepareRecordsTheScaleAndBuildsTheEntrysSlot) {
    kit::plant_scale_records_ones();
    kit::SpriteWorld world;
    world.define(5, {1, {kit::flat_row({9})}}, 0, 0, 0x40);
    kit::plant_visible_entry(12, {.object = 50, .distance = 512, .bearing = 0, .slot = 33});
    kit::plant_object_type(50, 0x0005);
    kn::sprite_prepare(12);
    const uint8_t step = static_cast<uint8_t>(kit::arctangent_entry(255) >> 3);
    EXPECT_EQ(kn::ds_visible_scale.byte(12), step);
    EXPECT_EQ(kn::ds_sprite_slot.get(), 33);
    // Step 31: magnification 1, each pixel and row twice.
    EXPECT_EQ(kit::read_sprite_record(33, 5), (Bytes{5, step, 0, 2, 2}));
}

// ---- Level of detail.

class SpriteLod : public SpriteCache {
protected:
    void SetUp() override {
        SpriteCache::SetUp();
        chase_view(false);
        for (uint8_t t = 1; t < 8; ++t)
            kn::ds_wr8(static_cast<uint16_t>(kn::ds_sprite_kinds.off + t), t == 1 ? 0x40 : 0x40 | (t & 3));
    }
    // Entry e: object, type (kind's low bits: type AND 3 for types 2-7, 0 for type 1), distance.
    static void entry(int e, uint16_t object, uint8_t type, uint16_t distance, uint8_t slot = 0) {
        kit::plant_visible_entry(e, {.object = object, .distance = distance, .slot = slot});
        kit::plant_object_type(object, type);
    }
    static uint8_t slot_of(int e) { return kn::ds_visible_sprite_slot.byte(static_cast<uint16_t>(e)); }
    static bool used(int slot) {
        return kn::ds_slot_bitmap.byte(static_cast<uint16_t>((slot - 1) >> 3)) & (1 << ((slot - 1) & 7));
    }
};

TEST_F(SpriteLod, ClassesByDistanceAndKind) {
    struct Case {
        const char* what;
        uint8_t type;
        uint16_t distance;
        uint8_t detail_limit;
        uint8_t slot;
    } cases[] = {
        {"near, kind class 2", 2, 0x0500, 255, 93 + 60},
        {"near, kind class 1", 5, 0x0500, 255, 93},
        {"middle distance: class 1", 3, 0x0C00, 255, 93},
        {"far: class 0", 3, 0x0F00, 255, 1},
        {"kind class 0", 4, 0x0100, 255, 1},
        {"kind without classes", 1, 0x0100, 255, 1},
        {"distance 16: inside the viewer", 3, 16, 255, 0},
        {"distance 17", 3, 17, 255, 153},
        {"type 0", 0, 0x0500, 255, 0},
        {"low detail: beyond 22", 3, 0x1700, 22, 0},
        {"low detail: 22", 3, 0x16FF, 22, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::plant_sprite_slots();
        detail_limit(c.detail_limit);
        kn::ds_visible_count.set(2);
        entry(0, 0, 1, 0x0100);
        entry(1, 40, c.type, c.distance);
        kn::sprite_lod_update();
        EXPECT_EQ(slot_of(1), c.slot);
        if (c.slot) {
            EXPECT_TRUE(used(c.slot));
        }
        EXPECT_EQ(slot_of(0), 0);  // the boat's entry is left alone outside the chase view
        EXPECT_EQ(kn::ds_visible_first.get(), 1);
    }
}

TEST_F(SpriteLod, FarObjectsFromTheNearestFirstThenTheBoatAndTemporaries) {
    chase_view(true);  // entry 0 takes part
    kn::ds_visible_count.set(4);
    entry(0, 0, 4, 0x0300);
    entry(1, 40, 4, 0x0900);
    entry(2, 41, 4, 0x0500);
    entry(3, 5, 4, 0x0100);
    kn::sprite_lod_update();
    EXPECT_EQ(kn::ds_visible_first.get(), 0);
    EXPECT_EQ(slot_of(2), 1);
    EXPECT_EQ(slot_of(1), 2);
    EXPECT_EQ(slot_of(3), 3);
    EXPECT_EQ(slot_of(0), 4);
}

TEST_F(SpriteLod, KeepsASlotOfItsClassAndTradesOneOfAnother) {
    kn::ds_visible_count.set(3);
    entry(1, 40, 4, 0x0900, 50);  // class 0, holds class-0 slot 50
    entry(2, 41, 2, 0x0300, 60);  // class 2, holds class-0 slot 60
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_slot_bitmap.off + 6), 0x02);  // slot 50
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_slot_bitmap.off + 7), 0x08);  // slot 60
    kn::sprite_lod_update();
    EXPECT_EQ(slot_of(1), 50);
    EXPECT_EQ(slot_of(2), 153);
    EXPECT_FALSE(used(60));
    EXPECT_TRUE(used(50));
    EXPECT_TRUE(used(153));
}

TEST_F(SpriteLod, ClassSearchesMoveOnPastFullBytesButNeverToSlot105) {
    kn::ds_visible_count.set(2);
    // Class 1's bits of byte 11 (slots 93-96) taken: the first clear bit of the next byte.
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_slot_bitmap.off + 11), 0xF0);
    entry(1, 40, 3, 0x0C00);
    kn::sprite_lod_update();
    EXPECT_EQ(slot_of(1), 97);

    // Class 0 with slots 1-104 taken: 105 is reserved, 106 follows.
    kit::plant_sprite_slots();
    for (int b = 0; b < 13; ++b) kn::ds_wr8(static_cast<uint16_t>(kn::ds_slot_bitmap.off + b), 0xFF);
    entry(1, 40, 4, 0x0900);
    kn::sprite_lod_update();
    EXPECT_EQ(slot_of(1), 106);
}

TEST_F(SpriteLod, NoFreeSlotLeavesTheEntryWithoutOne) {
    kn::ds_visible_count.set(2);
    for (int b = 0; b < 23; ++b) kn::ds_wr8(static_cast<uint16_t>(kn::ds_slot_bitmap.off + b), 0xFF);
    for (uint8_t type : {uint8_t{4}, uint8_t{2}}) {
        SCOPED_TRACE(int(type));
        entry(1, 40, type, 0x0500);
        const Bytes before = kit::read_ds(kn::ds_slot_bitmap.off, 24);
        kn::sprite_lod_update();
        EXPECT_EQ(slot_of(1), 0);
        EXPECT_EQ(kit::read_ds(kn::ds_slot_bitmap.off, 24), before);
    }
}

TEST_F(SpriteLod, InvalidationEmptiesEveryRecordAndFreesEverySlot) {
    for (int s = 1; s <= 184; ++s)
        kn::seg_wr8(kit::sprite_slot_segment(s), kit::sprite_slot_offset(s), static_cast<uint8_t>(s));
    kit::plant_ds(kn::ds_slot_bitmap.off, Bytes(24, 0x5A));
    kit::plant_ds(kn::ds_visible_sprite_slot.off, Bytes(182, 0x33));
    kn::ds_visible_previous.set(50);
    kn::sprite_cache_invalidate();
    for (int s = 1; s <= 184; ++s) {
        EXPECT_EQ(kit::sprite_record_byte(s, 0), 0) << "slot " << s;
        EXPECT_EQ(kit::sprite_record_byte(s, 1), 0) << "slot " << s;  // only the type byte was set
    }
    Bytes bitmap(24, 0);
    bitmap[13] = 0x01;  // slot 105
    EXPECT_EQ(kit::read_ds(kn::ds_slot_bitmap.off, 24), bitmap);
    EXPECT_EQ(kit::read_ds(kn::ds_visible_sprite_slot.off, 181), Bytes(181, 0));
    EXPECT_EQ(kn::ds_rd8(static_cast<uint16_t>(kn::ds_visible_sprite_slot.off + 181)), 0x33);
    EXPECT_EQ(kn::ds_visible_previous.get(), 0);
}

}  // namespace
