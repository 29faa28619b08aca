// The office on VGA: its screen from three strips, the face and its animation under chosen random
// numbers, the speech area, the folder frame with its label, and the key wait that keeps the
// office alive.
#include <cstdint>
#include <filesystem>

#include <gtest/gtest.h>

#include "game/title.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "kit/title.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/dos.h"

namespace {

namespace fs = std::filesystem;

constexpr int MODE = 19;
constexpr uint16_t FILE_NAME = 0x5200;

// The run-time's generator: seed := seed x 1103515245 + 12345, the number (seed >> 16) AND 7FFFh.
// The seed before a call that draws r (leaving a seed whose low word is 0).
uint32_t previous_seed(uint16_t r) {
    constexpr uint32_t a = 1103515245u;
    uint32_t inverse = a;  // Newton's iteration for the inverse modulo 2^32 (a is odd)
    for (int i = 0; i < 5; ++i) inverse *= 2 - a * inverse;
    return ((static_cast<uint32_t>(r) << 16) - 12345u) * inverse;
}

class Office : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kit::temp_dir("office");
        kit::title_machine(kn::Machine::vga, MODE, dir_);
        // Page 1, which the office copies its parts from: a pattern with every pixel telling its place.
        kit::write_page(MODE, page(1), kit::pattern_map(MODE, [](int x, int y) { return (x * 7 + y * 13) & 255; }));
        kit::write_page(MODE, page(0), kit::pattern_map(MODE, [](int, int) { return 250; }));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static uint16_t page(int p) { return kn::ds_page_segments.word(static_cast<uint16_t>(p)); }
    static uint8_t at(int p, int x, int y) { return kit::page_pixel(MODE, page(p), x, y); }
    // The area of page 0 with bottom-left (dx, dy) shows page 1's x1-x2, y1-y2.
    static void expect_copied(int x1, int x2, int y1, int y2, int dx, int dy) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                ASSERT_EQ(at(0, dx + x - x1, dy - (y2 - y)), at(1, x, y)) << x << " " << y;
    }
    // Loads a picture file into a far block as the front end does.
    void load(const kit::TitlePicture& p, kn::DsFar block) {
        kit::write_file(dir_ / p.file, kit::lzw_encode(kit::title_picture_runs(p)));
        kit::plant_ds_string(FILE_NAME, p.file);
        kn::file_load_far(FILE_NAME, block.get());
    }
    void idle_with(uint16_t r) {
        kn::ds_random_seed.set(previous_seed(r));
        kn::office_idle();
    }
    fs::path dir_;
};

TEST_F(Office, RandomNumbersAsPlanted) {
    for (uint16_t r : {0, 7, 0x1234, 0x7FFF}) {
        kn::ds_random_seed.set(previous_seed(r));
        EXPECT_EQ(kn::random(), r);
    }
}

// The face: state bits 0-1 pick the strip's row (y 16 + 5 x row), bit 2 its column (x 192 or
// 216); shown at (264, 51) unless a folder is open.
TEST_F(Office, TheFaceStripStandsAt264And51) {
    for (uint16_t state = 0; state < 8; ++state) {
        SCOPED_TRACE(state);
        kn::ds_face_state.set(state);
        kn::office_face_draw();
        const int x1 = (state & 4) ? 216 : 192;
        const int y1 = 16 + 5 * (state & 3);
        expect_copied(x1, x1 + 23, y1, y1 + 3, 264, 51);
    }
    kn::ds_folder_open.set(1);
    kn::ds_face_state.set(0);
    kn::office_face_draw();
    EXPECT_EQ(at(0, 264, 51), at(1, 216, 34));  // state 7's strip stays
}

// Quiet steps (r AND 1B5h = 0) calm the face by one every 32nd time, never below 0.
TEST_F(Office, QuietStepsCalmTheFaceButNeverBelowZero) {
    struct Case {
        uint16_t face, quiet, face_after;
    };
    for (const Case& c : {Case{1, 31, 0}, Case{5, 31, 4}, Case{0, 63, 0}, Case{3, 30, 3}}) {
        SCOPED_TRACE(testing::Message() << c.face << " " << c.quiet);
        kn::ds_face_state.set(c.face);
        kn::ds_office_quiet.set(c.quiet);
        kn::ds_office_mouth_timer.set(0);
        kn::ds_office_eye_timer.set(0);
        idle_with(0);
        EXPECT_EQ(kn::ds_office_quiet.get(), c.quiet + 1);
        EXPECT_EQ(kn::ds_face_state.get(), c.face_after);
        // The quiet look, and the left eye closed.
        expect_copied(32, 63, 36, 39, 256, 36);
        expect_copied(64, 79, 38, 39, 152, 31);
        EXPECT_EQ(kn::ds_office_mouth_timer.get(), 1);
        EXPECT_EQ(kn::ds_office_eye_timer.get(), 1);
    }
    // A long quiet time with the face at 0.
    kn::ds_face_state.set(0);
    for (int i = 0; i < 200; ++i) {
        kn::ds_office_mouth_timer.set(0);
        idle_with(0);
        ASSERT_EQ(kn::ds_face_state.get(), 0);
    }
}

