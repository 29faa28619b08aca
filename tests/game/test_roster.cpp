// The roster file: which files the load takes, the bytes the save writes, the backups of a damaged
// file, each file on the disk whole before it takes its name, and the exit when a file cannot be
// read or written.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/roster.h"
#include "host/host.h"
#include "kit/career.h"
#include "kit/child.h"
#include "kit/file_sync.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "machine/addresses.h"
#include "machine/dos.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t OURS = kn::ROSTER_CHECK_CONSTANT;
constexpr uint8_t OTHER = static_cast<uint8_t>(OURS ^ 0x3C);

std::vector<kit::RosterRecord> two_records() {
    kit::RosterRecord a{"ADAMS", 4, 0x0005, 0x0012, {}};
    a.counters[0] = 0x0123;
    a.counters[11] = 0x9999;
    kit::RosterRecord b{"BAKER 2", 12, 0, 0x0001, {}};
    return {a, b};
}

class Roster : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("roster");
        kit::career_machine(kn::Machine::vga, 19, dir_);
        // The roster as the loaded image holds it before any file: a marker pattern.
        for (uint16_t i = 0; i < kn::ds_roster.size; ++i) kn::ds_roster.set_byte(i, static_cast<uint8_t>(i * 3));
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    kit::Bytes memory() const { return kit::read_ds(kn::ds_roster.off, kit::ROSTER_BYTES); }
    fs::path file() const { return dir_ / "KNROSTER.DAT"; }
    // The temporary files of the save left in the game folder.
    std::vector<fs::path> temps() const { return kit::temp_files_of(dir_ / "KNROSTER.TMP"); }
    fs::path dir_;
};

// A flipped bit in a record's field: the byte offset in the file and the bit.
kit::Bytes flipped(kit::Bytes f, size_t at, int bit) {
    f[at] = static_cast<uint8_t>(f[at] ^ (1 << bit));
    return f;
}

TEST_F(Roster, WhichFilesTheLoadTakes) {
    const kit::Bytes valid = kit::roster_file(two_records(), -1, OURS);
    const kit::Bytes dos = kit::roster_file(two_records(), -1, OTHER);
    kit::Bytes longer = valid;
    longer.push_back(0);
    kit::Bytes shorter = valid;
    shorter.pop_back();
    // A file from the DOS game whose check byte is not ours: a flipped bit in a record makes it
    // fail the structure test as well.
    const size_t rec1 = kit::record_offset(1);
    kit::Bytes count14 = kit::roster_file(two_records(), 14, OURS);
    kit::Bytes count0 = kit::roster_file({}, 0, OURS);
    kit::Bytes count0_dos = kit::roster_file({}, 0, OTHER);
    struct Case {
        const char* what;
        kit::Bytes bytes;
        bool present;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"valid", valid, true, true},
        {"DOS constant, well formed", dos, true, true},
        {"702 bytes", shorter, true, false},
        {"704 bytes", longer, true, false},
        {"flipped bit in our check", flipped(valid, 702, 0), true, true},  // still well formed
        {"DOS: lower-case name", flipped(dos, rec1 + 1, 5), true, false},
        {"DOS: name starting with a space", [&] { kit::Bytes f = dos; f[rec1] = ' '; return f; }(), true, false},
        {"DOS: rank 0", [&] { kit::Bytes f = dos; f[rec1 + 20] = 0; return f; }(), true, false},
        {"DOS: rank 13", [&] { kit::Bytes f = dos; f[rec1 + 20] = 13; return f; }(), true, false},
        {"DOS: BCD nibble above 9", flipped(dos, kit::record_offset(0) + 25, 3), true, false},  // 23h -> 2Bh
        {"DOS: flipped medal bit (not checked)", flipped(dos, rec1 + 21, 0), true, true},
        {"ours: flipped bit in a name", flipped(valid, rec1 + 1, 5), true, false},
        {"missing", {}, false, false},
        {"count 14", count14, true, false},
        {"count 0, our check", count0, true, true},
        {"count 0, DOS check", count0_dos, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.present) kit::write_file(file(), c.bytes);
        const kit::Bytes before = memory();
        kn::roster_load();
        EXPECT_EQ(memory(), c.taken ? c.bytes : before);
        // The stream is closed again; a missing file opens none.
        if (c.present) {
            EXPECT_EQ(kn::ds_rd8(static_cast<uint16_t>(kn::ds_stream.get() + kn::STREAM_FLAGS)), 0);
        } else {
            EXPECT_EQ(kn::ds_stream.get(), 0);
        }
        TearDown();
    }
}

