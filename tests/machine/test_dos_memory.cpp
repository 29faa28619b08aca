// The DOS memory arena: first fit, splitting, merging, freeing and the error codes.
#include <cstring>

#include "kit/kit.h"
#include "machine/dos.h"

namespace {

struct Mcb {
    uint8_t type;
    uint16_t owner;
    uint16_t size;
    friend bool operator==(const Mcb&, const Mcb&) = default;
};

std::ostream& operator<<(std::ostream& os, const Mcb& m) {
    return os << "{'" << static_cast<char>(m.type) << "', " << m.owner << ", 0x" << std::hex << m.size
              << std::dec << "}";
}

// Reads and writes an MCB straight from the bytes: type, owner word, size word.
Mcb mcb_at(uint16_t seg) {
    const uint32_t p = uint32_t{seg} << 4;
    return {kn::mem[p], static_cast<uint16_t>(kn::mem[p + 1] | kn::mem[p + 2] << 8),
            static_cast<uint16_t>(kn::mem[p + 3] | kn::mem[p + 4] << 8)};
}

void put_mcb(uint16_t seg, uint8_t type, uint16_t owner, uint16_t size) {
    const uint32_t p = uint32_t{seg} << 4;
    kn::mem[p] = type;
    kn::mem[p + 1] = static_cast<uint8_t>(owner);
    kn::mem[p + 2] = static_cast<uint8_t>(owner >> 8);
    kn::mem[p + 3] = static_cast<uint8_t>(size);
    kn::mem[p + 4] = static_cast<uint8_t>(size >> 8);
}

class DosArena : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(kn::mem + 0x3B730, 0, 0xA0000 - 0x3B730);
        kn::dos_heap_init();
    }
    uint16_t alloc(uint16_t paragraphs, uint16_t expected_error = 0) {
        uint16_t error = 0xBEEF;
        const uint16_t seg = kn::dos_alloc(paragraphs, &error);
        EXPECT_EQ(error, expected_error) << "allocating 0x" << std::hex << paragraphs;
        return seg;
    }
};

TEST_F(DosArena, StartsAsOneFreeLastBlockThatFitsExactlyOnce) {
    EXPECT_EQ(mcb_at(0x3B73), (Mcb{'Z', 0, 0x648C}));
    EXPECT_EQ(alloc(0x648D, 8), 0);
    EXPECT_EQ(mcb_at(0x3B73), (Mcb{'Z', 0, 0x648C}));
    EXPECT_EQ(alloc(0x648C), 0x3B74);
    // The block fills the arena: it stays the last one and no MCB is written behind it.
    EXPECT_EQ(mcb_at(0x3B73), (Mcb{'Z', 8, 0x648C}));
    EXPECT_EQ(alloc(1, 8), 0);
    EXPECT_EQ(kn::dos_alloc(1, nullptr), 0);  // the error pointer may be null
}

TEST_F(DosArena, AllocatesFirstFitSplittingAndMergingFreeBlocks) {
    EXPECT_EQ(alloc(0x10), 0x3B74);
    EXPECT_EQ(alloc(0x20), 0x3B85);
    EXPECT_EQ(alloc(0x30), 0x3BA6);
    EXPECT_EQ(mcb_at(0x3B73), (Mcb{'M', 8, 0x10}));
    EXPECT_EQ(mcb_at(0x3B84), (Mcb{'M', 8, 0x20}));
    EXPECT_EQ(mcb_at(0x3BA5), (Mcb{'M', 8, 0x30}));
    EXPECT_EQ(mcb_at(0x3BD6), (Mcb{'Z', 0, 0x648C - 0x10 - 0x20 - 0x30 - 3}));

    // Freeing leaves the neighbours alone; the next allocation merges the two free blocks.
    EXPECT_EQ(kn::dos_free(0x3B74), 0);
    EXPECT_EQ(kn::dos_free(0x3B85), 0);
    EXPECT_EQ(mcb_at(0x3B73), (Mcb{'M', 0, 0x10}));
    EXPECT_EQ(mcb_at(0x3B84), (Mcb{'M', 0, 0x20}));
    EXPECT_EQ(alloc(0x31), 0x3B74);
    EXPECT_EQ(mcb_at(0x3B73), (Mcb{'M', 8, 0x31}));
    EXPECT_EQ(mcb_at(0x3BA5), (Mcb{'M', 8, 0x30}));

    // A smaller request shrinks the free block it takes and leaves the rest free behind it.
    EXPECT_EQ(kn::dos_free(0x3B74), 0);
    EXPECT_EQ(alloc(0x05), 0x3B74);
    EXPECT_EQ(mcb_at(0x3B73), (Mcb{'M', 8, 0x05}));
    EXPECT_EQ(mcb_at(0x3B79), (Mcb{'M', 0, 0x31 - 0x05 - 1}));
    EXPECT_EQ(mcb_at(0x3BA5), (Mcb{'M', 8, 0x30}));
}

