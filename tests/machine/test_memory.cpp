// Memory accessors, far pointers, the emulated stack and the divide-error exit.
#include "kit/kit.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

// Checks emulated real-mode memory by writing through one kind of access and reading through
// another, often the raw array at segment x 16 + offset. A word at offset FFFFh has its high byte
// at offset 0 of the same segment. The StackLocal tests rely on the stack pointer starting at
// FF08h and on each block giving its space back when its scope ends. Requests past the stack's
// floor and a divide error end the program, so those run as death tests.
TEST(Memory, SegmentOffsetWrapsInsideTheSegment) {
    kn::mem[kn::linear(0x2000, 0xFFFF)] = 0x34;
    kn::mem[kn::linear(0x2000, 0x0000)] = 0x12;
    EXPECT_EQ(kn::seg_rd16(0x2000, 0xFFFF), 0x1234);
    kn::seg_wr16(0x2000, 0xFFFF, 0xBEEF);
    EXPECT_EQ(kn::mem[kn::linear(0x2000, 0xFFFF)], 0xEF);
    EXPECT_EQ(kn::mem[kn::linear(0x2000, 0x0000)], 0xBE);
    // Data-segment words wrap the same way.
    kn::ds_wr16(0xFFFF, 0xA55A);
    EXPECT_EQ(kn::mem[kn::DS_BASE + 0xFFFF], 0x5A);
    EXPECT_EQ(kn::mem[kn::DS_BASE], 0xA5);
}

TEST(Memory, HighestSegmentOffsetStaysInsideTheArray) {
    // FFFF:FFFF is the highest byte any segment:offset pair reaches.
    kn::seg_wr8(0xFFFF, 0xFFFF, 0x77);
    EXPECT_EQ(kn::mem[0x10FFEF], 0x77);
    // The low byte goes to 10FFEFh and the high byte wraps to FFFF:0000, not past the array.
    kn::far_wr16(kn::FarPtr(0xFFFF, 0xFFFF), 0x1122);
    EXPECT_EQ(kn::far_rd16(kn::FarPtr(0xFFFF, 0xFFFF)), 0x1122);
}

TEST(Memory, FarPointerParts) {
    const kn::FarPtr p(0x2B73, 0x0010);
    EXPECT_EQ(p.raw, 0x2B730010u);
    EXPECT_EQ(p.lin(), 0x2B740u);
    EXPECT_EQ(kn::ds_far(0x0010), p);
    // 0010h + FFF8h is 10008h, cut to 16 bits.
    EXPECT_EQ(p.plus(0xFFF8).off(), 0x0008);  // the offset wraps, the segment stays
    EXPECT_TRUE(kn::FarPtr().null());
    kn::ds_wrfar(0x0200, kn::FarPtr(0x1234, 0x5678));
    EXPECT_EQ(kn::ds_rd16(0x0200), 0x5678);  // offset word first
    EXPECT_EQ(kn::ds_rd16(0x0202), 0x1234);
}

TEST(Memory, DsStrIsTheHostAddressOfTheDataSegmentByte) {
    kit::plant_ds_string(0x0400, "HELLO");
    EXPECT_STREQ(kn::ds_str(0x0400), "HELLO");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(kn::ds_str(0x0400)), kn::mem + 0x2B730 + 0x0400);
}

TEST(Memory, NamedPlacesReadInPlace) {
    kn::ds_wr16(0x0086, 9);
    EXPECT_EQ(kn::ds_station.get(), 9);
    kn::ds_tick_count.set(0xFFFF);
    EXPECT_EQ(kn::ds_rd16(0x08C0), 0xFFFF);
    // The same word read as signed.
    EXPECT_EQ(kn::ds_tick_count.gets(), -1);
}

TEST(StackLocal, NestedBlocksRoundUpToEven) {
    ASSERT_EQ(kn::stack_pointer(), 0xFF08);
    {
        // Three bytes take four: FF08h - 4 = FF04h.
        kn::StackLocal a(3);
        EXPECT_EQ(a.offset, 0xFF04);
        EXPECT_EQ(a.size, 4);
        {
            kn::StackLocal b(4);
            EXPECT_EQ(b.offset, 0xFF00);
            EXPECT_EQ(b.far(), kn::FarPtr(0x2B73, 0xFF00));
        }
        EXPECT_EQ(kn::stack_pointer(), 0xFF04);
    }
    EXPECT_EQ(kn::stack_pointer(), 0xFF08);
}

TEST(StackLocal, ExactFloorSucceeds) {
    // 8C8h bytes, already even, end exactly on the floor.
    kn::StackLocal whole(0xFF08 - 0xF640);
    EXPECT_EQ(whole.offset, 0xF640);
}

TEST(StackLocalDeathTest, OverflowAndHugeRequestsEndTheProgram) {
    // 8C9h rounds up to 8CAh and would reach F63Eh; FFFFh rounds up to 10000h, which is 0 in 16
    // bits; F000h would reach 0F08h.
    const std::pair<uint16_t, const char*> cases[] = {
        {0xFF08 - 0xF640 + 1, "one byte past the floor"},
        {0xFFFF, "a request that rounds to zero"},
        {0xF000, "a block that would wrap past the floor"},
    };
    for (const auto& [bytes, what] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FATAL({ kn::StackLocal s(bytes); }, "StackLocal: the emulated stack overflowed");
    }
}

TEST(DivErrorDeathTest, EndsWithTheRunTimeMessage) {
    EXPECT_FATAL(kn::div_error(), "run-time error R6003\n- integer divide by 0");
}

}  // namespace
