// Test builders for the title, the menus and the office.
#include "kit/title.h"

#include <algorithm>
#include <map>

#include "game/shell.h"
#include "kit/lzw.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/interrupts.h"

namespace kit {

namespace {

namespace fs = std::filesystem;

// Offsets of the world file's texts from its start at DS:6E54.
constexpr size_t WORLD_TICK_PATH = 0x6E9F - 0x6E54;
// The tick path fills the 18 bytes before this offset (4Bh to 5Ch), so the credits begin right
// after its ninth pair.
constexpr size_t WORLD_CREDITS = 0x6EB1 - 0x6E54;
// The credits have 256 bytes before this offset; title_world writes the menu texts after them, so
// a longer credits record would have its end overwritten.
constexpr size_t WORLD_MENU_TEXTS = 0x6FB1 - 0x6E54;

// The file names, where the game keeps them.
struct Name {
    // Offset in the data segment at which plant_title_names puts the text.
    uint16_t at;
    const char* text;
};
// M1.PIC, M2.PIC and M3.PIC each stand at two offsets, and both places have to be planted.
constexpr Name NAMES[] = {
    {0x0722, "TW.DAT"},  {0x072B, "TP1.PAL"}, {0x0738, "T1.PIC"},  {0x0740, "T2.PIC"},
    {0x0748, "SV1.PIC"}, {0x0753, "SV2.PIC"}, {0x075E, "SV3.PIC"}, {0x0769, "SV4.PIC"},
    {0x0774, "SC1.PIC"}, {0x0780, "SC2.PIC"}, {0x078C, "M1.PIC"},  {0x0797, "M2.PIC"},
    {0x07A2, "M3.PIC"},  {0x07AD, "TP2.PAL"}, {0x07BA, "R1.PIC"},  {0x07C5, "R2.PIC"},
    {0x07D0, "R3.PIC"},  {0x07DB, "R4.PIC"},  {0x07E6, "TP3.PAL"}, {0x07F3, "M1.PIC"},
    {0x07FE, "M2.PIC"},  {0x0809, "M3.PIC"},  {0x0814, "MP.PAL"},  {0x0A00, "CURSOR.RUN"},
    {0x0B1D, OFFICE_PICTURE},
};

// Low byte first, as the machine stores its words.
void add_word(Bytes& b, uint16_t w) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(w >> 8));
}

// Runs of one colour over `pixels` pixels, at most 255 each.
void add_fill(Bytes& runs, uint8_t colour, int pixels) {
    // 600 pixels become runs of 255, 255 and 90; a count of zero or below adds nothing.
    while (pixels > 0) {
        const int n = pixels < 255 ? pixels : 255;
        runs.push_back(colour);
        runs.push_back(static_cast<uint8_t>(n));
        pixels -= n;
    }
}

}  // namespace

// The pixel value a mark has in the given mode: mode 4 has four colours and modes 9 and 13
// sixteen, so these get a value within their range, while other modes keep TITLE_MARK itself.
uint8_t title_mark_pixel(int mode) {
    switch (mode) {
    case 4: return 3;
    case 9: case 13: return 14;
    default: return TITLE_MARK;
    }
}

std::vector<TitlePicture> title_screen_pictures(int mode) {
    std::vector<TitlePicture> p = {
        {"T1.PIC", 7007, 0, 199, 320, 200, 30, 30},
        {"T2.PIC", 2181, 0, 199, 320, 200, 40, 40,
         {{SPRITE_PIXELS[0][0], SPRITE_PIXELS[0][1], SPRITE_PIXELS[0][2]},
          {SPRITE_PIXELS[1][0], SPRITE_PIXELS[1][1], SPRITE_PIXELS[1][2]}}},
    };
    // Either set covers rows 0-199 without a gap: four strips of 50 rows in mode 19, otherwise
    // rows 0-96 from SC1.PIC and 97-199 from SC2.PIC.
    if (mode == 19) {
        p.push_back({"SV1.PIC", 8460, 0, 49, 320, 50, 50, 10});
        p.push_back({"SV2.PIC", 7892, 0, 99, 320, 50, 60, 70});
        p.push_back({"SV3.PIC", 6194, 0, 149, 320, 50, 70, 120});
        p.push_back({"SV4.PIC", 6691, 0, 199, 320, 50, 80, 170});
    } else {
        p.push_back({"SC2.PIC", 10940, 0, 199, 320, 103, 100, 150});
        p.push_back({"SC1.PIC", 11928, 0, 96, 320, 97, 90, 20});
    }
    // The four strips meet edge to edge as well: rows 0-63, 64-99, 100-148 and 149-199.
    p.push_back({"R1.PIC", 8922, 0, 63, 320, 64, 110, 30});
    p.push_back({"R2.PIC", 6519, 0, 99, 320, 36, 120, 80});
    p.push_back({"R3.PIC", 6716, 0, 148, 320, 49, 130, 120});
    p.push_back({"R4.PIC", 5846, 0, 199, 320, 51, 140, 180});
    return p;
}

