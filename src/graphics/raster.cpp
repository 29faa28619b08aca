// The primitive rasteriser's front: the per-card routine words and window rows, the colour
// conversion for the smaller palettes, half B of the terrain, the split of a triangle at its middle
// vertex into flat parts, and the edge set-up of flat parts and lines.
#include "graphics/raster.h"

#include <utility>

#include "machine/addresses.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace kn {

namespace {

constexpr uint16_t HALF_B_FIRST = 512;
constexpr uint16_t HALF_B_DRAWN = 510;  // half B's primitives drawn, at most
constexpr uint8_t WINDOW_TOP = 64;      // page row of window row 0

uint16_t screen_x(uint16_t v) { return ds_vertex_screen_x.get(v); }
uint16_t row_word(uint16_t v) { return ds_vertex_screen_row.get(v); }
uint8_t row_byte(uint16_t v) { return static_cast<uint8_t>(ds_vertex_screen_row.get(v)); }

uint16_t rows_of(uint8_t top, uint8_t bottom) { return static_cast<uint16_t>((bottom << 8) | top); }

// The rows left and the top row of a part; returns n, the rows after the first.
uint8_t start_rows(uint16_t rows) {
    const uint8_t top = static_cast<uint8_t>(rows);
    const uint8_t n = static_cast<uint8_t>((rows >> 8) - top);
    ds_scratch_B7E2.set(static_cast<uint8_t>(n + 1));
    ds_edge_row.set(top);
    return n;
}

// The step from `from` to `to` over n rows, as the span routines subtract it: (from - to) / n with
// the sign kept apart, or the whole difference when n is 0. Every difference is 16-bit and the
// division unsigned, so ends 32,768 or more apart (a corner left of the window, the other end
// inside it) step by the short way round.
uint16_t edge_step(uint16_t from, uint16_t to, uint8_t n) {
    const uint16_t d = static_cast<uint16_t>(from - to);
    if (n == 0) return d;
    if (static_cast<int16_t>(d) < 0) {
        const uint16_t magnitude = static_cast<uint16_t>(to - from);
        return static_cast<uint16_t>(0 - static_cast<uint16_t>(magnitude / n));
    }
    return static_cast<uint16_t>(d / n);
}

bool before(uint16_t a, uint16_t b) { return static_cast<int16_t>(a - b) < 0; }

}  // namespace

void video_mode_setup() {
    const uint16_t mode = ds_video_mode.get();
    uint16_t triangle, line;
    if (mode >= 14) {
        triangle = SpanRoutine::VGA_TRIANGLE;
        line = SpanRoutine::VGA_LINE;
    } else if (mode == 13) {
        triangle = SpanRoutine::EGA_TRIANGLE;
        line = SpanRoutine::EGA_LINE;
    } else if (mode >= 9) {
        triangle = SpanRoutine::TANDY_TRIANGLE;
        line = SpanRoutine::TANDY_LINE;
    } else {
        triangle = SpanRoutine::CGA_TRIANGLE;
        line = SpanRoutine::CGA_LINE;
    }
    ds_span_triangle.set(triangle);
    ds_span_line.set(line);

    for (uint16_t k = 0; k < ds_window_rows.count; ++k) {
        const uint16_t row = static_cast<uint16_t>(WINDOW_TOP + k);
        uint16_t offset;
        if (mode >= 14) offset = static_cast<uint16_t>(0x5028 + 320 * k);
        else if (mode == 13) offset = static_cast<uint16_t>(0x0A05 + 40 * k);
        else if (mode >= 9) offset = static_cast<uint16_t>(0x2000 * (row & 3) + 160 * (row >> 2) + 20);
        else offset = static_cast<uint16_t>(80 * (row >> 1) + 10 + ((k & 1) ? 0x2000 : 0));
        ds_window_rows.set(k, offset);
    }
}

void colour_remap(uint16_t segment, uint16_t start, uint16_t end, uint16_t table) {
    const uint16_t mode = ds_video_mode.get();
    const bool cga = mode == 4;
    if (!cga && mode != 9 && mode != 13) return;
    // Port: the original counted end - start bytes in its loop counter, so an end at or below the
    // start went round the whole data segment (the emulated stack included); here it converts the
    // byte at start alone.
    const uint16_t stop = end > start ? end : static_cast<uint16_t>(start + 1);
    for (uint16_t o = start; o != stop; ++o) {
        uint8_t value = ds_rd8(o);
        if (cga) value = ds_rd8(static_cast<uint16_t>(table + value));
        else if (value >= 16) value = ds_rd8(static_cast<uint16_t>(table + 16 + value));
        seg_wr8(segment, o, value);
    }
}

void draw_group_b() {
    uint16_t n = ds_vertex_count.get(1);
    if (n > HALF_B_DRAWN) n = HALF_B_DRAWN;
    if (n == 0) return;
    const uint16_t page = ds_page_segments.word(1);
    for (uint16_t v = static_cast<uint16_t>(HALF_B_FIRST - 1 + n); v >= HALF_B_FIRST; --v) {
        const uint8_t attr = ds_vertex_attr.get(v);
        if ((attr & 63) == 0) continue;
        ds_colour_word.set(static_cast<uint16_t>((attr & 63) * 257));
        draw_primitive(page, static_cast<uint8_t>(attr >> 6), v);
    }
}

