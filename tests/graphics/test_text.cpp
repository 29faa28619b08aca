// Text in 8 x 8 cells: the EGA path (mode 13) and the bitmap path (modes 4, 9, 19) must leave the
// same picture, with and without the background, in the font read from the loaded image.
#include <vector>

#include "graphics/gfx_draw.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "machine/addresses.h"
#include "machine/video.h"

namespace {

// Each test plants a video mode, the font and a character in the data segment, sets the colours
// and the cursor, then calls text_draw_char once and compares whole pages. The expected picture is
// built pixel by pixel from the font rows, so a stray pixel outside the cell fails as surely as a
// wrong one inside it. The last test draws nothing and checks only how the cursor and colour
// setters store their arguments.
constexpr uint16_t TEXT_AT = 0x8000;  // a free place in the data segment for the characters

// In the low two bits x * 5 repeats every four pixels, so without x >> 3 neighbouring cells would
// hold the same pattern there.
uint8_t picture(int x, int y) { return static_cast<uint8_t>(x * 5 + y * 3 + (x >> 3) + 1); }

// Logical colour c is card colour (c + 1) in the test's colour map; mode 19 and the EGA path take
// colour numbers as they stand.
void plant_colour_map() {
    for (uint16_t c = 0; c < 32; ++c) kn::ds_wr8(static_cast<uint16_t>(kn::ds_gfx_colour_map.off + c), static_cast<uint8_t>(c + 1));
}
uint8_t card_colour(int mode, uint8_t colour) {
    if (mode == 13 || mode == 19) return colour;
    // Colour 2 becomes 3 and colour 1 becomes 2, so a path that skipped the colour map would show
    // up.
    return static_cast<uint8_t>((colour + 1) & kit::colour_mask(mode));
}

TEST(Text, BothPathsDrawTheGlyphInItsCell) {
    struct Case {
        uint8_t row, column;
        char ch;
        bool background_off;
        const char* what;
    };
    const Case cases[] = {
        {64, 3, 'A', false, "cell-aligned row"},
        {61, 5, 'g', false, "pixel row across the banks"},
        {192, 39, '~', false, "last cell of the screen"},
        {64, 3, 'A', true, "background off"},
        {0, 0, ' ', false, "a space"},
    };
    for (int mode : {4, 9, 13, 19}) {
        for (const Case& c : cases) {
            const kit::GfxPages pages = kit::plant_gfx_mode(mode);
            const kit::PixelMap bg = kit::pattern_map(mode, picture);
            // The page is written again for each case, so a glyph left by the case before can't
            // pass for this one's.
            kit::write_page(mode, pages.seg[0], bg);
            kit::plant_font();
            plant_colour_map();
            kit::plant_ds(TEXT_AT, {static_cast<uint8_t>(c.ch)});
            kn::ds_text_off.set(c.background_off ? 1 : 0);
            kn::text_set_colours(2, 1);
            // The row is in pixels but the column in cells: row 61, column 5 covers rows 61-68 and
            // x 40-47.
            kn::text_goto(c.row, c.column);

            kn::text_draw_char(TEXT_AT);

            kit::PixelMap want = bg;
            for (int k = 0; k < 8; ++k)
                for (int b = 0; b < 8; ++b) {
                    // Bit 0 is the rightmost pixel and font row 0 the bottom one: for row 61,
                    // column 5, k = 0 and b = 7 give (40, 68).
                    const int x = 8 * c.column + 7 - b;
                    const int y = c.row + 7 - k;
                    if (kit::font_row(c.ch, k) >> b & 1)
                        want.at(x, y) = card_colour(mode, 2);
                    else if (!c.background_off)
                        want.at(x, y) = card_colour(mode, 1);
                }
            EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), want), "") << "mode " << mode << ", " << c.what;
            // The column isn't wrapped at the screen's edge: after column 39 it must read 40.
            EXPECT_EQ(kn::ds_text_cursor_column.get(), c.column + 1);
        }
    }
}

