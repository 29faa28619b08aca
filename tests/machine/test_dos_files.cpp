// DOS file handles on a temporary game folder: open, read, write, seek, size, close.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "kit/file_sync.h"
#include "kit/kit.h"
#include "machine/dos.h"

namespace {

namespace fs = std::filesystem;

kit::Bytes pattern(size_t n, uint8_t seed) {
    kit::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

kit::Bytes mem_bytes(uint32_t lin, size_t n) { return kit::Bytes(kn::mem + lin, kn::mem + lin + n); }

class DosFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("dosfiles");
        title_ = pattern(200, 1);
        data_ = pattern(70000, 3);
        kit::write_file(dir_ / "Title.Pic", title_);
        kit::write_file(dir_ / "data.BIN", data_);
        fs::create_directories(dir_ / "Saves");
        kn::host_set_game_dir(dir_.string().c_str());
        std::memset(kn::mem + BUF.lin(), 0, 0x1000);
    }
    void TearDown() override {
        kn::dos_close_all();
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static constexpr kn::FarPtr BUF{0x5000, 0x0010};
    fs::path dir_;
    kit::Bytes title_, data_;
};

TEST_F(DosFiles, OpensTheLastPartOfANameWithoutRegardToCase) {
    const char* names[] = {"TITLE.PIC", "title.pic", "C:\\KN\\DATA\\title.pic", "a:/x/y/Title.Pic",
                           "..\\TITLE.PIC", "c:TITLE.PIC"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const int16_t h = kn::dos_open_name(name, "rb", false);
        ASSERT_EQ(h, 5);
        EXPECT_EQ(kn::dos_read(BUF, 8, h), 8);
        EXPECT_EQ(mem_bytes(BUF.lin(), 8), kit::Bytes(title_.begin(), title_.begin() + 8));
        EXPECT_TRUE(kn::dos_close_handle(h));
    }
    // A name in the data segment opens the same way.
    kit::plant_ds_string(0x3000, "DATA.bin");
    const int16_t h = kn::dos_open_read(0x3000);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(kn::dos_file_size(h), 70000 & 0xFFFF);
}

TEST_F(DosFiles, FailedOpensGiveMinusOneAndCreateNothing) {
    const struct {
        const char* name;
        const char* mode;
        bool create;
    } cases[] = {
        {"missing.dat", "rb", false},
        {"missing.dat", "r+b", false},
        {"", "wb", true},
        {"C:", "wb", true},          // nothing after the drive
        {"C:\\GAME\\", "wb", true},  // nothing after the last folder
        {"Saves", "rb", false},      // a folder is never a file
        {"SAVES", "wb", true},
        {"c:\\kn\\saves", "w+b", true},
        {"..", "wb", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kn::dos_open_name(c.name, c.mode, c.create), -1);
    }
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.exists() ? 1 : 0;
    EXPECT_EQ(entries, 3);
    EXPECT_TRUE(fs::is_directory(dir_ / "Saves"));
    EXPECT_EQ(kn::dos_open_name(nullptr, "rb", false), -1);
}

TEST_F(DosFiles, FifteenHandlesFromFiveUp) {
    for (int16_t expected = 5; expected <= 19; ++expected) {
        EXPECT_EQ(kn::dos_open_name("title.pic", "rb", false), expected);
    }
    EXPECT_EQ(kn::dos_open_name("title.pic", "rb", false), -1);
    // A closed handle is the next one given out.
    kn::dos_close(9);
    EXPECT_FALSE(kn::dos_handle_open(9));
    EXPECT_EQ(kn::dos_open_name("data.bin", "rb", false), 9);
    kn::dos_close_all();
    for (int16_t h = 5; h <= 19; ++h) EXPECT_FALSE(kn::dos_handle_open(h)) << h;
    EXPECT_EQ(kn::dos_open_name("title.pic", "rb", false), 5);
}

TEST_F(DosFiles, ReadsAdvanceAndAnswerSixForHandlesNotOpen) {
    const int16_t h = kn::dos_open_name("title.pic", "rb", false);
    ASSERT_EQ(h, 5);
    EXPECT_EQ(kn::dos_read(BUF, 150, h), 150);
    bool ok = false;
    EXPECT_EQ(kn::dos_read_handle(h, BUF.plus(150), 100, &ok), 50);  // short at the end
    EXPECT_TRUE(ok);
    EXPECT_EQ(mem_bytes(BUF.lin(), 200), title_);
    EXPECT_EQ(kn::dos_read_handle(h, BUF, 10, &ok), 0);
    EXPECT_TRUE(ok);

    // Handles 0-4 are DOS's own, others are not open: the answer is 6 and nothing moves.
    std::memset(kn::mem + BUF.lin(), 0xAB, 16);
    for (int16_t bad : {int16_t{4}, int16_t{0}, int16_t{-1}, int16_t{6}, int16_t{19}, int16_t{20}}) {
        SCOPED_TRACE(bad);
        ok = true;
        EXPECT_EQ(kn::dos_read(BUF, 16, bad), 6);
        EXPECT_EQ(kn::dos_read_handle(bad, BUF, 16, &ok), 6);
        EXPECT_FALSE(ok);
        EXPECT_EQ(kn::dos_write_handle(bad, BUF, 16, &ok), 6);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(mem_bytes(BUF.lin(), 16), kit::Bytes(16, 0xAB));
}

TEST_F(DosFiles, ReadsStopAtTheEndOfMemory) {
    const int16_t h = kn::dos_open_name("data.bin", "rb", false);
    // FFFF:FFF0 is linear 10FFE0h, 32 bytes below the end of the emulated memory.
    EXPECT_EQ(kn::dos_read(kn::FarPtr(0xFFFF, 0xFFF0), 200, h), 0x20);
    EXPECT_EQ(mem_bytes(0x10FFE0, 0x20), kit::Bytes(data_.begin(), data_.begin() + 0x20));
    EXPECT_EQ(kn::dos_tell(h), 0x20);
}

TEST_F(DosFiles, WritesSeeksAndTells) {
    const kit::Bytes five = {10, 20, 30, 40, 50};
    std::memcpy(kn::mem + BUF.lin(), five.data(), five.size());
    const int16_t h = kn::dos_open_name("NEW.DAT", "w+b", true);
    ASSERT_EQ(h, 5);
    bool ok = false;
    EXPECT_EQ(kn::dos_write_handle(h, BUF, 5, &ok), 5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(kit::read_file(dir_ / "NEW.DAT"), five);  // flushed at once

    EXPECT_EQ(kn::dos_seek(h, 1, 0), 1);
    EXPECT_EQ(kn::dos_read(BUF.plus(0x100), 2, h), 2);
    EXPECT_EQ(mem_bytes(BUF.lin() + 0x100, 2), (kit::Bytes{20, 30}));
    // Writing straight after reading goes on at the position the read left.
    kn::mem[BUF.lin() + 0x200] = 99;
    EXPECT_EQ(kn::dos_write_handle(h, BUF.plus(0x200), 1, nullptr), 1);
    EXPECT_EQ(kit::read_file(dir_ / "NEW.DAT"), (kit::Bytes{10, 20, 30, 99, 50}));

    EXPECT_EQ(kn::dos_lseek(h, -2, 2), 3);
    EXPECT_EQ(kn::dos_tell(h), 3);
    EXPECT_EQ(kn::dos_lseek(h, 1, 1), 4);
    EXPECT_EQ(kn::dos_lseek(h, 0, 0), 0);
    EXPECT_EQ(kn::dos_lseek(h, 0, 3), -1);
    EXPECT_EQ(kn::dos_lseek(h, -1, 0), -1);
    EXPECT_EQ(kn::dos_lseek(7, 0, 0), -1);
    EXPECT_EQ(kn::dos_tell(7), -1);
    EXPECT_EQ(kn::dos_seek(7, 0, 0), 0);

    // The seek's high word counts 65,536 bytes.
    const int16_t d = kn::dos_open_name("data.bin", "rb", false);
    EXPECT_EQ(kn::dos_seek(d, 0x0010, 0x0001), 1);
    EXPECT_EQ(kn::dos_read(BUF, 1, d), 1);
    EXPECT_EQ(kn::mem[BUF.lin()], data_[0x10010]);
}

TEST_F(DosFiles, SizeIsTheLowWordAndRewinds) {
    const int16_t d = kn::dos_open_name("DATA.BIN", "rb", false);
    const int16_t t = kn::dos_open_name("TITLE.PIC", "rb", false);
    kn::dos_read(BUF, 100, d);
    EXPECT_EQ(kn::dos_file_size(d), 70000 - 65536);
    EXPECT_EQ(kn::dos_tell(d), 0);
    EXPECT_EQ(kn::dos_file_size(t), 200);
    EXPECT_EQ(kn::dos_file_size(4), 0xFFFF);
    EXPECT_EQ(kn::dos_file_size(12), 0xFFFF);
}

TEST_F(DosFiles, CloseReportsWhetherAFileWasOpen) {
    const int16_t h = kn::dos_open_name("title.pic", "rb", false);
    EXPECT_TRUE(kn::dos_close_handle(h));
    EXPECT_FALSE(kn::dos_close_handle(h));
    EXPECT_FALSE(kn::dos_close_handle(3));
    EXPECT_FALSE(kn::dos_close_handle(-1));
    kn::dos_close(200);
    EXPECT_EQ(kn::dos_read(BUF, 1, h), 6);
}

// Renames inside the game folder: the names' drives and folders dropped, the source found
// without regard to case, an existing target replaced in one step; a missing source or a folder
// as either name changes nothing.
TEST_F(DosFiles, RenameAndRemoveStayInTheGameFolder) {
    kit::write_file(dir_ / "NEW.TMP", {1, 2, 3});
    kit::write_file(dir_ / "OLD.DAT", {9});
    EXPECT_TRUE(kn::dos_rename("C:\\GAME\\new.tmp", "OLD.DAT"));
    EXPECT_EQ(kit::read_file(dir_ / "OLD.DAT"), (kit::Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir_ / "NEW.TMP"));
    EXPECT_FALSE(kn::dos_rename("NEW.TMP", "OLD.DAT"));
    EXPECT_FALSE(kn::dos_rename("OLD.DAT", "SAVES"));
    EXPECT_FALSE(kn::dos_rename("Saves", "X.DAT"));
    EXPECT_EQ(kit::read_file(dir_ / "OLD.DAT"), (kit::Bytes{1, 2, 3}));
    // Folders in front of the target are dropped as well: it lands in the game folder.
    EXPECT_TRUE(kn::dos_rename("OLD.DAT", "../OUT.DAT"));
    EXPECT_EQ(kit::read_file(dir_ / "OUT.DAT"), (kit::Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "OUT.DAT"));
    EXPECT_TRUE(kn::dos_remove("out.dat"));
    EXPECT_FALSE(fs::exists(dir_ / "OUT.DAT"));
    EXPECT_FALSE(kn::dos_remove("OUT.DAT"));
}

// What failed since the last open began, as the fatal exits report it: the file and the host's
// reason; an open starts afresh.
TEST_F(DosFiles, AFailureIsToldWithTheFileAndTheHostsReason) {
    const std::string dir = dir_.string();
    fs::create_symlink("/dev/null", dir_ / "NULL.DAT");
    const struct {
        const char* what;
        bool (*act)();
        std::string failure;
    } steps[] = {
        {"a missing file", [] { return kn::dos_open_name("C:\\KN\\missing.dat", "rb", false) < 0; },
         "cannot open " + dir + "/missing.dat: not found"},
        {"an open that works", [] { return kn::dos_open_name("title.pic", "rb", false) == 5; }, ""},
        {"a folder to read", [] { return kn::dos_open_name("Saves", "rb", false) < 0; },
         "cannot open " + dir + "/Saves: it is a folder"},
        {"a folder to write", [] { return kn::dos_open_name("saves", "w+b", true) < 0; },
         "cannot open for writing " + dir + "/saves: it is a folder"},
        {"no name", [] { return kn::dos_open_name("C:", "wb", true) < 0; }, "cannot open for writing \"C:\": not a file name"},
        {"a rename of a missing file", [] { return !kn::dos_rename("NOPE.DAT", "X.DAT"); },
         "cannot rename " + dir + "/NOPE.DAT to X.DAT: not found"},
        {"a device to write", [] { return kn::dos_open_name("null.dat", "wb", true) < 0; },
         "cannot open for writing " + dir + "/NULL.DAT: not a regular file"},
        {"every handle taken",
         [] {
             while (kn::dos_open_name("title.pic", "rb", false) > 0) {}
             return true;
         },
         "cannot open title.pic: all 15 DOS file handles are open"},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(step.act()) << step.what;
        EXPECT_EQ(kn::dos_file_failure(), step.failure) << step.what;
    }
}

// A pipe or a device at a game file's name (or where its link leads) is never opened: the open
// does not wait on it and fails as for a file that is not there, the failure naming the file
// found (the name in another letter case) and what it is.
TEST_F(DosFiles, APipeOrADeviceIsNotOpened) {
    kit::expect_pipe_not_read(
        dir_ / "ARC", [] { return kn::dos_open_name("C:\\KN\\arc", "rb", false) >= 0; },
        [] { return kn::dos_file_failure(); });
}

// A write that a full disk cuts short: the count is what reached the file, and the failure names
// the file and the host's reason. The disk's room is a limit on the size of a file, in a death
// test's child (with room for the child's words on its standard error, a file too).
class DosFilesDeathTest : public DosFiles {};

TEST_F(DosFilesDeathTest, AWriteCutShortByAFullDiskNamesTheFile) {
    const auto write = [] {
        kit::limit_file_size(4096);
        const int16_t h = kn::dos_open_name("NEW.DAT", "wb", true);
        const uint16_t put = kn::dos_write_handle(h, BUF, 6000, nullptr);
        std::fprintf(stderr, "%u %s\n", unsigned{put}, kn::dos_file_failure().c_str());
        std::_Exit(0);
    };
    EXPECT_EXIT(write(), ::testing::ExitedWithCode(0),
                kit::stderr_is("4096 cannot write " + dir_.string() + "/NEW.DAT: file too large\n"));
    EXPECT_EQ(kit::read_file(dir_ / "NEW.DAT").size(), 4096u);
}

}  // namespace
