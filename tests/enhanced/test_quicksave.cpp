// The quicksave: requests and their notes, the save's file and the load's round trip, failed
// writes, the mission's start and end, the resume question before the title, and every way a
// file on disk can be refused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enhanced/quicksave.h"
#include "game/mission.h"
#include "host/host.h"
#include "kit/file_sync.h"
#include "kit/kit.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/quicksave.h"
#include "kit/scoped_env.h"
#include "kit/shell.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/memory.h"
#include "machine/video.h"
#include "sound/sfx_engine.h"
#include "sound/speaker_port.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t VGA = 19;
constexpr uint16_t EGA = 13;
constexpr const char* NOT_IN_MISSION = "Quicksaves work during a mission";
constexpr const char* DAMAGED = "The quicksave is damaged or from another version: not resumed";

std::vector<std::string> g_notes;
int g_loads = 0;
void on_note(const char* text) { g_notes.emplace_back(text); }
void on_load() { ++g_loads; }

// The resume question, answered at the host's first sleep while it is open.
int g_asked = 0;
bool g_answer = false;
std::string g_prompt;
void answer_at_sleep(uint64_t) {
    std::string text;
    if (!kn::host_paused() || !kn::quicksave_prompt(text)) return;
    ++g_asked;
    g_prompt = text;
    kn::quicksave_answer(g_answer);
}

kit::Bytes memory_copy() { return kit::Bytes(kn::mem, kn::mem + kn::MEM_SIZE); }

kit::Bytes dac_copy() {
    kit::Bytes dac;
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        kn::vga_dac_read(static_cast<uint8_t>(i), rgb, rgb + 1, rgb + 2);
        dac.insert(dac.end(), rgb, rgb + 3);
    }
    return dac;
}

// Music-chip registers that leave a mark in the host's machine state.
void write_chip(uint8_t base) {
    kn::host_opl_write(0x20, base);
    kn::host_opl_write(0x40, static_cast<uint8_t>(base + 1));
    kn::host_opl_write(0xA0, static_cast<uint8_t>(base + 2));
    kn::host_opl_write(0xB0, 0x20 | (base & 0x1F));
}

class Quicksave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::game_folder("quicksave");
        kn::host_set_game_dir(dir_.c_str());
        path_ = dir_ / "quicksave.sav";
        quicksave_.emplace("KN_QUICKSAVE", path_.string());
        kit::load_synthetic();
        kn::host_reset_audio();
        kn::host_set_paused(false);
        kn::quicksave_reset();
        kn::quicksave_set_note(on_note);
        kn::quicksave_set_after_load(on_load);
        g_notes.clear();
        g_loads = 0;
        g_asked = 0;
        g_answer = false;
        g_prompt.clear();
        clock_.on_sleep(answer_at_sleep);
        kn::ds_video_mode.set(VGA);
        kn::ds_demo_mode.set(0);
        kn::ds_theatre.set(0);
        kn::ds_mission.set(3);
        kn::ds_practice_mode.set(0);
        kn::ds_clock_hours.set(0x20);
        kn::ds_clock_minutes.set(15);
        kn::ds_clock_seconds.set(7);
    }
    void TearDown() override {
        quicksave_.reset();
        kn::quicksave_reset();
        kn::host_set_paused(false);
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A mission with one save at a pass with key `key`.
    void mission_with_save(uint16_t key) {
        kn::quicksave_on_mission_start();
        kn::quicksave_request_save();
        EXPECT_EQ(kn::quicksave_on_mission_pass(key), key);
    }
    uint32_t exe_hash() const { return kit::fnv1a(kit::read_file(dir_ / "KN.EXE")); }
    // The save's temporary files left beside the quicksave.
    std::vector<fs::path> temps() const { return kit::temp_files_of(path_.string() + ".new"); }
    size_t state_bytes() const { return kn::host_machine_save().size(); }

    fs::path dir_;
    fs::path path_;
    std::optional<kit::ScopedEnv> quicksave_;  // KN_QUICKSAVE as it was is put back after the test
    kit::VirtualClock clock_;
};

