// Test builders for missions.
#include "kit/mission.h"

#include <cstdio>

#include "game/shell.h"
#include "kit/lzw.h"
#include "kit/shell.h"
#include "kit/sprites.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "sound/sfx_engine.h"

namespace kit {

namespace {

// Where the synthetic records live in segment 1919h (between the component table and the
// instruments' tables of the image).
constexpr uint16_t MESSAGE_RECORDS = 0x1500;
// The 256 message records take 1,426 bytes from 1500h and end at 1A92h, clear of this start.
// Longer message texts would eat into the gap.
constexpr uint16_t COMPONENT_RECORDS = 0x1B80;
constexpr int COMPONENTS = 32;
// Only these types get a name; sprite records and kinds go up to MISSION_LAST_TYPE.
constexpr int TYPES = 61;
// World A: offsets inside the block.
// The sprite records of types 0-84 fill the first 680 bytes (the header is record 0, the flag
// byte lies in record 8); the colour bytes, the card's table and the assignments come after them.
constexpr uint16_t WA_FLAG = 0x0040;
constexpr uint16_t WA_COLOURS = 0x0300;
// The 128 bytes between the colours and this table are all colour bytes, as world_a fills up to
// here.
constexpr uint16_t WA_TABLE = 0x0380;
constexpr uint16_t WA_ASSIGNMENTS = MISSION_ASSIGNMENTS;
static_assert(8 * (MISSION_LAST_TYPE + 1) <= WA_COLOURS);
constexpr uint16_t WA_TYPE_NAMES = 0x3000;
// The theatre number is added to this value in the header, so a test can tell from one word which
// theatre's block is in memory.
constexpr uint16_t WA_PART2_TABLE = 0x2000;   // + theatre
// Row lists grow upwards from here, and world_a checks that they end by MISSION_FREE_LISTS.
constexpr uint16_t WA_SPRITE_LISTS = 0x1000;
// Each type has 16 bytes here, which makes 16 pixels the widest sprite; a wider one would run into
// the next type's pixels.
constexpr uint16_t WB_SPRITE_PIXELS = 0x0300;
static_assert(WB_SPRITE_PIXELS + 16 * (MISSION_LAST_TYPE + 1) <= MISSION_WORLD_B_BYTES);
constexpr size_t WORLD_A_BYTES = 18091;
constexpr size_t THEATRE_BYTES = 6467;

// Low byte first, the order in which the game's 16-bit code reads a word. The two bytes must lie
// inside the block, as nothing checks the index.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The end mark is a byte with the top bit set, not a NUL, so the text itself must stay below 80h.
Bytes text_bytes(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0x80);
    return b;
}

// World A's offset of a data-segment place inside its slot.
size_t wa(uint16_t ds) { return static_cast<size_t>(ds - kn::ds_world_a); }

// A file the game opens by a name kept in its data segment. The slot is the size the file is
// measured against: install_mission_files makes a chosen file one byte longer than it.
struct LooseFile {
    std::string name;
    uint16_t name_at;  // where the game keeps the name
    Bytes data;
    size_t slot;
};

Bytes picture(const std::vector<std::pair<uint8_t, uint8_t>>& runs) { return lzw_encode(picture_runs(runs)); }

// The picture drawn at load: 11,957 runs of 5 pixels, run i in colour (i / 64) AND 31, so that
// row y (counted from the bottom row 199) is colour (199 - y) AND 31.
Bytes load_picture() {
    // 64 runs of 5 pixels make one 320-pixel row, so the 11,957 runs cover 186 full rows and 265
    // pixels of the next.
    std::vector<std::pair<uint8_t, uint8_t>> runs;
    for (int i = 0; i < 11957; ++i) runs.emplace_back(static_cast<uint8_t>((i / 64) & 31), 5);
    return picture(runs);
}

std::string hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// Lists the files with their contents, so that install_mission_files can both write them and plant
// their names. The contents differ from file to file where a test may need to know which one was
// loaded, mostly by theatre number or by a marker byte.
std::vector<LooseFile> mission_files() {
    std::vector<LooseFile> files;
    Bytes panel_career(47, 0);
    // The last byte is the mark that tells the career panel from the practice panel, C1h against
    // 9Eh; the other 46 are zero in both.
    panel_career[46] = 0xC1;
    Bytes panel_practice(47, 0);
    panel_practice[46] = 0x9E;
    files.push_back({"PANC.DAT", kn::ds_panel_name_career, panel_career, 47});
    files.push_back({"PANP.DAT", kn::ds_panel_name_practice, panel_practice, 47});
    for (int t = 0; t < 4; ++t) {
        const std::string n = std::to_string(t);
        // Names lie at fixed strides. World names take 20 bytes a theatre, A first and B 10 bytes
        // on, so theatre 2's B name is 50 bytes after the base. A map name has 8 bytes, which
        // "M0A.PIC" and its NUL fill exactly, so a longer name would spill into its neighbour.
        const auto at = [&](uint16_t base, int stride) { return static_cast<uint16_t>(base + stride * t); };
        files.push_back({"W" + n + "A.DAT", at(kn::ds_world_a_names, 20), world_a(t), WORLD_A_BYTES});
        files.push_back({"W" + n + "B.DAT", static_cast<uint16_t>(at(kn::ds_world_a_names, 20) + 10), world_b(t), 6780});
        files.push_back({"TH" + n + ".DAT", at(kn::ds_theatre_file_names, 9), theatre_file(t), THEATRE_BYTES});
        files.push_back({"M" + n + "A.PIC", at(kn::ds_map_picture_names, 16),
                         picture({{static_cast<uint8_t>(t), 40}, {7, 9}}), 4760});
        files.push_back({"M" + n + "B.PIC", static_cast<uint16_t>(at(kn::ds_map_picture_names, 16) + 8),
                         picture({{static_cast<uint8_t>(t + 4), 30}}), 4880});
    }
    files.push_back({"TIL.DAT", kn::ds_tiles_name, tile_file(), 14900});
    files.push_back({"PAL.DAT", kn::ds_palette_file_name, palette_file(), 224});
    files.push_back({"P0C57", kn::ds_file_name_0C57, load_picture(), 9290});
    files.push_back({"P0C61", kn::ds_file_name_0C61, picture({{3, 200}, {4, 100}}), 9290});
    // The place of each name with the slot of its picture. The places are at least 7 bytes apart,
    // room for the five characters and NUL of names such as S0BBB.
    const std::pair<uint16_t, size_t> pictures[] = {
        {kn::ds_file_name_0BBB, 2770}, {kn::ds_file_name_0BC2, 3270}, {kn::ds_file_name_0BC9, 3600},
        {kn::ds_file_name_0BD0, 3340}, {kn::ds_file_name_0BD7, 3250}, {kn::ds_file_name_0BDE, 3100},
        {kn::ds_file_name_0BE6, 2900}, {kn::ds_file_name_0BED, 8690}, {kn::ds_file_name_0BF4, 2900},
        {kn::ds_file_name_0BFB, 8690}, {kn::ds_file_name_0C02, 3100}, {kn::ds_file_name_0C09, 6890},
        {kn::ds_file_name_0C10, 3100}, {kn::ds_file_name_0C18, 6890}, {kn::ds_file_name_0C20, 3000},
        {kn::ds_file_name_0C27, 9090}, {kn::ds_file_name_0C2E, 3000}, {kn::ds_file_name_0C35, 9090},
        {kn::ds_file_name_0C3C, 3000}, {kn::ds_file_name_0C43, 9090},
    };
    for (const auto& [name_at, slot] : pictures) {
        // The low byte of the name's address becomes the picture's first colour and the next
        // number its second: S0BBB has 10 pixels of BBh, then 20 of BCh. No two pictures of this
        // list share a colour, so the pixels show which one was decoded.
        const auto k = static_cast<uint8_t>(name_at & 0xFF);
        const std::string hex = hex4(name_at);
        files.push_back({"S" + hex, name_at, picture({{k, 10}, {static_cast<uint8_t>(k + 1), 20}}), slot});
    }
    return files;
}

// A flat sprite's record and row lists in world A: every row the same flat row, one pointer to
// the type's pixels and one code.
void put_sprite_lists(Bytes& a, const MissionSprite& sprite, uint16_t& lists) {
    // The two lists follow each other, one word a row in each. A sprite of 10 rows at 1000h has
    // its pointers there, its codes at 1014h, and leaves the next free place at 1028h.
    const uint16_t pointers = lists;
    const uint16_t codes = static_cast<uint16_t>(pointers + 2 * sprite.rows);
    for (int r = 0; r < sprite.rows; ++r) {
        // The lists lie in world A but point at pixels in world B, so the two blocks must come
        // from the same sprite tables.
        put16(a, pointers + 2u * r, static_cast<uint16_t>(WB_SPRITE_PIXELS + 16 * sprite.type));
        // The width shares a byte with bit 6, so it has to stay below 40h.
        put16(a, codes + 2u * r, static_cast<uint16_t>(0x40 | sprite.width));
    }
    lists = static_cast<uint16_t>(codes + 2 * sprite.rows);
    // An 8-byte record: width, rows, then the offsets of the two lists. The last two bytes are
    // left as they were.
    const size_t rec = 8u * sprite.type;
    a[rec] = sprite.width;
    a[rec + 1] = sprite.rows;
    put16(a, rec + 2, pointers);
    put16(a, rec + 4, codes);
}

// Its kind and one row of pixels in world B.
void put_sprite_pixels(Bytes& b, const MissionSprite& sprite) {
    b[static_cast<size_t>(kn::ds_sprite_kinds.off - kn::ds_world_b) + sprite.type] = sprite.kind;
    for (int x = 0; x < sprite.width; ++x) b[WB_SPRITE_PIXELS + 16u * sprite.type + x] = sprite.colour;
}

// A family of the pictures of the objects a mission makes: the first type's record, lists and
// pixels, its record copied to the family's other types, and every type's kind.
void put_family_lists(Bytes& a, const MissionSpriteFamily& family, uint16_t& lists) {
    put_sprite_lists(a, family.picture(family.first), lists);
    // Copying the record shares the first type's lists, and through them its pixels, with the
    // whole family. This must come after put_sprite_lists has filled that record.
    const auto from = a.begin() + 8 * family.first;
    for (int t = family.first + 1; t <= family.last; ++t) std::copy(from, from + 8, a.begin() + 8 * t);
}
// Pixels are needed for the first type alone, since the family's shared lists point there. The
// kind is looked up by type, so every member gets its own byte.
void put_family_pixels(Bytes& b, const MissionSpriteFamily& family) {
    put_sprite_pixels(b, family.picture(family.first));
    for (int t = family.first + 1; t <= family.last; ++t)
        b[static_cast<size_t>(kn::ds_sprite_kinds.off - kn::ds_world_b) + t] = family.kind;
}

}  // namespace

