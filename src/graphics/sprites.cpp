// The sprite cache: slots by size class, invalidation, the scale step and rotation of a sprite, and
// the scaler that builds a cached record through the bit patterns of the image.
//
// Every parameter, segment and slot offset is read from memory on every call: the scene capture
// redirects the builder by editing them.
#include <algorithm>

#include "graphics/sprites.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

namespace {

constexpr uint16_t HORIZONTAL_COPIES = 4;
constexpr uint16_t HORIZONTAL_BYTES = 7;
constexpr uint16_t VERTICAL_PATTERN = 0xD8A4;  // inside ds_scale_patterns, after the four copies
constexpr uint8_t HALF_TURN = 128;

uint16_t slot_segment(uint8_t slot) {
    return slot < SPRITE_FIRST_HIGH_SLOT ? ds_sprite_seg_low.get() : ds_sprite_seg_high.get();
}
uint16_t slot_offset(uint8_t slot) { return cs_sprite_offsets.word(static_cast<uint16_t>(slot - 1)); }

uint8_t world_a_byte(uint16_t delta) { return ds_rd8(static_cast<uint16_t>(ds_world_a + delta)); }
uint16_t world_a_word(uint16_t delta) { return ds_rd16(static_cast<uint16_t>(ds_world_a + delta)); }

// The horizontal pattern as the row scalers read it: bit 7 of the current byte, the byte then
// rotated left by one in place; after 8 reads the next byte follows.
struct HorizontalPattern {
    uint16_t at = ds_scale_patterns.off;
    uint8_t reads = 0;

    uint8_t read() {
        const uint8_t b = ds_rd8(at);
        ds_wr8(at, static_cast<uint8_t>((b << 1) | (b >> 7)));
        if (++reads == 8) {
            reads = 0;
            ++at;
        }
        return b >> 7;
    }
    // Starts at bit `position` of the pattern: the bits before it in its byte are read and dropped.
    void seek(uint16_t position) {
        at = static_cast<uint16_t>(ds_scale_patterns.off + (position >> 3));
        reads = 0;
        for (uint16_t i = 0; i < (position & 7); ++i) read();
    }
};

// A face's foreshortening pattern: one byte of ds_box_patterns, rotated in place at every read.
uint8_t face_bit(uint16_t at) {
    const uint8_t b = ds_rd8(at);
    ds_wr8(at, static_cast<uint8_t>((b << 1) | (b >> 7)));
    return b >> 7;
}

uint16_t put_run(uint16_t seg, uint16_t dest, uint8_t value, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        seg_wr8(seg, dest, value);
        dest = static_cast<uint16_t>(dest + 1);
    }
    return dest;
}

// One source position: m copies, plus one when the pattern bit is set.
uint16_t put_scaled(uint16_t seg, uint16_t dest, uint8_t value, uint8_t m, uint8_t bit) {
    return put_run(seg, dest, value, static_cast<uint16_t>(m + bit));
}

// Padding positions and source pixels of a flat or turn row.
uint16_t scale_plain_row(HorizontalPattern& h, uint16_t seg, uint16_t src, uint8_t width,
                         uint8_t part_width, uint16_t dest, uint8_t m) {
    const uint8_t pad = static_cast<uint8_t>(part_width - width) >> 1;
    for (uint8_t i = 0; i < pad; ++i) dest = put_scaled(seg, dest, 0, m, h.read());
    for (uint8_t i = 0; i < width; ++i)
        dest = put_scaled(seg, dest, ds_rd8(static_cast<uint16_t>(src + i)), m, h.read());
    for (uint8_t i = 0; i < pad; ++i) dest = put_scaled(seg, dest, 0, m, h.read());
    return dest;
}