// ---- Requests.
TEST_F(Quicksave, RequestsAreRefusedWithTheFirstReasonThatHolds) {
    struct Case {
        const char* what;
        bool mission;
        uint16_t demo;
        uint16_t video;
        int saves_before;  // saves taken in the mission before the request
        bool save;         // a save request, else a load
        const char* note;  // "" when the request is taken silently
    };
    const Case cases[] = {
        {"save outside a mission", false, 0, VGA, 0, true, NOT_IN_MISSION},
        {"load outside a mission", false, 0, VGA, 0, false, NOT_IN_MISSION},
        {"save in the demo", true, 1, VGA, 0, true, "No quicksaves in the demo"},
        {"save on EGA", true, 0, EGA, 0, true, "Quicksaves need the VGA video card"},
        {"third save", true, 0, VGA, 2, true, "No quicksaves left in this mission"},
        {"load before any save", true, 0, VGA, 0, false, "No quicksave in this mission yet"},
        {"first save", true, 0, VGA, 0, true, ""},
        {"load after a save", true, 0, VGA, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kn::quicksave_reset();
        kn::quicksave_set_note(on_note);
        kn::ds_demo_mode.set(0);
        kn::ds_video_mode.set(VGA);
        if (c.mission) kn::quicksave_on_mission_start();
        for (int i = 0; i < c.saves_before; ++i) {
            kn::quicksave_request_save();
            kn::quicksave_on_mission_pass(1);
        }
        kn::ds_demo_mode.set(c.demo);
        kn::ds_video_mode.set(c.video);
        g_notes.clear();
        c.save ? kn::quicksave_request_save() : kn::quicksave_request_load();
        if (c.note[0] != '\0') {
            EXPECT_EQ(g_notes, std::vector<std::string>{c.note});
        } else {
            EXPECT_TRUE(g_notes.empty());
        }
    }
}

TEST_F(Quicksave, TwoSavesAMissionEachNotingWhatIsLeft) {
    kn::quicksave_on_mission_start();
    EXPECT_TRUE(kn::quicksave_in_mission());
    EXPECT_EQ(kn::quicksave_saves_left(), 2);
    EXPECT_FALSE(kn::quicksave_have());
    // A pass without a request changes nothing and writes nothing.
    EXPECT_EQ(kn::quicksave_on_mission_pass(5), 5);
    EXPECT_FALSE(fs::exists(path_));
    for (const char* expected : {"Quicksaved (one left in this mission)", "Quicksaved (none left in this mission)"}) {
        kn::quicksave_request_save();
        EXPECT_EQ(kn::quicksave_on_mission_pass(7), 7);
        EXPECT_EQ(g_notes.back(), expected);
    }
    EXPECT_EQ(kn::quicksave_saves_left(), 0);
    EXPECT_TRUE(kn::quicksave_have());
    EXPECT_EQ(kn::quicksave_time(), "20:15:07");
    // The demo flag set: no longer "in a mission" for the keyboard list.
    kn::ds_demo_mode.set(1);
    EXPECT_FALSE(kn::quicksave_in_mission());
}

TEST_F(Quicksave, ARequestIsTakenOnlyOnceAndOnlyWhileItHolds) {
    kn::quicksave_on_mission_start();
    kn::quicksave_request_save();
    // The demo started between the request and the pass: no save, and the request is gone.
    kn::ds_demo_mode.set(1);
    EXPECT_EQ(kn::quicksave_on_mission_pass(3), 3);
    kn::ds_demo_mode.set(0);
    EXPECT_EQ(kn::quicksave_on_mission_pass(3), 3);
    EXPECT_FALSE(kn::quicksave_have());
    EXPECT_EQ(kn::quicksave_saves_left(), 2);
    EXPECT_FALSE(fs::exists(path_));
}

// ---- The file and the round trip.
TEST_F(Quicksave, TheFileIsHeaderPaletteStateAndMemory) {
    for (uint32_t i = 0; i < kn::MEM_SIZE; i += 4099) kn::mem[i] = static_cast<uint8_t>(i >> 5);
    for (int i = 0; i < 256; ++i)
        kn::vga_dac_write(static_cast<uint8_t>(i), static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i >> 2) & 63),
                          static_cast<uint8_t>(63 - (i & 63)));
    kn::vga_set_start(0x1F40);
    kn::spk_hw_set(0x0A98, 3);
    write_chip(0x11);
    kn::ds_practice_mode.set(2);
    kn::wr16(kn::ivt_int65, 0x02EF);
    const kit::Bytes memory = memory_copy();
    const kit::Bytes dac = dac_copy();
    const kit::Bytes state = kn::host_machine_save();

    mission_with_save(0x1234);
    const kit::Bytes file = kit::read_file(path_);
    ASSERT_EQ(file.size(), kit::QS_HEADER_BYTES + kit::QS_DAC_BYTES + state.size() + kn::MEM_SIZE);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "KNQS");
    EXPECT_EQ(kit::get32(file, kit::QS_VERSION), 1u);
    EXPECT_EQ(kit::get32(file, kit::QS_EXE_HASH), exe_hash());
    EXPECT_EQ(kit::get32(file, kit::QS_MEMORY_SIZE), kn::MEM_SIZE);
    EXPECT_EQ(kit::get32(file, kit::QS_STATE_SIZE), state.size());
    EXPECT_EQ(kit::get16(file, kit::QS_KIND), 1);  // a practice run
    EXPECT_EQ(kit::get16(file, kit::QS_KEY), 0x1234);
    EXPECT_EQ(kit::get16(file, kit::QS_THEATRE), 0);
    EXPECT_EQ(kit::get16(file, kit::QS_MISSION), 3);
    EXPECT_EQ(kit::get16(file, kit::QS_PRACTICE), 2);
    EXPECT_EQ(kit::get16(file, kit::QS_VIDEO_MODE), 0x13);
    EXPECT_EQ(kit::get16(file, kit::QS_VGA_START), 0x1F40);
    EXPECT_EQ(kit::get16(file, kit::QS_SPEAKER_DIVISOR), 0x0A98);
    EXPECT_EQ(file[kit::QS_SAVES_LEFT], 1);
    EXPECT_EQ(file[kit::QS_HOURS], 0x20);
    EXPECT_EQ(file[kit::QS_MINUTES], 15);
    EXPECT_EQ(file[kit::QS_SECONDS], 7);
    EXPECT_EQ(file[kit::QS_ADLIB_MUSIC], 1);
    EXPECT_EQ(file[kit::QS_SPEAKER_GATE], 3);
    EXPECT_EQ(kit::get16(file, kit::QS_RESERVED), 0);
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), file.begin() + kit::qs_dac_at()));
    EXPECT_TRUE(std::equal(state.begin(), state.end(), file.begin() + kit::qs_state_at()));
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), file.begin() + kit::qs_memory_at(state.size())));
    // Written aside and renamed: nothing is left beside it.
    EXPECT_EQ(temps(), std::vector<fs::path>{});
}

