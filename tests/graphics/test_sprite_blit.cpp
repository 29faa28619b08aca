// Sprite placement and blitting on every card: cached records planted by hand are drawn into page 1
// and the page, read back, is compared with a model that stamps the expected rows and columns.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/sprites.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/sprites.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

using kit::Bytes;

const int MODES[] = {19, 13, 4, 9};
constexpr uint8_t SLOT = 12;
constexpr uint16_t ENTRY = 9;

// A stored part: its width, repeat counts and rows.
struct Part {
    uint8_t width = 0;
    Bytes counts;
    std::vector<Bytes> rows;
    uint8_t displayed() const {
        int n = 0;
        for (uint8_t c : counts) n += c;
        return static_cast<uint8_t>(n);
    }
};

// Rows with every fifth pixel transparent and recognisable values elsewhere.
Part part(uint8_t width, const Bytes& counts, int seed) {
    Part p{width, counts, {}};
    for (size_t r = 0; r < counts.size(); ++r) {
        Bytes row(width);
        for (int i = 0; i < width; ++i)
            row[i] = i % 5 == 4 ? 0 : static_cast<uint8_t>((seed + r * 37 + i * 3) % 250 + 1);
        p.rows.push_back(row);
    }
    return p;
}

void plant_record(const Part& p1, const Part& p2 = {}, uint8_t value = 0, uint8_t type = 5) {
    Bytes rec{type, 23, 0, p1.width, p1.displayed(), p2.width, p2.displayed(), value};
    Bytes counts = p1.counts;
    counts.insert(counts.end(), p2.counts.begin(), p2.counts.end());
    counts.resize(24, 0);
    rec.insert(rec.end(), counts.begin(), counts.end());
    for (const Bytes& r : p1.rows) rec.insert(rec.end(), r.begin(), r.end());
    for (const Bytes& r : p2.rows) rec.insert(rec.end(), r.begin(), r.end());
    kit::plant_far(kn::FarPtr(kit::sprite_slot_segment(SLOT), kit::sprite_slot_offset(SLOT)), rec);
    kn::ds_sprite_slot.set(SLOT);
    kn::ds_sprite_type.set(type);
}

// Stamps a part's displayed rows, after `skip` of them, from page row `y` and column `x`, each row
// `drawn` pixels from source pixel `cut`; colour 0 stays transparent.
void stamp(kit::PixelMap& map, int mode, const Part& p, int skip, int y, int x, int cut, int drawn) {
    std::vector<int> shown;
    for (size_t r = 0; r < p.counts.size(); ++r)
        for (int k = 0; k < p.counts[r]; ++k) shown.push_back(static_cast<int>(r));
    for (size_t k = static_cast<size_t>(skip); k < shown.size() && y < 128; ++k, ++y)
        for (int i = 0; i < drawn; ++i) {
            const uint8_t v = p.rows[static_cast<size_t>(shown[k])][static_cast<size_t>(cut + i)];
            if (v != 0) map.at(x + i, y) = static_cast<uint8_t>(v & kit::colour_mask(mode));
        }
}

class SpriteBlit : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        mode_ = GetParam();
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        pages_ = kit::plant_gfx_mode(mode_);
        kit::plant_sprite_slots();
        kit::plant_cga_pixel_tables();
        // Pitch row 76 and a level pitch: the base row is 76 + 16 - 44 = 48.
        view(76, 0x80);
        kn::ds_view_band_top.set(63);
        background_ = kit::pattern_map(
            mode_, [](int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + 0x21); });
        kit::write_page(mode_, pages_.seg[1], background_);
    }
    static void view(uint8_t pitch_row, uint8_t pitch) {
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_view_heading.off + 3), pitch_row);
        kn::ds_view_pitch.set(pitch);
    }
    static void entry(uint8_t column, uint8_t sector, uint8_t depth) {
        kit::plant_visible_entry(ENTRY, {.column = column, .sector = sector, .depth = depth, .slot = SLOT});
    }
    void expect_page(const kit::PixelMap& want) {
        EXPECT_EQ(kit::map_diff(kit::read_page(mode_, pages_.seg[1]), want), "");
    }

    int mode_ = 0;
    kit::GfxPages pages_;
    kit::PixelMap background_;
};