// Shifts the vertical pattern (24 bits, D8A6 the high byte) left by one; returns the bit shifted out.
uint8_t vertical_bit() {
    uint32_t v = ds_rd8(VERTICAL_PATTERN) | (ds_rd8(VERTICAL_PATTERN + 1) << 8) |
                 (uint32_t{ds_rd8(VERTICAL_PATTERN + 2)} << 16);
    const uint8_t out = (v >> 23) & 1;
    v <<= 1;
    ds_wr8(VERTICAL_PATTERN, static_cast<uint8_t>(v));
    ds_wr8(VERTICAL_PATTERN + 1, static_cast<uint8_t>(v >> 8));
    ds_wr8(VERTICAL_PATTERN + 2, static_cast<uint8_t>(v >> 16));
    return out;
}

}  // namespace

// Gives back the entry's slot: the slot byte becomes 0 and its bit in the bitmap is cleared.
void sprite_slot_release(uint16_t entry) {
    const uint16_t at = static_cast<uint16_t>(ds_visible_sprite_slot.off + entry);
    const uint8_t slot = ds_rd8(at);
    if (slot == 0) return;
    const uint16_t byte_at = static_cast<uint16_t>(ds_slot_bitmap.off + ((slot - 1) >> 3));
    ds_wr8(byte_at, static_cast<uint8_t>(ds_rd8(byte_at) & ~(1 << ((slot - 1) & 7))));
    ds_wr8(at, 0);
}

// ---- Level of detail and slots.

void sprite_lod_update() {
    const uint16_t first = ds_chase_on.get() != 0 ? 0 : 1;
    ds_visible_first.set(first);
    const int count = ds_visible_count.get();
    // Far objects first, then the boat and the temporary objects; each pass from the nearest.
    for (int pass = 0; pass < 2; ++pass) {
        for (int e = count - 1; e >= static_cast<int>(first); --e) {
            const uint16_t object = ds_visible_objects.word(static_cast<uint16_t>(e)) >> 1;
            if ((object >= 36) == (pass == 0)) sprite_lod_entry(static_cast<uint16_t>(e));
        }
    }
}

void sprite_lod_entry(uint16_t entry) {
    const uint16_t distance = ds_visible_distance.word(entry);
    const uint8_t c = static_cast<uint8_t>(distance >> 8);
    const uint16_t object2 = ds_visible_objects.word(entry);
    const uint8_t type = ds_rd8(static_cast<uint16_t>(ds_object_type.off + object2));
    if (distance <= 16 || type == 0 || c > ds_detail.byte(1)) {
        sprite_slot_release(entry);
        return;
    }
    const uint8_t kind = ds_sprite_kinds.byte(type);
    uint8_t size_class = 0;
    if (c < 15 && (kind & 3) != 0) size_class = std::min<uint8_t>(c < 10 ? 2 : 1, kind & 3);
    const uint8_t slot = ds_visible_sprite_slot.byte(entry);
    if (slot != 0 && cs_slot_class.byte(slot) == size_class) return;
    sprite_slot_release(entry);
    sprite_slot_alloc(size_class, entry);
}

