// Host services: the fatal exit, the DOS program's exit, game-folder lookups and files written
// whole (aside, flushed to the disk, renamed).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "kit/child.h"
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

// The game folder holds files in either letter case, a folder, a pipe and a link to a device; a
// second folder holds every name in lower case, and is looked in where it cannot be listed but
// may be searched (0711 binds the others so, 0311 its owner too).
class GamePath : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("gamepath");
        kit::write_text(dir_ / "TITLE.PIC", "x");
        kit::write_text(dir_ / "Music.Dat", "y");
        fs::create_directories(dir_ / "SAVES");
        ASSERT_EQ(::mkfifo((dir_ / "ARC").c_str(), 0666), 0);
        fs::create_symlink("/dev/zero", dir_ / "Zero.Dat");
        lower_ = kit::temp_dir("gamepath-lower");
        kit::write_text(lower_ / "title.pic", "x");
        kit::write_text(lower_ / "knroster.dat", "z");
        kit::write_text(lower_ / "Music.Dat", "y");
        fs::create_directories(lower_ / "saves");
        ASSERT_EQ(::mkfifo((lower_ / "arc").c_str(), 0666), 0);
        kn::host_set_game_dir(dir_.string().c_str());
    }
    void TearDown() override {
        kn::host_set_game_dir(nullptr);
        std::error_code ec;
        fs::permissions(lower_, fs::perms::owner_all, ec);
    }

    static std::string lookup(const char* name, bool create) {
        char* p = kn::host_game_path(name, create);
        std::string out = p ? p : "<null>";
        kn::host_free(p);
        return out;
    }
    fs::path dir_, lower_;
};

TEST_F(GamePath, FindsFilesWithoutRegardToCase) {
    const std::string d = dir_.string();
    const std::string l = lower_.string();
    const struct {
        const char* name;
        bool create;
        std::string expected;
        fs::perms unlisted = fs::perms::none;  // none: the listed folder; else the lower-case one at this mode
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
        // What is not a regular file is given all the same, for the open to say what it is.
        {"ARC", false, d + "/ARC"},
        {"arc", true, d + "/ARC"},
        {"ZERO.DAT", false, d + "/Zero.Dat"},
        // A folder that cannot be listed: the name as given, in upper case, in lower case.
        {"TITLE.PIC", false, l + "/title.pic", fs::perms(0711)},
        {"Title.Pic", false, l + "/title.pic", fs::perms(0311)},
        {"KNROSTER.DAT", true, l + "/knroster.dat", fs::perms(0311)},
        {"ARC", false, l + "/arc", fs::perms(0311)},
        {"MUSIC.DAT", false, "<null>", fs::perms(0311)},  // a spelling not tried
        {"new.dat", true, l + "/new.dat", fs::perms(0311)},
        {"SAVES", false, "<null>", fs::perms(0311)},
        {"SAVES", true, "<null>", fs::perms(0311)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.create ? ", create" : ""));
        if (c.unlisted == fs::perms::none) {
            EXPECT_EQ(lookup(c.name, c.create), c.expected);
            continue;
        }
        // As a user the folder's permissions bind.
        fs::permissions(lower_, c.unlisted);
        const auto look = [&] {
            if (!kit::leave_superuser()) std::_Exit(99);
            kn::host_set_game_dir(lower_.string().c_str());
            std::fprintf(stderr, "%s\n", lookup(c.name, c.create).c_str());
            std::_Exit(0);
        };
        EXPECT_EXIT(look(), ::testing::ExitedWithCode(0), kit::stderr_is(c.expected + "\n"));
        fs::permissions(lower_, fs::perms::owner_all);
    }
}

// ---- Files written whole.

