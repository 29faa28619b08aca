// The graphics library's modes, detection, pages, clearing, display offset and Hercules set-up,
// checked against the cards' documented behaviour and the tables planted by the kit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/gfx.h"
#include "host/host.h"
#include "machine/dos.h"
#include "kit/gfx.h"
#include "kit/kit.h"
#include "kit/video.h"
#include "kit/virtual_clock.h"

namespace {

using kn::Machine;

int g_ticks = 0;
void count_tick() { ++g_ticks; }

// Every test runs on the virtual clock with a ticking timer, so that retrace waits and pumps
// never touch real time.
class Gfx : public ::testing::Test {
protected:
    void SetUp() override {
        g_ticks = 0;
        kn::host_set_timer(0, count_tick);
        kn::host_reset_clock();
        origin_ = clock_.now();
    }
    void TearDown() override { kn::host_set_timer(0, nullptr); }
    kit::VirtualClock clock_;
    uint64_t origin_ = 0;  // the display clock's origin
};

using GfxDeathTest = Gfx;

uint32_t vector_of(uint32_t vector) { return uint32_t{kn::rd16(vector + 2)} << 16 | kn::rd16(vector); }

// ---- Detection.

TEST_F(Gfx, DetectFindsTheBestModeOfEachCard) {
    const struct {
        Machine machine;
        uint16_t mode;
    } cases[] = {
        {Machine::vga, 18},  // display combination code 8: VGA with a colour monitor
        {Machine::ega, 13},  // EGA information: colour monitor, switches 8
        {Machine::tandy, 9},
        {Machine::cga, 4},
        {Machine::hercules, 11},  // the monochrome status port's sync bit moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.machine));
        kit::fresh_gfx(c.machine);
        EXPECT_EQ(kn::gfx_detect(), c.mode);
    }
}

TEST_F(Gfx, DetectReadsTheEgaMonitorAndSwitches) {
    // (EGA info byte 487h, switch byte 488h) -> mode; with bit 3 set the EGA is not the active
    // display and detection goes on to the CGA answer.
    const struct {
        uint8_t info;
        uint8_t switches;
        uint16_t mode;
    } cases[] = {
        {0x60, 0x08, 13}, {0x62, 0x08, 15}, {0x60, 0x09, 16}, {0x60, 0xF9, 16}, {0x68, 0x08, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info * 256 + c.switches);
        kit::fresh_gfx(Machine::ega);
        kn::wr8(kn::bda_ega_info, c.info);
        kn::wr8(kn::bda_ega_info + 1, c.switches);
        EXPECT_EQ(kn::gfx_detect(), c.mode);
    }
}

// ---- Mode selection.

struct ModeCase {
    Machine machine;
    int mode;
    uint16_t map;     // colour map family copied: 2, 4, 16, or 0 for none
    bool glyphs;      // INT 43h pointed at the ROM glyphs
};

TEST_F(Gfx, SetModeFillsTheModeVariablesFromTheTables) {
    const ModeCase cases[] = {
        {Machine::cga, 4, 4, true},
        {Machine::tandy, 9, 16, true},
        {Machine::ega, 13, 16, false},
        {Machine::vga, 19, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        kit::fresh_gfx(c.machine);
        // Leftovers of an earlier mode, all of which a mode change resets.
        kn::ds_gfx_visible_page.set(3);
        kn::ds_gfx_draw_page.set(2);
        kn::ds_gfx_copy_page.set(1);
        kn::ds_gfx_colour.set(9);
        kn::ds_gfx_logical_colour.set(9);
        kn::gfx_move_to(17, 33);
        for (int i = 0; i < 32; ++i) kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_colour_map.off + i), 0x55);
        for (int i = 0; i < 8; ++i) kit::plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_page_segments.off + 2 * i), 0x4444);
        kn::wr16(kn::ivt_int43, 0x1234);
        kn::wr16(kn::ivt_int43 + 2, 0x5678);

        EXPECT_EQ(kn::gfx_set_mode(static_cast<int16_t>(c.mode)), 0);

        const kit::GfxGeometry& g = kit::GFX_GEOMETRY[c.mode];
        EXPECT_EQ(kn::ds_gfx_mode.get(), c.mode);
        EXPECT_EQ(kn::ds_gfx_mode_index.get(), 2 * c.mode);
        EXPECT_EQ(kn::rd8(kn::bda_video_mode), c.mode);  // the BIOS mode was set
        EXPECT_EQ(kn::ds_gfx_bank_top.get(), g.bank_top);
        EXPECT_EQ(kn::ds_gfx_page_size.get(), g.page_size);
        EXPECT_EQ(kn::ds_gfx_row_bytes.get(), g.row_bytes);
        EXPECT_EQ(kn::ds_gfx_base_seg.get(), g.base_seg);
        EXPECT_EQ(kn::ds_gfx_width.get(), g.width);
        EXPECT_EQ(kn::ds_gfx_height.get(), g.height);
        EXPECT_EQ(kn::ds_gfx_draw_seg.get(), g.base_seg);
        EXPECT_EQ(kn::ds_gfx_copy_seg.get(), g.base_seg);
        EXPECT_EQ(kn::ds_gfx_visible_seg.get(), g.base_seg);
        for (uint8_t p = 0; p < 8; ++p) EXPECT_EQ(kn::gfx_page_segment(p), g.base_seg) << int(p);
        EXPECT_EQ(kn::ds_gfx_clip_x_max.gets(), g.width - 1);
        EXPECT_EQ(kn::ds_gfx_clip_x_min.gets(), 0);
        EXPECT_EQ(kn::ds_gfx_clip_y_max.gets(), g.height - 1);
        EXPECT_EQ(kn::ds_gfx_clip_y_min.gets(), 0);
        EXPECT_EQ(kn::ds_gfx_visible_page.get(), 0);
        EXPECT_EQ(kn::ds_gfx_draw_page.get(), 0);
        EXPECT_EQ(kn::ds_gfx_copy_page.get(), 0);
        EXPECT_EQ(kn::ds_gfx_colour.get(), 0);
        EXPECT_EQ(kn::ds_gfx_logical_colour.get(), 0);
        EXPECT_EQ(kn::ds_gfx_pen_x.get(), 0);
        EXPECT_EQ(kn::ds_gfx_pen_y.get(), 0);
        for (int i = 0; i < 32; ++i) {
            const uint8_t want = c.map == 4 ? kit::gfx_map_4colour(i)
                                 : c.map == 16 ? kit::gfx_map_16colour(i) : 0x55;
            EXPECT_EQ(kn::ds_gfx_colour_map.byte(static_cast<uint16_t>(i)), want) << i;
        }
        for (int i = 0; i < 64; ++i) {
            if (c.map == 0) break;
            const uint8_t want = c.map == 4 ? kit::gfx_dither_4colour(i) : kit::gfx_dither_16colour(i);
            EXPECT_EQ(kn::ds_gfx_dither_pairs.byte(static_cast<uint16_t>(i)), want) << i;
        }
        EXPECT_EQ(vector_of(kn::ivt_int43), c.glyphs ? 0xF000FA6Eu : 0x56781234u);
    }
}

