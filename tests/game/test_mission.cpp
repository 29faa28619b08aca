// A mission from start to end: the start's colours, counters and hooks; the load of its files
// (each bounded by its slot); the initial state; and the mission loop's passes, redraws, map
// markers, key reads and end.
#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/mission.h"
#include "graphics/gfx.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "host/host.h"
#include "kit/game.h"
#include "kit/kit.h"
#include "kit/lzw.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/river.h"
#include "kit/shell.h"
#include "kit/sprites.h"
#include "kit/stations.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "sound/sfx_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int VGA = 19;
constexpr uint16_t PAGE0 = 0xA000;
constexpr uint8_t REPORT_COLOUR = 9;

// ---- What the host's mission hooks saw.
struct Hooks {
    int started = 0;
    int passes = 0;
    int ended = 0;
    int frames = 0;
    int end_at_pass = 0;  // at the top of this pass the mission is made to end (station 9)
    std::vector<uint16_t> pass_ticks;
    std::vector<uint16_t> pass_keys;
    std::vector<uint8_t> key_bytes;  // ds_key at the top of each pass
    std::vector<uint16_t> stations;
    uint16_t (*each_pass)(int pass, uint16_t key) = nullptr;
};
Hooks g_hooks;

void on_started() { ++g_hooks.started; }
uint16_t on_pass(uint16_t key) {
    ++g_hooks.passes;
    g_hooks.pass_ticks.push_back(kn::ds_tick_count.get());
    g_hooks.pass_keys.push_back(key);
    g_hooks.key_bytes.push_back(kn::ds_key.get());
    g_hooks.stations.push_back(kn::ds_station.get());
    if (g_hooks.each_pass != nullptr) key = g_hooks.each_pass(g_hooks.passes, key);
    if (g_hooks.passes == g_hooks.end_at_pass) {
        kn::ds_station.set(9);
        kn::ds_shown_station.set(9);
    }
    return key;
}
void on_ended() { ++g_hooks.ended; }
void on_frame() { ++g_hooks.frames; }

void hooks_install() {
    g_hooks = Hooks{};
    kn::host_set_mission_handlers(on_started, on_pass, on_ended);
    kn::host_set_frame_hook(on_frame);
}
void hooks_remove() {
    kn::host_set_mission_handlers(nullptr, nullptr, nullptr);
    kn::host_set_frame_hook(nullptr);
}

// ---- The loop on a planted VGA machine with the game's tick running.
class MissionLoop : public ::testing::Test {
protected:
    void SetUp() override {
        pages_ = kit::mission_loop_machine();
        hooks_install();
    }
    void TearDown() override { hooks_remove(); }
    // The station and chase flag, with the screen on display already drawn for them.
    static void at_station(uint16_t station, uint8_t chase) {
        kn::ds_station.set(station);
        kn::ds_shown_station.set(station);
        kn::ds_chase_on.set(chase);
        kn::ds_shown_chase.set(chase);
        kn::ds_pilot_look.set(1);
        kn::ds_shown_look.set(1);
    }
    kit::GfxPages pages_;
};

TEST_F(MissionLoop, EnteredAtStationNineEndsAtOnce) {
    kn::ds_station.set(9);
    kn::wr16(kn::bda_page_offset, 0x0150);  // a screen shake in progress
    kn::mission_loop(0x4321);
    EXPECT_EQ(g_hooks.passes, 0);
    EXPECT_EQ(g_hooks.started, 0);
    EXPECT_EQ(g_hooks.ended, 1);
    EXPECT_EQ(kn::rd16(kn::bda_page_offset), 0);  // display offset back to 0
    EXPECT_EQ(kit::effects(), "12");              // silence
    EXPECT_EQ(kn::ds_sfx_on.get(), 0);            // engine sound off
}

