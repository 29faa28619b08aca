// The window icon's pictures: the built-in one, the one shrunk from the title picture, and its
// file.
#include <SDL3/SDL.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/icon.h"
#include "kit/file_sync.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"

namespace {

TEST(Icon, TheBuiltInPictureIsOpaque64By64) {
    static_assert(sizeof(kn::ICON_RGBA) == 16384);
    for (size_t i = 3; i < kn::ICON_RGBA.size(); i += 4) ASSERT_EQ(kn::ICON_RGBA[i], 0xFF) << i;
    // A picture, not a flat colour.
    bool differs = false;
    for (size_t i = 4; i < kn::ICON_RGBA.size(); ++i) differs |= kn::ICON_RGBA[i] != kn::ICON_RGBA[i % 4];
    EXPECT_TRUE(differs);
}

TEST(Icon, TheTitleSquareIsShrunkToBoxMeans) {
    // Red is the column, green the row, blue a constant: the mean of each box can be read off.
    std::vector<uint32_t> frame(320 * 200);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 320; ++x) frame[y * 320 + x] = (x & 0xFF) << 16 | y << 8 | 0x21;
    const auto icon = kn::icon_from_title(frame.data());
    // Icon pixel (0, 0): columns 40-42, rows 0-2.
    EXPECT_EQ(icon[0], 0xFF290121u);
    // Icon pixel (1, 1): columns 43-45, rows 3-5.
    EXPECT_EQ(icon[65], 0xFF2C0421u);
    // Icon pixel (63, 63): columns 236-239, rows 196-199; the means 237.5 and 197.5 round down.
    EXPECT_EQ(icon[63 * 64 + 63], 0xFFEDC521u);
    // Icon pixel (21, 10): columns 105-107 (200 * 21 / 64 = 65.6 and 200 * 22 / 64 = 68.75 round
    // down), rows 31-33 (31.25 and 34.4).
    EXPECT_EQ(icon[10 * 64 + 21], 0xFF6A2021u);
}

TEST(Icon, OnlyTheSquareFromColumn40To239Counts) {
    std::vector<uint32_t> frame(320 * 200, 0x00FF0000);
    for (int y = 0; y < 200; ++y)
        for (int x = 40; x < 240; ++x) frame[static_cast<size_t>(y * 320 + x)] = 0x000000FF;
    for (uint32_t p : kn::icon_from_title(frame.data())) ASSERT_EQ(p, 0xFF0000FFu);
}

// The icon shrunk from the title reaches the disk whole before it takes its name in the
// preferences folder, and the folder is flushed after; its failure is not told to anyone.
TEST(Icon, TheTitleIconIsWrittenWholeThroughTheHost) {
    namespace fs = std::filesystem;
    const fs::path prefs = kit::temp_dir("icon-prefs");
    {
        const kit::ScopedEnv xdg("XDG_DATA_HOME", prefs.string());
        const fs::path icon = kn::icon_path();
        ASSERT_EQ(icon.string().rfind(prefs.string(), 0), 0u) << icon;
        const std::vector<uint32_t> title(320 * 200, 0x336699);
        kit::expect_written_whole(
            {icon, icon.string() + ".tmp", [&] { kn::icon_use_title(title.data()); return true; }, true, false});
        SDL_Surface* saved = SDL_LoadBMP(icon.c_str());
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->w, kn::ICON_SIZE);
        EXPECT_EQ(saved->h, kn::ICON_SIZE);
        SDL_DestroySurface(saved);
    }
    std::error_code ec;
    fs::remove_all(prefs, ec);
}

}  // namespace