TEST_F(Gfx, SetModeLeavesTheEgaReadyForSetResetDrawing) {
    kit::fresh_gfx(Machine::ega, 13);
    EXPECT_EQ(kn::card().gc[kn::GC_ENABLE_SET_RESET], 0x0F);
    // Mode 0Dh on the card: the frame is 320 x 200 from the planes.
    kit::ega_plot(10, 20, 12);
    const kit::Frame f = kit::compose();
    ASSERT_EQ(f.width, 320);
    EXPECT_EQ(f.at(10, 20), kit::rgbi(12));
}

TEST_F(Gfx, SetModeOfTheVgaHighResolutionModesLoadsTheirPalettes) {
    kit::fresh_gfx(Machine::vga, 18);
    for (uint8_t i = 0; i < 16; ++i) {
        uint8_t r, g, b;
        kn::vga_dac_read(i, &r, &g, &b);
        EXPECT_EQ(r, 10 + 3 * i);
        EXPECT_EQ(g, 11 + 3 * i);
        EXPECT_EQ(b, 12 + 3 * i);
        EXPECT_EQ(kn::card().attr[i], kit::gfx_map_16colour(i));
    }
    EXPECT_EQ(kn::card().attr[kn::ATTR_OVERSCAN], kit::gfx_map_16colour(16));
    EXPECT_EQ(kn::ds_gfx_dither_pairs.byte(5), kit::gfx_dither_16colour(5));

    kit::fresh_gfx(Machine::vga, 17);
    uint8_t r, g, b;
    kn::vga_dac_read(1, &r, &g, &b);
    EXPECT_EQ(r + g + b, 3 * 63);
    EXPECT_EQ(kn::card().attr[3], kit::gfx_map_2colour(3));
    EXPECT_EQ(kn::ds_gfx_colour_map.byte(7), kit::gfx_map_2colour(7));
    EXPECT_EQ(kn::ds_gfx_dither_pairs.byte(7), kit::gfx_dither_2colour(7));
}

