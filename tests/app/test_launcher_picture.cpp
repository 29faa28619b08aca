// The launcher's picture: the snapshot of its first frame in a real window on a private X server.
#include <signal.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/launcher.h"
#include "enhanced/enhanced.h"
#include "enhanced/module.h"
#include "enhanced/quicksave.h"
#include "host/host.h"
#include "kit/child.h"
#include "kit/hooks.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/xvfb.h"
#include "machine/memory.h"

namespace {

namespace fs = std::filesystem;

// The launcher's texts at the layout's scale, drawn with the same debug font as the screen.
struct Expected {
    explicit Expected(int w, int h) {
        surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_XRGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_SetRenderDrawColor(renderer, 12, 16, 28, 255);
        SDL_RenderClear(renderer);
    }
    ~Expected() {
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
    void text(float scale, float x, float y, const char* t, uint8_t r, uint8_t g, uint8_t b) {
        SDL_SetRenderScale(renderer, scale, scale);
        SDL_SetRenderDrawColor(renderer, r, g, b, 255);
        SDL_RenderDebugText(renderer, x, y, t);
    }
    void rect(float scale, SDL_FRect area, uint8_t r, uint8_t g, uint8_t b) {
        SDL_SetRenderScale(renderer, scale, scale);
        SDL_SetRenderDrawColor(renderer, r, g, b, 255);
        SDL_RenderFillRect(renderer, &area);
    }
    SDL_Surface* finish() {
        SDL_RenderPresent(renderer);
        return surface;
    }
    SDL_Surface* surface;
    SDL_Renderer* renderer;
};

// Counts the pixels of an area that differ between two XRGB8888 surfaces of the same size.
int differing(SDL_Surface* a, SDL_Surface* b, SDL_Rect area) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) + y * a->pitch);
        const auto* rb = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(b->pixels) + y * b->pitch);
        for (int x = area.x; x < area.x + area.w; ++x) count += (ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF);
    }
    return count;
}

// Takes back what the game's install put in the host (its hooks, presenter and quicksave hooks)
// and shuts the host down.
void end_the_game() {
    kit::reset_hooks();
    kn::host_set_presenter(nullptr);
    kn::quicksave_set_note(nullptr);
    kn::quicksave_set_after_load(nullptr);
    kn::host_shutdown();
}

