// Host services: the fatal exit, the DOS program's exit and game-folder lookups.
#include <string>

#include "host/host.h"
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

}  // namespace
