// Test builder of one small complete game (kit/game.h).
#include "kit/game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

#include "host/host.h"
#include "kit/archive.h"
#include "kit/boat.h"
#include "kit/career.h"
#include "kit/gfx.h"
#include "kit/keyboard.h"
#include "kit/lzw.h"
#include "kit/mission.h"
#include "kit/music.h"
#include "kit/raster.h"
#include "kit/river.h"
#include "kit/shell.h"
#include "kit/sprites.h"
#include "kit/stations.h"
#include "kit/terrain.h"
#include "kit/title.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/dos.h"

namespace kit {

namespace {

namespace fs = std::filesystem;

constexpr uint16_t STREAMS = 20;
// The effect programs: effect n at EFFECTS + 6n (tempo, one note, end); the engine's program
// runs through the bytes the engine sound rewrites (DBA0 its tempo, DBA2 its legato, six notes
// from DBA5).
constexpr uint16_t EFFECTS = 0xDB38;
constexpr uint16_t ENGINE_PROGRAM = 0xDB9F;
constexpr uint16_t SFX_ENGINE = 6;

void put_name(uint16_t at, const std::string& text) { plant_ds_string(at, text); }

// What the shell's start reads from the image: the archive's names, the configuration file's
// open mode, the run-time's 20 streams (the first five DOS's own), the card tables.
void plant_shell() {
    put_name(kn::ds_directory_name.off, "ARC.DIR");
    put_name(kn::ds_archive_name.off, "ARC");
    put_name(kn::ds_cfg_mode.off, "rb");
    for (uint16_t i = 0; i < STREAMS; ++i) {
        const uint16_t entry = static_cast<uint16_t>(kn::ds_stream_table + kn::STREAM_ENTRY_BYTES * i);
        plant_ds(entry, {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i < 5 ? kn::STREAM_READ : 0),
                         static_cast<uint8_t>(i < 5 ? i : 0xFF)});
    }
    plant_ds_word(kn::ds_stream_last.off,
                  static_cast<uint16_t>(kn::ds_stream_table + kn::STREAM_ENTRY_BYTES * (STREAMS - 1)));
    for (int m = 0; m < 20; ++m) kn::ds_wr8(static_cast<uint16_t>(kn::ds_card_of_mode.off + m), card_of_mode(m));
    plant_ds(kn::ds_card_video_modes.off, Bytes(CARD_VIDEO_MODES, CARD_VIDEO_MODES + 6));
    put_name(kn::ds_prompt_before_mode.off, "rb");
    put_name(kn::ds_prompt_before_name.off, "DISK1.DAT");
    put_name(kn::ds_prompt_after_mode.off, "rb");
    put_name(kn::ds_prompt_after_name.off, "DISK2.DAT");
}

// The graphics kit's Hercules registers give the card's 720 x 348 graphics; the game's Hercules
// mode draws the library's mode 4 in two banks of 80-byte rows, so this game's registers show
// exactly that: 40 character columns (640 pixels), 100 rows of 2 scan lines.
void plant_hercules_layout() {
    plant_ds(kn::ds_herc_crtc.off, {0x35, 0x28, 0x2D, 0x07, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x00, 0x00});
}

// The keyboard kit gives the keypad its Num Lock characters; this game's keypad gives the game's
// keypad keys 145-153 (7 8 9 / 4 5 6 / 1 2 3) without Num Lock, as the menus and the stations read them.
void plant_keypad_keys() {
    constexpr uint16_t PLAIN = 20;
    constexpr uint16_t SHIFTED = 132;
    const std::pair<uint8_t, uint8_t> keys[9] = {{0x47, 145}, {0x48, 146}, {0x49, 147}, {0x4B, 148}, {0x4C, 149},
                                                 {0x4D, 150}, {0x4F, 151}, {0x50, 152}, {0x51, 153}};
    for (const auto& [scancode, key] : keys) {
        for (const uint16_t table : {PLAIN, SHIFTED})
            plant_cs(kn::cs_keyboard_tables.seg, static_cast<uint16_t>(kn::cs_keyboard_tables.off + table + scancode), {key});
    }
}

// The effect programs and the speaker's note table.
void plant_effects() {
    for (uint16_t n = 0; n <= 12; ++n) {
        const auto at = static_cast<uint16_t>(EFFECTS + 6 * n);
        plant_ds(at, {0x4D, 4, static_cast<uint8_t>(1 + n % 12), 2, 0x0F, 0});
        plant_ds_word(static_cast<uint16_t>(kn::ds_sfx_programs.off + 2 * n), n == SFX_ENGINE ? ENGINE_PROGRAM : at);
    }
    Bytes engine = {0x4D, 4, 0x0D, 1, 0x0D, 0};
    for (int k = 0; k < 6; ++k) {
        engine.push_back(static_cast<uint8_t>(1 + k));
        engine.push_back(3);
    }
    engine.push_back(0x0F);
    engine.push_back(0);
    plant_ds(ENGINE_PROGRAM, engine);
    // Octave 0 of the speaker: A at 440 Hz over the PIT's 1,193,182 Hz, then the semitones below.
    static constexpr uint16_t NOTES[12] = {4560, 4304, 4063, 3834, 3619, 3416, 3224, 3043, 2873, 2711, 2559, 2415};
    for (int i = 0; i < 12; ++i)
        plant_ds_word(static_cast<uint16_t>(kn::ds_sfx_speaker_notes.off + 2 * i), NOTES[i]);
}

// The memory image of KN.EXE back into the file's image: relocated words lose the load segment
// the loader adds again.
void take_image(SyntheticExe& exe) {
    std::memcpy(exe.image.data(), kn::mem + kn::KN_IMAGE_LINEAR, exe.image.size());
    for (const kn::Relocation& r : exe.relocations) {
        const uint32_t at = uint32_t{r.segment} * 16 + r.offset;
        if (at + 1 >= exe.image.size()) continue;
        const auto w = static_cast<uint16_t>((exe.image[at] | exe.image[at + 1] << 8) - kn::LOAD_SEGMENT);
        exe.image[at] = static_cast<uint8_t>(w);
        exe.image[at + 1] = static_cast<uint8_t>(w >> 8);
    }
}

// The colour of a marker band's pixel (x, y) for screen `number`, or -1 outside the band.
int band_colour(int number, int top, int x, int y) {
    if (number < 0 || y < top || y >= top + MARK_ROWS || x < MARK_X || x >= MARK_X + 8 * MARK_BARS) return -1;
    const int bar = (x - MARK_X) / 8;
    if (bar == 0) return MARK_WHITE;
    if (bar == MARK_BARS - 1) return MARK_BLACK;
    return (number >> (8 - bar)) & 1 ? MARK_WHITE : MARK_BLACK;
}

// A picture of the background colour with the band of `number` (when its rows hold the band)
// and the picture's extra pixels, as runs of at most 255 pixels, padded with empty runs to the
// count the game draws it with.
Bytes band_picture_runs(const TitlePicture& p, int number, int top) {
    Bytes runs;
    int colour = -1;
    int length = 0;
    const auto flush = [&] {
        if (length > 0) {
            runs.push_back(static_cast<uint8_t>(colour));
            runs.push_back(static_cast<uint8_t>(length));
        }
        length = 0;
    };
    for (int y = p.bottom; y > p.bottom - p.rows; --y) {
        for (int x = p.x; x < p.x + p.width; ++x) {
            // A negative top: the band on each of the rows the reader tries.
            int c = top >= 0 ? band_colour(number, top, x, y) : -1;
            for (const int t : {MARK_TOP, MARK_TOP_OFFICE, MARK_TOP_MAP})
                if (top < 0 && c < 0) c = band_colour(number, t, x, y);
            if (c < 0) c = MARK_BACKGROUND;
            for (const auto& [ex, ey, ec] : p.extra)
                if (ex == x && ey == y) c = ec;
            if (c != colour || length == 255) {
                flush();
                colour = c;
            }
            ++length;
        }
    }
    flush();
    EXPECT_LE(runs.size(), 2u * p.runs) << p.file << " needs more runs than the game draws";
    runs.resize(2u * p.runs, 0);
    return runs;
}

Bytes encoded(const TitlePicture& p, int number, int top = MARK_TOP) {
    static std::map<std::string, Bytes> cache;
    const std::string key = p.file + ":" + std::to_string(p.runs) + ":" + std::to_string(number) + ":" + std::to_string(top);
    auto [it, fresh] = cache.try_emplace(key);
    if (fresh) it->second = lzw_encode(band_picture_runs(p, number, top));
    return it->second;
}

// The palette files: VGA entry 0 black, 15 white, the background 1 a dark blue, the others
// apart from them; EGA registers 0 black, 15 white (3Fh, white on the Tandy too), i otherwise;
// EGA and Tandy colours 16-31 as 0-15; CGA and Hercules: 0 black, 15 white (colour 3 in all four
// pixels), 1 colour 1, the rest colour 2.
Bytes game_palette() {
    Bytes p;
    for (int i = 0; i < 32; ++i) {
        const uint8_t r = i == 15 ? 63 : i == 0 || i == 1 ? 0 : static_cast<uint8_t>(i);
        const uint8_t g = i == 15 ? 63 : i == 0 || i == 1 ? 0 : static_cast<uint8_t>(40 - i);
        const uint8_t b = i == 15 ? 63 : i == 0 ? 0 : i == 1 ? 32 : static_cast<uint8_t>(20);
        p.insert(p.end(), {r, g, b});
    }
    const auto word = [&p](uint16_t w) {
        p.push_back(static_cast<uint8_t>(w));
        p.push_back(static_cast<uint8_t>(w >> 8));
    };
    for (uint16_t i = 0; i < 16; ++i) word(i == 15 ? 0x3F : i);
    for (uint16_t i = 16; i < 32; ++i) word(static_cast<uint16_t>(i == 31 ? 0x3F : i - 16));
    for (uint16_t i = 0; i < 32; ++i) word(i == 0 ? 0x200 : i == 15 || i == 31 ? 0x2FF : i == 1 ? 0x255 : 0x2AA);
    return p;
}

// The title's pictures (both cards' strip screens), each screen's band in its lowest picture.
void write_title_pictures(const fs::path& folder) {
    const std::map<std::string, int> bands = {{"T1.PIC", SCREEN_TITLE_1}, {"T2.PIC", SCREEN_TITLE_2},
                                              {"SV4.PIC", SCREEN_STRIPS}, {"SC2.PIC", SCREEN_STRIPS},
                                              {"R4.PIC", SCREEN_THIRD},   {"M2.PIC", SCREEN_MENU}};
    std::map<std::string, TitlePicture> pictures;
    for (const std::vector<TitlePicture>& list : {title_screen_pictures(19), title_screen_pictures(13), title_menu_pictures()})
        for (const TitlePicture& p : list) pictures.emplace(p.file, p);
    for (const auto& [file, p] : pictures) {
        const auto band = bands.find(file);
        write_file(folder / file, encoded(p, band == bands.end() ? -1 : band->second));
    }
    for (const char* palette : {"TP1.PAL", "TP2.PAL", "TP3.PAL", "MP.PAL"}) write_file(folder / palette, game_palette());
    write_file(folder / "TW.DAT", title_world());
    write_file(folder / "CURSOR.RUN", cursor_picture(19));
}

// Files that stay loose beside the archive: the prompt files and the music (opened as DOS files),
// the cursor, the load pictures and the stations' and guns' pictures.
bool stays_loose(const std::string& name) {
    static const std::string loose[] = {"KN.EXE", "DISK1.DAT", "DISK2.DAT", "KNS.MUS", "CURSOR.RUN", "P0C57", "P0C61"};
    for (const std::string& l : loose)
        if (name == l) return true;
    return name.size() == 5 && name[0] == 'S' && name[1] == '0';
}

// Moves every other file of the folder into the archive ARC and its directory ARC.DIR.
void pack_archive(const fs::path& folder) {
    std::vector<ArchiveFile> files;
    std::error_code ec;
    std::vector<fs::path> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    for (const fs::path& path : names) {
        if (stays_loose(path.filename().string())) continue;
        files.push_back({path.filename().string(), read_file(path)});
        fs::remove(path, ec);
    }
    const Archive archive = build_archive(files);
    // The directory has to fit its slot in front of the title's file names.
    EXPECT_LE((archive.entries.size() + 1) * kn::DIRECTORY_ENTRY_BYTES, size_t{kn::ds_title_world_name.off - kn::ds_archive_directory});
    write_file(folder / "ARC", archive.data);
    write_file(folder / "ARC.DIR", directory_bytes(archive.entries));
}

// The mission's pictures that show whole screens get bands, and the mission's palette is the
// game's (black 0 and white 15 for the bands to read): the map, the report's picture (the
// assignment's too, which writes its text over some rows: a band on each row the reader tries), the pilot's two strips looking ahead (the band crosses from the strip at 0 to
// the one at 104, above the gauges the station draws), the lower pictures of the bow (both gun loadouts), the midship and the stern.
void write_mission_pictures(const fs::path& folder) {
    write_file(folder / "PAL.DAT", game_palette());
    // Every daylight phase paints the sky in GAME_SKY and the water in GAME_WATER (CGA's four:
    // 1 and 2), the terrain in 5 and 6 (CGA 3).
    for (int t = 0; t < 4; ++t) {
        const fs::path file = folder / numbered("W", t, "A.DAT");
        Bytes world = read_file(file);
        for (size_t phase = 0; phase < 4; ++phase) {
            const size_t at = static_cast<size_t>(kn::ds_daylight_colours.off - kn::ds_world_a) + 4 * phase;
            const uint8_t colours[8] = {GAME_SKY, GAME_WATER, 5, 6, 1, 2, 3, 3};
            for (size_t k = 0; k < 4; ++k) {
                world[at + k] = colours[k];
                world[at + 16 + k] = colours[4 + k];
            }
        }
        write_file(file, world);
    }
    struct Band {
        const char* file;
        uint16_t runs;
        int x, width, rows, number;
        int top = MARK_TOP;
    };
    static constexpr Band BANDS[] = {
        {"P0C61", 3849, 0, 320, 200, SCREEN_MISSION_MAP}, {"S0BDE", 4551, 0, 320, 200, SCREEN_REPORT, -1},
        {"S0BC2", 4471, 0, 104, 200, SCREEN_PILOT, MARK_TOP_PILOT},
        {"S0BC9", 4013, 104, 112, 200, SCREEN_PILOT, MARK_TOP_PILOT},
        {"S0BED", 9496, 0, 320, 120, SCREEN_BOW},         {"S0BFB", 10341, 0, 320, 120, SCREEN_BOW},
        {"S0C35", 10692, 0, 320, 112, SCREEN_MIDSHIP},    {"S0C27", 9962, 0, 320, 112, SCREEN_MIDSHIP},
        {"S0C43", 8245, 0, 320, 112, SCREEN_MIDSHIP},     {"S0C09", 8245, 0, 320, 112, SCREEN_STERN},
        {"S0C18", 7858, 0, 320, 112, SCREEN_STERN},
    };
    for (const Band& b : BANDS) {
        const TitlePicture p{b.file, b.runs, b.x, 199, b.width, b.rows, 0, 0};
        write_file(folder / b.file, encoded(p, b.number, b.top));
    }
}

}  // namespace

