// The graphics library's colours: colour selection, dither pairs, each card's palette registers
// and the VGA fades, run on the virtual clock with the game tick advanced by a timer handler.
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/gfx.h"
#include "host/host.h"
#include "kit/gfx.h"
#include "kit/kit.h"
#include "kit/video.h"
#include "kit/virtual_clock.h"

namespace {

using kn::Machine;

std::vector<uint64_t> g_tick_times;
const kit::VirtualClock* g_clock = nullptr;

// The game's timer routine, as far as the fades see it: the game tick moves on.
void game_tick() {
    kn::ds_tick_count.set(static_cast<uint16_t>(kn::ds_tick_count.get() + 1));
    g_tick_times.push_back(g_clock->now());
}

struct DacWrite {
    uint8_t index, r, g, b;
    uint16_t tick;
    uint64_t time;
};
std::vector<DacWrite> g_dac;
void trace_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    g_dac.push_back({index, r, g, b, kn::ds_tick_count.get(), g_clock->now()});
}

class Palette : public ::testing::Test {
protected:
    void SetUp() override {
        g_clock = &clock_;
        g_tick_times.clear();
        g_dac.clear();
        kn::host_set_timer(0x3400, game_tick);  // the game timer's rate, about 89.6 Hz
        kn::host_reset_clock();
        origin_ = clock_.now();
    }
    void TearDown() override {
        kn::host_set_timer(0, nullptr);
        kn::vga_set_dac_trace(nullptr);
        g_clock = nullptr;
    }
    kit::VirtualClock clock_;
    uint64_t origin_ = 0;
};

uint8_t level_of(uint8_t ega, int primary_bit) {
    const int secondary = (ega >> (primary_bit + 3)) & 1;
    const int primary = (ega >> primary_bit) & 1;
    return kit::GFX_DAC_LEVELS[secondary * 2 + primary];
}

using kit::dac;
using kit::Rgb;

// ---- Colour selection and dither pairs.

TEST_F(Palette, SetColourMapsLogicalColoursPerMode) {
    const struct {
        Machine machine;
        int mode;
        uint16_t colour;
        uint8_t logical, value;
    } cases[] = {
        {Machine::ega, 13, 37, 5, 0x05},     // 37 AND 31, map entry F5h AND 15
        {Machine::vga, 19, 37, 37, 37},      // VGA takes the byte as it stands
        {Machine::vga, 19, 0x1FF, 0xFF, 0xFF},
        {Machine::vga, 3, 0x125, 0x25, 0x25},
        {Machine::cga, 4, 6, 6, 0x02},       // map entry FEh AND 3
        {Machine::tandy, 9, 33, 1, 0x01},    // map entry F1h AND 15
        {Machine::hercules, 11, 40, 8, 0x88},  // unmasked
        {Machine::cga, 6, 3, 3, 0x83},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 1000 + c.colour);
        kit::fresh_gfx(c.machine, c.mode);
        kn::gfx_set_colour(c.colour);
        EXPECT_EQ(kn::ds_gfx_logical_colour.get(), c.logical);
        EXPECT_EQ(kn::ds_gfx_colour.get(), c.value);
    }
}

TEST_F(Palette, SetColourOnEgaLoadsSetResetSoPlanarWritesDrawInIt) {
    kit::fresh_gfx(Machine::ega, 13);
    kn::gfx_set_colour(37);
    EXPECT_EQ(kn::card().gc[kn::GC_SET_RESET], 5);
    EXPECT_EQ(kn::card().gc[kn::GC_COLOUR_COMPARE], 5);
    kn::vmem_read(0xA000, 0);
    kn::vmem_write(0xA000, 0, 0);  // the data byte is ignored under set/reset
    EXPECT_EQ(kit::compose().at(7, 0), kit::rgbi(5));
    // A colour-compare read finds the pixels of that colour.
    kn::card_out(0x3CE, kn::GC_MODE);
    kn::card_out(0x3CF, 0x08);
    EXPECT_EQ(kn::vmem_read(0xA000, 0), 0xFF);
    EXPECT_EQ(kn::vmem_read(0xA000, 1), 0x00);
}

