// The front end's cursor menus on VGA: the cursor captured from its picture and drawn at an
// item, the choice menu's keys, debounce and escapes, and the tick mark left when an item is
// chosen.
#include <cstdint>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "game/title.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "kit/title.h"
#include "machine/addresses.h"

namespace {

namespace fs = std::filesystem;

constexpr int MODE = 19;
constexpr uint8_t ENTER = 13;
constexpr uint8_t UP = 146;     // keypad 8: step -1
constexpr uint8_t DOWN = 152;   // keypad 2: step +1
constexpr uint8_t RIGHT = 150;  // keypad 6: step +2
constexpr uint8_t LEFT = 148;   // keypad 4: step 0
constexpr uint8_t ESCAPE_1 = 129;
constexpr uint8_t ESCAPE_2 = 200;
constexpr uint16_t POSITIONS = 0x5000;
constexpr uint16_t STEPS = 0x5100;
constexpr uint16_t THEATRES = 0x7ED3;
constexpr uint16_t Y1 = 40;
constexpr uint16_t Y2 = 120;
constexpr uint8_t TICK_COLOUR = 77;
// The cursor's layer colours on the cards with 16 colours and more.
constexpr uint8_t LAYER_COLOURS[3] = {6, 8, 12};

int item_x(int item) { return 100 + 4 * item; }
int item_y(int item) { return 60 + 10 * item; }

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("menus");
        kit::title_machine(kn::Machine::vga, MODE, dir_);
        kit::plant_ds(kn::ds_world_a, kit::title_world());
        kn::ds_tick_mark_colour.set(TICK_COLOUR);
        kn::menu_cursor_init();
        // The title leaves the first layer's colour here.
        kn::ds_cursor_colour_1.set(kn::ds_capture_colour_1.get());
        plant_table(POSITIONS, 5);
        // Steps by keypad key 7, 8, 9, 4, 5, 6, 1, 2, 3.
        kit::plant_ds(STEPS, {0, 0xFF, 0, 0, 0, 2, 0, 1, 0});
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static void plant_table(uint16_t at, int count) {
        for (int i = 0; i < count; ++i) {
            kit::plant_ds_word(static_cast<uint16_t>(at + 4 * i), static_cast<uint16_t>(item_x(i)));
            kit::plant_ds_word(static_cast<uint16_t>(at + 4 * i + 2), static_cast<uint16_t>(item_y(i)));
        }
    }
    static uint8_t pixel(int x, int y) { return kit::page_pixel(MODE, kn::ds_page_segments.word(0), x, y); }
    fs::path dir_;
};

// The cursor: picture rows 20 up to 0 at (296, 20) in the three layer colours become the cursor,
// drawn with its bottom row at the pen; the markers' column becomes their bitmaps.
TEST_F(Menus, TheCursorIsCapturedFromItsPictureAndDrawnAtTheItem) {
    EXPECT_EQ(kit::read_ds(kn::ds_marker_mission.off, 8), kit::Bytes(8, 0x80));
    EXPECT_EQ(kit::read_ds(kn::ds_marker_boat.off, 7), kit::Bytes(7, 0x80));
    kn::menu_cursor_move(2, POSITIONS, Y1, Y2);
    for (int k = 0; k < 21; ++k) {
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ(pixel(item_x(2) + i, item_y(2) - k), LAYER_COLOURS[(20 - k) % 3]) << i << " " << k;
    }
}

// Keys of the choice menu, read one a pass (one BIOS tick): the item, or the escapes' answers.
TEST_F(Menus, ChoiceMenuKeys) {
    struct Case {
        const char* what;
        std::vector<kit::TimedKey> keys;
        uint16_t expected;
    };
    const Case cases[] = {
        {"Enter during the debounce", {{1, ENTER}}, 0},
        {"escape 1 during the debounce", {{1, ESCAPE_1}, {2, ENTER}}, 0},
        {"escape 1 after the debounce", {{2, ESCAPE_1}}, 254},
        {"escape 2 after the debounce", {{2, ESCAPE_2}}, 253},
        {"a move, one ignored, a move", {{2, DOWN}, {3, DOWN}, {4, DOWN}, {6, ENTER}}, 2},
        {"moves outside and in place", {{2, UP}, {4, LEFT}, {6, RIGHT}, {8, RIGHT}, {10, RIGHT}, {12, DOWN},
                                        {14, ENTER}}, 4},
        {"keypad 5 and other keys", {{2, 149}, {3, 'x'}, {4, DOWN}, {6, ENTER}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::keys_at(c.keys);
        EXPECT_EQ(kn::choice_menu(0, POSITIONS, STEPS, Y1, Y2, ESCAPE_1, 5, ESCAPE_2), c.expected);
    }
}

// The theatre menu starts on its last item; a flag above 32766 only shows the cursor.
TEST_F(Menus, ChoiceMenuStartAndShowOnly) {
    plant_table(THEATRES, 3);
    kit::keys_at({{1, ENTER}});
    EXPECT_EQ(kn::choice_menu(0, THEATRES, STEPS, Y1, Y2, 0, 3, 0), 2);
    kit::keys_at({{1, ENTER}});
    EXPECT_EQ(kn::choice_menu(32767, POSITIONS, STEPS, Y1, Y2, 0, 5, 0), 255);
    EXPECT_EQ(kit::ticks_since_keys_at(), 0u);
    EXPECT_EQ(pixel(item_x(0), item_y(0)), LAYER_COLOURS[2]);
}

// The chosen item gets its tick mark: nine pixels along the world file's path, drawn on page 1
// and restored with the band onto page 0, which no longer shows the cursor.
TEST_F(Menus, TheChosenItemKeepsItsTickMark) {
    kit::keys_at({{2, DOWN}, {4, ENTER}});
    EXPECT_EQ(kn::choice_menu(0, POSITIONS, STEPS, Y1, Y2, 0, 5, 0), 1);
    int marks = 0;
    for (const auto& step : kit::TICK_PATH) {
        EXPECT_EQ(pixel(item_x(1) + step[0] - 1, item_y(1) + step[1] - 1), TICK_COLOUR);
    }
    for (int y = Y1; y <= Y2; ++y)
        for (int x = 32; x <= 239; ++x) marks += pixel(x, y) == TICK_COLOUR;
    EXPECT_EQ(marks, 9);
    EXPECT_NE(pixel(item_x(1) + 12, item_y(1)), LAYER_COLOURS[2]);
    // The band was taken from page 0 at the start: the rest of it is the screen as it was.
    EXPECT_EQ(kn::ds_draw_page.get(), 0);
}

}  // namespace
