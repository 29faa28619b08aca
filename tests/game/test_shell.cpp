// The main program's start up to the title, the game-file prompt, and the exits to DOS: the
// orderly exit and the fatal exits with the game's messages and codes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell.h"
#include "graphics/gfx.h"
#include "host/host.h"
#include "game/roster.h"
#include "kit/archive.h"
#include "kit/career.h"
#include "kit/child.h"
#include "kit/file_sync.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/dos.h"
#include "machine/interrupts.h"

namespace {

namespace fs = std::filesystem;

constexpr kn::FarPtr BIOS_INT09(0xF000, 0xE987);

std::string far_text(kn::FarPtr p) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", p.seg(), p.off());
    return text;
}

// Arena blocks still taken.
int taken_blocks() {
    int taken = 0;
    uint16_t mcb = kn::ARENA_FIRST_MCB;
    for (int guard = 0; guard < 1000 && mcb < kn::ARENA_END; ++guard) {
        if (kn::seg_rd16(mcb, 1) != kn::MCB_OWNER_FREE) ++taken;
        if (kn::seg_rd8(mcb, 0) != kn::MCB_MIDDLE) break;
        mcb = static_cast<uint16_t>(mcb + kn::seg_rd16(mcb, 3) + 1);
    }
    return taken;
}

// What an exit leaves: the keyboard vector, the graphics mode and the arena blocks still taken.
void report_exit() {
    std::fprintf(stderr, "left: int09 %s mode %u taken %d\n", far_text(kn::ivt_get(kn::ivt_int09)).c_str(),
                 kn::ds_gfx_mode.get(), taken_blocks());
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("shell");
        kit::shell_machine(kn::Machine::cga, dir_);
        kit::plant_ds_string(kn::ds_text_no_memory.off, "Not enough memory to run");
        kit::plant_ds_string(kn::ds_text_file_error.off, "A game file could not be loaded");
        kit::plant_ds_string(kn::ds_text_roster_error.off, "The roster could not be written");
        kn::ivt_set(kn::ivt_int09, BIOS_INT09);
        kn::gfx_set_mode(3);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The state of a running game: a CGA configuration with three pages, the keyboard routine
    // installed and the far blocks taken.
    void running() {
        kit::write_file(dir_ / "KESTRUN.CFG", {4, 0, 0, 0, 0, 0});
        kn::ds_phase.set(255);
        kn::config_load();
        kn::ds_phase.set(0);
        kn::kbd_install();
        kn::mem_alloc_all();
    }
    fs::path dir_;
};

using ShellDeathTest = Shell;

TEST_F(ShellDeathTest, FatalExitsShowTheirMessageAndEndWithTheirCode) {
    running();
    ASSERT_EQ(kn::ivt_get(kn::ivt_int09), kn::cs_kbd_isr.far());
    ASSERT_EQ(taken_blocks(), 2 + 15);  // pages 1 and 2, fourteen far blocks and the dictionary
    struct Case {
        int16_t code;
        std::string output;
    };
    // Every exit gives the far blocks back, puts the keyboard vector and the start mode back, and,
    // except for the memory error, frees the pages. After the game's text a line of the port's own
    // says what failed: here no file operation did, so it names the game folder.
    const std::string folder = dir_.string();
    const Case cases[] = {
        {1, "^Not enough memory to run\n"
            "kestrun: the game's memory blocks do not fit in the emulated PC's DOS memory\n"
            "left: int09 F000:E987 mode 3 taken 2\n$"},
        {2, "^A game file could not be loaded\nkestrun: a game file could not be loaded from " + folder +
                "\nleft: int09 F000:E987 mode 3 taken 0\n$"},
        {3, "^The roster could not be written\nkestrun: the roster could not be written in " + folder +
                "\nleft: int09 F000:E987 mode 3 taken 0\n$"},
        {4, "^left: int09 F000:E987 mode 3 taken 0\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EXIT(
            {
                std::atexit(report_exit);
                kn::fatal_exit(c.code);
            },
            ::testing::ExitedWithCode(c.code), c.output);
    }
}

// The fatal exit's box shows the port's line naming what failed under the game's text, or alone
// when the game's text is empty (as it is in a game without its texts); standard error keeps the
// game's line, empty or not, before it. The box's text follows "[box]".
TEST_F(ShellDeathTest, TheFatalExitsBoxShowsTheCauseUnderTheGamesText) {
    const std::string cause = "kestrun: cannot open " + (dir_ / "ARC").string() + ": not found";
    for (const std::string game_text : {"A game file could not be loaded", ""}) {
        SCOPED_TRACE(game_text);
        kit::plant_ds_string(kn::ds_text_file_error.off, game_text);
        EXPECT_EXIT(
            {
                std::atexit([] { std::fprintf(stderr, "[box]%s", kn::host_error_box_text()); });
                kn::dos_open_name("ARC", "rb", false);
                kn::fatal_exit(2);
            },
            ::testing::ExitedWithCode(2),
            kit::stderr_is(game_text + "\n" + cause + "\n[box]" + (game_text.empty() ? "" : game_text + "\n") + cause));
    }
}

