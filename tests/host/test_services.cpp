// Host services: the fatal exit, the DOS program's exit, game-folder lookups and files written
// whole (aside, flushed to the disk, renamed).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/host.h"
#include "kit/file_sync.h"
#include "kit/kit.h"

namespace {

namespace fs = std::filesystem;

TEST(HostFatalDeathTest, PrintsTheMessageAndExitsWithThree) {
    EXPECT_FATAL(kn::host_fatal("%s: %d", "routine", 42), "routine: 42\n");
    // Outside text goes through "%s": a percent sign in it is printed as it stands.
    EXPECT_FATAL(kn::host_fatal("%s", "100%s done"), "100%s done\n");
}

TEST(HostFatalDeathTest, LongMessagesAreCutAt511Characters) {
    const std::string long_text(600, 'x');
    EXPECT_FATAL(kn::host_fatal("%s", long_text.c_str()), "x{511}\n$");
}

TEST(HostExitDeathTest, EndsWithTheGivenCode) {
    EXPECT_HOST_EXIT(kn::host_exit(0), 0);
    EXPECT_HOST_EXIT(kn::host_exit(7), 7);
}

// The error box shows the detail under the text, or alone in place of an empty text; standard
// error gets the text's line (empty or not) and then the detail's. Headless, the box's text is
// what it would have shown; the child writes it after "[box]".
TEST(ErrorBoxTextDeathTest, TheBoxShowsTheDetailUnderTheText) {
    struct Case {
        const char* text;
        const char* detail;
        const char* box;
        const char* err;
    };
    const Case cases[] = {
        {"A game file could not be loaded", "kestrun: cannot open /g/ARC: not found",
         "A game file could not be loaded\nkestrun: cannot open /g/ARC: not found",
         "A game file could not be loaded\nkestrun: cannot open /g/ARC: not found\n"},
        {"", "kestrun: cannot open /g/ARC: not found", "kestrun: cannot open /g/ARC: not found",
         "\nkestrun: cannot open /g/ARC: not found\n"},
        {"KN.EXE: not found", nullptr, "KN.EXE: not found", "KN.EXE: not found\n"},
        {"", nullptr, "", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EXIT(
            {
                kn::host_error_box(c.text, 2, c.detail);
                std::fprintf(stderr, "[box]%s", kn::host_error_box_text());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), kit::stderr_is(std::string(c.err) + "[box]" + c.box));
    }
}

class GamePath : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("gamepath");
        kit::write_text(dir_ / "TITLE.PIC", "x");
        kit::write_text(dir_ / "Music.Dat", "y");
        fs::create_directories(dir_ / "SAVES");
        kn::host_set_game_dir(dir_.string().c_str());
    }
    void TearDown() override { kn::host_set_game_dir(nullptr); }

    std::string lookup(const char* name, bool create) {
        char* p = kn::host_game_path(name, create);
        std::string out = p ? p : "<null>";
        kn::host_free(p);
        return out;
    }
    fs::path dir_;
};