// M3.PIC covers rows 0-89 and M2.PIC rows 90-199; M1.PIC lies over the right half of M2.PIC's
// rows, from column 160.
std::vector<TitlePicture> title_menu_pictures() {
    return {
        {"M3.PIC", 11431, 0, 89, 320, 90, 10, 20},
        {"M2.PIC", 5586, 0, 199, 320, 110, 20, 150},
        {"M1.PIC", 7883, 160, 199, 160, 110, 200, 180},
    };
}

// The picture is colour 0 but for its marks. T1.PIC's mark at (30, 30) with bottom row 199 is
// pixel 169 x 320 + 30 = 54110, so 54110 zeros come before it and 9889 after it.
Bytes title_picture_runs(const TitlePicture& p) {
    // Pixel k of the picture: row bottom - k / width, column x + k % width.
    std::vector<std::pair<int, uint8_t>> pixels = {{(p.bottom - p.mark_y) * p.width + (p.mark_x - p.x), TITLE_MARK}};
    for (const auto& [x, y, colour] : p.extra)
        pixels.push_back({(p.bottom - y) * p.width + (x - p.x), static_cast<uint8_t>(colour)});
    // The runs are written in one forward pass, so the marks must be in pixel order, and no two
    // may share a pixel: the second would still add its own pixel and shift the rest by one.
    std::sort(pixels.begin(), pixels.end());
    Bytes runs;
    int done = 0;
    for (const auto& [k, colour] : pixels) {
        add_fill(runs, 0, k - done);
        add_fill(runs, colour, 1);
        done = k + 1;
    }
    add_fill(runs, 0, p.width * p.rows - done);
    // Runs of length 0 bring the data up to the picture's run count without adding pixels; T1.PIC
    // needs only 253 of its 7007.
    while (runs.size() < 2u * p.runs) {
        runs.push_back(0);
        runs.push_back(0);
    }
    runs.resize(2u * p.runs);
    return runs;
}

// `bytes` must be at least 378: the menu texts start at 349 and take 29 bytes with their end
// marks, and the writes are not checked against the size.
Bytes title_world(size_t bytes) {
    Bytes w(bytes, 0);
    for (int i = 0; i < 9; ++i) {
        w[WORLD_TICK_PATH + 2 * i] = static_cast<uint8_t>(TICK_PATH[i][0]);
        w[WORLD_TICK_PATH + 2 * i + 1] = static_cast<uint8_t>(TICK_PATH[i][1]);
    }
    Bytes credits = text_record(1, 24, "CREDITS", 0xAA);
    credits.push_back(0);
    credits.push_back(0);
    std::copy(credits.begin(), credits.end(), w.begin() + WORLD_CREDITS);
    size_t at = WORLD_MENU_TEXTS;
    for (const char* item : {"CAREER", "GUNNERY", "GRENADE", "PILOT"}) {
        for (const char* c = item; *c; ++c) w[at++] = static_cast<uint8_t>(*c);
        // Each item ends with 80h, not with a zero byte.
        w[at++] = 0x80;
    }
    return w;
}

