// The cockpit widening: seams of least energy in the outer parts of the 320 x 200 picture, and
// the column map that repeats them to fill a wider picture.
#include "enhanced/widening.h"

#include <algorithm>
#include <cstdlib>

namespace kn {

namespace {

// Works out, for every pixel of a wider picture, which source column it shows. Pixel differences
// become an energy map, the energy becomes a cost map, and seams of low cost are searched from row
// `top` down in the outer 120 columns of each side. The extra columns are shared among the seams
// as insertions per row, and widen_build then expands each row from left to right. The insertions
// of both sides collect in one list, which has to be sorted by column before that expansion.
constexpr int W = 320;
constexpr int H = 200;
constexpr int MAX_SIDE = 480;     // extra columns a side at most
constexpr int MAX_SEAMS = 16;     // seams a side at most
constexpr float ANIMATED = 3000;  // energy of a pixel seen changing
constexpr float STEP_ASIDE = 100; // cost of a seam moving one position aside between rows

// Adds the absolute differences of the three colour channels, giving 0 to 765; the top byte of the
// pixel is ignored.
int channel_difference(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return sum;
}

// The animated mark is tested before the view mark, so a pixel with both counts as animated. Other
// view pixels keep energy 0. At the picture's borders the pixel itself stands in for the missing
// neighbour.
void energy_map(std::vector<float>& energy, const uint32_t* pixels, const bool* view, const bool* animated) {
    energy.assign(W * H, 0.0f);
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const int i = r * W + c;
            if (animated[i]) {
                energy[i] = ANIMATED;
                continue;
            }
            if (view[i]) continue;
            const uint32_t left = pixels[c > 0 ? i - 1 : i];
            const uint32_t right = pixels[c < W - 1 ? i + 1 : i];
            const uint32_t up = pixels[r > 0 ? i - W : i];
            const uint32_t down = pixels[r < H - 1 ? i + W : i];
            const int t = channel_difference(left, right) + channel_difference(up, down);
            // Differences above 120 count five times: t = 100 stays 100, while t = 200 becomes 200
            // + 4 * 80 = 520. Seams thus accept mild texture but avoid hard edges.
            energy[i] = static_cast<float>(t + 4 * std::max(0, t - 120));
        }
    }
}

// The largest energy in the 3 x 7 block around each pixel, plus a pull towards the picture's
// left and right edges.
void cost_map(std::vector<float>& cost, const std::vector<float>& energy) {
    // The 7-wide maximum of each row first, then the 3-high maximum of those.
    std::vector<float> wide(W * H);
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            float m = 0;
            for (int k = std::max(0, c - 3); k <= std::min(W - 1, c + 3); ++k) m = std::max(m, energy[r * W + k]);
            wide[r * W + c] = m;
        }
    }
    cost.assign(W * H, 0.0f);
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            float m = 0;
            for (int k = std::max(0, r - 1); k <= std::min(H - 1, r + 1); ++k) m = std::max(m, wide[k * W + c]);
            // The pull grows by a third per column away from the nearer edge: 0 at column 0, 20 at
            // column 60. It is small beside the energies of real detail and mainly decides between
            // equally quiet places.
            cost[r * W + c] = m + static_cast<float>(std::min(c, W - 1 - c)) * 40.0f / 120.0f;
        }
    }
}

}  // namespace

// Finds up to `count` seams, the cheapest first, by summing costs downwards and walking back up
// from the smallest total. A taken column leaves its row's list, so seams never share a pixel.
// Neighbours are neighbours in the list, so one step may jump over columns taken earlier. No rows
// or no columns gives no seams.
void widen_find_seams(std::vector<WidenSeam>& seams, const std::vector<float>& cost, int first_column,
                      int end_column, int top, int count) {
    seams.clear();
    const int rows = H - top;
    if (rows <= 0 || end_column <= first_column) return;
    // Every row keeps its own list of the columns not yet taken; all lists stay equally long.
    std::vector<std::vector<uint16_t>> available(rows);
    for (auto& list : available)
        for (int c = first_column; c < end_column; ++c) list.push_back(static_cast<uint16_t>(c));
    std::vector<float> total;
    std::vector<int8_t> step;
    for (int s = 0; s < count; ++s) {
        const int n = static_cast<int>(available[0].size());
        if (n == 0) break;
        total.assign(static_cast<size_t>(rows) * n, 0.0f);
        step.assign(static_cast<size_t>(rows) * n, 0);
        for (int k = 0; k < n; ++k) total[k] = cost[top * W + available[0][k]];
        for (int j = 1; j < rows; ++j) {
            const float* above = &total[static_cast<size_t>(j - 1) * n];
            float* here = &total[static_cast<size_t>(j) * n];
            int8_t* steps = &step[static_cast<size_t>(j) * n];
            for (int k = 0; k < n; ++k) {
                // Straight down is preferred on a tie. With 500 above and 450 beside it, stepping
                // aside costs 550, so the seam stays straight.
                float best = above[k];
                int8_t taken = 0;
                if (k > 0 && above[k - 1] + STEP_ASIDE < best) {
                    best = above[k - 1] + STEP_ASIDE;
                    taken = -1;
                }
                if (k + 1 < n && above[k + 1] + STEP_ASIDE < best) {
                    best = above[k + 1] + STEP_ASIDE;
                    taken = 1;
                }
                here[k] = best + cost[(top + j) * W + available[j][k]];
                steps[k] = taken;
            }
        }
        const float* last = &total[static_cast<size_t>(rows - 1) * n];
        int position = static_cast<int>(std::min_element(last, last + n) - last);
        WidenSeam seam;
        seam.cost = last[position];
        seam.columns.resize(rows);
        for (int j = rows - 1; j >= 0; --j) {
            seam.columns[j] = available[j][position];
            // The step has to be read with the position from before the erase. Each row has its
            // own list, so erasing here does not shift the position in the row above.
            const int next = position + step[static_cast<size_t>(j) * n + position];
            available[j].erase(available[j].begin() + position);
            position = next;
        }
        seams.push_back(std::move(seam));
    }
}