TEST_F(MissionLoop, PassesAtTheMapLastThreeTicksAndDrawTheMarkers) {
    struct Case {
        const char* name;
        uint16_t theatre;
        bool mission_marker;
    };
    for (const Case& c : {Case{"career", 0, true}, Case{"practice", 3, false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_theatre.set(c.theatre);
        g_hooks.end_at_pass = 3;
        kn::mission_loop(0x4321);
        EXPECT_EQ(g_hooks.passes, 3);
        EXPECT_EQ(g_hooks.ended, 1);
        for (size_t i = 1; i < g_hooks.pass_ticks.size(); ++i)
            EXPECT_GE(static_cast<uint16_t>(g_hooks.pass_ticks[i] - g_hooks.pass_ticks[i - 1]), 3) << i;
        EXPECT_EQ(g_hooks.frames, 0);
        EXPECT_EQ(kn::ds_frame_counter.get() != 0, true);
        // Two passes at the map (the third ends the mission): blink counter 2 and 3 drawn, 4 left.
        EXPECT_EQ(kn::ds_map_blink.get(), 4);
        // The last one (b = 3): the mission marker and the boat's pixel in colour 3, the boat's
        // bitmap in colour (3 + 3) AND 3 = 2. Boat at x 100h, z 200h: X 4, Z 8.
        const kit::PixelMap page = kit::read_page(VGA, PAGE0);
        EXPECT_EQ(page.at(28, 172), 3);
        EXPECT_EQ(page.at(25, 175), 2);
        EXPECT_EQ(page.at(25, 169), 2);
        EXPECT_EQ(page.at(25, 168), 0);
        // Mission 2 of theatre 0: x 104, y 62 upward for 8 rows.
        EXPECT_EQ(page.at(104, 62), c.mission_marker ? 3 : 0);
        EXPECT_EQ(page.at(104, 55), c.mission_marker ? 3 : 0);
        EXPECT_EQ(page.at(104, 54), 0);
    }
}

TEST_F(MissionLoop, RedrawsOnlyWhenTheScreenChanges) {
    // The damage report decodes its picture: without the decoder's dictionary its segment word
    // is 0 and the decoding writes over the interrupt vectors, the game's tick with them.
    kn::dos_heap_init();
    kit::plant_lzw_data();
    ASSERT_TRUE(kn::lzw_alloc());
    kit::plant_report_picture({{REPORT_COLOUR, 200}});
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_station_colours.off + 1), 0x15);
    kn::ds_sight_capture_colour.set(0x77);
    g_hooks.each_pass = [](int pass, uint16_t key) {
        // Unchanged at pass 1; the damage report from pass 2.
        const uint8_t shown = kit::read_page(VGA, PAGE0).at(10, 199);
        if (pass == 1) {
            EXPECT_EQ(kn::ds_sight_capture_colour.get(), 0x77);
        }
        if (pass == 2) {
            EXPECT_EQ(kn::ds_sight_capture_colour.get(), 0x77);  // nothing was redrawn
            EXPECT_NE(shown, REPORT_COLOUR);
            kn::ds_station.set(7);
        }
        if (pass == 3) {
            EXPECT_EQ(kn::ds_shown_station.get(), 7);
            EXPECT_EQ(kn::ds_sight_capture_colour.get(), 0x15);
            EXPECT_EQ(shown, REPORT_COLOUR);  // the report's picture, bottom row first
        }
        return key;
    };
    g_hooks.end_at_pass = 3;
    kn::mission_loop(0);
    EXPECT_EQ(g_hooks.passes, 3);
    kn::lzw_free();
}

