// The high-resolution render at scale 1 from (40, 64) against the translated game's own drawing:
// sky, band, water and water marks pixel for pixel; the background terrain equal but on pixels
// bordering another colour; the gun window's pillars pixel for pixel; captured frames of the kit's
// mission machine.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "enhanced/view3d.h"
#include "graphics/gfx.h"
#include "graphics/station_info.h"
#include "graphics/terrain.h"
#include "kit/capture.h"
#include "kit/kit.h"
#include "kit/pixels.h"
#include "kit/raster.h"
#include "kit/scene.h"
#include "kit/terrain.h"
#include "kit/view_scene.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace {

// The scene as a capture would take it after the game's frame: the data segment and the view
// rectangle of page 1 (no view-present step ran, so nothing is touched).
std::unique_ptr<kn::Scene> scene_after_frame(uint16_t page) {
    auto s = kit::blank_scene();
    std::memcpy(s->ds, kn::mem + kn::DS_BASE, sizeof s->ds);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 256; ++c) s->view[r][c] = kit::linear_pixel(page, 40 + c, 64 + r);
    return s;
}

kit::TargetBuffer render_1x(const kn::Scene& s, const kn::Scene* previous = nullptr) {
    kit::TargetBuffer tb(256, 64, 40, 64, 1, 1, true);
    kn::view3d_render(s, previous, 1, tb.target);
    return tb;
}

// Every pixel of the render that differs from the game's borders another colour in one of the
// two pictures; returns the count of equal pixels.
int agree_but_on_edges(const kn::Scene& s, const kit::TargetBuffer& tb, const std::string& what) {
    int equal = 0;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 256; ++c) {
            const uint8_t game = s.view[r][c];
            if (tb.at(c, r) == game) {
                ++equal;
                continue;
            }
            bool edge = false;
            for (auto [dc, dr] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int c2 = c + dc, r2 = r + dr;
                if (c2 < 0 || c2 >= 256 || r2 < 0 || r2 >= 64) continue;
                if (s.view[r2][c2] != game || tb.at(c2, r2) != tb.at(c, r)) edge = true;
            }
            EXPECT_TRUE(edge) << what << ": pixel " << c << "," << r << " inside an area";
        }
    return equal;
}

// The game's frame with no terrain and no objects: sky, band, water and marks.
struct Background {
    uint8_t pitch_row;  // 45, 76, 106: horizons 0, 31, 61
    uint8_t flash;      // before the frame
    uint8_t detail;
};

TEST(View3dGame, BackgroundAndWaterMarksEqualTheGame) {
    uint32_t seed = 99;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (uint8_t pitch_row : {45, 76, 106})
        for (uint8_t flash : {0, 1, 3})
            for (uint8_t detail : {0, 1}) {
                const kit::GfxPages pages = kit::plant_scene(19);
                kit::set_vertex_counts(0, 0);
                kn::ds_pitch_row.set(pitch_row);
                kn::ds_flash_counter.set(flash);
                kn::ds_detail.set_byte(0, detail);
                kn::ds_view_band_top.set(0);  // the whole sky is drawn this frame
                kn::ds_sky_colours.set(0, 0x23);
                kn::ds_sky_colours.set(1, 0x41);
                kn::ds_water_mark_offset.set(static_cast<uint8_t>(next()));
                kn::ds_water_mark_angle.set(kn::ds_view_angle.get());
                // Ages below 30 do not expire this frame; columns up to 249 keep every mark pixel
                // inside the game's 256 columns.
                for (uint16_t k = 0; k < 32; ++k) {
                    kn::ds_water_mark_pos.set(k, static_cast<uint8_t>(next() % 250));
                    kn::ds_water_mark_age.set(k, static_cast<uint8_t>(next() % 30));
                }
                kn::terrain_frame();
                auto s = scene_after_frame(pages.seg[1]);
                // The game's last flash step (14) is seen by the renderer through the previous scene.
                auto previous = scene_after_frame(pages.seg[1]);
                previous->time = s->time - 66'000'000;
                previous->ds[kn::ds_flash_counter.off] = flash;
                const kit::TargetBuffer tb = render_1x(*s, previous.get());
                int wrong = 0;
                for (int r = 0; r < 64; ++r)
                    for (int c = 0; c < 256; ++c)
                        if (tb.at(c, r) != s->view[r][c] && ++wrong <= 3)
                            ADD_FAILURE() << "pitch row " << int(pitch_row) << " flash " << int(flash) << " detail "
                                          << int(detail) << ": pixel " << c << "," << r << " "
                                          << int(tb.at(c, r)) << " game " << int(s->view[r][c]);
            }
}