// A pipe or a device at KN.EXE's name (or where its link leads) is never read for the game's hash
// in the header: the save does not wait on it, and the game hashes as no bytes.
TEST_F(Quicksave, APipeAtTheGamesNameIsNotRead) {
    kit::expect_pipe_not_read(dir_ / "KN.EXE", [this] {
        mission_with_save(0x1234);
        return kit::get32(kit::read_file(path_), kit::QS_EXE_HASH) != kit::fnv1a({});
    });
}

TEST_F(Quicksave, ALoadPutsTheWholeMachineBackAtTheNextPass) {
    for (uint32_t i = 0; i < kn::MEM_SIZE; i += 977) kn::mem[i] = static_cast<uint8_t>(i * 7);
    kn::vga_dac_write(9, 1, 2, 3);
    kn::vga_set_start(0x0100);
    kn::spk_hw_set(0x1000, 3);
    write_chip(0x05);
    const kit::Bytes memory = memory_copy();
    const kit::Bytes dac = dac_copy();
    const kit::Bytes state = kn::host_machine_save();
    mission_with_save(0x1234);

    // Everything changes after the save.
    for (uint32_t i = 0; i < kn::MEM_SIZE; i += 513) kn::mem[i] = static_cast<uint8_t>(~kn::mem[i]);
    kn::vga_dac_write(9, 60, 61, 62);
    kn::vga_set_start(0x2000);
    kn::spk_hw_set(0x0200, 0);
    write_chip(0x1A);
    kn::host_set_timer(0x3400, nullptr);
    ASSERT_NE(kn::host_machine_save(), state);

    kn::quicksave_request_load();
    EXPECT_EQ(g_loads, 0);  // only a flag until the pass
    EXPECT_EQ(kn::quicksave_on_mission_pass(0x9999), 0x1234);
    EXPECT_TRUE(memory_copy() == memory);
    EXPECT_EQ(dac_copy(), dac);
    EXPECT_EQ(kn::vga_start(), 0x0100);
    uint16_t divisor = 0;
    uint8_t bits = 0;
    kn::spk_hw_state(&divisor, &bits);
    EXPECT_EQ(divisor, 0x1000);
    EXPECT_EQ(bits, 3);
    EXPECT_EQ(kn::host_machine_save(), state);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(g_notes.back(), "Quickloaded: back to 20:15:07");
    // Loads are unlimited and leave the saves as they were.
    kn::quicksave_request_load();
    EXPECT_EQ(kn::quicksave_on_mission_pass(0x9999), 0x1234);
    EXPECT_EQ(g_loads, 2);
    EXPECT_EQ(kn::quicksave_saves_left(), 1);
}

// Each save is flushed to the disk whole as a temporary file of the base "quicksave.sav.new" while
// the file's own name still holds the save before it (nothing at the first), and only then takes
// the name.
TEST_F(Quicksave, EachSaveIsOnTheDiskWholeBeforeItTakesTheName) {
    const fs::path temp = path_.string() + ".new";
    const size_t whole = kit::QS_HEADER_BYTES + kit::QS_DAC_BYTES + state_bytes() + kn::MEM_SIZE;
    const kit::FlushWatch watch({path_});
    kn::quicksave_on_mission_start();
    for (const uint16_t key : {0x1111, 0x2222}) {
        kn::quicksave_request_save();
        kn::quicksave_on_mission_pass(key);
    }
    const std::vector<kit::FlushSeen>& seen = watch.seen();
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("save " + std::to_string(i + 1));
        EXPECT_TRUE(seen[i].aside_of(temp)) << seen[i].file;
        ASSERT_EQ(seen[i].bytes.size(), whole);
        EXPECT_EQ(kit::get16(seen[i].bytes, kit::QS_KEY), i == 0 ? 0x1111 : 0x2222);
    }
    EXPECT_EQ(seen[0].watched[0], std::nullopt);
    EXPECT_EQ(seen[1].watched[0], seen[0].bytes);
    EXPECT_EQ(kit::file_state(path_), seen[1].bytes);
    EXPECT_EQ(temps(), std::vector<fs::path>{});
}