// A roster that cannot be written: the port's line after the game's text names the file and the
// host's reason.
TEST(FatalExitDeathTest, TheRosterWriteNamesTheFileAndTheHostsReason) {
    struct Case {
        const char* what;
        void (*prepare)(const fs::path& roster);
        uint64_t disk_room;  // the room a file has on the disk (0: no limit)
        const char* reason;
    };
    const Case cases[] = {
        // The disk has room for the messages, not for the roster: its write fails.
        {"a full disk", [](const fs::path&) {}, 512, "file too large"},
        // A folder stands where the roster file is written.
        {"a folder in the way", [](const fs::path& roster) { fs::create_directory(roster); }, 0, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = kit::temp_dir("fatal-roster");
        kit::career_machine(kn::Machine::vga, 19, dir);
        kit::plant_ds_string(kn::ds_text_roster_error.off, "The roster could not be written");
        const fs::path roster = dir / "KNROSTER.DAT";
        c.prepare(roster);
        const auto save = [&c] {
            if (c.disk_room != 0) kit::limit_file_size(c.disk_room);
            kn::roster_save();
        };
        EXPECT_EXIT(save(), ::testing::ExitedWithCode(3),
                    kit::stderr_is("The roster could not be written\nkestrun: cannot write " + roster.string() + ": " +
                                   c.reason + "\n"));
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

TEST_F(ShellDeathTest, QuitToDosEndsWithCodeZero) {
    running();
    EXPECT_EXIT(
        {
            std::atexit(report_exit);
            kn::quit_to_dos();
        },
        ::testing::ExitedWithCode(0), "^left: int09 F000:E987 mode 3 taken 0\n$");
    // During start-up the keyboard routine is not installed, and its saved vector is not put back.
    kn::ds_kbd_saved_int09.set(kn::FarPtr(0x1234, 0x5678));
    kn::ivt_set(kn::ivt_int09, BIOS_INT09);
    kn::ds_phase.set(255);
    EXPECT_EXIT(
        {
            std::atexit(report_exit);
            kn::quit_to_dos();
        },
        ::testing::ExitedWithCode(0), "^left: int09 F000:E987 ");
    kn::ds_phase.set(0);
    EXPECT_EXIT(
        {
            std::atexit(report_exit);
            kn::quit_to_dos();
        },
        ::testing::ExitedWithCode(0), "^left: int09 1234:5678 ");
}

// The game-file prompt with its file present: no prompt, no key read.
TEST_F(Shell, GameFilePromptWithTheFileThere) {
    kit::keys_at({});
    kit::write_file(dir_ / "DISK2.DAT", {1});
    kit::plant_ds_string(kn::ds_prompt_after_name.off, "DISK2.DAT");
    kit::plant_ds_string(kn::ds_prompt_after_mode.off, "rb");
    kn::ds_prompt_wait.set(1);
    kn::ds_kbd_char.set('k');
    for (uint16_t style : {0, 1}) {
        EXPECT_EQ(kn::game_file_prompt(kn::ds_prompt_after_name.off, kn::ds_prompt_after_mode.off, style), 1);
        EXPECT_EQ(kn::ds_prompt_wait.get(), 0);
        EXPECT_EQ(kn::ds_kbd_char.get(), 'k');
        EXPECT_EQ(kit::ticks_since_keys_at(), 0u);
        // Its stream was closed again.
        EXPECT_EQ(kn::ds_rd8(static_cast<uint16_t>(kn::ds_stream.get() + kn::STREAM_FLAGS)), 0);
    }
}

// The game-file prompt without its file: the prompt until a key, then the file is tried again.
fs::path g_late_file;
uint8_t g_wait_seen = 0;
void file_comes_at_tick_4(uint32_t tick) {
    if (tick == 2) g_wait_seen = kn::ds_prompt_wait.get();
    if (tick == 4) kit::write_file(g_late_file, {1});
}

TEST_F(Shell, GameFilePromptWaitsForItsFile) {
    kit::plant_ds_string(kn::ds_prompt_before_name.off, "DISK2.DAT");
    kit::plant_ds_string(kn::ds_prompt_before_mode.off, "rb");
    // The prompts: one record each, column 5 and row 3 over the screen, column 9 and row 1 on the band.
    kit::plant_ds(kn::ds_prompt_text_over, kit::text_record(5, 3, "AB", 0xAA));
    kit::plant_ds(kn::ds_prompt_text_band, kit::text_record(9, 1, "XYZ", 0xAA));
    g_late_file = dir_ / "DISK2.DAT";
    struct Case {
        uint16_t style;
        uint8_t column, row;  // where the prompt's text ends
    };
    for (const Case& c : {Case{0, 7, 24}, Case{1, 12, 8}}) {
        SCOPED_TRACE(c.style);
        std::error_code ec;
        fs::remove(g_late_file, ec);
        kn::gfx_set_mode(4);
        // The band that style 1 clears: rows 0-11 of the screen (even rows at B800:0000, odd rows
        // at B800:2000, 80 bytes each).
        std::memset(kn::mem + 0xB8000, 0xFF, 0x4000);
        g_wait_seen = 0;
        // A key at tick 3 finds the file still missing; the key at tick 6 finds it there.
        kit::keys_at({{3, 'a'}, {6, 'b'}}, file_comes_at_tick_4);
        EXPECT_EQ(kn::game_file_prompt(kn::ds_prompt_before_name.off, kn::ds_prompt_before_mode.off, c.style),
                  1);
        EXPECT_EQ(kit::ticks_since_keys_at(), 6u);
        EXPECT_EQ(g_wait_seen, 1);
        EXPECT_EQ(kn::ds_prompt_wait.get(), 0);
        EXPECT_EQ(kn::ds_text_cursor_column.get(), c.column);
        EXPECT_EQ(kn::ds_text_cursor_row.get(), c.row);
        int band_cleared = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 80; ++x)
                band_cleared += kn::mem[0xB8000 + (y & 1) * 0x2000 + (y / 2) * 80 + x] != 0xFF;
        EXPECT_EQ(band_cleared, c.style == 1 ? 12 * 80 : 0);
        EXPECT_EQ(kn::mem[0xB8000 + 6 * 80], 0xFF);  // row 12 is left alone
    }
}

// The answer of the resume question and the state the start leaves when it is asked.
uint16_t g_resume_answer = 0;
uint16_t resume_question(uint16_t* key) {
    const bool directory = kit::read_ds(kn::ds_archive_directory, 14) == kit::read_ds(0x5000, 14);
    std::fprintf(stderr,
                 "resume: key %04X phase %u title_full %u int09 %s video %u mode %u blocks %s directory %s\n",
                 *key, kn::ds_phase.get(), kn::ds_title_full.get(),
                 far_text(kn::ivt_get(kn::ivt_int09)).c_str(), kn::ds_video_mode.get(), kn::ds_gfx_mode.get(),
                 kn::ds_far_block_F0DA.get().null() ? "none" : "taken", directory ? "loaded" : "missing");
    return g_resume_answer;
}

class GameMain : public Shell {
protected:
    void SetUp() override {
        Shell::SetUp();
        const kit::Archive archive = kit::build_archive({{"TITLE.PIC", {1, 2, 3}}});
        kit::install_archive(dir_, archive);
        // The directory as the game must load it, kept aside; its place starts empty.
        const kit::Bytes directory = kit::directory_bytes(archive.entries);
        kit::plant_ds(0x5000, directory);
        kit::plant_ds(kn::ds_archive_directory, kit::Bytes(directory.size(), 0));
        kit::write_file(dir_ / "KESTRUN.CFG", {4, 0, 0, 0, 0, 0});
        kn::ds_title_full.set(0);
        g_resume_answer = 0;  // not resumed, whatever an earlier test answered
        kn::host_set_resume_handler(resume_question);
        kit::plant_career_names();  // a resumed career looks at its roster file
    }
};

using GameMainDeathTest = GameMain;

// The start runs up to the title, whose first file (its world file, unnamed in this image) cannot
// be had.
TEST_F(GameMainDeathTest, StartsUpToTheTitle) {
    EXPECT_EXIT(kn::game_main(), ::testing::ExitedWithCode(2),
                "resume: key 0000 phase 0 title_full 1 int09 221B:0A9C video 4 mode 4 blocks taken "
                "directory loaded\nA game file could not be loaded\nkestrun: cannot open \"\": not a file name\n$");
}

// A directory longer than its slot (85 entries of 14 bytes, up to the title's file names) ends the
// start with the file error as it loads, before anything runs on the overwritten names.
TEST_F(GameMainDeathTest, ADirectoryLongerThanItsSlotEndsWithTheFileError) {
    std::vector<kit::ArchiveFile> files;
    for (int i = 0; i < 86; ++i) files.push_back({kit::numbered("F", i, ".PIC"), {static_cast<uint8_t>(i)}});
    kit::install_archive(dir_, kit::build_archive(files));
    // 87 entries of 14 bytes with the end entry: 1,218 bytes for a slot of 1,190.
    EXPECT_EXIT(kn::game_main(), ::testing::ExitedWithCode(2),
                kit::stderr_is("A game file could not be loaded\nkestrun: the game file ARC.DIR (from " +
                               (dir_ / "ARC.DIR").string() +
                               ") is 1218 bytes, more than the 1190 it must fit in: damaged, or from another version\n"));
}

// A resumed mission whose station is already 9: the mission loop ends at once and reports.
uint16_t resume_finished_mission(uint16_t* key) {
    *key = 0x5A3C;
    kn::ds_station.set(9);
    return g_resume_answer;
}
uint16_t g_passes = 0;
uint16_t count_pass(uint16_t key) {
    ++g_passes;
    return key;
}
void report_mission_ended() {
    std::fprintf(stderr, "mission ended: phase %u passes %u\n", kn::ds_phase.get(), g_passes);
    std::_Exit(7);
}

TEST_F(GameMainDeathTest, ResumedMissionsGoStraightIntoTheMissionLoop) {
    kn::host_set_resume_handler(resume_finished_mission);
    kn::host_set_mission_handlers(nullptr, count_pass, report_mission_ended);
    for (uint16_t answer : {1, 2}) {
        g_resume_answer = answer;
        EXPECT_EXIT(kn::game_main(), ::testing::ExitedWithCode(7), "^mission ended: phase 0 passes 0\n$");
    }
    kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
}

// A career mission resumed from a quicksave reads no roster file: what the save after its
// debriefing will meet is looked at before the mission goes on, as the career's start does. A
// practice run saves no roster and goes on whatever the file.
TEST_F(GameMainDeathTest, AResumedCareerLooksAtTheRostersSaveBeforeItsMission) {
    struct Case {
        uint16_t answer;
        bool read_only;
        int code;
    };
    const Case cases[] = {{2, true, 3}, {2, false, 7}, {1, true, 7}};
    kn::host_set_mission_handlers(nullptr, count_pass, report_mission_ended);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "answer " << c.answer << (c.read_only ? ", read-only roster" : ""));
        SetUp();
        kn::host_set_resume_handler(resume_finished_mission);
        const fs::path roster = dir_ / "KNROSTER.DAT";
        kit::write_file(roster, kit::roster_file({{"ANNA", 3}}, -1, kn::ROSTER_CHECK_CONSTANT));
        kit::hand_over(dir_);
        if (c.read_only) fs::permissions(roster, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        g_resume_answer = c.answer;
        const auto run = [] {
            if (!kit::leave_superuser()) std::_Exit(99);
            kn::game_main();
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.code),
                    kit::stderr_is(c.code == 3 ? "The roster could not be written\nkestrun: cannot write " +
                                                     roster.string() + ": read-only (no permission to write)\n"
                                               : std::string("mission ended: phase 0 passes 0\n")));
        TearDown();
    }
    kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
}