// 224 bytes before padding: 32 colours of three bytes, then two tables of 32 words. Colour 5 is
// (5, 5, 58), so each entry differs from the others and stays within 0-63.
Bytes title_palette(size_t bytes) {
    Bytes p;
    for (int i = 0; i < 32; ++i) {
        p.push_back(static_cast<uint8_t>(i));
        p.push_back(static_cast<uint8_t>(i));
        p.push_back(static_cast<uint8_t>(63 - i));
    }
    for (uint16_t i = 0; i < 16; ++i) add_word(p, i);
    for (int i = 16; i < 32; ++i) add_word(p, i == TITLE_MARK ? 0x00EE : 0);
    for (int i = 0; i < 32; ++i) add_word(p, i == TITLE_MARK ? 0x00FF : 0);
    p.resize(bytes, 0);
    return p;
}

Bytes cursor_picture(int mode) {
    const bool cga = mode == 4;
    const uint8_t layers[3] = {static_cast<uint8_t>(cga ? 0 : 6), static_cast<uint8_t>(cga ? 1 : 8),
                               static_cast<uint8_t>(cga ? 2 : 12)};
    const uint8_t marker = cga ? 2 : 15;
    Bytes runs;
    // From the bottom row 35 up: the markers' column at the left of rows 35-21, then the cursor
    // rows 20-0, row y in the layer y mod 3.
    for (int y = 35; y >= 0; --y) {
        if (y > 20) {
            add_fill(runs, marker, 1);
            add_fill(runs, 0, 23);
        } else {
            add_fill(runs, layers[y % 3], 24);
        }
    }
    // The rows above give 15 x 2 + 21 = 51 runs; zeros fill the rest of the 86.
    runs.resize(2 * 86, 0);
    return runs;
}

void plant_title_names() {
    for (const Name& n : NAMES) plant_ds_string(n.at, n.text);
    plant_ds(kn::ds_folder_label_template.off, {'F', '-', '#', '-'});
}

void write_title_files(const fs::path& folder, int mode) {
    write_file(folder / "TW.DAT", title_world());
    for (const char* palette : {"TP1.PAL", "TP2.PAL", "TP3.PAL", "MP.PAL"})
        write_file(folder / palette, title_palette());
    // Both screen sets are written whatever the mode, which only changes the cursor; files in both
    // lists are written twice with the same bytes.
    for (const std::vector<TitlePicture>& list :
         {title_screen_pictures(19), title_screen_pictures(13), title_menu_pictures()}) {
        for (const TitlePicture& p : list) {
            // Encoded once per run of the tests: the pictures never change.
            static std::map<std::string, Bytes> encoded;
            // The file name alone is the key, so entries that share a name must describe the same
            // picture.
            auto [it, fresh] = encoded.try_emplace(p.file);
            if (fresh) it->second = lzw_encode(title_picture_runs(p));
            write_file(folder / p.file, it->second);
        }
    }
    // Plain runs without LZW, and made anew on each call because they depend on the mode.
    write_file(folder / "CURSOR.RUN", cursor_picture(mode));
}

void title_machine(kn::Machine machine, int mode, const fs::path& folder, bool started) {
    shell_machine(machine, folder);
    // The mode is the first byte of the configuration, which must be on disk before config_load
    // runs below.
    write_file(folder / "KESTRUN.CFG", {static_cast<uint8_t>(mode), 0, 0, 0, 0, 0});
    if (started) {
        kn::ds_phase.set(255);
        kn::config_load();
        kn::ds_phase.set(0);
        kn::kbd_install();
        kn::mem_alloc_all();
    }
    plant_lzw_data();
    plant_dissolve_tables();
    plant_font();
    effects_start();
    // The engine is not installed yet; it takes INT 08h over when the title turns it on.
    kn::ds_sfx_on.set(0);
    kn::ds_sfx_int_number.set(8);
    plant_title_names();
    write_title_files(folder, mode);
    kn::ds_demo_mode.set(0);
    kn::ds_title_full.set(0);
    kn::ds_sound_off.set(1);
    kn::ds_engine_noise_off.set(0);
    kn::ds_prompt_wait.set(0);
    kn::ds_joystick_on.set(0);
    kn::ds_kbd_char.set(0);
    kn::ds_kbd_ctrl.set(0);
    kn::ds_music_on.set(0);
    kn::ds_face_state.set(0);
    kn::ds_folder_open.set(0);
    kn::ds_office_quiet.set(0);
    kn::ds_office_mouth_timer.set(0);
    kn::ds_office_eye_timer.set(0);
}

}  // namespace kit
