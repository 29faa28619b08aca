// One mission frame: the full-screen stations stand still; at the crew stations the view heading
// and 1, 2 or 4 simulation steps a frame.
#include <algorithm>

#include <gtest/gtest.h>

#include "game/messages.h"
#include "game/mission_frame.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "machine/addresses.h"

namespace {

class GameFrame : public ::testing::Test {
protected:
    void SetUp() override {
        kit::mission_screen();
        kit::plant_mission_scenery();
        kn::ds_video_mode.set(19);
        kn::ds_sfx_on.set(0);
        kn::ds_station.set(2);
        kn::ds_chase_on.set(0);
        kn::ds_pilot_look.set(1);
        kn::ds_time_compression.set(0);
        kn::ds_kbd_backspace.set(0);
        kn::ds_crashed.set(0);
        kn::ds_shake_counter.set(0);
        kn::ds_frame_counter.set(0x00FF);
        kn::ds_message_state.set(1);
        kn::ds_message_delay.set(20);
    }
};

TEST_F(GameFrame, FullScreenStationsOnlyCountAndShake) {
    for (uint16_t station : {5, 6, 7, 8}) {
        SCOPED_TRACE(station);
        SetUp();
        kn::ds_station.set(station);
        kn::ds_shake_counter.set(3);
        kn::ds_draw_page.set(2);
        kn::ds_view_angle.set(0x5A);
        EXPECT_EQ(kn::game_frame(0x2222), 0x2222);
        EXPECT_EQ(kn::ds_frame_counter.get(), 0x0100);
        EXPECT_EQ(kn::ds_shake_counter.get(), 2);
        EXPECT_EQ(kn::ds_message_delay.get(), 20);  // no simulation step
        EXPECT_EQ(kn::ds_view_angle.get(), 0x5A);
        EXPECT_EQ(kn::ds_draw_page.get(), 2);
    }
}

TEST_F(GameFrame, StepsPerFrame) {
    struct Case {
        uint8_t compression, backspace;
        int steps;
    };
    const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 4}, {0, 1, 4}, {2, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.compression} << " " << int{c.backspace});
        SetUp();
        kn::ds_time_compression.set(c.compression);
        kn::ds_kbd_backspace.set(c.backspace);
        kn::game_frame(0);
        // The message line's delay counts one simulation step each.
        EXPECT_EQ(kn::ds_message_delay.get(), 20 - c.steps);
        EXPECT_EQ(kn::ds_draw_page.get(), 0);
    }
}

// The kit's terrain window: nine cells loaded, two scenery objects each, every one in the visible
// list after the 35 fixed entries, and the scenery sprites drawn into the view on page 1.
TEST_F(GameFrame, TheNineCellsSceneryIsLoadedAndDrawn) {
    kn::game_frame(0);
    EXPECT_EQ(kn::ds_scenery_count.get(), 18);
    EXPECT_EQ(kn::ds_visible_count.get(), 35 + 18);
    const kit::PixelMap view = kit::read_page(19, kn::ds_page_segments.word(1));
    for (uint8_t type : {kit::MISSION_SCENERY[0].kind, kit::MISSION_SCENERY[1].kind}) {
        const uint8_t colour = kit::mission_sprite_colour(type);
        EXPECT_GT(std::count(view.px.begin(), view.px.end(), colour), 0) << int{type};
    }
}

TEST_F(GameFrame, ViewHeadingOfTheStation) {
    struct Case {
        const char* name;
        uint16_t station;
        uint8_t look, chase;
        uint8_t angle, step, fine;
    };
    // Headings 10h, 20h, 30h, 40h and sub-steps 3, 5, 7, 0Fh of the boat and the three guns;
    // the chase heading 77h.
    const Case cases[] = {
        {"pilot ahead", 1, 1, 0, 0x10, 3, 0x60},
        {"pilot left", 1, 0, 0, 0xE8, 3, 0x60},
        {"pilot right", 1, 2, 0, 0x38, 3, 0x60},
        {"bow gun", 2, 1, 0, 0x20, 5, 0xA0},
        {"bow gun, the look does not count", 2, 2, 0, 0x20, 5, 0xA0},
        {"midship gun", 3, 1, 0, 0x30, 7, 0xE0},
        {"stern gun", 4, 1, 0, 0x40, 0x0F, 0xE1},
        {"chase view", 2, 1, 1, 0x77, 5, 0xA0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kit::plant_ds(kn::ds_heading.off, {0x10, 0x20, 0x30, 0x40});
        kit::plant_ds(kn::ds_heading_step.off, {3, 5, 7, 0x0F});
        kn::ds_chase_heading.set(0x77);
        kn::ds_station.set(c.station);
        kn::ds_pilot_look.set(c.look);
        kn::ds_chase_on.set(c.chase);
        kn::game_frame(0);
        EXPECT_EQ(kn::ds_view_angle.get(), c.angle);
        EXPECT_EQ(kn::ds_view_substep.get(), c.step);
        EXPECT_EQ(kn::ds_rd8(kn::ds_view_heading.off), c.fine);
    }
}

TEST_F(GameFrame, ACrashLosesTheBoatAndTurnsTheChaseView) {
    // The loss turns a chase view that is off on, looking back at the boat along the view heading
    // (the view angle - 128); the crash then turns the chase camera half round, so that it looks
    // along the bow gun's heading 15h. A chase view already on keeps its heading until that turn.
    struct Case {
        const char* name;
        uint8_t chase_on;
        uint8_t heading_after;
    };
    for (const Case& c : {Case{"chase view off", 0, 0x15}, Case{"chase view on", 1, 0x95}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_crashed.set(1);
        kn::ds_heading.set_byte(1, 0x15);
        kn::ds_chase_on.set(c.chase_on);
        kn::ds_chase_heading.set(0x15);
        kn::game_frame(0);
        EXPECT_EQ(kn::ds_crashed.get(), 0);
        EXPECT_EQ(kn::ds_end_reason.get(), 1);
        EXPECT_EQ(kn::ds_chase_on.get(), 1);
        EXPECT_EQ(kn::ds_chase_heading.get(), c.heading_after);
    }
}

}  // namespace