// Appends each seam's share to every row from `top` down, and reorders `seams` by cost. The
// remainder goes to the cheapest seams: 40 columns over 16 seams give 3 to the first 8 and 2 to
// the others. The shares add up to `extra`, so all these rows grow equally.
void widen_share_columns(WidenInsertions& insertions, std::vector<WidenSeam>& seams, int extra, int top) {
    if (insertions.size() < H) insertions.resize(H);
    if (extra < 1 || seams.empty()) return;
    std::stable_sort(seams.begin(), seams.end(),
                     [](const WidenSeam& a, const WidenSeam& b) { return a.cost < b.cost; });
    const int count = static_cast<int>(seams.size());
    for (int i = 0; i < count; ++i) {
        const int share = extra / count + (i < extra % count ? 1 : 0);
        if (share == 0) continue;
        for (int r = top; r < H; ++r) {
            insertions[r].emplace_back(seams[i].columns[r - top], static_cast<uint16_t>(share));
        }
    }
}

void widen_build(Widening& widening, const uint32_t* pixels, const bool* view, const bool* animated, int left,
                 int right, int top) {
    left = std::clamp(left, 0, MAX_SIDE);
    right = std::clamp(right, 0, MAX_SIDE);
    // At least one row is left below `top`, so the seam search has something to work on.
    top = std::clamp(top, 0, H - 1);
    widening.left = static_cast<uint32_t>(left);
    widening.right = static_cast<uint32_t>(right);
    widening.width = left + right + W;
    const int width = widening.width;
    widening.column_map.assign(static_cast<size_t>(width) * H, 0);
    widening.duplicated.assign(W * H, 0);

    std::vector<float> energy;
    std::vector<float> cost;
    energy_map(energy, pixels, view, animated);
    cost_map(cost, energy);

    WidenInsertions insertions(H);
    std::vector<WidenSeam> seams;
    // The column ranges of the two sides do not meet, so left and right seams cannot claim the
    // same column. `seams` is cleared by each search, while `insertions` keeps growing.
    widen_find_seams(seams, cost, 0, 120, top, std::min(left, MAX_SEAMS));
    widen_share_columns(insertions, seams, left, top);
    widen_find_seams(seams, cost, 200, W, top, std::min(right, MAX_SEAMS));
    widen_share_columns(insertions, seams, right, top);

    for (int r = 0; r < H; ++r) {
        uint16_t* row = &widening.column_map[static_cast<size_t>(r) * width];
        int out = 0;
        auto put = [&](int column) {
            if (out < width) row[out] = static_cast<uint16_t>(column);
            ++out;
        };
        // Rows above `top` are widened by repeating the edge pixels and leave `duplicated`
        // untouched.
        if (r < top) {
            for (int k = 0; k < left; ++k) put(0);
            for (int c = 0; c < W; ++c) put(c);
            for (int k = 0; k < right; ++k) put(W - 1);
            continue;
        }
        auto& list = insertions[r];
        // The insertions arrive in order of cost and side, but the walk below moves `next` forward
        // only and would miss any that are out of order.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        size_t next = 0;
        for (int l = 0; l < W; ++l) {
            put(l);
            for (; next < list.size() && list[next].first == l; ++next) {
                const int n = list[next].second;
                // The repeated piece is the n columns ending at the seam, so the texture repeats
                // instead of smearing. Column 50 with n = 3 gives 48 49 50 48 49 50 51. Close to
                // the left edge the piece starts at column 0 instead.
                const int first = l < n ? 0 : l - n + 1;
                for (int k = 0; k < n; ++k) {
                    const int column = std::min(first + k, W - 1);
                    put(column);
                    widening.duplicated[r * W + column] = 1;
                }
            }
        }
        for (; out < width; ++out) row[out] = W - 1;
    }
}

}  // namespace kn