// For a test that adds a sprite of its own to both blocks. `lists` is the first free offset for
// row lists in world A on entry and is moved past the new lists on return, so one variable can
// serve several calls in a row.
void add_mission_sprite(Bytes& world_a, Bytes& world_b, const MissionSprite& sprite, uint16_t& lists) {
    put_sprite_lists(world_a, sprite, lists);
    put_sprite_pixels(world_b, sprite);
}

// The byte that opens a message's record. Messages 60 to 63 share kind 7 with message 7, and a
// number not named here has kind 0.
uint8_t message_kind(int n) {
    switch (n) {
    case 1: return 1;
    case 3: return 3;
    case 4: return 2;
    case 5: return 5;
    case 7: return 7;
    case 8: return 6;
    case 10: return 4;
    default: return n >= 60 && n <= 63 ? 7 : 0;
    }
}

std::string message_text(int n) { return numbered("M", n); }
std::string component_name(int c) { return numbered("C", c); }
std::string type_name(int t) { return numbered("T", t); }

// Plants the tables of the mission code in place, then the world blocks of theatre 0, so that a
// test can run without loading a file. It writes into kn::mem, so the image must be loaded before
// this call.
void plant_mission_tables() {
    const uint16_t seg = kn::cs_tables_seg;
    // All 128 characters first get the handler 03C7h; the loop over the keys below then replaces
    // some of them, so this has to run first.
    for (int c = 0; c < 128; ++c) plant_cs(seg, static_cast<uint16_t>(kn::cs_key_handlers.off + 2 * c), {0xC7, 0x03});
    const std::pair<const char*, uint16_t> keys[] = {
        {"Mm", 0x074A}, {".", 0x0756}, {"Zz", 0x0762}, {"Xx", 0x0769}, {"Cc", 0x0770},
        {"Vv", 0x07C0}, {"Nn", 0x07F6}, {"Bb", 0x0833}, {"/", 0x0871}, {"+", 0x087D},
        {"\t", 0x08BE}, {",", 0x090D}, {"Dd", 0x0930}, {"-", 0x0503},
    };
    // The character code is the index: "Mm" puts 074Ah both at 'M' (byte 9Ah of the table) and at
    // 'm' (byte DAh), so either case reaches the same handler.
    for (const auto& [chars, handler] : keys) {
        for (const char* p = chars; *p != 0; ++p)
            plant_cs(seg, static_cast<uint16_t>(kn::cs_key_handlers.off + 2 * *p),
                     {static_cast<uint8_t>(handler), static_cast<uint8_t>(handler >> 8)});
    }
    const uint16_t fkeys[10] = {0x0520, 0x05AE, 0x056B, 0x0667, 0x0649, 0x0658, 0x06EE, 0x06A9, 0x0465, 0x043C};
    for (int i = 0; i < 10; ++i) plant_ds_word(static_cast<uint16_t>(kn::ds_fkey_handlers.off + 2 * i), fkeys[i]);

    uint16_t at = MESSAGE_RECORDS;
    // Records are packed without gaps and vary in length, so the pointer is written before `at`
    // moves on. Message 0 takes 4 bytes at 1500h: its kind, "M0" and the end byte. Message 1
    // therefore starts at 1504h.
    for (int n = 0; n < 256; ++n) {
        plant_cs(seg, static_cast<uint16_t>(kn::cs_messages.off + 2 * n), {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8)});
        Bytes record{message_kind(n)};
        const Bytes text = text_bytes(message_text(n));
        record.insert(record.end(), text.begin(), text.end());
        plant_cs(seg, at, record);
        at = static_cast<uint16_t>(at + record.size());
    }
    at = COMPONENT_RECORDS;
    // Like the messages but with no kind byte: the pointer leads straight to the text.
    for (int c = 0; c < COMPONENTS; ++c) {
        plant_cs(seg, static_cast<uint16_t>(kn::cs_component_names.off + 2 * c), {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8)});
        const Bytes text = text_bytes(component_name(c));
        plant_cs(seg, at, text);
        at = static_cast<uint16_t>(at + text.size());
    }
    for (int r = 0; r < 15; ++r) {
        // Records 4 and 5 carry 80h on top of the switch number; a reader has to mask it off to
        // get the number.
        const uint8_t two = (r == 4 || r == 5) ? 0x80 : 0;
        plant_cs(seg, static_cast<uint16_t>(kn::cs_switch_records.off + 2 * r),
                 {static_cast<uint8_t>(SWITCH_OF_RECORD[r] | two), LAMP_OF_RECORD[r]});
    }
    kn::ds_separator.set(':');
    for (int i = 0; i < 16; ++i)
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_compass_points.off + i), static_cast<uint8_t>(COMPASS_POINTS[i]));
    // 30 spaces and the end byte, 31 bytes in all.
    plant_ds(kn::ds_blank_line, text_bytes(std::string(30, ' ')));
    kn::ds_message_row.set(MESSAGE_ROW);
    plant_ds(kn::ds_world_a, world_a(0));
    plant_ds(kn::ds_world_b, world_b(0));
    for (int t = 0; t < 4; ++t) kn::ds_wr8(static_cast<uint16_t>(kn::ds_theatre_missiles.off + t), static_cast<uint8_t>(0x40 + t));
}

