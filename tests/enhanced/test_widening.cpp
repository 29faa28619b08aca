// The cockpit widening: seams, the shares of extra columns and the column map.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "enhanced/widening.h"

namespace {

constexpr int W = 320;
constexpr int H = 200;

// A picture with energy everywhere: a hashed pattern, so that seams have real choices.
std::vector<uint32_t> textured_picture() {
    std::vector<uint32_t> p(W * H);
    uint32_t x = 12345;
    for (auto& v : p) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = x & 0x3F3F3F;
    }
    return p;
}

struct Masks {
    std::unique_ptr<bool[]> view{new bool[W * H]()};
    std::unique_ptr<bool[]> animated{new bool[W * H]()};
    const bool* v() const { return view.get(); }
    const bool* a() const { return animated.get(); }
};

std::vector<uint16_t> row_of(const kn::Widening& w, int r) {
    return {w.column_map.begin() + r * w.width, w.column_map.begin() + (r + 1) * w.width};
}

// Checks a widened row against the rule, independently of the build: taking the source columns
// in order out of the row leaves runs of consecutive columns, each inserted right after the column
// it ends at (or starting at 0); every source column shows; `duplicated` marks exactly the columns
// shown more than once. Returns the number of inserted columns.
int check_row(const kn::Widening& w, int r) {
    const auto row = row_of(w, r);
    int expect = 0;
    int inserted = 0;
    size_t i = 0;
    while (i < row.size()) {
        if (row[i] == expect) {
            ++expect;
            ++i;
            continue;
        }
        // An inserted run: consecutive columns ending at the last column taken, or starting at 0.
        const int last = expect - 1;
        const size_t start = i;
        while (i + 1 < row.size() && row[i + 1] == row[i] + 1 && row[i + 1] != expect) ++i;
        const int first = row[start], end = row[i];
        EXPECT_TRUE(end == last || first == 0) << "row " << r << " run " << first << "-" << end << " after " << last;
        inserted += static_cast<int>(i - start + 1);
        ++i;
    }
    EXPECT_EQ(expect, W) << "row " << r;
    std::vector<int> shown(W, 0);
    for (uint16_t c : row) ++shown[c];
    for (int c = 0; c < W; ++c)
        EXPECT_EQ(w.duplicated[r * W + c] != 0, shown[c] > 1) << "row " << r << " column " << c;
    return inserted;
}

TEST(Widening, NoExtraColumnsIsTheIdentity) {
    const auto pixels = textured_picture();
    Masks m;
    kn::Widening w;
    kn::widen_build(w, pixels.data(), m.v(), m.a(), 0, 0, 12);
    EXPECT_EQ(w.width, 320);
    ASSERT_EQ(w.column_map.size(), 64000u);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) ASSERT_EQ(w.column_map[r * W + c], c);
    EXPECT_EQ(std::count(w.duplicated.begin(), w.duplicated.end(), 1), 0);
}