uint8_t sprite_slot_alloc(uint8_t size_class, uint16_t entry) {
    uint16_t byte_at = 0;
    uint8_t bit = 0;
    uint8_t slot = 0;
    const uint16_t last = static_cast<uint16_t>(ds_slot_bitmap.off + SPRITE_SLOTS / 8 - 1);
    // The first clear bit from bit 0 of any byte from `from` to the bitmap's last slot byte.
    auto scan_from = [&](uint16_t from) {
        for (uint16_t at = from; at <= last; ++at) {
            const uint8_t b = ds_rd8(at);
            if (b == 0xFF) continue;
            for (uint8_t k = 0; k < 8; ++k) {
                if (b & (1 << k)) continue;
                byte_at = at;
                bit = static_cast<uint8_t>(1 << k);
                slot = static_cast<uint8_t>((at - ds_slot_bitmap.off) * 8 + k + 1);
                return;
            }
        }
    };
    if (size_class == 0) {
        // Port: the original's scan went on past the bitmap's 23 bytes when every slot was taken,
        // handing out slot numbers that have no record; it stops at slot 184 (no slot).
        scan_from(ds_slot_bitmap.off);
    } else {
        const uint8_t first_slot = ds_slot_classes.byte(size_class);
        const uint16_t mask_word = ds_rd16(static_cast<uint16_t>(ds_slot_classes.off + 3 + 2 * size_class));
        const uint8_t mask = static_cast<uint8_t>(mask_word);
        const uint8_t bits = static_cast<uint8_t>(mask_word >> 8);  // 8 - the class's first bit
        const uint16_t at = ds_rd16(static_cast<uint16_t>(ds_slot_classes.off + 9 + 2 * size_class));
        const uint8_t b = ds_rd8(at);
        if ((b & mask) != mask) {
            for (uint8_t i = 0; i < bits; ++i) {
                const uint8_t k = static_cast<uint8_t>(1 << ((8 - bits + i) & 7));
                if (!(mask & k) || (b & k)) continue;
                byte_at = at;
                bit = k;
                slot = static_cast<uint8_t>(first_slot + i);
                break;
            }
        } else {
            scan_from(static_cast<uint16_t>(at + 1));
        }
    }
    if (slot == 0) return 0;
    ds_wr8(byte_at, static_cast<uint8_t>(ds_rd8(byte_at) | bit));
    ds_wr8(static_cast<uint16_t>(ds_visible_sprite_slot.off + entry), slot);
    return slot;
}

void sprite_cache_invalidate() {
    for (uint16_t s = 1; s <= SPRITE_SLOTS; ++s)
        seg_wr8(slot_segment(static_cast<uint8_t>(s)), slot_offset(static_cast<uint8_t>(s)), 0);
    sprite_slots_reset();
}

void sprite_slots_reset() {
    for (uint16_t i = 0; i < ds_slot_bitmap.size; ++i)
        ds_wr8(static_cast<uint16_t>(ds_slot_bitmap.off + i), 0);
    // Slot 105 is reserved: always marked used.
    const uint16_t reserved = SPRITE_FIRST_HIGH_SLOT - 1;
    ds_wr8(static_cast<uint16_t>(ds_slot_bitmap.off + (reserved >> 3)),
           static_cast<uint8_t>(1 << (reserved & 7)));
    for (uint16_t e = 0; e < VISIBLE_MAX; ++e)
        ds_wr8(static_cast<uint16_t>(ds_visible_sprite_slot.off + e), 0);
    ds_visible_previous.set(0);
}

// ---- Scale step, rotation and patterns.

uint8_t sprite_view_angle(uint16_t entry, uint16_t distance) {
    const uint16_t object2 = ds_visible_objects.word(entry);
    const uint16_t type_word = ds_rd16(static_cast<uint16_t>(ds_object_type.off + object2));
    const uint8_t type = static_cast<uint8_t>(type_word);
    const uint8_t bearing = ds_visible_bearing.byte(entry);
    // Port: the angle is state x 32 - bearing, and the list's byte already holds 0 - bearing, so it
    // is added (subtracting it would turn the sprites the wrong way); the enhancements' far-world
    // rule gives the same byte for the same object.
    uint8_t angle = 0;
    if (object2 == 0)
        angle = static_cast<uint8_t>(ds_heading.byte(0) + HALF_TURN + bearing);
    else
        angle = static_cast<uint8_t>((type_word >> 8) * 32 + bearing);
    ds_sprite_type.set(type);
    ds_sprite_angle.set(type == 57 || type >= 63 ? 0 : angle);
    ds_sprite_mag.set(0);

    // The apparent size in heading steps: the angle under which the object's size is seen.
    const uint16_t size = static_cast<uint16_t>((ds_sprite_kinds.byte(type) & 0xFC) * 8);
    uint8_t step = 0;
    if (size == distance) {
        step = static_cast<uint8_t>((cs_arctangent.byte(255) * 32) >> 8);
    } else {
        const uint16_t smaller = std::min(size, distance);
        const uint16_t larger = std::max(size, distance);
        const uint8_t index = static_cast<uint8_t>(((uint32_t{smaller} << 16) / larger) >> 8);
        const uint16_t t32 = static_cast<uint16_t>(cs_arctangent.byte(index) * 32);
        step = size > distance ? static_cast<uint8_t>((0x4000 - t32) >> 8) : static_cast<uint8_t>(t32 >> 8);
    }
    ds_sprite_step.set(step);
    return step;
}