class RosterDeathTest : public Roster {
protected:
    // The names in the game folder that are KNROSTER.DAT's in some letter case.
    std::vector<std::string> roster_files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            std::string upper = name;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (upper == "KNROSTER.DAT") names.push_back(name);
        }
        return names;
    }
};

// The save writes the 703 bytes of the roster block with the check byte made with our constant,
// or with the constant of a well-formed file already there, which the career's load takes first;
// no temporary file stays. In a game folder that may be searched but not listed (0311: its owner,
// the player, may write in it and search it), the file named in lower case is the one the load
// takes and the save replaces, no second file made beside it. The load and the save run in a
// death test's child as a user the permissions bind, in a game folder handed to that user.
TEST_F(RosterDeathTest, TheSavedBytes) {
    struct Case {
        const char* what;
        bool on_disk;
        uint8_t disk_constant;
        uint8_t expected_constant;
        const char* name;
        fs::perms folder;
    };
    const Case cases[] = {
        {"no file", false, 0, OURS, "KNROSTER.DAT", fs::perms::owner_all},
        {"our file", true, OURS, OURS, "KNROSTER.DAT", fs::perms::owner_all},
        {"a DOS file", true, OTHER, OTHER, "KNROSTER.DAT", fs::perms::owner_all},
        {"a DOS file named in lower case in a folder that cannot be listed", true, OTHER, OTHER, "knroster.dat",
         fs::perms(0311)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const kit::Bytes on_disk = kit::roster_file(two_records(), -1, c.disk_constant);
        if (c.on_disk) kit::write_file(dir_ / c.name, on_disk);
        const kit::Bytes want = kit::roster_file({{"CARTER", 2, 0, 0, {}}}, -1, c.expected_constant);
        kit::hand_over(dir_);
        fs::permissions(dir_, c.folder);
        const auto load_and_save = [&] {
            if (!kit::leave_superuser()) std::_Exit(99);
            kn::roster_load();
            if (c.on_disk && memory() != on_disk) {
                std::fputs("the load did not take the file\n", stderr);
                std::_Exit(1);
            }
            kit::plant_ds(kn::ds_roster.off, want);
            kn::ds_roster.set_byte(702, 0);  // the save makes the check byte afresh
            kn::roster_save();
            if (memory() != want) {
                std::fputs("the roster in memory is not the one saved\n", stderr);
                std::_Exit(1);
            }
            std::_Exit(0);
        };
        EXPECT_EXIT(load_and_save(), ::testing::ExitedWithCode(0), kit::stderr_is(""));
        fs::permissions(dir_, fs::perms::owner_all);
        EXPECT_EQ(kit::file_state(dir_ / c.name), want);
        EXPECT_EQ(roster_files(), std::vector<std::string>{c.name});
        EXPECT_EQ(temps(), std::vector<fs::path>{});
        EXPECT_FALSE(fs::exists(dir_ / "KNROSTER.BAK"));
        TearDown();
    }
}

// A damaged file is copied to the first free backup name before it is replaced, and standard
// error says so, naming both files; backups already there are never overwritten, and a folder
// that holds the temporary base name is left alone.
TEST_F(Roster, DamagedFilesAreBackedUpFirst) {
    kit::write_file(dir_ / "KNROSTER.BAK", {1});
    kit::write_file(dir_ / "KNROSTER.B01", {2});
    fs::create_directories(dir_ / "KNROSTER.TMP" / "inside");
    const kit::Bytes damaged = {'N', 'O', 'T', ' ', 'A', ' ', 'R', 'O', 'S', 'T', 'E', 'R'};
    kit::write_file(file(), damaged);
    kit::plant_ds(kn::ds_roster.off, kit::roster_file({{"DAVIS", 1, 0, 0, {}}}, -1, OURS));
    ::testing::internal::CaptureStderr();
    kn::roster_save();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kestrun: KNROSTER.DAT in " + dir_.string() + " was damaged: kept as KNROSTER.B02; a new roster begins\n");
    EXPECT_EQ(kit::read_file(dir_ / "KNROSTER.BAK"), kit::Bytes{1});
    EXPECT_EQ(kit::read_file(dir_ / "KNROSTER.B01"), kit::Bytes{2});
    EXPECT_EQ(kit::read_file(dir_ / "KNROSTER.B02"), damaged);
    EXPECT_EQ(kit::read_file(file()), kit::roster_file({{"DAVIS", 1, 0, 0, {}}}, -1, OURS));
    EXPECT_TRUE(fs::is_directory(dir_ / "KNROSTER.TMP" / "inside"));
    EXPECT_EQ(temps(), std::vector<fs::path>{});
    // The next save finds a good file: no further backup, and nothing said.
    ::testing::internal::CaptureStderr();
    kn::roster_save();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(dir_ / "KNROSTER.B03"));
}