TEST(Widening, RowsShowEverySourceColumnInOrderAroundTheirInsertedRuns) {
    const auto pixels = textured_picture();
    Masks m;
    // Some view and animated pixels, as a cockpit has.
    for (int r = 64; r < 128; ++r)
        for (int c = 40; c < 296; ++c) m.view[r * W + c] = true;
    for (int r = 150; r < 160; ++r) m.animated[r * W + 30] = true;
    const struct {
        int left, right, top;         // requested
        int want_left, want_right, want_top;
    } cases[] = {
        {28, 28, 12, 28, 28, 12}, {18, 18, 12, 18, 18, 12}, {5, 0, 0, 5, 0, 0},  {0, 7, 199, 0, 7, 199},
        {-3, 600, -2, 0, 480, 0}, {100, 1, 50, 100, 1, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "/" + std::to_string(c.right) + "/" + std::to_string(c.top));
        kn::Widening w;
        kn::widen_build(w, pixels.data(), m.v(), m.a(), c.left, c.right, c.top);
        EXPECT_EQ(w.left, static_cast<uint32_t>(c.want_left));
        EXPECT_EQ(w.right, static_cast<uint32_t>(c.want_right));
        ASSERT_EQ(w.width, 320 + c.want_left + c.want_right);
        ASSERT_EQ(w.column_map.size(), static_cast<size_t>(w.width) * H);
        for (int r = 0; r < H; ++r) {
            const auto row = row_of(w, r);
            if (r < c.want_top) {
                // Above the first widened row only the edge columns repeat, and nothing is marked.
                for (int k = 0; k < w.width; ++k) {
                    const int want = k < c.want_left ? 0 : k < c.want_left + W ? k - c.want_left : W - 1;
                    ASSERT_EQ(row[k], want) << "row " << r << " output " << k;
                }
                for (int k = 0; k < W; ++k) ASSERT_EQ(w.duplicated[r * W + k], 0);
                continue;
            }
            EXPECT_EQ(check_row(w, r), c.want_left + c.want_right) << "row " << r;
            // Seams run in columns 0-119 and 200-319; with one column a seam on the right the
            // middle is never repeated (longer runs on the right reach back into it).
            if (c.want_right <= 16) {
                for (int k = 120; k < 200; ++k) EXPECT_EQ(w.duplicated[r * W + k], 0);
            }
        }
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(Widening, SeamsKeepClearOfAnimatedPixelsAndLeanToTheEdge) {
    // A flat picture: only the pull towards the edges decides, so one seam runs down column 0.
    std::vector<uint32_t> flat(W * H, 0x404040);
    Masks m;
    kn::Widening w;
    kn::widen_build(w, flat.data(), m.v(), m.a(), 1, 1, 0);
    for (int r = 0; r < H; ++r) {
        ASSERT_EQ(w.column_map[r * w.width + 0], 0);
        ASSERT_EQ(w.column_map[r * w.width + 1], 0) << "row " << r;
        ASSERT_EQ(w.column_map[r * w.width + w.width - 1], 319);
        ASSERT_EQ(w.column_map[r * w.width + w.width - 2], 319);
    }
    // A needle animated down column 2 costs 3,000 over columns 0-5 (its 3 x 7 block): the seam
    // moves to column 6, the first column whose block misses it.
    for (int r = 0; r < H; ++r) m.animated[r * W + 2] = true;
    kn::widen_build(w, flat.data(), m.v(), m.a(), 1, 0, 0);
    for (int r = 0; r < H; ++r) {
        const auto row = row_of(w, r);
        const std::vector<uint16_t> head(row.begin(), row.begin() + 9);
        ASSERT_EQ(head, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 6, 7})) << "row " << r;
        ASSERT_EQ(w.duplicated[r * W + 6], 1);
    }
    // Stripes two columns wide have strong edges everywhere but where the view shows.
    std::vector<uint32_t> striped(W * H, 0);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) striped[r * W + c] = c % 4 < 2 ? 0xFFFFFF : 0;
    Masks view_left;
    for (int r = 0; r < H; ++r)
        for (int c = 60; c < 120; ++c) view_left.view[r * W + c] = true;
    kn::widen_build(w, striped.data(), view_left.v(), view_left.a(), 1, 0, 0);
    // Columns 63-119 have no energy within three columns; the nearest to the edge is 63.
    for (int r = 0; r < H; ++r) ASSERT_EQ(w.duplicated[r * W + 63], 1) << "row " << r;
}

// A cost map that is 500 everywhere but the listed (row, column) cells.
std::vector<float> cost_map(std::initializer_list<std::tuple<int, int, float>> cells) {
    std::vector<float> cost(W * H, 500.0f);
    for (auto [r, c, v] : cells) cost[r * W + c] = v;
    return cost;
}

