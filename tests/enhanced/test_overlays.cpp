// The port's overlays on an off-screen software renderer: screenshots and their names, the note,
// the keyboard list and its buttons, the resume question's size, and the snapshots of the
// enhanced picture.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "enhanced/enhanced.h"
#include "enhanced/module.h"
#include "enhanced/overlays.h"
#include "enhanced/quicksave.h"
#include "host/host.h"
#include "host/settings.h"
#include "kit/child.h"
#include "kit/file_sync.h"
#include "kit/kit.h"
#include "kit/scoped_env.h"
#include "kit/virtual_clock.h"
#include "machine/memory.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t SECOND = 1000000000ull;

// A renderer drawing into a surface of the given size, cleared to one colour.
class Canvas {
public:
    Canvas(int width, int height, uint32_t clear = 0x000000) {
        surface_ = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_XRGB8888);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (renderer_) {
            SDL_SetRenderDrawColor(renderer_, clear >> 16 & 0xFF, clear >> 8 & 0xFF, clear & 0xFF, 255);
            SDL_RenderClear(renderer_);
        }
    }
    ~Canvas() {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_DestroySurface(surface_);
    }
    SDL_Renderer* renderer() const { return renderer_; }
    uint32_t pixel(int x, int y) {
        SDL_FlushRenderer(renderer_);
        const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v & 0xFFFFFF;
    }
    // All pixels as 0xRRGGBB, row by row.
    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> out;
        for (int y = 0; y < surface_->h; ++y)
            for (int x = 0; x < surface_->w; ++x) out.push_back(pixel(x, y));
        return out;
    }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// A picture file's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
std::vector<uint32_t> read_bmp(const fs::path& path, int& width, int& height) {
    std::vector<uint32_t> out;
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded) return out;
    SDL_Surface* xrgb = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(loaded);
    if (!xrgb) return out;
    width = xrgb->w;
    height = xrgb->h;
    for (int y = 0; y < height; ++y) {
        const auto* row = static_cast<const uint8_t*>(xrgb->pixels) + y * xrgb->pitch;
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            out.push_back(v & 0xFFFFFF);
        }
    }
    SDL_DestroySurface(xrgb);
    return out;
}

// Alpha blending of one channel of a colour over another, as the renderer rounds it (within 1).
int blend(int over, int under, int alpha) { return (over * alpha + under * (255 - alpha)) / 255; }
void expect_near_rgb(uint32_t got, int r, int g, int b) {
    EXPECT_NEAR(static_cast<int>(got >> 16 & 0xFF), r, 1) << std::hex << got;
    EXPECT_NEAR(static_cast<int>(got >> 8 & 0xFF), g, 1) << std::hex << got;
    EXPECT_NEAR(static_cast<int>(got & 0xFF), b, 1) << std::hex << got;
}

// ---- Screenshot names and the folder.