void write_game(const fs::path& folder, const GameOptions& options) {
    std::error_code ec;
    fs::create_directories(folder, ec);

    // The image starts empty but for the identity strings.
    SyntheticExe exe = synthetic_exe();
    {
        const SyntheticExe plain = exe;
        std::fill(exe.image.begin(), exe.image.end(), 0);
        for (const auto& [at, n] : {std::pair{0x0123, 12}, std::pair{0x0A0E, 13}, std::pair{0xE72E, 5}}) {
            const uint32_t from = kn::DS_BASE - kn::KN_IMAGE_LINEAR + static_cast<uint32_t>(at);
            std::copy_n(plain.image.begin() + from, n, exe.image.begin() + from);
        }
    }
    std::memset(kn::mem, 0, kn::MEM_SIZE);
    std::memcpy(kn::mem + kn::KN_IMAGE_LINEAR, exe.image.data(), exe.image.size());
    kn::host_set_game_dir(folder.string().c_str());

    // ---- The image's tables and texts. Where two pieces name the same place, the later one
    // decides: the office picture's name is the front end's (after the title's), the theatres'
    // map picture names and the theatre files are the mission's (after the front end's), whose
    // world files also carry the maps' pair counts; the keypad, the Hercules registers and the
    // palettes are this game's own (below).
    plant_shell();
    plant_gfx_tables();
    plant_hercules_layout();
    plant_lzw_data();
    plant_dissolve_tables();
    plant_font();
    plant_keyboard_tables();
    plant_keypad_keys();
    plant_effects();
    plant_speaker_music();
    plant_title_names();
    plant_career_names();
    for (int c = 0; c < 256; ++c) {
        const uint8_t cls = c >= 'A' && c <= 'Z' ? 1 : c >= 'a' && c <= 'z' ? 2 : c >= '0' && c <= '9' ? 4 : 0;
        plant_ds(static_cast<uint16_t>(kn::ds_char_classes + c), {cls});
    }
    plant_view_tables();
    plant_raster_tables();
    plant_cga_pixel_tables();
    plant_panel_tables();
    plant_needle_points();
    plant_gauge_positions();
    plant_helm_tables();
    plant_mission_tables();
    plant_river_tables();

    // ---- Files.
    write_title_pictures(folder);
    write_file(folder / "DISK1.DAT", {1});
    write_file(folder / "DISK2.DAT", {2});

    plant_career_data();
    write_file(folder / "HQ.DAT", career_world());
    write_file(folder / "HQ.PAL", game_palette());
    // The office's band lies in its lowest strip, above the speech lines; the folders' at the foot
    // of the folder picture; the maps' in their lower halves.
    std::map<std::string, std::pair<int, int>> bands = {
        {"OB.PIC", {SCREEN_OFFICE, MARK_TOP_OFFICE}}, {"FOLD.PIC", {SCREEN_FOLDER, MARK_TOP}},
        {"OVL.PIC", {SCREEN_MAP, MARK_TOP_MAP}}, {"ML0.PIC", {SCREEN_MAP, MARK_TOP_MAP}},
        {"ML1.PIC", {SCREEN_MAP, MARK_TOP_MAP}}, {"ML2.PIC", {SCREEN_MAP, MARK_TOP_MAP}}};
    for (const TitlePicture& p : career_pictures()) {
        auto band = bands.find(p.file);
        // The specification pages carry theirs low on the page.
        if (band == bands.end() && p.file.size() >= 6 && p.file[0] == 'S' && p.file.ends_with(".PIC"))
            band = bands.emplace(p.file, std::pair{int{SCREEN_SPEC}, MARK_TOP_MAP}).first;
        write_file(folder / p.file, band == bands.end() ? encoded(p, -1) : encoded(p, band->second.first, band->second.second));
    }
    install_mission_files(folder);
    install_river_files(folder);
    write_mission_pictures(folder);

    // The title music for the speaker: a short phrase, then the end mark.
    put_name(kn::ds_music_file_speaker.off, "KNS.MUS");
    write_file(folder / "KNS.MUS",
               MusicStream().note_on(0, 60, 100, 12).note_off(0, 4).note_on(0, 64, 100, 12).note_off(0, 4)
                   .note_on(0, 67, 100, 24).note_off(0, 8).end().file());

    pack_archive(folder);

    take_image(exe);
    write_file(folder / "KN.EXE", options.exepack ? exepack_mz(exe) : plain_mz(exe));
}