TEST_F(DosArena, SkipsFreeBlocksTooSmallForTheRequest) {
    const uint16_t a = alloc(0x10);
    alloc(0x10);  // keeps a from merging with the block behind it
    const uint16_t c = alloc(0x40);
    alloc(0x10);
    ASSERT_EQ(kn::dos_free(a), 0);
    ASSERT_EQ(kn::dos_free(c), 0);
    EXPECT_EQ(alloc(0x20), c);
    EXPECT_EQ(mcb_at(a - 1), (Mcb{'M', 0, 0x10}));
    EXPECT_EQ(mcb_at(c - 1), (Mcb{'M', 8, 0x20}));
    EXPECT_EQ(mcb_at(c + 0x20), (Mcb{'M', 0, 0x40 - 0x20 - 1}));
    EXPECT_EQ(alloc(0x10), a);  // an exact fit takes the small block
}

TEST_F(DosArena, DamagedChainsEndWithErrorSevenAtOnce) {
    // Each chain starts at 3B73h; the walk must end (with 7) rather than loop or run on.
    struct Block {
        uint16_t seg;
        uint8_t type;
        uint16_t owner;
        uint16_t size;
    };
    const struct {
        const char* what;
        std::vector<Block> chain;
    } cases[] = {
        {"type byte neither M nor Z", {{0x3B73, 'X', 0, 0x648C}}},
        {"taken block of size FFFFh", {{0x3B73, 'M', 8, 0xFFFF}}},
        {"free middle block of size FFFFh", {{0x3B73, 'M', 0, 0xFFFF}}},
        {"free last block of size FFFFh", {{0x3B73, 'Z', 0, 0xFFFF}}},
        {"damaged second MCB", {{0x3B73, 'M', 8, 0x10}, {0x3B84, 'Q', 0, 0x10}}},
        {"successor below its block", {{0x3B73, 'M', 8, 0x10}, {0x3B84, 'M', 8, 0xFFF0}}},
        {"a free successor that wraps is not merged",
         {{0x3B73, 'M', 0, 0x10}, {0x3B84, 'M', 0, 0xFFFF}}},
        {"a later block of size FFFFh", {{0x3B73, 'M', 8, 0x10}, {0x3B84, 'M', 8, 0x20}, {0x3BA5, 'Z', 8, 0xFFFF}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Block& b : c.chain) put_mcb(b.seg, b.type, b.owner, b.size);
        EXPECT_EQ(alloc(0x30, 7), 0);
        // A damaged arena is reported, not repaired: the chain is as it was.
        for (const Block& b : c.chain) EXPECT_EQ(mcb_at(b.seg), (Mcb{b.type, b.owner, b.size}));
    }
}

TEST_F(DosArena, WalkEndsPastTheArenaWithErrorEight) {
    // A chain whose middle block reaches A000h without a last block: no memory, not damage.
    put_mcb(0x3B73, 'M', 8, 0x648C);
    put_mcb(0xA000, 'M', 0, 0x1000);
    EXPECT_EQ(alloc(1, 8), 0);
}

TEST_F(DosArena, FreeAcceptsOnlyBlocksOfTheArena) {
    const uint16_t a = alloc(0x10);
    const uint16_t b = alloc(0x10);
    put_mcb(0x9FFE, 'Z', 8, 0);  // an MCB right below the arena's last data segment
    const struct {
        uint16_t segment;
        uint16_t expected;
    } cases[] = {
        {0x3B73, 9},                      // the first MCB itself
        {0xA000, 9},                      // above the arena
        {0x1000, 9},                      // below it
        {static_cast<uint16_t>(a + 5), 9},  // inside a block: no MCB in front
        {0x9FFF, 0},
        {b, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(kn::dos_free(c.segment), c.expected);
    }
    EXPECT_EQ(mcb_at(b - 1), (Mcb{'M', 0, 0x10}));
    EXPECT_EQ(mcb_at(0x9FFE), (Mcb{'Z', 0, 0}));
    EXPECT_EQ(mcb_at(a - 1), (Mcb{'M', 8, 0x10}));
}

}  // namespace
