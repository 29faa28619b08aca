// One-bit bitmaps drawn and read back in every layout, the clipped pixel, and lines.
#include <algorithm>

#include "graphics/gfx_draw.h"
#include "graphics/gfx_layout.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

// Bit i of a bitmap row at DS:row (bit 7 of the first byte is pixel 0).
bool bitmap_bit(uint16_t row, uint32_t i) {
    // The byte address wraps at 16 bits, so a row may cross the end of the data segment. Pixel 10,
    // for example, is byte 1 (10 >> 3), bit 5 (7 - 2).
    const uint8_t byte = ds_rd8(static_cast<uint16_t>(row + (i >> 3)));
    return (byte >> (7 - (i & 7))) & 1;
}

// The layout-specific numbers of the packed layouts as the bitmap bodies use them.
struct Packed {
    uint16_t pixels_per_byte;  // 4 or 2
    uint16_t bits;             // bits per pixel: 2 or 4
    uint8_t pixel_mask;        // the leftmost pixel's bits: 0xC0 or 0xF0
    // Handed to bank_row_up together with row_bytes to step an offset to the row above, since
    // neighbouring rows of these layouts lie in different banks.
    uint16_t bank_top;
    uint16_t row_bytes;
};

constexpr Packed TWO_BANK{4, 2, 0xC0, TWO_BANK_TOP, TWO_BANK_ROW};
constexpr Packed FOUR_BANK{2, 4, 0xF0, FOUR_BANK_TOP, FOUR_BANK_ROW};

// The pixel mask of video byte v of a packed row holding the bitmap row at DS:row, shifted right
// by `shift` pixels.
uint8_t packed_mask(const Packed& l, uint16_t row, uint32_t pixels, uint16_t shift, uint32_t v) {
    uint8_t mask = 0;
    for (uint16_t q = 0; q < l.pixels_per_byte; ++q) {
        // Signed 64-bit, because the pixels left of the bitmap's start come out negative. With
        // shift 3 and four pixels a byte, byte 0 gives i = -3, -2, -1, 0 and byte 1 starts at i =
        // 1.
        const int64_t i = int64_t{v} * l.pixels_per_byte + q - shift;
        // The two bounds keep the edge bytes exact: pixels before the bitmap's first or after its
        // last stay out of the mask, so the caller preserves them.
        if (i >= 0 && i < int64_t{pixels} && bitmap_bit(row, static_cast<uint32_t>(i)))
            mask = static_cast<uint8_t>(mask | (l.pixel_mask >> (q * l.bits)));
    }
    return mask;
}

// The colour repeated over a word, made before a packed bitmap body starts.
uint16_t make_colour_word(GfxLayout layout) {
    // The multiplication copies the pixel value into every pixel position of the word: in two_bank
    // colour 2 gives 0xAAAA, in four_bank colour 5 gives 0x5555. The callers use the low byte and
    // need not care which pixel of a byte they are painting.
    const uint16_t colour = ds_gfx_colour.get();
    const uint16_t word = static_cast<uint16_t>(colour * (layout == GfxLayout::two_bank ? 0x5555 : 0x1111));
    ds_gfx_colour_word.set(word);
    return word;
}

void draw_packed(const Packed& l, uint16_t data, uint16_t row_bytes, uint16_t rows, uint16_t px,
                 uint16_t py, uint8_t colour_byte) {
    const uint16_t seg = ds_gfx_draw_seg.get();
    // The pixel's place within its video byte; the AND works as a remainder because
    // pixels_per_byte is a power of two.
    const uint16_t shift = static_cast<uint16_t>(px & (l.pixels_per_byte - 1));
    const uint32_t pixels = uint32_t{row_bytes} * 8;
    // Rounded up so that a partly covered last byte is included. One bitmap byte at shift 3 in
    // two_bank gives (3 + 8 + 3) / 4 = 3 video bytes, holding 1, 4 and 3 of its pixels.
    const uint32_t video_bytes = (shift + pixels + l.pixels_per_byte - 1) / l.pixels_per_byte;
    uint16_t o = l.pixels_per_byte == 4 ? two_bank_offset(px, py) : four_bank_offset(px, py);
    for (uint16_t k = 0; k < rows; ++k) {
        const uint16_t row = static_cast<uint16_t>(data + k * row_bytes);
        for (uint32_t v = 0; v < video_bytes; ++v) {
            const uint8_t mask = packed_mask(l, row, pixels, shift, v);
            const uint16_t p = static_cast<uint16_t>(o + v);
            // Reads, merges and writes back, since a video byte holds several pixels: those
            // outside the mask keep their old value, and a mask of 0 writes the byte back
            // unchanged.
            seg_wr8(seg, p, static_cast<uint8_t>((seg_rd8(seg, p) & ~mask) | (colour_byte & mask)));
        }
        o = bank_row_up(o, l.bank_top, l.row_bytes);
    }
}

