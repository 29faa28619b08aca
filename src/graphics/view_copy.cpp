// The view-window copies: one run table per window shape, one offset rule per card layout.
#include "graphics/view_copy.h"

#include <array>
#include <cstring>
#include <span>

#include "graphics/gfx_layout.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

// `rows` rows of `width` pixels from source (sx, sy) to destination (dx, dy), row after row
// downward on both sides. Every x and width is a multiple of 8.
struct CopyRun {
    // Table entries are filled by position, destination pair first and source pair second, and all
    // six fields have the same type, so a swapped pair still compiles and copies the wrong way.
    uint16_t dx, dy, sx, sy, width, rows;
};

// The pilot looking left: the sheared side window, then the stepped lower edge.
constexpr std::array<CopyRun, 16> SHAPE1 = [] {
    // The table is built at compile time: an index past entry 15 is a compile error, while an
    // entry left unfilled stays zero and copies no rows. The three loops give 5 + 8 + 3 = 16 runs.
    std::array<CopyRun, 16> runs{};
    size_t n = 0;
    // Five strips 16 pixels wide and 64 rows high, each landing one row higher than the strip to
    // its left: the first at x 24 from row 30, the last at x 88 from row 26. The source is a plain
    // rectangle, so the shear comes from dy alone.
    for (uint16_t k = 0; k < 5; ++k)
        runs[n++] = {static_cast<uint16_t>(24 + 16 * k), static_cast<uint16_t>(30 - k),
                     static_cast<uint16_t>(40 + 16 * k), 64, 16, 64};
    // The left edge stays at x 128 while the right edge retreats 16 pixels a row: 128-247 on row
    // 80, down to 128-135 on row 87.
    for (uint16_t j = 0; j < 8; ++j)
        runs[n++] = {128, static_cast<uint16_t>(80 + j), 120, static_cast<uint16_t>(120 + j),
                     static_cast<uint16_t>(120 - 16 * j), 1};
    // Here the right edge stays at x 319 and the left one advances: widths 40, 24 and 8 on rows
    // 80-82. The source lies 24 pixels further left, against 8 for the runs above.
    for (uint16_t j = 0; j < 3; ++j)
        runs[n++] = {static_cast<uint16_t>(280 + 16 * j), static_cast<uint16_t>(80 + j),
                     static_cast<uint16_t>(256 + 16 * j), static_cast<uint16_t>(120 + j),
                     static_cast<uint16_t>(40 - 16 * j), 1};
    return runs;
}();

// The pilot looking ahead: the lower edge stepping in from both sides.
constexpr std::array<CopyRun, 16> SHAPE2 = [] {
    std::array<CopyRun, 16> runs{};
    size_t n = 0;
    // Each pass adds two runs of the same width for one row, so eight passes fill the sixteen
    // entries.
    for (uint16_t j = 0; j < 8; ++j) {
        // Widths run from 120 down to 8. The left run keeps its left edge at x 24 and the right
        // run keeps its right edge at x 295, so the gap between them widens by 32 pixels a row,
        // from 144-175 on row 80 to 32-287 on row 87.
        const uint16_t width = static_cast<uint16_t>(120 - 16 * j);
        runs[n++] = {24, static_cast<uint16_t>(80 + j), 40, static_cast<uint16_t>(120 + j), width, 1};
        runs[n++] = {static_cast<uint16_t>(176 + 16 * j), static_cast<uint16_t>(80 + j),
                     static_cast<uint16_t>(176 + 16 * j), static_cast<uint16_t>(120 + j), width, 1};
    }
    return runs;
}();