TEST_F(Gfx, SetModeHerculesProgramsTheCardWithoutTheBios) {
    kit::fresh_gfx(Machine::hercules);
    std::memset(kn::mem + 0xB0000, 0x77, 0x10000);
    kn::gfx_set_mode(11);
    // The BIOS data area from the image's table, not from a BIOS mode set.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(kn::rd8(0x449 + i), 0x31 + i) << i;
    EXPECT_EQ(kn::card().herc_config, 3);
    EXPECT_EQ(kn::card().herc_mode, 0x0A);
    for (int r : {0, 1, 6, 9}) EXPECT_EQ(kn::card().herc_crtc[r], kit::GFX_HERC_CRTC[r]) << r;
    EXPECT_EQ(kn::rd8(0xB0000), 0);
    EXPECT_EQ(kn::rd8(0xBFFFF), 0);
    EXPECT_EQ(kn::gfx_page_segment(0), 0xB000);
    EXPECT_EQ(kn::gfx_page_segment(1), 0xB800);
    EXPECT_EQ(kn::gfx_page_segment(2), 0xB000);
    EXPECT_EQ(vector_of(kn::ivt_int43), 0xF000FA6Eu);
    EXPECT_EQ(kn::ds_gfx_colour_map.byte(9), kit::gfx_map_2colour(9));
    // The card now shows a 720 x 348 page 0.
    kit::herc_plot(0, 700, 340);
    const kit::Frame f = kit::compose();
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 348);
    EXPECT_NE(f.at(700, 340), 0u);
}

TEST_F(Gfx, SetModeOutOfRangeOrFromTheBios) {
    kit::fresh_gfx(Machine::vga);
    EXPECT_EQ(kn::gfx_saved_mode(), 3);  // no mode yet: the BIOS mode
    const std::vector<uint8_t> before(kn::mem + kn::DS_BASE, kn::mem + kn::DS_BASE + 0x10000);
    EXPECT_EQ(kn::gfx_set_mode(20), 0);
    EXPECT_EQ(kn::gfx_set_mode(0x7FFF), 0);
    EXPECT_TRUE(std::memcmp(before.data(), kn::mem + kn::DS_BASE, before.size()) == 0);

    // A negative mode takes the BIOS mode as it stands and does not set it again: video memory
    // and the DAC stay.
    kn::bios_set_mode(0x13);
    kn::mem[0xA0000 + 100] = 42;
    kn::bios_dac_set(5, 1, 2, 3);
    kn::gfx_set_mode(-1);
    EXPECT_EQ(kn::ds_gfx_mode.get(), 0x13);
    EXPECT_EQ(kn::ds_gfx_page_size.get(), 0xFA00);
    EXPECT_EQ(kn::mem[0xA0000 + 100], 42);
    uint8_t r = 0;
    kn::vga_dac_read(5, &r, nullptr, nullptr);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(kn::gfx_saved_mode(), 0x13);
}

// ---- Pages.

