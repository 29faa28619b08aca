// The game program asked to end (SIGTERM, or SIGINT from a terminal) while its error box is open,
// on a private X server: it ends with the code the box was going to give, and the box goes too.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/child.h"
#include "kit/game.h"
#include "kit/kit.h"
#include "kit/xvfb.h"
#include "machine/addresses.h"

namespace {

namespace fs = std::filesystem;

// Where the data segment starts in the load image.
constexpr size_t DS_IN_IMAGE = 0x1B730;

// Whether a process runs the given program file.
bool same_program(pid_t pid, const fs::path& program) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return !ec && fs::equivalent(exe, program, ec) && !ec;
}

struct Folders {
    fs::path game = kit::temp_dir("term-game");
    fs::path xdg = kit::temp_dir("term-xdg");
    ~Folders() {
        std::error_code ec;
        fs::remove_all(game, ec);
        fs::remove_all(xdg, ec);
    }
};

TEST(Termination, AGameErrorBoxEndsWithItsCodeOnATerminationRequest) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    const char* program = std::getenv("KN_TEST_PROGRAM");
    ASSERT_NE(program, nullptr);
    kit::Xvfb server;
    ASSERT_TRUE(server.ok()) << server.error();
    // The game without its archive: the first file the game loads cannot be opened, and the game
    // ends with its file error, code 2, after the error box.
    Folders folders;
    kit::write_game(folders.game);
    ASSERT_TRUE(fs::remove(folders.game / "ARC"));
    // The message of that error, which the program writes to standard error as it opens the box
    // (short of the word the synthetic image relocates 22 bytes in).
    const std::string message = "Game file missing";
    kit::Bytes exe = kit::read_file(folders.game / "KN.EXE");
    ASSERT_GT(exe.size(), 10u);
    const size_t header = 16u * (exe[8] | exe[9] << 8);
    const size_t text = header + DS_IN_IMAGE + kn::ds_text_file_error.off;
    ASSERT_LE(text + message.size() + 1, exe.size());
    std::copy(message.begin(), message.end(), exe.begin() + static_cast<std::ptrdiff_t>(text));
    exe[text + message.size()] = 0;
    kit::write_file(folders.game / "KN.EXE", exe);

    const struct {
        int signal;
        const char* name;
    } rows[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Its leaks are checked as it ends: a report would end it with another code.
        std::vector<std::string> env = kit::leak_check_env();
        env.insert(env.end(), {"DISPLAY=" + server.display(), "SDL_VIDEO_DRIVER=x11", "SDL_RENDER_DRIVER=software",
                               "XDG_DATA_HOME=" + folders.xdg.string()});
        kit::Child child(program, {"--no-launcher", "--game-dir", folders.game.string()}, env);
        ASSERT_TRUE(child.started());
        // The X11 box is drawn by a copy of the program forked for it: once the message is out,
        // that copy's arrival shows the box up.
        pid_t box = -1;
        kit::wait_until(
            [&] {
                if (child.err().find(message) == std::string::npos) return !child.running();
                for (pid_t pid : kit::child_processes(child.pid())) {
                    if (same_program(pid, program)) box = pid;
                }
                return box > 0 || !child.running();
            },
            30000);
        ASSERT_GT(box, 0) << "no error box: " << child.err();
        child.signal(row.signal);
        int code = -1;
        if (!child.wait(20000, code)) {
            ::kill(box, SIGKILL);  // the box process outlives the program ended below
            FAIL() << "the program did not end with its box open";
        }
        EXPECT_EQ(code, 2) << child.err();
        const bool box_gone = kit::wait_until([&] { return kit::process_ended(box); }, 5000);
        EXPECT_TRUE(box_gone) << "the box stayed";
        if (!box_gone) ::kill(box, SIGKILL);
    }
}

}  // namespace
