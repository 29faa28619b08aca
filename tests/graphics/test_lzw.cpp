// The picture decoder: hand-worked streams, round trips through the kit's encoder (refills, code
// widths, a full dictionary), damaged streams, and the dictionary block on the arena.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/pictures.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "machine/addresses.h"
#include "machine/dos.h"

namespace {

using kit::Bytes;
using kit::Codes;

constexpr kn::FarPtr DS_PICTURES{kn::DGROUP, 0x1094};

// A fresh arena with the dictionary taken first (at 3B74h) and the decoder's initial data planted.
void fresh_decoder() {
    kn::dos_heap_init();
    ASSERT_TRUE(kn::lzw_alloc());
    ASSERT_EQ(kn::ds_rd16(0x1078), 0x3B74);
    kit::plant_lzw_data();
}

// A new arena block holding exactly `bytes` (rounded up to whole paragraphs, the rest zero).
kn::FarPtr block_with(const Bytes& bytes, uint16_t extra_paragraphs = 0) {
    const uint16_t paragraphs = static_cast<uint16_t>((bytes.size() + 15) / 16 + extra_paragraphs);
    const uint16_t seg = kn::dos_alloc(paragraphs, nullptr);
    EXPECT_NE(seg, 0);
    const kn::FarPtr p(seg, 0);
    for (uint32_t i = 0; i < uint32_t{paragraphs} * 16; ++i) {
        kn::far_wr8(p, static_cast<uint16_t>(i), i < bytes.size() ? bytes[i] : 0);
    }
    return p;
}

// Decodes `stream` from an arena block into DS:1094 and returns the bytes written.
Bytes decode(const Bytes& stream) {
    const kn::FarPtr source = block_with(stream);
    kn::lzw_decode_picture(source, DS_PICTURES);
    const kn::FarPtr dest = kn::ds_rdfar(0x0C70);
    EXPECT_EQ(dest.seg(), kn::DGROUP);
    return kit::read_ds(0x1094, static_cast<uint16_t>(dest.off() - 0x1094));
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

uint16_t entry_prefix(uint16_t k) { return kn::seg_rd16(kn::ds_rd16(0x1078), static_cast<uint16_t>(3 * k)); }
uint8_t entry_suffix(uint16_t k) { return kn::seg_rd8(kn::ds_rd16(0x1078), static_cast<uint16_t>(3 * k + 2)); }

TEST(LzwDecode, HandWorkedStreams) {
    fresh_decoder();
    // 256, 65, 66, 258, 257 in 9 bits, least significant bit first, packed by hand.
    const Bytes stream = {0x00, 0x83, 0x08, 0x11, 0x18, 0x10};
    EXPECT_EQ(kit::lzw_pack({256, 65, 66, 258, 257}), stream);
    EXPECT_EQ(decode(stream), (Bytes{65, 66, 65, 66}));
    EXPECT_EQ(entry_prefix(258), 65);
    EXPECT_EQ(entry_suffix(258), 66);
    EXPECT_EQ(entry_prefix(259), 66);
    EXPECT_EQ(entry_suffix(259), 65);
    EXPECT_EQ(kn::ds_rd16(0x1080), 260);  // next free code
    EXPECT_EQ(kn::ds_rd16(0x1084), 9);    // width

    const struct {
        Codes codes;
        Bytes out;
    } cases[] = {
        // 258 arrives before it is in the dictionary: the previous string plus its own first byte.
        {{256, 65, 258, 257}, {65, 65, 65}},
        {{256, 65, 258, 259, 257}, {65, 65, 65, 65, 65, 65}},
        // A clear in the middle starts again; the code after it is a byte.
        {{256, 'A', 'B', 258, 256, 'C', 258, 257}, text("ABABCCC")},
        // 258 = "AB", 259 = "BC", 258 makes 260 = "CA"; 261 is not made yet: "AB" + "A".
        {{256, 'A', 'B', 'C', 258, 261, 257}, text("ABCABABA")},
        // The end code stops the picture even with codes behind it.
        {{256, 'x', 257, 'y', 'z', 257}, text("x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.codes));
        EXPECT_EQ(decode(kit::lzw_pack(c.codes)), c.out);
    }
}

TEST(LzwDecode, CodesWidenOnceEntry511IsMade) {
    fresh_decoder();
    // A clear, then 255 bytes in 9 bits: the 254 entries 258-511 are made and the next free code
    // is 512, so from here on codes are 10 bits. Widths are given by hand, not by the kit's model.
    std::vector<std::pair<uint16_t, int>> codes{{256, 9}};
    Bytes expected;
    for (int i = 0; i < 255; ++i) {
        codes.push_back({static_cast<uint16_t>(i), 9});
        expected.push_back(static_cast<uint8_t>(i));
    }
    // Byte i makes entry 257 + i = (i - 1, i): entry 300 = (42, 43), entry 511 = (253, 254).
    codes.push_back({300, 10});
    codes.push_back({511, 10});
    codes.push_back({257, 10});
    expected.insert(expected.end(), {42, 43, 253, 254});
    EXPECT_EQ(decode(kit::lzw_pack_widths(codes)), expected);
    EXPECT_EQ(entry_prefix(511), 253);
    EXPECT_EQ(entry_suffix(511), 254);
    EXPECT_EQ(kn::ds_rd16(0x1080), 514);
    EXPECT_EQ(kn::ds_rd16(0x1084), 10);
    EXPECT_EQ(kn::ds_rd16(0x1086), 1024);
}

// Data that compresses like the game's pictures: runs of a few colours with varying lengths.
Bytes run_data(size_t runs, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    for (size_t i = 0; i < runs; ++i) {
        out.push_back(static_cast<uint8_t>(rng() % 12));
        out.push_back(static_cast<uint8_t>(1 + rng() % 40));
    }
    return out;
}

Bytes random_data(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

TEST(LzwDecode, RoundTrips) {
    const struct {
        const char* what;
        Bytes data;
        size_t min_stream;  // the stream must be at least this long for the case to prove its point
    } cases[] = {
        {"one byte", {7}, 0},
        {"runs over several windows (refills) up to 12-bit codes", run_data(12000, 1), 8 * 1024},
        {"one byte repeated: every string is the KwKwK case", Bytes(20000, 0x55), 0},
        {"random bytes: the dictionary fills and clears", random_data(12000, 2), 3 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_decoder();
        const Bytes stream = kit::lzw_encode(c.data);
        EXPECT_GE(stream.size(), c.min_stream);
        EXPECT_EQ(decode(stream), c.data);
    }
}

TEST(LzwDecode, FullDictionaryThenAClear) {
    fresh_decoder();
    const Bytes data = random_data(6000, 5);
    const Codes codes = kit::lzw_codes(data);
    // The decoder makes entries 258-4095 with codes 2-3839 after the first clear; then one more
    // clear, after which too few codes follow to reach entry 4095 again.
    ASSERT_GT(codes.size(), 3841u);
    ASSERT_EQ(codes[3840], 256);
    ASSERT_EQ(std::count(codes.begin(), codes.end(), 256), 2);
    ASSERT_LT(codes.size(), 3841u + 3838u);
    const kn::FarPtr source = block_with(kit::lzw_pack(codes));
    const uint16_t dict = kn::ds_rd16(0x1078);
    const kn::FarPtr after_dict(static_cast<uint16_t>(dict + 0x300), 0);
    const Bytes after_block = kit::read_far(after_dict, 64);

    kn::lzw_decode_picture(source, DS_PICTURES);
    EXPECT_EQ(kit::read_ds(0x1094, data.size()), data);
    EXPECT_EQ(kn::ds_rd16(0x0C70), 0x1094 + data.size());
    // Entry 4095, the last of the block, was made by code 3839 with code 3838 as its prefix.
    EXPECT_EQ(entry_prefix(4095), codes[3838]);
    // Nothing past the block: the next block's memory control block and data are untouched.
    EXPECT_EQ(kit::read_far(after_dict, 64), after_block);
}

// Runs a damaged stream from an arena block into a destination block of `dest_bytes` and checks
// that nothing outside the destination block, the dictionary and the decoder's state changed.
struct DamagedRun {
    Bytes output;
    kn::FarPtr dest_block;
};

DamagedRun decode_damaged(const Bytes& stream, uint16_t dest_bytes, const Bytes& spill = {}) {
    kn::dos_heap_init();
    EXPECT_TRUE(kn::lzw_alloc());
    kit::plant_lzw_data();
    const uint16_t dest_seg = kn::dos_alloc(static_cast<uint16_t>(dest_bytes / 16), nullptr);
    const kn::FarPtr dest(dest_seg, 0);
    const kn::FarPtr source = block_with(stream);
    // Bytes that stand right behind the source block, over the arena's next control block.
    const uint32_t block_end = source.lin() + static_cast<uint32_t>((stream.size() + 15) / 16 * 16);
    for (size_t i = 0; i < spill.size(); ++i) kn::wr8(block_end + static_cast<uint32_t>(i), spill[i]);

    std::vector<uint8_t> before(kn::mem, kn::mem + kn::MEM_SIZE);
    kn::lzw_decode_picture(source, dest);

    const uint32_t dict = uint32_t{kn::ds_rd16(0x1078)} << 4;
    for (uint32_t a = 0; a < kn::MEM_SIZE; ++a) {
        if (kn::mem[a] == before[a]) continue;
        const bool in_state = a >= kn::DS_BASE + 0x0C6C && a < kn::DS_BASE + 0x1094;
        const bool in_dict = a >= dict && a < dict + 12288;
        const bool in_dest = a >= dest.lin() && a < dest.lin() + dest_bytes;
        if (!in_state && !in_dict && !in_dest) {
            ADD_FAILURE() << "byte at " << std::hex << a << " changed";
            break;
        }
    }
    const uint16_t written = static_cast<uint16_t>(kn::ds_rdfar(0x0C70).off() - dest.off());
    return {kit::read_far(dest, written), dest};
}

TEST(LzwDecode, DamagedStreamsEndInsideTheirBounds) {
    const Bytes data = run_data(1500, 9);
    const Codes good = kit::lzw_codes(data, false);  // no end code
    Bytes no_end = kit::lzw_pack(good);
    // Cut at a whole paragraph, so that the block holds nothing behind it.
    Bytes truncated(no_end.begin(), no_end.begin() + static_cast<long>((no_end.size() / 2) & ~size_t{15}));
    // Random bytes after the codes, up to the block's end.
    Bytes garbage_tail = no_end;
    const Bytes noise = random_data(4000, 11);
    garbage_tail.insert(garbage_tail.end(), noise.begin(), noise.end());

    auto is_prefix_of_data = [&](const Bytes& out) {
        return out.size() <= data.size() && std::equal(out.begin(), out.end(), data.begin());
    };

    {
        SCOPED_TRACE("no end code: the picture ends with the input");
        const DamagedRun r = decode_damaged(no_end, 8192);
        ASSERT_GE(r.output.size(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), r.output.begin()));
        // What the block's zero padding adds is at most a few literal zeros.
        EXPECT_LE(r.output.size(), data.size() + 16);
    }
    {
        SCOPED_TRACE("truncated: a prefix of the picture");
        const DamagedRun r = decode_damaged(truncated, 8192);
        EXPECT_TRUE(is_prefix_of_data(r.output));
        EXPECT_GT(r.output.size(), data.size() / 3);
    }
    {
        SCOPED_TRACE("random bytes after the codes");
        const DamagedRun r = decode_damaged(garbage_tail, 8192);
        ASSERT_GE(r.output.size(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), r.output.begin()));
    }
    {
        SCOPED_TRACE("a code above the next free code");
        const DamagedRun r = decode_damaged(kit::lzw_pack({256, 'A', 'B', 300, 'C', 257}), 1024);
        EXPECT_EQ(r.output, text("AB"));
    }
    {
        SCOPED_TRACE("a code above 255 right after a clear");
        EXPECT_EQ(decode_damaged(kit::lzw_pack({256, 258, 'A', 257}), 1024).output, Bytes{});
        EXPECT_EQ(decode_damaged(kit::lzw_pack({256, 'A', 256, 256, 'B', 257}), 1024).output, text("A"));
    }
    {
        SCOPED_TRACE("the input stops at its block's end though the stream goes on behind it");
        const Bytes whole = kit::lzw_encode(data);
        const size_t cut = (whole.size() / 2) & ~size_t{15};
        const Bytes first(whole.begin(), whole.begin() + static_cast<long>(cut));
        const Bytes rest(whole.begin() + static_cast<long>(cut), whole.end());
        const DamagedRun r = decode_damaged(first, 8192, rest);
        EXPECT_TRUE(is_prefix_of_data(r.output));
        EXPECT_LT(r.output.size(), data.size());
    }
    {
        SCOPED_TRACE("more output than the destination block holds");
        const DamagedRun r = decode_damaged(kit::lzw_encode(Bytes(30000, 9)), 2048);
        EXPECT_EQ(r.output, Bytes(2048, 9));
    }
}

TEST(LzwDecode, AStoredBitPositionPastTheWindowWritesOnlyInsideIt) {
    // The body decodes on from the stored state; a bit position of 8192 and up names a byte past
    // the 1,024-byte window (DS:0C74-1073). The refill fills the window and nothing behind it.
    for (const uint16_t position : {uint16_t{8168}, uint16_t{8192}, uint16_t{9000}, uint16_t{0xFFF8}}) {
        SCOPED_TRACE(position);
        fresh_decoder();
        const kn::FarPtr window = kn::ds_rdfar(0x1074);
        const Bytes guard(0x2000, 0x5A);
        kit::plant_ds(0x1094, guard);
        const kn::FarPtr source = block_with(random_data(9000, 3));
        const kn::FarPtr dest = block_with(Bytes(2048, 0));
        kn::ds_wr16(0x1092, position);
        kn::lzw_decode_body(source, dest);
        EXPECT_EQ(kn::ds_rdfar(0x1074).lin(), window.lin());
        EXPECT_EQ(kit::read_ds(0x1094, 0x2000), guard);
    }
}

TEST(LzwDecode, AStreamWithoutClearsKeepsTheDictionaryInItsBlock) {
    // 5000 bytes as literal codes without a clear: the decoder's entries would reach 4096 and on.
    Codes codes{256};
    Bytes expected;
    for (int i = 0; i < 5000; ++i) {
        codes.push_back(static_cast<uint16_t>((i * 7) & 0xFF));
        expected.push_back(static_cast<uint8_t>((i * 7) & 0xFF));
    }
    // Byte i makes entry 257 + i: entry 300 is bytes 42 and 43, used once the dictionary is full.
    codes.push_back(300);
    expected.push_back(static_cast<uint8_t>((42 * 7) & 0xFF));
    expected.push_back(static_cast<uint8_t>((43 * 7) & 0xFF));
    codes.push_back(257);
    const DamagedRun r = decode_damaged(kit::lzw_pack(codes), 8192);
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(kn::ds_rd16(0x1080), 4096);
    EXPECT_EQ(kn::ds_rd16(0x1084), 12);
}

TEST(LzwDecode, OutputIntoTheDataSegmentStopsBelowTheStack) {
    fresh_decoder();
    const kn::FarPtr source = block_with(kit::lzw_encode(Bytes(4000, 0x33)));
    kit::plant_ds(0xF640, {1, 2, 3, 4});
    kn::lzw_decode_picture(source, kn::FarPtr(kn::DGROUP, 0xF000));
    EXPECT_EQ(kn::ds_rd16(0x0C70), 0xF640);
    EXPECT_EQ(kit::read_ds(0xF63C, 8), (Bytes{0x33, 0x33, 0x33, 0x33, 1, 2, 3, 4}));
}

TEST(LzwDictionary, TakesAndGivesBack768Paragraphs) {
    kn::dos_heap_init();
    ASSERT_TRUE(kn::lzw_alloc());
    EXPECT_EQ(kn::ds_rd16(0x1078), 0x3B74);
    // MCB 3B73h: 'M', taken, 300h paragraphs; the rest of the arena follows as the last block.
    EXPECT_EQ(kn::seg_rd8(0x3B73, 0), 'M');
    EXPECT_EQ(kn::seg_rd16(0x3B73, 1), 8);
    EXPECT_EQ(kn::seg_rd16(0x3B73, 3), 0x300);
    EXPECT_EQ(kn::seg_rd8(0x3E74, 0), 'Z');
    EXPECT_EQ(kn::seg_rd16(0x3E74, 3), 0xA000 - 0x3E74 - 1);
    kn::lzw_free();
    EXPECT_EQ(kn::seg_rd16(0x3B73, 1), 0);

    // An arena of 767 paragraphs: no room; the DOS error stands in place of the segment.
    kn::dos_heap_init();
    kn::seg_wr16(0x3B73, 3, 767);
    EXPECT_FALSE(kn::lzw_alloc());
    EXPECT_EQ(kn::ds_rd16(0x1078), 8);
}

}  // namespace