TEST_F(GamePath, FindsFilesWithoutRegardToCase) {
    const std::string d = dir_.string();
    const struct {
        const char* name;
        bool create;
        std::string expected;
    } cases[] = {
        {"TITLE.PIC", false, d + "/TITLE.PIC"},
        {"title.pic", false, d + "/TITLE.PIC"},
        {"MUSIC.DAT", false, d + "/Music.Dat"},
        {"missing.dat", false, "<null>"},
        {"new.dat", true, d + "/new.dat"},
        {"saves", false, "<null>"},          // folders are never files
        {"SAVES", true, "<null>"},
        {"Saves", true, "<null>"},           // nor made beside a folder of the name
        {"../TITLE.PIC", false, "<null>"},   // nothing outside the folder
        {"..", true, "<null>"},
        {"/etc/passwd", false, "<null>"},
        {"SAVES\\X", true, "<null>"},
        {"C:KN.EXE", true, "<null>"},
        {"", true, "<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup(c.name, c.create), c.expected);
    }
}

// ---- Files written whole.

class WriteAside : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("aside");
        target_ = dir_ / "file.dat";
        temp_ = dir_ / "file.new";
        source_ = dir_ / "source.dat";
        // More than one buffer of the copy, in a pattern that shows a byte out of place.
        for (uint32_t i = 0; i < 40000; ++i) pattern_.push_back(static_cast<uint8_t>(i * 7 + (i >> 8)));
        kit::write_file(source_, pattern_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_, target_, temp_, source_;
    kit::Bytes pattern_;
    const kit::Bytes old_{'o', 'l', 'd'};
};

// Every way of writing a file whole: the flush finds the temporary file whole while the name still
// holds the earlier file, and only then does the file take the name, and after that its folder is
// flushed; a flush the disk refuses leaves the earlier file and no temporary one.
TEST_F(WriteAside, TheFileIsOnTheDiskWholeBeforeItTakesTheName) {
    struct Case {
        const char* what;
        std::function<bool()> write;
        kit::Bytes want;
        fs::path temp;
    };
    const Case cases[] = {
        {"pieces end to end",
         [this] {
             const kn::FilePiece pieces[] = {{"ab", 2}, {"", 0}, {"cdef", 4}};
             return kn::host_write_file_aside(target_.c_str(), temp_.c_str(), pieces, 3);
         },
         {'a', 'b', 'c', 'd', 'e', 'f'}, temp_},
        {"one block, beside the name with .tmp", [this] { return kn::host_write_file(target_.c_str(), "xyz", 3); },
         {'x', 'y', 'z'}, target_.string() + ".tmp"},
        {"a copy", [this] { return kn::host_copy_file(source_.c_str(), target_.c_str(), temp_.c_str()); }, pattern_,
         temp_},
    };
    for (const Case& c : cases) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (refused ? ", flush refused" : ""));
            kit::write_file(target_, old_);
            const fs::path& temp = c.temp;
            const kit::FlushWatch watch({target_}, refused ? 1 : 0);
            EXPECT_EQ(c.write(), !refused);
            ASSERT_EQ(watch.seen().size(), 1u);
            EXPECT_EQ(watch.seen()[0].file, temp);
            EXPECT_EQ(watch.seen()[0].bytes, c.want);
            EXPECT_EQ(watch.seen()[0].watched[0], old_);
            EXPECT_EQ(kit::file_state(target_), refused ? old_ : c.want);
            EXPECT_FALSE(fs::exists(temp));
            if (refused) {
                EXPECT_TRUE(watch.folders().empty());
                continue;
            }
            ASSERT_EQ(watch.folders().size(), 1u);
            const kit::FolderFlushSeen& folder = watch.folders()[0];
            EXPECT_EQ(folder.folder, dir_);
            EXPECT_EQ(folder.after_flushes, 1u);
            EXPECT_EQ(folder.watched[0], c.want);  // the file had its name by then
        }
    }
}

// A folder flush that fails comes after the file took its name: the write still counts as done,
// for the new file is what the name holds. A bare name is flushed in the working folder.
TEST_F(WriteAside, AFailedFolderFlushLeavesTheNewFileInPlaceAndTheWriteDone) {
    const kn::FilePiece piece{"new", 3};
    kit::write_file(target_, old_);
    {
        const kit::FlushWatch watch({}, 0, true);
        EXPECT_TRUE(kn::host_write_file_aside(target_.c_str(), temp_.c_str(), &piece, 1));
        EXPECT_EQ(watch.folders().size(), 1u);
    }
    EXPECT_EQ(kit::file_state(target_), (kit::Bytes{'n', 'e', 'w'}));
    EXPECT_FALSE(fs::exists(temp_));

    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    fs::current_path(dir_, ec);
    ASSERT_FALSE(ec);
    {
        const kit::FlushWatch watch;
        EXPECT_TRUE(kn::host_write_file("bare.dat", "xyz", 3));
        EXPECT_EQ(watch.folders().size(), 1u);
        if (!watch.folders().empty()) {
            EXPECT_EQ(watch.folders()[0].folder, ".");
        }
    }
    fs::current_path(working, ec);
    EXPECT_EQ(kit::file_state(dir_ / "bare.dat"), (kit::Bytes{'x', 'y', 'z'}));
}

