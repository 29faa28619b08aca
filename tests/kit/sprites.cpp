// Test builders for object sprites: definitions, the cache's slots and classes, patterns, entries.
#include "kit/sprites.h"

#include <algorithm>
#include <cmath>

#include "enhanced/view3d.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kit {

namespace {

// Slots count from 1, so slot 93 is bit 92 of the bitmap: byte 11, bit 4. The class bytes and
// bitmap pointers below are derived from these two constants, but the mask words 04F0h and 08FFh
// are literals and must be changed along with them.
constexpr uint16_t CLASS_ONE_FIRST_SLOT = 93;
constexpr uint16_t CLASS_TWO_FIRST_SLOT = 153;

void world_a_word(uint16_t delta, uint16_t value) {
    kn::ds_wr16(static_cast<uint16_t>(kn::ds_world_a + delta), value);
}

}  // namespace

// The width shares the low byte with the 40h marker, so it must stay below 64: five pixels give
// 45h, while 64 pixels would give plain 40h and lose the width.
SpriteRow flat_row(const Bytes& pixels) {
    return SpriteRow{static_cast<uint16_t>(0x40 | pixels.size()), pixels};
}
SpriteRow turn_row(uint8_t width, const Bytes& strip) {
    return SpriteRow{static_cast<uint16_t>(0x80 | width), strip};
}
// The two widths go into separate bytes of the code word: 12 and 5 give 050Ch. A first width with
// bit 6 or 7 set would carry the marker of a flat or turn row.
SpriteRow box_row(uint8_t w0, uint8_t w1, const Bytes& faces) {
    return SpriteRow{static_cast<uint16_t>(w0 | (w1 << 8)), faces};
}

// The table offset occupies bytes 6 and 7 of record 0, so define() with type 0 would overwrite it.
SpriteWorld::SpriteWorld() { world_a_word(6, PART2_TABLE); }

// Reserves two adjoining word lists, pointers first and then codes, and returns the first while
// handing back the second in codes. Three rows in the first call give pointers at 0480h, codes at
// 0486h and the next free list at 048Ch. All offsets are relative to their world block, not to DS.
uint16_t SpriteWorld::lists(const SpritePart& part, uint16_t& codes) {
    const uint16_t pointers = next_list_;
    codes = static_cast<uint16_t>(pointers + 2 * part.rows.size());
    next_list_ = static_cast<uint16_t>(codes + 2 * part.rows.size());
    for (size_t i = 0; i < part.rows.size(); ++i) {
        world_a_word(static_cast<uint16_t>(pointers + 2 * i), next_pixels_);
        world_a_word(static_cast<uint16_t>(codes + 2 * i), part.rows[i].code);
        plant_ds(static_cast<uint16_t>(kn::ds_world_b + next_pixels_), part.rows[i].pixels);
        next_pixels_ = static_cast<uint16_t>(next_pixels_ + part.rows[i].pixels.size());
    }
    return pointers;
}

// The lists are laid out first because the record holds their offsets. Records are 8 bytes, so
// types from 128 on would run into the part-2 table at 0400h.
void SpriteWorld::define(uint8_t type, const SpritePart& part1, uint8_t second_width, uint8_t part2,
                         uint8_t kind) {
    uint16_t codes = 0;
    const uint16_t pointers = lists(part1, codes);
    const uint16_t rec = static_cast<uint16_t>(kn::ds_world_a + 8 * type);
    plant_ds(rec, {part1.width, static_cast<uint8_t>(part1.rows.size()), static_cast<uint8_t>(pointers),
                   static_cast<uint8_t>(pointers >> 8), static_cast<uint8_t>(codes),
                   static_cast<uint8_t>(codes >> 8), second_width, part2});
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_sprite_kinds.off + type), kind);
}

// Same record as in define(), except that its last two bytes hold the x offset as one word.
// Indexes 0-15 fit; record 16 would start at 0480h, where the lists begin.
void SpriteWorld::define_part2(uint8_t index, const SpritePart& part, uint16_t x_offset) {
    uint16_t codes = 0;
    const uint16_t pointers = lists(part, codes);
    const uint16_t rec = static_cast<uint16_t>(kn::ds_world_a + PART2_TABLE + 8 * index);
    plant_ds(rec, {part.width, static_cast<uint8_t>(part.rows.size()), static_cast<uint8_t>(pointers),
                   static_cast<uint8_t>(pointers >> 8), static_cast<uint8_t>(codes),
                   static_cast<uint8_t>(codes >> 8), static_cast<uint8_t>(x_offset),
                   static_cast<uint8_t>(x_offset >> 8)});
}

// Offsets run on across the segment change instead of restarting: slot 105 lies at 8F00h in the
// high segment, and slot 185 gives FD00h, still within 16 bits.
uint16_t sprite_slot_offset(int slot) { return static_cast<uint16_t>((slot - 1) * SPRITE_SLOT_SIZE); }
uint16_t sprite_slot_segment(int slot) { return slot < 105 ? SPRITE_SEG_LOW : SPRITE_SEG_HIGH; }