// Every file the save writes (a backup of a damaged file first, then the roster) is flushed to the
// disk whole under the temporary name while its own name still holds what it held before.
TEST_F(Roster, EachFileIsOnTheDiskWholeBeforeItTakesItsName) {
    const kit::Bytes good = kit::roster_file(two_records(), -1, OURS);
    const kit::Bytes damaged(900, 0x5A);
    const kit::Bytes fresh = kit::roster_file({{"FOSTER", 3, 0, 0, {}}}, -1, OURS);
    struct Flush {
        kit::Bytes bytes;                   // KNROSTER.TMP's
        std::optional<kit::Bytes> backup;   // KNROSTER.BAK's
        std::optional<kit::Bytes> roster;   // KNROSTER.DAT's
    };
    struct Case {
        const char* what;
        std::optional<kit::Bytes> on_disk;
        std::vector<Flush> flushes;
    };
    const Case cases[] = {
        {"no file", std::nullopt, {{fresh, std::nullopt, std::nullopt}}},
        {"a good file", good, {{fresh, std::nullopt, good}}},
        {"a damaged file", damaged, {{damaged, std::nullopt, damaged}, {fresh, damaged, damaged}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.on_disk) kit::write_file(file(), *c.on_disk);
        kit::plant_ds(kn::ds_roster.off, fresh);
        {
            const kit::FlushWatch watch({dir_ / "KNROSTER.BAK", file()});
            kn::roster_save();
            ASSERT_EQ(watch.seen().size(), c.flushes.size());
            for (size_t i = 0; i < c.flushes.size(); ++i) {
                SCOPED_TRACE("flush " + std::to_string(i));
                EXPECT_TRUE(watch.seen()[i].aside_of(dir_ / "KNROSTER.TMP")) << watch.seen()[i].file;
                EXPECT_EQ(watch.seen()[i].bytes, c.flushes[i].bytes);
                EXPECT_EQ(watch.seen()[i].watched[0], c.flushes[i].backup);
                EXPECT_EQ(watch.seen()[i].watched[1], c.flushes[i].roster);
            }
        }
        EXPECT_EQ(kit::file_state(file()), fresh);
        EXPECT_EQ(temps(), std::vector<fs::path>{});
        TearDown();
    }
}

// A flush the disk refuses, or a disk that fills up half-way through the backup's copy: exit code
// 3, the roster file as it was, and neither a temporary file nor a partial backup left.
TEST_F(RosterDeathTest, AFileThatDoesNotReachTheDiskEndsWithCode3AndLeavesNothing) {
    const kit::Bytes good = kit::roster_file(two_records(), -1, OURS);
    kit::Bytes damaged(64 * 1024);
    for (size_t i = 0; i < damaged.size(); ++i) damaged[i] = static_cast<uint8_t>(i * 13);
    struct Case {
        const char* what;
        kit::Bytes on_disk;
        int refused_flush;     // 0: none
        uint64_t disk_room;    // bytes a file may have; 0: no limit
        bool backup_written;   // the backup was whole before the roster's flush failed
    };
    const Case cases[] = {
        {"the roster's flush refused", good, 1, 0, false},
        {"the backup's flush refused", damaged, 1, 0, false},
        {"the roster's flush refused after the backup", damaged, 2, 0, true},
        {"the disk full half-way through the backup", damaged, 0, 16 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kit::write_file(file(), c.on_disk);
        kit::plant_ds(kn::ds_roster.off, kit::roster_file({{"GRANT", 1, 0, 0, {}}}, -1, OURS));
        EXPECT_EXIT(
            {
                if (c.disk_room != 0) kit::limit_file_size(c.disk_room);
                const kit::FlushWatch watch({}, c.refused_flush);
                kn::roster_save();
            },
            ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(kit::file_state(file()), c.on_disk);
        EXPECT_EQ(temps(), std::vector<fs::path>{});
        EXPECT_EQ(kit::file_state(dir_ / "KNROSTER.BAK"), c.backup_written ? std::optional(damaged) : std::nullopt);
        TearDown();
    }
}

// The save in a death test's child that gives the superuser's rights up, in a game folder handed
// to the user it carries on as: the permissions of the folder and its files bind it as they bind
// the player, also where the superuser runs the tests.
// The room a file has on the disk in that child (0: no limit).
uint64_t g_disk_room = 0;
void save_as_the_player() {
    if (!kit::leave_superuser()) std::_Exit(99);
    if (g_disk_room != 0) kit::limit_file_size(g_disk_room);
    kn::roster_save();
}

// A read-only game folder, which the roster cannot be written to: exit code 3, the old file as it
// was.
TEST_F(RosterDeathTest, AnUnwritableFolderEndsWithCode3AndKeepsTheFile) {
    const kit::Bytes old = kit::roster_file(two_records(), -1, OURS);
    kit::write_file(file(), old);
    kit::hand_over(dir_);
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec, ec);
    kit::plant_ds(kn::ds_roster.off, kit::roster_file({{"EVANS", 1, 0, 0, {}}}, -1, OURS));
    EXPECT_EXIT(save_as_the_player(), ::testing::ExitedWithCode(3), "");
    fs::permissions(dir_, fs::perms::owner_all, ec);
    EXPECT_EQ(kit::read_file(file()), old);
    EXPECT_EQ(temps(), std::vector<fs::path>{});
}

// A damaged file whose backup cannot be made: exit code 3, and the port's line after the game's
// text names the file that failed and the host's reason, or that no backup name is left.
TEST_F(RosterDeathTest, AFailedBackupNamesItsFileAndTheReason) {
    const kit::Bytes damaged = {'D', 'A', 'M', 'A', 'G', 'E', 'D'};
    struct Case {
        const char* what;
        const char* needs;  // a path the case needs, or null
        void (*prepare)(const fs::path& dir);
        std::string (*cause)(const fs::path& dir);
    };
    const Case cases[] = {
        {"a read-only game folder", nullptr,
         [](const fs::path& dir) { fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec); },
         [](const fs::path& dir) { return "cannot write in the game folder " + dir.string() + ": no permission to write"; }},
        // A disk with room for the backup of the short damaged file (and the messages), not for the
        // roster written after it.
        {"a full disk", nullptr, [](const fs::path&) { g_disk_room = 512; },
         [](const fs::path& dir) { return "cannot write " + (dir / "KNROSTER.DAT").string() + ": file too large"; }},
        {"every backup name taken", nullptr,
         [](const fs::path& dir) {
             kit::write_file(dir / "KNROSTER.BAK", {1});
             for (int i = 1; i <= 99; ++i) kit::write_file(dir / kit::numbered(i < 10 ? "KNROSTER.B0" : "KNROSTER.B", i), {2});
         },
         [](const fs::path& dir) {
             return "cannot back up " + (dir / "KNROSTER.DAT").string() +
                    ": KNROSTER.BAK and KNROSTER.B01 to KNROSTER.B99 are all taken";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs && !fs::exists(c.needs)) continue;
        SetUp();
        kit::plant_ds_string(kn::ds_text_roster_error.off, "The roster could not be written");
        kit::write_file(file(), damaged);
        kit::plant_ds(kn::ds_roster.off, kit::roster_file({{"HAYES", 1, 0, 0, {}}}, -1, OURS));
        c.prepare(dir_);
        kit::hand_over(dir_);
        EXPECT_EXIT(save_as_the_player(), ::testing::ExitedWithCode(3),
                    kit::stderr_holds("The roster could not be written\nkestrun: " + c.cause(dir_) + "\n"));
        g_disk_room = 0;
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        EXPECT_EQ(kit::read_file(file()), damaged);
        TearDown();
    }
}

// A roster file that is there but that the game cannot read is never written over, and is found
// out before a turn is played for nothing: the load as the career begins, and the check before a
// career mission resumed from a quicksave, end the game with code 3 and the save's message naming
// the file, as the save does (whose backup cannot read it either); the file stays as it was. A
// file that may be written but not read is one the save's other checks pass. All run as a user
// the permissions bind.
TEST_F(RosterDeathTest, ARosterFileThatCannotBeReadIsKeptAndNamed) {
    const struct {
        const char* what;
        void (*run)();
    } cases[] = {
        {"the load, as the career begins", [] {
             if (!kit::leave_superuser()) std::_Exit(99);
             kn::roster_load();
         }},
        {"the save", [] {
             if (!kit::leave_superuser()) std::_Exit(99);
             kn::roster_save();
         }},
        {"the check of a career mission resumed from a quicksave", [] {
             if (!kit::leave_superuser()) std::_Exit(99);
             kn::roster_check_save();
         }},
    };
    const struct {
        const char* what;
        fs::perms mode;
    } files[] = {
        {"a file nobody may read or write", fs::perms::none},
        {"a file anyone may write and nobody read",
         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write},
    };
    for (const auto& f : files) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(f.what) + ", " + c.what);
            SetUp();
            const kit::Bytes unreadable = kit::roster_file(two_records(), -1, OURS);
            kit::write_file(file(), unreadable);
            kit::plant_ds_string(kn::ds_text_roster_error.off, "The roster could not be written");
            kit::plant_ds(kn::ds_roster.off, kit::roster_file({{"HAYES", 1, 0, 0, {}}}, -1, OURS));
            // The folder open to anyone.
            std::error_code ec;
            fs::permissions(dir_, fs::perms::all, ec);
            fs::permissions(file(), f.mode, ec);
            EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(3),
                        kit::stderr_is("The roster could not be written\nkestrun: cannot read " + file().string() +
                                       ": no permission to read\n"));
            fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write, ec);
            EXPECT_EQ(kit::read_file(file()), unreadable);
            EXPECT_FALSE(fs::exists(dir_ / "KNROSTER.BAK"));
            EXPECT_EQ(temps(), std::vector<fs::path>{});
            TearDown();
        }
    }
}

