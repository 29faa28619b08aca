// The picture decoder: LZW codes of 9-12 bits read through a 1,024-byte window, the dictionary
// block on the DOS arena, and the string stack that puts each string out in its right order.
#include <algorithm>
#include <vector>

#include "graphics/pictures.h"
#include "machine/addresses.h"
#include "machine/dos.h"

namespace kn {

namespace {

// Past this bit of the window fewer than four whole bytes are left: the window is refilled.
constexpr uint16_t REFILL_BIT = 8168;
constexpr uint16_t MAX_WIDTH = 12;
// read_code's answer when the input has run out.
constexpr uint16_t NO_INPUT = 0xFFFF;
// A longer string can only come from a damaged dictionary.
constexpr size_t MAX_STRING = 65535;

// The working state of one decode that lives outside the data segment: the string stack, as the
// DOS game kept it, and the bounds of the input and output.
struct Decode {
    uint32_t input_left = 0;    // source bytes that may still be taken
    uint32_t output_left = 0;   // destination bytes that may still be written
    uint16_t window_valid = 0;  // window bytes, from its start, that hold input
    std::vector<uint8_t> stack;
};

// The bytes from `p` to the end of the arena block whose data start at p's segment, or to the
// end of the segment when the segment begins no arena block.
uint32_t block_room(FarPtr p) {
    const uint32_t segment_room = 0x10000u - p.off();
    const uint32_t block = dos_block_bytes(p.seg());
    if (block == 0) return segment_room;
    return p.off() < block ? std::min(block - p.off(), segment_room) : 0;
}

// Where the output may go: as block_room, and in the data segment only below the emulated stack.
uint32_t output_room(FarPtr p) {
    if (p.seg() == DGROUP) return p.off() < STACK_FLOOR ? uint32_t{STACK_FLOOR} - p.off() : 0;
    return block_room(p);
}

// Copies up to `count` source bytes to the window from byte `at` on; the count taken.
uint16_t take_input(Decode& d, uint16_t at, uint16_t count) {
    const FarPtr window = ds_lzw_window_ptr.get();
    const FarPtr source = ds_lzw_source.get();
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count, d.input_left));
    for (uint16_t k = 0; k < n; ++k) {
        far_wr8(window, static_cast<uint16_t>(at + k), far_rd8(source, k));
    }
    ds_lzw_source.set(source.plus(n));
    d.input_left -= n;
    return n;
}

// The next code of the stream, or NO_INPUT when its bits lie past the input.
uint16_t read_code(Decode& d) {
    const uint16_t width = ds_lzw_width.get();
    const uint16_t p = ds_lzw_bit_pos.get();
    ds_lzw_bit_pos.set(static_cast<uint16_t>(p + width));
    uint16_t i = p >> 3;
    const FarPtr window = ds_lzw_window_ptr.get();
    if (p >= REFILL_BIT) {
        ds_lzw_bit_pos.set(static_cast<uint16_t>((p & 7) + width));
        const uint16_t kept = i < LZW_WINDOW_BYTES ? static_cast<uint16_t>(LZW_WINDOW_BYTES - i) : 0;
        for (uint16_t k = 0; k < kept; ++k) {
            far_wr8(window, k, far_rd8(window, static_cast<uint16_t>(i + k)));
        }
        const uint16_t still_valid = d.window_valid > i ? static_cast<uint16_t>(d.window_valid - i) : 0;
        // Port: the DOS game filled i bytes behind the kept ones, trusting the stored position;
        // entered with a position of 8192 or more that wrote past the window. The fill stops at
        // the window's end.
        const uint16_t fill = static_cast<uint16_t>(LZW_WINDOW_BYTES - kept);
        d.window_valid = static_cast<uint16_t>(still_valid + take_input(d, kept, fill));
        i = 0;
    }
    const uint16_t shift = p & 7;
    // Port: past the end of the input the DOS game read whatever followed; the picture ends there.
    if (uint32_t{i} * 8 + shift + width > uint32_t{d.window_valid} * 8) return NO_INPUT;
    const uint32_t bits = far_rd8(window, i) | (far_rd8(window, static_cast<uint16_t>(i + 1)) << 8) |
                          (uint32_t{far_rd8(window, static_cast<uint16_t>(i + 2))} << 16);
    // The mask of width w is the word at DS:1078 + 2w (widths 9-12: the four masks).
    const uint16_t mask = ds_rd16(static_cast<uint16_t>(ds_lzw_masks.off + 2 * (width - 9)));
    return static_cast<uint16_t>(static_cast<uint16_t>(bits >> shift) & mask);
}

// Writes one decoded byte; false when the output has no more room.
bool put(Decode& d, uint8_t byte) {
    if (d.output_left == 0) return false;
    const FarPtr dest = ds_lzw_dest.get();
    far_wr8(dest, byte);
    ds_lzw_dest.set(dest.plus(1));
    --d.output_left;
    return true;
}