TEST_P(SpriteBlit, LeftEdgeCutsThePixelsLeftOfTheWindow) {
    // Column 12, width 20: g = 12 - 5 + 8 = 15; cut 40 - 30 = 10, the rest from page column 40.
    const Part p = part(20, {1, 2, 1}, 3);
    plant_record(p);
    entry(12, 0, 0x80);
    kn::blit_record(ENTRY);
    // Top 48 + 16 - 4 = 60: page row 108.
    kit::PixelMap want = background_;
    stamp(want, mode_, p, 0, 108, 40, 10, 10);
    expect_page(want);
    EXPECT_EQ(kn::ds_blit_cut.get(), 10);
    EXPECT_EQ(kn::ds_view_band_top.get(), 44);
}

TEST_P(SpriteBlit, RightEdgeCutsToTheOddRoomLeft) {
    // Column 142, width 40: g = 140; (296 - 280) | 1 = 17 pixels from the odd column 281.
    const Part p = part(40, {1, 1}, 11);
    plant_record(p);
    entry(142, 4, 0x80);
    kn::blit_record(ENTRY);
    kit::PixelMap want = background_;
    stamp(want, mode_, p, 0, 110, 281, 0, 17);
    expect_page(want);
    EXPECT_EQ(kn::ds_blit_drawn_width.get(), 17);
}

TEST_P(SpriteBlit, AWrappedLeftEdgeShowsOnlyWhatReachesIntoTheWindow) {
    // Column 250, width 100: g = 250 - 25 + 8 = 233; 100 + 466 - 512 = 54: 14 pixels from 86 on.
    const Part p = part(100, {1}, 5);
    plant_record(p);
    entry(250, 0, 0x80);
    kn::blit_record(ENTRY);
    kit::PixelMap want = background_;
    stamp(want, mode_, p, 0, 111, 40, 86, 14);
    expect_page(want);
    // Width 40 there reaches only 24 pixels past the page's left edge: nothing.
    kit::write_page(mode_, pages_.seg[1], background_);
    plant_record(part(40, {1}, 5));
    entry(250, 0, 0x80);
    kn::blit_record(ENTRY);
    expect_page(background_);
}

TEST_P(SpriteBlit, RowsAboveTheWindowAreSkippedRepeatsIncluded) {
    // Pitch row 68, pitch 0: base 24; depth 0 and 10 rows put the top at 14, two rows above.
    view(68, 0);
    kn::ds_view_band_top.set(40);
    const Part p = part(8, {3, 7}, 17);
    plant_record(p);
    entry(100, 0, 0);
    kn::blit_record(ENTRY);
    kit::PixelMap want = background_;
    stamp(want, mode_, p, 2, 64, 2 * (100 - 2 + 8), 0, 8);
    expect_page(want);
    EXPECT_EQ(kn::ds_view_band_top.get(), 0);
}

TEST_P(SpriteBlit, PartTwoStandsOnPartOneWithItsSidewaysOffset) {
    // Offset value 128 with width 20: (20 x 128) >> 9 = 5 pixels; g = 60 - 7 + 8 = 61 against
    // part 1's 60 - 5 + 8 = 63.
    const Part p1 = part(20, {1, 1}, 2);
    const Part p2 = part(20, {1, 1}, 90);
    plant_record(p1, p2, 128);
    entry(60, 0, 0x80);
    kn::blit_record(ENTRY);
    kit::PixelMap want = background_;
    stamp(want, mode_, p1, 0, 110, 126, 0, 20);
    stamp(want, mode_, p2, 0, 108, 122, 0, 20);
    expect_page(want);
    EXPECT_EQ(kn::ds_blit_side.get(), 5);
    EXPECT_EQ(kn::ds_blit_stacked.get(), 4);
}