void plant_sprite_slots() {
    // One more offset than there are slots, so that slot 184 also has an end.
    for (int s = 1; s <= 185; ++s)
        kn::seg_wr16(kn::cs_sprite_offsets.seg,
                     static_cast<uint16_t>(kn::cs_sprite_offsets.off + 2 * (s - 1)), sprite_slot_offset(s));
    kn::ds_sprite_seg_low.set(SPRITE_SEG_LOW);
    kn::ds_sprite_seg_high.set(SPRITE_SEG_HIGH);
    // Class bytes are indexed by the slot number itself, unlike the offsets, which use s - 1; byte
    // 0 is left as it was.
    for (int s = 1; s <= 184; ++s) {
        const uint8_t cls = s < CLASS_ONE_FIRST_SLOT ? 0 : s < CLASS_TWO_FIRST_SLOT ? 1 : 2;
        kn::seg_wr8(kn::cs_slot_class.seg, static_cast<uint16_t>(kn::cs_slot_class.off + s), cls);
    }
    const uint16_t classes = kn::ds_slot_classes.off;
    kn::ds_wr8(static_cast<uint16_t>(classes + 1), CLASS_ONE_FIRST_SLOT);
    kn::ds_wr8(static_cast<uint16_t>(classes + 2), CLASS_TWO_FIRST_SLOT);
    // Mask of the class's bits in its first byte (low), 8 - its first bit (high).
    kn::ds_wr16(static_cast<uint16_t>(classes + 3 + 2), 0x04F0);
    // Class 2 starts on a byte boundary, so the mask takes the whole byte and the high byte is 8 -
    // 0.
    kn::ds_wr16(static_cast<uint16_t>(classes + 3 + 4), 0x08FF);
    kn::ds_wr16(static_cast<uint16_t>(classes + 9 + 2),
                static_cast<uint16_t>(kn::ds_slot_bitmap.off + (CLASS_ONE_FIRST_SLOT - 1) / 8));
    kn::ds_wr16(static_cast<uint16_t>(classes + 9 + 4),
                static_cast<uint16_t>(kn::ds_slot_bitmap.off + (CLASS_TWO_FIRST_SLOT - 1) / 8));
    for (uint16_t i = 0; i < kn::ds_slot_bitmap.size; ++i)
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_slot_bitmap.off + i), 0);
    // Slot 105 is bit 104, which is bit 0 of byte 13.
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_slot_bitmap.off + 13), 0x01);
}

Bytes read_sprite_record(int slot, size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = kn::seg_rd8(sprite_slot_segment(slot), static_cast<uint16_t>(sprite_slot_offset(slot) + i));
    return out;
}

uint8_t sprite_record_byte(int slot, int i) {
    return kn::seg_rd8(sprite_slot_segment(slot), static_cast<uint16_t>(sprite_slot_offset(slot) + i));
}

void plant_scale_record(int p, const Bytes& horizontal7, const Bytes& vertical3) {
    // Records are stored in falling order of p: step 23 is at +0 and step 0 at +230.
    const uint16_t at = static_cast<uint16_t>(kn::cs_sprite_scale_records.off + 10 * (23 - p));
    plant_cs(kn::cs_sprite_scale_records.seg, at, horizontal7);
    plant_cs(kn::cs_sprite_scale_records.seg, static_cast<uint16_t>(at + 7), vertical3);
    // The high-resolution renderer builds its factors from these records again.
    kn::sprite_scale_factors_reset();
}

void plant_scale_records_ones() {
    for (int p = 0; p < 24; ++p) plant_scale_record(p, Bytes(7, 0xFF), Bytes(3, 0xFF));
}

void plant_scale_records_halving() {
    for (int p = 0; p < 24; ++p) plant_scale_record(p, Bytes(7, 0xAA), Bytes(3, 0xAA));
}

void plant_box_patterns(const Bytes& bytes16) { plant_ds(kn::ds_box_patterns.off, bytes16); }

void plant_arctangent() {
    for (int n = 0; n < 256; ++n)
        kn::seg_wr8(kn::cs_arctangent.seg, static_cast<uint16_t>(kn::cs_arctangent.off + n),
                    arctangent_entry(n));
}

// The visible list is a set of parallel arrays, with word fields at twice the entry number and
// byte fields at the entry number.
void plant_visible_entry(int entry, const VisibleEntry& v) {
    const auto e = static_cast<uint16_t>(entry);
    kn::ds_wr16(static_cast<uint16_t>(kn::ds_visible_distance.off + 2 * e), v.distance);
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_visible_column.off + e), v.column);
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_visible_sector.off + e), v.sector);
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_visible_depth.off + e), v.depth);
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_visible_bearing.off + e), v.bearing);
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_visible_sprite_slot.off + e), v.slot);
    // The object number is stored doubled, as the byte offset into the object word arrays: object
    // 36 becomes 72, the offset at which plant_object_type writes its type.
    kn::ds_wr16(static_cast<uint16_t>(kn::ds_visible_objects.off + 2 * e),
                static_cast<uint16_t>(2 * v.object));
}

void plant_object_type(int object, uint16_t type_word) {
    kn::ds_wr16(static_cast<uint16_t>(kn::ds_object_type.off + 2 * object), type_word);
}

// Pixel 0 is the leftmost and sits in the top two bits. Each mask clears just the bits its shift
// fills: colour 2 in pixel 1 becomes 20h, and CFh clears its place.
void plant_cga_pixel_tables() {
    plant_ds(kn::ds_cga_pixel_shifts.off, {6, 4, 2, 0});
    plant_ds(kn::ds_cga_pixel_masks.off, {0x3F, 0xCF, 0xF3, 0xFC});
}

}  // namespace kit