TEST_F(Gfx, DrawAndCopyPageSelection) {
    // Per mode, page 3 (given as 11: taken AND 7): the segment the draw and copy pages get.
    // Video-memory pages at base + 3 x page size / 16; table pages from the page table (planted
    // as 6000h + page); none in the modes that ignore the call.
    constexpr uint16_t TABLE = 0x6003;
    const struct {
        Machine machine;
        int mode;
        int draw;  // expected draw segment, -1 unchanged
        int copy;  // expected copy segment, -1 unchanged
    } cases[] = {
        {Machine::vga, 3, 0xB800 + 0x300, -1},
        {Machine::ega, 13, 0xA000 + 0x600, 0xA000 + 0x600},
        {Machine::cga, 4, TABLE, TABLE},
        {Machine::tandy, 9, TABLE, TABLE},
        {Machine::vga, 19, TABLE, TABLE},
        {Machine::hercules, 11, TABLE, TABLE},
        {Machine::vga, 18, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        kit::fresh_gfx(c.machine, c.mode);
        for (int i = 0; i < 8; ++i)
            kit::plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_page_segments.off + 2 * i),
                               static_cast<uint16_t>(0x6000 + i));
        const uint16_t base = kn::ds_gfx_base_seg.get();
        kn::gfx_set_draw_page(11);
        kn::gfx_set_copy_page(11);
        EXPECT_EQ(kn::ds_gfx_draw_seg.get(), c.draw < 0 ? base : c.draw);
        EXPECT_EQ(kn::gfx_get_draw_seg(), kn::ds_gfx_draw_seg.get());
        EXPECT_EQ(kn::ds_gfx_draw_page.get(), c.draw < 0 ? 0 : 3);
        EXPECT_EQ(kn::ds_gfx_copy_seg.get(), c.copy < 0 ? base : c.copy);
        EXPECT_EQ(kn::ds_gfx_copy_page.get(), c.copy < 0 ? 0 : 3);
    }
    // Hercules pages 0 and 1 are the card's two video pages.
    kit::fresh_gfx(Machine::hercules, 11);
    kn::gfx_set_draw_page(1);
    kn::gfx_set_copy_page(1);
    EXPECT_EQ(kn::ds_gfx_draw_seg.get(), 0xB000 + 0x800);
    EXPECT_EQ(kn::ds_gfx_copy_seg.get(), 0xB000 + 0x800);
}

TEST_F(Gfx, ShowingThePageOnDisplayAgainDoesNothing) {
    for (int mode : {3, 4, 9, 11, 13, 18, 19}) {
        SCOPED_TRACE(mode);
        kit::fresh_gfx(Machine::ega, mode);
        const std::vector<uint8_t> before(kn::mem, kn::mem + kn::MEM_SIZE);
        const kn::CardState card = kn::card();
        const uint64_t t = clock_.now();
        kn::gfx_set_visible_page(0);
        kn::gfx_set_visible_page(8);
        EXPECT_TRUE(std::memcmp(before.data(), kn::mem, kn::MEM_SIZE) == 0);
        EXPECT_TRUE(std::memcmp(&card, &kn::card(), sizeof card) == 0);
        EXPECT_EQ(clock_.now(), t);
    }
}