TEST(View3dGame, BackgroundTerrainAgreesButOnEdges) {
    // Strips of hills in half B ahead of the boat, seen at several headings.
    for (uint8_t angle : {0, 20, 200}) {
        const kit::GfxPages pages = kit::plant_scene(19);
        kn::ds_view_band_top.set(0);
        kn::ds_detail.set_byte(0, 1);
        kn::ds_view_angle.set(angle);
        // The image's octant table decides where straight ahead falls: the high-resolution
        // projection puts it at picture column 170, one heading step right of the kit's table.
        for (uint16_t o = 0; o < 8; ++o)
            kn::ds_octant_base_view.set(o, static_cast<uint8_t>(kit::OCTANT_BASE_VIEW[o] + 1));
        const uint16_t cx = kn::ds_camera_x.get(), cz = kn::ds_camera_z.get();
        uint32_t seed = 7u + angle;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        const int n = 34 * 6;
        for (int v = 0; v < n; ++v) {
            const int strip = v / 34, k = v % 34, col = k / 2, row = strip + (k & 1);
            // The grid lies ahead whatever the heading, turned a little against the view so that
            // its rows are not level on the screen.
            const double a = angle * 2 * 3.14159265358979 / 256 + 0.35;
            const double gx = (col - 8) * 400.0, gz = 300 + row * 500.0;
            const double x = cx + gx * std::cos(a) + gz * std::sin(a), z = cz - gx * std::sin(a) + gz * std::cos(a);
            // Rolling hills, a colour per patch of four triangles.
            const uint8_t colour = k >= 32 ? 0 : static_cast<uint8_t>(16 + (strip * 7 + col / 2 + next() % 2) % 40);
            const double height = 35 + 30 * std::sin(col / 2.5) * std::cos(row / 1.7);
            kit::put_vertex(static_cast<uint16_t>(512 + v), colour, static_cast<uint8_t>(height),
                            static_cast<uint16_t>(x), static_cast<uint16_t>(z));
        }
        kit::set_vertex_counts(0, n);
        kn::terrain_frame();
        auto s = scene_after_frame(pages.seg[1]);
        const kit::TargetBuffer tb = render_1x(*s);
        int terrain = 0;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 256; ++c) terrain += s->view[r][c] >= 16;
        const int equal = agree_but_on_edges(*s, tb, "angle " + std::to_string(angle));
        EXPECT_GT(terrain, 500) << int(angle);
        // Runs along nearly level edges flip whole rows, and the game truncates its 9.7 columns
        // where the renderer takes pixel centres: on these many small hills about 98 % agree.
        EXPECT_GE(equal, 256 * 64 * 975 / 1000) << int(angle);
    }
}