// A write that cannot begin (the temporary name taken by a folder, a copy of a missing file) or
// cannot take the name (a folder holds it) leaves everything as it was, and no temporary file;
// the failure names the file that failed, read or written.
TEST_F(WriteAside, AWriteThatCannotBeginOrEndLeavesEverythingAsItWas) {
    const kn::FilePiece piece{"new", 3};
    struct Case {
        const char* what;
        bool temp_folder;
        bool target_folder;
        bool copy_missing;
        std::string (*failure)(const fs::path& dir);  // the failure's words
    };
    for (const Case& c :
         {Case{"temporary name is a folder", true, false, false,
               [](const fs::path& dir) { return "cannot write " + (dir / "file.new").string() + ": it is a folder"; }},
          Case{"the name is a folder", false, true, false,
               [](const fs::path& dir) { return "cannot write " + (dir / "file.dat").string() + ": it is a folder"; }},
          Case{"copy of a missing file", false, false, true,
               [](const fs::path& dir) { return "cannot read " + (dir / "absent").string() + ": not found"; }}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.temp_folder) fs::create_directories(temp_);
        if (c.target_folder) {
            fs::create_directories(target_);
            kit::write_file(target_ / "inside", old_);
        } else {
            kit::write_file(target_, old_);
        }
        kn::FileFailure failure;
        const bool ok = c.copy_missing
                            ? kn::host_copy_file((dir_ / "absent").c_str(), target_.c_str(), temp_.c_str(), &failure)
                            : kn::host_write_file_aside(target_.c_str(), temp_.c_str(), &piece, 1, &failure);
        EXPECT_FALSE(ok);
        EXPECT_EQ(kn::host_failure_text(failure), c.failure(dir_));
        EXPECT_EQ(fs::is_directory(temp_), c.temp_folder);  // a folder found there stays
        if (!c.temp_folder) {
            EXPECT_FALSE(fs::exists(temp_));
        }
        if (c.target_folder) {
            EXPECT_EQ(kit::file_state(target_ / "inside"), old_);
        } else {
            EXPECT_EQ(kit::file_state(target_), old_);
        }
        TearDown();
    }
}

// Every way of writing a file whole keeps the files the player arranged, and names the file that
// failed with the reason.
TEST_F(WriteAside, TheFilesThePlayerArrangedAreKept) {
    kn::FileFailure failure;
    const auto said = [&] { return kn::host_failure_text(failure); };
    {
        SCOPED_TRACE("pieces");
        const kn::FilePiece pieces[] = {{"ab", 2}, {"cdef", 4}};
        kit::expect_written_whole(
            {target_, temp_, [&] { return kn::host_write_file_aside(target_.c_str(), temp_.c_str(), pieces, 2, &failure); },
             true, true, said});
    }
    {
        SCOPED_TRACE("one block, beside the name with .tmp");
        kit::expect_written_whole({target_, target_.string() + ".tmp",
                                   [&] { return kn::host_write_file(target_.c_str(), "xyz", 3, &failure); }, true,
                                   true, said});
    }
    SCOPED_TRACE("a copy");
    kit::expect_written_whole(
        {target_, temp_, [&] { return kn::host_copy_file(source_.c_str(), target_.c_str(), temp_.c_str(), &failure); },
         true, true, said});
    EXPECT_EQ(kit::file_state(target_), pattern_);
}

// The flush step of the next test: while the copy is on its way, a file of someone else's takes
// the name the copy is to take.
fs::path g_name_to_take;
bool take_the_name(std::FILE*) {
    kit::write_file(g_name_to_take, {'M', 'I', 'N', 'E'});
    return true;
}

