// Object sprites: the sprite cache in far memory (slots by size class), the scale step and rotation
// of a sprite, the scaler that builds a cached record from the sprite definitions through the bit
// patterns of the image, and the placement and per-card blitting of a cached record into the 3D
// window of the render page.
//
// The sprite definitions (`SpriteDefinitions`) live in the data segment: 8-byte records per object
// type at ds_world_a (+0 width W, +1 rows R, +2 row-pointer list, +4 row-code list, both as offsets
// from ds_world_a, +6 the second face's full width K, +7 the part-2 record index); part-2 records
// of 8 bytes from the table whose offset is word +6 of record 0 (+0 width, +1 rows, +2 pointer
// list, +4 code list, +6 the x offset word); the source pixels at ds_world_b. A row code with bit 7
// set is a turn row of width code AND 7Fh, else with bit 6 set a flat row of width code AND 3Fh,
// else a box row of face widths (code, second byte).
//
// A cached record (`SpriteCacheRecord`), at its slot's offset: +0 type, +1 scale step, +2 rotation
// index (the key; type 0 = empty), +3 part-1 stored width, +4 part-1 displayed rows, +5 part-2
// width, +6 part-2 displayed rows, +7 part-2 offset value, +8 to +31 the repeat count of each
// stored row, +32 on the stored rows (one byte a pixel, 0 transparent).
#pragma once

#include <cstdint>

namespace kn {

// Record layout.
inline constexpr uint16_t SPRITE_RECORD_COUNTS = 8;
inline constexpr uint16_t SPRITE_RECORD_ROWS = 32;
// Slots 1-184; slots below this one lie in ds_sprite_seg_low, the rest in ds_sprite_seg_high.
inline constexpr uint8_t SPRITE_FIRST_HIGH_SLOT = 105;
inline constexpr uint8_t SPRITE_SLOTS = 184;
inline constexpr uint16_t VISIBLE_MAX = 181;

// ---- Level of detail and slots.
// Per frame: sets ds_visible_first and gives every entry a slot of its size class, or none.
void sprite_lod_update();
// One entry's level-of-detail decision (keep, give back, or allocate its slot).
void sprite_lod_entry(uint16_t entry);
// Allocates a free slot of the class for the entry (bit set, slot byte stored); 0 when none.
uint8_t sprite_slot_alloc(uint8_t size_class, uint16_t entry);
// Gives back the entry's slot: the slot byte becomes 0 and its bit in the bitmap is cleared.
void sprite_slot_release(uint16_t entry);
// Marks every record empty and every slot free.
void sprite_cache_invalidate();
// The second half of the invalidation: the bitmap, the list's slot bytes and the previous count.
void sprite_slots_reset();

// ---- Building.
// View angle and scale step of the entry's sprite at this distance (returned, also ds_sprite_step).
uint8_t sprite_view_angle(uint16_t entry, uint16_t distance);
// View angle, the entry's scale byte, its slot, and the build.
void sprite_prepare(uint16_t entry);
// Builds the record of slot ds_sprite_slot unless it already holds the key.
void sprite_cache_build();
// Loads the scale patterns of ds_sprite_step and raises ds_sprite_mag.
void sprite_scale_patterns();

// Row scalers: write one scaled row at seg:dest from the source pixels at DS:src; they return the
// offset after the row written.
uint16_t sprite_row_flat_mag(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                             uint16_t dest, uint8_t m);
uint16_t sprite_row_turn_mag(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                             uint8_t rotation, uint16_t dest, uint8_t m);
uint16_t sprite_row_box_mag(uint16_t seg, uint16_t src, uint8_t face0, uint8_t face1,
                            uint8_t part_width, uint8_t second_width, uint8_t rotation,
                            uint16_t dest, uint8_t m);
// The part scaler: the ds_scratch_B7F9 rows of a part of width ds_shot_elevation whose code and
// pointer lists lie at these offsets from ds_world_a, stored from seg:dest; returns the offset
// after the last stored row.
uint16_t sprite_scale_rows_mag(uint16_t seg, uint16_t codes, uint16_t pointers, uint16_t dest,
                               uint8_t m);

// The fixed-magnification entry points (0, 1, 2) of the scalers.
uint16_t sprite_row_flat(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width, uint16_t dest);
uint16_t sprite_row_flat_up(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width, uint16_t dest);
uint16_t sprite_row_flat_up2(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width, uint16_t dest);
uint16_t sprite_row_turn(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                         uint8_t rotation, uint16_t dest);
uint16_t sprite_row_turn_up(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                            uint8_t rotation, uint16_t dest);
uint16_t sprite_row_turn_up2(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                             uint8_t rotation, uint16_t dest);
uint16_t sprite_row_box(uint16_t seg, uint16_t src, uint8_t face0, uint8_t face1, uint8_t part_width,
                        uint8_t second_width, uint8_t rotation, uint16_t dest);
uint16_t sprite_row_box_up(uint16_t seg, uint16_t src, uint8_t face0, uint8_t face1,
                           uint8_t part_width, uint8_t second_width, uint8_t rotation, uint16_t dest);
uint16_t sprite_row_box_up2(uint16_t seg, uint16_t src, uint8_t face0, uint8_t face1,
                            uint8_t part_width, uint8_t second_width, uint8_t rotation, uint16_t dest);
uint16_t sprite_scale_rows(uint16_t seg, uint16_t codes, uint16_t pointers, uint16_t dest);
uint16_t sprite_scale_rows_up(uint16_t seg, uint16_t codes, uint16_t pointers, uint16_t dest);
uint16_t sprite_scale_rows_up2(uint16_t seg, uint16_t codes, uint16_t pointers, uint16_t dest);

// ---- Placement and blitting.
// Draws the entry's cached sprite (both parts) into the 3D window of page 1.
void blit_record(uint16_t entry);
// Places and draws one part whose stored rows begin at this offset of the cache segment.
void blit_place(uint16_t seg, uint16_t entry, uint16_t pixels);
// Row copiers per card, from start row t (window row + 16) and the source offset.
void blit_rows_vga(uint8_t start_row, uint16_t pixels);
void blit_rows_ega(uint8_t start_row, uint16_t pixels);
void blit_rows_cga(uint8_t start_row, uint16_t pixels);
void blit_rows_tandy(uint8_t start_row, uint16_t pixels);

}  // namespace kn
