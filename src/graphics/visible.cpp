// The visible list: rebuild, projection, sorting, ramming and the draw merge of a frame.
#include "graphics/visible.h"

#include "game/controls.h"
#include "game/projectiles.h"
#include "game/damage.h"
#include "graphics/gfx.h"
#include "graphics/raster.h"
#include "graphics/sprites.h"
#include "graphics/terrain.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/memory.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

constexpr uint16_t PRIMITIVES_MAX = 510;   // half A's primitives the merge takes at most
constexpr uint16_t VERTEX_LAST = 509;      // a primitive from a higher vertex is not drawn
constexpr uint8_t SKIP_COLUMN_FIRST = 137;  // the boat's own objects are not drawn in columns
constexpr uint8_t SKIP_COLUMN_LAST = 247;   //   137-247 (behind the viewer)
constexpr uint16_t CUT_OFF_BYTES = 40;      // quicksort parts this short are bubbled
constexpr uint16_t RAM_DISTANCE = 224;
constexpr uint8_t RAM_WINDOW = 79;         // r above this: the object is not in the boat's path
constexpr uint8_t RAM_RIGHT = 39;          // r up to this: the boat turns right
constexpr uint8_t RAM_TURN_STEP = 48;
constexpr uint16_t TURN_CODE = 4;          // the boat's step code of the heading turns
constexpr uint8_t SFX_RAMMING = 5;
constexpr uint8_t SFX_EXPLOSION = 8;
constexpr uint16_t RAM_COMPONENT = 10;
constexpr uint16_t RAM_MESSAGE = 12;
constexpr uint16_t TYPE_MINE_HIT = 0x014B;   // type 75, state 1
constexpr uint16_t TYPE_WRECK = 0x0448;     // type 72, state 4

void set_entry_object(uint16_t e, uint16_t object) {
    ds_visible_objects.set_word(e, static_cast<uint16_t>(object * 2));
}

uint8_t object_type_byte(uint16_t object) {
    return ds_object_type.byte(static_cast<uint16_t>(2 * object));
}

// The terrain window in object high bytes, each coordinate's start and extent.
struct Window {
    uint8_t x_start, x_extent, z_start, z_extent;
    bool inside(uint16_t object) const {
        if (object_type_byte(object) == 0) return false;
        const uint8_t xh = static_cast<uint8_t>((ds_object_x.word(object) >> 8) & 0xFC);
        const uint8_t zh = static_cast<uint8_t>((ds_object_z.word(object) >> 8) & 0xFC);
        return static_cast<uint8_t>(xh - x_start) <= x_extent && static_cast<uint8_t>(zh - z_start) <= z_extent;
    }
};

Window terrain_window() {
    const uint8_t m = ds_cell_mask.get();
    const uint8_t xh = static_cast<uint8_t>((ds_camera_try_x.get() >> 8) & 0xFC);
    const uint8_t zh = static_cast<uint8_t>((ds_camera_try_z.get() >> 8) & 0xFC);
    const bool minus_x = (m & 0xC1) != 0, plus_x = (m & 0x1C) != 0;
    const bool minus_z = (m & 0x70) != 0, plus_z = (m & 0x07) != 0;
    return Window{static_cast<uint8_t>(minus_x ? xh - 4 : xh), static_cast<uint8_t>(4 * minus_x + 4 * plus_x),
                  static_cast<uint8_t>(minus_z ? zh - 4 : zh), static_cast<uint8_t>(4 * minus_z + 4 * plus_z)};
}

uint16_t dist_at(uint16_t offset) { return ds_rd16(static_cast<uint16_t>(ds_visible_distance.off + offset)); }

// The ramming of the nearest object of the world, when the boat runs into it.
void ramming() {
    const uint16_t count = ds_visible_count.get();
    int e = static_cast<int>(count) - 1;
    while (e >= 0 && VisibleList::object(static_cast<uint16_t>(e)) < VisibleList::FIRST_OTHER) --e;
    if (e < 0) return;
    const uint16_t entry = static_cast<uint16_t>(e);
    if (VisibleList::distance(entry) > RAM_DISTANCE) return;
    const uint16_t object = VisibleList::object(entry);
    const uint8_t type = object_type_byte(object);
    if (type == 0 || type == 17 || type == 23 || type == 33) return;

    const int8_t speed = static_cast<int8_t>(ds_speed.get());
    // Port: the original subtracts the view angle from the column a second time and adds the boat's
    // heading, so that a pilot looking sideways never rams what lies ahead; here the column is
    // turned back into a bearing and taken relative to the heading, as the shore contact does.
    const uint8_t r = static_cast<uint8_t>(VisibleList::column(entry) + ds_view_angle.get() - ds_heading.byte(0) +
                                           (speed < 0 ? 96 : -32));
    if (r > RAM_WINDOW) return;

    ds_step_sizes.set_byte(TURN_CODE, RAM_TURN_STEP);
    if (r <= RAM_RIGHT) rotate_headings_plus(TURN_CODE);
    else rotate_headings_minus(TURN_CODE);
    sfx_play(SFX_RAMMING);
    draw_page_select(0);
    const int magnitude = speed < 0 ? -speed : speed;
    if (magnitude >= 15 && (ds_rd8(ds_random_seed.off) & 0x1F) == 0) boat_hit_component(RAM_COMPONENT, RAM_MESSAGE);
    const uint16_t type_at = static_cast<uint16_t>(ds_object_type.off + 2 * object);
    if (type == 19) {
        ds_wr16(type_at, TYPE_MINE_HIT);
        sfx_play(SFX_EXPLOSION);
        boat_hit_component(RAM_COMPONENT, RAM_MESSAGE);
        if (ds_theatre.get() != 0) boat_hit_component(RAM_COMPONENT, RAM_MESSAGE);
    } else if (type == 4 || type == 5 || type == 6 || type == 30 || type == 31 || type == 56) {
        ds_wr16(type_at, TYPE_WRECK);
        sfx_play(SFX_EXPLOSION);
        mission_target_check(static_cast<uint16_t>(object * 2));
    }
    draw_page_select(1);
}

}  // namespace

