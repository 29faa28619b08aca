// The configuration at start: KESTRUN.CFG of every length, the detected card without it, the
// joystick probe, the port's video choice over both, the video mode and the display pages.
#include <filesystem>

#include <gtest/gtest.h>

#include "game/shell.h"
#include "graphics/gfx.h"
#include "host/host.h"
#include "kit/gamepad.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/video.h"

namespace {

namespace fs = std::filesystem;

// The game's configuration words and pages as config_load leaves them.
struct Config {
    uint16_t video_mode;
    uint8_t hercules;
    uint16_t joystick_on;
    uint16_t no_third_page;
    uint16_t spare_page;
    uint8_t gfx_mode;       // the graphics library's mode
    uint16_t pages[3];      // the game's segments of pages 0, 1, 2
};

Config current() {
    return {kn::ds_video_mode.get(), kn::ds_hercules.get(), kn::ds_joystick_on.get(), kn::ds_no_third_page.get(),
            kn::ds_spare_page.get(), kn::ds_gfx_mode.get(),
            {kn::ds_page_segments.word(0), kn::ds_page_segments.word(1), kn::ds_page_segments.word(2)}};
}

std::string describe(const Config& c) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "video %u herc %u joy %04X no3rd %04X spare %u mode %u pages %04X %04X %04X", c.video_mode,
                  c.hercules, c.joystick_on, c.no_third_page, c.spare_page, c.gfx_mode, c.pages[0], c.pages[1],
                  c.pages[2]);
    return text;
}

// Page segments: page 0 is video memory; pages of the one-buffer modes are arena blocks from
// 3B74h on (each block behind its one-paragraph MCB); EGA pages lie in video memory, 2000h bytes
// apart.
constexpr uint16_t ARENA = 0x3B74;
constexpr uint16_t VGA_PAGES[3] = {0xA000, ARENA, 0xA000};             // one page of FA00h bytes; no third
constexpr uint16_t EGA_PAGES[3] = {0xA000, 0xA200, 0xA400};
constexpr uint16_t CGA_PAGES[3] = {0xB800, ARENA, ARENA + 0x400 + 1};  // pages of 4000h bytes
constexpr uint16_t TANDY_PAGES[3] = {0xB800, ARENA, ARENA + 0x800 + 1};  // pages of 8000h bytes