void draw_primitive(uint16_t segment, uint8_t type, uint16_t v) {
    const uint16_t next = static_cast<uint16_t>(v + 1);
    if (type == 1) {
        if ((screen_x(v) & screen_x(next) & 0x8000) != 0) return;
        const uint16_t top = row_word(v) < row_word(next) ? v : next;
        const uint16_t bottom = top == v ? next : v;
        edge_setup(segment, rows_of(row_byte(top), row_byte(bottom)), screen_x(top), screen_x(bottom));
        return;
    }

    const uint16_t a = type == 2 ? static_cast<uint16_t>(v - 1) : v;
    const uint16_t b = next;
    const uint16_t c = static_cast<uint16_t>(v + 2);
    if ((screen_x(a) & screen_x(b) & screen_x(c) & 0x8000) != 0) return;

    // Top, middle and bottom by their row words, in the original's order of comparisons.
    const uint16_t first = row_word(a) < row_word(b) ? a : b;
    const uint16_t second = first == a ? b : a;
    uint16_t t, m, bot;
    uint16_t rest;
    if (row_word(c) > row_word(second)) {
        bot = c;
        rest = second;
    } else {
        bot = second;
        rest = c;
    }
    if (row_word(rest) <= row_word(first)) {
        t = rest;
        m = first;
    } else {
        t = first;
        m = rest;
    }

    const uint16_t xt = screen_x(t), xm = screen_x(m), xb = screen_x(bot);
    const uint16_t rt = row_word(t), rm = row_word(m), rb = row_word(bot);
    if (rt == rm && rm == rb) {
        // One row from the least to the greatest x.
        uint16_t lo = xt, hi = xt;
        for (const uint16_t x : {xm, xb}) {
            if (before(x, lo)) lo = x;
            if (before(hi, x)) hi = x;
        }
        ds_edge_from_apex.set(0);
        ds_edge_apex_x.set(lo);
        fill_triangle(segment, static_cast<uint16_t>(row_byte(t) * 257), lo, hi);
        return;
    }
    if (rm == rb) {
        ds_edge_from_apex.set(1);
        ds_edge_apex_x.set(xt);
        fill_triangle(segment, rows_of(row_byte(t), row_byte(bot)), xm, xb);
        return;
    }
    if (rm == rt) {
        ds_edge_from_apex.set(0);
        ds_edge_apex_x.set(xb);
        fill_triangle(segment, rows_of(row_byte(m), row_byte(bot)), xt, xm);
        return;
    }

    // The long edge T-B split at M's row; M's row is drawn by both parts.
    const int16_t dx = static_cast<int16_t>(xb - xt);
    const uint16_t span = dx < 0 ? static_cast<uint16_t>(0 - static_cast<uint16_t>(dx)) : static_cast<uint16_t>(dx);
    const uint32_t s = (uint32_t{static_cast<uint16_t>(rm - rt)} * span) / static_cast<uint16_t>(rb - rt);
    const uint16_t split = dx < 0 ? static_cast<uint16_t>(xt - s) : static_cast<uint16_t>(xt + s);
    ds_edge_from_apex.set(1);
    ds_edge_apex_x.set(xt);
    fill_triangle(segment, rows_of(row_byte(t), row_byte(m)), xm, split);
    ds_edge_from_apex.set(0);
    ds_edge_apex_x.set(xb);
    fill_triangle(segment, rows_of(row_byte(m), row_byte(bot)), xm, split);
}

void fill_triangle(uint16_t segment, uint16_t rows, uint16_t xa, uint16_t xb) {
    const uint8_t n = start_rows(rows);
    uint16_t left = xa, right = xb;
    if (before(xb, xa)) std::swap(left, right);

    const uint16_t apex = ds_edge_apex_x.get();
    uint16_t left_step = edge_step(left, apex, n);
    uint16_t right_step = edge_step(right, apex, n);
    if (ds_edge_from_apex.get() == 1) {
        left_step = static_cast<uint16_t>(0 - left_step);
        right_step = static_cast<uint16_t>(0 - right_step);
        left = apex;
        right = apex;
    }
    ds_edge_left_step.set(left_step);
    ds_edge_right_step.set(right_step);
    // The left edge is biased by half a column, the right one so that it takes in its own column.
    ds_edge_left_x.set(static_cast<uint16_t>(left + 64));
    ds_edge_right_x.set(static_cast<uint16_t>(right + 191));

    switch (ds_span_triangle.get()) {
        case SpanRoutine::VGA_TRIANGLE: span_vga_a(segment); break;
        case SpanRoutine::EGA_TRIANGLE: span_ega_a(segment); break;
        case SpanRoutine::CGA_TRIANGLE: span_cga_a(segment); break;
        case SpanRoutine::TANDY_TRIANGLE: span_tandy_a(segment); break;
        default: render_parked("the triangle span routine [D8F8]");
    }
}

void edge_setup(uint16_t segment, uint16_t rows, uint16_t x_top, uint16_t x_bottom) {
    const uint8_t n = start_rows(rows);
    ds_edge_left_x.set(x_top);
    ds_edge_left_step.set(edge_step(x_top, x_bottom, n));
    switch (ds_span_line.get()) {
        case SpanRoutine::VGA_LINE: span_vga_b(segment); break;
        case SpanRoutine::EGA_LINE: span_ega_b(segment); break;
        case SpanRoutine::CGA_LINE: span_cga_b(segment); break;
        case SpanRoutine::TANDY_LINE: span_tandy_b(segment); break;
        default: render_parked("the line span routine [D8FA]");
    }
}

}  // namespace kn