// Fills the block in layers: header, sprite records and lists, colour data, then the tables at the
// places the game's addresses give. The sprite records start at offset 0 as well, so a sprite of
// type 0 would overwrite the header.
Bytes world_a(int theatre) {
    Bytes b(WORLD_A_BYTES, 0);
    put16(b, 0, WA_FLAG);
    put16(b, 2, WA_COLOURS);
    put16(b, 4, WA_TABLE);
    put16(b, 6, static_cast<uint16_t>(WA_PART2_TABLE + theatre));
    uint16_t lists = WA_SPRITE_LISTS;
    for (const MissionSprite& sprite : MISSION_SPRITES) put_sprite_lists(b, sprite, lists);
    for (const MissionSpriteFamily& family : MADE_SPRITES) put_family_lists(b, family, lists);
    // Space from MISSION_FREE_LISTS on is kept for sprites added later; this fails the test if the
    // built-in lists have grown into it.
    EXPECT_LE(lists, MISSION_FREE_LISTS);
    for (uint16_t i = WA_COLOURS; i < WA_TABLE; ++i) b[i] = static_cast<uint8_t>(i & 0x1F);
    for (uint16_t i = 0; i < 32; ++i) b[WA_TABLE + i] = static_cast<uint8_t>(0x60 + i);
    // A pattern that depends on the theatre and stays below 80h: byte 16 is 70h in theatre 0 and
    // 71h in theatre 1.
    for (uint16_t i = 0; i < 0x400; ++i) b[WA_ASSIGNMENTS + i] = static_cast<uint8_t>((i * 7 + theatre) & 0x7F);
    for (int t = 0; t < TYPES; ++t) {
        const Bytes text = text_bytes(type_name(t));
        // Names sit 5 bytes apart; the longest, "T60" with its end byte, takes 4. world_b computes
        // the same places for its pointers, so the stride must change in both.
        std::copy(text.begin(), text.end(), b.begin() + WA_TYPE_NAMES + 5 * t);
    }
    for (int t = 0; t < 4; ++t) {
        for (int m = 0; m < 8; ++m) {
            // An assignment is 16 bytes, eight to a theatre: theatre 1, mission 2 is number 10,
            // 160 bytes after WA_ASSIGNMENTS. All theatres' offsets are in every block, whichever
            // theatre it was built for.
            put16(b, wa(kn::ds_assignment_offsets) + 16 * t + 2 * m, static_cast<uint16_t>(WA_ASSIGNMENTS + 16 * (8 * t + m)));
            const size_t marker = wa(kn::ds_mission_markers) + 2 * (8 * t + m);
            // The last theatre's markers stay zero. For the others the two bytes encode theatre
            // and mission: theatre 1, mission 2 gives 120 and 94.
            if (t < 3) {
                b[marker] = static_cast<uint8_t>(100 + 16 * t + 2 * m);
                b[marker + 1] = static_cast<uint8_t>(60 + 8 * t + m + 24);
            }
        }
        put16(b, wa(kn::ds_map_pair_counts) + 4 * t, static_cast<uint16_t>(1000 + t));
        put16(b, wa(kn::ds_map_pair_counts) + 4 * t + 2, static_cast<uint16_t>(2000 + t));
    }
    for (int id = 0; id < 27; ++id) {
        const size_t r = wa(kn::ds_clock_records) + 4 * id;
        // Odd records get 02h and even ones 08h, and the id is repeated in the second and fourth
        // bytes, so a record read at a wrong index shows.
        b[r] = (id & 1) != 0 ? 0x02 : 0x08;
        b[r + 1] = static_cast<uint8_t>(id);
        b[r + 2] = 0x10;
        b[r + 3] = static_cast<uint8_t>(30 + id);
    }
    return b;
}