TEST_F(Gfx, OneBufferModesExchangePicturesWhenAPageIsShown) {
    kit::fresh_gfx(Machine::vga, 19);
    constexpr uint16_t BLOCK = 0x5000;
    kit::plant_ds_word(static_cast<uint16_t>(kn::ds_gfx_page_segments.off + 2), BLOCK);
    for (uint32_t i = 0; i < 0xFA00; ++i) {
        kn::mem[0xA0000 + i] = static_cast<uint8_t>(i * 7);
        kn::mem[0x50000 + i] = static_cast<uint8_t>(i * 3 + 1);
    }
    kn::mem[0xA0000 + 0xFA00] = 0xEE;  // past the page: not exchanged
    kn::mem[0x50000 + 0xFA00] = 0xDD;
    kn::gfx_set_draw_page(1);
    EXPECT_EQ(kn::gfx_get_draw_seg(), BLOCK);

    kn::gfx_set_visible_page(1);
    EXPECT_EQ(kn::ds_gfx_visible_page.get(), 1);
    EXPECT_EQ(kn::gfx_page_segment(1), 0xA000);
    EXPECT_EQ(kn::gfx_page_segment(0), BLOCK);
    EXPECT_EQ(kn::gfx_get_draw_seg(), 0xA000);  // drawing on page 1 now draws on the screen
    for (uint32_t i = 0; i < 0xFA00; i += 97) {
        ASSERT_EQ(kn::mem[0xA0000 + i], static_cast<uint8_t>(i * 3 + 1)) << i;
        ASSERT_EQ(kn::mem[0x50000 + i], static_cast<uint8_t>(i * 7)) << i;
    }
    EXPECT_EQ(kn::mem[0xA0000 + 0xF9FF], static_cast<uint8_t>(0xF9FF * 3 + 1));
    EXPECT_EQ(kn::mem[0xA0000 + 0xFA00], 0xEE);
    EXPECT_EQ(kn::mem[0x50000 + 0xFA00], 0xDD);

    kn::gfx_set_visible_page(0);
    EXPECT_EQ(kn::gfx_page_segment(0), 0xA000);
    EXPECT_EQ(kn::gfx_page_segment(1), BLOCK);
    EXPECT_EQ(kn::gfx_get_draw_seg(), BLOCK);
    for (uint32_t i = 0; i < 0xFA00; i += 97) {
        ASSERT_EQ(kn::mem[0xA0000 + i], static_cast<uint8_t>(i * 7)) << i;
        ASSERT_EQ(kn::mem[0x50000 + i], static_cast<uint8_t>(i * 3 + 1)) << i;
    }
}

// The first display-clock frame boundary after t (frames of 14,368,000,000 / 1,007 ns from the
// origin).
uint64_t next_retrace(uint64_t origin, uint64_t t) {
    const unsigned __int128 frames = static_cast<unsigned __int128>(t - origin) * 1007 / 14368000000ull;
    return origin + static_cast<uint64_t>((frames + 1) * 14368000000ull / 1007);
}

TEST_F(Gfx, EgaShowsAPageByMovingTheDisplayStartAfterARetrace) {
    kit::fresh_gfx(Machine::ega, 13);
    clock_.advance(5000000);
    const uint64_t called = clock_.now();
    // A pixel of page 1 (plane offset 2000h) shows once page 1 is visible.
    kn::card().planes[2][0x2000 + 40 * 7] = 0x80;
    kn::gfx_set_visible_page(9);
    EXPECT_GE(clock_.now(), next_retrace(origin_, called));
    EXPECT_EQ(kn::ds_gfx_visible_page.get(), 1);
    EXPECT_EQ(kn::rd8(kn::bda_active_page), 1);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 0x2000);
    EXPECT_EQ(kn::card().crtc[kn::CRTC_START_HIGH], 0x20);
    EXPECT_EQ(kn::card().crtc[kn::CRTC_START_LOW], 0x00);
    EXPECT_EQ(kn::ds_gfx_visible_seg.get(), 0xA200);
    EXPECT_EQ(kit::compose().at(0, 7), kit::rgbi(4));
}

TEST_F(Gfx, HerculesAndTextModesShowPagesThroughTheirOwnRegisters) {
    kit::fresh_gfx(Machine::hercules, 11);
    kn::gfx_set_visible_page(3);  // only pages 0 and 1 can be shown: 3 AND 1
    EXPECT_EQ(kn::ds_gfx_visible_page.get(), 1);
    EXPECT_EQ(kn::rd8(kn::bda_active_page), 1);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 0x8000);
    EXPECT_EQ(kn::card().herc_mode, 0x8A);
    EXPECT_EQ(kn::ds_gfx_visible_seg.get(), 0xB800);
    kn::gfx_set_visible_page(0);
    EXPECT_EQ(kn::card().herc_mode, 0x0A);
    EXPECT_EQ(kn::ds_gfx_visible_seg.get(), 0xB000);

    kit::fresh_gfx(Machine::vga, 3);
    kn::gfx_set_visible_page(2);
    EXPECT_EQ(kn::rd8(kn::bda_active_page), 2);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 0x2000);
}