std::optional<Snapshot> read_bmp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u16 = [&b](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    const uint32_t data = u32(10);
    const auto width = static_cast<int32_t>(u32(18));
    const auto height = static_cast<int32_t>(u32(22));
    const uint32_t bpp = u16(28);
    if (width <= 0 || height == 0 || (bpp != 24 && bpp != 32)) return std::nullopt;
    const int rows = height < 0 ? -height : height;
    const size_t stride = (static_cast<size_t>(width) * bpp / 8 + 3) / 4 * 4;
    if (data + stride * rows > b.size()) return std::nullopt;
    Snapshot s;
    s.width = width;
    s.height = rows;
    s.px.resize(static_cast<size_t>(width) * rows);
    for (int y = 0; y < rows; ++y) {
        const size_t row = data + stride * static_cast<size_t>(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t at = row + static_cast<size_t>(x) * bpp / 8;
            s.px[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16);
        }
    }
    return s;
}

int read_marker(const Snapshot& snap) {
    // The pilot's rows first: the gauges the station draws over the lowest rows can pass for a band.
    for (const int top : {MARK_TOP_PILOT, MARK_TOP, MARK_TOP_OFFICE, MARK_TOP_MAP}) {
        const int n = read_marker_at(snap, top);
        if (n >= 0) return n;
    }
    return -1;
}