class WriteAside : public ::testing::Test {
protected:
    void SetUp() override {
        kn::host_set_unnamed_temp_files(true);
        dir_ = kit::temp_dir("aside");
        target_ = dir_ / "file.dat";
        temp_ = dir_ / "file.new";
        source_ = dir_ / "source.dat";
        // More than one buffer of the copy, in a pattern that shows a byte out of place.
        pattern_.clear();
        for (uint32_t i = 0; i < 40000; ++i) pattern_.push_back(static_cast<uint8_t>(i * 7 + (i >> 8)));
        kit::write_file(source_, pattern_);
    }
    void TearDown() override {
        kn::host_set_unnamed_temp_files(true);
        kn::host_set_free_name_steps(nullptr, nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::vector<fs::path> temps() const { return kit::temp_files_of(temp_); }
    fs::path dir_, target_, temp_, source_;
    kit::Bytes pattern_;
    const kit::Bytes old_{'o', 'l', 'd'};
};

// Whether the temporary file is made without a name (Linux) or under a name of its own from the
// start (a file system without unnamed files): every case of a test runs both ways.
const bool UNNAMED_AND_NAMED[] = {true, false};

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
    for (const bool unnamed : UNNAMED_AND_NAMED) {
        kn::host_set_unnamed_temp_files(unnamed);
        for (const Case& c : cases) {
            for (const bool refused : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (refused ? ", flush refused" : "") + (unnamed ? "" : ", named"));
                kit::write_file(target_, old_);
                const kit::FlushWatch watch({target_}, refused ? 1 : 0);
                EXPECT_EQ(c.write(), !refused);
                ASSERT_EQ(watch.seen().size(), 1u);
                EXPECT_TRUE(watch.seen()[0].aside_of(c.temp)) << watch.seen()[0].file;
                EXPECT_EQ(watch.seen()[0].named, !unnamed);
                EXPECT_EQ(watch.seen()[0].bytes, c.want);
                EXPECT_EQ(watch.seen()[0].watched[0], old_);
                EXPECT_EQ(kit::file_state(target_), refused ? old_ : c.want);
                EXPECT_EQ(kit::temp_files_of(c.temp), std::vector<fs::path>{});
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
    EXPECT_EQ(temps(), std::vector<fs::path>{});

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

// A write that cannot begin (its folder missing, a copy of a missing file) or cannot take the
// name (a folder holds it) leaves everything as it was, and no temporary file; the failure names
// what failed as the player knows it (the file, the folder, the file read), never a temporary
// file.
TEST_F(WriteAside, AWriteThatCannotBeginOrEndLeavesEverythingAsItWas) {
    const kn::FilePiece piece{"new", 3};
    struct Case {
        const char* what;
        bool target_folder;
        bool missing_folder;
        bool copy_missing;
        std::string (*failure)(const fs::path& dir);  // the failure's words
    };
    for (const Case& c :
         {Case{"the name is a folder", true, false, false,
               [](const fs::path& dir) { return "cannot write " + (dir / "file.dat").string() + ": it is a folder"; }},
          Case{"its folder is missing", false, true, false,
               [](const fs::path& dir) { return "cannot write in the folder " + (dir / "absent").string() + ": not found"; }},
          Case{"copy of a missing file", false, false, true,
               [](const fs::path& dir) { return "cannot read " + (dir / "absent").string() + ": not found"; }}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.target_folder) {
            fs::create_directories(target_);
            kit::write_file(target_ / "inside", old_);
        } else {
            kit::write_file(target_, old_);
        }
        const fs::path target = c.missing_folder ? dir_ / "absent" / "file.dat" : target_;
        kn::FileFailure failure;
        const bool ok = c.copy_missing
                            ? kn::host_copy_file((dir_ / "absent").c_str(), target.c_str(), temp_.c_str(), &failure)
                            : kn::host_write_file_aside(target.c_str(), temp_.c_str(), &piece, 1, &failure);
        EXPECT_FALSE(ok);
        EXPECT_EQ(kn::host_failure_text(failure), c.failure(dir_));
        EXPECT_EQ(temps(), std::vector<fs::path>{});
        EXPECT_FALSE(fs::exists(dir_ / "absent"));
        if (c.target_folder) {
            EXPECT_EQ(kit::file_state(target_ / "inside"), old_);
        } else {
            EXPECT_EQ(kit::file_state(target_), old_);
        }
        TearDown();
    }
}

// Every way of writing a file whole keeps the files the player arranged, and names what failed
// with the reason; the check before a write finds every failure that comes before the writing,
// with the same words, and changes nothing. Both with the temporary file made without a name and
// with one named from the start.
TEST_F(WriteAside, TheFilesThePlayerArrangedAreKept) {
    kn::FileFailure failure;
    const auto said = [&] { return kn::host_failure_text(failure); };
    for (const bool unnamed : UNNAMED_AND_NAMED) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        kn::host_set_unnamed_temp_files(unnamed);
        {
            SCOPED_TRACE("pieces");
            const kn::FilePiece pieces[] = {{"ab", 2}, {"cdef", 4}};
            kit::WholeWrite w{target_, temp_, [&] {
                                  return kn::host_write_file_aside(target_.c_str(), temp_.c_str(), pieces, 2, &failure);
                              },
                              true, true, said};
            w.check = [&] { return kn::host_write_check(target_.c_str(), temp_.c_str(), &failure); };
            kit::expect_written_whole(w);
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
}

// Two programs writing the same file at once, many times over: every write of each is done (none
// removes the other's temporary file or takes it for its own), the file ends as one of them wrote
// it, whole, and no temporary file is left. Each writer's flush waits for nothing, so that the
// writes overlap often.
TEST_F(WriteAside, TwoWritersOfOneFileEachWriteWhole) {
    constexpr int ROUNDS = 300;
    const kit::Bytes a(48 * 1024, 'A');
    const kit::Bytes b(32 * 1024, 'B');
    for (const bool unnamed : UNNAMED_AND_NAMED) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        kn::host_set_unnamed_temp_files(unnamed);
        kit::write_file(target_, old_);
        pid_t writers[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            writers[i] = ::fork();
            ASSERT_GE(writers[i], 0);
            if (writers[i] != 0) continue;
            kn::host_set_file_sync([](std::FILE*) { return true; });
            const kit::Bytes& mine = i == 0 ? a : b;
            const kn::FilePiece piece{mine.data(), mine.size()};
            int failed = 0;
            for (int round = 0; round < ROUNDS; ++round) {
                kn::FileFailure failure;
                if (!kn::host_write_file_aside(target_.c_str(), temp_.c_str(), &piece, 1, &failure)) {
                    if (failed++ == 0) std::fprintf(stderr, "%s\n", kn::host_failure_text(failure).c_str());
                }
            }
            std::_Exit(failed == 0 ? 0 : 1);
        }
        for (const pid_t writer : writers) {
            int status = -1;
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
        }
        const std::optional<kit::Bytes> now = kit::file_state(target_);
        EXPECT_TRUE(now == a || now == b) << "the file is not one writer's whole";
        EXPECT_EQ(temps(), std::vector<fs::path>{});
    }
}

// The flush step of the next test: the writer stops in its flush, its temporary file made, until
// the test lets it go on (a byte on a pipe), or is killed there.
int g_flush_gate = -1;
bool wait_at_the_flush(std::FILE*) {
    char go = 0;
    return ::read(g_flush_gate, &go, 1) == 1 && go == 'y';
}

// Writers of the next test, each in a process of its own that stops in its flush until its gate
// (a pipe) lets it go on; killed and reaped at the end of the scope if still there.
class GatedWriters {
public:
    ~GatedWriters() {
        for (size_t i = 0; i < writers_.size(); ++i) kill(i);
    }
    // Starts a writer of `bytes` to `target` through `temp`; its index.
    size_t start(const fs::path& target, const fs::path& temp, const std::string& bytes) {
        int gate[2];
        if (::pipe(gate) != 0) return SIZE_MAX;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(gate[0]);
            ::close(gate[1]);
            return SIZE_MAX;
        }
        if (pid == 0) {
            for (const Writer& w : writers_) {
                if (w.gate >= 0) ::close(w.gate);
            }
            ::close(gate[1]);
            g_flush_gate = gate[0];
            kn::host_set_file_sync(wait_at_the_flush);
            const kn::FilePiece piece{bytes.data(), bytes.size()};
            std::_Exit(kn::host_write_file_aside(target.c_str(), temp.c_str(), &piece, 1) ? 0 : 1);
        }
        ::close(gate[0]);
        writers_.push_back({pid, gate[1]});
        return writers_.size() - 1;
    }
    // Kills the writer, if it is still there (a writer let go or killed before is not: its id
    // is no longer one to signal).
    void kill(size_t i) {
        const pid_t pid = writers_[i].pid;
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        forget(i);
    }
    // Lets the writer go on; true when its write was done.
    bool let_go(size_t i) {
        const pid_t pid = writers_[i].pid;
        int status = 0;
        const bool done = pid > 0 && ::write(writers_[i].gate, "y", 1) == 1 && ::waitpid(pid, &status, 0) == pid &&
                          WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done) writers_[i].pid = 0;
        kill(i);
        return done;
    }

private:
    struct Writer {
        pid_t pid;
        int gate;
    };
    void forget(size_t i) {
        if (writers_[i].gate >= 0) ::close(writers_[i].gate);
        writers_[i] = {0, -1};
    }
    std::vector<Writer> writers_;
};

// A writer killed in the middle of its write leaves no temporary file where the file is made
// without a name, and one under a name of its own otherwise, which the next write removes; a
// writer still at work (stopped in its flush) keeps its temporary file through another write,
// and its own write is done when it goes on.
TEST_F(WriteAside, AKilledWritersTemporaryFileGoesAndALiveWritersStays) {
    for (const bool unnamed : UNNAMED_AND_NAMED) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        kn::host_set_unnamed_temp_files(unnamed);
        kit::write_file(target_, old_);
        GatedWriters writers;
        const size_t killed = writers.start(target_, temp_, "killed");
        ASSERT_NE(killed, SIZE_MAX);
        // Stopped in its flush (named: its file shows).
        ASSERT_TRUE(kit::wait_until([&] { return temps().size() == (unnamed ? 0u : 1u); }, 5000));
        writers.kill(killed);
        const std::vector<fs::path> left = temps();
        ASSERT_EQ(left.size(), unnamed ? 0u : 1u);

        const size_t live = writers.start(target_, temp_, "theirs");
        ASSERT_NE(live, SIZE_MAX);
        // The live writer removed the killed one's file as it began, and stopped in its flush.
        ASSERT_TRUE(kit::wait_until(
            [&] {
                const std::vector<fs::path> now = temps();
                return unnamed ? true : now.size() == 1u && now[0] != left[0];
            },
            5000));
        const std::vector<fs::path> live_files = temps();
        const kn::FilePiece piece{"mine", 4};
        EXPECT_TRUE(kn::host_write_file_aside(target_.c_str(), temp_.c_str(), &piece, 1));
        EXPECT_EQ(kit::file_state(target_), (kit::Bytes{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(temps(), live_files) << "the live writer's file went";
        EXPECT_TRUE(writers.let_go(live)) << "the live writer's write failed";
        EXPECT_EQ(kit::file_state(target_), (kit::Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
        EXPECT_EQ(temps(), std::vector<fs::path>{});
    }
}

// A link in a sticky folder that every user may write is followed as the system follows it
// (whether or not the system's own protection is on): when it is the user's or the folder
// owner's, not when another user put it there; then nothing is written or replaced. Written by
// nobody in a folder of the superuser's: only the superuser can make the three links.
TEST_F(WriteAside, ALinkInASharedFolderIsFollowedOnlyWhenTheUserOrTheFolderOwnerMadeIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make links of other users";
    const kit::Bytes kept{'k', 'e', 'p', 't'};
    struct Case {
        const char* what;
        unsigned owner;
        bool followed;
    };
    for (const Case& c : {Case{"the user's", kit::NOBODY_ID, true}, Case{"the folder owner's", 0, true},
                          Case{"another user's", 1, false}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        const fs::path file = dir_ / "the-players";
        kit::write_file(file, kept);
        ASSERT_EQ(::lchown(file.c_str(), kit::NOBODY_ID, kit::NOBODY_ID), 0);
        fs::create_symlink(file, target_);
        ASSERT_EQ(::lchown(target_.c_str(), c.owner, c.owner), 0);
        const kit::OpenToAll open(dir_);
        fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
        const std::string words = "cannot write " + target_.string() + ": another user's link (not followed)";
        const auto write_as_nobody = [&] {
            if (!kit::leave_superuser()) std::_Exit(99);
            kn::FileFailure failure;
            const kn::FilePiece piece{"new", 3};
            const bool checked = kn::host_write_check(target_.c_str(), temp_.c_str(), &failure);
            std::fprintf(stderr, "%s\n", kn::host_failure_text(failure).c_str());
            const bool written = kn::host_write_file_aside(target_.c_str(), temp_.c_str(), &piece, 1, &failure);
            std::fprintf(stderr, "%s\n", kn::host_failure_text(failure).c_str());
            std::_Exit(checked == written ? (written ? 1 : 2) : 3);
        };
        EXPECT_EXIT(write_as_nobody(), ::testing::ExitedWithCode(c.followed ? 1 : 2),
                    kit::stderr_holds(c.followed ? "" : words + "\n" + words));
        EXPECT_EQ(kit::file_state(file), c.followed ? (kit::Bytes{'n', 'e', 'w'}) : kept);
        EXPECT_EQ(fs::read_symlink(target_), file);
        EXPECT_EQ(temps(), std::vector<fs::path>{});
        TearDown();
    }
}

// Removing a file removes what a write would replace: a plain file, or the file a link leads to
// (the link stays, so that the next write goes through it); a link the write would not follow, a
// link to what is not a regular file and a folder remove nothing.
TEST_F(WriteAside, ARemovedFileKeepsItsLink) {
    const kit::Bytes kept{'k', 'e', 'p', 't'};
    const bool superuser = ::geteuid() == 0;
    struct Case {
        const char* what;
        void (*arrange)(const fs::path& dir, const fs::path& at);  // at: the name removed
        bool removed;        // the result
        const char* gone;    // what no longer exists (relative to the folder), or null
        const char* stays;   // what still stands there, or null
        bool superuser;      // only the superuser can arrange it
    };
    const Case cases[] = {
        {"nothing there", [](const fs::path&, const fs::path&) {}, true, nullptr, nullptr, false},
        {"a plain file", [](const fs::path&, const fs::path& at) { kit::write_file(at, {1}); }, true, "file.dat", nullptr,
         false},
        {"a link to a file",
         [](const fs::path& dir, const fs::path& at) {
             kit::write_file(dir / "elsewhere", {1});
             fs::create_symlink("elsewhere", at);
         },
         true, "elsewhere", "file.dat", false},
        {"a dangling link", [](const fs::path&, const fs::path& at) { fs::create_symlink("elsewhere", at); }, true,
         nullptr, "file.dat", false},
        {"a link to a pipe",
         [](const fs::path& dir, const fs::path& at) {
             ::mkfifo((dir / "pipe").c_str(), 0666);
             fs::create_symlink("pipe", at);
         },
         false, nullptr, "pipe", false},
        {"a folder", [](const fs::path&, const fs::path& at) { fs::create_directories(at / "inside"); }, false, nullptr,
         "file.dat/inside", false},
        {"a link of another user in a shared folder",
         [](const fs::path& dir, const fs::path& at) {
             kit::write_file(dir / "elsewhere", {1});
             fs::create_symlink("elsewhere", at);
             [[maybe_unused]] const int given = ::lchown(at.c_str(), kit::NOBODY_ID, kit::NOBODY_ID);
             fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
         },
         false, nullptr, "elsewhere", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.superuser && !superuser) continue;
        SetUp();
        c.arrange(dir_, target_);
        EXPECT_EQ(kn::host_remove_file(target_.c_str()), c.removed);
        if (c.gone) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / c.gone)));
        }
        if (c.stays) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / c.stays)));
        }
        fs::permissions(dir_, fs::perms::owner_all);
        TearDown();
    }
}