// A pipe or a device at KNROSTER.DAT's name (or where its link leads) is never read: the career's
// start and the check before a resumed career mission do not wait on it, and end the game with
// code 3 and the save's words, which refuse it.
TEST_F(RosterDeathTest, APipeOrADeviceIsNotRead) {
    const struct {
        const char* what;
        void (*run)();
    } cases[] = {
        {"the load, as the career begins", kn::roster_load},
        {"the check of a career mission resumed from a quicksave", kn::roster_check_save},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::expect_pipe_not_read(
            file(),
            [&c] {
                c.run();
                return true;
            },
            [] { return std::string(); });
    }
}

// A damaged file whose copy cannot be read to its end: the line says the damaged file could not
// be read (not that the temporary file could not be written), and no backup or temporary file is
// left. The damaged file is a link to the process's own memory, whose first page no process
// may read.
TEST_F(RosterDeathTest, AReadErrorInTheBackupsCopyNamesTheDamagedFile) {
    fs::create_symlink("/proc/self/mem", file());
    kit::plant_ds_string(kn::ds_text_roster_error.off, "The roster could not be written");
    kit::plant_ds(kn::ds_roster.off, kit::roster_file({{"HAYES", 1, 0, 0, {}}}, -1, OURS));
    EXPECT_EXIT(kn::roster_save(), ::testing::ExitedWithCode(3),
                kit::stderr_is("The roster could not be written\nkestrun: cannot read " + file().string() +
                               ": input/output error\n"));
    EXPECT_EQ(fs::read_symlink(file()), "/proc/self/mem");
    EXPECT_FALSE(fs::exists(dir_ / "KNROSTER.BAK"));
    EXPECT_EQ(temps(), std::vector<fs::path>{});
}