// The inverse of draw_packed, but it walks the bitmap by bytes and looks up each pixel's video
// byte separately, so no edge masks are needed. The colour may arrive repeated over the byte,
// because only its lowest pixel is compared.
void read_packed(const Packed& l, uint16_t data, uint16_t row_bytes, uint16_t rows, uint16_t px,
                 uint16_t py, uint8_t colour) {
    const uint16_t seg = ds_gfx_draw_seg.get();
    const uint16_t shift = static_cast<uint16_t>(px & (l.pixels_per_byte - 1));
    const uint8_t value_mask = static_cast<uint8_t>((1 << l.bits) - 1);
    uint16_t o = l.pixels_per_byte == 4 ? two_bank_offset(px, py) : four_bank_offset(px, py);
    for (uint16_t k = 0; k < rows; ++k) {
        const uint16_t row = static_cast<uint16_t>(data + k * row_bytes);
        for (uint16_t j = 0; j < row_bytes; ++j) {
            uint8_t result = 0;
            for (uint32_t b = 0; b < 8; ++b) {
                // Counted from the leftmost pixel of the video byte at o, not from the pen, hence
                // the added shift.
                const uint32_t q = shift + uint32_t{j} * 8 + b;
                const uint8_t byte = seg_rd8(seg, static_cast<uint16_t>(o + q / l.pixels_per_byte));
                // How far the pixel must move right to reach the low bits. In two_bank q = 5 is
                // pixel 1 of byte 1, so right = (3 - 1) * 2 = 4; in four_bank it is the right half
                // of byte 2 and right = 0.
                const uint16_t right = static_cast<uint16_t>(
                    (l.pixels_per_byte - 1 - q % l.pixels_per_byte) * l.bits);
                if (((byte >> right) & value_mask) == (colour & value_mask))
                    result = static_cast<uint8_t>(result | (0x80 >> b));
            }
            // The whole byte is replaced, so the buffer needs no clearing beforehand.
            ds_wr8(static_cast<uint16_t>(row + j), result);
        }
        o = bank_row_up(o, l.bank_top, l.row_bytes);
    }
}

// Takes no colour: the bit mask only selects pixels, and the colour is what gfx_set_colour last
// loaded into set/reset. The mask therefore has to be set before each planar_touch.
void draw_planar(uint16_t data, uint16_t row_bytes, uint16_t rows, uint16_t px, uint16_t py) {
    const uint16_t seg = ds_gfx_draw_seg.get();
    const uint16_t stride = ds_gfx_row_bytes.get();
    const uint16_t shift = px & 7;
    uint16_t o = planar_offset(px, py, stride);
    for (uint16_t k = 0; k < rows; ++k) {
        const uint16_t row = static_cast<uint16_t>(data + k * row_bytes);
        // Starts empty on each row, so the tail of one row cannot spill into the left edge of the
        // next.
        uint8_t carry = 0;
        for (uint16_t j = 0; j < row_bytes; ++j) {
            const uint8_t bits = ds_rd8(static_cast<uint16_t>(row + j));
            // Pixels pushed out on the right of one byte enter the next on its left. With shift 3,
            // bitmap byte 0xB1 gives 0x16 here and leaves 0x20 as the carry.
            gfx_gc_set(GC_BIT_MASK, static_cast<uint8_t>((bits >> shift) | carry));
            carry = shift ? static_cast<uint8_t>(bits << (8 - shift)) : 0;
            const uint16_t p = static_cast<uint16_t>(o + j);
            planar_touch(seg, p);
        }
        // An unaligned row covers row_bytes + 1 video bytes; this writes the last one, whose
        // pixels are still in the carry. An aligned row has no such byte.
        if (shift) {
            gfx_gc_set(GC_BIT_MASK, carry);
            const uint16_t p = static_cast<uint16_t>(o + row_bytes);
            planar_touch(seg, p);
        }
        o = static_cast<uint16_t>(o - stride);
    }
}