TEST(Text, BitmapPathLeavesThePenAndTheBackgroundColour) {
    for (int mode : {4, 9, 19}) {
        kit::plant_gfx_mode(mode);
        kit::plant_font();
        plant_colour_map();
        kit::plant_ds(TEXT_AT, {'K'});
        kn::text_set_colours(2, 1);
        kn::text_goto_cell(3, 7);

        kn::text_draw_char(TEXT_AT);

        // The pen ends at the cell's left edge, 7 * 8 = 56, on its bottom row, 3 * 8 + 7 = 31.
        EXPECT_EQ(kn::ds_gfx_pen_x.get(), 56) << "mode " << mode;
        EXPECT_EQ(kn::ds_gfx_pen_y.get(), 31) << "mode " << mode;
        EXPECT_EQ(kn::ds_gfx_colour.get(), card_colour(mode, 1)) << "mode " << mode;
    }
}

TEST(Text, EgaPathDrawsOnTheGamesDrawPage) {
    const kit::GfxPages pages = kit::plant_gfx_mode(13);
    kit::plant_font();
    kn::ds_draw_page.set(1);  // the library's draw page stays 0
    kit::plant_ds(TEXT_AT, {'Q'});
    kn::text_set_colours(14, 9);
    kn::text_goto_cell(10, 20);

    kn::text_draw_char(TEXT_AT);

    kit::PixelMap want;
    // Cell (10, 20) starts at x = 160, and its bottom row is 10 * 8 + 7 = 87.
    for (int k = 0; k < 8; ++k)
        for (int b = 0; b < 8; ++b) want.at(160 + 7 - b, 87 - k) = (kit::font_row('Q', k) >> b & 1) ? 14 : 9;
    EXPECT_EQ(kit::map_diff(kit::read_page(13, pages.seg[1]), want), "");
    EXPECT_EQ(kit::map_diff(kit::read_page(13, pages.seg[0]), kit::PixelMap{}), "");
}

TEST(Text, ControlCodesOnlyMoveTheCursor) {
    for (int mode : {4, 13, 19}) {
        const kit::GfxPages pages = kit::plant_gfx_mode(mode);
        kit::plant_font();
        // These marker bytes must survive the call, which shows that no glyph was fetched for the
        // code.
        kit::plant_ds(kn::ds_text_glyph.off, {1, 2, 3, 4, 5, 6, 7, 8});
        // 1Fh is the last code before the space, which is drawn as a glyph with its background.
        kit::plant_ds(TEXT_AT, {0x1F});
        kn::text_set_colours(2, 1);
        kn::text_goto_cell(2, 4);

        kn::text_draw_char(TEXT_AT);

        EXPECT_EQ(kn::ds_text_cursor_column.get(), 5);
        EXPECT_EQ(kit::read_ds(kn::ds_text_glyph.off, 8), (kit::Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(kit::map_diff(kit::read_page(mode, pages.seg[0]), kit::PixelMap{}), "") << "mode " << mode;
    }
}

TEST(Text, CursorAndColoursKeepBytes) {
    kn::text_goto_cell(40, 300);
    EXPECT_EQ(kn::ds_text_cursor_row.get(), 64);  // 320 kept to a byte
    EXPECT_EQ(kn::ds_text_cursor_column.get(), 44);
    // Row 250 lies below the 200 screen rows but fits a byte, so it is stored without clamping.
    kn::text_goto(250, 12);
    EXPECT_EQ(kn::ds_text_cursor_row.get(), 250);
    EXPECT_EQ(kn::ds_text_cursor_column.get(), 12);
    // Only the low byte of each colour is kept, and it lands in the high half of the word: 1234h
    // gives 3400h.
    kn::text_set_colours(0x1234, 0x5678);
    EXPECT_EQ(kn::ds_text_colours_fore.get(), 0x3400);
    EXPECT_EQ(kn::ds_text_colours_back.get(), 0x7800);
}

}  // namespace