// The flush step of the next test: while the backup's copy is on its way, something takes the
// backup's name.
fs::path g_backup_name;
bool g_backup_taken_by_a_folder = false;
bool take_the_backup_name(std::FILE*) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(g_backup_name, ec))) return true;
    if (g_backup_taken_by_a_folder) {
        fs::create_directory(g_backup_name, ec);
    } else {
        kit::write_file(g_backup_name, {'M', 'I', 'N', 'E'});
    }
    return true;
}

// A backup's name that a file or a folder takes while the copy is made is never replaced: the
// backup takes the next free name, and the save goes on; also on a file system without the
// exclusive rename and hard links, where the name is taken once it is seen to be free.
// (Until the backup took its name without replacing, a file made there was replaced, and a
// folder ended the save with code 3.)
int no_exclusive_rename(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}
int no_hard_link(const char*, const char*) {
    errno = EOPNOTSUPP;
    return -1;
}

TEST_F(Roster, ABackupNameTakenDuringTheCopyIsPassedOver) {
    const kit::Bytes damaged = {'D', 'A', 'M', 'A', 'G', 'E', 'D'};
    const kit::Bytes fresh = kit::roster_file({{"HAYES", 1, 0, 0, {}}}, -1, OURS);
    for (const bool linkless : {false, true}) {
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(std::string(folder ? "a folder" : "a file") + (linkless ? ", no hard links" : ""));
            SetUp();
            kit::write_file(file(), damaged);
            kit::plant_ds(kn::ds_roster.off, fresh);
            g_backup_name = dir_ / "KNROSTER.BAK";
            g_backup_taken_by_a_folder = folder;
            if (linkless) kn::host_set_free_name_steps(no_exclusive_rename, no_hard_link);
            kn::host_set_file_sync(take_the_backup_name);
            kn::roster_save();
            kn::host_set_file_sync(nullptr);
            kn::host_set_free_name_steps(nullptr, nullptr);
            if (folder) {
                EXPECT_TRUE(fs::is_directory(dir_ / "KNROSTER.BAK"));
            } else {
                EXPECT_EQ(kit::file_state(dir_ / "KNROSTER.BAK"), (kit::Bytes{'M', 'I', 'N', 'E'}));
            }
            EXPECT_EQ(kit::file_state(dir_ / "KNROSTER.B01"), damaged);
            EXPECT_EQ(kit::file_state(file()), fresh);
            EXPECT_EQ(temps(), std::vector<fs::path>{});
            TearDown();
        }
    }
}

