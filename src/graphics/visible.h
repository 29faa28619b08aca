// The objects of the 3D view: the list of objects that may be seen (the boat and the temporary
// objects, the scenery of the loaded cells, a thinned selection of far objects), their bearing,
// distance, screen column and depth from the camera, the list kept sorted from far to near, the
// boat running into an object (ramming), and the frame's objects drawn together with half A of the
// terrain in depth order.
//
// The list (VisibleList) is held in parallel arrays of the data segment, entry e at + e (bytes) or
// + 2e (words): ds_visible_distance, _column, _sector, _depth, _scale, _bearing, _sprite_slot and
// _objects (object number x 2). The sorts move every array but the scale and slot bytes, which
// belong to the list position.
#pragma once

#include <cstdint>

#include "machine/addresses.h"

namespace kn {

struct VisibleList {
    static constexpr uint16_t MAX = 181;            // entries at most
    static constexpr uint16_t FIXED = 35;           // entries 0-34 are always objects 0-34
    static constexpr uint16_t FIRST_OTHER = 36;     // objects from here on are drawn anywhere
    static constexpr uint16_t FIRST_FAR = 296;      // the far objects' first number
    static constexpr uint16_t FAR_DISTANCE = 0x7FFF;
    static constexpr uint8_t NEAR_DEPTH = 255;

    static uint16_t count() { return ds_visible_count.get(); }
    static uint16_t distance(uint16_t e) { return ds_visible_distance.word(e); }
    static uint16_t object(uint16_t e) { return ds_visible_objects.word(e) >> 1; }
    static uint8_t column(uint16_t e) { return ds_visible_column.byte(e); }
    static uint8_t sector(uint16_t e) { return ds_visible_sector.byte(e); }
    static uint8_t depth(uint16_t e) { return ds_visible_depth.byte(e); }
    static uint8_t bearing(uint16_t e) { return ds_visible_bearing.byte(e); }
    static uint8_t slot(uint16_t e) { return ds_visible_sprite_slot.byte(e); }
};

// The object part of a frame on page 1: rebuild when due, projection, sorting and ramming, the
// sprites' level of detail, then the sprites and half A's primitives drawn far to near, and the
// spotlights.
void object_frame();
// The frame's drawing on page 1 (a step of the object frame): half A's primitives and the sprites
// merged far to near by the primitives' key average and the sprites' depth.
void object_merge();
// Builds the list anew from the loaded cells, the terrain window and the far objects.
void visible_list_rebuild();
// Distance, bearing, column, fraction and depth of every entry whose object still exists.
void visible_project();
// Sorts the list (quicksort after a rebuild, else bubble passes) and handles ramming.
void object_update();

// ---- Sorting, on byte offsets into the list (2 x entry), greatest distance first.
// One bubble pass over the pairs from entry start / 2 to entry end / 2; the offset of its last
// swap, or FFFFh when it made none.
uint16_t list_bubble_pass(uint16_t start, uint16_t end);
// Bubble passes until the range is sorted.
void list_bubble_range(uint16_t start, uint16_t end);
// Quicksort of the range, parts of at most 40 bytes finished with bubble passes.
void list_quicksort_range(uint16_t low, uint16_t high);
// The quicksort over entries 1 to count - 1.
void list_quicksort();
// The repeated passes of the frame's sort, from entry 1 (0 in the chase view) to count - 1.
void list_bubble();
// Exchanges two entries (every array but the scale and slot bytes).
void list_swap(uint16_t a, uint16_t b);

}  // namespace kn
