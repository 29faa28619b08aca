// The cockpit widening: the 320 x 200 picture made wider by repeating columns along vertical
// seams of least visual energy in its outer parts.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kn {

struct Widening {
    uint32_t left = 0;    // columns added on the left
    uint32_t right = 0;   // columns added on the right
    int32_t width = 320;  // left + right + 320
    std::vector<uint16_t> column_map;  // width x 200: the source column of each output pixel
    std::vector<uint8_t> duplicated;   // 320 x 200: 1 where a source pixel shows more than once in its row
};

// Builds the map for a 320 x 200 frame (0x00RRGGBB); `view` marks the 3D view's pixels and
// `animated` the pixels seen changing.
void widen_build(Widening& widening, const uint32_t* pixels, const bool* view, const bool* animated, int left,
                 int right, int top);

// Steps of the build, open for tests.
struct WidenSeam {
    std::vector<uint16_t> columns;  // one source column per row, from the top row to row 199
    float cost = 0;
};
// (source column, extra columns) insertions of each row.
using WidenInsertions = std::vector<std::vector<std::pair<uint16_t, uint16_t>>>;
void widen_find_seams(std::vector<WidenSeam>& seams, const std::vector<float>& cost, int first_column,
                      int end_column, int top, int count);
void widen_share_columns(WidenInsertions& insertions, std::vector<WidenSeam>& seams, int extra, int top);

}  // namespace kn