Bytes world_b(int theatre) {
    Bytes b(MISSION_WORLD_B_BYTES, 0);
    put16(b, 0, 0x0200);
    put16(b, 2, 0x0300);
    b[4] = static_cast<uint8_t>(theatre);
    // The pointers to the type names are kept in world B while the texts are in world A, so a name
    // can be read only with both blocks loaded.
    for (int t = 0; t < TYPES; ++t)
        put16(b, static_cast<size_t>(kn::ds_type_names - kn::ds_world_b) + 2 * t, static_cast<uint16_t>(WA_TYPE_NAMES + 5 * t));
    for (size_t i = 0x200; i < 0x300; ++i) b[i] = static_cast<uint8_t>(0x10 + (i & 15));
    for (const MissionSprite& sprite : MISSION_SPRITES) put_sprite_pixels(b, sprite);
    for (const MissionSpriteFamily& family : MADE_SPRITES) put_family_pixels(b, family);
    return b;
}

Bytes theatre_file(int theatre) {
    Bytes b(THEATRE_BYTES, 0);
    // Turns a data-segment address into an index in this file, which is loaded as one block at
    // ds_theatre_data.
    const auto off = [](uint16_t ds) { return static_cast<size_t>(ds - kn::ds_theatre_data); };
    b[0] = static_cast<uint8_t>(theatre);
    // 187 bytes with values 0 to 29, shifted by one from theatre to theatre.
    for (int i = 0; i < 11 * 17; ++i) b[2 + i] = static_cast<uint8_t>((i + theatre) % 30);
    // Five words a mission, numbered on from 40 without repeats: mission 1, entry 2 is 47.
    for (int m = 0; m < 8; ++m)
        for (int i = 0; i < 5; ++i) put16(b, off(kn::ds_target_table) + 10 * m + 2 * i, static_cast<uint16_t>(40 + 5 * m + i));
    put16(b, off(kn::ds_scenery_base.off), THEATRE_SCENERY_BASE);
    // Objects 1 to 34 have type 0; the others run through types 1 to 56, so object 100 has type
    // 45. The positions differ for every object, which lets a test name an object by its place.
    for (int o = 0; o < 1000; ++o) {
        const bool temporary = o >= 1 && o <= 34;
        put16(b, off(kn::ds_object_type.off) + 2 * o, temporary ? 0 : static_cast<uint16_t>(1 + o % 56));
        put16(b, off(kn::ds_object_x.off) + 2 * o, static_cast<uint16_t>(0x100 + o));
        put16(b, off(kn::ds_object_z.off) + 2 * o, static_cast<uint16_t>(0x200 + 2 * o));
    }
    // Object 0 is the boat. Its position must be written after the loop, which gives it 100h, 200h
    // like the first of the row.
    put16(b, off(kn::ds_object_x.off), MISSION_BOAT_X);
    put16(b, off(kn::ds_object_z.off), MISSION_BOAT_Z);
    return b;
}