// A copy that takes its name only when the name is free: a name taken before the copy fails it at
// once, and one taken while the copy is made fails it as it would take the name; either way the
// file at the name is kept, the failure is EEXIST on that name, and no temporary file is left.
TEST_F(WriteAside, ACopyThatTakesOnlyAFreeNameNeverReplacesOne) {
    const kit::Bytes mine{'M', 'I', 'N', 'E'};
    struct Case {
        const char* what;
        bool taken_before;
        bool taken_during;
    };
    for (const Case& c : {Case{"a free name", false, false}, Case{"a name taken before the copy", true, false},
                          Case{"a name taken during the copy", false, true}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.taken_before) kit::write_file(target_, mine);
        g_name_to_take = target_;
        if (c.taken_during) kn::host_set_file_sync(take_the_name);
        kn::FileFailure failure;
        errno = 0;
        const bool ok = kn::host_copy_file(source_.c_str(), target_.c_str(), temp_.c_str(), &failure,
                                           kn::NameTaking::OnlyWhenFree);
        const int error = errno;
        kn::host_set_file_sync(nullptr);
        const bool taken = c.taken_before || c.taken_during;
        EXPECT_EQ(ok, !taken);
        EXPECT_EQ(kit::file_state(target_), taken ? mine : pattern_);
        EXPECT_FALSE(fs::exists(temp_));
        if (taken) {
            EXPECT_EQ(error, EEXIST);
            EXPECT_EQ(failure.path, target_.string());
            EXPECT_EQ(failure.error, EEXIST);
            EXPECT_FALSE(failure.reading);
        }
        TearDown();
    }
}

// A copy whose source fails while it is read names the source, as a file read: here the source is
// a folder, which opens but gives no bytes.
TEST_F(WriteAside, ACopyWhoseSourceCannotBeReadNamesTheSource) {
    const fs::path folder = dir_ / "a-folder";
    fs::create_directories(folder);
    kit::write_file(target_, old_);
    kn::FileFailure failure;
    EXPECT_FALSE(kn::host_copy_file(folder.c_str(), target_.c_str(), temp_.c_str(), &failure));
    EXPECT_EQ(kn::host_failure_text(failure), "cannot read " + folder.string() + ": it is a folder");
    EXPECT_EQ(kit::file_state(target_), old_);
    EXPECT_FALSE(fs::exists(temp_));
}

// A disk that fills up half-way through a write: the write fails and leaves neither the file nor
// its temporary file. The child answers 1 when the write failed and left nothing, 2 when it
// succeeded, 3 when it left something.
TEST_F(WriteAside, AWriteCutShortByAFullDiskLeavesNothing) {
    const auto cut_short = [this](bool copy) {
        kit::limit_file_size(pattern_.size() / 3);
        const kn::FilePiece piece{pattern_.data(), pattern_.size()};
        const bool ok = copy ? kn::host_copy_file(source_.c_str(), target_.c_str(), temp_.c_str())
                             : kn::host_write_file_aside(target_.c_str(), temp_.c_str(), &piece, 1);
        std::exit(ok ? 2 : fs::exists(target_) || fs::exists(temp_) ? 3 : 1);
    };
    EXPECT_EXIT(cut_short(true), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(cut_short(false), ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_FALSE(fs::exists(temp_));
}

// The reason a failed write gives in errno is the failing step's, also when the clean-up after
// it fails in turn: here the flush is refused for a full disk and the temporary file is already
// gone, so that removing it fails with "no such file".
fs::path g_vanishing_temp;
bool refuse_flush_and_vanish(std::FILE*) {
    std::error_code ec;
    fs::remove(g_vanishing_temp, ec);
    errno = ENOSPC;
    return false;
}

TEST_F(WriteAside, AFailedWriteReportsTheFailingStepsReasonNotTheCleanUps) {
    const kn::FilePiece piece{"new", 3};
    struct Case {
        const char* what;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"pieces", [&] { return kn::host_write_file_aside(target_.c_str(), temp_.c_str(), &piece, 1); }},
        {"a copy", [this] { return kn::host_copy_file(source_.c_str(), target_.c_str(), temp_.c_str()); }},
    };
    g_vanishing_temp = temp_;
    kn::host_set_file_sync(refuse_flush_and_vanish);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::write_file(target_, old_);
        errno = 0;
        EXPECT_FALSE(c.write());
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(kit::file_state(target_), old_);
        EXPECT_FALSE(fs::exists(temp_));
    }
    kn::host_set_file_sync(nullptr);
}

}  // namespace