void read_planar(uint16_t data, uint16_t row_bytes, uint16_t rows, uint16_t px, uint16_t py) {
    const uint16_t seg = ds_gfx_draw_seg.get();
    const uint16_t stride = ds_gfx_row_bytes.get();
    const uint16_t shift = px & 7;
    // Read mode 1: each read answers 1 bits where the pixel has the colour-compare colour.
    gfx_gc_set(GC_MODE, 0x08);
    uint16_t o = planar_offset(px, py, stride);
    for (uint16_t k = 0; k < rows; ++k) {
        const uint16_t row = static_cast<uint16_t>(data + k * row_bytes);
        for (uint16_t j = 0; j < row_bytes; ++j) {
            const uint16_t p = static_cast<uint16_t>(o + j);
            // One bitmap byte can straddle two video bytes, so both are read and the wanted eight
            // bits are shifted into the high byte. With shift 3, 0x16 and 0x20 form 0x1620, which
            // becomes 0xB100 and yields 0xB1. With shift 0 the second byte has no effect.
            const uint8_t first = vmem_read(seg, p);
            const uint8_t second = vmem_read(seg, static_cast<uint16_t>(p + 1));
            const uint16_t pair = static_cast<uint16_t>((first << 8 | second) << shift);
            ds_wr8(static_cast<uint16_t>(row + j), static_cast<uint8_t>(pair >> 8));
        }
        o = static_cast<uint16_t>(o - stride);
    }
    // Back to read mode 0 and write mode 0. Left in read mode 1, later reads of video memory would
    // return comparison results instead of plane data.
    gfx_gc_set(GC_MODE, 0);
}

// Both edges of the clip rectangle are inclusive, and the comparison is signed, so negative
// coordinates compare as left of or above zero.
bool inside_clip(int16_t x, int16_t y) {
    return x >= ds_gfx_clip_x_min.gets() && x <= ds_gfx_clip_x_max.gets() &&
           y >= ds_gfx_clip_y_min.gets() && y <= ds_gfx_clip_y_max.gets();
}

}  // namespace

// The pen is only read, so a second call draws at the same place. The clip rectangle is not
// consulted here; the caller must keep the bitmap on the page.
void gfx_draw_bitmap(uint16_t data, uint16_t row_bytes, uint16_t rows) {
    const GfxLayout layout = gfx_layout();
    const uint16_t px = ds_gfx_pen_x.get();
    const uint16_t py = ds_gfx_pen_y.get();
    switch (layout) {
    case GfxLayout::linear: {
        const uint16_t seg = ds_gfx_draw_seg.get();
        const uint8_t colour = ds_gfx_colour.get();
        const uint32_t pixels = uint32_t{row_bytes} * 8;
        uint16_t o = linear_offset(px, py);
        for (uint16_t k = 0; k < rows; ++k) {
            const uint16_t row = static_cast<uint16_t>(data + k * row_bytes);
            // One byte a pixel needs no merging: set bits store the colour and clear bits skip the
            // write.
            for (uint32_t i = 0; i < pixels; ++i)
                if (bitmap_bit(row, i)) seg_wr8(seg, static_cast<uint16_t>(o + i), colour);
            o = static_cast<uint16_t>(o - LINEAR_ROW);
        }
        break;
    }
    case GfxLayout::planar: draw_planar(data, row_bytes, rows, px, py); break;
    case GfxLayout::two_bank:
    case GfxLayout::four_bank:
        // The call to make_colour_word also stores the word in ds_gfx_colour_word; its low byte is
        // the repeated colour that draw_packed merges through its masks.
        draw_packed(layout == GfxLayout::two_bank ? TWO_BANK : FOUR_BANK, data, row_bytes, rows, px, py,
                    static_cast<uint8_t>(make_colour_word(layout)));
        break;
    case GfxLayout::none: break;
    }
}