TEST_F(Gfx, PagesOnTheArenaOnlyWhereTheModeHasThem) {
    // (mode, page) pairs that must answer 1 without asking the arena.
    const struct {
        int mode;
        uint16_t page;
    } cases[] = {{19, 0}, {19, 8}, {4, 0xFFFF}, {13, 1}, {3, 2}, {18, 1}, {11, 1}, {11, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.page);
        kit::fresh_gfx(Machine::vga, c.mode);
        EXPECT_EQ(kn::gfx_alloc_page(c.page), 1);
    }
    for (int mode : {3, 13, 18}) {
        kit::fresh_gfx(Machine::vga, mode);
        EXPECT_EQ(kn::gfx_free_page(1), 1) << mode;
    }
}

TEST_F(Gfx, PagesOnTheArenaAreClearedBlocksUntilFreed) {
    kit::fresh_gfx(Machine::vga, 19);
    kn::dos_heap_init();
    std::memset(kn::mem + 0x3B740, 0x77, 0x20000);
    // First fit from the arena's start: page 1 right after the first MCB, page 2 after it.
    EXPECT_EQ(kn::gfx_alloc_page(1), 0);
    EXPECT_EQ(kn::gfx_page_segment(1), 0x3B74);
    EXPECT_EQ(kn::gfx_alloc_page(2), 0);
    EXPECT_EQ(kn::gfx_page_segment(2), 0x3B74 + 0xFA0 + 1);
    EXPECT_EQ(kn::mem[0x3B740], 0);
    EXPECT_EQ(kn::mem[0x3B740 + 0xF9FF], 0);
    EXPECT_EQ(kn::gfx_page_segment(3), 0xA000);

    EXPECT_EQ(kn::gfx_free_page(1), 0);
    EXPECT_EQ(kn::gfx_page_segment(1), 0xA000);
    // The entry is the display buffer now, which is no arena block: 9, and the entry stays.
    EXPECT_EQ(kn::gfx_free_page(1), 9);
    EXPECT_EQ(kn::gfx_page_segment(1), 0xA000);

    // The arena (648Ch paragraphs) holds six pages of FA0h paragraphs and their MCBs, not seven.
    kit::fresh_gfx(Machine::vga, 19);
    kn::dos_heap_init();
    for (uint16_t p = 1; p <= 6; ++p) ASSERT_EQ(kn::gfx_alloc_page(p), 0) << p;
    EXPECT_EQ(kn::gfx_alloc_page(7), 8);
    EXPECT_EQ(kn::gfx_page_segment(7), 0xA000);

    // Hercules: pages above 1 only.
    kit::fresh_gfx(Machine::hercules, 11);
    kn::dos_heap_init();
    EXPECT_EQ(kn::gfx_alloc_page(2), 0);
    EXPECT_EQ(kn::gfx_page_segment(2), 0x3B74);
    EXPECT_EQ(kn::gfx_page_segment(1), 0xB800);
}

// ---- Clearing.

TEST_F(Gfx, ClearPageClearsTheDrawPageInTheModesLayout) {
    // EGA: the planes of the draw page only, whatever the map mask and write mode were.
    kit::fresh_gfx(Machine::ega, 13);
    for (auto& plane : kn::card().planes) std::memset(plane, 0xA5, sizeof plane);
    kn::gfx_set_draw_page(1);
    kn::gfx_clear_page();
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(kn::card().planes[p][0x1FFF], 0xA5) << p;
        EXPECT_EQ(kn::card().planes[p][0x2000], 0) << p;
        EXPECT_EQ(kn::card().planes[p][0x3FFF], 0) << p;
        EXPECT_EQ(kn::card().planes[p][0x4000], 0xA5) << p;
    }
    EXPECT_EQ(kn::card().gc[kn::GC_MODE], 0);
    EXPECT_EQ(kn::card().gc[kn::GC_BIT_MASK], 0xFF);

    // Text: spaces of attribute 7 over the page size.
    kit::fresh_gfx(Machine::vga, 3);
    std::memset(kn::mem + 0xB8000, 0x11, 0x4000);
    kn::gfx_set_draw_page(1);
    kn::gfx_clear_page();
    EXPECT_EQ(kn::rd16(0xB8000 + 0xFFE), 0x1111);
    EXPECT_EQ(kn::rd16(0xB8000 + 0x1000), 0x0720);
    EXPECT_EQ(kn::rd16(0xB8000 + 0x1FFE), 0x0720);
    EXPECT_EQ(kn::rd16(0xB8000 + 0x2000), 0x1111);

    // Linear: zero bytes over the page size.
    kit::fresh_gfx(Machine::vga, 19);
    std::memset(kn::mem + 0xA0000, 0x11, 0x10000);
    kn::gfx_clear_page();
    EXPECT_EQ(kn::mem[0xA0000], 0);
    EXPECT_EQ(kn::mem[0xA0000 + 0xF9FF], 0);
    EXPECT_EQ(kn::mem[0xA0000 + 0xFA00], 0x11);
}