// The pilot looking right: the mirror of shape 1.
constexpr std::array<CopyRun, 16> SHAPE3 = [] {
    std::array<CopyRun, 16> runs{};
    size_t n = 0;
    // The strips step down by one row from left to right, the opposite of shape 1, and source and
    // destination share the same x.
    for (uint16_t k = 0; k < 5; ++k) {
        const uint16_t x = static_cast<uint16_t>(216 + 16 * k);
        runs[n++] = {x, static_cast<uint16_t>(26 + k), x, 64, 16, 64};
    }
    for (uint16_t j = 0; j < 8; ++j) {
        const uint16_t x = static_cast<uint16_t>(72 + 16 * j);
        // The width 192 - x holds the right edge at x 191: x 72 gives 120 pixels, x 184 gives 8.
        // The source is 24 pixels to the right and 40 rows down.
        runs[n++] = {x, static_cast<uint16_t>(80 + j), static_cast<uint16_t>(x + 24),
                     static_cast<uint16_t>(120 + j), static_cast<uint16_t>(192 - x), 1};
    }
    // Mirrored remainder at the screen's left border: x stays 0 and the widths are 40, 24 and 8.
    for (uint16_t j = 0; j < 3; ++j)
        runs[n++] = {0, static_cast<uint16_t>(80 + j), 40, static_cast<uint16_t>(120 + j),
                     static_cast<uint16_t>(40 - 16 * j), 1};
    return runs;
}();

// The gun windows take destination (x, y) from source (x + 8, y + 52): x1-x2 over rows y1-y2.
constexpr CopyRun gun_run(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2) {
    // Both ends are inclusive, hence the + 1 in width and rows. gun_run(32, 47, 56, 56) becomes
    // destination (32, 56), source (40, 108), 16 pixels by 1 row. For whole bytes on every card x1
    // and x2 + 1 must be multiples of 8.
    return {x1, y1, static_cast<uint16_t>(x1 + 8), static_cast<uint16_t>(y1 + 52),
            static_cast<uint16_t>(x2 - x1 + 1), static_cast<uint16_t>(y2 - y1 + 1)};
}

// The bow gun with bow loadout 0.
constexpr std::array<CopyRun, 8> SHAPE4 = {
    gun_run(32, 47, 56, 56),   gun_run(64, 255, 56, 57),  gun_run(272, 287, 56, 56),
    gun_run(72, 247, 58, 66),  gun_run(88, 231, 67, 70),  gun_run(96, 103, 71, 71),
    gun_run(112, 207, 71, 75), gun_run(216, 223, 71, 71),
};

// The head of shapes 5-8, and their tail from its parameters.
constexpr CopyRun GUN_HEAD = gun_run(56, 263, 57, 65);
// A full block across x 136-183 starts at row 66, right under the head, and below it stand two
// legs of the given width, flush with the block's left and right edges. With (4, 6, 8) the block
// takes rows 66-69, and the legs take x 136-143 and 176-183 on rows 70-75.
constexpr std::array<CopyRun, 3> gun_tail(uint16_t full_rows, uint16_t pair_rows, uint16_t width) {
    const uint16_t pairs_y = static_cast<uint16_t>(66 + full_rows);
    return {gun_run(136, 183, 66, static_cast<uint16_t>(pairs_y - 1)),
            gun_run(136, static_cast<uint16_t>(135 + width), pairs_y,
                    static_cast<uint16_t>(pairs_y + pair_rows - 1)),
            gun_run(static_cast<uint16_t>(184 - width), 183, pairs_y,
                    static_cast<uint16_t>(pairs_y + pair_rows - 1))};
}

// The layouts: where (x, y) lies in a page, and how many pixels a byte holds.
enum class Card : uint8_t { vga, ega, cga, tandy };

// The layout is settled at compile time, so each instantiation holds a single offset rule. Source
// and destination use the same rule, which means both pages must have the card's layout.
template <Card C>
uint16_t card_offset(uint16_t x, uint16_t y) {
    if constexpr (C == Card::vga) return linear_offset(x, y);
    else if constexpr (C == Card::ega) return planar_offset(x, y, 40);
    else if constexpr (C == Card::cga) return two_bank_offset(x, y);
    else return four_bank_offset(x, y);
}

// A run of 16 pixels is 16 bytes on the VGA, 2 on the EGA (in each plane), 4 on the CGA and 8 on
// the Tandy.
template <Card C>
constexpr uint16_t pixels_per_byte() {
    if constexpr (C == Card::vga) return 1;
    else if constexpr (C == Card::ega) return 8;
    else if constexpr (C == Card::cga) return 4;
    else return 2;
}

