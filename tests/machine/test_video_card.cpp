// The video card model: ports, status toggles, the attribute flip-flop, EGA planes and latches
// through every read and write mode, and video-memory access per card.
#include <cstddef>
#include <cstring>
#include <memory>

#include "kit/kit.h"
#include "kit/video.h"
#include "machine/video.h"

namespace {

using kn::card;
using kn::card_in;
using kn::card_out;

// A copy of the card model, to check that an operation touched nothing else.
std::unique_ptr<kn::CardState> snapshot() {
    auto copy = std::make_unique<kn::CardState>();
    std::memcpy(copy.get(), &card(), sizeof(kn::CardState));
    return copy;
}

// Byte offsets where the card model differs from `before`.
std::vector<size_t> changed_bytes(const kn::CardState& before) {
    std::vector<size_t> out;
    const auto* a = reinterpret_cast<const uint8_t*>(&before);
    const auto* b = reinterpret_cast<const uint8_t*>(&card());
    for (size_t i = 0; i < sizeof(kn::CardState); ++i)
        if (a[i] != b[i]) out.push_back(i);
    return out;
}

TEST(VideoCard, ResetZeroesAllButTheFourDefaults) {
    kit::fresh_video(kn::Machine::ega);
    std::memset(&card(), 0xAB, sizeof(kn::CardState));
    kn::card_reset();
    const size_t defaults[] = {offsetof(kn::CardState, seq) + 2, offsetof(kn::CardState, gc) + 7,
                               offsetof(kn::CardState, gc) + 8, offsetof(kn::CardState, attr) + 0x12};
    const uint8_t values[] = {0x0F, 0x0F, 0xFF, 0x0F};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&card());
    for (size_t i = 0; i < sizeof(kn::CardState); ++i) {
        uint8_t want = 0;
        for (int d = 0; d < 4; ++d)
            if (defaults[d] == i) want = values[d];
        ASSERT_EQ(bytes[i], want) << "byte " << i;
    }
    EXPECT_EQ(offsetof(kn::CardState, status_toggle), sizeof(kn::CardState) - 1);  // no padding
}

TEST(VideoCard, IndexedRegistersKeepTheirIndexBitsAndIgnoreOutOfRange) {
    kit::fresh_video(kn::Machine::ega);
    struct Case {
        uint16_t index_port;
        uint8_t index_written;
        uint8_t value;
        const uint8_t* index_field;
        uint8_t index_kept;
        const uint8_t* file;  // register file, or null when the write must be ignored
    };
    const kn::CardState& c = card();
    const Case cases[] = {
        {0x3C4, 0xFA, 0x11, &c.seq_index, 2, c.seq},            // 3 bits
        {0x3C4, 0x05, 0x12, &c.seq_index, 5, nullptr},          // past seq[4]
        {0x3CE, 0xF8, 0x13, &c.gc_index, 8, c.gc},              // 4 bits
        {0x3CE, 0x09, 0x14, &c.gc_index, 9, nullptr},           // past gc[8]
        {0x3D4, 0xF8, 0x15, &c.crtc_index, 0x18, c.crtc},       // 5 bits, crtc[24] is the last
        {0x3D4, 0x19, 0x16, &c.crtc_index, 0x19, nullptr},      // past crtc[24]
        {0x3B4, 0xF1, 0x17, &c.herc_index, 0x11, c.herc_crtc},  // 5 bits, herc_crtc[17] is last
        {0x3B4, 0x12, 0x18, &c.herc_index, 0x12, nullptr},      // past herc_crtc[17]
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.index_port << " index " << int(k.index_written));
        card_out(k.index_port, k.index_written);
        EXPECT_EQ(*k.index_field, k.index_kept);
        auto before = snapshot();
        card_out(static_cast<uint16_t>(k.index_port + 1), k.value);
        const auto changed = changed_bytes(*before);
        if (k.file) {
            ASSERT_EQ(changed.size(), 1u);
            EXPECT_EQ(k.file[k.index_kept], k.value);
        } else {
            EXPECT_TRUE(changed.empty());
        }
    }
}