// The roster goes through the host's write aside: the files the player arranged are kept (a
// link at KNROSTER.DAT stays one, its mode is kept), and a file the player may not write ends
// the save with code 3 naming what failed, as the DOS game's failed write did. The career's
// start finds every such failure before the turn, with the save's own words, and changes nothing.
TEST_F(RosterDeathTest, IsWrittenWholeThroughTheHost) {
    const kit::Bytes fresh = kit::roster_file({{"FOSTER", 3, 0, 0, {}}}, -1, OURS);
    kit::plant_ds_string(kn::ds_text_roster_error.off, "The roster could not be written");
    kit::plant_ds(kn::ds_roster.off, fresh);
    kit::WholeWrite w{file(), dir_ / "KNROSTER.TMP", [] {
                          kn::roster_save();
                          return true;
                      }};
    w.exit_code = 3;
    w.earlier_bytes = kit::roster_file(two_records(), -1, OURS);
    w.folder_called = "the game folder";
    // The load reads the file over the roster in memory: the roster to save is put back after it.
    w.check = [fresh] {
        kn::roster_load();
        kit::plant_ds(kn::ds_roster.off, fresh);
        return true;
    };
    kit::expect_written_whole(w);
    EXPECT_EQ(kit::file_state(file()), fresh);
    EXPECT_FALSE(fs::exists(dir_ / "KNROSTER.BAK"));
}