// One row of bytes. EGA: each read loads the four latches and the write after it stores them (bit
// mask 0), eight pixels in all four planes at a time. The other layouts are plain memory.
template <Card C>
void copy_bytes(uint16_t dst_seg, uint16_t dst, uint16_t src_seg, uint16_t src, uint16_t count) {
    // The EGA branch only copies correctly after ega_gc_setup. The byte value passed to the write
    // has no effect with bit mask 0; what counts is the read just before it.
    if constexpr (C == Card::ega) {
        // Reads and writes must alternate byte by byte, because the latches hold only the last
        // byte read; a block move could not keep the pairs together.
        for (uint16_t i = 0; i < count; ++i)
            vmem_write(dst_seg, static_cast<uint16_t>(dst + i), vmem_read(src_seg, static_cast<uint16_t>(src + i)));
    } else if (uint32_t{dst} + count <= 0x10000 && uint32_t{src} + count <= 0x10000) {
        // Taken only when neither row crosses the end of its 64 KB segment; a row ending exactly
        // at 0x10000 still qualifies. memmove also allows the two ranges to overlap.
        std::memmove(mem + linear(dst_seg, dst), mem + linear(src_seg, src), count);
    } else {
        // A row that crosses the segment end wraps to offset 0 as 16-bit addressing does: four
        // bytes from FFFEh go to FFFEh, FFFFh, 0 and 1.
        for (uint16_t i = 0; i < count; ++i)
            seg_wr8(dst_seg, static_cast<uint16_t>(dst + i), seg_rd8(src_seg, static_cast<uint16_t>(src + i)));
    }
}

template <Card C>
void copy_runs(std::span<const CopyRun> runs, uint16_t dst_seg, uint16_t src_seg) {
    for (const CopyRun& run : runs) {
        // The division is exact because widths are multiples of 8, the largest number of pixels in
        // a byte here.
        const uint16_t count = static_cast<uint16_t>(run.width / pixels_per_byte<C>());
        // Both offsets are worked out afresh for every row, since in the bank layouts the next row
        // is not a fixed distance away.
        for (uint16_t r = 0; r < run.rows; ++r)
            copy_bytes<C>(dst_seg, card_offset<C>(run.dx, static_cast<uint16_t>(run.dy + r)), src_seg,
                          card_offset<C>(run.sx, static_cast<uint16_t>(run.sy + r)), count);
    }
}

// The source pixel whose offset each shape hands back as the pass word.
struct PassPixel {
    uint16_t x, y;
};
// Each pass pixel sits in the row just below the shape's last source row, at the left edge of a
// lower block. Here the source ends at row 127 and starts at x 40. Changing a shape's rows or left
// edge breaks this match.
constexpr PassPixel PASS_PILOT{40, 128};   // shapes 1, 2
constexpr PassPixel PASS_RIGHT{216, 128};  // shape 3
constexpr PassPixel PASS_BOW{120, 128};    // shape 4
constexpr PassPixel PASS_GUN{144, 128};    // shapes 5-7
// Shape 8 ends at destination row 69, which is source row 121, so its pass pixel is on row 122 and
// not 128.
constexpr PassPixel PASS_STERN{144, 122};  // shape 8

template <Card C>
uint16_t copy_shape(std::span<const CopyRun> runs, uint16_t dst_seg, uint16_t src_seg, PassPixel pass) {
    // One setup serves all the runs, as nothing in the copy loop touches the registers.
    if constexpr (C == Card::ega) ega_gc_setup();
    copy_runs<C>(runs, dst_seg, src_seg);
    // The result is an offset within a page in the card's own layout; it depends on neither
    // segment.
    return card_offset<C>(pass.x, pass.y);
}

template <Card C>
void copy_head(uint16_t dst_seg, uint16_t src_seg) {
    // The single run is wrapped as a span of one so that it goes through the same loop. No EGA
    // setup happens here; the caller must have done it.
    copy_runs<C>(std::span<const CopyRun>(&GUN_HEAD, 1), dst_seg, src_seg);
}
template <Card C>
void copy_tail(uint16_t dst_seg, uint16_t src_seg, uint16_t full_rows, uint16_t pair_rows, uint16_t width) {
    // Built on each call because the parameters arrive at run time, and kept in a named array so
    // that the span stays valid during the copy.
    const std::array<CopyRun, 3> tail = gun_tail(full_rows, pair_rows, width);
    copy_runs<C>(tail, dst_seg, src_seg);
}