TEST(VideoCard, PlainPortsAndTheTandyArray) {
    kit::fresh_video(kn::Machine::tandy);
    card_out(0x3B8, 0x8A);
    card_out(0x3BF, 0x03);
    card_out(0x3D8, 0x0B);
    card_out(0x3D9, 0x3F);
    card_out(0x3DF, 0xF6);
    card_out(0x3DA, 0xF3);  // Tandy index keeps 5 bits: 13h
    card_out(0x3DE, 0x0C);
    const kn::CardState& c = card();
    EXPECT_EQ(c.herc_mode, 0x8A);
    EXPECT_EQ(c.herc_config, 0x03);
    EXPECT_EQ(c.cga_mode, 0x0B);
    EXPECT_EQ(c.cga_colour, 0x3F);
    EXPECT_EQ(c.tandy_page, 0xF6);
    EXPECT_EQ(c.tandy_index, 0x13);
    EXPECT_EQ(c.tandy[0x13], 0x0C);

    // Ports the card does not know change nothing.
    auto before = snapshot();
    for (uint16_t port : {0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3BA, 0x3DB, 0x388, 0x201, 0x000})
        card_out(port, 0x5A);
    EXPECT_TRUE(changed_bytes(*before).empty());
}

TEST(VideoCard, StatusPortsShareOneToggleAndOtherPortsReadFF) {
    kit::fresh_video(kn::Machine::vga);
    EXPECT_EQ(card_in(0x3DA), 0x08);  // retrace first
    EXPECT_EQ(card_in(0x3BA), 0x00);  // the same alternation
    EXPECT_EQ(card_in(0x3DA), 0x08);
    EXPECT_EQ(card_in(0x3DA), 0x00);
    EXPECT_EQ(card_in(0x3BA), 0x88);  // the monochrome status shows retrace in bit 7 too
    EXPECT_EQ(card_in(0x3BA), 0x00);
    for (uint16_t port : {0x3C0, 0x3C5, 0x3CF, 0x3D5, 0x3B5, 0x388, 0x389, 0x201, 0x3D9})
        EXPECT_EQ(card_in(port), 0xFF) << std::hex << port;
}

TEST(VideoCard, AttributeFlipFlop) {
    kit::fresh_video(kn::Machine::ega);
    const kn::CardState& c = card();
    card_out(0x3C0, 0x05);  // index
    card_out(0x3C0, 0x3A);  // data
    card_out(0x3C0, 0x07);  // index
    EXPECT_EQ(c.attr[5], 0x3A);
    EXPECT_EQ(c.attr_index, 0x07);
    EXPECT_EQ(c.attr_flip, 1);  // the next write is data
    card_in(0x3DA);             // a status read resets it to index
    EXPECT_EQ(c.attr_flip, 0);
    card_out(0x3C0, 0x33);  // pel panning with the palette-address-source bit
    card_out(0x3C0, 0x04);
    EXPECT_EQ(c.attr_index, 0x33);
    EXPECT_EQ(c.attr[0x13], 0x04);
    card_in(0x3BA);  // the monochrome status port leaves the flip-flop alone
    EXPECT_EQ(c.attr_flip, 0);
    card_out(0x3C0, 0x17);  // index kept, but there is no register 17h
    auto before = snapshot();
    card_out(0x3C0, 0x99);
    const auto changed = changed_bytes(*before);
    ASSERT_EQ(changed.size(), 1u);  // only the flip-flop moved
    EXPECT_EQ(changed[0], offsetof(kn::CardState, attr_flip));
    card_out(0x3C0, 0xFF);  // index keeps 6 bits
    EXPECT_EQ(c.attr_index, 0x3F);
}

// ---- EGA planes.

void ega_regs(uint8_t map_mask, uint8_t mode, uint8_t rotate, uint8_t bit_mask,
              uint8_t set_reset = 0, uint8_t enable_sr = 0) {
    kit::port_reg(0x3C4, 2, map_mask);
    kit::port_reg(0x3CE, 5, mode);
    kit::port_reg(0x3CE, 3, rotate);
    kit::port_reg(0x3CE, 8, bit_mask);
    kit::port_reg(0x3CE, 0, set_reset);
    kit::port_reg(0x3CE, 1, enable_sr);
}

void set_planes(uint16_t o, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    card().planes[0][o] = p0;
    card().planes[1][o] = p1;
    card().planes[2][o] = p2;
    card().planes[3][o] = p3;
}

