// Test builders for object sprites: sprite definitions (part 1 and part 2, flat, turn and box rows)
// planted in the data segment's two world blocks, the sprite cache's slot offsets, segments and
// size classes, the scale pattern records and box patterns of the image, visible-list entries and
// objects, and a reader of cached records. Values are chosen here; the layouts are the image's.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit.h"
#include "kit/terrain.h"

namespace kit {

// ---- Definitions.
// A source row: the row-code word (low byte the code, high byte a box row's second face width)
// and the pixels its pointer names.
struct SpriteRow {
    uint16_t code = 0;
    Bytes pixels;
};
// A flat row of these pixels (code 40h | width).
SpriteRow flat_row(const Bytes& pixels);
// A turn row of width c whose strip holds these pixels (code 80h | c).
SpriteRow turn_row(uint8_t width, const Bytes& strip);
// A box row of first face w0 and second face w1 whose source holds the faces in turn.
SpriteRow box_row(uint8_t w0, uint8_t w1, const Bytes& faces);

struct SpritePart {
    uint8_t width = 0;
    std::vector<SpriteRow> rows;
};

// Plants definitions into ds_world_a / ds_world_b: record 0's part-2 table pointer on construction,
// then one call per type or part-2 record. Lists and pixels are laid out one after another.
class SpriteWorld {
public:
    SpriteWorld();
    // Type T: part 1, the box second width K, the part-2 record index and the sprite kind byte.
    void define(uint8_t type, const SpritePart& part1, uint8_t second_width = 0, uint8_t part2 = 0,
                uint8_t kind = 0x40);
    // Part-2 record k with its x offset word.
    void define_part2(uint8_t index, const SpritePart& part, uint16_t x_offset);

    static constexpr uint16_t PART2_TABLE = 0x0400;  // offset of the part-2 table from ds_world_a

private:
    uint16_t lists(const SpritePart& part, uint16_t& codes);
    uint16_t next_list_ = 0x0480;   // from ds_world_a
    uint16_t next_pixels_ = 0x0200; // from ds_world_b (after the kind bytes)
};

// ---- The cache.
inline constexpr uint16_t SPRITE_SEG_LOW = 0x6000;   // slots 1-104
inline constexpr uint16_t SPRITE_SEG_HIGH = 0x7000;  // slots 105-184
inline constexpr uint16_t SPRITE_SLOT_SIZE = 352;
// Slot offsets (slot s at (s - 1) x 352; word 184 bounds slot 184), the two segments, the size
// classes (slots 1-92 class 0, 93-152 class 1, 153-184 class 2; class 1 starts at bit 4 of bitmap
// byte 11, class 2 at bit 0 of byte 19), and a bitmap with only slot 105 marked.
void plant_sprite_slots();
uint16_t sprite_slot_offset(int slot);
uint16_t sprite_slot_segment(int slot);
// The record bytes of a slot.
Bytes read_sprite_record(int slot, size_t count);
// Byte i of slot s's record.
uint8_t sprite_record_byte(int slot, int i);

// ---- Patterns.
// Scale pattern record of step p (1919:59AF + 10 x (23 - p)); resets the renderer's factors so
// that the next render builds them from the records planted.
void plant_scale_record(int p, const Bytes& horizontal7, const Bytes& vertical3);
// Every record: all ones (1:1).
void plant_scale_records_ones();
// Every record: alternate bits, AAh (halving).
void plant_scale_records_halving();
// The box patterns at DS:D8A7 (16 bytes).
void plant_box_patterns(const Bytes& bytes16);
// An arctangent table in the image: entry n = the angle whose tangent is n / 256 in 256ths of an
// octant (kit::arctangent_entry of kit/terrain.h).
void plant_arctangent();

// ---- The visible list and objects.
struct VisibleEntry {
    uint16_t object = 36;
    uint16_t distance = 0x0200;
    uint8_t column = 76;
    uint8_t sector = 0;
    uint8_t depth = 0x80;
    uint8_t bearing = 0;
    uint8_t slot = 0;
};
void plant_visible_entry(int entry, const VisibleEntry& v);
void plant_object_type(int object, uint16_t type_word);
// The CGA pixel tables of the blit: shifts 6, 4, 2, 0 and keep masks 3Fh, CFh, F3h, FCh.
void plant_cga_pixel_tables();

}  // namespace kit