TEST(ScreenshotName, IsTheFirstNumberWithNoneOfItsThreeFiles) {
    struct Case {
        const char* what;
        std::vector<const char*> present;
        const char* name;
    };
    const Case cases[] = {
        {"an empty folder", {}, "shot_0001"},
        {"a gap is filled", {"shot_0001.bmp", "shot_0003.bmp"}, "shot_0002"},
        {"an original alone takes the number", {"shot_0001_original.bmp"}, "shot_0002"},
        {"a memory image alone takes the number", {"shot_0001.mem"}, "shot_0002"},
        {"other names do not count", {"shot_1.bmp", "shot_0001.txt", "shot_0001.bmp.tmp"}, "shot_0001"},
    };
    for (const Case& c : cases) {
        const fs::path dir = kit::temp_dir("shot-names");
        for (const char* file : c.present) kit::write_file(dir / file, {1});
        EXPECT_EQ(kn::screenshot_name(dir.string() + "/"), c.name) << c.what;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

TEST(ScreenshotDir, IsScreenshotsInThePreferencesFolder) {
    EXPECT_EQ(kn::screenshot_dir(), kn::prefs_dir() + "Screenshots/");
    ASSERT_FALSE(kn::prefs_dir().empty());
}

// ---- The screenshot.

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        // A preferences folder of this test's own (tests may run side by side).
        prefs_ = kit::temp_dir("screenshot-prefs");
        const char* old = SDL_getenv("XDG_DATA_HOME");
        old_xdg_ = old ? old : "";
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "XDG_DATA_HOME", prefs_.c_str(), true);
        kn::enhanced_module_reset();
        dir_ = fs::path(kn::screenshot_dir());
        ASSERT_EQ(dir_.string().rfind(prefs_.string(), 0), 0u) << dir_;
        // A frame of 320 x 200 distinct pixels and a memory pattern to find again.
        frame_.resize(320 * 200);
        for (size_t i = 0; i < frame_.size(); ++i) frame_[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
        for (uint32_t i = 0; i < kn::MEM_SIZE; ++i) kn::mem[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    }
    void TearDown() override {
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "XDG_DATA_HOME", old_xdg_.c_str(), true);
        std::error_code ec;
        fs::remove_all(prefs_, ec);
    }
    kit::VirtualClock clock_;
    fs::path prefs_;
    std::string old_xdg_;
    fs::path dir_;
    std::vector<uint32_t> frame_;
};