TEST_P(SpriteBlit, RowsEndAtTheWindowsBottomAndATopBelowRow79DrawsNothing) {
    // Pitch row 100, level: base 100 + 16 - 44 = 72; depth 80h adds 16, so the top row is
    // t = 88 - displayed rows, page row t + 48. Column 100, width 8: g = 100 - 2 + 8 = 106.
    const struct {
        const char* what;
        Bytes counts;
        int top;           // t
        int band_top;      // ds_view_band_top afterwards, from 63
    } cases[] = {
        {"t 78: two rows, stored rows 0 and 1", {1, 1, 4, 4}, 78, 62},
        {"t 79: one row on window row 63", {1, 2, 6}, 79, 63},
        {"t 80: nothing", {2, 6}, 80, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::write_page(mode_, pages_.seg[1], background_);
        view(100, 0x80);
        kn::ds_view_band_top.set(63);
        // Seed 24: on row 127 every drawn pixel differs from the background even in 2 bits.
        const Part p = part(8, c.counts, 24);
        ASSERT_EQ(88 - p.displayed(), c.top);
        plant_record(p);
        entry(100, 0, 0x80);
        kn::blit_record(ENTRY);
        kit::PixelMap want = background_;
        if (c.top <= 79) stamp(want, mode_, p, 0, c.top + 48, 212, 0, 8);
        expect_page(want);
        EXPECT_EQ(kn::ds_view_band_top.get(), c.band_top);
    }
}

TEST_P(SpriteBlit, TypeFiftySevenAndEmptyRecordsDrawNothing) {
    plant_record(part(10, {2}, 1), {}, 0, 57);
    entry(60, 0, 0x80);
    kn::blit_record(ENTRY);
    expect_page(background_);
    Part empty = part(10, {2}, 1);
    empty.width = 0;
    plant_record(empty);
    kn::blit_record(ENTRY);
    expect_page(background_);
}

INSTANTIATE_TEST_SUITE_P(Cards, SpriteBlit, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 19 ? std::string("VGA")
                                    : info.param == 13 ? std::string("EGA")
                                    : info.param == 4 ? std::string("CGA")
                                                      : std::string("Tandy");
                         });

TEST(SpriteBlitParts, PartTwoBeginsAfterPartOnesStoredRowsCountedByTheirRepeats) {
    // Part 1 with counts 2, 3 (5 rows) and part 2 after them: its rows start 2 stored rows in,
    // its repeat counts right after part 1's.
    std::memset(kn::mem, 0, kn::MEM_SIZE);
    const kit::GfxPages pages = kit::plant_gfx_mode(19);
    kit::plant_sprite_slots();
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_view_heading.off + 3), 76);
    kn::ds_view_pitch.set(0x80);
    const Part p1 = part(6, {2, 3}, 1);
    const Part p2 = part(4, {2}, 60);
    plant_record(p1, p2, 0);
    kit::plant_visible_entry(ENTRY, {.column = 80, .sector = 0, .depth = 0x80, .slot = SLOT});
    kn::blit_record(ENTRY);
    kit::PixelMap want;
    // Part 1: g = 80 - 1 + 8 = 87, rows from 48 + 16 - 5 = 59; part 2: g = 80 - 1 + 8, from 57.
    stamp(want, 19, p1, 0, 107, 174, 0, 6);
    stamp(want, 19, p2, 0, 105, 174, 0, 4);
    EXPECT_EQ(kit::map_diff(kit::read_page(19, pages.seg[1]), want), "");
}

TEST(SpriteBlitParts, TheWalkOverPartOnesCountsStopsOnceTheyPassItsRows) {
    // Part 1 claims 3 displayed rows but its counts are 2, 2: the walk stops after both (4 >= 3),
    // so part 2's rows start 2 stored rows in and its count is the third byte.
    std::memset(kn::mem, 0, kn::MEM_SIZE);
    const kit::GfxPages pages = kit::plant_gfx_mode(19);
    kit::plant_sprite_slots();
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_view_heading.off + 3), 76);
    kn::ds_view_pitch.set(0x80);
    const Part p1 = part(6, {2, 2}, 1);
    const Part p2 = part(4, {1}, 60);
    plant_record(p1, p2, 0);
    kn::seg_wr8(kit::sprite_slot_segment(SLOT),
                static_cast<uint16_t>(kit::sprite_slot_offset(SLOT) + 4), 3);
    kit::plant_visible_entry(ENTRY, {.column = 80, .sector = 0, .depth = 0x80, .slot = SLOT});
    kn::blit_record(ENTRY);
    // Part 1: 3 of its 4 displayed rows from 48 + 16 - 3 = 61; part 2 from 48 + 16 - 4 = 60.
    kit::PixelMap want;
    stamp(want, 19, p1, 0, 109, 174, 0, 6);
    for (int x = 0; x < 320; ++x) want.at(x, 112) = 0;  // the fourth row is not drawn
    stamp(want, 19, p2, 0, 108, 174, 0, 4);
    EXPECT_EQ(kit::map_diff(kit::read_page(19, pages.seg[1]), want), "");
}

}  // namespace