Bytes tile_file() {
    KitTile tile;
    tile.scenery.assign(std::begin(MISSION_SCENERY), std::end(MISSION_SCENERY));
    const Bytes one = tile_bytes(tile);
    Bytes b(TILE_FILE_BYTES, 0);
    constexpr uint16_t at = 128;  // after the 64 tile offsets
    // All 64 offsets lead to the one tile, so the scenery is the same whichever tile a cell names.
    for (int n = 0; n < 64; ++n) put16(b, 2 * static_cast<size_t>(n), at);
    std::copy(one.begin(), one.end(), b.begin() + at);
    return b;
}

Bytes palette_file() {
    Bytes b(224);
    // Values 10 to 49, then from 10 again at byte 40.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(10 + i % 40);
    return b;
}

void install_mission_files(const std::filesystem::path& folder, const std::string& over_slot) {
    for (LooseFile& f : mission_files()) {
        // One byte more than the slot, the smallest size that does not fit; the added bytes are
        // 55h.
        if (f.name == over_slot) f.data.resize(f.slot + 1, 0x55);
        write_file(folder / f.name, f.data);
        plant_ds_string(f.name_at, f.name);
    }
    // An empty archive directory: every file is a loose file.
    plant_ds(kn::ds_archive_directory, Bytes(kn::DIRECTORY_ENTRY_BYTES, 0));
}