void sprite_prepare(uint16_t entry) {
    sprite_view_angle(entry, ds_visible_distance.word(entry));
    ds_wr8(static_cast<uint16_t>(ds_visible_scale.off + entry), ds_sprite_step.get());
    ds_sprite_slot.set(ds_visible_sprite_slot.byte(entry));
    sprite_cache_build();
}

void sprite_scale_patterns() {
    const uint8_t a = ds_sprite_step.get();
    uint8_t p = a;
    if (a >= 48) {
        ds_sprite_mag.set(2);
        p = static_cast<uint8_t>(a - 48);
    } else if (a >= 24) {
        ds_sprite_mag.set(1);
        p = static_cast<uint8_t>(a - 24);
    }
    const uint16_t record = static_cast<uint16_t>(10 * (23 - p));
    for (uint16_t copy = 0; copy < HORIZONTAL_COPIES; ++copy)
        for (uint16_t i = 0; i < HORIZONTAL_BYTES; ++i)
            ds_wr8(static_cast<uint16_t>(ds_scale_patterns.off + HORIZONTAL_BYTES * copy + i),
                   cs_sprite_scale_records.byte(static_cast<uint16_t>(record + i)));
    // The vertical pattern last: it overwrites the fourth copy's last byte.
    for (uint16_t i = 0; i < 3; ++i)
        ds_wr8(static_cast<uint16_t>(VERTICAL_PATTERN + i),
               cs_sprite_scale_records.byte(static_cast<uint16_t>(record + 7 + i)));
}

// ---- Building.