// Shapes 5-8: (rows of 48, rows of pairs, pair width).
struct GunShape {
    uint16_t full_rows, pair_rows, width;
    PassPixel pass;
};
// Block on rows 66-69, then legs 8 pixels wide on rows 70-75.
constexpr GunShape SHAPE5{4, 6, 8, PASS_GUN};
constexpr GunShape SHAPE6{4, 6, 16, PASS_GUN};
// Two more full rows and two fewer leg rows than shape 6, so the window still ends at row 75.
constexpr GunShape SHAPE7{6, 4, 16, PASS_GUN};
constexpr GunShape SHAPE8{2, 2, 16, PASS_STERN};

using Tail = void (*)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
// The tail routine also copies the head, so no separate head call is made. The tail must belong to
// the same card as C: C decides the register setup and the returned offset, the tail decides how
// the pixels are moved.
template <Card C>
uint16_t copy_gun_shape(Tail tail, const GunShape& shape, uint16_t dst_seg, uint16_t src_seg) {
    if constexpr (C == Card::ega) ega_gc_setup();
    tail(dst_seg, src_seg, shape.full_rows, shape.pair_rows, shape.width);
    return card_offset<C>(shape.pass.x, shape.pass.y);
}

// A shape's four variants, chosen by the game's video mode.
using Variant = uint16_t (*)(uint16_t, uint16_t);
// Filled by position in this order; the four pointers share one type, so the compiler does not
// notice a swap.
struct Family {
    Variant vga, ega, cga, tandy;
};

// Takes page numbers, source first, and hands the variants segments, destination first.
uint16_t dispatch(const Family& family, uint16_t src_page, uint16_t dst_page) {
    const uint16_t dst = ds_page_segments.word(dst_page);
    const uint16_t src = ds_page_segments.word(src_page);
    const uint8_t m = static_cast<uint8_t>(ds_video_mode.get());
    // The tests rely on their order: above 13 is VGA, 13 EGA, 9-12 Tandy, and what remains, 0-8,
    // CGA. Only the low byte of the mode word counts.
    if (m > 13) return family.vga(dst, src);
    if (m == 13) return family.ega(dst, src);
    if (m >= 9) return family.tandy(dst, src);
    return family.cga(dst, src);
}

}  // namespace

// Must run before any EGA copy. The registers stay like this on return, so later drawing has to
// set its own bit mask or its writes would just store the latches again.
void ega_gc_setup() {
    // All four planes are enabled, so one write stores all four latches.
    ega_map_mask(0x0F);
    gfx_gc_set(GC_MODE, 0);
    // With no bit selected, every bit written comes from the latches and none from the processor.
    gfx_gc_set(GC_BIT_MASK, 0);
    gfx_gc_set(GC_ROTATE, 0);
}

void view_copy_head_vga(uint16_t d, uint16_t s) { copy_head<Card::vga>(d, s); }
void view_copy_head_ega(uint16_t d, uint16_t s) { copy_head<Card::ega>(d, s); }
void view_copy_head_cga(uint16_t d, uint16_t s) { copy_head<Card::cga>(d, s); }
void view_copy_head_tandy(uint16_t d, uint16_t s) { copy_head<Card::tandy>(d, s); }

// Despite taking only the tail's parameters, this copies the whole window, head first.
void view_copy_tail_vga(uint16_t d, uint16_t s, uint16_t full_rows, uint16_t pair_rows, uint16_t width) {
    view_copy_head_vga(d, s);
    copy_tail<Card::vga>(d, s, full_rows, pair_rows, width);
}
void view_copy_tail_ega(uint16_t d, uint16_t s, uint16_t full_rows, uint16_t pair_rows, uint16_t width) {
    view_copy_head_ega(d, s);
    copy_tail<Card::ega>(d, s, full_rows, pair_rows, width);
}
// The bank layouts' tails copy the head themselves.
void view_copy_tail_cga(uint16_t d, uint16_t s, uint16_t full_rows, uint16_t pair_rows, uint16_t width) {
    copy_head<Card::cga>(d, s);
    copy_tail<Card::cga>(d, s, full_rows, pair_rows, width);
}
void view_copy_tail_tandy(uint16_t d, uint16_t s, uint16_t full_rows, uint16_t pair_rows, uint16_t width) {
    copy_head<Card::tandy>(d, s);
    copy_tail<Card::tandy>(d, s, full_rows, pair_rows, width);
}