void gfx_read_bitmap(uint16_t data, uint16_t row_bytes, uint16_t rows) {
    const GfxLayout layout = gfx_layout();
    const uint16_t px = ds_gfx_pen_x.get();
    const uint16_t py = ds_gfx_pen_y.get();
    switch (layout) {
    case GfxLayout::linear: {
        const uint16_t seg = ds_gfx_draw_seg.get();
        const uint8_t colour = ds_gfx_colour.get();
        uint16_t o = linear_offset(px, py);
        for (uint16_t k = 0; k < rows; ++k) {
            const uint16_t row = static_cast<uint16_t>(data + k * row_bytes);
            for (uint16_t j = 0; j < row_bytes; ++j) {
                uint8_t result = 0;
                for (uint16_t b = 0; b < 8; ++b)
                    if (seg_rd8(seg, static_cast<uint16_t>(o + j * 8 + b)) == colour)
                        result = static_cast<uint8_t>(result | (0x80 >> b));
                ds_wr8(static_cast<uint16_t>(row + j), result);
            }
            o = static_cast<uint16_t>(o - LINEAR_ROW);
        }
        break;
    }
    // The colour to look for is not passed: the card compares against the colour-compare register,
    // which gfx_set_colour loads.
    case GfxLayout::planar: read_planar(data, row_bytes, rows, px, py); break;
    case GfxLayout::two_bank:
    case GfxLayout::four_bank:
        read_packed(layout == GfxLayout::two_bank ? TWO_BANK : FOUR_BANK, data, row_bytes, rows, px, py,
                    static_cast<uint8_t>(make_colour_word(layout)));
        break;
    case GfxLayout::none: break;
    }
}

void gfx_put_pixel(int16_t x, int16_t y) {
    const GfxLayout layout = gfx_layout();
    // The clip test comes before the casts to unsigned, while a negative coordinate can still be
    // recognised.
    if (layout == GfxLayout::none || !inside_clip(x, y)) return;
    const uint16_t ux = static_cast<uint16_t>(x);
    const uint16_t uy = static_cast<uint16_t>(y);
    const uint16_t seg = ds_gfx_draw_seg.get();
    const uint8_t colour = ds_gfx_colour.get();
    switch (layout) {
    case GfxLayout::linear: seg_wr8(seg, linear_offset(ux, uy), colour); break;
    case GfxLayout::planar: {
        const uint16_t o = planar_offset(ux, uy, ds_gfx_row_bytes.get());
        // Selects the single pixel within its byte: x = 10 gives 0x80 >> 2 = 0x20.
        gfx_gc_set(GC_BIT_MASK, static_cast<uint8_t>(0x80 >> (ux & 7)));
        planar_touch(seg, o);
        break;
    }
    case GfxLayout::two_bank: {
        const uint16_t o = two_bank_offset(ux, uy);
        // Pixel 0 of the byte sits in the top two bits. For x = 5 the shift is 6 - 2 * 1 = 4 and
        // the mask 0x30.
        const unsigned shift = 6 - 2 * (ux & 3);
        const uint8_t mask = static_cast<uint8_t>(3 << shift);
        // The shifted colour is masked too, so colour bits above the pixel's width cannot change
        // its neighbours.
        seg_wr8(seg, o, static_cast<uint8_t>((seg_rd8(seg, o) & ~mask) | ((colour << shift) & mask)));
        break;
    }
    case GfxLayout::four_bank: {
        const uint16_t o = four_bank_offset(ux, uy);
        // Even columns are the high half of the byte, odd columns the low half.
        const unsigned shift = (ux & 1) ? 0 : 4;
        const uint8_t mask = static_cast<uint8_t>(0x0F << shift);
        seg_wr8(seg, o, static_cast<uint8_t>((seg_rd8(seg, o) & ~mask) | ((colour << shift) & mask)));
        break;
    }
    case GfxLayout::none: break;
    }
}