// Prepares a machine that loads its mission from files. The configuration must be on disk before
// config_load reads it, and the decoder's data is planted because the pictures are LZW streams.
void mission_machine(const std::filesystem::path& folder, const std::string& over_slot) {
    shell_machine(kn::Machine::vga, folder);
    write_file(folder / "KESTRUN.CFG", {19, 0, 0, 0, 0, 0});
    kn::config_load();
    kn::mem_alloc_all();
    plant_lzw_data();
    plant_font();
    install_mission(folder, over_slot);
}

void install_mission(const std::filesystem::path& folder, const std::string& over_slot) {
    plant_mission_tables();
    plant_view_tables();
    install_mission_files(folder, over_slot);
}

// Loading the image comes first, since it would overwrite anything planted before it. No files are
// written here; the tables and theatre 0's blocks are all in memory.
GfxPages mission_screen() {
    load_synthetic();
    const GfxPages pages = plant_gfx_mode(19);
    plant_font();
    plant_mission_tables();
    return pages;
}

// Starts from mission_screen and sets the state the mission loop reads to known values, with sound
// effects off and no key or message waiting.
GfxPages mission_loop_machine() {
    const GfxPages pages = mission_screen();
    keys_at({});
    effects_start();
    kn::ds_sfx_on.set(0);
    kn::engine_sound_on();
    kn::ds_video_mode.set(19);
    kn::ds_phase.set(3);
    kn::ds_demo_mode.set(0);
    kn::ds_prompt_wait.set(0);
    kn::ds_joystick_on.set(0);
    kn::ds_theatre.set(0);
    kn::ds_mission.set(2);
    kn::ds_time_compression.set(0);
    kn::ds_shake_counter.set(0);
    kn::ds_map_blink.set(2);
    kn::ds_object_x.set_word(0, 0x100);
    kn::ds_object_z.set_word(0, 0x200);
    // Only bit 7 of each byte is set, so the two markers are single columns of 8 and 7 rows.
    plant_ds(kn::ds_mission_marker_bitmap, Bytes(8, 0x80));
    plant_ds(kn::ds_boat_marker_bitmap, Bytes(7, 0x80));
    // Station, chase and look each equal their shown copies, so a test creates a difference by
    // changing one side.
    kn::ds_station.set(5);
    kn::ds_shown_station.set(5);
    kn::ds_chase_on.set(0);
    kn::ds_shown_chase.set(0);
    kn::ds_pilot_look.set(1);
    kn::ds_shown_look.set(1);
    kn::ds_kbd_char.set(0);
    kn::ds_message_state.set(0);
    kn::ds_message_delay.set(0);
    return pages;
}