// The variants of shapes 1-4 take segments, destination first, and differ only in run table, card
// and pass pixel.
uint16_t view_copy_1_vga(uint16_t d, uint16_t s) { return copy_shape<Card::vga>(SHAPE1, d, s, PASS_PILOT); }
uint16_t view_copy_1_ega(uint16_t d, uint16_t s) { return copy_shape<Card::ega>(SHAPE1, d, s, PASS_PILOT); }
uint16_t view_copy_1_cga(uint16_t d, uint16_t s) { return copy_shape<Card::cga>(SHAPE1, d, s, PASS_PILOT); }
uint16_t view_copy_1_tandy(uint16_t d, uint16_t s) { return copy_shape<Card::tandy>(SHAPE1, d, s, PASS_PILOT); }
uint16_t view_copy_2_vga(uint16_t d, uint16_t s) { return copy_shape<Card::vga>(SHAPE2, d, s, PASS_PILOT); }
uint16_t view_copy_2_ega(uint16_t d, uint16_t s) { return copy_shape<Card::ega>(SHAPE2, d, s, PASS_PILOT); }
uint16_t view_copy_2_cga(uint16_t d, uint16_t s) { return copy_shape<Card::cga>(SHAPE2, d, s, PASS_PILOT); }
uint16_t view_copy_2_tandy(uint16_t d, uint16_t s) { return copy_shape<Card::tandy>(SHAPE2, d, s, PASS_PILOT); }
uint16_t view_copy_3_vga(uint16_t d, uint16_t s) { return copy_shape<Card::vga>(SHAPE3, d, s, PASS_RIGHT); }
uint16_t view_copy_3_ega(uint16_t d, uint16_t s) { return copy_shape<Card::ega>(SHAPE3, d, s, PASS_RIGHT); }
uint16_t view_copy_3_cga(uint16_t d, uint16_t s) { return copy_shape<Card::cga>(SHAPE3, d, s, PASS_RIGHT); }
uint16_t view_copy_3_tandy(uint16_t d, uint16_t s) { return copy_shape<Card::tandy>(SHAPE3, d, s, PASS_RIGHT); }
uint16_t view_copy_4_vga(uint16_t d, uint16_t s) { return copy_shape<Card::vga>(SHAPE4, d, s, PASS_BOW); }
uint16_t view_copy_4_ega(uint16_t d, uint16_t s) { return copy_shape<Card::ega>(SHAPE4, d, s, PASS_BOW); }
uint16_t view_copy_4_cga(uint16_t d, uint16_t s) { return copy_shape<Card::cga>(SHAPE4, d, s, PASS_BOW); }
uint16_t view_copy_4_tandy(uint16_t d, uint16_t s) { return copy_shape<Card::tandy>(SHAPE4, d, s, PASS_BOW); }
// From here on the tail routine and the template's card are named separately and have to agree in
// each line.
uint16_t view_copy_5_vga(uint16_t d, uint16_t s) { return copy_gun_shape<Card::vga>(view_copy_tail_vga, SHAPE5, d, s); }
uint16_t view_copy_5_ega(uint16_t d, uint16_t s) { return copy_gun_shape<Card::ega>(view_copy_tail_ega, SHAPE5, d, s); }
uint16_t view_copy_5_cga(uint16_t d, uint16_t s) { return copy_gun_shape<Card::cga>(view_copy_tail_cga, SHAPE5, d, s); }
uint16_t view_copy_5_tandy(uint16_t d, uint16_t s) { return copy_gun_shape<Card::tandy>(view_copy_tail_tandy, SHAPE5, d, s); }
uint16_t view_copy_6_vga(uint16_t d, uint16_t s) { return copy_gun_shape<Card::vga>(view_copy_tail_vga, SHAPE6, d, s); }
uint16_t view_copy_6_ega(uint16_t d, uint16_t s) { return copy_gun_shape<Card::ega>(view_copy_tail_ega, SHAPE6, d, s); }
uint16_t view_copy_6_cga(uint16_t d, uint16_t s) { return copy_gun_shape<Card::cga>(view_copy_tail_cga, SHAPE6, d, s); }
uint16_t view_copy_6_tandy(uint16_t d, uint16_t s) { return copy_gun_shape<Card::tandy>(view_copy_tail_tandy, SHAPE6, d, s); }
uint16_t view_copy_7_vga(uint16_t d, uint16_t s) { return copy_gun_shape<Card::vga>(view_copy_tail_vga, SHAPE7, d, s); }
uint16_t view_copy_7_ega(uint16_t d, uint16_t s) { return copy_gun_shape<Card::ega>(view_copy_tail_ega, SHAPE7, d, s); }
uint16_t view_copy_7_cga(uint16_t d, uint16_t s) { return copy_gun_shape<Card::cga>(view_copy_tail_cga, SHAPE7, d, s); }
uint16_t view_copy_7_tandy(uint16_t d, uint16_t s) { return copy_gun_shape<Card::tandy>(view_copy_tail_tandy, SHAPE7, d, s); }
uint16_t view_copy_8_vga(uint16_t d, uint16_t s) { return copy_gun_shape<Card::vga>(view_copy_tail_vga, SHAPE8, d, s); }
uint16_t view_copy_8_ega(uint16_t d, uint16_t s) { return copy_gun_shape<Card::ega>(view_copy_tail_ega, SHAPE8, d, s); }
uint16_t view_copy_8_cga(uint16_t d, uint16_t s) { return copy_gun_shape<Card::cga>(view_copy_tail_cga, SHAPE8, d, s); }
uint16_t view_copy_8_tandy(uint16_t d, uint16_t s) { return copy_gun_shape<Card::tandy>(view_copy_tail_tandy, SHAPE8, d, s); }