TEST_F(Palette, DitherPairsFromOneValue) {
    const struct {
        int mode;
        uint16_t colour, value;
        uint8_t even, odd;
    } cases[] = {
        {4, 3, 0x0266, 0x66, 0x99},   // odd row: rotated left by 2
        {9, 35, 0x0112, 0x12, 0x24},  // colour 35 is entry 3; rotated by 1
        {11, 3, 0x0981, 0x81, 0x03},  // rotation count taken AND 7
        {13, 3, 0x005A, 0x0A, 0x05},  // low nibble, high nibble
        {17, 3, 0x0081, 0x01, 0x01},  // bit 0, bit 7
        {17, 3, 0x007E, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 0x10000 + c.value);
        kit::fresh_gfx(Machine::ega, c.mode);
        const std::vector<uint8_t> before = kit::read_ds(kn::ds_gfx_dither_pairs.off, 64);
        kn::ega_pal_set(c.colour, c.value);
        EXPECT_EQ(kn::ds_gfx_dither_pairs.byte(6), c.even);
        EXPECT_EQ(kn::ds_gfx_dither_pairs.byte(7), c.odd);
        for (uint16_t i = 0; i < 64; ++i)
            if (i != 6 && i != 7) {
                EXPECT_EQ(kn::ds_gfx_dither_pairs.byte(i), before[i]) << i;
            }
    }
}

// ---- Palette registers.

TEST_F(Palette, PaletteRegisterOnVgaTurnsEgaColoursIntoDacLevels) {
    kit::fresh_gfx(Machine::vga, 19);
    const struct {
        uint16_t value;
        Rgb want;
    } cases[] = {
        {0x3F, {63, 63, 63}},  // L[3] everywhere
        {0x04, {21, 0, 0}},    // primary red only: L[1], L[0], L[0]
        {0x21, {42, 0, 21}},   // secondary red, primary blue
        {0x1A, {0, 63, 42}},   // secondary green and blue, primary green
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        kn::ega_pal_register(2, c.value);
        EXPECT_EQ(dac(2), c.want);
    }
}

TEST_F(Palette, PaletteRegisterOnTheCgaPicksBackgroundPaletteAndBurst) {
    // Register index = the image's CGA palette number; planted background bits 0/10h/0/10h/0/10h,
    // palette select 0/0/1/1/0/0, mode-control bit 2 on palettes 4 and 5.
    const struct {
        uint16_t index, value;
        uint8_t colour_select, mode_control;
    } cases[] = {
        {1, 0x02, 0x12, 0x0A},
        {2, 0x00, 0x20, 0x0A},
        {4, 0x01, 0x01, 0x0E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        kit::fresh_gfx(Machine::cga, 4);
        kn::ega_pal_register(c.index, c.value);
        EXPECT_EQ(kn::card().cga_colour, c.colour_select);
        EXPECT_EQ(kn::rd8(kn::bda_cga_palette), c.colour_select);
        EXPECT_EQ(kn::card().cga_mode, c.mode_control);
        EXPECT_EQ(kn::rd8(kn::bda_mode_control), c.mode_control);
    }
    // The background shows in colour 0 of the picture.
    kit::fresh_gfx(Machine::cga, 4);
    kn::ega_pal_register(1, 0x02);
    EXPECT_EQ(kit::compose().at(0, 0), kit::rgbi(2));

    kit::fresh_gfx(Machine::cga, 6);
    kn::ega_pal_register(3, 0x0B);
    EXPECT_EQ(kn::card().cga_colour & 0x1F, 0x0B);
}

TEST_F(Palette, PaletteRegisterOnTandyAndEga) {
    kit::fresh_gfx(Machine::tandy, 9);
    kn::ega_pal_register(5, 0x0C);
    EXPECT_EQ(kn::card().tandy[0x15], 0x0C);
    kit::tandy_plot(3, 4, 5);
    EXPECT_EQ(kit::compose().at(3, 4), kit::rgbi(12));

    kit::fresh_gfx(Machine::ega, 13);
    kn::ega_pal_register(5, 0x3C);
    EXPECT_EQ(kn::card().attr[5], 0x3C);
}

TEST_F(Palette, SixteenEntriesPerCard) {
    // 16 words at DS:3000h; the library takes their low bytes.
    constexpr uint16_t TABLE = 0x3000;
    auto ega_value = [](int k) { return static_cast<uint8_t>((k * 7 + 3) & 0x3F); };
    for (int k = 0; k < 16; ++k)
        kit::plant_ds_word(static_cast<uint16_t>(TABLE + 2 * k), static_cast<uint16_t>(0xAB00 | ega_value(k)));

    kit::fresh_gfx(Machine::ega, 13);
    kit::plant_cs(0x248C, 0x0103, {0x2A});  // the overscan byte that follows the 16 registers
    kn::gfx_set_ega_palette(TABLE);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(kn::card().attr[k], ega_value(k)) << k;
    EXPECT_EQ(kn::card().attr[kn::ATTR_OVERSCAN], 0x2A);

    kit::fresh_gfx(Machine::tandy, 9);
    kn::gfx_set_ega_palette(TABLE);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(kn::card().tandy[0x10 + k], ega_value(k)) << k;

    kit::fresh_gfx(Machine::vga, 19);
    kn::gfx_set_ega_palette(TABLE);
    for (int k = 0; k < 16; ++k) {
        const uint8_t v = ega_value(k);
        EXPECT_EQ(dac(static_cast<uint8_t>(k)), (Rgb{level_of(v, 2), level_of(v, 1), level_of(v, 0)})) << k;
    }
    EXPECT_EQ(dac(16), (Rgb{0, 0, 0}));
}

TEST_F(Palette, PaletteEntryFromComponents) {
    const struct {
        Machine machine;
        int mode;
        int16_t index;
        uint16_t r, g, b;
    } cases[] = {
        {Machine::ega, 13, -3, 1, 0, 1},
        {Machine::ega, 13, 3, 1, 1, 0},
        {Machine::tandy, 9, -3, 1, 0, 1},
        {Machine::ega, 15, 2, 3, 1, 2},
        {Machine::vga, 19, 7, 10, 20, 30},
    };
    const uint8_t want[] = {0x15, 0x06, 0x0D, 0x35};  // intensity 10h (EGA) / 08h (Tandy)
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        kit::fresh_gfx(c.machine, c.mode);
        kn::gfx_set_pal_reg(c.index, c.r, c.g, c.b);
        const uint8_t reg = static_cast<uint8_t>(c.index < 0 ? -c.index : c.index);
        if (c.machine == Machine::ega) {
            EXPECT_EQ(kn::card().attr[reg], want[i]);
        } else if (c.machine == Machine::tandy) {
            EXPECT_EQ(kn::card().tandy[0x10 + reg], want[i]);
        } else {
            EXPECT_EQ(dac(7), (Rgb{10, 20, 30}));
        }
    }
}