// The flush step of the next test: while the copy is on its way, a file of someone else's takes
// the name the copy is to take.
fs::path g_name_to_take;
bool take_the_name(std::FILE*) {
    kit::write_file(g_name_to_take, {'M', 'I', 'N', 'E'});
    return true;
}

// The steps of a file system that has neither a rename that never replaces nor hard links.
int no_exclusive_rename(const char*, const char*) {
    errno = EINVAL;
    return -1;
}
int no_hard_link(const char*, const char*) {
    errno = EPERM;
    return -1;
}

// The clean-up of another program that cannot see this process (one in another process namespace,
// to which every process id here looks gone) runs just as the copy takes its name: it removes every
// temporary file of the copy's base that no process holds locked. Then the name is taken as the
// system's exclusive rename takes it.
fs::path g_cleaned_base;
int cleaned_up_then_exclusive_rename(const char* from, const char* to) {
    for (const fs::path& p : kit::temp_files_of(g_cleaned_base)) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(p.c_str());
        ::close(fd);
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// A copy that takes its name only when the name is free: a name taken before the copy fails it at
// once, and one taken while the copy is made fails it as it would take the name; either way the
// file at the name is kept, the failure is EEXIST on that name, and no temporary file is left. The
// same on a file system without the exclusive rename, and on one without hard links either.
TEST_F(WriteAside, ACopyThatTakesOnlyAFreeNameNeverReplacesOne) {
    const kit::Bytes mine{'M', 'I', 'N', 'E'};
    struct Case {
        const char* what;
        bool taken_before;
        bool taken_during;
    };
    const struct {
        const char* what;
        kn::NameStep rename;
        kn::NameStep link;
    } systems[] = {{"every step", nullptr, nullptr},
                   {"no exclusive rename", no_exclusive_rename, nullptr},
                   {"neither an exclusive rename nor hard links", no_exclusive_rename, no_hard_link},
                   {"another program's clean-up as the name is taken", cleaned_up_then_exclusive_rename, nullptr}};
    for (const auto& system : systems) {
        for (const Case& c : {Case{"a free name", false, false}, Case{"a name taken before the copy", true, false},
                              Case{"a name taken during the copy", false, true}}) {
            SCOPED_TRACE(std::string(system.what) + ": " + c.what);
            SetUp();
            kn::host_set_free_name_steps(system.rename, system.link);
            g_cleaned_base = temp_;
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
            EXPECT_EQ(temps(), std::vector<fs::path>{});
            if (taken) {
                EXPECT_EQ(error, EEXIST);
                EXPECT_EQ(failure.path, target_.string());
                EXPECT_EQ(failure.error, EEXIST);
                EXPECT_FALSE(failure.reading);
            }
            TearDown();
        }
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
    EXPECT_EQ(temps(), std::vector<fs::path>{});
}

// A disk that fills up half-way through a write: the write fails and leaves neither the file nor
// its temporary file. The child answers 1 when the write failed and left nothing, 2 when it
// succeeded, 3 when it left something.
TEST_F(WriteAside, AWriteCutShortByAFullDiskLeavesNothing) {
    const auto cut_short = [this](bool copy, bool unnamed) {
        kn::host_set_unnamed_temp_files(unnamed);
        kit::limit_file_size(pattern_.size() / 3);
        const kn::FilePiece piece{pattern_.data(), pattern_.size()};
        const bool ok = copy ? kn::host_copy_file(source_.c_str(), target_.c_str(), temp_.c_str())
                             : kn::host_write_file_aside(target_.c_str(), temp_.c_str(), &piece, 1);
        std::exit(ok ? 2 : fs::exists(target_) || !temps().empty() ? 3 : 1);
    };
    for (const bool unnamed : UNNAMED_AND_NAMED) {
        EXPECT_EXIT(cut_short(true, unnamed), ::testing::ExitedWithCode(1), "");
        EXPECT_EXIT(cut_short(false, unnamed), ::testing::ExitedWithCode(1), "");
    }
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_EQ(temps(), std::vector<fs::path>{});
}

// The reason a failed write gives in errno is the failing step's, also when the clean-up after
// it fails in turn: here the flush is refused for a full disk and the temporary file is already
// gone (named from the start, so that there is one to remove), so that removing it fails with
// "no such file".
fs::path g_vanishing_temp;
bool refuse_flush_and_vanish(std::FILE*) {
    std::error_code ec;
    for (const fs::path& p : kit::temp_files_of(g_vanishing_temp)) fs::remove(p, ec);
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
    kn::host_set_unnamed_temp_files(false);
    kn::host_set_file_sync(refuse_flush_and_vanish);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::write_file(target_, old_);
        errno = 0;
        EXPECT_FALSE(c.write());
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(kit::file_state(target_), old_);
        EXPECT_EQ(temps(), std::vector<fs::path>{});
    }
    kn::host_set_file_sync(nullptr);
}

}  // namespace