// The public entries take page numbers with the source first, the reverse of the variants, and
// return the pass word for the current card.
uint16_t view_copy_1(uint16_t s, uint16_t d, uint16_t) {
    return dispatch({view_copy_1_vga, view_copy_1_ega, view_copy_1_cga, view_copy_1_tandy}, s, d);
}
uint16_t view_copy_2(uint16_t s, uint16_t d, uint16_t) {
    return dispatch({view_copy_2_vga, view_copy_2_ega, view_copy_2_cga, view_copy_2_tandy}, s, d);
}
uint16_t view_copy_3(uint16_t s, uint16_t d, uint16_t) {
    return dispatch({view_copy_3_vga, view_copy_3_ega, view_copy_3_cga, view_copy_3_tandy}, s, d);
}
uint16_t view_copy_4(uint16_t s, uint16_t d, uint16_t) {
    return dispatch({view_copy_4_vga, view_copy_4_ega, view_copy_4_cga, view_copy_4_tandy}, s, d);
}
uint16_t view_copy_5(uint16_t s, uint16_t d, uint16_t) {
    return dispatch({view_copy_5_vga, view_copy_5_ega, view_copy_5_cga, view_copy_5_tandy}, s, d);
}
uint16_t view_copy_6(uint16_t s, uint16_t d, uint16_t) {
    return dispatch({view_copy_6_vga, view_copy_6_ega, view_copy_6_cga, view_copy_6_tandy}, s, d);
}
uint16_t view_copy_7(uint16_t s, uint16_t d, uint16_t) {
    return dispatch({view_copy_7_vga, view_copy_7_ega, view_copy_7_cga, view_copy_7_tandy}, s, d);
}
uint16_t view_copy_8(uint16_t s, uint16_t d, uint16_t) {
    return dispatch({view_copy_8_vga, view_copy_8_ega, view_copy_8_cga, view_copy_8_tandy}, s, d);
}

}  // namespace kn