class ConfigLoad : public ::testing::Test {
protected:
    void TearDown() override {
        kn::config_set_video_choice(0);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A machine of this card whose configuration words hold markers before the load.
    void start(kn::Machine machine, const kit::Bytes* cfg) {
        dir_ = kit::temp_dir("config");
        kit::shell_machine(machine, dir_);
        if (cfg) kit::write_file(dir_ / "kestrun.cfg", *cfg);
        kn::ds_video_mode.set(9);
        kn::ds_joystick_on.set(0x0200);
        kn::ds_no_third_page.set(0x0100);
        kn::ds_hercules.set(0xEE);
        kn::ds_spare_page.set(0xEEEE);
    }
    fs::path dir_;
};

TEST_F(ConfigLoad, FileOfEveryLengthAndEachVideoChoice) {
    const kit::Bytes six_vga{19, 0, 0, 0, 0, 0};
    const kit::Bytes six_ega{13, 0, 0, 0, 0, 0};
    const kit::Bytes six_tandy_no_third{9, 0, 0, 0, 1, 0};
    const kit::Bytes two_cga{4, 0};
    const kit::Bytes three_cga{4, 0, 0};
    const kit::Bytes zero{};
    const kit::Bytes herc{12, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        kn::Machine machine;
        const kit::Bytes* cfg;
        uint16_t choice;
        Config expected;
    };
    const Case cases[] = {
        {"6 bytes: VGA has no third page whatever the file says", kn::Machine::vga, &six_vga, 0,
         {19, 0, 0, 1, 0, 19, {VGA_PAGES[0], VGA_PAGES[1], VGA_PAGES[2]}}},
        {"6 bytes: EGA with its three pages", kn::Machine::ega, &six_ega, 0,
         {13, 0, 0, 0, 2, 13, {EGA_PAGES[0], EGA_PAGES[1], EGA_PAGES[2]}}},
        {"6 bytes: Tandy told to do without a third page", kn::Machine::tandy, &six_tandy_no_third, 0,
         {9, 0, 0, 1, 0, 9, {TANDY_PAGES[0], TANDY_PAGES[1], TANDY_PAGES[0]}}},
        {"2 bytes set the video mode only", kn::Machine::cga, &two_cga, 0,
         {4, 0, 0x0200, 0x0100, 0, 4, {CGA_PAGES[0], CGA_PAGES[1], CGA_PAGES[0]}}},
        {"3 bytes: the third byte is the joystick word's low byte", kn::Machine::cga, &three_cga, 0,
         {4, 0, 0x0200, 0x0100, 0, 4, {CGA_PAGES[0], CGA_PAGES[1], CGA_PAGES[0]}}},
        {"0 bytes keep every word", kn::Machine::tandy, &zero, 0,
         {9, 0, 0x0200, 0x0100, 0, 9, {TANDY_PAGES[0], TANDY_PAGES[1], TANDY_PAGES[0]}}},
        {"Hercules from the file runs in mode 4", kn::Machine::hercules, &herc, 0,
         {4, 1, 0, 0, 2, 4, {CGA_PAGES[0], CGA_PAGES[1], CGA_PAGES[2]}}},
        {"choice VGA over an EGA file", kn::Machine::vga, &six_ega, 19,
         {19, 0, 0, 1, 0, 19, {VGA_PAGES[0], VGA_PAGES[1], VGA_PAGES[2]}}},
        {"choice EGA over a VGA file", kn::Machine::ega, &six_vga, 13,
         {13, 0, 0, 0, 2, 13, {EGA_PAGES[0], EGA_PAGES[1], EGA_PAGES[2]}}},
        {"choice Tandy", kn::Machine::tandy, &six_vga, 9,
         {9, 0, 0, 0, 2, 9, {TANDY_PAGES[0], TANDY_PAGES[1], TANDY_PAGES[2]}}},
        {"choice CGA", kn::Machine::cga, &six_vga, 4,
         {4, 0, 0, 0, 2, 4, {CGA_PAGES[0], CGA_PAGES[1], CGA_PAGES[2]}}},
        {"choice Hercules with any file", kn::Machine::hercules, &six_vga, 12,
         {4, 1, 0, 0, 2, 4, {CGA_PAGES[0], CGA_PAGES[1], CGA_PAGES[2]}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.machine, c.cfg);
        kn::config_set_video_choice(c.choice);
        kn::config_load();
        EXPECT_EQ(describe(current()), describe(c.expected));
        EXPECT_EQ(kn::ds_stream.get() != 0, true);
        EXPECT_EQ(kn::ds_gfx_visible_page.get(), 0);
        EXPECT_EQ(kn::ds_gfx_draw_page.get(), 0);
        EXPECT_EQ(kn::ds_gfx_copy_page.get(), 1);
        EXPECT_EQ(kn::dos_handle_open(kn::DOS_FIRST_HANDLE), false);  // the file was closed
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

TEST_F(ConfigLoad, ThreeByteFileFillsHalfAWord) {
    const kit::Bytes three{4, 0, 7};
    start(kn::Machine::cga, &three);
    kn::config_load();
    EXPECT_EQ(kn::ds_joystick_on.get(), 0x0207);
    EXPECT_EQ(kn::ds_no_third_page.get(), 0x0100);
}

TEST_F(ConfigLoad, WithoutAFileTheDetectedCardChooses) {
    struct Case {
        kn::Machine machine;
        Config expected;
    };
    // Detected modes: VGA 18, EGA 13, Tandy 9, CGA 4, Hercules 11.
    const Case cases[] = {
        {kn::Machine::vga, {19, 0, 0, 1, 0, 19, {VGA_PAGES[0], VGA_PAGES[1], VGA_PAGES[2]}}},
        {kn::Machine::ega, {13, 0, 0, 0x0100, 0, 13, {EGA_PAGES[0], EGA_PAGES[1], EGA_PAGES[0]}}},
        {kn::Machine::tandy, {9, 0, 0, 0x0100, 0, 9, {TANDY_PAGES[0], TANDY_PAGES[1], TANDY_PAGES[0]}}},
        {kn::Machine::cga, {4, 0, 0, 0x0100, 0, 4, {CGA_PAGES[0], CGA_PAGES[1], CGA_PAGES[0]}}},
        {kn::Machine::hercules, {4, 1, 0, 0x0100, 0, 4, {CGA_PAGES[0], CGA_PAGES[1], CGA_PAGES[0]}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.machine));
        start(c.machine, nullptr);
        kn::config_load();
        EXPECT_EQ(describe(current()), describe(c.expected));
        EXPECT_EQ(kn::ds_stream.get(), 0);
        // Without a gamepad the probe finds no joystick.
        EXPECT_EQ(kn::ds_music_name.byte(0), 'N');
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

TEST_F(ConfigLoad, StartModeIsKeptAndPutBackAfterDetection) {
    start(kn::Machine::ega, nullptr);
    kn::gfx_set_mode(3);
    kn::config_load();
    EXPECT_EQ(kn::ds_start_mode.get(), 3);
}

TEST_F(ConfigLoad, AJoystickFoundAtStartIsCalibrated) {
    start(kn::Machine::vga, nullptr);
    ASSERT_TRUE(kn::host_init(dir_.c_str(), 1, false));
    {
        kit::VirtualGamepad pad;
        ASSERT_TRUE(pad.attached());
        kn::ds_joy_low_x.set(0xFFFF);
        kn::config_load();
        EXPECT_EQ(kn::ds_joystick_on.get(), 1);
        EXPECT_EQ(kn::ds_music_name.byte(0), 'Y');
        // Calibrated at the centre (axis 256): thresholds 256 / 2 and 256 + 256 / 4.
        EXPECT_EQ(kn::ds_joy_low_x.get(), 128);
        EXPECT_EQ(kn::ds_joy_high_x.get(), 320);
        // A configuration file's joystick word is taken as it stands.
        const kit::Bytes no_joystick{19, 0, 0, 0, 0, 0};
        kit::write_file(dir_ / "KESTRUN.CFG", no_joystick);
        kn::ds_joy_low_x.set(0xFFFF);
        kn::config_load();
        EXPECT_EQ(kn::ds_joystick_on.get(), 0);
        EXPECT_EQ(kn::ds_joy_low_x.get(), 0xFFFF);
    }
    kn::host_shutdown();
}

using ConfigLoadDeathTest = ConfigLoad;

TEST_F(ConfigLoadDeathTest, AnUnusableCardEndsTheGameOnlyWithoutAVideoChoice) {
    start(kn::Machine::vga, nullptr);
    kit::plant_ds(static_cast<uint16_t>(kn::ds_card_of_mode.off + 18), {5});  // VGA detects mode 18
    EXPECT_HOST_EXIT(kn::config_load(), 0);
    // Port: with the video choice the game goes on, in the chosen mode.
    kn::config_set_video_choice(19);
    kn::config_load();
    EXPECT_EQ(kn::ds_video_mode.get(), 19);
    // With a configuration file the card is not looked at.
    kn::config_set_video_choice(0);
    kit::write_file(dir_ / "KESTRUN.CFG", {19, 0, 0, 0, 0, 0});
    kn::config_load();
    EXPECT_EQ(kn::ds_video_mode.get(), 19);
}

TEST_F(ConfigLoadDeathTest, NoRoomForAPageIsTheMemoryError) {
    kit::Bytes tandy{9, 0, 0, 0, 0, 0};
    start(kn::Machine::tandy, &tandy);
    kit::plant_ds_string(kn::ds_text_no_memory.off, "Not enough memory");
    // Room for page 1 (800h paragraphs) and not for page 2.
    kn::seg_wr16(kn::ARENA_FIRST_MCB, 3, 0x0900);
    EXPECT_EXIT(kn::config_load(), ::testing::ExitedWithCode(1), "Not enough memory\n");
    kn::seg_wr16(kn::ARENA_FIRST_MCB, 3, 0x0700);
    EXPECT_EXIT(kn::config_load(), ::testing::ExitedWithCode(1), "Not enough memory\n");
}

}  // namespace
