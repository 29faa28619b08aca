// Test builder of a river theatre (kit/river.h).
#include "kit/river.h"

#include <iterator>

#include "kit/boat.h"
#include "kit/enemies.h"
#include "kit/mission.h"
#include "machine/addresses.h"

namespace kit {

namespace {

// Stores the low byte first, as the 8086 reads words: 0x0480 goes in as 80 04. The vector must
// already reach at + 1, since nothing here grows it.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Offsets of data-segment places inside the files loaded at them.
size_t in_world_a(uint16_t ds) { return static_cast<size_t>(ds - kn::ds_world_a); }
// These helpers expect a data-segment offset at or past the file's base; a smaller one would wrap
// to a huge index.
size_t in_world_b(uint16_t ds) { return static_cast<size_t>(ds - kn::ds_world_b); }
size_t in_theatre(uint16_t ds) { return static_cast<size_t>(ds - kn::ds_theatre_data); }

// Two null pointers make an empty range, which is how the land tile gets scenery but no route.
KitTile river_tile(const KitRoutePoint* first, const KitRoutePoint* last) {
    KitTile tile;
    tile.scenery.assign(std::begin(MISSION_SCENERY), std::end(MISSION_SCENERY));
    tile.route.assign(first, last);
    return tile;
}

// The branch column carries water only from the fork row northward: (4, 8) is the fork, (4, 9) the
// bend and (3, 9) straight, while (5, 9) is land.
RiverTile tile_at(int row, int column) {
    if (column == RIVER_COLUMN) return row == RIVER_FORK_ROW ? RIVER_FORK : RIVER_STRAIGHT;
    if (column == RIVER_BRANCH_COLUMN && row <= RIVER_FORK_ROW) return row == RIVER_FORK_ROW ? RIVER_BEND : RIVER_STRAIGHT;
    return RIVER_LAND;
}

// A unit's sprite: flat, 8 wide and 6 rows.
MissionSprite unit_sprite(const RiverUnit& u) { return {u.type, 8, 6, 0x41, RIVER_UNIT_COLOUR}; }

}  // namespace

Bytes river_tile_file() {
    // The order must match the RiverTile values, because the index here becomes the tile number.
    const KitTile tiles[4] = {
        river_tile(nullptr, nullptr),
        river_tile(std::begin(RIVER_STRAIGHT_ROUTE), std::end(RIVER_STRAIGHT_ROUTE)),
        river_tile(std::begin(RIVER_FORK_ROUTE), std::end(RIVER_FORK_ROUTE)),
        river_tile(std::begin(RIVER_BEND_ROUTE), std::end(RIVER_BEND_ROUTE)),
    };
    // The file opens with 64 offset words (128 bytes). They stay zero until the tiles are
    // appended, as each tile's offset is the file's size just before it goes in; tile 0 therefore
    // starts at 128.
    Bytes b(128, 0);
    uint16_t at[4];
    for (int n = 0; n < 4; ++n) {
        at[n] = static_cast<uint16_t>(b.size());
        const Bytes one = tile_bytes(tiles[n]);
        b.insert(b.end(), one.begin(), one.end());
    }
    for (int n = 0; n < 64; ++n) put16(b, 2 * static_cast<size_t>(n), at[n < 4 ? n : RIVER_LAND]);
    return b;
}

Bytes river_theatre_file(int theatre) {
    Bytes b = theatre_file(theatre);
    for (int row = 0; row < 11; ++row)
        for (int column = 0; column < 17; ++column)
            b[in_theatre(kn::ds_cell_map.off) + river_cell(row, column)] = tile_at(row, column);
    // Type, x and z are three parallel word arrays, so an object's entry lies at twice its number
    // in each.
    const auto place = [&b](uint16_t object, uint16_t type, uint16_t x, uint16_t z) {
        put16(b, in_theatre(kn::ds_object_type.off) + 2u * object, type);
        put16(b, in_theatre(kn::ds_object_x.off) + 2u * object, x);
        put16(b, in_theatre(kn::ds_object_z.off) + 2u * object, z);
    };
    place(0, 1, RIVER_BOAT_X, RIVER_BOAT_Z);
    // The offsets may be negative, so the sum is made as int and then narrowed: object 36 stands
    // at x 8704 - 200 = 8504, z 5440 + 500 = 5940.
    for (const RiverUnit& u : RIVER_UNITS)
        place(u.object, u.type, static_cast<uint16_t>(RIVER_BOAT_X + u.dx), static_cast<uint16_t>(RIVER_BOAT_Z + u.dz));
    return b;
}

Bytes river_world_a(int theatre) {
    Bytes a = world_a(theatre);
    for (size_t t = 0; t < 4; ++t) {
        a[in_world_a(kn::ds_alert_masks.off) + t] = RIVER_ALERT_MASK;
        a[in_world_a(kn::ds_weapon_masks.off) + t] = RIVER_WEAPON_MASK;
        a[in_world_a(kn::ds_fire_range.off) + t] = RIVER_FIRE_RANGE;
    }
    // Both halves of the step table: direction 0 east, direction 4 west.
    for (size_t half = 0; half < 2; ++half) {
        // Each direction takes two bytes, which puts direction 4 at byte 8 of its 16-byte half;
        // 0xFF is -1 as a signed byte.
        a[in_world_a(kn::ds_unit_steps.off) + 16 * half] = 1;
        a[in_world_a(kn::ds_unit_steps.off) + 16 * half + 8] = 0xFF;
    }
    // add_mission_sprite takes both worlds at once. Only world A is wanted here, so the world B
    // side goes into a buffer that is dropped. river_world_b does the reverse with the same
    // starting list and unit order; keep the two loops alike so that the files agree.
    Bytes scratch(MISSION_WORLD_B_BYTES, 0);
    uint16_t lists = MISSION_FREE_LISTS;
    for (const RiverUnit& u : RIVER_UNITS) add_mission_sprite(a, scratch, unit_sprite(u), lists);
    return a;
}

Bytes river_world_b(int theatre) {
    Bytes b = world_b(theatre);
    Bytes scratch = world_a(theatre);
    uint16_t lists = MISSION_FREE_LISTS;
    for (const RiverUnit& u : RIVER_UNITS) {
        add_mission_sprite(scratch, b, unit_sprite(u), lists);
        // Two bytes per type, behaviour then damage: the launcher's type 20 puts 0x68 at byte 40
        // and 0x60 at byte 41.
        b[in_world_b(kn::ds_type_behaviour) + 2u * u.type] = u.behaviour;
        b[in_world_b(kn::ds_type_behaviour) + 2u * u.type + 1] = u.damage;
    }
    return b;
}

void plant_river_tables() {
    plant_route_tables();
    plant_detect_chances(std::vector<uint8_t>(18, 0xC0));
    std::vector<uint8_t> spread(32);
    // The angles repeat every eight entries: 0, 8, up to 56, then 0 again at entry 8.
    for (size_t a = 0; a < spread.size(); ++a) spread[a] = static_cast<uint8_t>(8 * (a & 7));
    plant_salvo_spread(spread);
    plant_step_sizes({RIVER_STEP_SIZES, RIVER_STEP_SIZES + 8});
}

void install_river_files(const std::filesystem::path& folder) {
    for (int t = 0; t < 4; ++t) {
        const std::string n = std::to_string(t);
        write_file(folder / ("TH" + n + ".DAT"), river_theatre_file(t));
        write_file(folder / ("W" + n + "A.DAT"), river_world_a(t));
        write_file(folder / ("W" + n + "B.DAT"), river_world_b(t));
    }
    // One tile file serves all four theatres, so it is written outside the loop.
    write_file(folder / "TIL.DAT", river_tile_file());
}

}  // namespace kit