// The launcher's first frame for the game folder in a real window on a private X server, with the
// window scale given (3: 960 x 720), which must come out w x h, drawn by the renderer named (empty:
// the one SDL chooses): null after a failed test.
SDL_Surface* launcher_snapshot(const fs::path& folder, const char* scale = "3", int w = 960, int h = 720,
                               const std::string& renderer = "software") {
    const char* program = std::getenv("KN_TEST_PROGRAM");
    EXPECT_NE(program, nullptr);
    if (!program) return nullptr;
    kit::Xvfb server;
    EXPECT_TRUE(server.ok()) << server.error();
    if (!server.ok()) return nullptr;
    const fs::path snaps = kit::temp_dir("snap-out");
    const fs::path xdg = kit::temp_dir("snap-xdg");
    const fs::path bmp = snaps / "launcher.bmp";
    SDL_Surface* shot = nullptr;
    {
        // The software renderer draws the same pixels as the expected picture below. The X
        // libraries keep allocations until the process ends, which the leak check would report.
        kit::Child child(program,
                         {"--launcher", "--game-dir", folder.string(), "--scale", scale},
                         {"DISPLAY=" + server.display(), "SDL_VIDEO_DRIVER=x11", "SDL_RENDER_DRIVER=" + renderer,
                          "KN_SNAPSHOT_DIR=" + snaps.string(), "XDG_DATA_HOME=" + xdg.string(),
                          "ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_TRUE(child.started());
        const bool written = child.started() && kit::wait_for_file(bmp, 30000, &child);
        // The launcher ends with Quit on the quit request that SIGTERM becomes.
        child.signal(SIGTERM);
        int code = -1;
        const bool ended = child.wait(10000, code);
        EXPECT_TRUE(ended) << "the launcher did not end";
        EXPECT_TRUE(written) << child.err();
        EXPECT_EQ(code, 0) << child.err();
        if (SDL_Surface* loaded = written ? SDL_LoadBMP(bmp.c_str()) : nullptr) {
            shot = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_XRGB8888);
            SDL_DestroySurface(loaded);
        }
    }
    std::error_code ec;
    fs::remove_all(snaps, ec);
    fs::remove_all(xdg, ec);
    EXPECT_NE(shot, nullptr) << SDL_GetError();
    if (shot && (shot->w != w || shot->h != h)) {
        ADD_FAILURE() << "the snapshot is " << shot->w << " x " << shot->h;
        SDL_DestroySurface(shot);
        return nullptr;
    }
    return shot;
}

TEST(LauncherPicture, SnapshotUnderXShowsTheRowsAndTheMissingGame) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    const fs::path folder = kit::temp_dir("snap-nogame");
    SDL_Surface* shot = launcher_snapshot(folder);
    ASSERT_NE(shot, nullptr);

    // 960 x 720 lays out at scale 1.5. Without the game the game folder row is selected at the
    // start, Play is dimmed, and the status line gives the check's message. The server's pointer
    // rests at the centre of the screen, which is the centre of the centred window: its motion
    // reaches the launcher before the first frame and chooses no row.
    const float s = 1.5f;
    const int selected = 0;
    Expected want(960, 720);
    const float top = 64.0f + 13.0f * static_cast<float>(selected);
    want.rect(s, {8, top - 3, 960 / s - 16, 13}, 40, 56, 96);
    const char* labels[] = {"Game folder",   "Video card", "Preset",  "3D view", "Motion",
                            "Draw distance", "Impact debris", "Widescreen", "Picture", "Scaling",
                            "Display",       "Music",      "Sound effects", "Hills stop bullets",
                            "This screen"};
    for (int row = 0; row < 15; ++row) {
        const bool sel = row == selected;
        const uint8_t r = sel ? 255 : 170, g = sel ? 230 : 180, b = sel ? 120 : 200;
        want.text(s, 16, 64.0f + 13.0f * static_cast<float>(row), labels[row], r, g, b);
    }
    want.text(s, 16, 267, "> Play", 220, 110, 110);
    want.text(s, 16, 280, "  Quit", 220, 220, 220);
    want.text(s, 16, 303, "No KN.EXE in this folder.", 255, 150, 110);
    // The help lines do not fit 640 units less the margins: they wrap in 76 characters.
    const char* help_folder[] = {"The folder with the original game's files: by default the folder Game next",
                                 "to kestrun.exe (Game/README.md lists the files). Enter: choose another",
                                 "folder."};
    for (int line = 0; line < 3; ++line) {
        want.text(s, 16, 325.0f + 11.0f * static_cast<float>(line), help_folder[line],
                  190, 196, 210);
    }
    want.text(s, 16, 720 / s - 14, "Up/Down choose  Left/Right change  Enter select  Esc quit", 120, 130, 150);
    SDL_Surface* expected = want.finish();

    struct Area {
        const char* what;
        SDL_Rect rect;
    };
    const Area areas[] = {
        {"the labels of the rows, Play and Quit", {0, 91, 264, 345}},  // design y 61 to 290
        {"the status line", {0, 450, 960, 20}},                         // design y 303 to 311
        {"the help lines", {0, 486, 960, 48}},                          // design y 325 to 355
        {"the footer", {0, 696, 960, 18}},                              // design y 466 to 474
    };
    for (const Area& a : areas) EXPECT_EQ(differing(shot, expected, a.rect), 0) << a.what;

    // The title and every row's value are drawn: the value column holds the value colour.
    int value_pixels = 0;
    for (int y = 91; y < 436; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(shot->pixels) + y * shot->pitch);
        for (int x = 264; x < 960; ++x) value_pixels += (row[x] & 0xFFFFFF) == 0xF0F0F5;
    }
    EXPECT_GT(value_pixels, 1000);
    SDL_DestroySurface(shot);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// A status longer than the window is wide wraps, and the separator, the help lines and the footer
