// The built game program run as a user runs it: its command line, exit codes, messages and the
// KN.EXE check.
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/capability.h>
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "kit/child.h"
#include "kit/game.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "machine/addresses.h"

namespace {

namespace fs = std::filesystem;

std::string usage(const std::string& program) {
    return "usage: " + program +
           " [--launcher | --no-launcher] [--game-dir DIR] [--scale N] [--fullscreen | --window] [--fps N]\n"
           "          [--sound adlib|speaker] [--effects speaker|adlib] [--original | --enhanced]\n"
           "          [--view original|hires]\n"
           "          [--motion original|smooth] [--draw-distance original|extended] [--debris on|off]\n"
           "          [--widescreen off|world|cockpit] [--aspect 4:3|square] [--video vga|ega|tandy|cga|hercules]\n"
           "          [--filter sharp|nearest|smooth|crt] [--check] [--host-test] [--version]\n";
}

std::string program() {
    const char* path = std::getenv("KN_TEST_PROGRAM");
    return path ? path : "";
}

std::string put_in(const fs::path& folder) {
    return "\n\nPut the original game's files in " + folder.string() +
           " (the Game folder), or choose their folder with --game-dir or the launcher.\n";
}

const char CHECK_PLAIN[] = "KN.EXE ok (unpacked): image 172304 bytes, 1584 relocations, at 1000:0000, DGROUP 2B73\n"
                           "damage table: provisional\n";
const char CHECK_PACKED[] = "KN.EXE ok (EXEPACK): image 172304 bytes, 1584 relocations, at 1000:0000, DGROUP 2B73\n"
                           "damage table: provisional\n";

// Every run gets a preferences folder of its own, optionally with a settings file in it.
class Program : public ::testing::Test {
protected:
    void SetUp() override { xdg_ = kit::temp_dir("prefs"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(xdg_, ec);
        for (const fs::path& d : cleanup_) fs::remove_all(d, ec);
    }
    void settings_file(const std::string& text) {
        fs::create_directories(xdg_ / "Kestrun");
        kit::write_text(xdg_ / "Kestrun" / "kestrun.ini", text);
    }
    kit::RunResult run(const std::vector<std::string>& args, kit::Rights rights = kit::Rights::Own) {
        return kit::run_kestrun(args, {"XDG_DATA_HOME=" + xdg_.string()}, rights);
    }
    fs::path folder(const std::string& tag, bool exepack = false) {
        cleanup_.push_back(kit::game_folder(tag, exepack));
        return cleanup_.back();
    }
    fs::path empty_folder(const std::string& tag) {
        cleanup_.push_back(kit::temp_dir(tag));
        return cleanup_.back();
    }

    fs::path xdg_;
    std::vector<fs::path> cleanup_;
};

TEST_F(Program, VersionIsPrintedOnStandardOutput) {
    const kit::RunResult r = run({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Kestrun port 1.2.5\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Program, HelpPrintsTheUsageOnStandardError) {
    for (const char* option : {"--help", "-h"}) {
        const kit::RunResult r = run({"--scale", "2", option, "--bogus"});
        EXPECT_EQ(r.exit_code, 0) << option;
        EXPECT_EQ(r.out, "") << option;
        EXPECT_EQ(r.err, usage(program())) << option;
    }
}

TEST_F(Program, ABadCommandLineEndsWithTwoNamingTheArgumentBeforeTheUsage) {
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"--video", "VGA"}, "--video takes vga, ega, tandy, cga or hercules, not \"VGA\""},
        {{"--sound", "auto"}, "--sound takes adlib or speaker, not \"auto\""},
        {{"--widescreen", "yes"}, "--widescreen takes off, world, cockpit or on, not \"yes\""},
        {{"--fps"}, "--fps needs a value"},
        {{"--scale", "2", "--debris"}, "--debris needs a value"},
        {{"--nonsense", "--version"}, "unknown argument \"--nonsense\""},
        {{"--check", "extra"}, "unknown argument \"extra\""},
    };
    for (const auto& c : cases) {
        const kit::RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.named;
        EXPECT_EQ(r.out, "") << c.named;  // never the version
        EXPECT_EQ(r.err, program() + ": " + c.named + "\n" + usage(program()));
    }
}

TEST_F(Program, CheckLoadsAPlainOrPackedGameAndStartsNoWindow) {
    // The launcher is on in the settings file and asked for: it would wait for a player here,
    // but "--check" goes straight to the check.
    settings_file("launcher = 1\n");
    kit::RunResult r = run({"--check", "--game-dir", folder("plain").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, CHECK_PLAIN);
    EXPECT_EQ(r.err, "");
    r = run({"--game-dir", folder("packed", true).string(), "--check", "--launcher"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, CHECK_PACKED);
}

TEST_F(Program, TheGameFileIsFoundInLowerCase) {
    const fs::path dir = folder("lower");
    fs::rename(dir / "KN.EXE", dir / "kn.exe");
    const kit::RunResult r = run({"--check", "--game-dir", dir.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, CHECK_PLAIN);
}

TEST_F(Program, AMissingGameFileIsReportedWithWhereToPutIt) {
    const fs::path dir = empty_folder("nogame");
    const kit::RunResult r = run({"--check", "--game-dir", dir.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cannot read " + (dir / "KN.EXE").string() + ": not found" + put_in(dir));
}

// A KN.EXE that is there but cannot be read: the loader's reason, without asking for the files.
// The program runs with permissions binding it, also where the superuser runs the tests.
TEST_F(Program, AGameFileThatIsThereButCannotBeReadIsReportedWithTheReasonAlone) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& exe);
        const char* reason;
    };
    const Case cases[] = {
        {"a folder named KN.EXE", [](const fs::path& exe) { fs::create_directories(exe); }, "it is a folder"},
        {"a file without read permission",
         [](const fs::path& exe) {
             kit::write_file(exe, kit::plain_mz(kit::synthetic_exe()));
             fs::permissions(exe, fs::perms::none);
         },
         "no permission to read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = empty_folder("unreadable");
        c.make(dir / "KN.EXE");
        const kit::RunResult r = run({"--check", "--game-dir", dir.string()}, kit::Rights::PermissionsBind);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "cannot read " + (dir / "KN.EXE").string() + ": " + c.reason + "\n");
    }
}

#if defined(__linux__)
// Takes from this process what the superuser of a container may lack before it starts a program:
// CAP_SETPCAP, without which nothing more can be dropped from the bounding set, and the
// capabilities that override file permissions, from the effective and permitted sets and, unless
// `bounding_keeps`, from the bounding set. With `inheritable_keeps` they are put in the
// inheritable set first, and stay there.
bool lose_capabilities(bool bounding_keeps, bool inheritable_keeps) {
    const int overriding[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    uint64_t overrides = 0;
    for (const int cap : overriding) overrides |= kit::capability_bit(cap);
    std::optional<kit::CapabilitySets> sets = kit::capability_sets();
    if (!sets) return false;
    // Into the inheritable set while the bounding set still holds them.
    if (inheritable_keeps) sets->inheritable |= overrides;
    if (!kit::set_capability_sets(*sets)) return false;
    if (!bounding_keeps) {
        for (const int cap : overriding) {
            if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
        }
    }
    if (::prctl(PR_CAPBSET_DROP, CAP_SETPCAP, 0, 0, 0) != 0) return false;
    const uint64_t lost = overrides | kit::capability_bit(CAP_SETPCAP);
    sets->effective &= ~lost;
    sets->permitted &= ~lost;
    return kit::set_capability_sets(*sets);
}

// The superuser runs the program from a process that has already lost some of its capabilities.
// What is gone already is not dropped again (which CAP_SETPCAP would take): the program runs, and
// the permissions of a KN.EXE it may not read bind it, also where the inheritable set alone still
// holds the capabilities, which the program would otherwise get back. A capability still in the
// bounding set that cannot be dropped ends the child before the program, as the permissions would
// not bind.
TEST_F(Program, PermissionsBindWhereTheSuperuserHasAlreadyLostItsPowerOverThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "only where the superuser runs the tests are there capabilities to lose";
    const std::optional<kit::CapabilitySets> sets = kit::capability_sets();
    if (!sets || (sets->effective & kit::capability_bit(CAP_SETPCAP)) == 0) {
        GTEST_SKIP() << "the superuser runs without CAP_SETPCAP: the test cannot take capabilities from it";
    }
    const fs::path dir = empty_folder("lost-rights");
    kit::write_file(dir / "KN.EXE", kit::plain_mz(kit::synthetic_exe()));
    fs::permissions(dir / "KN.EXE", fs::perms::none);
    const struct {
        const char* what;
        bool bounding_keeps;
        bool inheritable_keeps;
        int code;
        const char* err;
    } rows[] = {
        {"out of the bounding set", false, false, 1, "^cannot read .*: no permission to read\n$"},
        {"out of the bounding set, in the inheritable set", false, true, 1,
         "^cannot read .*: no permission to read\n$"},
        {"in the bounding set", true, false, 126, "^the child could not give up the superuser's rights over files\n$"},
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EXIT(
            {
                if (!lose_capabilities(row.bounding_keeps, row.inheritable_keeps)) ::_exit(90);
                const kit::RunResult r =
                    run({"--check", "--game-dir", dir.string()}, kit::Rights::PermissionsBind);
                std::fputs(r.err.c_str(), stderr);
                std::fflush(stderr);
                ::_exit(r.exit_code);
            },
            ::testing::ExitedWithCode(row.code), row.err);
    }
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

// What is wrong with the game folder itself is said, and the game's files are asked for only
// where they are missing: a folder that does not exist; a file given as the folder, KN.EXE itself
// among them, which is told how to choose a folder instead of to put the files in a file; and a
// folder that holds the game but cannot be listed (its permissions bind the program also where
// the superuser runs the tests), which says so with the host's reason.
TEST_F(Program, WhatIsWrongWithTheGameFolderIsSaidAndTheFilesAreAskedForOnlyWhenMissing) {
    const fs::path parent = empty_folder("parent");
    const fs::path missing = parent / "no-such-folder";
    const fs::path file = parent / "a-file";
    kit::write_text(file, "x");
    const fs::path game = folder("game-as-folder");
    const fs::path closed = folder("closed");
    const std::string choose =
        "\n\nChoose the folder that holds the original game's files with --game-dir or the launcher.\n";
    struct Case {
        const char* what;
        fs::path dir;
        std::string err;
    };
    const Case cases[] = {
        {"a missing folder", missing, "the game folder " + missing.string() + " does not exist" + put_in(missing)},
        {"a file", file, file.string() + " is not a folder" + choose},
        {"the game's KN.EXE", game / "KN.EXE", (game / "KN.EXE").string() + " is not a folder" + choose},
        {"a folder that cannot be listed", closed,
         "the game folder " + closed.string() +
             " cannot be read: no permission to read\n\nMake it readable, or choose another folder with "
             "--game-dir or the launcher.\n"},
    };
    std::error_code ec;
    fs::permissions(closed, fs::perms::none, ec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kit::RunResult r = run({"--check", "--game-dir", c.dir.string()}, kit::Rights::PermissionsBind);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    fs::permissions(closed, fs::perms::owner_all, ec);
}

// A folder that may be searched but not listed (mode 0311: the program, its owner, may search it
// and not list it) plays when KN.EXE is reached by its name, in upper or in lower case; where the
// name cannot be guessed, it is the folder that cannot be read. With every file of the game named
// in lower case, the game opens each of them so too: a gunnery practice begins at the bow.
TEST_F(Program, AFolderThatCanBeSearchedButNotListedPlaysWhenTheGameIsReachedByItsName) {
    struct Case {
        const char* what;
        const char* name;  // KN.EXE's name, the only file; null: the whole game, every name in lower case
        int exit_code;
        bool reached;
    };
    const Case cases[] = {{"KN.EXE", "KN.EXE", 0, true},
                          {"kn.exe", "kn.exe", 0, true},
                          {"Kn.Exe", "Kn.Exe", 1, false},
                          {"the whole game in lower case", nullptr, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir;
        if (c.name) {
            dir = folder("search-only");
            fs::rename(dir / "KN.EXE", dir / c.name);
        } else {
            dir = empty_folder("search-only-game");
            kit::write_game(dir);
            for (const fs::directory_entry& entry : std::vector<fs::directory_entry>(fs::directory_iterator(dir), {})) {
                std::string lower = entry.path().filename().string();
                for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                fs::rename(entry.path(), dir / lower);
            }
        }
        fs::permissions(dir, fs::perms(0311));
        const kit::RunResult r = run({"--check", "--game-dir", dir.string()}, kit::Rights::PermissionsBind);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.reached ? CHECK_PLAIN : "");
        EXPECT_EQ(r.err, c.reached ? ""
                                   : "the game folder " + dir.string() +
                                         " cannot be read: no permission to read\n\nMake it readable, or choose "
                                         "another folder with --game-dir or the launcher.\n");
        if (!c.name) {
            // The title cut short (Space every half second), keypad 9 twice for gunnery practice,
            // Enter to start it at the bow, the game's Ctrl+Q; a snapshot every 2 s.
            std::string keys;
            for (int half = 1; half <= 10; ++half) keys += std::to_string(half / 2) + (half % 2 ? ".5:39," : ".0:39,");
            keys += "5.5:49,6:49,6.5:1C,9:1D+10p";
            const fs::path snaps = empty_folder("search-only-snaps");
            const kit::RunResult play = kit::run_kestrun(
                {"--no-launcher", "--game-dir", dir.string(), "--sound", "speaker", "--effects", "speaker", "--video",
                 "vga"},
                {"XDG_DATA_HOME=" + xdg_.string(), "KN_KEYS=" + keys, "KN_SNAPSHOT_DIR=" + snaps.string()},
                kit::Rights::PermissionsBind);
            EXPECT_EQ(play.exit_code, 0) << play.err;
            EXPECT_EQ(play.err, "");
            const std::vector<int> seen = kit::markers_in(snaps);
            EXPECT_NE(std::find(seen.begin(), seen.end(), kit::SCREEN_BOW), seen.end());
        }
        fs::permissions(dir, fs::perms::owner_all);
    }
}

// The program run from where it lies, as tools/run.sh runs it from the repository's build/,
// without a game folder chosen: the first folder of the search that exists (the repository's
// Game) is the one it sends the player to; where none does, it names every folder searched and
// the first as the one to make.
TEST_F(Program, WithoutTheGameTheFirstStartNamesTheFolderToFill) {
    const fs::path top = fs::canonical(empty_folder("first-start"));
    const fs::path program = kit::place_kestrun(top / "repo" / "build");
    const fs::path work = top / "work";
    fs::create_directories(work);
    const fs::path game = top / "repo" / "Game";
    struct Case {
        const char* what;
        void (*arrange)(const fs::path& game);
        int exit_code;
        std::string err;
    };
    const Case cases[] = {
        {"no folder of the search", [](const fs::path&) {}, 1,
         "no game folder was found: searched " + (top / "repo" / "build" / "Game").string() + ", " + game.string() +
             ", " + (top / "Game").string() + " and " + (work / "Game").string() + "\n\nMake the folder " +
             (top / "repo" / "build" / "Game").string() +
             " and put the original game's files in it, or choose their folder with --game-dir or the launcher.\n"},
        {"the repository's Game folder without the game",
         [](const fs::path& g) {
             fs::create_directories(g);
             kit::write_text(g / "README.md", "Put the files here.");
         },
         1, "cannot read " + (game / "KN.EXE").string() + ": not found" + put_in(game)},
        {"the game in it",
         [](const fs::path& g) { kit::write_file(g / "KN.EXE", kit::plain_mz(kit::synthetic_exe())); }, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(game);
        const kit::RunResult r = kit::run_kestrun_at(program, work, {"--check"}, {"XDG_DATA_HOME=" + xdg_.string()});
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.exit_code == 0 ? CHECK_PLAIN : "");
        EXPECT_EQ(r.err, c.err);
    }
}

// Without a preferences folder (a file stands where it would be made, which stops the superuser
// too) the program says so on standard error once, with the platform's reason and the working
// folder its files go to instead, and goes on: the KN.EXE check, and a start that reads the
// settings, the controller's map, the effects' bank and the quicksave and sets the window icon on
// its way to the title (whose files the synthetic folder does not hold: the game's file error).
TEST_F(Program, WithoutAPreferencesFolderItSaysOnceWhereItsFilesGo) {
    const fs::path blocked = xdg_ / "a-file";
    kit::write_text(blocked, "x");
    const std::string told =
        "): the settings and saved files go to the working folder " + fs::current_path().string() + "\n";
    const fs::path shell = kit::shell_game_folder("noprefs-shell");
    cleanup_.push_back(shell);
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + blocked.string()};
    const kit::RunResult check = kit::run_kestrun({"--check", "--game-dir", folder("noprefs").string()}, env);
    const kit::RunResult start =
        kit::run_kestrun({"--no-launcher", "--sound", "speaker", "--game-dir", shell.string()}, env);
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_EQ(check.out, CHECK_PLAIN);
    EXPECT_EQ(std::count(check.err.begin(), check.err.end(), '\n'), 1) << check.err;
    EXPECT_EQ(start.exit_code, 2) << start.err;
    for (const std::string& err : {check.err, start.err}) {
        // One line, the first, naming the folder the platform could not make.
        const std::string first = err.substr(0, err.find('\n') + 1);
        EXPECT_EQ(first.rfind("no preferences folder (", 0), 0u) << err;
        EXPECT_NE(first.find((blocked / "Kestrun").string()), std::string::npos) << err;
        ASSERT_GE(first.size(), told.size()) << err;
        EXPECT_EQ(first.substr(first.size() - told.size()), told) << err;
        EXPECT_EQ(err.find("preferences", first.size()), std::string::npos) << err;
    }
}

TEST_F(Program, ABadGameFileIsReportedWithTheLoadersMessage) {
    const fs::path dir = empty_folder("badgame");
    kit::write_text(dir / "Kn.Exe", "this is no executable");
    const kit::RunResult r = run({"--check", "--game-dir", dir.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, (dir / "Kn.Exe").string() + " is not a DOS executable" + put_in(dir));
}

TEST_F(Program, TheGameFolderIsMadeAbsoluteAndNormal) {
    const fs::path dir = empty_folder("normal");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const kit::RunResult r = run({"--check", "--game-dir", (dir / "a" / ".." / "b" / ".").string()});
    EXPECT_EQ(r.exit_code, 1);
    // "b/." folds to "b/": the folder as the message names it ends in a separator.
    EXPECT_EQ(r.err, "cannot read " + (dir / "b" / "KN.EXE").string() + ": not found" + put_in(dir / "b" / ""));
}

TEST_F(Program, TheCommandLineOverridesTheSettingsFile) {
    const fs::path good = folder("good");
    const fs::path none = empty_folder("none");
    // The file names the game folder ...
    settings_file("game_dir = " + good.string() + "\n");
    kit::RunResult r = run({"--check"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, CHECK_PLAIN);
    // ... the command line overrides it, and a later option overrides an earlier one.
    r = run({"--check", "--game-dir", good.string(), "--game-dir", none.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "cannot read " + (none / "KN.EXE").string() + ": not found" + put_in(none));
    settings_file("game_dir = " + none.string() + "\n");
    r = run({"--check", "--game-dir", good.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The message names where the choice came from: the option, or the settings file's line.
TEST_F(Program, SoundAdlibWithoutTheDriverEndsWithOne) {
    const fs::path dir = folder("noadlib");
    const std::string no_driver = ": the game folder has no ADLIB.COM (the Ad Lib sound driver)\n\nPut ADLIB.COM in " +
                                  dir.string() +
                                  ", choose Music: PC speaker in the launcher, or start with --sound speaker.\n";
    // From the command line ...
    kit::RunResult r = run({"--no-launcher", "--game-dir", dir.string(), "--sound", "adlib"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "--sound adlib" + no_driver);
    // ... and from the settings file ...
    settings_file("sound = adlib\nlauncher = 0\ngame_dir = " + dir.string() + "\n");
    r = run({});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "sound = adlib in " + (xdg_ / "Kestrun" / "kestrun.ini").string() + no_driver);
    // ... where the command line, saying the same, has the last word.
    r = run({"--sound", "adlib"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "--sound adlib" + no_driver);
}

TEST_F(Program, TheGamesFileErrorIsExplainedOnStandardError) {
    // The game's own text for its file error (empty in the synthetic game) goes to standard
    // error as its box shows it, followed by the port's line naming the file and the reason.
    const uint16_t slot = kn::ds_title_world_name.off - kn::ds_archive_directory;  // the directory's room
    const struct {
        const char* what;
        void (*damage)(const fs::path& dir, uint16_t slot);
        std::string (*line)(const fs::path& dir, uint16_t slot);
    } cases[] = {
        {"the archive missing", [](const fs::path& dir, uint16_t) { fs::remove(dir / "ARC"); },
         [](const fs::path& dir, uint16_t) { return "cannot open " + (dir / "ARC").string() + ": not found"; }},
        // Never waited on: what stands at the name is said.
        {"the archive a pipe",
         [](const fs::path& dir, uint16_t) {
             fs::remove(dir / "ARC");
             ::mkfifo((dir / "ARC").c_str(), 0666);
         },
         [](const fs::path& dir, uint16_t) { return "cannot open " + (dir / "ARC").string() + ": not a regular file"; }},
        {"the archive a link to a device",
         [](const fs::path& dir, uint16_t) {
             fs::remove(dir / "ARC");
             fs::create_symlink("/dev/zero", dir / "ARC");
         },
         [](const fs::path& dir, uint16_t) { return "cannot open " + (dir / "ARC").string() + ": not a regular file"; }},
        {"the archive's directory longer than its room",
         [](const fs::path& dir, uint16_t room) { fs::resize_file(dir / "ARC.DIR", room + 1u); },
         [](const fs::path& dir, uint16_t room) {
             return "the game file ARC.DIR (from " + (dir / "ARC.DIR").string() + ") is " + std::to_string(room + 1) +
                    " bytes, more than the " + std::to_string(room) + " it must fit in: damaged, or from another version";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = empty_folder("file-error");
        kit::write_game(dir);
        c.damage(dir, slot);
        const kit::RunResult r = run({"--no-launcher", "--game-dir", dir.string()});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "\nkestrun: " + c.line(dir, slot) + "\n");
    }
}

TEST_F(Program, HostTestMeasuresThreeTimerRatesHeadless) {
    // The self-test measures the host's own time, here the virtual clock's (kit::run_kestrun):
    // the game time it pumps away is the time it measures, however busy the machine is.
    const kit::RunResult r = run({"--host-test", "--scale", "1"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::regex lines(
        "menus     89\\.6 Hz: [0-9]+ interrupts in 1\\.[0-9]{2} s, expected [0-9.]+  ok\n"
        "missions 236\\.7 Hz: [0-9]+ interrupts in 0\\.[0-9]{2} s, expected [0-9.]+  ok\n"
        "BIOS      18\\.2 Hz: [0-9]+ interrupts in 0\\.[0-9]{2} s, expected [0-9.]+  ok\n");
    EXPECT_TRUE(std::regex_match(r.out, lines)) << r.out;
}

}  // namespace