void sprite_cache_build() {
    const uint8_t slot = ds_sprite_slot.get();
    const uint16_t seg = slot_segment(slot);
    const uint16_t off = slot_offset(slot);
    ds_sprite_record.set(static_cast<uint16_t>(off + 2));

    const uint8_t type = ds_sprite_type.get();
    uint8_t e = ds_sprite_angle.get();
    if (type >= 57 && type <= 59) ds_sprite_step.set(ds_sprite_step.get() & 0xFE);
    const uint8_t steps = static_cast<uint8_t>(ds_step_counter.get());
    if (type == 48) e = static_cast<uint8_t>(e + 2 * steps);
    if (type == 49) e = static_cast<uint8_t>(e + steps);
    const uint8_t f = static_cast<uint8_t>(static_cast<uint8_t>(e + 2) >> 2);
    const uint8_t step = ds_sprite_step.get();

    if (seg_rd8(seg, off) == type && seg_rd8(seg, static_cast<uint16_t>(off + 1)) == step &&
        seg_rd8(seg, static_cast<uint16_t>(off + 2)) == f && type != 23)
        return;

    seg_wr8(seg, off, type);
    seg_wr8(seg, static_cast<uint16_t>(off + 1), step);
    seg_wr8(seg, static_cast<uint16_t>(off + 2), f);
    ds_sprite_angle.set(f);
    ds_sprite_slot_end.set(cs_sprite_offsets.word(slot));
    sprite_scale_patterns();
    ds_sprite_count_pos.set(static_cast<uint16_t>(off + SPRITE_RECORD_COUNTS));
    ds_sprite_header_pos.set(static_cast<uint16_t>(off + 3));

    // Part 1 from the type's record; part 2 from the record its +7 byte names.
    const uint16_t def = static_cast<uint16_t>(8 * type);
    ds_shot_elevation.set(world_a_byte(def));  // the part's width, kept in the shot's elevation byte
    ds_scratch_B7F9.set(world_a_byte(static_cast<uint16_t>(def + 1)));
    ds_sprite_def6.set(world_a_word(static_cast<uint16_t>(def + 6)));
    const uint16_t part2 = static_cast<uint16_t>(world_a_word(6) + 8 * (ds_sprite_def6.get() >> 8));
    ds_sprite_part2_size.set(world_a_word(part2));
    const uint8_t part2_width = world_a_byte(part2);
    uint8_t value = 0;
    if (part2_width != 0) {
        const uint32_t q = (uint32_t{world_a_word(static_cast<uint16_t>(part2 + 6))} << 8) / part2_width;
        if (q > 0xFF) div_error();
        value = static_cast<uint8_t>(q);
    }
    ds_sprite_part2_value.set(value);
    ds_sprite_part2_codes.set(world_a_word(static_cast<uint16_t>(part2 + 4)));
    ds_sprite_part2_pointers.set(world_a_word(static_cast<uint16_t>(part2 + 2)));

    const uint8_t m = ds_sprite_mag.get();
    const uint16_t after = sprite_scale_rows_mag(seg, world_a_word(static_cast<uint16_t>(def + 4)),
                                                 world_a_word(static_cast<uint16_t>(def + 2)),
                                                 static_cast<uint16_t>(off + SPRITE_RECORD_ROWS), m);
    ds_sprite_header_pos.set(static_cast<uint16_t>(ds_sprite_header_pos.get() + 2));
    if ((ds_sprite_part2_size.get() >> 8) != 0) {
        ds_shot_elevation.set(static_cast<uint8_t>(ds_sprite_part2_size.get()));  // part 2's width
        ds_scratch_B7F9.set(static_cast<uint8_t>(ds_sprite_part2_size.get() >> 8));
        sprite_scale_rows_mag(seg, ds_sprite_part2_codes.get(), ds_sprite_part2_pointers.get(), after, m);
        seg_wr8(seg, static_cast<uint16_t>(off + 7), ds_sprite_part2_value.get());
    } else {
        seg_wr8(seg, static_cast<uint16_t>(off + 5), 0);
        seg_wr8(seg, static_cast<uint16_t>(off + 6), 0);
    }
}

