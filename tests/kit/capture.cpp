// Test builder of a synthetic mission machine for the scene capture and the enhanced view.
#include "kit/capture.h"

#include "game/stations.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/terrain.h"
#include "graphics/visible.h"
#include "kit/sprites.h"
#include "kit/terrain.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kit {

namespace {

constexpr uint8_t SCENE_TYPES[] = {SCENE_BOAT.type,  SCENE_SCENERY[0].kind, SCENE_SCENERY[1].kind, SCENE_TEMPORARY.type,
                                   SCENE_WORLD.type, SCENE_FAR.type,        CAPTURE_EXTRA_TYPE,    CAPTURE_SINGLE_VIEW_TYPE};

// Calls pixel at once for each row and column, so whatever the callback reads must be set before
// this call.
SpritePart part_of(uint8_t width, uint8_t rows, uint8_t (*pixel)(int, int)) {
    SpritePart part{width, {}};
    // Rows from the top, as the builder stores them and the blit draws them.
    for (int r = 0; r < rows; ++r) {
        Bytes row;
        for (int k = 0; k < width; ++k) row.push_back(pixel(r, k));
        part.rows.push_back(flat_row(row));
    }
    return part;
}

// The callback is a plain function pointer and cannot carry a colour, so flat_pixel takes it from
// here. define_sprites sets it anew before each flat sprite.
uint8_t g_flat_colour = 0;
uint8_t flat_pixel(int, int) { return g_flat_colour; }

void define_sprites() {
    SpriteWorld world;
    for (uint8_t type : SCENE_TYPES) {
        if (type == SCENE_WORLD.type) {
            // The last argument, 1, is the same number that define_part2 gets below for the second
            // part.
            world.define(type, part_of(SCENE_SPRITE_WIDTH, SCENE_SPRITE_ROWS, capture_part1_pixel), 0, 1);
        } else {
            g_flat_colour = scene_colour(type);
            world.define(type, part_of(SCENE_SPRITE_WIDTH, SCENE_SPRITE_ROWS, flat_pixel));
        }
    }
    world.define_part2(1, part_of(CAPTURE_PART2_WIDTH, CAPTURE_PART2_ROWS, capture_part2_pixel), CAPTURE_PART2_X);
}

}  // namespace

KitTile capture_tile() {
    KitTile tile;
    tile.scenery.assign(std::begin(SCENE_SCENERY), std::end(SCENE_SCENERY));
    // Two triangles ahead of the cell's middle: (0, 1, 2) in colour 12, then (0, 2, 3) in colour 13
    // (primitive type 2 starts at the vertex before).
    tile.b = {{12, 0, 48, 96}, {0x80 | 13, 0, 80, 96}, {0, 60, 64, 118}, {0, 20, 96, 118}};
    return tile;
}

// Uses the same pixel functions as define_sprites, so the expected pixels follow any change to the
// sprites.
std::vector<uint8_t> capture_part1(uint8_t type) {
    std::vector<uint8_t> px;
    for (int r = 0; r < SCENE_SPRITE_ROWS; ++r)
        for (int k = 0; k < SCENE_SPRITE_WIDTH; ++k)
            px.push_back(type == SCENE_WORLD.type ? capture_part1_pixel(r, k) : scene_colour(type));
    return px;
}

std::vector<uint8_t> capture_part2(uint8_t type) {
    std::vector<uint8_t> px;
    if (type != SCENE_WORLD.type) return px;
    for (int r = 0; r < CAPTURE_PART2_ROWS; ++r)
        for (int k = 0; k < CAPTURE_PART2_WIDTH; ++k) px.push_back(capture_part2_pixel(r, k));
    return px;
}

// plant_scene comes first, because the rest adds to its scene. The block holds one tile, number 0,
// and filling the cell map with 0 puts it in each cell.
GfxPages capture_machine(uint16_t station, uint8_t chase) {
    const GfxPages pages = plant_scene(19);
    define_sprites();
    plant_tile_block({capture_tile()}, SCENE_TILE_SEG);
    fill_cell_map(0);
    for (uint16_t i = 0; i < 4; ++i) kn::ds_sky_colours.set(i, CAPTURE_SKY_COLOURS[i]);
    plant_structures({});
    // The 11 x 17 map has 187 cells, so FFFFh cannot equal the index of a real one.
    kn::ds_cells_index.set(0xFFFF);
    kn::ds_phase.set(3);
    kn::ds_theatre.set(0);
    kn::ds_mission.set(1);
    kn::ds_station.set(station);
    kn::ds_chase_on.set(chase);
    kn::ds_pilot_look.set(1);
    kn::ds_view_band_top.set(0);
    kn::ds_view_band_previous.set(0);
    // Turns the guns to the boat's heading at the start. capture_move itself sets only byte 0, so
    // a test that needs the guns to follow must set these bytes again.
    for (uint16_t g = 1; g < 4; ++g) kn::ds_heading.set_byte(g, kn::ds_heading.byte(0));
    kn::ds_station_colours.set_byte(3, CAPTURE_PILLAR_COLOUR);
    for (uint16_t i = 0; i < 32; ++i) {
        kn::ds_gun_frame_bitmaps.set_byte(i, CAPTURE_PILLAR_LEFT);
        kn::ds_gun_frame_bitmap_EA88.set_byte(i, CAPTURE_PILLAR_RIGHT);
    }
    return pages;
}

// n counts from the start position, not from the last call, so frames may be set in any order. For
// n = 2 the boat is 24 units along +z with heading 2; heading wraps after 255.
void capture_move(int n) {
    const auto x = SCENE_BOAT_X;
    const auto z = static_cast<uint16_t>(SCENE_BOAT_Z + 12 * n);
    place_boat(x, z);
    const auto heading = static_cast<uint8_t>(n);
    kn::ds_heading.set_byte(0, heading);
    kn::ds_view_angle.set(heading);
    kn::ds_camera_try_x.set(x);
    kn::ds_camera_try_z.set(z);
    // Camera positions are in quarter object units, hence the factor 4.
    kn::ds_camera_x.set(static_cast<uint16_t>(x * 4));
    kn::ds_camera_z.set(static_cast<uint16_t>(z * 4));
}

// The page is set both in the game's variable and in the graphics layer, and the two must agree.
// Drawing goes to page 1 and only the finished view reaches page 0, which is the draw page again
// at the end.
void capture_frame() {
    kn::terrain_cells_update();
    kn::ds_draw_page.set(1);
    kn::gfx_set_draw_page(1);
    kn::terrain_frame();
    kn::object_frame();
    if (kn::ds_chase_on.get() != 0)
        kn::gfx_copy_rect(40, 295, 64, 127, 40, 75, 1, 0);
    else
        kn::view_present(1, 0, 0);
    kn::ds_draw_page.set(0);
    kn::gfx_set_draw_page(0);
}

}  // namespace kit