TEST_F(Palette, ModesWithoutAPaletteBodyTouchNothing) {
    const struct {
        int mode;
        std::function<void()> call;
    } cases[] = {
        {3, [] { kn::ega_pal_register(1, 0x3F); }},
        {7, [] { kn::ega_pal_register(1, 0x3F); }},
        {11, [] { kn::ega_pal_register(1, 0x3F); }},
        {4, [] { kn::gfx_set_ega_palette(0x3000); }},
        {6, [] { kn::gfx_set_ega_palette(0x3000); }},
        {12, [] { kn::gfx_set_ega_palette(0x3000); }},
        {4, [] { kn::gfx_set_pal_reg(-1, 1, 1, 1); }},
        {11, [] { kn::gfx_set_pal_reg(-1, 1, 1, 1); }},
        {3, [] { kn::ega_pal_set(1, 0x0155); }},
        {8, [] { kn::ega_pal_set(1, 0x0155); }},
        {19, [] { kn::ega_pal_set(1, 0x0155); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        kit::fresh_gfx(Machine::ega, c.mode);
        kn::vga_set_dac_trace(trace_dac);
        g_dac.clear();
        const std::vector<uint8_t> before(kn::mem, kn::mem + kn::MEM_SIZE);
        const kn::CardState card = kn::card();
        c.call();
        EXPECT_TRUE(std::memcmp(before.data(), kn::mem, kn::MEM_SIZE) == 0);
        EXPECT_TRUE(std::memcmp(&card, &kn::card(), sizeof card) == 0);
        EXPECT_TRUE(g_dac.empty());
    }
}

// ---- The VGA palette and its fades.

// The game palette used by the fade tests: entry 0 = (63, 32, 0), entry i = (2i, 63 - 2i, i).
void plant_game_palette() {
    for (int i = 0; i < 32; ++i) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(i ? 2 * i : 63), static_cast<uint8_t>(i ? 63 - 2 * i : 32),
                                static_cast<uint8_t>(i)};
        kit::plant_ds(static_cast<uint16_t>(kn::ds_game_palette.off + 3 * i), {rgb[0], rgb[1], rgb[2]});
    }
}
Rgb game_entry(int i) {
    return {kn::ds_game_palette.byte(static_cast<uint16_t>(3 * i)),
            kn::ds_game_palette.byte(static_cast<uint16_t>(3 * i + 1)),
            kn::ds_game_palette.byte(static_cast<uint16_t>(3 * i + 2))};
}
Rgb scaled(Rgb c, int s) {
    auto f = [s](uint8_t v) { return static_cast<uint8_t>((s * v + 8) / 16); };
    return {f(c.r), f(c.g), f(c.b)};
}