uint16_t sprite_scale_rows_mag(uint16_t seg, uint16_t codes, uint16_t pointers, uint16_t dest, uint8_t m) {
    const uint8_t part_width = ds_shot_elevation.get();  // the sprite drawer keeps the part's width here
    const uint8_t second_width = static_cast<uint8_t>(ds_sprite_def6.get());
    const uint8_t rotation = ds_sprite_angle.get();
    const uint16_t end = ds_sprite_slot_end.get();
    // Port: the original stored a repeat count per row whatever their number, running past the 24
    // count bytes into the rows (and past the slot); a part stops once the counts are full.
    const uint16_t counts_end = static_cast<uint16_t>(ds_sprite_record.get() - 2 + SPRITE_RECORD_ROWS);
    auto counts_full = [&] {
        const uint16_t at = ds_sprite_count_pos.get();
        return at >= counts_end || at >= end;
    };

    ds_sprite_rows.set(0);
    uint8_t last_width = 0;
    if (!counts_full()) {
        for (uint8_t i = 0; ds_scratch_B7F9.get() != 0; ++i) {
            ds_scratch_B7F9.set(static_cast<uint8_t>(ds_scratch_B7F9.get() - 1));
            const uint8_t bit = vertical_bit();
            if (m == 0 && bit == 0) continue;
            const uint16_t code = world_a_word(static_cast<uint16_t>(codes + 2 * i));
            const uint16_t pointer = world_a_word(static_cast<uint16_t>(pointers + 2 * i));
            const uint16_t src = static_cast<uint16_t>(ds_world_b + pointer);
            const uint8_t c = static_cast<uint8_t>(code);
            uint16_t after = 0;
            if (c & 0x80)
                after = sprite_row_turn_mag(seg, src, c & 0x7F, part_width, rotation, dest, m);
            else if (c & 0x40)
                after = sprite_row_flat_mag(seg, src, c & 0x3F, part_width, dest, m);
            else
                after = sprite_row_box_mag(seg, src, c, static_cast<uint8_t>(code >> 8), part_width,
                                           second_width, rotation, dest, m);
            const uint8_t count = m == 0 ? 1 : static_cast<uint8_t>(m + bit);
            seg_wr8(seg, ds_sprite_count_pos.get(), count);
            ds_sprite_count_pos.set(static_cast<uint16_t>(ds_sprite_count_pos.get() + 1));
            ds_sprite_rows.set(static_cast<uint8_t>(ds_sprite_rows.get() + count));
            // A row at magnification 1 or 2 may be longer than its width byte holds: the slot's
            // end is tested with its whole length.
            const uint16_t row_bytes = static_cast<uint16_t>(after - dest);
            last_width = static_cast<uint8_t>(row_bytes);
            dest = after;
            // The next row, taken as long as this one, must end inside the slot.
            if (counts_full() || uint32_t{dest} + row_bytes > end) break;
        }
    }
    const uint16_t header = ds_sprite_header_pos.get();
    seg_wr8(seg, header, last_width);
    seg_wr8(seg, static_cast<uint16_t>(header + 1), ds_sprite_rows.get());
    return dest;
}

// ---- Row scalers.

uint16_t sprite_row_flat_mag(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                             uint16_t dest, uint8_t m) {
    HorizontalPattern h;
    return scale_plain_row(h, seg, src, width, part_width, dest, m);
}

uint16_t sprite_row_turn_mag(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                             uint8_t rotation, uint16_t dest, uint8_t m) {
    // The strip holds the object's circumference; the rotation picks the window facing the viewer.
    HorizontalPattern h;
    h.seek(static_cast<uint16_t>((part_width * rotation) >> 5));
    const uint16_t window = static_cast<uint16_t>(src + ((width * rotation) >> 5));
    return scale_plain_row(h, seg, window, width, part_width, dest, m);
}

uint16_t sprite_row_box_mag(uint16_t seg, uint16_t src, uint8_t face0, uint8_t face1,
                            uint8_t part_width, uint8_t second_width, uint8_t rotation,
                            uint16_t dest, uint8_t m) {
    // The source holds the faces w0, w1, w0, w1, ... in turn; two neighbouring faces are seen.
    const uint8_t q = static_cast<uint8_t>(rotation + 1);
    const uint8_t pair = (q & 0x30) >> 4;
    uint16_t first_src = src;
    for (uint8_t k = 0; k < pair; ++k)
        first_src = static_cast<uint16_t>(first_src + ((k & 1) ? face1 : face0));
    const bool swapped = (q & 0x10) != 0;
    const uint8_t drawn1 = swapped ? face1 : face0;
    const uint8_t drawn2 = swapped ? face0 : face1;
    const uint8_t full1 = swapped ? second_width : part_width;
    const uint8_t full2 = swapped ? part_width : second_width;
    const uint16_t pattern1 = static_cast<uint16_t>(ds_box_patterns.off + (q & 0x0E));
    const uint16_t pattern2 = static_cast<uint16_t>(pattern1 + 1);

    // Hidden positions of both faces become padding, half on either side.
    HorizontalPattern h;
    uint8_t g = 0;
    for (uint8_t i = 0; i < (drawn2 & 7); ++i) face_bit(pattern2);
    h.seek(static_cast<uint16_t>(drawn2 + full1));
    for (uint8_t i = 0; i < static_cast<uint8_t>(full2 - drawn2); ++i) {
        const uint8_t fb = face_bit(pattern2);
        const uint8_t hb = h.read();
        if (fb) g = static_cast<uint8_t>(g + m + hb);
    }
    h.seek(0);
    for (uint8_t i = 0; i < static_cast<uint8_t>(full1 - drawn1); ++i) {
        const uint8_t fb = face_bit(pattern1);
        const uint8_t hb = h.read();
        if (fb) g = static_cast<uint8_t>(g + m + hb);
    }
    dest = put_run(seg, dest, 0, g == 1 ? 1 : g >> 1);

    auto face = [&](uint16_t from, uint8_t drawn, uint16_t pattern) {
        for (uint8_t i = 0; i < drawn; ++i) {
            const uint8_t fb = face_bit(pattern);
            const uint8_t hb = h.read();
            if (fb) dest = put_scaled(seg, dest, ds_rd8(static_cast<uint16_t>(from + i)), m, hb);
        }
    };
    face(first_src, drawn1, pattern1);
    face(static_cast<uint16_t>(first_src + drawn1), drawn2, pattern2);
    return put_run(seg, dest, 0, g >> 1);
}

