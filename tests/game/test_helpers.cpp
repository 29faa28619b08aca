// Helpers of the game logic: packed-BCD arithmetic, the text-record printers as byte tables, the
// presenting dissolve, the credits, and the palette requests per card.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/helpers.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "host/host.h"
#include "kit/gfx.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "kit/stations.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/video.h"

namespace {

using kit::Bytes;

// ---- Packed BCD.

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

// ---- Texts. The screen is VGA page 0 in colour 9; the font's glyph of code c has every row
// equal to c, so that the bottom pixel row of a cell spells the code in foreground pixels.

constexpr uint8_t UNTOUCHED = 9;

void text_screen() {
    const kit::GfxPages pages = kit::plant_gfx_mode(19);
    kit::write_page(19, pages.seg[0], kit::pattern_map(19, [](int, int) { return UNTOUCHED; }));
    kit::plant_code_font();
    kn::ds_text_off.set(0);
    kn::text_set_colours(15, 1);
}

// The characters of one text row of page 0 drawn in this pair of colours; '.' for cells drawn in
// other colours or not at all.
std::string screen_row(int row, uint8_t fg = 15, uint8_t bg = 1) { return kit::text_row(0xA000, row, fg, bg); }

TEST(PrintRecords, ListsAsByteTables) {
    auto rec = [](uint8_t col, uint8_t row, const char* s, uint8_t end) { return kit::text_record(col, row, s, end); };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;  // planted at base + start
        uint16_t base, start, result;
        std::vector<std::pair<int, std::string>> rows;
    } cases[] = {
        {"one record ended by AAh: three bytes and its characters past start",
         rec(3, 2, "HELLO", 0xAA), 0x6000, 0, 8, {{2, "...HELLO"}}},
        {"records ended by 80h and FFh go on with the next record",
         cat({rec(0, 0, "AB", 0x80), rec(10, 5, "C", 0xFF), rec(1, 24, "XYZ", 0xAA)}), 0x6000, 0, 15,
         {{0, "AB"}, {5, "..........C"}, {24, ".XYZ"}}},
        {"the start is relative to the base", rec(38, 10, "Hi", 0xAA), 0x6000, 0x0123, 0x0128,
         {{10, "......................................Hi"}}},
        {"codes below 32 take their cell and draw nothing", rec(0, 7, "A\x01" "B", 0xAA), 0x6000, 4, 10,
         {{7, "A.B"}}},
        {"offsets wrap inside the data segment", rec(2, 3, "QR", 0xAA), 0xFFF0, 0x000D, 0x0012, {{3, "..QR"}}},
        {"an empty record", cat({rec(5, 1, "", 0x80), rec(6, 1, "x", 0xAA)}), 0x7000, 0, 7, {{1, "......x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        text_screen();
        kit::plant_ds(static_cast<uint16_t>(c.base + c.start), c.bytes);
        EXPECT_EQ(kn::print_records(c.base, c.start), c.result);
        for (int row = 0; row < 25; ++row) {
            std::string want;
            for (const auto& [r, text] : c.rows)
                if (r == row) want = text;
            EXPECT_EQ(screen_row(row), want) << "row " << row;
        }
    }
}

TEST(PrintRecords, TwoPartTextsInTwoPairsOfColours) {
    text_screen();
    // Labels, then the values that go with them, one list behind the other.
    Bytes bytes = kit::text_record(1, 4, "SCORE", 0x80);
    for (const Bytes& b : {kit::text_record(1, 6, "RANK", 0xAA), kit::text_record(10, 4, "0420", 0x80),
                           kit::text_record(10, 6, "ENSIGN", 0xAA)})
        bytes.insert(bytes.end(), b.begin(), b.end());
    kit::plant_ds(0x5000, bytes);
    const uint16_t second = kn::print_records(0x5000, 0);
    EXPECT_EQ(second, 8 + 7);
    kn::text_set_colours(14, 2);
    EXPECT_EQ(kn::print_records(0x5000, second), bytes.size());
    EXPECT_EQ(screen_row(4), ".SCORE");
    EXPECT_EQ(screen_row(6), ".RANK");
    EXPECT_EQ(screen_row(4, 14, 2), "..........0420");
    EXPECT_EQ(screen_row(6, 14, 2), "..........ENSIGN");
}

TEST(PrintRecords, AListWithoutItsEndStopsAfterOneSegment) {
    // A mode without drawing bodies: the characters only move the cursor.
    kit::plant_gfx_mode(3);
    std::vector<uint8_t> saved(kn::mem + kn::DS_BASE, kn::mem + kn::DS_BASE + 0x10000);
    for (uint32_t o = 0; o < 0x10000; o += 4) kit::plant_ds(static_cast<uint16_t>(o), {0, 0, 'A', 0x80});
    // Every byte of the segment is read once: 16,384 records of 4 bytes, ending where it began.
    EXPECT_EQ(kn::print_records(0, 0), 0);
    EXPECT_EQ(kn::ds_text_cursor_column.get(), 1);
    std::memcpy(kn::mem + kn::DS_BASE, saved.data(), saved.size());
}

TEST(PrintText, PlainTextAndCountedCharacters) {
    text_screen();
    kit::plant_ds(0x6000, {'x', 'N', 'O', 'T', 'E', 0x8F, 'y'});
    kn::text_goto_cell(12, 7);
    EXPECT_EQ(kn::print_text(0x6000, 1), 6);  // the byte after the terminator, relative to the base
    EXPECT_EQ(kn::ds_text_cursor_column.get(), 11);
    EXPECT_EQ(screen_row(12), ".......NOTE");

    kit::plant_ds(0x6100, {'A', 'B', 'C', 'D'});
    kn::text_goto_cell(13, 0);
    kn::print_chars(0x6100, 3);
    EXPECT_EQ(screen_row(13), "ABC");
    for (int16_t none : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        kn::text_goto_cell(14, 0);
        kn::print_chars(0x6100, none);
        EXPECT_EQ(kn::ds_text_cursor_column.get(), 0);
    }
    EXPECT_EQ(screen_row(14), "");
}

// ---- The presenting dissolve and the credits.

void game_tick() { kn::ds_tick_count.set(static_cast<uint16_t>(kn::ds_tick_count.get() + 1)); }

class OnTheClock : public ::testing::Test {
protected:
    void SetUp() override {
        kn::host_set_timer(0x3400, game_tick);
        kn::host_reset_clock();
    }
    void TearDown() override { kn::host_set_timer(0, nullptr); }
    kit::VirtualClock clock_;
};

TEST_F(OnTheClock, ScreenPresentDissolvesOntoPage0AndDrawsThere) {
    const kit::GfxPages pages = kit::plant_gfx_mode(19);
    kit::plant_dissolve_tables();
    kit::plant_draw_page(pages, 1);
    kn::ds_draw_page.set(1);
    const kit::PixelMap picture = kit::pattern_map(19, [](int x, int y) { return static_cast<uint8_t>(x ^ y); });
    kit::write_page(19, pages.seg[1], picture);
    kn::ds_tick_count.set(100);
    kn::screen_present();
    EXPECT_EQ(kit::read_page(19, pages.seg[0]), picture);
    EXPECT_EQ(kn::ds_tick_count.get(), 164);
    EXPECT_EQ(kn::ds_draw_page.get(), 0);
    EXPECT_EQ(kn::ds_gfx_draw_page.get(), 0);
    EXPECT_EQ(kn::ds_gfx_draw_seg.get(), pages.seg[0]);
}

// The credits' pauses and key checks on the BIOS tick, keys arriving at given ticks.
class Credits : public ::testing::Test {
protected:
    void SetUp() override {
        text_screen();
        kn::ds_demo_mode.set(0);
        kn::ds_joystick_on.set(0);
        kn::ds_kbd_char.set(0);
    }
};

TEST_F(Credits, TheLastPageWaitsForAKeyOnPage0) {
    // One page, then a record of column 0 and row 0: the page is printed on page 0 (though page 1
    // was the draw page) and the credits wait for a key, 100 x speed kept to 16 bits: n passes of
    // wait_key end after n - 1 ticks without a key.
    Bytes credits = kit::text_record(4, 1, "DESIGN", 0x80);
    for (const Bytes& b : {kit::text_record(4, 3, "R. ALDEN", 0xAA), Bytes{0, 0}})
        credits.insert(credits.end(), b.begin(), b.end());
    kit::plant_ds(0x6EB1, credits);
    const struct {
        uint16_t speed;
        std::vector<kit::TimedKey> keys;
        uint32_t ticks;
    } cases[] = {{3, {}, 299}, {700, {}, 4463}, {3, {{10, 'k'}}, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const kit::GfxPages pages = kit::plant_gfx_mode(19);
        kit::plant_draw_page(pages, 1);
        kn::ds_draw_page.set(1);
        kn::ds_title_speed.set(c.speed);
        kit::keys_at(c.keys);
        kn::credits_text(0x6EB1);
        EXPECT_EQ(kit::ticks_since_keys_at(), c.ticks);
        EXPECT_EQ(screen_row(1), "....DESIGN");
        EXPECT_EQ(screen_row(3), "....R. ALDEN");
        EXPECT_EQ(kn::ds_draw_page.get(), 0);
    }
}

TEST_F(Credits, APageWithMoreToComePausesInBiosTicks) {
    Bytes credits = kit::text_record(0, 0, "ONE", 0xAA);
    for (const Bytes& b : {kit::text_record(0, 1, "TWO", 0xAA), Bytes{0, 0}}) credits.insert(credits.end(), b.begin(), b.end());
    kit::plant_ds(0x6EB1, credits);
    kn::ds_title_speed.set(1);
    // Without a key: 45 ticks after the first page, then the last page's wait_key(100).
    kit::keys_at({});
    kn::credits_text(0x6EB1);
    EXPECT_EQ(kit::ticks_since_keys_at(), 45u + 99u);
    EXPECT_EQ(screen_row(0), "ONE");
    EXPECT_EQ(screen_row(1), "TWO");
    // A key during the first page's pause ends the credits at the key check after it.
    text_screen();
    kit::keys_at({{20, 'k'}});
    kn::credits_text(0x6EB1);
    EXPECT_EQ(kit::ticks_since_keys_at(), 45u);
    EXPECT_EQ(screen_row(0), "ONE");
    EXPECT_EQ(screen_row(1), "");
}

// ---- Palettes per card.

struct Card {
    kn::Machine machine;
    int mode;
};
constexpr Card CARDS[] = {{kn::Machine::vga, 19}, {kn::Machine::ega, 13}, {kn::Machine::tandy, 9}, {kn::Machine::cga, 4}};

using kit::dac;
using kit::Rgb;
void set_card(const Card& card) {
    kit::fresh_gfx(card.machine, card.mode);
    kn::ds_video_mode.set(static_cast<uint16_t>(card.mode));
    for (uint16_t i = 0; i < 96; ++i) kn::ds_wr8(static_cast<uint16_t>(0x08C4 + i), static_cast<uint8_t>((i * 5 + 1) & 63));
    for (uint8_t i = 0; i < 32; ++i) kn::vga_dac_write(i, 7, 8, 9);
}

TEST_F(OnTheClock, VgaPaletteRoutinesActOnlyOnVga) {
    for (const Card& card : CARDS) {
        SCOPED_TRACE(card.mode);
        const bool vga = card.mode == 19;
        set_card(card);
        kn::pal_apply_vga();
        EXPECT_EQ(dac(5), vga ? (Rgb{12, 17, 22}) : (Rgb{7, 8, 9}));  // game palette bytes 15-17
        kn::pal_black_vga();
        EXPECT_EQ(dac(5), vga ? (Rgb{0, 0, 0}) : (Rgb{7, 8, 9}));
        kn::ds_tick_count.set(0);
        kn::pal_fade_in_vga();
        EXPECT_EQ(dac(5), vga ? (Rgb{12, 17, 22}) : (Rgb{7, 8, 9}));
        kn::pal_fade_out_vga();
        EXPECT_EQ(dac(5), vga ? (Rgb{0, 0, 0}) : (Rgb{7, 8, 9}));
        EXPECT_EQ(kn::ds_tick_count.get() != 0, vga);  // only the VGA fades wait for ticks
    }
}

// A logical colour's dither pair.
std::pair<uint8_t, uint8_t> pair_of(int colour) {
    return {kn::ds_gfx_dither_pairs.byte(static_cast<uint16_t>(2 * colour)),
            kn::ds_gfx_dither_pairs.byte(static_cast<uint16_t>(2 * colour + 1))};
}
std::pair<uint8_t, uint8_t> P(int even, int odd) { return {static_cast<uint8_t>(even), static_cast<uint8_t>(odd)}; }
uint8_t rol(uint8_t v, int n) { return static_cast<uint8_t>((v << (n & 7)) | (v >> ((8 - (n & 7)) & 7))); }

void plant_colour_tables() {
    for (uint16_t i = 0; i < 16; ++i) {
        kit::plant_ds_word(static_cast<uint16_t>(0x0924 + 2 * i), static_cast<uint16_t>((i * 11 + 0x17) & 0x3F));
        kit::plant_ds_word(static_cast<uint16_t>(0x0944 + 2 * i), static_cast<uint16_t>(0x0300 + i * 0x13 + 0x21));
    }
    for (uint16_t i = 0; i < 32; ++i)
        kit::plant_ds_word(static_cast<uint16_t>(0x0964 + 2 * i), static_cast<uint16_t>((i << 8) | ((i * 29 + 7) & 0xFF)));
}

TEST(PalettePerCard, LogicalColourTablesOfEachCard) {
    for (const Card& card : CARDS) {
        SCOPED_TRACE(card.mode);
        set_card(card);
        plant_colour_tables();
        std::vector<std::pair<uint8_t, uint8_t>> before;
        for (int c = 0; c < 32; ++c) before.push_back(pair_of(c));
        kn::ega_pal_apply();
        for (int c = 0; c < 32; ++c) {
            SCOPED_TRACE(c);
            const uint16_t table = kn::ds_rd16(static_cast<uint16_t>(0x0944 + 2 * (c - 16)));
            const uint16_t cga = kn::ds_rd16(static_cast<uint16_t>(0x0964 + 2 * c));
            std::pair<uint8_t, uint8_t> want = before[c];
            if (card.mode == 13 && c >= 16) want = P(table & 15, (table >> 4) & 15);  // planar: two nibbles
            if (card.mode == 9 && c >= 16) want = P((table & 15) * 17, (table & 15) * 17);
            if (card.mode == 4) want = P(cga & 0xFF, rol(static_cast<uint8_t>(cga), cga >> 8));
            EXPECT_EQ(pair_of(c), want);
        }
    }
}

TEST(PalettePerCard, OneEntryTakesOnlyTheLowByteOnTandy) {
    for (const Card& card : {CARDS[2], CARDS[3]}) {
        SCOPED_TRACE(card.mode);
        set_card(card);
        kn::ega_pal_entry(5, 0x0233);
        EXPECT_EQ(pair_of(5), card.mode == 9 ? P(0x33, 0x33) : P(0x33, 0xCC));
    }
}

TEST(PalettePerCard, PaletteRegistersThenLogicalColours) {
    for (const Card& card : CARDS) {
        SCOPED_TRACE(card.mode);
        set_card(card);
        plant_colour_tables();
        const Bytes ega_table = kit::read_ds(0x0924, 32);
        const auto registers = std::make_unique<kn::CardState>(kn::card());
        kn::ega_pal_init();
        for (uint16_t k = 0; k < 16; ++k) {
            SCOPED_TRACE(k);
            const uint16_t w = static_cast<uint16_t>(ega_table[2 * k] | ega_table[2 * k + 1] << 8);
            // On Tandy each value's bit 4 (intensity) moves to bit 3, in the table itself.
            const uint16_t tandy = static_cast<uint16_t>((w & 7) | ((w >> 1) & 8));
            EXPECT_EQ(kn::ds_rd16(static_cast<uint16_t>(0x0924 + 2 * k)), card.mode == 9 ? tandy : w);
            if (card.mode == 13) {
                EXPECT_EQ(kn::card().attr[k], w);
            }
            if (card.mode == 9) {
                EXPECT_EQ(kn::card().tandy[kn::TANDY_PALETTE + k], tandy);
            }
            if (card.mode != 13) {
                EXPECT_EQ(kn::card().attr[k], registers->attr[k]);
            }
            if (card.mode != 9) {
                EXPECT_EQ(kn::card().tandy[kn::TANDY_PALETTE + k], registers->tandy[kn::TANDY_PALETTE + k]);
            }
        }
        // Then the logical colours, as ega_pal_apply loads them (colour 16 from the first word).
        const uint16_t first = kn::ds_rd16(0x0944);
        if (card.mode == 13) {
            EXPECT_EQ(pair_of(16), P(first & 15, (first >> 4) & 15));
        }
        if (card.mode == 9) {
            EXPECT_EQ(pair_of(16), P((first & 15) * 17, (first & 15) * 17));
        }
    }
}

}  // namespace