TEST(Widening, SeamsFollowTheCheapestPathOverTheColumnsLeft) {
    // Rows 197-199 over columns 0-4. Worked by hand: the first seam steps right once (penalty 100)
    // and then keeps straight where straight and left tie; the second runs over the positions that
    // the first left, where column 4 is gone from rows 198 and 199.
    const auto cost = cost_map({{197, 2, 0}, {197, 3, 0}, {198, 3, 0}, {198, 4, 0}, {199, 4, 0}});
    std::vector<kn::WidenSeam> seams;
    kn::widen_find_seams(seams, cost, 0, 5, 197, 2);
    ASSERT_EQ(seams.size(), 2u);
    EXPECT_EQ(seams[0].columns, (std::vector<uint16_t>{3, 4, 4}));
    EXPECT_FLOAT_EQ(seams[0].cost, 100);
    EXPECT_EQ(seams[1].columns, (std::vector<uint16_t>{2, 3, 3}));
    EXPECT_FLOAT_EQ(seams[1].cost, 600);
    // All equal: the first position wins, and seams stop when the columns run out.
    const std::vector<float> even(W * H, 1.0f);
    kn::widen_find_seams(seams, even, 10, 12, 198, 5);
    ASSERT_EQ(seams.size(), 2u);
    EXPECT_EQ(seams[0].columns, (std::vector<uint16_t>{10, 10}));
    EXPECT_EQ(seams[1].columns, (std::vector<uint16_t>{11, 11}));
}

TEST(Widening, ExtraColumnsAreSharedCheapestSeamFirst) {
    // 16 seams with costs 16 down to 1, seam k standing in column k.
    auto make = [](int count) {
        std::vector<kn::WidenSeam> seams(count);
        for (int k = 0; k < count; ++k) {
            seams[k].columns.assign(H - 190, static_cast<uint16_t>(k));
            seams[k].cost = static_cast<float>(count - k);
        }
        return seams;
    };
    const struct {
        int seams, extra;
        std::vector<int> share;  // by column
    } cases[] = {
        // 28 over 16: the 12 cheapest (columns 4-15) take two, the other four one.
        {16, 28, {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {5, 5, {1, 1, 1, 1, 1}},
        // 3 over 5: the two dearest take nothing.
        {5, 3, {0, 0, 1, 1, 1}},
        {4, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seams) + " seams, " + std::to_string(c.extra));
        auto seams = make(c.seams);
        kn::WidenInsertions ins;
        kn::widen_share_columns(ins, seams, c.extra, 190);
        ASSERT_EQ(ins.size(), 200u);
        for (int r = 0; r < H; ++r) {
            std::vector<int> share(c.seams, 0);
            for (auto [column, n] : ins[r]) share[column] += n;
            if (r < 190) EXPECT_TRUE(ins[r].empty());
            else EXPECT_EQ(share, c.share) << "row " << r;
        }
    }
    std::vector<kn::WidenSeam> none;
    kn::WidenInsertions ins;
    kn::widen_share_columns(ins, none, 10, 0);
    for (const auto& row : ins) EXPECT_TRUE(row.empty());
}

TEST(Widening, ARunWiderThanItsColumnStartsAtColumnZero) {
    // One seam in column 1 with 4 extra columns: after column 1 come 0, 1, 2, 3.
    std::vector<kn::WidenSeam> seams(1);
    seams[0].columns.assign(1, 1);
    kn::WidenInsertions ins;
    kn::widen_share_columns(ins, seams, 4, 199);
    ASSERT_EQ(ins[199].size(), 1u);
    EXPECT_EQ(ins[199][0], (std::pair<uint16_t, uint16_t>{1, 4}));
    // Through the build: a flat picture with the pull to the edge puts the first seam in column 0;
    // 16 seams in columns 0-15 take 28 columns, the first (cheapest) run being columns 0-1 after 0.
    std::vector<uint32_t> flat(W * H, 0);
    Masks m;
    kn::Widening w;
    kn::widen_build(w, flat.data(), m.v(), m.a(), 28, 0, 199);
    const auto row = row_of(w, 199);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 1);
    EXPECT_EQ(check_row(w, 199), 28);
}

}  // namespace