// A save whose file does not reach the disk (a missing folder, a folder at the quicksave's name, a
// flush the disk refuses) keeps the earlier file, leaves no temporary file, and still counts in
// memory; its note names what failed (the quicksave, or its folder) and the host's reason, a
// name too long for the note cut at its start.
TEST_F(Quicksave, AFailedWriteKeepsTheOldFileAndTheSaveStillCounts) {
    enum Way { MISSING_FOLDER, A_FOLDER, FLUSH_REFUSED, LONG_NAME };
    struct Case {
        const char* what;
        Way way;
        const char* note;  // after "Quicksaved (one left), not written to disk: "
    };
    for (const Case& c : {Case{"missing folder", MISSING_FOLDER, "the folder absent: not found"},
                          Case{"a folder at the name", A_FOLDER, "quicksave.sav: it is a folder"},
                          Case{"the flush refused", FLUSH_REFUSED, "quicksave.sav: input/output error"},
                          // 95 characters in all.
                          Case{"a long name, the flush refused", LONG_NAME,
                               "...-with-a-rather-long-name.sav: input/output error"}}) {
        SCOPED_TRACE(c.what);
        kn::quicksave_reset();
        kn::quicksave_set_note(on_note);
        g_notes.clear();
        const fs::path path = c.way == MISSING_FOLDER ? dir_ / "absent" / "quicksave.sav"
                              : c.way == LONG_NAME    ? dir_ / "a-quicksave-with-a-rather-long-name.sav"
                                                      : path_;
        ::setenv("KN_QUICKSAVE", path.c_str(), 1);
        kn::quicksave_on_mission_start();
        const kit::Bytes old = {1, 2, 3};
        if (c.way == A_FOLDER) {
            fs::create_directories(path / "inside");
        } else if (c.way != MISSING_FOLDER) {
            kit::write_file(path, old);
        }
        kn::ds_mission.set(3);
        kn::quicksave_request_save();
        {
            const kit::FlushWatch watch({}, c.way == FLUSH_REFUSED || c.way == LONG_NAME ? 1 : 0);
            EXPECT_EQ(kn::quicksave_on_mission_pass(0x4444), 0x4444);
        }
        EXPECT_EQ(g_notes.back(), "Quicksaved (one left), not written to disk: " + std::string(c.note));
        EXPECT_LE(g_notes.back().size(), 95u);
        if (c.way == A_FOLDER) {
            EXPECT_TRUE(fs::is_directory(path / "inside"));  // a folder found there stays
        } else {
            EXPECT_EQ(kit::file_state(path), c.way == MISSING_FOLDER ? std::nullopt : std::optional(old));
        }
        EXPECT_EQ(kit::temp_files_of(path.string() + ".new"), std::vector<fs::path>{});
        // The save in memory stands.
        kn::ds_mission.set(9);
        kn::quicksave_request_load();
        EXPECT_EQ(kn::quicksave_on_mission_pass(0), 0x4444);
        EXPECT_EQ(kn::ds_mission.get(), 3);
        EXPECT_EQ(kn::quicksave_saves_left(), 1);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
}

// Each save goes through the host's write aside: the files the player arranged are kept, and a
// save not written has a note naming what failed. Every save starts a mission first, which
// removes the file, so that each save is a mission's first. The quicksave is in a folder named
// as the preferences folder is, so that a note naming the folder holds its whole name.
TEST_F(Quicksave, IsWrittenWholeThroughTheHost) {
    const fs::path path = dir_ / "Kestrun" / "quicksave.sav";
    fs::create_directories(path.parent_path());
    ::setenv("KN_QUICKSAVE", path.c_str(), 1);
    const auto save = [] {
        g_notes.clear();
        kn::quicksave_request_save();
        kn::quicksave_on_mission_pass(0x4444);
        return !g_notes.empty() && g_notes.back() == "Quicksaved (one left in this mission)";
    };
    kit::WholeWrite w{path, path.string() + ".new", save, true, true,
                      [] { return g_notes.empty() ? std::string() : g_notes.back(); }, true};
    w.ready = [] { kn::quicksave_on_mission_start(); };
    kit::expect_written_whole(w);
    EXPECT_EQ(kit::get16(kit::read_file(path), kit::QS_KEY), 0x4444);
}

class QuicksaveDeathTest : public Quicksave {};

// A disk that fills up half-way through the save: the note says so, the earlier file stays and no
// part of the new one is left. The child answers 1 when all of that holds.
TEST_F(QuicksaveDeathTest, ASaveCutShortByAFullDiskLeavesTheOldFileAndNothingElse) {
    const kit::Bytes old = {1, 2, 3};
    const auto save_on_a_full_disk = [&] {
        kn::quicksave_on_mission_start();
        kit::write_file(path_, old);
        kit::limit_file_size(256 * 1024);
        kn::quicksave_request_save();
        kn::quicksave_on_mission_pass(0x4444);
        const bool noted = g_notes.back() == "Quicksaved (one left), not written to disk: quicksave.sav: file too large";
        std::exit(noted && kit::file_state(path_) == old && temps().empty() ? 1 : 2);
    };
    EXPECT_EXIT(save_on_a_full_disk(), ::testing::ExitedWithCode(1), "");
}

// ---- The mission's start and end.
TEST_F(Quicksave, StartAndEndDeleteTheFileUnlessTheDemoRuns) {
    const kit::Bytes kept = {7, 7, 7};
    struct Case {
        const char* what;
        uint16_t demo_at_start;
        uint16_t demo_at_end;
        bool kept_after_start;
        bool kept_after_end;
    };
    const Case cases[] = {
        {"a mission", 0, 0, false, false},
        {"the demo", 1, 1, true, true},
        // A key ends the demo: its flag is clear when the loop ends; no mission had started.
        {"the demo ended by a key", 1, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kn::quicksave_reset();
        kit::write_file(path_, kept);
        kn::ds_demo_mode.set(c.demo_at_start);
        kn::quicksave_on_mission_start();
        EXPECT_EQ(fs::exists(path_), c.kept_after_start);
        kit::write_file(path_, kept);
        kn::ds_demo_mode.set(c.demo_at_end);
        kn::quicksave_on_mission_end();
        EXPECT_EQ(fs::exists(path_), c.kept_after_end);
        EXPECT_FALSE(kn::quicksave_in_mission());
        EXPECT_FALSE(kn::quicksave_have());
    }
}

// A quicksave kept as a link stays one: the mission's start and end delete the file it leads to,
// the link stays, and the next save goes through it to that file again.
TEST_F(Quicksave, AQuicksaveKeptAsALinkStaysALink) {
    const fs::path elsewhere = dir_ / "saves" / "the-quicksave";
    fs::create_directories(elsewhere.parent_path());
    kit::write_file(elsewhere, {7, 7, 7});
    fs::create_symlink(elsewhere, path_);
    kn::quicksave_on_mission_start();
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_EQ(fs::read_symlink(path_), elsewhere);
    kn::quicksave_request_save();
    kn::quicksave_on_mission_pass(0x4444);
    EXPECT_EQ(g_notes.back(), "Quicksaved (one left in this mission)");
    EXPECT_EQ(fs::read_symlink(path_), elsewhere);
    ASSERT_TRUE(kit::file_state(elsewhere));
    EXPECT_EQ(kit::get16(*kit::file_state(elsewhere), kit::QS_KEY), 0x4444);
    kn::quicksave_on_mission_end();
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_EQ(fs::read_symlink(path_), elsewhere);
}

TEST_F(Quicksave, InstallHandsTheHostItsHandlers) {
    kn::quicksave_install();
    kn::host_mission_started();
    EXPECT_TRUE(kn::quicksave_in_mission());
    kn::quicksave_request_save();
    EXPECT_EQ(kn::host_mission_pass(0x77), 0x77);
    EXPECT_TRUE(fs::exists(path_));
    kn::host_mission_ended();
    EXPECT_FALSE(fs::exists(path_));
    uint16_t key = 0;
    EXPECT_EQ(kn::host_resume(&key), 0);  // no file: silence
    EXPECT_EQ(g_notes.size(), 1u);
    kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
    kn::host_set_resume_handler(nullptr);
}

// ---- Texts.
TEST_F(Quicksave, DescriptionsNameThePracticeOrTheTheatre) {
    struct Case {
        uint16_t practice, theatre, mission;
        uint8_t hours, minutes, seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 3, 0x20, 15, 7, "Vietnam, mission 3, mission time 20:15:07"},
        {0, 1, 0, 0x09, 0, 59, "Colombia, mission 0, mission time 09:00:59"},
        {0, 2, 65535, 0x00, 5, 0, "Panama, mission 65535, mission time 00:05:00"},
        {0, 3, 1, 0x12, 0, 0, "Practice, mission 1, mission time 12:00:00"},
        {1, 0, 3, 0x01, 2, 3, "Gunnery practice, mission time 01:02:03"},
        {2, 0, 3, 0x10, 0, 0, "Grenade practice, mission time 10:00:00"},
        {3, 0, 3, 0x23, 59, 59, "Pilot practice, mission time 23:59:59"},
        {4, 1, 2, 0x00, 0, 0, "Colombia, mission 2, mission time 00:00:00"},
    };
    for (const Case& c : cases) {
        kn::QuicksaveRecord r;
        r.practice = c.practice;
        r.theatre = c.theatre;
        r.mission = c.mission;
        r.hours = c.hours;
        r.minutes = c.minutes;
        r.seconds = c.seconds;
        EXPECT_EQ(kn::quicksave_describe(r), c.text);
    }
}

TEST_F(Quicksave, ThePathIsTheEnvironmentsOrThePreferencesFolders) {
    EXPECT_EQ(kn::quicksave_path(), path_.string());
    for (const char* value : {"", static_cast<const char*>(nullptr)}) {
        if (value) ::setenv("KN_QUICKSAVE", value, 1);
        else ::unsetenv("KN_QUICKSAVE");
        const std::string path = kn::quicksave_path();
        const std::string tail = "Kestrun/quicksave.sav";
        ASSERT_GE(path.size(), tail.size());
        EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    }
}

// ---- Resuming after a restart.
class QuicksaveResume : public Quicksave {
protected:
    // A valid file of the machine as it stands, made by the test's own writer.
    kit::QuicksaveFields fields() const {
        kit::QuicksaveFields f;
        f.exe_hash = exe_hash();
        f.kind = 2;
        f.key = 0x4321;
        f.theatre = 1;
        f.mission = 4;
        f.saves_left = 1;
        f.hours = 0x21;
        f.minutes = 30;
        f.seconds = 5;
        return f;
    }
};

TEST_F(QuicksaveResume, DamagedOrForeignFilesAreRefusedWithTheirNote) {
    const kit::Bytes good = kit::quicksave_file(fields());
    const size_t state = state_bytes();
    const size_t memory_at = kit::qs_memory_at(state);
    const auto cut = [&](size_t n) { return kit::Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
    const auto with = [&](auto change) {
        kit::Bytes b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        kit::Bytes file;
        uint16_t video;
        uint16_t int65;  // the INT 65h vector's offset word now
        const char* note;
    };
    const std::vector<Case> cases = {
        {"cut in the header", cut(30), VGA, 0, DAMAGED},
        {"cut in the palette", cut(kit::qs_dac_at() + 100), VGA, 0, DAMAGED},
        {"cut in the state", cut(kit::qs_state_at() + state / 2), VGA, 0, DAMAGED},
        {"cut in the memory", cut(good.size() - 1), VGA, 0, DAMAGED},
        {"a byte long", with([](kit::Bytes& b) { b.push_back(0); }), VGA, 0, DAMAGED},
        {"bad magic", with([](kit::Bytes& b) { b[3] = 'T'; }), VGA, 0, DAMAGED},
        {"version 2", with([](kit::Bytes& b) { kit::put32(b, kit::QS_VERSION, 2); }), VGA, 0, DAMAGED},
        {"memory size", with([](kit::Bytes& b) { kit::put32(b, kit::QS_MEMORY_SIZE, 0x100000); }), VGA, 0, DAMAGED},
        {"state size", with([&](kit::Bytes& b) { kit::put32(b, kit::QS_STATE_SIZE, static_cast<uint32_t>(state + 1)); }),
         VGA, 0, DAMAGED},
        {"kind 0", with([](kit::Bytes& b) { kit::put16(b, kit::QS_KIND, 0); }), VGA, 0, DAMAGED},
        {"kind 3", with([](kit::Bytes& b) { kit::put16(b, kit::QS_KIND, 3); }), VGA, 0, DAMAGED},
        {"saves left 3", with([](kit::Bytes& b) { b[kit::QS_SAVES_LEFT] = 3; }), VGA, 0, DAMAGED},
        {"a DAC byte of 64", with([](kit::Bytes& b) { b[kit::qs_dac_at() + 500] = 64; }), VGA, 0, DAMAGED},
        {"a bad chip pointer",
         with([&](kit::Bytes& b) { std::fill(b.begin() + static_cast<long>(kit::qs_state_at()), b.begin() + static_cast<long>(memory_at), 0xFF); }),
         VGA, 0, DAMAGED},
        {"another KN.EXE", with([](kit::Bytes& b) { b[kit::QS_EXE_HASH] ^= 1; }), VGA, 0,
         "The quicksave was made with another KN.EXE: not resumed"},
        {"another card", good, EGA, 0, "The quicksave needs the VGA video card (launcher)"},
        {"AdLib music, speaker now", with([](kit::Bytes& b) { b[kit::QS_ADLIB_MUSIC] = 1; }), VGA, 0,
         "The quicksave was made with AdLib music: choose it in the launcher to resume"},
        {"speaker music, AdLib now", good, VGA, 0x02EF,
         "The quicksave was made with the PC speaker's music: choose it in the launcher to resume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kn::quicksave_reset();
        kn::quicksave_set_note(on_note);
        g_notes.clear();
        g_asked = 0;
        kit::write_file(path_, c.file);
        kn::ds_video_mode.set(c.video);
        kn::wr16(kn::ivt_int65, c.int65);
        const kit::Bytes before = memory_copy();
        uint16_t key = 0xAAAA;
        EXPECT_EQ(kn::quicksave_on_resume(&key), 0);
        EXPECT_EQ(key, 0xAAAA);
        EXPECT_EQ(g_notes, std::vector<std::string>{c.note});
        EXPECT_EQ(g_asked, 0);
        EXPECT_TRUE(memory_copy() == before);
        EXPECT_TRUE(kit::read_file(path_) == c.file);
        EXPECT_FALSE(kn::quicksave_in_mission());
        kn::ds_video_mode.set(VGA);
        kn::wr16(kn::ivt_int65, 0);
    }
}

// A pipe at the quicksave's name (or where its link leads) is never read: the start does not
// wait on it.
TEST_F(QuicksaveResume, APipeAtTheNameIsNotRead) {
    kit::expect_pipe_not_read(path_, [] {
        kn::QuicksaveHeader header{};
        return kn::quicksave_read(header, nullptr);
    });
}

TEST_F(QuicksaveResume, NoFileIsSilence) {
    uint16_t key = 0;
    EXPECT_EQ(kn::quicksave_on_resume(&key), 0);
    EXPECT_TRUE(g_notes.empty());
    EXPECT_EQ(g_asked, 0);
}

TEST_F(QuicksaveResume, NotNowKeepsTheMachineAndTheFile) {
    const kit::Bytes file = kit::quicksave_file(fields());
    kit::write_file(path_, file);
    kn::ds_mission.set(77);
    const kit::Bytes before = memory_copy();
    g_answer = false;
    uint16_t key = 0;
    EXPECT_EQ(kn::quicksave_on_resume(&key), 0);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_prompt, "Colombia, mission 4, mission time 21:30:05");
    EXPECT_FALSE(kn::host_paused());
    std::string text;
    EXPECT_FALSE(kn::quicksave_prompt(text));
    EXPECT_TRUE(memory_copy() == before);
    EXPECT_TRUE(kit::read_file(path_) == file);
    EXPECT_TRUE(g_notes.empty());
    // An answer with no question open does nothing.
    kn::quicksave_answer(true);
    EXPECT_FALSE(kn::host_paused());
}

TEST_F(QuicksaveResume, ResumeTakesTheWholeFileAndAllowsTheSavesLeft) {
    kn::ds_mission.set(4);
    kn::vga_dac_write(3, 10, 20, 30);
    kn::vga_set_start(0x0500);
    write_chip(0x0C);
    const kit::Bytes memory = memory_copy();
    const kit::Bytes state = kn::host_machine_save();
    kit::QuicksaveFields f = fields();
    f.vga_start = 0x0500;
    f.speaker_divisor = 0x0800;
    f.speaker_gate = 3;
    kit::write_file(path_, kit::quicksave_file(f));
    // Another machine at the start.
    kn::ds_mission.set(0);
    kn::mem[0x50000] ^= 0xFF;
    kn::vga_dac_write(3, 0, 0, 0);
    kn::vga_set_start(0);
    kn::host_reset_audio();

    g_answer = true;
    uint16_t key = 0;
    EXPECT_EQ(kn::quicksave_on_resume(&key), 2);
    EXPECT_EQ(key, 0x4321);
    EXPECT_EQ(g_asked, 1);
    EXPECT_TRUE(memory_copy() == memory);
    uint8_t rgb[3];
    kn::vga_dac_read(3, rgb, rgb + 1, rgb + 2);
    EXPECT_EQ(kit::Bytes(rgb, rgb + 3), (kit::Bytes{10, 20, 30}));
    EXPECT_EQ(kn::vga_start(), 0x0500);
    uint16_t divisor = 0;
    uint8_t bits = 0;
    kn::spk_hw_state(&divisor, &bits);
    EXPECT_EQ(divisor, 0x0800);
    EXPECT_EQ(bits, 3);
    EXPECT_EQ(kn::host_machine_save(), state);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(g_notes, std::vector<std::string>{"Resumed: Colombia, mission 4, mission time 21:30:05"});
    EXPECT_TRUE(kn::quicksave_in_mission());
    EXPECT_TRUE(kn::quicksave_have());
    EXPECT_EQ(kn::quicksave_time(), "21:30:05");
    // The file stays until the mission ends; one save was left in it.
    EXPECT_TRUE(fs::exists(path_));
    EXPECT_EQ(kn::quicksave_saves_left(), 1);
    kn::quicksave_request_save();
    EXPECT_EQ(kn::quicksave_on_mission_pass(1), 1);
    kn::quicksave_request_save();
    EXPECT_EQ(g_notes.back(), "No quicksaves left in this mission");
    kn::quicksave_on_mission_end();
    EXPECT_FALSE(fs::exists(path_));
}

// ---- A mission resumed in a fresh process.
// The mission loop at the map (a full-screen station: a pass lasts three game ticks, which the
// game's timer delivers on a virtual clock), as the mission tests run it.
struct LoopRun {
    int passes = 0;
    int save_at = 0;     // at the top of this pass a save is requested
    int capture_at = 0;  // at the top of this pass the machine is captured and the mission ends
    uint16_t key_at_save = 0;
    kit::Bytes ds, video, arena;
};
LoopRun g_run;

kit::Bytes linear_bytes(uint32_t from, uint32_t to) { return kit::Bytes(kn::mem + from, kn::mem + to); }

uint16_t loop_pass(uint16_t key) {
    ++g_run.passes;
    if (g_run.passes == g_run.save_at) {
        g_run.key_at_save = key;
        kn::quicksave_request_save();
    }
    key = kn::quicksave_on_mission_pass(key);
    if (g_run.passes == g_run.capture_at) {
        // The data segment below the emulated stack, video memory and the DOS arena.
        g_run.ds = linear_bytes(kn::DS_BASE, kn::DS_BASE + kn::STACK_FLOOR);
        g_run.video = linear_bytes(0xA0000, 0xB0000);
        g_run.arena = linear_bytes(uint32_t{kn::ARENA_FIRST_MCB} << 4, uint32_t{kn::ARENA_END} << 4);
        kn::ds_station.set(9);
        kn::ds_shown_station.set(9);
    }
    return key;
}

void answer_yes_at_sleep(uint64_t) {
    std::string text;
    if (kn::host_paused() && kn::quicksave_prompt(text)) kn::quicksave_answer(true);
}

class QuicksaveMission : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::game_folder("quicksave-mission");
        kn::host_set_game_dir(dir_.c_str());
        quicksave_.emplace("KN_QUICKSAVE", (dir_ / "quicksave.sav").string());
        kn::quicksave_reset();
        kn::host_reset_audio();
        kn::host_set_paused(false);
        kit::mission_loop_machine();
        kn::ds_practice_mode.set(0);
        // Only the pass handler: the mission's end would delete the file the child resumes.
        kn::host_set_mission_handlers(nullptr, loop_pass, nullptr);
    }
    void TearDown() override {
        kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
        quicksave_.reset();
        kn::quicksave_reset();
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::optional<kit::ScopedEnv> quicksave_;
};

constexpr int PASSES_AFTER_SAVE = 4;

// The child: a machine that knows nothing of the mission (memory cleared, the synthetic KN.EXE
// loaded again, sound reset, no quicksave in memory) resumes from the file, runs as many passes as
// the parent ran after its save and says how they compare.
void resume_in_child() {
    const LoopRun expected = g_run;
    std::memset(kn::mem, 0, kn::MEM_SIZE);
    kit::load_synthetic();
    kn::ds_video_mode.set(VGA);
    kn::host_reset_audio();
    kn::quicksave_reset();
    static kit::VirtualClock clock;  // lives through the loop: its time drives the game's ticks
    clock.on_sleep(answer_yes_at_sleep);
    uint16_t key = 0;
    const uint16_t kind = kn::quicksave_on_resume(&key);
    clock.on_sleep(nullptr);
    kn::host_reset_clock();
    g_run = LoopRun{};
    g_run.capture_at = PASSES_AFTER_SAVE + 1;
    kn::mission_loop(key);
    std::fprintf(stderr, "kind %u, key %s, ds %s, video %s, arena %s\n", unsigned{kind},
                 key == expected.key_at_save ? "kept" : "lost", g_run.ds == expected.ds ? "equal" : "differs",
                 g_run.video == expected.video ? "equal" : "differs", g_run.arena == expected.arena ? "equal" : "differs");
    std::exit(0);
}

TEST_F(QuicksaveMission, AResumedMissionRunsOnAsTheSavedOneDid) {
    kn::quicksave_on_mission_start();
    g_run = LoopRun{};
    g_run.save_at = 2;
    g_run.capture_at = g_run.save_at + PASSES_AFTER_SAVE;
    kn::mission_loop(0x4321);
    ASSERT_EQ(g_run.passes, g_run.capture_at);
    ASSERT_TRUE(kn::quicksave_have());
    ASSERT_TRUE(fs::exists(dir_ / "quicksave.sav"));
    EXPECT_EXIT(resume_in_child(), ::testing::ExitedWithCode(0),
                "kind 2, key kept, ds equal, video equal, arena equal");
}

}  // namespace