void gfx_line_to(int16_t x, int16_t y) {
    if (gfx_layout() == GfxLayout::none) return;
    const int16_t x0 = ds_gfx_pen_x.gets();
    const int16_t y0 = ds_gfx_pen_y.gets();
    const int16_t x_max = ds_gfx_clip_x_max.gets();
    const int16_t x_min = ds_gfx_clip_x_min.gets();
    const int16_t y_max = ds_gfx_clip_y_max.gets();
    const int16_t y_min = ds_gfx_clip_y_min.gets();

    // Vertical lines, and the single point where both ends coincide, go to the rectangle fill. The
    // pen moves before the clip test, so it reaches the target even when nothing is drawn.
    if (x == x0) {
        ds_gfx_pen_y.set(static_cast<uint16_t>(y));
        const int16_t top = std::min(y0, y);
        const int16_t bottom = std::max(y0, y);
        // Once this has ruled out lines that miss the clip rectangle, the clamped ends below stay
        // in order. gfx_fill_rect does no clipping itself, so both steps are needed.
        if (x < x_min || x > x_max || y_max < top || y_min > bottom) return;
        gfx_fill_rect(static_cast<uint16_t>(x), static_cast<uint16_t>(x),
                      static_cast<uint16_t>(std::max(top, y_min)), static_cast<uint16_t>(std::min(bottom, y_max)));
        return;
    }
    if (y == y0) {
        ds_gfx_pen_x.set(static_cast<uint16_t>(x));
        const int16_t left = std::min(x0, x);
        const int16_t right = std::max(x0, x);
        if (x_max < left || x_min > right || y < y_min || y > y_max) return;
        gfx_fill_rect(static_cast<uint16_t>(std::max(left, x_min)), static_cast<uint16_t>(std::min(right, x_max)),
                      static_cast<uint16_t>(y), static_cast<uint16_t>(y));
        return;
    }

    // Bresenham: a straight step along the major axis or a diagonal step, whichever keeps the
    // error smallest; the error starts at 2 minor - major.
    const int16_t sx = x > x0 ? 1 : -1;
    const int16_t sy = y > y0 ? 1 : -1;
    // The subtraction is done in int, so the distance between two 16-bit coordinates fits the
    // unsigned result.
    const uint16_t dx = static_cast<uint16_t>(x > x0 ? x - x0 : x0 - x);
    const uint16_t dy = static_cast<uint16_t>(y > y0 ? y - y0 : y0 - y);
    // On a tie x counts as major; minor then equals major, the diagonal correction is 0 and every
    // step is diagonal.
    const bool x_major = dx >= dy;
    const uint16_t major = x_major ? dx : dy;
    const uint16_t minor = x_major ? dy : dx;
    ds_line_diag_dx.set(static_cast<uint16_t>(sx));
    ds_line_diag_dy.set(static_cast<uint16_t>(sy));
    ds_line_straight_dx.set(static_cast<uint16_t>(x_major ? sx : 0));
    ds_line_straight_dy.set(static_cast<uint16_t>(x_major ? 0 : sy));
    // From (0, 0) to (5, 2) the error starts at -1, a straight step adds 4 and a diagonal one adds
    // -6. The error runs -1, 3, -3, 1, -5, so the steps alternate straight, diagonal, straight,
    // diagonal, straight and end on (5, 2).
    ds_line_diag_error.set(static_cast<uint16_t>(2 * minor - 2 * major));
    ds_line_straight_error.set(static_cast<uint16_t>(2 * minor));

    int16_t px = x0;
    int16_t py = y0;
    uint16_t error = static_cast<uint16_t>(2 * minor - major);
    gfx_put_pixel(px, py);
    // The starting pixel is already plotted, so major steps give major + 1 pixels with both ends
    // included.
    for (uint16_t n = 0; n < major; ++n) {
        // Bit 15 is the sign of the error, which is kept as a wrapping 16-bit word.
        if (error & 0x8000) {
            px = static_cast<int16_t>(px + ds_line_straight_dx.gets());
            py = static_cast<int16_t>(py + ds_line_straight_dy.gets());
            error = static_cast<uint16_t>(error + ds_line_straight_error.get());
        } else {
            px = static_cast<int16_t>(px + ds_line_diag_dx.gets());
            py = static_cast<int16_t>(py + ds_line_diag_dy.gets());
            error = static_cast<uint16_t>(error + ds_line_diag_error.get());
        }
        // Clipping happens per pixel: parts outside the rectangle are still stepped through, so
        // the visible part keeps the same pixels as the unclipped line.
        gfx_put_pixel(px, py);
    }
    ds_gfx_pen_x.set(static_cast<uint16_t>(px));
    ds_gfx_pen_y.set(static_cast<uint16_t>(py));
}

}  // namespace kn