TEST_F(Gfx, TextExitClearOnlyInTextModesWithTheCursorAway) {
    const struct {
        int mode;
        uint16_t cursor;
        bool clears;
    } cases[] = {{3, 0x0105, true}, {3, 0, false}, {19, 0x0105, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 0x10000 + c.cursor);
        kit::fresh_gfx(Machine::vga, c.mode);
        kn::mem[0xB8000] = 0x11;
        kn::mem[0xA0000] = 0x11;
        kn::wr16(kn::bda_cursors, c.cursor);
        kn::text_exit_clear();
        EXPECT_EQ(kn::mem[0xB8000], c.clears ? 0x20 : 0x11);
        EXPECT_EQ(kn::mem[0xA0000], 0x11);
    }
}

// ---- Display offset.

TEST_F(Gfx, DisplayOffsetSetsTheCrtcStartOfEachCard) {
    // The CRTC start from the offset by each layout's row arithmetic, with unsigned 16-bit
    // coordinates.
    const struct {
        Machine machine;
        int mode;
        int16_t x, y;
        uint16_t start;
        int pel;  // -1 none
    } cases[] = {
        {Machine::ega, 13, 5, 3, 120, 5},            // 3 rows of 40 bytes, 5 pixels of panning
        {Machine::ega, 13, 17, 0, 2, 1},
        {Machine::cga, 4, 16, 5, 2 + 2 * 40, -1},    // 8 pixels a byte, a pair of rows a 40-word line
        {Machine::tandy, 9, 8, 9, 2 * 80 + 2, -1},  // rows of 4 scan lines, 80 words each
        {Machine::cga, 4, -8, 0, 0x1FFF, -1},        // 0xFFF8 / 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 1000 + c.x * 10 + c.y);
        kit::fresh_gfx(c.machine, c.mode);
        const uint64_t called = clock_.now();
        kn::gfx_set_display_offset(c.x, c.y);
        EXPECT_GE(clock_.now(), next_retrace(origin_, called));
        EXPECT_EQ(kn::rd16(kn::bda_page_offset), c.start);
        EXPECT_EQ(kn::card().crtc[kn::CRTC_START_HIGH], c.start >> 8);
        EXPECT_EQ(kn::card().crtc[kn::CRTC_START_LOW], c.start & 0xFF);
        EXPECT_EQ(kn::card().attr[kn::ATTR_PEL_PANNING], c.pel < 0 ? 0 : c.pel);
    }
}

TEST_F(Gfx, DisplayOffsetOnTheSecondEgaPageAddsThePageStart) {
    kit::fresh_gfx(Machine::ega, 13);
    kn::gfx_set_visible_page(1);
    kn::gfx_set_display_offset(5, 3);
    EXPECT_EQ(kn::card().crtc[kn::CRTC_START_HIGH], 0x20);
    EXPECT_EQ(kn::card().crtc[kn::CRTC_START_LOW], 120);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 0x2000 + 120);
    EXPECT_EQ(kn::card().attr[kn::ATTR_PEL_PANNING], 5);
}

