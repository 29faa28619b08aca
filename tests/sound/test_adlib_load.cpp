// The AdLib driver's file check and load: which files are taken, the messages for the others, and
// the program segment prefix the load builds.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kit/adlib_driver.h"
#include "kit/child.h"
#include "kit/file_sync.h"
#include "machine/addresses.h"
#include "sound/adlib.h"

namespace {

namespace fs = std::filesystem;

std::string refused(const fs::path& path) {
    return path.string() + " is not the Ad Lib sound driver V1.51 (13,280 bytes) that the port translates";
}

TEST(AdlibLoad, TakesOnlyTheDriverOfTheRightSizeAndSignature) {
    const kit::Bytes good = kit::adlib_driver_image();
    kit::Bytes short_file(good.begin(), good.end() - 1);
    kit::Bytes long_file = good;
    long_file.push_back(0);
    kit::Bytes wrong_signature = good;
    wrong_signature[0x2D9 - 0x100 + 18] ^= 0x01;  // the signature's last byte
    kit::Bytes wrong_elsewhere = good;
    wrong_elsewhere[0x2D9 - 0x100 + 19] ^= 0x01;  // the byte after it does not count

    const struct {
        const char* name;
        std::optional<kit::Bytes> file;  // none: no file at the path
        bool plant_signature;            // the game's copy of the signature at DS:E61A
        bool accepted;
    } cases[] = {
        {"exact", good, true, true},
        {"byte after signature changed", wrong_elsewhere, true, true},
        {"13,279 bytes", short_file, true, false},
        {"13,281 bytes", long_file, true, false},
        {"wrong signature", wrong_signature, true, false},
        {"game holds another signature", good, false, false},
        {"empty", kit::Bytes{}, true, false},
        {"missing", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::load_synthetic();
        if (c.plant_signature) kit::plant_adlib_signature();
        // A marker in the driver's area shows whether a refused file touched it.
        for (uint32_t a = 0xB000; a < 0xB000 + 0x100 + kn::ADLIB_COM_BYTES; ++a) kn::wr8(a, 0xEE);
        const fs::path dir = kit::temp_dir("adlib-load");
        const fs::path path = dir / "ADLIB.COM";
        if (c.file) kit::write_file(path, *c.file);

        std::string error = "untouched";
        const bool ok = kn::adlib_load(path.string(), error);
        EXPECT_EQ(ok, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(error, "untouched");
            for (uint32_t i = 0; i < kn::ADLIB_COM_BYTES; ++i)
                ASSERT_EQ(kn::rd8(0xB100 + i), (*c.file)[i]) << "file byte " << i;
        } else {
            EXPECT_EQ(error, c.file ? refused(path) : "cannot open " + path.string() + ": not found");
            EXPECT_EQ(kn::rd8(0xB000), 0xEE);
            EXPECT_EQ(kn::rd8(0xB100), 0xEE);
            EXPECT_EQ(kn::rd8(0xB000 + 0x100 + kn::ADLIB_COM_BYTES - 1), 0xEE);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

TEST(AdlibLoad, BuildsTheProgramSegmentPrefix) {
    kit::load_synthetic();
    for (uint32_t a = 0xB000; a < 0xB100; ++a) kn::wr8(a, 0xEE);
    kit::load_adlib();
    kit::Bytes expected(256, 0);
    const auto put = [&](size_t at, kit::Bytes bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) expected[at + i] = bytes[i];
    };
    put(0x00, {0xCD, 0x20});
    put(0x02, {0x00, 0xA0});
    put(0x05, {0x9A, 0xF0, 0xFE, 0x1D, 0xF0});
    put(0x50, {0xCD, 0x21, 0xCB});
    put(0x81, {0x0D});
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(kn::rd8(0xB000 + i), expected[i]) << "PSP byte " << i;
    // The segment-size word the install reads out of the far call.
    EXPECT_EQ(kn::seg_rd16(0x0B00, 0x0006), 0xFEF0);
}

// A driver file that is there but cannot be read: the host's reason, as KN.EXE's loader gives it.
// The load runs in a death test's child that gives the superuser's rights up, so that a file
// without read permission stops it also where the superuser runs the tests.
TEST(AdlibLoadDeathTest, AFileThatCannotBeReadGivesTheHostsReason) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& path);
        std::string (*error)(const fs::path& path);
    };
    const Case cases[] = {
        {"a file without read permission",
         [](const fs::path& path) {
             kit::write_file(path, kit::adlib_driver_image());
             fs::permissions(path, fs::perms::none);
         },
         [](const fs::path& path) { return "cannot open " + path.string() + ": no permission to read"; }},
        {"a folder named ADLIB.COM", [](const fs::path& path) { fs::create_directories(path); },
         [](const fs::path& path) { return "cannot read " + path.string() + ": it is a folder"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::load_synthetic();
        kit::plant_adlib_signature();
        const fs::path dir = kit::temp_dir("adlib-unreadable");
        const fs::path path = dir / "ADLIB.COM";
        c.make(path);
        const auto load = [&path] {
            if (!kit::leave_superuser()) std::_Exit(99);
            std::string error;
            const bool loaded = kn::adlib_load(path.string(), error);
            std::fprintf(stderr, "%s\n", error.c_str());
            std::_Exit(loaded || kn::rd8(0xB100) != 0xEE ? 1 : 0);
        };
        for (uint32_t a = 0xB000; a < 0xB000 + 0x100 + kn::ADLIB_COM_BYTES; ++a) kn::wr8(a, 0xEE);
        EXPECT_EXIT(load(), ::testing::ExitedWithCode(0), kit::stderr_is(c.error(path) + "\n"));
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// A pipe or a device at the driver's name (or where its link leads) is never read: the load does
// not wait on it, and gives the host's reason.
TEST(AdlibLoadDeathTest, APipeOrADeviceIsNotRead) {
    const fs::path dir = kit::temp_dir("adlib-pipe");
    std::string error;
    kit::expect_pipe_not_read(
        dir / "ADLIB.COM", [&] { return kn::adlib_load((dir / "ADLIB.COM").string(), error); }, [&] { return error; });
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The sound setting "auto" takes ADLIB.COM when the folder has one, and one that does not load
// ends the start-up with its message and the way on, under "auto" as under "adlib": a wrong
// driver, one that cannot be read (the program runs with permissions binding it, also where the
// superuser runs the tests), one in a folder that may be searched but not listed (0311 binds the
// program, its owner, so), found by its name in lower case, and a pipe at the driver's name.
TEST(AdlibLoad, TheProgramRefusesADriverThatDoesNotLoad) {
    kit::Bytes longer = kit::adlib_driver_image();
    longer.push_back(0);
    const auto write_longer = [](const fs::path& path, const kit::Bytes& l) { kit::write_file(path, l); };
    struct Case {
        const char* what;
        const char* name;
        void (*make)(const fs::path& path, const kit::Bytes& longer);
        std::string (*error)(const fs::path& path);
        std::vector<std::string> sound;
        fs::perms folder_mode;
    };
    const Case cases[] = {
        {"a wrong driver", "adlib.com", write_longer, [](const fs::path& path) { return refused(path); }, {},
         fs::perms::owner_all},
        {"a driver without read permission", "ADLIB.COM",
         [](const fs::path& path, const kit::Bytes&) {
             kit::write_file(path, kit::adlib_driver_image());
             fs::permissions(path, fs::perms::none);
         },
         [](const fs::path& path) { return "cannot open " + path.string() + ": no permission to read"; }, {},
         fs::perms::owner_all},
        {"a wrong driver asked for", "ADLIB.COM", write_longer, [](const fs::path& path) { return refused(path); },
         {"--sound", "adlib"}, fs::perms::owner_all},
        {"a wrong driver in a folder that cannot be listed", "adlib.com", write_longer,
         [](const fs::path& path) { return refused(path); }, {"--sound", "adlib"}, fs::perms(0311)},
        // Never waited on: the start-up ends at once, saying what stands at the name.
        {"a pipe", "ADLIB.COM", [](const fs::path& path, const kit::Bytes&) { ::mkfifo(path.c_str(), 0666); },
         [](const fs::path& path) { return "cannot read " + path.string() + ": not a regular file"; }, {},
         fs::perms::owner_all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = kit::game_folder("adlib-program");
        const fs::path prefs = kit::temp_dir("adlib-prefs");
        c.make(dir / c.name, longer);
        std::vector<std::string> args = {"--no-launcher", "--game-dir", dir.string()};
        args.insert(args.end(), c.sound.begin(), c.sound.end());
        fs::permissions(dir, c.folder_mode);
        const kit::RunResult r =
            kit::run_kestrun(args, {"XDG_DATA_HOME=" + prefs.string()}, kit::Rights::PermissionsBind);
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.error(dir / c.name) +
                             "\n\nChoose Music: PC speaker in the launcher, or start with --sound speaker.\n");
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::remove_all(prefs, ec);
    }
}

TEST(AdlibLoad, DigestIsFnv1a) {
    const struct {
        std::string text;
        uint32_t digest;
    } cases[] = {
        {"", 0x811C9DC5u},
        {"a", 0xE40C292Cu},
        {"foobar", 0xBF9CF968u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kn::adlib_digest(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), c.digest)
            << c.text;
    }
}

}  // namespace