// stand below it where the layout puts them: here a KN.EXE that is no executable, in a folder
// whose name alone is longer than a line.
TEST(LauncherPicture, ALongStatusWrapsAndWhatFollowsMovesDown) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    const fs::path parent = kit::temp_dir("snap-long");
    const fs::path folder = parent / std::string(90, 'k');
    fs::create_directories(folder);
    kit::write_text(folder / "KN.EXE", "this is no executable");
    SDL_Surface* shot = launcher_snapshot(folder);
    ASSERT_NE(shot, nullptr);

    const float s = 1.5f;
    const std::string status = (folder / "KN.EXE").string() + " is not a DOS executable";
    const kn::LauncherBottom bottom = kn::launcher_bottom(status, kn::ROW_GAME_FOLDER, 960, 720, s);
    ASSERT_GE(bottom.status.size(), 2u);
    Expected want(960, 720);
    for (size_t line = 0; line < bottom.status.size(); ++line) {
        want.text(s, 16, bottom.status_y + 11.0f * static_cast<float>(line), bottom.status[line].c_str(), 255, 150, 110);
    }
    want.rect(s, {16, bottom.separator_y, 960 / s - 32, 1}, 60, 70, 100);
    for (size_t line = 0; line < bottom.help.size(); ++line) {
        want.text(s, 16, bottom.help_y + 11.0f * static_cast<float>(line), bottom.help[line].c_str(), 190, 196, 210);
    }
    want.text(s, 16, bottom.footer_y, "Up/Down choose  Left/Right change  Enter select  Esc quit", 120, 130, 150);
    SDL_Surface* expected = want.finish();
    // Everything below the rows: design y 300 to the window's bottom.
    EXPECT_EQ(differing(shot, expected, {0, 450, 960, 270}), 0);
    SDL_DestroySurface(shot);
    std::error_code ec;
    fs::remove_all(parent, ec);
}