TEST_F(MissionLoop, ChaseBandIsCopiedAtFullScreenStationsWithoutAFrameHook) {
    at_station(6, 1);
    kit::write_page(VGA, pages_.seg[1], kit::pattern_map(VGA, [](int x, int y) { return (x + 2 * y) % 200 + 1; }));
    g_hooks.end_at_pass = 2;
    kn::mission_loop(0);
    const kit::PixelMap page = kit::read_page(VGA, PAGE0);
    // Rows 64-127, x 40-295 of page 1 to rows 12-75 of page 0.
    for (const auto& [x, y] : {std::pair{40, 64}, std::pair{295, 127}, std::pair{100, 90}})
        EXPECT_EQ(page.at(x, y - 52), (x + 2 * y) % 200 + 1) << x << "," << y;
    EXPECT_EQ(page.at(39, 20), 0);
    EXPECT_EQ(page.at(296, 20), 0);
    EXPECT_EQ(g_hooks.frames, 0);
}

TEST_F(MissionLoop, TwoKeysAPassUnderTimeCompressionOneInTheDemonstration) {
    struct Case {
        const char* name;
        uint8_t compression;
        uint16_t demo;
        uint8_t key_after;  // ds_key at the top of pass 2
    };
    const Case cases[] = {
        {"no compression: the pass's one key", 0, 0, 'm'},
        {"compression: a second read finds no key", 1, 0, 0},
        {"demonstration: one read", 2, 1, 'm'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        kn::ds_time_compression.set(c.compression);
        kn::ds_demo_mode.set(c.demo);
        // The demonstration's key now, then (5, 'x') next: a second read would count the delay.
        kn::ds_demo_key.set('m');
        kn::ds_demo_delay.set(0);
        kn::ds_demo_pos.set(0);
        kit::plant_cs(kn::cs_demo_stream.seg, kn::cs_demo_stream.off, {5, 'x'});
        g_hooks.each_pass = [](int pass, uint16_t key) {
            if (pass == 1 && kn::ds_demo_mode.get() == 0) kn::ds_kbd_char.set('m');
            return key;
        };
        g_hooks.end_at_pass = 2;
        kn::mission_loop(0);
        ASSERT_EQ(g_hooks.key_bytes.size(), 2u);
        EXPECT_EQ(g_hooks.key_bytes[1], c.key_after);
        if (c.demo != 0) {
            EXPECT_EQ(kn::ds_demo_delay.get(), 4);  // pass 2 read once more
        }
    }
}

// ---- Loading.
// The load waits for the game's ticks (the fade to black): they come on a virtual clock of the
// test's own, whatever clock an earlier test left the host on.
class MissionLoad : public ::testing::Test {
protected:
    void SetUp() override { dir_ = kit::temp_dir("mission"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void machine(uint16_t theatre, uint16_t practice, const std::string& over_slot = "") {
        kit::mission_machine(dir_, over_slot);
        kn::ds_theatre.set(theatre);
        kn::ds_mission.set(2);
        kn::ds_mission_id.set(static_cast<uint16_t>(theatre * 8 + 2));
        kn::ds_practice_mode.set(practice);
        kn::ds_loadout_bow.set(0);
        kn::ds_loadout_stern.set(1);
        kn::ds_loadout_midship.set(0);
        kn::ds_demo_mode.set(0);
        kn::ds_special_flag.set(0);
    }
    const kit::VirtualClock clock_;
    fs::path dir_;
};

using MissionLoadDeathTest = MissionLoad;

TEST_F(MissionLoadDeathTest, AFileLongerThanItsSlotIsTheFileError) {
    struct Case {
        const char* file;
        uint16_t theatre, practice;
    };
    const Case cases[] = {
        {"PANC.DAT", 0, 0}, {"PANP.DAT", 3, 1}, {"W1A.DAT", 1, 0},
        {"W2B.DAT", 2, 0},  {"TH0.DAT", 0, 0},  {"TIL.DAT", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        machine(c.theatre, c.practice, c.file);
        EXPECT_EXIT(kn::mission_load(), ::testing::ExitedWithCode(2), "");
    }
}

TEST_F(MissionLoadDeathTest, PicturesLongerThanTheirSlotsAreTheFileError) {
    for (const char* file : {"S0BBB", "S0BE6", "S0C2E", "PAL.DAT", "P0C57", "M1B.PIC"}) {
        SCOPED_TRACE(file);
        machine(1, 0, file);
        EXPECT_EXIT(kn::mission_load(), ::testing::ExitedWithCode(2), "");
    }
}

TEST_F(MissionLoad, LoadsTheMissionsFiles) {
    for (uint16_t theatre : {0, 2, 3}) {
        SCOPED_TRACE(theatre);
        machine(theatre, theatre == 3 ? 1 : 0);
        kn::mission_load();
        EXPECT_EQ(kn::ds_rd8(static_cast<uint16_t>(kn::ds_lamps.off + 46)), theatre == 3 ? 0x9E : 0xC1);
        EXPECT_EQ(kn::ds_rd8(kn::ds_world_a + 6), theatre);           // world A
        EXPECT_EQ(kn::ds_rd8(kn::ds_theatre_data), theatre);          // the theatre
        EXPECT_EQ(kn::ds_world_b_length.get(), kit::MISSION_WORLD_B_BYTES);
        EXPECT_EQ(kn::far_rd8(kn::ds_far_block_F5D4.get(), 4), theatre);  // world B kept in its block
        EXPECT_EQ(kn::ds_tile_length.get(), 300);
        EXPECT_EQ(kn::ds_pilot_look.get(), 1);
        EXPECT_EQ(kn::ds_pairs_EEA4.get(), 3139);  // bow gun 0
        EXPECT_EQ(kn::ds_pairs_EE9A.get(), 3054);  // stern weapon 1
        EXPECT_EQ(kn::ds_pairs_EED4.get(), 10692); // midship weapon 0
        EXPECT_EQ(kn::ds_map_pairs.get(), 3849);
        EXPECT_EQ(kn::ds_map_pairs_F0E6.get(), 1000 + theatre);
        EXPECT_EQ(kn::ds_map_pairs_F0EC.get(), 2000 + theatre);
        EXPECT_EQ(kn::ds_draw_page.get(), 1);
        // The picture drawn on page 1: row y in colour (199 - y) AND 31 up to row 13.
        const kit::PixelMap page1 = kit::read_page(VGA, kn::ds_gfx_page_segments.word(1));
        for (int y : {199, 150, 100, 14})
            EXPECT_EQ(page1.at(160, y), (199 - y) & 31) << y;
    }
}

// Every object a mission makes itself (the missile, the special name's unit, the destroyed forms,
// the figures, wakes, splashes, wrecks, bursts and the marks of firing units) has a picture in the
// game folder's worlds of every theatre: built into the cache and drawn into the view, it is one
// solid block in one colour, never the sky's, the water's, the scenery's, the boat's or the units'.
TEST(MissionWorlds, EveryObjectAMissionMakesIsDrawnAsOneSolidPicture) {
    constexpr uint8_t SLOT = 12;
    constexpr uint16_t ENTRY = 40;
    constexpr int OBJECT = 5;
    struct Made {
        const char* what;
        uint8_t first, last;
    };
    const Made made[] = {
        {"missile", 18, 18},          {"special name's unit", 22, 22}, {"remains", 24, 24},
        {"figure", 36, 37},           {"damaged or destroyed", 48, 56}, {"wake", 63, 65},
        {"splash", 66, 71},           {"wreck", 72, 74},                {"burst", 75, 81},
        {"firing mark", 82, 84},
    };
    const uint8_t taken[] = {kit::GAME_SKY, kit::GAME_WATER, 7, 11, 13, kit::RIVER_UNIT_COLOUR};
    for (int theatre = 0; theatre < 4; ++theatre) {
        std::memset(kn::mem, 0, kn::MEM_SIZE);
        const kit::GfxPages pages = kit::plant_gfx_mode(VGA);
        kit::plant_sprite_slots();
        kit::plant_scale_records_ones();
        kit::plant_ds(kn::ds_world_a, kit::river_world_a(theatre));
        kit::plant_ds(kn::ds_world_b, kit::river_world_b(theatre));
        // A level view whose sprites stand on window row 47.
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_view_heading.off + 3), 76);
        kn::ds_view_pitch.set(0x80);
        for (const Made& m : made) {
            for (int type = m.first; type <= m.last; ++type) {
                SCOPED_TRACE(testing::Message() << "theatre " << theatre << ", " << m.what << " " << type);
                kit::write_page(VGA, pages.seg[1], kit::PixelMap{});
                kn::ds_view_band_top.set(63);
                kit::plant_object_type(OBJECT, static_cast<uint16_t>(0x0300 | type));
                kit::plant_visible_entry(
                    ENTRY, {.object = OBJECT, .distance = 0x4000, .column = 76, .depth = 0x80, .slot = SLOT});
                kn::sprite_prepare(ENTRY);
                kn::blit_record(ENTRY);
                const kit::PixelMap view = kit::read_page(VGA, pages.seg[1]);
                int left = 320, right = -1, top = 200, bottom = -1, drawn = 0;
                uint8_t colour = 0;
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 320; ++x) {
                        const uint8_t v = view.at(x, y);
                        if (v == 0) continue;
                        if (drawn++ == 0) colour = v;
                        EXPECT_EQ(v, colour) << x << "," << y;
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                if (drawn == 0) {
                    ADD_FAILURE() << "nothing drawn";
                    continue;
                }
                EXPECT_EQ(drawn, (right - left + 1) * (bottom - top + 1)) << "not one solid block";
                EXPECT_EQ(std::count(std::begin(taken), std::end(taken), colour), 0) << int{colour};
            }
        }
    }
}

TEST_F(MissionLoad, NightDarkensSevenPaletteEntries) {
    const kit::Bytes file = kit::palette_file();
    for (uint16_t mission : {2, 3}) {  // ids 2 (08:02, day) and 3 (02:03, night)
        SCOPED_TRACE(mission);
        machine(0, 0);
        kn::ds_mission.set(mission);
        kn::ds_mission_id.set(mission);
        kn::mission_load();
        const bool night = mission == 3;
        EXPECT_EQ(kn::ds_daylight.get(), night ? 0 : 1);
        for (int i = 0; i < 96; ++i) {
            const int entry = i / 3;
            const bool darker = night && (entry == 7 || entry == 8 || (entry >= 19 && entry <= 23));
            EXPECT_EQ(kn::ds_game_palette.byte(static_cast<uint16_t>(i)), static_cast<uint8_t>(file[i] - (darker ? 8 : 0))) << i;
        }
        EXPECT_EQ(kn::ds_rd16(static_cast<uint16_t>(kn::ds_colour_table.off + 14)),
                  night ? 0x0200 : file[0x952 - 0x8C4] | file[0x953 - 0x8C4] << 8);
    }
}

// ---- The initial state.
TEST_F(MissionLoad, SetupFromStaleValues) {
    machine(1, 0);
    kn::mission_load();
    // Every place the set-up writes, stale again; then the set-up alone.
    struct Place {
        uint16_t at;
        uint8_t value;
    };
    const std::vector<Place> places = {
        {0xD67D, 1}, {0xD67E, 1}, {0xD67F, 1}, {0xD8FD, 0}, {0xDA39, 0}, {0xB7FE, 0}, {0xB7FF, 0},
        {0xB7F1, 0}, {0xB7F2, 0}, {0xB808, 0}, {0xB809, 0}, {0xB816, 0}, {0xB817, 0}, {0xB81E, 0},
        {0xB81F, 0}, {0xB820, 0x80}, {0xB821, 0x80}, {0xB822, 0}, {0xB823, 0}, {0xB824, 0}, {0xB825, 0},
        {0xB82A, 0}, {0xB82E, 0}, {0xB82F, 0}, {0xB83D, 0}, {0xB83E, 0}, {0xD9B5, 0}, {0xD70D, 0},
        {0xD649, 0xFF}, {0xB82D, 0x80}, {0xB82C, 0x7F}, {0xB818, 0x40}, {0xB830, 8}, {0xB831, 0x30},
        {0xB836, 0xC0}, {0xB837, 0xC0}, {0xB838, 0xC0}, {0xD967, 8}, {0xD968, 8}, {0xD680, 8},
        // Projectile timers, incoming fire, and (the port's mend) transfer, salvo and missile.
        {0xD1BC, 0}, {0xD1DB, 0}, {0xD71F, 0}, {0xD726, 0}, {0xD6B4, 0}, {0xD6B5, 0}, {0xD727, 0},
        {0xD72E, 0}, {0xD6A8, 0}, {0xD6A0, 0}, {0xD6A1, 0}, {0xD6A6, 0}, {0xD6A7, 0},
        // Theatre 1: missile setting 41h, branch 2; route state.
        {0xD6AD, 0x41}, {0xD681, 2}, {0xD687, 0}, {0xD685, 2}, {0xD684, 1},
        // Mission 2's targets: objects 50-54.
        {0xB841, 50}, {0xB842, 0}, {0xB849, 54}, {0xB84A, 0},
        // No engines loadout: limits 59; clock record of id 10: 08:10, deadline 10:40.
        {0xB81C, 59}, {0xB81D, 59}, {0xB54B, 0x08}, {0xB54A, 10}, {0xB548, 0x10}, {0xB547, 40},
    };
    for (const Place& p : places) kn::ds_wr8(p.at, 0xA5);
    kn::ds_loadout_engines.set(0);
    kn::ds_mission_id.set(10);
    kn::mission_setup();
    for (const Place& p : places) EXPECT_EQ(kn::ds_rd8(p.at), p.value) << std::hex << p.at;
    EXPECT_EQ(kn::ds_sprite_seg_high.get(),
              kn::ds_far_block_F0DA.get().seg() + kn::ds_far_block_F0DA.get().off() / 16 + 1);
}

TEST_F(MissionLoad, SetupThrottlesEnginesAndTheSpecialFlag) {
    struct Case {
        uint16_t practice;
        uint8_t engines, speed, limit;
    };
    const Case cases[] = {{0, 0, 8, 103}, {1, 1, 70, 59}, {2, 1, 55, 103}, {3, 1, 8, 59}};
    machine(3, 1);
    kn::mission_load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.practice);
        kn::ds_practice_mode.set(c.practice);
        kn::ds_loadout_engines.set(c.limit == 103 ? 1 : 0);
        kn::ds_special_flag.set(c.practice == 2 ? 1 : 0);
        kn::ds_demo_mode.set(c.practice == 1 ? 1 : 0);
        kn::ds_object_x.set_word(0, 0x1234);
        kn::mission_setup();
        EXPECT_EQ(kn::ds_engine_state.byte(0), c.engines);
        EXPECT_EQ(kn::ds_engine_state.byte(1), c.engines);
        EXPECT_EQ(kn::ds_throttle.byte(0), c.engines ? c.speed : 0);
        EXPECT_EQ(kn::ds_throttle.byte(1), c.engines ? c.speed : 0);
        EXPECT_EQ(kn::ds_ordered_speed.get(), c.speed);
        EXPECT_EQ(kn::ds_throttle_limits.byte(0), c.limit);
        EXPECT_EQ(kn::ds_throttle_limits.byte(1), c.limit);
        // The demonstration's boat position.
        EXPECT_EQ(kn::ds_object_x.word(0), c.practice == 1 ? 0x0B00 : 0x1234);
        // The special flag: objects 36 to the scenery base - 1 become type 22.
        for (uint16_t o : {35, 36, 47, 48}) {
            const bool changed = c.practice == 2 && o >= 36 && o < kit::THEATRE_SCENERY_BASE;
            EXPECT_EQ(kn::ds_rd16(static_cast<uint16_t>(kn::ds_object_type.off + 2 * o)),
                      changed ? 22 : 1 + o % 56) << o;
            kn::ds_wr16(static_cast<uint16_t>(kn::ds_object_type.off + 2 * o), static_cast<uint16_t>(1 + o % 56));
        }
    }
}