TEST(View3dGame, GunPillarsEqualTheGame) {
    for (uint8_t traverse : {136, 64, 112, 208, 0, 100, 230, 30}) {
        kit::plant_raster(19);
        const uint16_t page = kn::ds_page_segments.word(1);
        kn::gfx_set_draw_page(1);
        for (int y = 64; y < 128; ++y)
            for (int x = 0; x < 320; ++x) kit::linear_put(page, x, y, 0);
        kn::ds_station_colours.set_byte(3, 0x2C);
        // The corners of the window drawn by the same routine are not pillars: left empty.
        for (kn::DsBlock corner : {kn::ds_frame_edge_left, kn::ds_frame_edge_right, kn::ds_frame_upper_left,
                                   kn::ds_frame_upper_right})
            for (uint16_t i = 0; i < corner.size; ++i) corner.set_byte(i, 0);
        auto s = kit::blank_scene();
        s->gun = true;
        s->gun_bearing = traverse;
        s->gun_frame_colour = 0x2C;
        for (uint16_t r = 0; r < 32; ++r) {
            const uint8_t left = static_cast<uint8_t>(0x0F | r << 4), right = static_cast<uint8_t>(0xF0 | r);
            kn::ds_gun_frame_bitmaps.set_byte(r, left);
            kn::ds_gun_frame_bitmap_EA88.set_byte(r, right);
            s->gun_left_bitmap[r] = left;
            s->gun_right_bitmap[r] = right;
        }
        kn::gun_frame_draw(traverse);
        kit::TargetBuffer tb(320, 64, 0, 64, 1, 1);
        kn::gun_frame_hires(tb.target, *s, nullptr, 1);
        int wrong = 0;
        for (int y = 64; y < 128; ++y)
            for (int x = 0; x < 320; ++x)
                if (tb.at(x, y - 64) != kit::linear_pixel(page, x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "traverse " << int(traverse) << ": pixel " << x << "," << y;
    }
}

}  // namespace

namespace {

// The render at scale 1 of captured scenes of the kit's mission machine, frame by frame, against
// the game's view where the view-present step drew nothing over it. Background and terrain agree
// but on edges. The sprites, placed by the renderer's own formula, stand up to three columns and a
// row away from where the game's placement puts them with the kit's tables: around them only
// their sizes are compared.
TEST(View3dGame, CapturedFramesAgreeButOnEdges) {
    struct Case {
        uint16_t station;
        uint8_t chase;
    } cases[] = {{1, 0}, {2, 0}, {4, 0}, {1, 1}};
    auto scene = std::make_unique<kn::Scene>();
    for (const auto& c : cases) {
        kit::capture_machine(c.station, c.chase);
        for (int n = 0; n < 6; ++n) {
            const std::string what = "station " + std::to_string(c.station) + " chase " + std::to_string(c.chase) +
                                     " frame " + std::to_string(n);
            kit::capture_move(n);
            kit::capture_frame();
            kn::scene_capture(*scene, 0, nullptr);
            // Eight columns more on either side, so that sprites just outside the window count.
            kit::TargetBuffer tb(272, 64, 32, 64, 1, 1, true);
            kn::view3d_render(*scene, nullptr, 1, tb.target);
            // The render without sprites tells where the sprites lie.
            bool had[kn::SCENE_SPRITES];
            std::copy(std::begin(scene->object_has_sprite), std::end(scene->object_has_sprite), had);
            std::fill(std::begin(scene->object_has_sprite), std::end(scene->object_has_sprite), false);
            kit::TargetBuffer bare(272, 64, 32, 64, 1, 1, true);
            kn::view3d_render(*scene, nullptr, 1, bare.target);
            std::copy(had, had + kn::SCENE_SPRITES, scene->object_has_sprite);
            std::vector<uint8_t> near_sprite(256 * 64, 0);
            int render_sprite = 0, game_sprite = 0;
            for (int r = 0; r < 64; ++r)
                for (int k = -8; k < 264; ++k) {
                    if (tb.at(k + 8, r) == bare.at(k + 8, r)) continue;
                    if (k >= 0 && k < 256) ++render_sprite;
                    for (int r2 = std::max(0, r - 2); r2 <= std::min(63, r + 2); ++r2)
                        for (int k2 = std::max(0, k - 4); k2 <= std::min(255, k + 4); ++k2) near_sprite[r2 * 256 + k2] = 1;
                }
            int equal = 0, compared = 0;
            for (int r = 0; r < 64; ++r)
                for (int k = 0; k < 256; ++k) {
                    if (scene->view_touched[r][k]) continue;
                    const uint8_t game = scene->view[r][k];
                    if (near_sprite[r * 256 + k]) {
                        game_sprite += game != bare.at(k + 8, r);
                        continue;
                    }
                    ++compared;
                    if (tb.at(k + 8, r) == game) {
                        ++equal;
                        continue;
                    }
                    bool edge = false;
                    for (auto [dk, dr] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                        const int k2 = k + dk, r2 = r + dr;
                        if (k2 < 0 || k2 >= 256 || r2 < 0 || r2 >= 64) continue;
                        if (scene->view[r2][k2] != game || tb.at(k2 + 8, r2) != tb.at(k + 8, r)) edge = true;
                    }
                    EXPECT_TRUE(edge) << what << ": pixel " << k << "," << r << " game " << int(game) << " render "
                                      << int(tb.at(k + 8, r));
                }
            EXPECT_GT(compared, 256 * 32) << what;
            EXPECT_GE(equal * 100, compared * 99) << what << ": " << equal << " of " << compared;
            EXPECT_GT(render_sprite, 0) << what;
            EXPECT_NEAR(game_sprite, render_sprite, render_sprite / 5 + 4) << what;
        }
    }
}

}  // namespace

namespace {

// The colour of a captured sprite pixel as a class: the world object's part 1 (one colour per
// source pixel, 40h-7Fh), its part 2 (A0h-BFh), or a flat sprite's own colour; 0 for the colours
// of the frame that are not a sprite's (sky, water, the terrain's colour codes 14 and 10, the
// band 8 and the tile's two triangles 12 and 13).
constexpr int PART_1 = 0x100, PART_2 = 0x200;
int sprite_class(uint8_t c) {
    for (uint8_t b : kit::CAPTURE_SKY_COLOURS)
        if (c == b) return 0;
    if (c == 8 || c == 12 || c == 13) return 0;
    if (c >= 0x40 && c < 0x80) return PART_1;
    if (c >= 0xA0 && c < 0xC0) return PART_2;
    return c;
}

// True when the picture `at` shows a pixel of class `want` within `columns` and `rows` of (k, r).
template <typename At>
bool class_near(At at, int want, int k, int r, int columns, int rows) {
    for (int r2 = std::max(0, r - rows); r2 <= std::min(63, r + rows); ++r2)
        for (int k2 = std::max(0, k - columns); k2 <= std::min(255, k + columns); ++k2)
            if (sprite_class(at(k2, r2)) == want) return true;
    return false;
}

// The sprites of captured frames at view headings all round the turn and every sub-step (objects
// in every octant of the game's bearing routine), at the pilot's and the bow gun's stations and in
// the chase view. The render places a part by the object's exact bearing, centred by half its
// width (less the sideways offset for a part 2), its bottom by the exact distance, and draws the
// pixels whose centres fall inside. The game takes the bearing from its tables (from half a column
// before to 2.2 columns past the exact one: 7/8 of a heading step in half the octants, plus the
// tables' rounding), truncates it to a pixel (up to one column back), puts the part's left edge a
// whole number of heading steps left of it (up to 1.5 columns short of half the width, 2.5 for a
// part 2 whose offset is truncated as well), and scales to whole pixels (half a column either
// way); its bottom row comes from the truncated depth byte and its height from whole rows. So a
// part's edges in the two pictures lie at most 4 columns apart (5 for a part 2) and 2 rows apart,
// and every sprite pixel of either picture has a pixel of the same class in the other that near.
// Left out: the window's first eight columns, where the game cuts a sprite from an even column,
// and the last five, where a sprite of one picture may stand outside the other's window.
TEST(View3dGame, CapturedSpritesStandWithinTheBoundOfTheTwoPlacements) {
    constexpr int ROWS = 2, EDGE = 5;
    auto columns = [](int cls) { return cls == PART_2 ? 5 : 4; };
    struct Case {
        uint16_t station;
        uint8_t chase;
    } cases[] = {{1, 0}, {2, 0}, {1, 1}};
    auto scene = std::make_unique<kn::Scene>();
    for (const auto& c : cases) {
        kit::capture_machine(c.station, c.chase);
        int game_sprite = 0, render_sprite = 0, part_2 = 0;
        for (int heading = 0; heading < 256; heading += 9) {
            const std::string what = "station " + std::to_string(c.station) + " chase " + std::to_string(c.chase) +
                                     " heading " + std::to_string(heading);
            kit::capture_move(0);
            for (uint16_t g = 0; g < 4; ++g) kn::ds_heading.set_byte(g, static_cast<uint8_t>(heading));
            kn::ds_view_angle.set(static_cast<uint8_t>(heading));
            kn::ds_view_substep.set(static_cast<uint8_t>(heading % 8));
            kn::ds_view_heading.set_byte(0, static_cast<uint8_t>((heading % 8) << 5));
            kit::capture_frame();
            kn::scene_capture(*scene, 0, nullptr);
            kit::TargetBuffer tb(256, 64, 40, 64, 1, 1);
            kn::view3d_render(*scene, nullptr, 1, tb.target);
            kn::gun_frame_hires(tb.target, *scene, nullptr, 1);
            auto game = [&](int k, int r) { return scene->view[r][k]; };
            auto render = [&](int k, int r) { return tb.at(k, r); };
            int wrong = 0;
            for (int r = 0; r < 64; ++r)
                for (int k = 8; k < 256 - EDGE; ++k) {
                    if (scene->view_touched[r][k]) continue;
                    if (const int g = sprite_class(game(k, r)); g != 0) {
                        ++game_sprite;
                        part_2 += g == PART_2;
                        if (!class_near(render, g, k, r, columns(g), ROWS) && ++wrong <= 3)
                            ADD_FAILURE() << what << ": the game's sprite pixel " << k << "," << r << " ("
                                          << int(game(k, r)) << ") has none of its class near it in the render";
                    }
                    if (const int g = sprite_class(render(k, r)); g != 0) {
                        ++render_sprite;
                        if (!class_near(game, g, k, r, columns(g), ROWS) && ++wrong <= 3)
                            ADD_FAILURE() << what << ": the render's sprite pixel " << k << "," << r << " ("
                                          << int(render(k, r)) << ") has none of its class near it in the game";
                    }
                }
        }
        const std::string what = "station " + std::to_string(c.station) + " chase " + std::to_string(c.chase);
        EXPECT_GT(game_sprite, 5000) << what;
        EXPECT_GT(render_sprite, 5000) << what;
        EXPECT_GT(part_2, 100) << what;
    }
}

}  // namespace