// With --scale 1 the window asks for 320 x 240; while the launcher runs it is the layout's least
// size, 624 x 405, and every row with its value, the status line, the help lines and the footer
// are drawn in it, from the first frame on: by the software renderer, and by OpenGL, whose buffer
// keeps its former size until a frame has been presented.
TEST(LauncherPicture, AtScale1TheWindowGrowsToHoldTheWholeLayout) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    const fs::path folder = kit::temp_dir("snap-small");
    const int w = kn::LAUNCHER_LAYOUT_W;
    const int h = kn::LAUNCHER_LAYOUT_H;

    // Without the game the game folder row is selected; the layout is drawn at scale 1.
    kn::Settings s;
    s.game_dir = folder.string();
    kn::launcher_refresh_folder(folder.string());  // the music row tells what the folder holds
    Expected want(w, h);
    want.rect(1, {8, 61, static_cast<float>(w) - 16, 13}, 40, 56, 96);
    const char* labels[] = {"Game folder",   "Video card", "Preset",  "3D view", "Motion",
                            "Draw distance", "Impact debris", "Widescreen", "Picture", "Scaling",
                            "Display",       "Music",      "Sound effects", "Hills stop bullets",
                            "This screen"};
    for (int row = 0; row < 15; ++row) {
        const bool sel = row == 0;
        const float y = 64.0f + 13.0f * static_cast<float>(row);
        want.text(1, 16, y, labels[row], sel ? 255 : 170, sel ? 230 : 180, sel ? 120 : 200);
        want.text(1, 176, y, kn::launcher_value_shown(s, row, w, 1.0f).c_str(), 240, 240, 245);
    }
    want.text(1, 16, 267, "> Play", 220, 110, 110);
    want.text(1, 16, 280, "  Quit", 220, 220, 220);
    const kn::LauncherBottom bottom = kn::launcher_bottom("No KN.EXE in this folder.", 0, w, h, 1.0f);
    want.text(1, 16, bottom.status_y, bottom.status[0].c_str(), 255, 150, 110);
    want.rect(1, {16, bottom.separator_y, static_cast<float>(w) - 32, 1}, 60, 70, 100);
    EXPECT_EQ(bottom.help.size(), 3u);  // the help of the game folder wraps in 74 characters
    for (size_t line = 0; line < bottom.help.size(); ++line) {
        want.text(1, 16, bottom.help_y + 11.0f * static_cast<float>(line), bottom.help[line].c_str(), 190, 196, 210);
    }
    EXPECT_EQ(bottom.footer_y, static_cast<float>(h - 14));
    want.text(1, 16, bottom.footer_y, "Up/Down choose  Left/Right change  Enter select  Esc quit", 120, 130, 150);
    SDL_Surface* expected = want.finish();

    for (const char* renderer : {"software", "opengl"}) {
        SCOPED_TRACE(renderer);
        SDL_Surface* shot = launcher_snapshot(folder, "1", w, h, renderer);
        if (!shot) continue;
        // Everything below the title: design y 58 to the window's bottom.
        EXPECT_EQ(differing(shot, expected, {0, 58, w, h - 58}), 0);
        SDL_DestroySurface(shot);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// A window manager that ignores the least size (a tiling one), or full screen on a small output,
// gives the launcher a window far smaller than its layout: on a private X server without a window
// manager the window is made that small while the launcher runs. In each size the launcher draws
// what fits and goes on, and the close button then ends it with Quit.
TEST(LauncherWindow, AWindowOfAnySizeIsDrawnAndTheLauncherGoesOn) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    const char* program = std::getenv("KN_TEST_PROGRAM");
    ASSERT_NE(program, nullptr);
    kit::Xvfb server;
    ASSERT_TRUE(server.ok()) << server.error();
    kit::XClient x(server.display());
    ASSERT_TRUE(x.ok());
    // Without the game the status line says so: its words need more lines than a narrow window
    // has room for.
    const fs::path folder = kit::temp_dir("narrow-nogame");
    const fs::path xdg = kit::temp_dir("narrow-xdg");
    {
        kit::Child child(program, {"--launcher", "--game-dir", folder.string(), "--scale", "1"},
                         {"DISPLAY=" + server.display(), "SDL_VIDEO_DRIVER=x11", "SDL_RENDER_DRIVER=software",
                          "XDG_DATA_HOME=" + xdg.string(), "ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_TRUE(child.started());
        const auto gone = [&] { return !child.running(); };
        unsigned long window = 0;
        ASSERT_TRUE(kit::wait_until([&] { return gone() || (window = x.find_window("Kestrun")) != 0; }, 30000));
        ASSERT_NE(window, 0u) << child.err();
        // The launcher's first frame, drawn once the window has the layout's least size.
        ASSERT_TRUE(x.wait_for_frame(window, 30000, gone)) << child.err();
        const std::pair<int, int> sizes[] = {{8, 8}, {1, 1}, {100, 60}, {300, 200}, {623, 404}};
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            ASSERT_TRUE(x.resize(window, w, h));
            // A present may have been on its way before the program saw the new size: the second
            // frame after the resize was drawn at that size.
            for (int frame = 0; frame < 2; ++frame) {
                if (x.wait_for_frame(window, 30000, gone)) continue;
                int code = -1;
                child.wait(10000, code);
                FAIL() << "no frame in that size: the launcher ended with " << code << "\n" << child.err();
            }
        }
        ASSERT_TRUE(x.ask_to_close(window));
        int code = -1;
        ASSERT_TRUE(child.wait(10000, code)) << "the launcher did not end";
        EXPECT_EQ(code, 0) << child.err();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(xdg, ec);
}

// When the launcher ends the window keeps no least size of the launcher's: the game's own window,
// which the enhancements size from the window scale, takes its size at scale 1.
TEST(LauncherWindow, AfterTheLauncherTheGamesWindowTakesTheSizeOfItsScale) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!kit::XDisplayEnv::x11_available()) GTEST_SKIP() << "SDL has no X11 video driver";
    kit::Xvfb server;
    ASSERT_TRUE(server.ok()) << server.error();
    const kit::XDisplayEnv env(server.display());
    const fs::path dir = kit::temp_dir("launcher-window");
    const kit::ScopedEnv quicksave("KN_QUICKSAVE", (dir / "quicksave.sav").string());
    ASSERT_TRUE(kn::host_init(dir.c_str(), 1, false));
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_Window* window = kn::host_window();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    // The launcher's first frame ends it with Quit.
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    ASSERT_TRUE(SDL_PushEvent(&quit));
    kn::Settings s;
    s.game_dir = dir.string();
    s.window_scale = 1;
    s.effects = kn::Effects::Speaker;
    EXPECT_FALSE(kn::launcher_run(s));
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, kn::LAUNCHER_LAYOUT_W);  // the size it took for the launcher, centred again
    EXPECT_EQ(h, kn::LAUNCHER_LAYOUT_H);
    int x = -1, y = -1;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, (1024 - kn::LAUNCHER_LAYOUT_W) / 2);  // on the server's 1024 x 768 screen
    EXPECT_EQ(y, (768 - kn::LAUNCHER_LAYOUT_H) / 2);
    int min_w = -1, min_h = -1;
    SDL_GetWindowMinimumSize(window, &min_w, &min_h);
    EXPECT_EQ(min_w, 0);
    EXPECT_EQ(min_h, 0);

    // The game's install gives the window its size from the scale.
    std::memset(kn::mem, 0, kn::MEM_SIZE);
    kn::enhanced_module_reset();
    kit::reset_hooks();
    kn::enhanced_install(s);
    const kn::WindowSize game = kn::enhanced_window_size(s, false, 0, 0);
    EXPECT_LT(game.width, kn::LAUNCHER_LAYOUT_W);  // 426 x 240: 4:3 with the wide cockpit
    EXPECT_LT(game.height, kn::LAUNCHER_LAYOUT_H);
    ASSERT_TRUE(SDL_GetRenderOutputSize(kn::host_renderer(), &w, &h)) << SDL_GetError();
    EXPECT_EQ(w, game.width);
    EXPECT_EQ(h, game.height);

    end_the_game();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The launcher ran in full screen at --scale 1: started so, or switched there with Alt+Enter