// The first display-clock frame boundary after t.
uint64_t next_retrace(uint64_t origin, uint64_t t) {
    const unsigned __int128 frames = static_cast<unsigned __int128>(t - origin) * 1007 / 14368000000ull;
    return origin + static_cast<uint64_t>((frames + 1) * 14368000000ull / 1007);
}
constexpr uint64_t RETRACE_NS = 14368000000ull / 1007;

// Checks a fade's DAC writes: 16 loads of entries 0-31 in the order of `steps`, each one after a
// game tick and the retrace that follows it.
void check_fade(const std::vector<int>& steps, uint64_t origin, uint64_t end) {
    ASSERT_EQ(g_dac.size(), 16u * 32);
    for (size_t j = 0; j < 16; ++j) {
        SCOPED_TRACE(j);
        const DacWrite* block = &g_dac[32 * j];
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(block[i].index, i);
            ASSERT_EQ((Rgb{block[i].r, block[i].g, block[i].b}), scaled(game_entry(i), steps[j])) << i;
            ASSERT_EQ(block[i].time, block[0].time);
        }
        // When the step is over (the next load, or the return): a tick has passed since the load,
        // then one retrace, and not a second one.
        const uint64_t over = j + 1 < 16 ? g_dac[32 * (j + 1)].time : end;
        if (j + 1 < 16) {
            EXPECT_NE(g_dac[32 * (j + 1)].tick & 0xFF, block[0].tick & 0xFF);
        }
        uint64_t tick = 0;
        for (uint64_t t : g_tick_times)
            if (t > block[0].time) {
                tick = t;
                break;
            }
        ASSERT_NE(tick, 0u);
        const uint64_t retrace = next_retrace(origin, tick);
        EXPECT_GE(over, retrace);
        EXPECT_LT(over, retrace + RETRACE_NS);
    }
}

TEST_F(Palette, FadeOutStepsToBlackOneTickAndRetraceAtATime) {
    kit::fresh_gfx(Machine::vga, 19);
    plant_game_palette();
    kn::pal_apply();
    kn::vga_set_dac_trace(trace_dac);
    kn::pal_fade_out();
    const uint64_t end = clock_.now();
    check_fade({15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, origin_, end);
    // Entry 0 (63, 32, 0) passes (59, 30, 0) at step 15 and (4, 2, 0) at step 1.
    EXPECT_EQ((Rgb{g_dac[0].r, g_dac[0].g, g_dac[0].b}), (Rgb{59, 30, 0}));
    EXPECT_EQ((Rgb{g_dac[32 * 14].r, g_dac[32 * 14].g, g_dac[32 * 14].b}), (Rgb{4, 2, 0}));
    for (uint8_t i = 0; i < 32; ++i) EXPECT_EQ(dac(i), (Rgb{0, 0, 0})) << int(i);
    for (uint16_t i = 0; i < 96; ++i) EXPECT_EQ(kn::cs_palette_work.byte(i), 0) << i;
}

TEST_F(Palette, FadeInEndsOnTheGamePaletteExactly) {
    kit::fresh_gfx(Machine::vga, 19);
    plant_game_palette();
    kn::pal_black();
    kn::bios_dac_set(40, 1, 2, 3);
    kn::vga_set_dac_trace(trace_dac);
    kn::pal_fade_in();
    check_fade({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, origin_, clock_.now());
    for (uint8_t i = 0; i < 32; ++i) EXPECT_EQ(dac(i), game_entry(i)) << int(i);
    EXPECT_EQ(dac(40), (Rgb{1, 2, 3}));  // entries past 31 are not the fade's
    for (uint16_t i = 0; i < 96; ++i) EXPECT_EQ(kn::cs_palette_work.byte(i), kn::ds_game_palette.byte(i)) << i;
}

TEST_F(Palette, BlackAndApplyLoadEntries0To31AtOnce) {
    kit::fresh_gfx(Machine::vga, 19);
    plant_game_palette();
    kn::bios_dac_set(32, 9, 9, 9);
    const uint64_t t = clock_.now();
    kn::pal_apply();
    for (uint8_t i = 0; i < 32; ++i) EXPECT_EQ(dac(i), game_entry(i)) << int(i);
    kn::pal_black();
    for (uint8_t i = 0; i < 32; ++i) EXPECT_EQ(dac(i), (Rgb{0, 0, 0})) << int(i);
    EXPECT_EQ(dac(32), (Rgb{9, 9, 9}));
    EXPECT_EQ(clock_.now(), t);  // no waiting
}

}  // namespace
