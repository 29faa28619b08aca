// The mission's message line: message kinds and their replies, the sequencer, the clock and
// heading readouts and the digit printers, read back from the screen through the planted font.
#include <string>

#include <gtest/gtest.h>

#include "game/messages.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "machine/addresses.h"

namespace {

constexpr int VGA = 19;
constexpr uint16_t PAGE0 = 0xA000;

// Each test plants a mission screen, calls the message code and reads the characters back from
// video memory, so a check covers the pixels drawn as well as the state bytes. The state, delay,
// reply and identified object decide together what the line does next, which is why the fixture
// clears them as a group.
class MessageLine : public ::testing::Test {
protected:
    // Table-driven tests call this again at the top of a case, because a message or station left
    // by the case before would change the result. It must therefore stay safe to run repeatedly on
    // one fixture object.
    void SetUp() override {
        pages_ = kit::mission_screen();
        // Foreground 15 is the colour line() searches for; with another one the text would be on
        // the screen but not be recognised.
        kn::text_set_colours(15, 0);
        kn::ds_message_state.set(0);
        kn::ds_message_delay.set(0);
        kn::ds_reply.set(0);
        kn::ds_identified.set(0);
        kn::ds_practice_mode.set(0);
        kn::ds_mission.set(0);
        kn::ds_station.set(1);
        kn::ds_chase_on.set(0);
        kit::plant_ds(kn::ds_lamps.off, kit::Bytes(30, 0));
    }
    // The message line's first n characters.
    static std::string line(int n) { return kit::text_at(VGA, PAGE0, kit::MESSAGE_ROW, 6, n, 15); }
    // The type table holds words, so the argument is the object number times two: 0x54 is object
    // 42. ds_identified holds the same doubled form, which lets a test use one value for both.
    static void set_type(uint16_t object_x2, uint8_t type) {
        kn::ds_wr16(static_cast<uint16_t>(kn::ds_object_type.off + object_x2), type);
    }
    kit::GfxPages pages_;
};

// An ordinary message leaves state 1 and delay 12, while one of kind 6 or 7 leaves state 2 and
// delay 30. The cases vary one condition at a time around the kind: the bow lamp, practice, the
// mission number or the identified object.
TEST_F(MessageLine, KindsSetTheRepliesAndTheSequencing) {
    struct Case {
        const char* name;
        uint8_t message;
        uint8_t bow_lamp = 0;
        uint16_t practice = 0;
        uint16_t mission = 0;
        uint16_t identified = 0;
        uint8_t identified_type = 0;
        std::string text;
        uint8_t state;
        uint8_t delay;
        uint8_t reply;
        uint16_t identified_after;
        // The count is BCD: one return takes 0199h to 0200h, where a binary add would give 019Ah.
        // The default stands for the kinds that must leave the count alone.
        uint16_t returns_after = 0x0199;
    };
    const Case cases[] = {
        {"kind 0", 2, 0, 0, 0, 0x54, 0, "M2", 1, 12, 0, 0x54},
        {"kind 1", 1, 0, 0, 0, 0, 0, "M1", 1, 12, 2, 0},
        {"kind 3", 3, 0, 0, 0, 0, 0, "M3", 1, 12, 2, 0},
        {"kind 2, bow gun manned", 4, 1, 0, 0, 0x54, 0, "M4", 1, 12, 5, 0x54},
        {"kind 2, bow gun knocked out", 4, 2, 0, 0, 0x54, 0, "M4", 1, 12, 18, 0},
        {"kind 4, a later career mission", 10, 0, 0, 2, 0, 0, "M10C7", 1, 12, 0, 0},
        {"kind 4, career missions 0 and 1", 10, 0, 0, 1, 0, 0, "M10C7", 1, 12, 38, 0},
        {"kind 4, in practice", 10, 0, 3, 6, 0, 0, "M10C7", 1, 12, 38, 0},
        {"kind 5, an identified object", 5, 0, 0, 0, 0x54, 33, "M5T33", 1, 12, 0, 0},
        {"kind 5, type 60 reads as 57", 5, 0, 0, 0, 0x54, 60, "M5T57", 1, 12, 0, 0},
        {"kind 5, nothing identified", 5, 0, 0, 0, 0, 0, "M5T0", 1, 12, 0, 0},
        {"kind 6 counts a return", 8, 0, 0, 0, 0, 0, "M8", 2, 30, 0, 0, 0x0200},
        {"kind 7 ends the mission", 7, 0, 0, 0, 0, 0, "M7", 2, 30, 0, 0},
        {"kind 7 above 8", 61, 0, 0, 0, 0, 0, "M61", 2, 30, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_lamp_bow.set(c.bow_lamp);
        kn::ds_practice_mode.set(c.practice);
        kn::ds_mission.set(c.mission);
        kn::ds_identified.set(c.identified);
        kn::ds_hit_component.set(7);
        // With nothing identified the offset is 0, so the message reads object 0's type. Setting
        // that to 0 is what gives "M5T0".
        set_type(0, 0);
        set_type(0x54, c.identified_type);
        // No case expects 99, so a reply of 0 afterwards shows that the message wrote it and did
        // not merely leave it.
        kn::ds_reply.set(99);
        kn::ds_wr32(kn::ds_readout_cache.off, 0);
        kn::ds_mission_returns.set(0x0199);
        kn::show_message(c.message);
        EXPECT_EQ(line(static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(kn::ds_message_state.get(), c.state);
        EXPECT_EQ(kn::ds_message_delay.get(), c.delay);
        EXPECT_EQ(kn::ds_reply.get(), c.reply);
        EXPECT_EQ(kn::ds_identified.get(), c.identified_after);
        EXPECT_EQ(kn::ds_mission_returns.get(), c.returns_after);
        EXPECT_EQ(kn::ds_rd32(kn::ds_readout_cache.off), 0xFFFFFFFFu);  // every readout is drawn again
    }
}

// While state 2 stands, a later message is dropped whole, and so is the blanking message 0. Reply
// 33 and delay 4 are values that message 7 does not set itself, so a restart or a partial update
// would show.
TEST_F(MessageLine, MessageZeroBlanksTheLineAndAnEndingMessageHoldsIt) {
    kn::show_message(28);
    EXPECT_EQ(line(3), "M28");
    kn::show_message(0);
    EXPECT_EQ(line(3), "   ");
    EXPECT_EQ(kn::ds_message_state.get(), 0);

    kn::show_message(7);  // mission-ending: state 2
    kn::ds_reply.set(33);
    kn::ds_message_delay.set(4);
    kn::show_message(28);
    kn::show_message_far(0);
    EXPECT_EQ(line(2), "M7");
    EXPECT_EQ(kn::ds_reply.get(), 33);
    EXPECT_EQ(kn::ds_message_delay.get(), 4);
}

// Of 0102h the low byte, 2, picks the message. In the page 0 half, drawing is directed at page 1
// beforehand; the text must land on page 0, leave page 1 without readable characters, and the draw
// page must be 1 again afterwards.
TEST_F(MessageLine, FarTakesTheLowByteAndPageZeroLeavesDrawPageOne) {
    kn::show_message_far(0x0102);
    EXPECT_EQ(line(2), "M2");

    kit::plant_draw_page(pages_, 1);
    kn::show_message_page0(30);
    EXPECT_EQ(line(3), "M30");
    EXPECT_EQ(kit::text_at(VGA, pages_.seg[1], kit::MESSAGE_ROW, 6, 3, 15), "???");
    EXPECT_EQ(kn::ds_gfx_draw_page.get(), 1);
    EXPECT_EQ(kn::ds_draw_page.get(), 1);
}

// The counter is 32 bits wide because a 16-bit one would wrap before reaching 10000h and the loop
// would not end.
TEST_F(MessageLine, AMessageWithoutItsEndByteStopsAfterOneSegment) {
    // Every byte of the message segment a character: the text never ends.
    for (uint32_t off = 0; off < 0x10000; ++off) kn::seg_wr8(kn::cs_tables_seg, static_cast<uint16_t>(off), 'A');
    kn::ds_gfx_mode_index.set(0);  // a mode without drawing: the characters only move the cursor
    kn::show_message(200);
    // It returned; its kind byte, 41h, is a mission-ending kind.
    EXPECT_EQ(kn::ds_message_state.get(), 2);
    EXPECT_EQ(kn::ds_message_delay.get(), 30);
}

// SetUp has built a VGA screen, so the mode, font and colours are planted again for mode 13. The
// text is read through ega.seg[0], since line() is tied to VGA and its page segment.
TEST_F(MessageLine, PageZeroOnEgaToo) {
    const kit::GfxPages ega = kit::plant_gfx_mode(13);
    kit::plant_font();
    kn::text_set_colours(15, 0);
    kit::plant_draw_page(ega, 1);
    kn::ds_draw_page.set(1);
    kn::show_message_page0(31);
    EXPECT_EQ(kit::text_at(13, ega.seg[0], kit::MESSAGE_ROW, 6, 3, 15), "M31");
    EXPECT_EQ(kn::ds_draw_page.get(), 1);
}

// A running delay is only counted down. At 0 in state 1 the queued reply goes first, then the
// identified object through message 5, and with neither the line is blanked and the state returns
// to 0. In state 0 nothing happens, even with a reply waiting.
TEST_F(MessageLine, SequencerStepsTheLine) {
    struct Case {
        const char* name;
        uint8_t delay, state, reply;
        uint16_t identified;
        uint8_t delay_after, state_after;
        std::string shown;  // "" when the line is left alone
    };
    const Case cases[] = {
        {"counting down", 3, 1, 28, 0, 2, 1, ""},
        {"the queued reply", 0, 1, 28, 0x54, 12, 1, "M28"},
        {"the identified object", 0, 1, 0, 0x54, 12, 1, "M5T33"},
        {"nothing more: blank", 0, 1, 0, 0, 0, 0, "     "},
        {"idle", 0, 0, 28, 0x54, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        set_type(0x54, 33);
        // Message 99 serves as a marker: if it is still readable afterwards, the sequencer left
        // the line alone. It has to come before the settings below, because showing it writes the
        // delay and state itself.
        kn::show_message(99);  // "M99" on the line, then the case's state
        kn::ds_message_delay.set(c.delay);
        kn::ds_message_state.set(c.state);
        kn::ds_reply.set(c.reply);
        kn::ds_identified.set(c.identified);
        kn::message_sequencer();
        EXPECT_EQ(kn::ds_message_delay.get(), c.delay_after);
        EXPECT_EQ(kn::ds_message_state.get(), c.state_after);
        const std::string shown = c.shown.empty() ? "M99" : c.shown;
        EXPECT_EQ(line(static_cast<int>(shown.size())), shown);
    }
}

// The delay of 30 takes 30 steps to reach 0 with the station unchanged; the 31st step finds it at
// 0 and sets station 9, at which the mission loop ends.
TEST_F(MessageLine, SequencerEndsTheMissionAfterAnEndingMessage) {
    kn::show_message(7);
    for (int step = 0; step < 30; ++step) kn::message_sequencer();
    EXPECT_EQ(kn::ds_station.get(), 1);
    kn::message_sequencer();
    EXPECT_EQ(kn::ds_station.get(), 9);
}

// The low byte is a and the low three bits of the high byte are s. F740h gives a = 64, s = 7, so
// 360 x 519 / 2047.5 = 91.25, shown as 91; the upper bits of F7h must be masked off. The largest
// heading, 07FFh, gives 359, so 360 is not reached.
TEST_F(MessageLine, HeadingReadoutDegrees) {
    // Compass point ((a + 16) AND FFh) / 32; degrees 360 x (8a + s) / 2047.5 rounded down, as
    // worked out by hand for each case.
    const std::pair<uint16_t, const char*> cases[] = {
        {0x0000, "N :  0"}, {0x0001, "N :  1"}, {0x0706, "N :  9"}, {0x0010, "NE: 22"},
        {0x0039, "E : 80"}, {0x0040, "E : 90"}, {0x0080, "S :180"}, {0x00C0, "W :270"},
        {0x00E0, "NW:315"}, {0x00F0, "N :337"}, {0x07FF, "N :359"}, {0xF740, "E : 91"},
    };
    for (const auto& [heading, text] : cases) {
        SCOPED_TRACE(heading);
        kn::text_goto(40, 3);
        kn::heading_readout(heading);
        EXPECT_EQ(kit::text_at(VGA, PAGE0, 40, 3, 6, 15), text);
    }
}

// The flag's meaning depends on the printer: for three digits it adds 256, so 100 prints as 356,
// and for the tens printer it turns a leading blank into a zero, so 7 prints as 07.
TEST_F(MessageLine, DigitPrinters) {
    struct Case {
        const char* name;
        void (*print)(uint8_t, uint8_t);
        uint8_t value, flag, first;
        const char* text;
    };
    // The BCD printer takes one argument; the wrapper drops the flag so that it fits the table's
    // function pointer.
    const auto bcd = [](uint8_t v, uint8_t) { kn::print_bcd_2digits(v); };
    const Case cases[] = {
        {"BCD below 10", bcd, 0x07, 0, 0, " 7"},
        {"BCD", bcd, 0x42, 0, 0, "42"},
        {"three digits", kn::print_3digits, 5, 0, 0, "  5"},
        {"three digits, zero", kn::print_3digits, 0, 0, 0, "  0"},
        {"three digits, tens", kn::print_3digits, 44, 0, 0, " 44"},
        {"three digits, tens zero", kn::print_3digits, 105, 0, 0, "105"},
        {"three digits plus 256", kn::print_3digits, 100, 1, 0, "356"},
        {"from the hundreds", kn::print_digits_hundreds, 44, 0, 0, " 44"},
        {"from the tens", kn::print_digits_hundreds, 44, 0, 1, "44"},
        {"tens blank", kn::print_digits_tens, 7, 0, 0, " 7"},
        {"tens zero", kn::print_digits_tens, 7, 1, 0, "07"},
        {"tens", kn::print_digits_tens, 42, 0, 0, "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kn::gfx_set_colour(0);
        // Wiping the text row removes the digits of the case before, so a leading blank in the
        // result must have been printed by this case.
        kn::gfx_fill_rect(0, 319, 40, 47);
        // A 1 here starts print_digits_hundreds at the tens, so 44 takes two columns instead of
        // three.
        kn::ds_scratch_B7E3.set(c.first);
        kn::text_goto(40, 3);
        c.print(c.value, c.flag);
        const std::string want = c.text;
        EXPECT_EQ(kit::text_at(VGA, PAGE0, 40, 3, static_cast<int>(want.size()), 15), want);
        // The cursor must move past leading blanks as well as digits: " 44" from column 3 ends at
        // column 6.
        EXPECT_EQ(kn::ds_text_cursor_column.get(), 3 + want.size());
    }
}

// Where the readouts of each station go.
TEST_F(MessageLine, ReadoutsOfEachStation) {
    struct Case {
        const char* name;
        uint16_t station;
        uint8_t chase, look, bow_gun;
        int clock_column;  // -1: no clock
        int heading_row, heading_column;
        const char* heading;
    };
    // The chase flag and the gun stations show the view angle, the pilot the boat's heading. The
    // clock appears when the pilot looks left or ahead, and its column moves with the heading's.
    const Case cases[] = {
        {"chase view", 2, 1, 1, 0, -1, 78, 17, "S :180"},
        {"bow gun 1", 2, 0, 1, 1, -1, 100, 34, "S :180"},
        {"bow gun 0", 2, 0, 1, 0, -1, 133, 17, "S :180"},
        {"midship gun", 3, 0, 1, 0, -1, 132, 32, "S :180"},
        {"stern gun", 4, 0, 1, 0, -1, 132, 32, "S :180"},
        {"pilot looking left", 1, 0, 0, 0, 15, 176, 34, "E : 90"},
        {"pilot looking ahead", 1, 0, 1, 0, 2, 176, 21, "E : 90"},
        {"pilot looking right", 1, 0, 2, 0, -1, 176, 8, "E : 90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_station.set(c.station);
        kn::ds_chase_on.set(c.chase);
        kn::ds_pilot_look.set(c.look);
        kn::ds_loadout_bow.set(c.bow_gun);
        // The heading and the view angle are set apart, 40h for E 90 and 80h for S 180, so the
        // text tells which of the two was read.
        kn::ds_wr8(kn::ds_heading.off, 0x40);
        kn::ds_view_angle.set(0x80);
        kn::ds_view_substep.set(0);
        // These caches hold what was last drawn. FFFFh and FFh match neither the heading nor the
        // minutes, which forces the first draw; the minutes cache staying at FFh then proves that
        // no clock was drawn.
        kn::ds_readout_heading.set(0xFFFF);
        kn::ds_readout_minutes.set(0xFF);
        kn::ds_clock_hours.set(0x09);
        kn::ds_clock_minutes.set(5);
        kn::ds_video_mode.set(VGA);
        kn::message_line_draw();
        EXPECT_EQ(kit::text_at(VGA, PAGE0, c.heading_row, c.heading_column, 6, 4), c.heading);
        if (c.clock_column >= 0) {
            EXPECT_EQ(kit::text_at(VGA, PAGE0, 176, c.clock_column, 5, 4), " 9:05");
            EXPECT_EQ(kn::ds_readout_minutes.get(), 5);
        } else {
            EXPECT_EQ(kn::ds_readout_minutes.get(), 0xFF);
        }
        // The readouts are drawn in colour 4, yet colour 15 must be in force again afterwards for
        // the message text.
        EXPECT_EQ(kn::ds_text_colours_fore.get(), 0x0F00);

        // Drawn again only when the heading or the minutes change.
        kn::gfx_set_colour(0);
        // The screen is wiped but the caches are kept, so a second call with unchanged values
        // draws nothing. Wiped cells read back as question marks, not as spaces.
        kn::gfx_fill_rect(0, 319, 0, 199);
        kn::message_line_draw();
        EXPECT_EQ(kit::text_at(VGA, PAGE0, c.heading_row, c.heading_column, 6, 4), "??????");
    }
}

// The heading cache is made stale on purpose, so its staying at FFFFh shows that the readout was
// skipped and not merely up to date. Mode 4 gives foreground 0200h where VGA gives 0F00h, so the
// colours are chosen by video mode even at these stations.
TEST_F(MessageLine, FullScreenStationsDrawNoReadout) {
    for (uint16_t station : {5, 6, 7, 8, 9}) {
        SCOPED_TRACE(station);
        kn::ds_station.set(station);
        kn::ds_readout_heading.set(0xFFFF);
        kn::ds_video_mode.set(4);
        kn::message_line_draw();
        EXPECT_EQ(kn::ds_readout_heading.get(), 0xFFFF);
        EXPECT_EQ(kn::ds_text_colours_fore.get(), 0x0200);  // the colours stay as set
    }
}

}  // namespace