// ---- Sorting.

void list_swap(uint16_t a, uint16_t b) {
    const uint16_t ea = a >> 1, eb = b >> 1;
    const uint16_t da = ds_visible_distance.word(ea), oa = ds_visible_objects.word(ea);
    ds_visible_distance.set_word(ea, ds_visible_distance.word(eb));
    ds_visible_distance.set_word(eb, da);
    ds_visible_objects.set_word(ea, ds_visible_objects.word(eb));
    ds_visible_objects.set_word(eb, oa);
    for (const DsBlock& bytes : {ds_visible_column, ds_visible_sector, ds_visible_depth, ds_visible_bearing}) {
        const uint8_t v = bytes.byte(ea);
        bytes.set_byte(ea, bytes.byte(eb));
        bytes.set_byte(eb, v);
    }
}

uint16_t list_bubble_pass(uint16_t start, uint16_t end) {
    uint16_t last = 0xFFFF;
    for (uint16_t p = start; p < end; p = static_cast<uint16_t>(p + 2)) {
        if (dist_at(p) < dist_at(static_cast<uint16_t>(p + 2))) {
            list_swap(p, static_cast<uint16_t>(p + 2));
            last = p;
        }
    }
    return last;
}

void list_bubble_range(uint16_t start, uint16_t end) {
    while (end > start) {
        const uint16_t last = list_bubble_pass(start, end);
        if (last == 0xFFFF || last <= start) return;
        end = last;
    }
}

void list_quicksort_range(uint16_t low, uint16_t high) {
    while (high > low) {
        if (high - low <= CUT_OFF_BYTES) {
            list_bubble_range(low, high);
            return;
        }
        // The first entry is the pivot: greater distances gather before it, smaller after it.
        const uint16_t pivot = dist_at(low);
        uint16_t i = low;
        uint16_t j = static_cast<uint16_t>(high + 2);
        for (;;) {
            do i = static_cast<uint16_t>(i + 2);
            while (i <= high && dist_at(i) > pivot);
            do j = static_cast<uint16_t>(j - 2);
            while (dist_at(j) < pivot);
            if (i >= j) break;
            list_swap(i, j);
        }
        if (j != low) list_swap(low, j);
        if (j > low) list_quicksort_range(low, static_cast<uint16_t>(j - 2));
        low = static_cast<uint16_t>(j + 2);
    }
}

void list_quicksort() {
    const uint16_t count = ds_visible_count.get();
    if (count < 2) return;
    list_quicksort_range(2, static_cast<uint16_t>(2 * (count - 1)));
}

void list_bubble() {
    const uint16_t count = ds_visible_count.get();
    if (count == 0) return;
    uint16_t end = static_cast<uint16_t>(2 * (count - 1));
    const uint16_t start = ds_chase_on.get() != 0 ? 0 : 2;
    while (end > start) {
        const uint16_t last = list_bubble_pass(start, end);
        if (last == 0xFFFF || last <= 2) return;
        end = last;
    }
}

// ---- The list.

void visible_list_rebuild() {
    for (uint16_t e = 0; e < VisibleList::FIXED; ++e) set_entry_object(e, e);
    const uint8_t scenery = ds_scenery_count.get();
    if (scenery == 0)
        host_fatal("visible_list_rebuild (0919:69a9): no scenery in the terrain window; the original "
                   "overwrites its data and stack here and crashes");
    const uint16_t base = ds_scenery_base.get();
    uint16_t n = VisibleList::FIXED;
    for (uint16_t i = 0; i < scenery; ++i) set_entry_object(n++, static_cast<uint16_t>(base + i));

    const Window window = terrain_window();
    uint16_t object = VisibleList::FIRST_OTHER;
    do {
        if (n < VisibleList::MAX && window.inside(object)) set_entry_object(n++, object);
        ++object;
    } while (object < base);

    if (ds_detail.byte(0) == 0) {
        uint16_t w = ds_scenery_mask.get();
        const uint16_t far_count = ds_far_count.get();
        for (uint16_t i = 0; i < far_count && n < VisibleList::MAX; ++i) {
            const bool considered = (w & 0x8000) != 0;
            w = static_cast<uint16_t>((w << 1) | (w >> 15));
            const uint16_t far = static_cast<uint16_t>(VisibleList::FIRST_FAR + i);
            if (considered && window.inside(far)) set_entry_object(n++, far);
        }
    }
    ds_visible_count.set(n);

    for (uint16_t e = n; e < ds_visible_previous.get(); ++e) sprite_slot_release(e);
    ds_visible_previous.set(n);
}