// after its window had grown to the layout's least size. The game starts in full screen too; when
// the player leaves it with Alt+Enter, the window takes the size the game's scale gives it, not the
// size the window had before, nor the launcher's. The private X server has no window manager:
// the kit's stand-in puts the window into full screen and back.
TEST(LauncherWindow, LeavingFullScreenAfterTheLauncherGivesTheGamesWindowItsScalesSize) {
    if (!kit::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!kit::XDisplayEnv::x11_available()) GTEST_SKIP() << "SDL has no X11 video driver";
    kit::Xvfb server;
    ASSERT_TRUE(server.ok()) << server.error();
    const kit::XDisplayEnv env(server.display());
    const kit::FullScreenManager manager(server.display());
    ASSERT_TRUE(manager.ok());
    const fs::path dir = kit::temp_dir("launcher-fullscreen");
    // Full screen is the window manager's answer, which comes as an event.
    const auto full_screen_is = [](bool on) {
        return kit::wait_until([on] { SDL_PumpEvents(); return kn::host_fullscreen() == on; }, 10000);
    };
    const kit::ScopedEnv quicksave("KN_QUICKSAVE", (dir / "quicksave.sav").string());
    const struct {
        const char* what;
        bool started_full_screen;
    } ways[] = {{"started in full screen", true}, {"switched to full screen in the launcher", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(kn::host_init(dir.c_str(), 1, way.started_full_screen));
        ASSERT_TRUE(full_screen_is(way.started_full_screen));
        kn::Settings s;
        s.game_dir = dir.string();
        s.window_scale = 1;
        s.fullscreen = way.started_full_screen;
        s.effects = kn::Effects::Speaker;
        // The launcher's first frame ends it with Quit, after Alt+Enter where it switches.
        if (!way.started_full_screen) {
            SDL_Event alt_return{};
            alt_return.type = SDL_EVENT_KEY_DOWN;
            alt_return.key.key = SDLK_RETURN;
            alt_return.key.mod = SDL_KMOD_LALT;
            alt_return.key.down = true;
            ASSERT_TRUE(SDL_PushEvent(&alt_return));
        }
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        ASSERT_TRUE(SDL_PushEvent(&quit));
        EXPECT_FALSE(kn::launcher_run(s));
        ASSERT_TRUE(s.fullscreen);
        ASSERT_TRUE(full_screen_is(true));
        int w = 0, h = 0;
        SDL_GetWindowSize(kn::host_window(), &w, &h);
        EXPECT_EQ(w, 1024);  // the server's screen
        EXPECT_EQ(h, 768);

        // The game starts in full screen, and the player leaves it as Alt+Enter does in the game.
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        kn::enhanced_module_reset();
        kit::reset_hooks();
        kn::enhanced_install(s);
        EXPECT_TRUE(full_screen_is(true));
        kn::host_set_fullscreen(false);
        // The host's pump takes the window's leaving full screen as the game runs.
        const kn::WindowSize game = kn::enhanced_window_size(s, false, 0, 0);  // 426 x 240
        kit::wait_until(
            [&] {
                kn::host_pump();
                SDL_GetWindowSize(kn::host_window(), &w, &h);
                return !kn::host_fullscreen() && w == game.width && h == game.height;
            },
            10000);
        EXPECT_FALSE(kn::host_fullscreen());
        EXPECT_EQ(w, game.width);
        EXPECT_EQ(h, game.height);
        ASSERT_TRUE(SDL_GetRenderOutputSize(kn::host_renderer(), &w, &h)) << SDL_GetError();
        EXPECT_EQ(w, game.width);
        EXPECT_EQ(h, game.height);

        end_the_game();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
