// Helpers of the game logic: packed-BCD arithmetic.
#include <gtest/gtest.h>

#include "game/helpers.h"

namespace {

TEST(Bcd, ConversionsCarriesAndSaturation) {
    const struct {
        uint16_t bcd, bin;
    } conversions[] = {
        {0x0000, 0}, {0x1234, 1234}, {0x9999, 9999}, {0x0010, 10},
        {0x00FF, 165},    // nibbles above 9 count as their value: 15 x 10 + 15
        {0xFFFF, 16665},
    };
    for (const auto& c : conversions) {
        SCOPED_TRACE(c.bcd);
        EXPECT_EQ(kn::bcd_to_bin(c.bcd), c.bin);
    }
    const struct {
        uint16_t bin, bcd;
    } to_bcd[] = {{0, 0x0000}, {1234, 0x1234}, {9999, 0x9999}, {10000, 0x0000}, {12345, 0x2345}, {65535, 0x5535}};
    for (const auto& c : to_bcd) {
        SCOPED_TRACE(c.bin);
        EXPECT_EQ(kn::bin_to_bcd(c.bin), c.bcd);
    }
    const struct {
        uint16_t a, result;
    } incs[] = {{0x0000, 0x0001}, {0x0009, 0x0010}, {0x0099, 0x0100}, {0x0999, 0x1000},
                {0x1234, 0x1235}, {0x9998, 0x9999}, {0x9999, 0x9999}};
    for (const auto& c : incs) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(kn::bcd_inc(c.a), c.result);
    }
    const struct {
        uint16_t a, b, sum;
    } adds[] = {{0x0000, 0x0000, 0x0000}, {0x1234, 0x0766, 0x2000}, {0x0005, 0x0005, 0x0010},
                {0x4998, 0x5000, 0x9998}, {0x4999, 0x5000, 0x9999}, {0x5000, 0x6000, 0x9999},
                {0x9999, 0x9999, 0x9999}};
    for (const auto& c : adds) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " + " << c.b);
        EXPECT_EQ(kn::bcd_add(c.a, c.b), c.sum);
    }
}

}  // namespace