TEST_F(GameMainDeathTest, AMissingDirectoryIsTheFileError) {
    fs::remove(dir_ / "ARC.DIR");
    EXPECT_EXIT(kn::game_main(), ::testing::ExitedWithCode(2),
                kit::stderr_is("A game file could not be loaded\nkestrun: cannot open " + (dir_ / "ARC.DIR").string() +
                               ": not found\n"));
}

}  // namespace

namespace {

// The program as a player starts it on a synthetic game folder: the shell's start (configuration,
// keyboard routine, far memory, the resume question) runs up to the title, whose files the folder
// does not hold.
TEST(ShellProgram, StartsUpToTheTitle) {
    const fs::path folder = kit::shell_game_folder("shell-program");
    const fs::path prefs = kit::temp_dir("shell-prefs");
    std::vector<kit::RunResult> runs;
    const char* videos[] = {"vga", "ega", "tandy", "cga", "hercules"};
    for (const char* video : videos) {
        runs.push_back(kit::run_kestrun(
            {"--no-launcher", "--sound", "speaker", "--video", video, "--game-dir", folder.string()},
            {"XDG_DATA_HOME=" + prefs.string()}));
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(prefs, ec);
    // The start-up runs in full (card, DOS heap, BIOS area, host, frame source, the enhancements'
    // install) and goes on through the shell's start to the title, which ends with the game's file
    // error on its missing world file.
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(videos[i]);
        EXPECT_EQ(runs[i].exit_code, 2) << runs[i].err;
    }
}

}  // namespace