void visible_project() {
    const uint16_t count = ds_visible_count.get();
    for (uint16_t e = 0; e < count; ++e) {
        const uint16_t object = VisibleList::object(e);
        if (object_type_byte(object) == 0) continue;
        const uint16_t dx = static_cast<uint16_t>(ds_object_x.word(object) * 4 - ds_camera_x.get());
        const uint16_t dz = static_cast<uint16_t>(ds_object_z.word(object) * 4 - ds_camera_z.get());
        const Bearing b = atan(dx, dz);
        const uint8_t f = ds_scratch_B7E2.get();
        const uint8_t t = ds_atan_raw.get();

        const uint8_t k = t >> 2;
        const uint16_t g = cs_sine_table.word(static_cast<uint16_t>(127 - k));
        const uint16_t h = cs_sine_table.word(static_cast<uint16_t>(128 - k));
        const uint16_t d = static_cast<uint16_t>(h - g);
        uint16_t c = g;
        if (t & 2) c = static_cast<uint16_t>(c + (d >> 1));
        if (t & 1) c = static_cast<uint16_t>(c + (d >> 2));
        ds_atan_raw.set(k);

        // Port: the original divides the larger leg x 65,536 by the cosine word with the divide
        // instruction, which faults on a zero word or a quotient above FFFFh (a damaged sine table);
        // here that ends the program with the run-time's divide error, as the fault did.
        const uint32_t dividend = static_cast<uint32_t>(b.larger) << 16;
        if (c == 0 || dividend / c > 0xFFFF) div_error();
        const uint16_t q = static_cast<uint16_t>(dividend / c);
        const uint16_t distance = q >= 0x4000 ? VisibleList::FAR_DISTANCE : static_cast<uint16_t>(2 * q);
        ds_visible_distance.set_word(e, distance);

        const uint8_t sub = ds_view_substep.get();
        ds_visible_bearing.set_byte(e, static_cast<uint8_t>(0 - b.bearing));
        ds_visible_column.set_byte(e, static_cast<uint8_t>(b.bearing - ds_view_angle.get() + (f < sub ? 75 : 76)));
        ds_visible_sector.set_byte(e, static_cast<uint8_t>((f - sub) & 7));
        ds_visible_depth.set_byte(e, distance < 256 ? VisibleList::NEAR_DEPTH : static_cast<uint8_t>(0xFFFF / distance));
    }
}

void object_update() {
    const bool rebuilt = ds_view_rebuild.get() != 0;
    if (rebuilt) list_quicksort();
    else list_bubble();
    if (!rebuilt && ds_chase_on.get() == 0) ramming();
}

void object_frame() {
    if (ds_view_rebuild.get() != 0) visible_list_rebuild();
    visible_project();
    object_update();
    ds_view_rebuild.set(0);
    sprite_lod_update();

    terrain_ega_prepare();
    object_merge();
    spotlights();
}

void object_merge() {
    // Half A's primitives from the far end of the depth order, the sprites from the first drawn
    // entry, whichever is farther first.
    const uint16_t count_a = TerrainVertices::count_a();
    int k = static_cast<int>(count_a < PRIMITIVES_MAX ? count_a : PRIMITIVES_MAX) - 1;
    uint16_t e = ds_visible_first.get();
    const uint16_t count = ds_visible_count.get();
    const uint16_t page = ds_page_segments.word(1);
    while (k >= 0 || e < count) {
        bool sprite = e < count;
        if (sprite && k >= 0) {
            const uint16_t key = ds_primitive_keys.get(static_cast<uint16_t>(k));
            const uint16_t average = static_cast<uint16_t>(((key >> 8) + (key & 0xFF)) >> 1);
            sprite = average > VisibleList::depth(e);
        }
        if (sprite) {
            const uint8_t column = VisibleList::column(e);
            const bool behind = column >= SKIP_COLUMN_FIRST && column <= SKIP_COLUMN_LAST;
            if (VisibleList::slot(e) != 0 && (!behind || VisibleList::object(e) >= VisibleList::FIRST_OTHER)) {
                sprite_prepare(e);
                blit_record(e);
            }
            ++e;
        } else {
            const uint16_t v = ds_primitive_order.get(static_cast<uint16_t>(k));
            if (v <= VERTEX_LAST) {
                const uint8_t attr = ds_vertex_attr.get(v);
                if ((attr & 63) != 0) {
                    ds_colour_word.set(static_cast<uint16_t>((attr & 63) * 257));
                    draw_primitive(page, static_cast<uint8_t>(attr >> 6), v);
                }
            }
            --k;
        }
    }
}

}  // namespace kn
