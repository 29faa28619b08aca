// A small screen composed the way the game composes one, through the library's own mode, page and
// colour routines: drawn on the render page, then copied onto the display, in modes 4, 9, 13, 19.
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "kit/gfx.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "machine/addresses.h"
#include "machine/dos.h"

namespace {

TEST(GfxScene, ComposedOnPageOneAndCopiedItLooksTheSameInEveryMode) {
    const struct {
        int mode;
        kn::Machine machine;
    } cards[] = {{4, kn::Machine::cga}, {9, kn::Machine::tandy}, {13, kn::Machine::ega}, {19, kn::Machine::vga}};
    for (const auto& card : cards) {
        const int mode = card.mode;
        kit::fresh_gfx(card.machine, mode);
        kn::dos_heap_init();
        kit::plant_font();
        // The game's start: page 1 allocated where pages live on the arena, the copy page, and the
        // game's own notes of its pages.
        const uint16_t alloc = kn::gfx_alloc_page(1);
        EXPECT_EQ(alloc, mode == 13 ? 1 : 0) << "mode " << mode;
        kn::gfx_set_copy_page(1);
        kn::gfx_set_draw_page(1);
        kn::ds_video_mode.set(static_cast<uint16_t>(mode));
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_page_segments.off + 2), kn::gfx_get_draw_seg());
        kn::ds_draw_page.set(1);

        // On page 1: a filled box, a line, and one character.
        kn::gfx_set_colour(3);
        kn::gfx_fill_rect(10, 50, 20, 40);
        kn::gfx_move_to(60, 90);
        kn::gfx_line_to(120, 60);
        kit::plant_ds(0x8000, {'A'});
        kn::text_set_colours(1, 2);
        kn::text_goto_cell(8, 2);
        kn::text_draw_char(0x8000);

        // Onto the display.
        kn::gfx_set_draw_page(0);
        kn::gfx_copy_rect_from_copy_page(0, 159, 0, 99);

        // The planted colour maps take logical colours 1-3 to card colours 1-3 in every mode.
        kit::PixelMap want;
        for (int y = 20; y <= 40; ++y)
            for (int x = 10; x <= 50; ++x) want.at(x, y) = 3;
        // (60, 90) to (120, 60): 61 points, y steps on every odd step from the start.
        for (int i = 0; i <= 60; ++i) want.at(60 + i, 90 - (i + 1) / 2) = 3;
        for (int k = 0; k < 8; ++k)
            for (int b = 0; b < 8; ++b) want.at(16 + 7 - b, 71 - k) = (kit::font_row('A', k) >> b & 1) ? 1 : 2;
        EXPECT_EQ(kit::map_diff(kit::read_page(mode, kn::ds_gfx_base_seg.get()), want), "") << "mode " << mode;
    }
}

}  // namespace