// ---- Fixed-magnification entry points.

uint16_t sprite_row_flat(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width, uint16_t dest) {
    return sprite_row_flat_mag(seg, src, width, part_width, dest, 0);
}
uint16_t sprite_row_flat_up(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width, uint16_t dest) {
    return sprite_row_flat_mag(seg, src, width, part_width, dest, 1);
}
uint16_t sprite_row_flat_up2(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width, uint16_t dest) {
    return sprite_row_flat_mag(seg, src, width, part_width, dest, 2);
}
uint16_t sprite_row_turn(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                         uint8_t rotation, uint16_t dest) {
    return sprite_row_turn_mag(seg, src, width, part_width, rotation, dest, 0);
}
uint16_t sprite_row_turn_up(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                            uint8_t rotation, uint16_t dest) {
    return sprite_row_turn_mag(seg, src, width, part_width, rotation, dest, 1);
}
uint16_t sprite_row_turn_up2(uint16_t seg, uint16_t src, uint8_t width, uint8_t part_width,
                             uint8_t rotation, uint16_t dest) {
    return sprite_row_turn_mag(seg, src, width, part_width, rotation, dest, 2);
}
uint16_t sprite_row_box(uint16_t seg, uint16_t src, uint8_t face0, uint8_t face1, uint8_t part_width,
                        uint8_t second_width, uint8_t rotation, uint16_t dest) {
    return sprite_row_box_mag(seg, src, face0, face1, part_width, second_width, rotation, dest, 0);
}
uint16_t sprite_row_box_up(uint16_t seg, uint16_t src, uint8_t face0, uint8_t face1,
                           uint8_t part_width, uint8_t second_width, uint8_t rotation, uint16_t dest) {
    return sprite_row_box_mag(seg, src, face0, face1, part_width, second_width, rotation, dest, 1);
}
uint16_t sprite_row_box_up2(uint16_t seg, uint16_t src, uint8_t face0, uint8_t face1,
                            uint8_t part_width, uint8_t second_width, uint8_t rotation, uint16_t dest) {
    return sprite_row_box_mag(seg, src, face0, face1, part_width, second_width, rotation, dest, 2);
}
uint16_t sprite_scale_rows(uint16_t seg, uint16_t codes, uint16_t pointers, uint16_t dest) {
    return sprite_scale_rows_mag(seg, codes, pointers, dest, 0);
}
uint16_t sprite_scale_rows_up(uint16_t seg, uint16_t codes, uint16_t pointers, uint16_t dest) {
    return sprite_scale_rows_mag(seg, codes, pointers, dest, 1);
}
uint16_t sprite_scale_rows_up2(uint16_t seg, uint16_t codes, uint16_t pointers, uint16_t dest) {
    return sprite_scale_rows_mag(seg, codes, pointers, dest, 2);
}

}  // namespace kn