// Talking: r = 7 shows the mouth strip x 64-95, y 32-35 for 8 steps; both eyes open.
TEST_F(Office, TalkingAndRunningTimers) {
    kn::ds_office_mouth_timer.set(0);
    kn::ds_office_eye_timer.set(0);
    idle_with(7);
    expect_copied(64, 95, 32, 35, 256, 36);
    expect_copied(64, 79, 36, 37, 152, 31);
    expect_copied(80, 95, 36, 37, 200, 29);
    EXPECT_EQ(kn::ds_office_mouth_timer.get(), 8);
    EXPECT_EQ(kn::ds_office_eye_timer.get(), 0);
    // While the timers run they only count down.
    kit::write_page(MODE, page(0), kit::pattern_map(MODE, [](int, int) { return 250; }));
    kn::ds_office_eye_timer.set(2);
    idle_with(0);
    EXPECT_EQ(kn::ds_office_mouth_timer.get(), 7);
    EXPECT_EQ(kn::ds_office_eye_timer.get(), 1);
    EXPECT_EQ(kit::read_page(MODE, page(0)), kit::pattern_map(MODE, [](int, int) { return 250; }));
}

// The office screen: the office picture and the two preloaded strips, the speech area in colour
// 7 over 0, all on page 0; restored below the folder area after a folder covered it.
TEST_F(Office, OfficeScreenAndRestore) {
    const kit::TitlePicture middle{"OM.PIC", 8090, 0, 89, 320, 50, 20, 60};
    const kit::TitlePicture bottom{"OB.PIC", 7628, 0, 143, 320, 54, 30, 120};
    const kit::TitlePicture top{kit::OFFICE_PICTURE, 5687, 0, 39, 320, 40, 10, 10};
    kit::write_file(dir_ / top.file, kit::lzw_encode(kit::title_picture_runs(top)));
    load(middle, kn::ds_far_block_F5D0);
    load(bottom, kn::ds_far_block_F5D4);
    kit::keys_at({});
    kn::office_draw();
    auto check = [&](bool with_top) {
        EXPECT_EQ(at(0, middle.mark_x, middle.mark_y), kit::TITLE_MARK);
        EXPECT_EQ(at(0, bottom.mark_x, bottom.mark_y), kit::TITLE_MARK);
        if (with_top) {
            EXPECT_EQ(at(0, top.mark_x, top.mark_y), kit::TITLE_MARK);
        }
        EXPECT_EQ(at(0, 5, 144), 7);
        EXPECT_EQ(at(0, 319, 191), 7);
        EXPECT_EQ(at(0, 0, 192), 0);
        EXPECT_EQ(at(0, 319, 199), 0);
        EXPECT_EQ(at(0, 7, 143), 0);
    };
    check(true);
    EXPECT_EQ(kn::ds_sfx_on.get(), 0);

    kn::ds_folder_open.set(1);
    kit::write_page(MODE, page(0), kit::pattern_map(MODE, [](int, int) { return 250; }));
    kn::ds_face_state.set(2);
    kn::office_restore();
    check(false);
    EXPECT_EQ(at(0, 10, 10), 250);  // the top stays as it was
    EXPECT_EQ(kn::ds_folder_open.get(), 0);
    EXPECT_EQ(at(0, 264, 51), at(1, 192, 29));  // the face of state 2
}

// The folder: its picture from block F102 on page 1, the label "F-#-" with the letter and digit
// printed at cell (7, 31); shown on page 0 from row 40 down.
TEST_F(Office, FolderDrawAndPresent) {
    const kit::TitlePicture folder{"FOLDER.PIC", 4055, 0, 199, 320, 200, 150, 100};
    load(folder, kn::ds_far_block_F102);
    kn::folder_draw('D', '6');
    EXPECT_EQ(kit::read_ds(kn::ds_folder_label.off, 4), (kit::Bytes{'F', 'D', '#', '6'}));
    EXPECT_EQ(kn::ds_text_cursor_column.get(), 31 + 4);
    EXPECT_EQ(kn::ds_text_cursor_row.get(), 7 * 8);
    EXPECT_EQ(at(1, folder.mark_x, folder.mark_y), kit::TITLE_MARK);
    EXPECT_EQ(at(0, folder.mark_x, folder.mark_y), 250);
    kn::folder_present();
    EXPECT_EQ(kn::ds_folder_open.get(), 1);
    for (int y = 40; y < 200; y += 7)
        for (int x = 0; x < 320; x += 11) ASSERT_EQ(at(0, x, y), at(1, x, y)) << x << " " << y;
    EXPECT_EQ(at(0, 0, 39), 250);
}

// The key wait of the office: n - 1 passes of a BIOS tick with the animation, 0 on a key.
TEST_F(Office, WaitKeyIdle) {
    kit::keys_at({});
    EXPECT_EQ(kn::wait_key_idle(1), 1);
    EXPECT_EQ(kit::ticks_since_keys_at(), 0u);
    kit::keys_at({});
    kn::ds_office_mouth_timer.set(20);
    EXPECT_EQ(kn::wait_key_idle(5), 5);
    EXPECT_EQ(kit::ticks_since_keys_at(), 4u);
    EXPECT_EQ(kn::ds_office_mouth_timer.get(), 16);
    kit::keys_at({{3, 'k'}});
    EXPECT_EQ(kn::wait_key_idle(0), 0);
    EXPECT_EQ(kit::ticks_since_keys_at(), 3u);
}

}  // namespace