// Every way the save after the debriefing would fail before it writes is told as the career
// begins: the load ends the game with code 3 and the save's own message (the same as the save
// gives), every file as it was; a folder where the save will succeed lets the career begin. Run
// as a user the permissions bind, in a game folder handed to that user.
TEST_F(RosterDeathTest, ASaveThatWillFailIsToldAsTheCareerBegins) {
    const kit::Bytes good = kit::roster_file(two_records(), -1, OURS);
    const kit::Bytes damaged = {'D', 'A', 'M', 'A', 'G', 'E', 'D'};
    struct Case {
        const char* what;
        // Arranges the game folder (handed to the user after it) and its roster file; then, with
        // the folders the user's, takes their rights to write away.
        void (*arrange)(const fs::path& dir, const kit::Bytes& good, const kit::Bytes& damaged);
        void (*restrict)(const fs::path& dir);
        std::string (*cause)(const fs::path& dir);  // empty: the career begins
    };
    const Case cases[] = {
        {"KNROSTER.DAT read-only in a folder the user may write",
         [](const fs::path& dir, const kit::Bytes& g, const kit::Bytes&) { kit::write_file(dir / "KNROSTER.DAT", g); },
         [](const fs::path& dir) {
             fs::permissions(dir / "KNROSTER.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         [](const fs::path& dir) {
             return "cannot write " + (dir / "KNROSTER.DAT").string() + ": read-only (no permission to write)";
         }},
        {"a game folder the user may not write, KNROSTER.DAT writable",
         [](const fs::path& dir, const kit::Bytes& g, const kit::Bytes&) { kit::write_file(dir / "KNROSTER.DAT", g); },
         [](const fs::path& dir) {
             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_exec);
         },
         [](const fs::path& dir) { return "cannot write in the game folder " + dir.string() + ": no permission to write"; }},
        {"a folder named KNROSTER.DAT",
         [](const fs::path& dir, const kit::Bytes&, const kit::Bytes&) { fs::create_directories(dir / "KNROSTER.DAT"); },
         [](const fs::path&) {},
         [](const fs::path& dir) { return "cannot write " + (dir / "KNROSTER.DAT").string() + ": it is a folder"; }},
        {"a dangling link into a folder that does not exist",
         [](const fs::path& dir, const kit::Bytes&, const kit::Bytes&) {
             fs::create_symlink(dir / "gone" / "KNROSTER.DAT", dir / "KNROSTER.DAT");
         },
         [](const fs::path&) {},
         [](const fs::path& dir) {
             return "cannot write " + (dir / "KNROSTER.DAT").string() + ": its link leads to a missing folder";
         }},
        {"a link to a file in a folder the user may not write",
         [](const fs::path& dir, const kit::Bytes& g, const kit::Bytes&) {
             fs::create_directories(dir / "kept");
             kit::write_file(dir / "kept" / "roster", g);
             fs::create_symlink(fs::path("kept") / "roster", dir / "KNROSTER.DAT");
         },
         [](const fs::path& dir) { fs::permissions(dir / "kept", fs::perms::owner_read | fs::perms::owner_exec); },
         [](const fs::path& dir) {
             return "cannot write in the folder " + (dir / "kept").string() + ": no permission to write";
         }},
        {"a damaged file whose backup the game folder does not take",
         [](const fs::path& dir, const kit::Bytes&, const kit::Bytes& d) {
             fs::create_directories(dir / "kept");
             kit::write_file(dir / "kept" / "roster", d);
             fs::create_symlink(fs::path("kept") / "roster", dir / "KNROSTER.DAT");
         },
         [](const fs::path& dir) {
             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_exec);
         },
         [](const fs::path& dir) { return "cannot write in the game folder " + dir.string() + ": no permission to write"; }},
        {"a damaged file and every backup name taken",
         [](const fs::path& dir, const kit::Bytes&, const kit::Bytes& d) {
             kit::write_file(dir / "KNROSTER.DAT", d);
             kit::write_file(dir / "KNROSTER.BAK", {1});
             for (int i = 1; i <= 99; ++i) kit::write_file(dir / kit::numbered(i < 10 ? "KNROSTER.B0" : "KNROSTER.B", i), {2});
         },
         [](const fs::path&) {},
         [](const fs::path& dir) {
             return "cannot back up " + (dir / "KNROSTER.DAT").string() +
                    ": KNROSTER.BAK and KNROSTER.B01 to KNROSTER.B99 are all taken";
         }},
        {"a folder the user may write, a roster file there",
         [](const fs::path& dir, const kit::Bytes& g, const kit::Bytes&) { kit::write_file(dir / "KNROSTER.DAT", g); },
         [](const fs::path&) {}, [](const fs::path&) { return std::string(); }},
        {"a folder the user may write, no roster file", [](const fs::path&, const kit::Bytes&, const kit::Bytes&) {},
         [](const fs::path&) {}, [](const fs::path&) { return std::string(); }},
        {"a folder the user may write, a damaged roster file",
         [](const fs::path& dir, const kit::Bytes&, const kit::Bytes& d) { kit::write_file(dir / "KNROSTER.DAT", d); },
         [](const fs::path&) {}, [](const fs::path&) { return std::string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kit::plant_ds_string(kn::ds_text_roster_error.off, "The roster could not be written");
        kit::plant_ds(kn::ds_roster.off, good);
        c.arrange(dir_, good, damaged);
        kit::hand_over(dir_);
        c.restrict(dir_);
        const std::string cause = c.cause(dir_);
        const std::map<std::string, std::string> before = kit::tree_state(dir_);
        for (const bool save : {false, true}) {
            SCOPED_TRACE(save ? "the save" : "the load");
            if (save && cause.empty()) continue;
            const auto run = [save] {
                if (!kit::leave_superuser()) std::_Exit(99);
                if (save) {
                    kn::roster_save();
                } else {
                    kn::roster_load();
                }
                std::_Exit(0);
            };
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(cause.empty() ? 0 : 3),
                        cause.empty() ? kit::stderr_is("")
                                      : kit::stderr_is("The roster could not be written\nkestrun: " + cause + "\n"));
            EXPECT_EQ(kit::tree_state(dir_), before) << "a file was changed";
        }
        std::error_code ec;
        fs::permissions(dir_ / "kept", fs::perms::owner_all, ec);
        TearDown();
    }
}

}  // namespace