void push(Decode& d, uint8_t byte) {
    d.stack.push_back(byte);
    ds_lzw_stack_count.set(static_cast<uint16_t>(d.stack.size()));
}

uint16_t entry_prefix(uint16_t code) {
    return seg_rd16(ds_lzw_dict_seg.get(), static_cast<uint16_t>(3 * code));
}
uint8_t entry_suffix(uint16_t code) {
    return seg_rd8(ds_lzw_dict_seg.get(), static_cast<uint16_t>(3 * code + 2));
}

}  // namespace

bool lzw_alloc() {
    uint16_t error = 0;
    const uint16_t segment = dos_alloc(LZW_DICT_PARAGRAPHS, &error);
    ds_lzw_dict_seg.set(segment ? segment : error);
    return segment != 0;
}

void lzw_free() { dos_free(ds_lzw_dict_seg.get()); }

void lzw_decode_picture(FarPtr source, FarPtr destination) {
    ds_lzw_next.set(LZW_FIRST_FREE);
    ds_lzw_width.set(9);
    ds_lzw_limit.set(512);
    ds_lzw_bit_pos.set(0);
    ds_lzw_stack_count.set(0);
    lzw_decode_body(source, destination);
}

void lzw_decode_body(FarPtr source, FarPtr destination) {
    ds_lzw_source.set(source);
    ds_lzw_dest.set(destination);
    Decode d;
    d.input_left = block_room(source);
    d.output_left = output_room(destination);
    d.window_valid = take_input(d, 0, LZW_WINDOW_BYTES);

    for (;;) {
        uint16_t c = read_code(d);
        if (c == NO_INPUT || c == LZW_END) return;
        if (c == LZW_CLEAR) {
            ds_lzw_width.set(9);
            ds_lzw_limit.set(512);
            ds_lzw_next.set(LZW_FIRST_FREE);
            const uint16_t literal = read_code(d);
            // Port: the DOS game took any code here as a byte (NO_INPUT is above 255 too).
            if (literal > 255) return;
            ds_lzw_previous.set(literal);
            ds_lzw_code.set(literal);
            ds_lzw_first.set(static_cast<uint8_t>(literal));
            ds_lzw_final.set(static_cast<uint8_t>(literal));
            if (!put(d, static_cast<uint8_t>(literal))) return;
            continue;
        }

        const uint16_t next = ds_lzw_next.get();
        // Port: the DOS game took every code at or above the next free one as the code that is
        // not yet in the dictionary; one above it can only come from a damaged stream.
        if (c > next) return;
        ds_lzw_incoming.set(c);
        ds_lzw_code.set(c);
        d.stack.clear();
        ds_lzw_stack_count.set(0);
        if (static_cast<int16_t>(c) >= static_cast<int16_t>(next)) {
            // Not yet in the dictionary: the previous string and its own first byte.
            ds_lzw_code.set(ds_lzw_previous.get());
            push(d, ds_lzw_final.get());
            c = ds_lzw_previous.get();
        }
        while (static_cast<int16_t>(c) > 255) {
            if (d.stack.size() > MAX_STRING) return;
            // Port: only a previous code left by a damaged stream can lie past the dictionary.
            if (c >= LZW_ENTRIES) return;
            push(d, entry_suffix(c));
            c = entry_prefix(c);
            ds_lzw_code.set(c);
        }
        ds_lzw_first.set(static_cast<uint8_t>(c));
        ds_lzw_final.set(static_cast<uint8_t>(c));
        push(d, static_cast<uint8_t>(c));

        while (!d.stack.empty()) {
            if (!put(d, d.stack.back())) return;
            d.stack.pop_back();
            ds_lzw_stack_count.set(static_cast<uint16_t>(d.stack.size()));
        }

        // Port: the DOS game stored entry 4096 and on past the end of the dictionary block when a
        // stream went on without a clear; the dictionary now stays full until the next clear.
        if (next < LZW_ENTRIES) {
            const uint16_t seg = ds_lzw_dict_seg.get();
            seg_wr16(seg, static_cast<uint16_t>(3 * next), ds_lzw_previous.get());
            seg_wr8(seg, static_cast<uint16_t>(3 * next + 2), ds_lzw_first.get());
            ds_lzw_next.set(static_cast<uint16_t>(next + 1));
        }
        ds_lzw_previous.set(ds_lzw_incoming.get());
        const uint16_t width = ds_lzw_width.get();
        if (static_cast<int16_t>(ds_lzw_next.get()) >= static_cast<int16_t>(ds_lzw_limit.get()) &&
            width != MAX_WIDTH) {
            ds_lzw_width.set(static_cast<uint16_t>(width + 1));
            ds_lzw_limit.set(static_cast<uint16_t>(ds_lzw_limit.get() * 2));
        }
    }
}

}  // namespace kn