TEST(VideoCardEga, ReadModesLoadTheLatches) {
    kit::fresh_video(kn::Machine::ega);
    set_planes(0x1234, 0x0F, 0x33, 0x55, 0xF0);
    for (uint8_t map = 0; map < 8; ++map) {
        kit::port_reg(0x3CE, 4, map);  // only bits 0-1 select the plane
        const uint8_t want[] = {0x0F, 0x33, 0x55, 0xF0};
        EXPECT_EQ(kn::ega_read(0x1234), want[map & 3]);
    }
    EXPECT_EQ(card().latch[0], 0x0F);
    EXPECT_EQ(card().latch[3], 0xF0);

    // Read mode 1: per bit, 1 where the pixel matches the compare colour on every cared plane.
    // The pixels of this byte (planes 0F, 33, 55, F0), worked out bit by bit:
    //   bit 7: colour 8    bit 6: 12    bit 5: 10    bit 4: 14
    //   bit 3: colour 1    bit 2: 5     bit 1: 3     bit 0: 7
    struct Case {
        uint8_t compare, dont_care, want;
    };
    const Case cases[] = {
        {8, 0x0F, 0x80}, {12, 0x0F, 0x40}, {7, 0x0F, 0x01}, {1, 0x0F, 0x08},
        {0, 0x0F, 0x00},  // colour 0 nowhere
        {0, 0x08, 0x0F},  // only plane 3 compared, wanted clear: the right half
        {1, 0x01, 0x0F},  // only plane 0 compared, wanted set
        {6, 0x06, 0x11},  // planes 1 and 2 both set: colours 14 and 7
        {0, 0x00, 0xFF},  // nothing compared: everything matches, whatever the planes hold
    };
    kit::port_reg(0x3CE, 5, 0x08);
    for (const Case& k : cases) {
        kit::port_reg(0x3CE, 2, k.compare);
        kit::port_reg(0x3CE, 7, k.dont_care);
        EXPECT_EQ(kn::ega_read(0x1234), k.want) << int(k.compare) << "/" << int(k.dont_care);
    }
}

TEST(VideoCardEga, WriteModeZero) {
    kit::fresh_video(kn::Machine::ega);
    struct Case {
        const char* what;
        uint8_t map_mask, rotate, bit_mask, set_reset, enable_sr, value;
        uint8_t want[4];  // planes after the write; the latches hold 0F, 33, 55, F0
    };
    const Case cases[] = {
        {"replace", 0x0F, 0x00, 0xFF, 0, 0, 0xA6, {0xA6, 0xA6, 0xA6, 0xA6}},
        {"map mask", 0x05, 0x00, 0xFF, 0, 0, 0xA6, {0xA6, 0x00, 0xA6, 0x00}},
        {"rotate 3", 0x0F, 0x03, 0xFF, 0, 0, 0xA6, {0xD4, 0xD4, 0xD4, 0xD4}},  // A6 ror 3
        {"AND", 0x0F, 0x08, 0xFF, 0, 0, 0x3C, {0x0C, 0x30, 0x14, 0x30}},
        {"OR", 0x0F, 0x10, 0xFF, 0, 0, 0x3C, {0x3F, 0x3F, 0x7D, 0xFC}},
        {"XOR", 0x0F, 0x18, 0xFF, 0, 0, 0x3C, {0x33, 0x0F, 0x69, 0xCC}},
        {"bit mask", 0x0F, 0x00, 0xF0, 0, 0, 0xA6, {0xAF, 0xA3, 0xA5, 0xA0}},
        {"bit mask 0 stores the latches", 0x0F, 0x00, 0x00, 0, 0, 0xA6, {0x0F, 0x33, 0x55, 0xF0}},
        {"set/reset", 0x0F, 0x00, 0xFF, 0x05, 0x0F, 0x00, {0xFF, 0x00, 0xFF, 0x00}},
        {"set/reset on planes 0-1 only", 0x0F, 0x00, 0xFF, 0x05, 0x03, 0xA6, {0xFF, 0x00, 0xA6, 0xA6}},
        {"set/reset XOR, rotate ignored", 0x0F, 0x1B, 0xFF, 0x0F, 0x0F, 0x00, {0xF0, 0xCC, 0xAA, 0x0F}},
        // The leftmost pixel becomes colour 5; the other seven come from the latches.
        {"one pixel", 0x0F, 0x00, 0x80, 0x05, 0x0F, 0x00, {0x8F, 0x33, 0xD5, 0x70}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_planes(0x0100, 0x0F, 0x33, 0x55, 0xF0);
        ega_regs(0x0F, 0x00, 0, 0xFF);
        kn::ega_read(0x0100);  // latches
        set_planes(0x0200, 0, 0, 0, 0);
        ega_regs(k.map_mask, 0x00, k.rotate, k.bit_mask, k.set_reset, k.enable_sr);
        kn::ega_write(0x0200, k.value);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(card().planes[p][0x0200], k.want[p]) << "plane " << p;
        EXPECT_EQ(card().latch[1], 0x33);  // a write leaves the latches alone
    }
    // Write mode 3 is taken as write mode 0.
    ega_regs(0x0F, 0x03, 0, 0xFF);
    kn::ega_write(0x0300, 0x5A);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(card().planes[p][0x0300], 0x5A);
}

TEST(VideoCardEga, WriteModesOneAndTwo) {
    kit::fresh_video(kn::Machine::ega);
    // Mode 1 copies the latches, bit mask and value ignored, under the map mask.
    set_planes(0x0010, 0x0F, 0x33, 0x55, 0xF0);
    set_planes(0x0020, 0x99, 0x99, 0x99, 0x99);
    ega_regs(0x0F, 0x00, 0, 0xFF);
    kn::ega_read(0x0010);
    ega_regs(0x0B, 0x01, 0x18, 0x00);
    kn::ega_write(0x0020, 0x77);
    EXPECT_EQ(card().planes[0][0x0020], 0x0F);
    EXPECT_EQ(card().planes[1][0x0020], 0x33);
    EXPECT_EQ(card().planes[2][0x0020], 0x99);  // masked out
    EXPECT_EQ(card().planes[3][0x0020], 0xF0);

    // Mode 2: each plane gets all ones or zeros from the value's bit p, then function and mask.
    struct Case {
        uint8_t rotate, bit_mask, value;
        uint8_t want[4];  // latches 0F, 33, 55, F0
    };
    const Case cases[] = {
        {0x00, 0xFF, 0x09, {0xFF, 0x00, 0x00, 0xFF}},
        {0x00, 0x18, 0x09, {0x1F, 0x23, 0x45, 0xF8}},  // two pixels of colour 9, rest latches
        {0x07, 0xFF, 0x09, {0xFF, 0x00, 0x00, 0xFF}},  // the rotate count does not apply
        {0x08, 0xFF, 0x0C, {0x00, 0x00, 0x55, 0xF0}},  // AND
        {0x18, 0x81, 0x0F, {0x8E, 0xB2, 0xD4, 0x71}},  // XOR on the two edge pixels
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "value " << int(k.value) << " mask " << int(k.bit_mask));
        ega_regs(0x0F, 0x00, 0, 0xFF);
        kn::ega_read(0x0010);
        ega_regs(0x0F, 0x02, k.rotate, k.bit_mask);
        kn::ega_write(0x0030, k.value);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(card().planes[p][0x0030], k.want[p]) << "plane " << p;
    }
}