TEST_F(MissionLoad, SceneryMaskHasFourToEightOfFifteenBits) {
    machine(0, 0);
    kn::mission_load();
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        kn::ds_random_seed.set(seed * 2654435761u);
        // The run-time's generator, modelled here: the first value with 4 to 8 bits set.
        uint32_t s = seed * 2654435761u;
        uint16_t want = 0;
        do {
            s = s * 1103515245u + 12345u;
            want = static_cast<uint16_t>((s >> 16) & 0x7FFF);
        } while (std::popcount(want) < 4 || std::popcount(want) > 8);
        kn::mission_setup();
        const uint16_t mask = kn::ds_scenery_mask.get();
        ASSERT_EQ(mask, want) << seed;
        ASSERT_LT(mask, 0x8000);
    }
}

// ---- The start.
TEST_F(MissionLoad, RunStartsAtItsStationAndRaisesTheHooks) {
    struct Case {
        uint16_t station;
        uint16_t mode;
        uint8_t daylight;
        uint8_t colours[9];  // ECB2, F146, ECAE, ECAF, F106-F10A
    };
    const Case cases[] = {
        {1, 19, 1, {14, 16, 8, 12, 20, 21, 22, 23, 23}},
        {2, 13, 1, {14, 7, 8, 12, 15, 7, 8, 8, 8}},
        {4, 9, 0, {14, 7, 8, 12, 15, 7, 8, 8, 0}},
        {2, 4, 1, {3, 2, 2, 3, 3, 0, 2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        machine(0, 0);
        hooks_install();
        kn::ds_station.set(c.station);
        kn::ds_video_mode.set(c.mode);
        kn::ds_daylight.set(c.daylight);
        kit::plant_ds(kn::ds_mission_counters.off, kit::Bytes(24, 0x99));
        kit::plant_ds(kn::ds_window_cracks.off, kit::Bytes(5, 0x0F));  // stations 1-4 at +1 to +4
        kn::ds_end_reason.set(1);
        g_hooks.end_at_pass = 1;
        kn::mission_run();
        EXPECT_EQ(g_hooks.started, 1);
        EXPECT_EQ(g_hooks.passes, 1);
        EXPECT_EQ(g_hooks.ended, 1);
        EXPECT_EQ(g_hooks.stations[0], c.station);
        const uint16_t places[9] = {0xECB2, 0xF146, 0xECAE, 0xECAF, 0xF106, 0xF107, 0xF108, 0xF109, 0xF10A};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(kn::ds_rd8(places[i]), c.colours[i]) << std::hex << places[i];
        EXPECT_EQ(kit::read_ds(kn::ds_mission_counters.off, 24), kit::Bytes(24, 0));
        EXPECT_EQ(kit::read_ds(kn::ds_window_cracks.off, 5), kit::Bytes(5, 0));  // the stern's byte too
        EXPECT_EQ(kn::ds_end_reason.get(), 3);
        EXPECT_EQ(kn::ds_engine_reserve_1.get(), 0xC544);
        // The assignment: 480 bytes from world A + 400h + 16 x (8 x 0 + 2).
        const kit::Bytes world = kit::world_a(0);
        const auto text = world.begin() + kit::MISSION_ASSIGNMENTS + 16 * 2;
        EXPECT_EQ(kit::read_ds(kn::ds_assignment_text.off, 480), kit::Bytes(text, text + 480));
        EXPECT_EQ(kn::ds_far_block_F5CC.get(), kn::ds_far_block_F5C6.get().plus(2900));
        EXPECT_EQ(kn::ds_far_block_F63C.get(), kn::ds_far_block_F5C6.get().plus(5900));
        hooks_remove();
    }
}

}  // namespace
