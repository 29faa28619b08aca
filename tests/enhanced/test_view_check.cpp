// The view check on a synthetic mission scene: each capture rendered again at 1x and compared
// with the game's own view, its progress lines and summary, and the picture sets it writes.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "enhanced/enhanced.h"
#include "enhanced/module.h"
#include "kit/kit.h"
#include "kit/capture.h"
#include "kit/present.h"
#include "kit/virtual_clock.h"
#include "machine/memory.h"
#include "machine/video.h"

namespace fs = std::filesystem;

namespace {

class ViewCheck : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("view-check");
        kit::capture_machine(2);  // the bow gun: the view under the gun window's pillars
        kn::card_set_machine(kn::Machine::vga);
        // A palette whose entry i is (i, 63 - i, i / 2) in 6 bits.
        for (int i = 0; i < 64; ++i)
            kn::vga_dac_write(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(63 - i),
                              static_cast<uint8_t>(i / 2));
        kn::EnhancedModule& m = kit::fresh_enhanced_module();
        m.enhanced_settings.far_view = false;
        m.view_check = true;
        m.has_view_check_dir = true;
        m.view_check_dir = dir_.string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs `frames` frame hooks and returns what they printed.
    std::string frames(int count) {
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < count; ++i) {
            kit::capture_move(i);
            kit::capture_frame();
            kn::enhanced_on_frame();
        }
        return ::testing::internal::GetCapturedStdout();
    }
    bool set_written(int n, const char* suffix) const {
        char name[64];
        std::snprintf(name, sizeof name, "view%03d_%s.bmp", n, suffix);
        return fs::exists(dir_ / name);
    }

    kit::VirtualClock clock_;
    fs::path dir_;
};

const std::regex LINE(
    R"(view check: (\d+) frames, (\d+) pixels, (\d+\.\d{3})% equal \(worst frame (\d+\.\d{3})%\), memory changed by (\d+) captures\n)");

TEST_F(ViewCheck, ComparesEveryFramePrintsEverySixtiethAndWritesSetsEveryFifteenth) {
    kn::EnhancedModule& m = kn::enhanced_module();
    // Even with the original picture (F11) and no enhancement on, the check captures.
    m.enhanced_picture = false;
    m.enhanced_settings.hires_view = m.enhanced_settings.smooth_motion = m.enhanced_settings.debris = false;
    m.enhanced_settings.widescreen = kn::Wide::Off;

    const std::string printed = frames(61);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(printed, match, LINE)) << printed;
    EXPECT_EQ(match[1], "60");
    EXPECT_EQ(match[5], "0") << "a capture leaves the emulated memory as it was";
    EXPECT_EQ(m.check_frames, 61u);
    EXPECT_EQ(m.check_changed, 0u);
    EXPECT_TRUE(m.current_scene->valid);

    // Every view pixel that the view-present step left alone is compared, in every frame.
    uint64_t untouched = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) untouched += m.current_scene->view_touched[y][x] == 0;
    EXPECT_EQ(m.check_pixels, 61 * untouched);
    EXPECT_LE(m.check_equal, m.check_pixels);
    EXPECT_GT(m.check_equal, 0u);

    // Sets at frames 1, 16, 31, 46 and 61; no far world without the far view.
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(set_written(n, "orig"));
        EXPECT_TRUE(set_written(n, "1x"));
        EXPECT_TRUE(set_written(n, "4x"));
        EXPECT_FALSE(set_written(n, "4x_far"));
    }
    EXPECT_FALSE(set_written(5, "orig"));
    EXPECT_EQ(m.check_dumps, 5u);

    // The last set (frame 61, the current scene): the game's own view, each pixel 4 x 4 in its DAC
    // colour (6 bits made 8 as v << 2 | v >> 4).
    SDL_Surface* orig = SDL_LoadBMP((dir_ / "view004_orig.bmp").c_str());
    ASSERT_NE(orig, nullptr);
    SDL_Surface* xrgb = SDL_ConvertSurface(orig, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(orig);
    ASSERT_NE(xrgb, nullptr);
    EXPECT_EQ(xrgb->w, 1024);
    EXPECT_EQ(xrgb->h, 256);
    const kn::Scene& scene = *m.current_scene;
    for (const auto& [vx, vy] : {std::pair{0, 0}, std::pair{100, 30}, std::pair{255, 63}}) {
        const uint8_t index = scene.view[vy][vx];
        uint8_t r = 0, g = 0, b = 0;
        kn::vga_dac_read(index, &r, &g, &b);
        auto eight = [](uint8_t v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
        const uint32_t want = eight(r) << 16 | eight(g) << 8 | eight(b);
        uint32_t got;
        std::memcpy(&got, static_cast<uint8_t*>(xrgb->pixels) + (vy * 4 + 3) * xrgb->pitch + (vx * 4 + 2) * 4, 4);
        EXPECT_EQ(got & 0xFFFFFF, want) << vx << "," << vy;
    }
    SDL_DestroySurface(xrgb);

    // The summary says the same as the line.
    ::testing::internal::CaptureStdout();
    kn::enhanced_report();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kn::view_check_line());
    const std::string summary = kn::view_check_line();
    ASSERT_TRUE(std::regex_match(summary, match, LINE));
    EXPECT_EQ(match[1], "61");
}

// A capture's cost counts on the platform's clock: the game's time, on the virtual clock here,
// does not move while the capture runs.
TEST_F(ViewCheck, ACapturesCostIsCountedOnThePlatformsClock) {
    kn::enhanced_module().capture_ns = 0;
    frames(2);
    EXPECT_GT(kn::enhanced_module().capture_ns, 0u);
}

TEST_F(ViewCheck, StopsWritingSetsAfterTheFortieth) {
    kn::EnhancedModule& m = kn::enhanced_module();
    // As after 570 frames and 38 sets: frames 571 and 586 write the last two, 601 none.
    m.check_frames = 570;
    m.check_dumps = 38;
    frames(31);
    EXPECT_TRUE(set_written(38, "orig"));
    EXPECT_TRUE(set_written(39, "4x"));
    EXPECT_FALSE(set_written(40, "orig"));
    EXPECT_EQ(m.check_dumps, 40u);
}

TEST_F(ViewCheck, WithTheFarViewAFourthPictureShowsTheFarWorld) {
    kn::enhanced_module().enhanced_settings.far_view = true;
    frames(1);
    ASSERT_TRUE(kn::enhanced_module().current_scene->far);
    EXPECT_TRUE(set_written(0, "4x"));
    EXPECT_TRUE(set_written(0, "4x_far"));
}

TEST_F(ViewCheck, WithoutAFolderWritesNoPictures) {
    kn::EnhancedModule& m = kn::enhanced_module();
    m.has_view_check_dir = false;
    frames(2);
    EXPECT_EQ(m.check_frames, 2u);
    EXPECT_EQ(m.check_dumps, 0u);
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