TEST_F(Screenshot, WritesThePresentedPictureTheFrameAndTheMemory) {
    Canvas canvas(640, 480, 0x336699);
    kn::EnhancedModule& m = kn::enhanced_module();

    kn::screenshot_save(canvas.renderer(), frame_.data(), 320, 200);
    EXPECT_FALSE(fs::exists(dir_ / "shot_0001.bmp")) << "no request, no shot";

    m.screenshot_requested = true;
    kn::screenshot_save(canvas.renderer(), frame_.data(), 320, 200);
    EXPECT_FALSE(m.screenshot_requested);

    int w = 0, h = 0;
    const std::vector<uint32_t> shot = read_bmp(dir_ / "shot_0001.bmp", w, h);
    ASSERT_EQ(shot.size(), 640u * 480u);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(shot[0], 0x336699u);
    EXPECT_EQ(shot[640 * 480 - 1], 0x336699u);

    EXPECT_EQ(read_bmp(dir_ / "shot_0001_original.bmp", w, h), frame_);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    const kit::Bytes image = kit::read_file(dir_ / "shot_0001.mem");
    ASSERT_EQ(image.size(), kn::MEM_SIZE);
    EXPECT_EQ(std::memcmp(image.data(), kn::mem, kn::MEM_SIZE), 0);

    EXPECT_STREQ(m.note_text, "Screenshot saved: shot_0001");
    EXPECT_EQ(m.note_until, clock_.now() + 3 * SECOND);
    EXPECT_EQ(m.title_until, clock_.now() + 3 * SECOND);

    // The next shot takes the next number; nothing is left aside.
    m.screenshot_requested = true;
    kn::screenshot_save(canvas.renderer(), frame_.data(), 320, 200);
    EXPECT_TRUE(fs::exists(dir_ / "shot_0002.bmp"));
    EXPECT_STREQ(m.note_text, "Screenshot saved: shot_0002");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(Screenshot, APictureThatCannotBeWrittenHasANoteSayingWhy) {
    struct Case {
        const char* what;
        void (*block)(const fs::path& aside);
        const char* note;
    };
    // The picture's name is a link that leads nowhere the picture can be made: the write fails,
    // and the note names the picture and why.
    const Case cases[] = {
        {"a link into a missing folder",
         [](const fs::path& picture) { fs::create_symlink(picture.parent_path() / "gone" / "shot.bmp", picture); },
         "Screenshot shot_0001 not saved: shot_0001.bmp: its link leads to a missing folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
        kn::enhanced_module_reset();
        Canvas canvas(64, 48);
        c.block(dir_ / "shot_0001.bmp");
        kn::EnhancedModule& m = kn::enhanced_module();
        m.screenshot_requested = true;
        kn::screenshot_save(canvas.renderer(), frame_.data(), 320, 200);
        EXPECT_FALSE(m.screenshot_requested);
        EXPECT_FALSE(fs::exists(dir_ / "shot_0001.bmp"));
        EXPECT_TRUE(fs::is_symlink(dir_ / "shot_0001.bmp"));
        EXPECT_STREQ(m.note_text, c.note);
        EXPECT_EQ(m.note_until, clock_.now() + 3 * SECOND);
        EXPECT_EQ(m.title_until, 0u);  // the title names saved shots only
        // The other two files stand on their own, and keep the number taken.
        EXPECT_TRUE(fs::exists(dir_ / "shot_0001_original.bmp"));
        EXPECT_TRUE(fs::exists(dir_ / "shot_0001.mem"));
        fs::remove(dir_ / "shot_0001.bmp", ec);
        EXPECT_EQ(kn::screenshot_name(dir_.string() + "/"), "shot_0002");
    }
}

using ScreenshotDeathTest = Screenshot;

// A disk that fills up while the picture is written: the note says so, naming the file that
// failed. The child answers 1 when the note is as it should be and no temporary file is left.
TEST_F(ScreenshotDeathTest, APictureCutShortByAFullDiskHasANoteSayingWhy) {
    Canvas canvas(64, 48);
    const auto shoot_on_a_full_disk = [&] {
        kit::limit_file_size(1024);
        kn::EnhancedModule& m = kn::enhanced_module();
        m.screenshot_requested = true;
        kn::screenshot_save(canvas.renderer(), frame_.data(), 320, 200);
        std::fprintf(stderr, "%s\n", m.note_text);
        const bool noted = std::strcmp(m.note_text, "Screenshot shot_0001 not saved: shot_0001.bmp: file too large") == 0;
        std::exit(noted && kit::temp_files_of(dir_ / "shot_0001.bmp.tmp").empty() && !fs::exists(dir_ / "shot_0001.bmp")
                      ? 1
                      : 2);
    };
    EXPECT_EXIT(shoot_on_a_full_disk(), ::testing::ExitedWithCode(1), "");
}

// Each picture of a shot reaches the disk whole before it takes its name, and the folder is
// flushed after; a refused flush leaves no picture and no temporary file; the files the player
// arranged are kept, and a picture not written has a note naming the file that failed.
TEST_F(Screenshot, ThePicturesAreWrittenWholeThroughTheHost) {
    Canvas canvas(64, 48, 0x336699);
    kn::EnhancedModule& m = kn::enhanced_module();
    const auto shoot = [&] {
        // The shot's other two files of an earlier write go, so that the shot takes number 1.
        std::error_code ec;
        fs::remove(dir_ / "shot_0001_original.bmp", ec);
        fs::remove(dir_ / "shot_0001.mem", ec);
        m.screenshot_requested = true;
        kn::screenshot_save(canvas.renderer(), frame_.data(), 320, 200);
        return std::strcmp(m.note_text, "Screenshot saved: shot_0001") == 0;
    };
    {
        SCOPED_TRACE("the shot");
        kit::expect_written_whole({dir_ / "shot_0001.bmp", dir_ / "shot_0001.bmp.tmp", shoot, false, true,
                                   [&] { return std::string(m.note_text); }, true});
    }
    SCOPED_TRACE("a frame's picture");
    const fs::path frame = dir_ / "frame.bmp";
    kit::expect_written_whole({frame, dir_ / "frame.bmp.tmp", [&] {
                                   return kn::picture_file_save(frame_.data(), 320, 200, frame.string());
                               }});
    int w = 0, h = 0;
    EXPECT_EQ(read_bmp(frame, w, h), frame_);
}

// A Screenshots folder that cannot be made: the note names the folder and says why it could not
// be made, and nothing is written. The screenshot is taken in a death test's child that gives the
// superuser's rights up, the preferences folder handed to the user it carries on as, so that a
// read-only folder stops it also where the superuser runs the tests.

TEST_F(ScreenshotDeathTest, AFolderThatCannotBeMadeHasANoteSayingWhy) {
    struct Case {
        const char* what;
        void (*block)(const fs::path& folder);
        const char* note;
    };
    const Case cases[] = {
        {"a file where the folder should be", [](const fs::path& folder) { kit::write_text(folder, "x"); },
         "Screenshot shot_0001 not saved: the folder Screenshots: a file is in the way"},
        {"a read-only preferences folder",
         [](const fs::path& folder) {
             fs::permissions(folder.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
         },
         "Screenshot shot_0001 not saved: the folder Screenshots: no permission to write"},
    };
    const fs::path folder = dir_.parent_path();  // the screenshot folder's path ends in a separator
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(folder, ec);
        kn::enhanced_module_reset();
        c.block(folder);
        kit::hand_over(prefs_);
        const auto shoot = [this] {
            if (!kit::leave_superuser()) std::_Exit(99);
            Canvas canvas(64, 48);
            kn::EnhancedModule& m = kn::enhanced_module();
            m.screenshot_requested = true;
            kn::screenshot_save(canvas.renderer(), frame_.data(), 320, 200);
            std::fprintf(stderr, "%s\n", m.note_text);
            std::error_code made;
            std::_Exit(m.title_until == 0 && !fs::is_directory(dir_, made) ? 0 : 1);
        };
        EXPECT_EXIT(shoot(), ::testing::ExitedWithCode(0), kit::stderr_is(std::string(c.note) + "\n"));
        fs::permissions(folder.parent_path(), fs::perms::owner_write, fs::perm_options::add, ec);
        EXPECT_FALSE(fs::is_directory(folder));
        fs::remove_all(folder, ec);
    }
}

// ---- The note.

TEST(NoteScale, IsTheOutputHeightIn400sAtLeastOne) {
    const struct {
        int height, scale;
    } cases[] = {{1200, 3}, {799, 1}, {800, 2}, {400, 1}, {200, 1}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(kn::note_scale(c.height), c.scale) << c.height;
}

TEST(Note, StandsAtTheTopRightForThreeSeconds) {
    kit::VirtualClock clock;
    kn::enhanced_module_reset();
    kn::enhanced_on_note("Hi");
    // 800 x 600: scale 1; the text is 16 wide, so x = 800 - 16 - 16 = 768 and the box spans
    // 768-791 by 8-23 in black at alpha 192 over the white picture; the text starts at 772, 12.
    {
        Canvas canvas(800, 600, 0xFFFFFF);
        kn::note_draw(canvas.renderer(), 800, 600);
        const int grey = blend(0, 255, 192);
        expect_near_rgb(canvas.pixel(768, 8), grey, grey, grey);
        expect_near_rgb(canvas.pixel(791, 23), grey, grey, grey);
        EXPECT_EQ(canvas.pixel(767, 8), 0xFFFFFFu);
        EXPECT_EQ(canvas.pixel(792, 8), 0xFFFFFFu);
        EXPECT_EQ(canvas.pixel(768, 24), 0xFFFFFFu);
        EXPECT_EQ(canvas.pixel(768, 7), 0xFFFFFFu);
        // Some white glyph pixels inside the text's cells.
        int white = 0;
        for (int y = 12; y < 20; ++y)
            for (int x = 772; x < 788; ++x) white += canvas.pixel(x, y) == 0xFFFFFFu;
        EXPECT_GT(white, 4);
    }
    // 1200 high: scale 3, the box in output pixels from x = 3 x (1600 / 3 - 16 - 16) = 1504.
    {
        Canvas canvas(1600, 1200, 0xFFFFFF);
        kn::note_draw(canvas.renderer(), 1600, 1200);
        const int grey = blend(0, 255, 192);
        expect_near_rgb(canvas.pixel(1505, 25), grey, grey, grey);
        EXPECT_EQ(canvas.pixel(1502, 25), 0xFFFFFFu);
        EXPECT_EQ(canvas.pixel(1505, 22), 0xFFFFFFu);
    }
    clock.advance(3 * SECOND);
    {
        Canvas canvas(800, 600, 0xFFFFFF);
        kn::note_draw(canvas.renderer(), 800, 600);
        EXPECT_EQ(canvas.pixel(770, 10), 0xFFFFFFu) << "the note has gone after 3 s";
    }
}

// A note wider than the window begins 8 from its left edge and goes on over lines, broken at
// spaces, that fit the window: at 320 wide (scale 1) a line holds 37 characters, as a box of
// 8 x 37 + 8 from x = 8 ends 8 from the right edge; each line below the one before, 16 apart, as
// many as the window's height less 8 holds in 16s. The picture is compared whole with one drawn
// here: each line a box 16 high, as wide as its text + 8, in black at alpha 192 over white, and
// its text in white 4 in from the box's corner. A note that fits stands at the top right as ever.
TEST(Note, ALongNoteBeginsAtTheLeftAndGoesOnOverLinesThatFit) {
    struct Case {
        const char* what;
        const char* note;
        int width, height;
        float scale;  // the note's scale for the height
        float x;      // the lines' left edge, in the scale's units
        std::vector<std::string> lines;
    };
    const char* quicksave = "Quicksaved (one left), not written to disk: the folder Kestrun: no permission to write";
    const std::vector<std::string> quicksave_lines = {"Quicksaved (one left), not written to",
                                                      "disk: the folder Kestrun: no", "permission to write"};
    const Case cases[] = {
        // 640 units wide, 27 characters: 640 - 8 x 27 - 16.
        {"a short note at 1280 x 800, at the top right", "Screenshot saved: shot_0001", 1280, 800, 2, 408,
         {"Screenshot saved: shot_0001"}},
        // 320 - 8 x 37 - 16 = 8: the longest note of one line at 320 wide.
        {"37 characters: one line, still at the top right", "Quicksaves work during a mission only", 320, 240, 1,
         8, {"Quicksaves work during a mission only"}},
        {"38 characters: two lines", "Quicksaves work only during a mission.", 320, 240, 1, 8,
         {"Quicksaves work only during a", "mission."}},
        {"the quicksave's failure: three lines", quicksave, 320, 240, 1, 8, quicksave_lines},
        {"the same 320 units at scale 2", quicksave, 640, 800, 2, 8, quicksave_lines},
        {"a word longer than a line is cut and goes on",
         "Not saved: a_very_long_file_name_without_any_space_at_all.bmp", 320, 240, 1, 8,
         {"Not saved:", "a_very_long_file_name_without_any_spa", "ce_at_all.bmp"}},
        {"a window just tall enough for three lines", quicksave, 320, 56, 1, 8, quicksave_lines},
        {"one pixel shorter: the second line is the last and ends in ...", quicksave, 320, 55, 1, 8,
         {"Quicksaved (one left), not written to", "disk: the folder Kestrun: no permi..."}},
    };
    kit::VirtualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kn::enhanced_module_reset();
        kn::enhanced_on_note(c.note);
        Canvas drawn(c.width, c.height, 0xFFFFFF);
        kn::note_draw(drawn.renderer(), c.width, c.height);

        Canvas expected(c.width, c.height, 0xFFFFFF);
        SDL_Renderer* r = expected.renderer();
        SDL_SetRenderScale(r, c.scale, c.scale);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const float y = 8 + 16 * static_cast<float>(i);
            SDL_SetRenderDrawColor(r, 0, 0, 0, 192);
            const SDL_FRect box{c.x, y, static_cast<float>(8 * c.lines[i].size() + 8), 16};
            SDL_RenderFillRect(r, &box);
            SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
            SDL_RenderDebugText(r, c.x + 4, y + 4, c.lines[i].c_str());
        }

        // The first line's box begins where it should, its start not cut away.
        const int left = static_cast<int>(c.x * c.scale);
        const int top = static_cast<int>(8 * c.scale);
        const int grey = blend(0, 255, 192);
        expect_near_rgb(drawn.pixel(left, top), grey, grey, grey);
        EXPECT_EQ(drawn.pixel(left - 1, top), 0xFFFFFFu);
        const std::vector<uint32_t> got = drawn.pixels();
        const std::vector<uint32_t> want = expected.pixels();
        ASSERT_EQ(got.size(), want.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at x = " << first % static_cast<size_t>(c.width)
                              << ", y = " << first / static_cast<size_t>(c.width);
    }
}

// ---- The keyboard list and the resume question.

TEST(OverlayScale, FitsThePanelTakenDownToWholeNumbersFromOne) {
    EXPECT_FLOAT_EQ(kn::keyboard_overlay_scale(1920, 1080), 2.0f);  // min(2.33, 3.02)
    EXPECT_FLOAT_EQ(kn::keyboard_overlay_scale(800, 600), 800.0f / 824.0f);
    EXPECT_FLOAT_EQ(kn::keyboard_overlay_scale(3296, 1000), 2.0f);  // min(4, 2.79)
    EXPECT_LE(kn::keyboard_overlay_scale(0, 600), 0.0f);
    // A 20-character description makes a 584-unit question (67 x 8 + 48), fitted with 16 spare.
    EXPECT_FLOAT_EQ(kn::resume_prompt_scale(1800, 1080, 20), 3.0f);     // min(3, 7.6)
    EXPECT_FLOAT_EQ(kn::resume_prompt_scale(300, 1080, 20), 0.5f);
    EXPECT_FLOAT_EQ(kn::resume_prompt_scale(2000, 1080, 80), 2.0f);     // 688 + 16 units: 2.84
    EXPECT_LE(kn::resume_prompt_scale(600, 0, 20), 0.0f);
}

class KeyboardList : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("keyboard-list");
        quicksave_.emplace("KN_QUICKSAVE", (dir_ / "quicksave.sav").string());
        kn::enhanced_module_reset();
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        kn::quicksave_set_note(kn::enhanced_on_note);
        kn::quicksave_install();
        kn::host_mission_ended();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
        kn::host_set_resume_handler(nullptr);
        kn::quicksave_set_note(nullptr);
        quicksave_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::optional<kit::ScopedEnv> quicksave_;
};

TEST_F(KeyboardList, DrawsCentredAtScaleTwoAndItsButtonsAct) {
    kn::EnhancedModule& m = kn::enhanced_module();
    Canvas canvas(1920, 1080);
    kn::keyboard_overlay_draw(canvas.renderer(), 1920, 1080);
    EXPECT_EQ(canvas.pixel(960, 540), 0u) << "hidden: nothing drawn";

    m.keyboard_overlay_shown = true;
    kn::host_set_paused(true);
    kn::keyboard_overlay_draw(canvas.renderer(), 1920, 1080);
    // Scale 2: the panel at units (76, 99), 808 x 342, is 1616 x 684 output pixels from (152, 198).
    expect_near_rgb(canvas.pixel(160, 300), blend(8, 0, 225), blend(12, 0, 225), blend(20, 0, 225));
    EXPECT_EQ(canvas.pixel(152, 198), 0x788CAAu);  // the outline
    EXPECT_EQ(canvas.pixel(151, 300), 0u);
    EXPECT_EQ(canvas.pixel(1768, 300), 0u);
    // The quicksave button at units (92, 397), 168 x 22 ("Quicksave  Ctrl+S" is 17 characters);
    // outside a mission both buttons are drawn disabled.
    EXPECT_FLOAT_EQ(m.quicksave_button.x, 184);
    EXPECT_FLOAT_EQ(m.quicksave_button.y, 794);
    EXPECT_FLOAT_EQ(m.quicksave_button.width, 336);
    EXPECT_FLOAT_EQ(m.quicksave_button.height, 44);
    EXPECT_EQ(canvas.pixel(184, 794), 0x46505Fu);  // disabled outline (70, 80, 95)
    EXPECT_EQ(canvas.pixel(190, 800), 0x181E28u);  // disabled fill (24, 30, 40)
    EXPECT_FLOAT_EQ(m.quickload_button.x, 1000);   // units 500
    EXPECT_FLOAT_EQ(m.quickload_button.width, 336);

    // A click on the drawn quicksave button closes the list and asks for a save.
    EXPECT_TRUE(kn::enhanced_on_click(300, 810));
    EXPECT_FALSE(m.keyboard_overlay_shown);
    EXPECT_FALSE(kn::host_paused());
    EXPECT_STREQ(m.note_text, "Quicksaves work during a mission");
}

TEST_F(KeyboardList, ButtonsAreEnabledByTheMissionAndItsSaves) {
    kn::EnhancedModule& m = kn::enhanced_module();
    m.keyboard_overlay_shown = true;
    kn::host_mission_started();
    Canvas canvas(1920, 1080);
    kn::keyboard_overlay_draw(canvas.renderer(), 1920, 1080);
    EXPECT_EQ(canvas.pixel(184, 794), 0x96B4E6u);   // enabled: two saves left
    EXPECT_EQ(canvas.pixel(190, 800), 0x28466Eu);
    EXPECT_EQ(canvas.pixel(1000, 794), 0x46505Fu);  // no quicksave yet: disabled
    kn::host_set_paused(false);
}

TEST_F(KeyboardList, AnOutputWithNoRoomDrawsNothingAndClearsTheButtons) {
    kn::EnhancedModule& m = kn::enhanced_module();
    m.keyboard_overlay_shown = true;
    m.quicksave_button = {1, 2, 3, 4};
    m.quickload_button = {5, 6, 7, 8};
    Canvas canvas(64, 64);
    kn::keyboard_overlay_draw(canvas.renderer(), 0, 0);
    EXPECT_FLOAT_EQ(m.quicksave_button.width, 0);
    EXPECT_FLOAT_EQ(m.quickload_button.width, 0);
    EXPECT_FALSE(kn::enhanced_on_click(2, 3));
}

// ---- The snapshots of the enhanced picture.

TEST(HdSnapshot, FirstAtOnceThenAtMostEveryTwoSeconds) {
    kit::VirtualClock clock;
    const fs::path dir = kit::temp_dir("hd-snapshots");
    Canvas canvas(200, 100, 0x102030);

    kn::hd_snapshot_set_dir(nullptr);
    kn::hd_snapshot_save(canvas.renderer());
    EXPECT_TRUE(fs::is_empty(dir));

    kn::hd_snapshot_set_dir(dir.c_str());
    kn::hd_snapshot_save(canvas.renderer());
    int w = 0, h = 0;
    const std::vector<uint32_t> first = read_bmp(dir / "hd0000.bmp", w, h);
    ASSERT_EQ(first.size(), 200u * 100u);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(first[0], 0x102030u);

    clock.advance(2 * SECOND - 1);
    kn::hd_snapshot_save(canvas.renderer());
    EXPECT_FALSE(fs::exists(dir / "hd0001.bmp"));
    clock.advance(1);
    kn::hd_snapshot_save(canvas.renderer());
    EXPECT_TRUE(fs::exists(dir / "hd0001.bmp"));
    kn::hd_snapshot_save(canvas.renderer());
    EXPECT_FALSE(fs::exists(dir / "hd0002.bmp"));

    kn::hd_snapshot_set_dir(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The window's own renderer under the headless video driver reads back too.
TEST(HdSnapshot, TheHostWindowsRendererIsReadBack) {
    kit::VirtualClock clock;
    const fs::path dir = kit::temp_dir("hd-host");
    ASSERT_TRUE(kn::host_init(dir.c_str(), 1, false));
    SDL_Renderer* renderer = kn::host_renderer();
    ASSERT_NE(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0x40, 0x50, 0x60, 255);
    SDL_RenderClear(renderer);
    kn::hd_snapshot_set_dir(dir.c_str());
    kn::hd_snapshot_save(renderer);
    int w = 0, h = 0;
    const std::vector<uint32_t> picture = read_bmp(dir / "hd0000.bmp", w, h);
    kn::hd_snapshot_set_dir(nullptr);
    kn::host_shutdown();
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture[0], 0x405060u);
    EXPECT_EQ(picture.back(), 0x405060u);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