int read_marker_at(const Snapshot& snap, int top) {
    // A bar's mean brightness (0-765) over its middle, the screen's 320 x 200 spread over the
    // snapshot (two pixels a screen pixel on Hercules, the colour's two bits).
    const auto level = [&snap, top](int bar) {
        const int x0 = (MARK_X + 8 * bar + 2) * snap.width / 320;
        const int x1 = (MARK_X + 8 * bar + 6) * snap.width / 320;
        const int y0 = top * snap.height / 200;
        const int y1 = (top + MARK_ROWS) * snap.height / 200;
        long sum = 0;
        long n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = snap.at(x, y);
                sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                ++n;
            }
        }
        return n == 0 ? 0 : static_cast<int>(sum / n);
    };
    const int white = level(0);
    const int black = level(MARK_BARS - 1);
    if (white - black < 200) return -1;
    // Every bar is clearly one of the two.
    const int margin = (white - black) / 4;
    int number = 0;
    for (int bar = 1; bar < MARK_BARS - 1; ++bar) {
        const int v = level(bar);
        const bool one = v >= white - margin && v <= white + margin;
        const bool zero = v >= black - margin && v <= black + margin;
        if (one == zero) return -1;
        number = number << 1 | (one ? 1 : 0);
    }
    return number;
}

std::vector<Snapshot> snapshots_in(const fs::path& dir) {
    std::vector<Snapshot> out;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "snap%04d.bmp", i);
        std::optional<Snapshot> snap = read_bmp(dir / name);
        if (!snap) break;
        out.push_back(std::move(*snap));
    }
    return out;
}

std::vector<int> markers_in(const fs::path& dir) {
    std::vector<int> out;
    for (const Snapshot& snap : snapshots_in(dir)) {
        const int m = read_marker(snap);
        if (out.empty() || out.back() != m) out.push_back(m);
    }
    return out;
}

}  // namespace kit