TEST(VideoCardEga, ByteCopyThroughTheLatches) {
    // The view copy's trick: read a byte (all four planes into the latches), write it elsewhere
    // with bit mask 0, and 8 pixels of all four planes move.
    kit::fresh_video(kn::Machine::ega);
    set_planes(0x0040, 0x12, 0x34, 0x56, 0x78);
    kit::port_reg(0x3C4, 2, 0x0F);
    kit::port_reg(0x3CE, 5, 0);
    kit::port_reg(0x3CE, 8, 0);
    kit::port_reg(0x3CE, 3, 0);
    kn::vmem_write(0xA000, 0x1F40, kn::vmem_read(0xA000, 0x0040));
    EXPECT_EQ(card().planes[0][0x1F40], 0x12);
    EXPECT_EQ(card().planes[1][0x1F40], 0x34);
    EXPECT_EQ(card().planes[2][0x1F40], 0x56);
    EXPECT_EQ(card().planes[3][0x1F40], 0x78);
}

TEST(VideoCard, VideoMemoryAccessPerCard) {
    kit::fresh_video(kn::Machine::ega);
    // Inside the EGA window by any segment:offset pair: the planes, not kn::mem.
    kn::vmem_write(0x9FFF, 0x0012, 0xC3);  // linear A0002h
    EXPECT_EQ(card().planes[0][0x0002], 0xC3);
    EXPECT_EQ(kn::mem[0xA0002], 0x00);
    kn::vmem_write(0xAFFF, 0x000F, 0x81);  // linear AFFFFh, the window's last byte
    EXPECT_EQ(card().planes[3][0xFFFF], 0x81);
    EXPECT_EQ(kn::vmem_read(0xA000, 0xFFFF), 0x81);
    // Outside it: plain memory.
    kn::vmem_write(0xB800, 0x0000, 0x5A);
    EXPECT_EQ(kn::mem[0xB8000], 0x5A);
    kn::vmem_write(0xB000, 0x0000, 0x6B);
    EXPECT_EQ(kn::mem[0xB0000], 0x6B);
    EXPECT_EQ(kn::vmem_read(0xB000, 0x0000), 0x6B);
    kn::vmem_write(0x9000, 0xFFFF, 0x7C);
    EXPECT_EQ(kn::mem[0x9FFFF], 0x7C);

    kit::fresh_video(kn::Machine::cga);
    kn::vmem_write(0xA000, 0x0000, 0x4D);
    EXPECT_EQ(kn::mem[0xA0000], 0x4D);
    EXPECT_EQ(card().planes[0][0], 0x00);
    EXPECT_EQ(kn::vmem_read(0xA000, 0x0000), 0x4D);
}

}  // namespace