void plant_view_tables() {
    plant_terrain_tables();
    plant_sprite_slots();
    plant_scale_records_ones();
    kn::ds_detail_limit.set(0xFF);
}

// The in-memory counterpart of loading theatre 0's files: tiles at a far address, the theatre's
// data in place, and the camera and last good position agreeing with the boat's object.
void plant_mission_scenery() {
    plant_view_tables();
    kn::ds_sprite_seg_low.set(MISSION_SPRITE_SEG_LOW);
    kn::ds_sprite_seg_high.set(MISSION_SPRITE_SEG_HIGH);
    const kn::FarPtr tiles(MISSION_TILE_SEG, 0);
    plant_far(tiles, tile_file());
    kn::ds_tile_block.set(tiles);
    plant_ds(kn::ds_theatre_data, theatre_file(0));
    kn::ds_cells_index.set(0xFFFF);
    // The camera where the steps before left it: at the boat, which stood clear of the terrain.
    kn::ds_camera_try_x.set(MISSION_BOAT_X);
    kn::ds_camera_try_z.set(MISSION_BOAT_Z);
    // The camera is kept at four times the object scale, cut to 16 bits.
    kn::ds_camera_x.set(static_cast<uint16_t>(MISSION_BOAT_X * 4));
    kn::ds_camera_z.set(static_cast<uint16_t>(MISSION_BOAT_Z * 4));
    kn::ds_boat_last_good_x.set(MISSION_BOAT_X);
    kn::ds_boat_last_good_z.set(MISSION_BOAT_Z);
    kn::ds_visible_count.set(0);
    kn::ds_visible_previous.set(0);
}

// Reads text back from the screen by matching each 8 x 8 cell against the font. Only pixels of
// exactly the foreground colour count as set, so text in another colour reads like an empty cell.
// With column 3, cell 2 covers pixels 40 to 47.
std::string text_at(int mode, uint16_t seg, int top, int column, int count, uint8_t foreground) {
    std::string out;
    for (int cell = 0; cell < count; ++cell) {
        uint8_t rows[8];
        for (int k = 0; k < 8; ++k) {
            uint8_t bits = 0;
            for (int b = 0; b < 8; ++b) {
                // Bit 0 is the rightmost pixel and row 0 the bottom line, the layout font_row is
                // compared in.
                if (page_pixel(mode, seg, 8 * (column + cell) + 7 - b, top + 7 - k) == foreground)
                    bits = static_cast<uint8_t>(bits | (1 << b));
            }
            rows[k] = bits;
        }
        // '?' stands for a cell that matches nothing, so the result cannot tell that from a real
        // question mark.
        char found = '?';
        for (int code = 32; code < 128 && found == '?'; ++code) {
            bool same = true;
            for (int k = 0; k < 8 && same; ++k) same = font_row(code, k) == rows[k];
            if (same) found = static_cast<char>(code);
        }
        out.push_back(found);
    }
    return out;
}

}  // namespace kit
