/*
 * Lays a small 3D scene into the machine's memory, ready for a test to draw. plant_raster has to
 * run first because it clears memory, and the terrain and sprite tables follow before anything is
 * loaded through them. The tile, objects, sprites and camera are then written as game variables,
 * and the page segments go back to the caller.
 */
#include "kit/scene.h"

#include "graphics/gfx.h"
#include "graphics/terrain.h"
#include "kit/raster.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kit {

void plant_scene_object(const SceneObject& object) { set_object(object.number, object.type, object.x, object.z); }

GfxPages plant_scene(int mode) {
    // The render page with the rasteriser's tables and the card's window rows.
    plant_raster(mode);
    GfxPages pages;
    pages.mode = mode;
    for (uint16_t p = 0; p < 3; ++p) pages.seg[p] = kn::ds_page_segments.word(p);
    kn::gfx_set_draw_page(1);
    kn::ds_draw_page.set(1);

    plant_terrain_tables();
    plant_sprite_slots();
    plant_scale_records_ones();
    plant_cga_pixel_tables();

    // The tile with its scenery, loaded at the cell as the terrain load does.
    KitTile tile;
    tile.scenery.assign(std::begin(SCENE_SCENERY), std::end(SCENE_SCENERY));
    plant_tile_block({tile}, SCENE_TILE_SEG);
    // The cell's origin, the scenery base and the zeroed counts must be in place before tile_load,
    // which loads the tile's scenery at that cell.
    kn::ds_scenery_base.set(SCENERY_BASE);
    kn::ds_cell_origin_x.set(SCENE_CELL_X);
    kn::ds_cell_origin_z.set(SCENE_CELL_Z);
    set_vertex_counts(0, 0);
    kn::ds_scenery_count.set(0);
    kn::tile_load(0);
    kn::ds_cell_mask.set(0xFF);

    for (const SceneObject& o : {SCENE_BOAT, SCENE_TEMPORARY, SCENE_WORLD, SCENE_FAR, SCENE_FAR_THINNED})
        plant_scene_object(o);
    kn::ds_far_count.set(SCENE_FAR_COUNT);
    kn::ds_scenery_mask.set(SCENE_SCENERY_MASK);

    SpriteWorld world;
    // One definition per type is enough: the thinned far object shares type 7 with the other one.
    // The colours all differ (3, 5, 7, 9, 13, 15), so a drawn pixel tells which type it came from.
    for (uint8_t type : {SCENE_BOAT.type, SCENE_SCENERY[0].kind, SCENE_SCENERY[1].kind, SCENE_TEMPORARY.type,
                         SCENE_WORLD.type, SCENE_FAR.type}) {
        SpritePart part{SCENE_SPRITE_WIDTH, {}};
        for (int r = 0; r < SCENE_SPRITE_ROWS; ++r)
            part.rows.push_back(flat_row(Bytes(SCENE_SPRITE_WIDTH, scene_colour(type))));
        world.define(type, part);
    }

    // The camera at the boat, looking along +z; level view, daylight, full detail.
    kn::ds_camera_try_x.set(SCENE_BOAT_X);
    kn::ds_camera_try_z.set(SCENE_BOAT_Z);
    // The camera counts in quarters of an object unit: x 8704 becomes 34816, which still fits an
    // unsigned word.
    kn::ds_camera_x.set(static_cast<uint16_t>(SCENE_BOAT_X * 4));
    kn::ds_camera_z.set(static_cast<uint16_t>(SCENE_BOAT_Z * 4));
    kn::ds_heading.set_byte(0, 0);
    kn::ds_view_angle.set(0);
    kn::ds_view_substep.set(0);
    kn::ds_pitch_row.set(76);
    kn::ds_view_pitch.set(0x80);
    kn::ds_view_band_top.set(63);
    kn::ds_daylight.set(1);
    kn::ds_detail.set_byte(0, 0);
    kn::ds_detail.set_byte(1, 0xFF);
    kn::ds_chase_on.set(0);
    kn::ds_visible_count.set(0);
    kn::ds_visible_previous.set(0);
    kn::ds_view_rebuild.set(1);
    return pages;
}

}  // namespace kit