TEST_F(Gfx, DisplayOffsetOnVgaMovesTheDisplayStart) {
    kit::fresh_gfx(Machine::vga, 19);
    kn::gfx_set_display_offset(5, 3);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 241);  // 5 / 4 + 80 x 3 (in 4-byte units)
    EXPECT_EQ(kn::vga_start(), 964);
    kn::gfx_set_display_offset(-4, 0);
    EXPECT_EQ(kn::vga_start(), 0xFFFC);  // 4 x (0xFFFC / 4), kept to 16 bits
    // The frame source shows memory from the start: pixel 4 is byte 0.
    kn::mem[0xA0000] = 1;
    kn::bios_dac_set(1, 63, 0, 0);
    EXPECT_EQ(kit::frame_source().at(4, 0), 0xFF0000u);
}

TEST_F(Gfx, DisplayOffsetOnHerculesUsesItsOwnCrtc) {
    // The game's Hercules mode is mode 4 on the Hercules card: the monochrome CRTC is programmed.
    kit::fresh_gfx(Machine::hercules, 4);
    kn::hercules_setup();
    kn::gfx_set_display_offset(16, 6);
    EXPECT_EQ(kn::card().herc_crtc[kn::CRTC_START_HIGH], 0);
    EXPECT_EQ(kn::card().herc_crtc[kn::CRTC_START_LOW], 2 + 3 * 40);
    EXPECT_EQ(kn::card().crtc[kn::CRTC_START_LOW], 0);

    for (int mode : {3, 8, 10}) {
        kit::fresh_gfx(Machine::tandy, mode);
        const uint64_t t = clock_.now();
        kn::gfx_set_display_offset(16, 6);
        EXPECT_EQ(kn::rd16(kn::bda_page_offset), 0) << mode;
        EXPECT_EQ(clock_.now(), t) << mode;
    }
}

TEST_F(GfxDeathTest, DisplayOffsetOnAStatusPortThatNeverTogglesEnds) {
    // The BIOS names a CRTC at 3C4h: its status port 3CAh is no card's and always reads FFh.
    // The waits pump the host (each idle pump sleeps up to 1 ms, so virtual time runs on well
    // past the 14.3 ms of a retrace wait) and then give up.
    EXPECT_EXIT(
        {
            alarm(5);  // a wait that never ends is killed: the test fails
            kit::fresh_gfx(Machine::ega, 13);
            kn::wr16(kn::bda_crtc_port, 0x3C4);
            const uint64_t called = clock_.now();
            kn::gfx_set_display_offset(5, 3);
            std::fprintf(stderr, "returned, offset %u, pumped %s\n", kn::rd16(kn::bda_page_offset),
                         clock_.now() - called > 20000000 ? "yes" : "no");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "returned, offset 120, pumped yes\n");
}

// ---- Hercules set-up and far pointers.

TEST_F(Gfx, HerculesSetupShowsTheSecondPageInGraphics) {
    kit::fresh_gfx(Machine::hercules, 4);
    std::memset(kn::mem + 0xB8000, 0x5A, 0x8000);
    kn::mem[0xB0000] = 0x5A;
    kn::hercules_setup();
    EXPECT_EQ(kn::card().herc_config, 3);
    EXPECT_EQ(kn::card().herc_mode, 0x8A);
    for (int r = 0; r < 12; ++r) EXPECT_EQ(kn::card().herc_crtc[r], kit::GFX_HERC_CRTC[r]) << r;
    EXPECT_EQ(kn::mem[0xB8000], 0);
    EXPECT_EQ(kn::mem[0xBFFFF], 0);
    EXPECT_EQ(kn::mem[0xB0000], 0x5A);
    kit::herc_plot(1, 719, 347);
    const kit::Frame f = kit::compose();
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 348);
    EXPECT_NE(f.at(719, 347), 0u);
    EXPECT_EQ(f.at(0, 0), 0u);
}

TEST_F(Gfx, FarNormalizeFoldsTheOffsetIntoTheSegment) {
    EXPECT_EQ(kn::far_normalize(kn::FarPtr(0x1234, 0x0567)), kn::FarPtr(0x128A, 0));
    EXPECT_EQ(kn::far_normalize(kn::FarPtr(0xFFFF, 0x0010)), kn::FarPtr(0x0000, 0));
    EXPECT_EQ(kn::far_normalize(kn::FarPtr(0x2000, 0x000F)), kn::FarPtr(0x2000, 0));
}

}  // namespace
