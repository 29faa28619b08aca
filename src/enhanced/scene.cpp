// The scene capture: after each 3D frame, the game's variables, its view pixels, where the
// view-present step puts each of them on the screen, the gun window's frame, full-size object
// sprites and the far world beyond the loaded cells, all taken by running the game's own routines
// on tagged or redirected data and then putting the whole emulated memory back.
#include "enhanced/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <numbers>

#include "game/stations.h"
#include "graphics/gfx_draw.h"
#include "graphics/sprites.h"
#include "graphics/terrain.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

namespace {

// The view rectangle of a page: x 40-295, y 64-127, 320 bytes a row.
constexpr uint16_t VIEW_OFFSET = 0x5028;
constexpr uint16_t PAGE_STRIDE = 320;
constexpr int VIEW_ROWS = 64;
constexpr int VIEW_COLUMNS = 256;
constexpr uint32_t SCREEN_BYTES = 64000;
constexpr int PROBES = 3;

// The station numbers of the gun stations.
constexpr uint8_t BOW = 2;
constexpr uint8_t STERN = 4;
// Gun headings relative to the boat that give the gun frame the traverse byte 136, for which it
// draws neither pillar.
constexpr uint8_t CLEAR_TRAVERSE_BOW = 232;
constexpr uint8_t CLEAR_TRAVERSE_AFT = 104;

// The sprite builder redirected into video memory: slot 184 (the last of the high segment) at
// A000:0000, scale step 23 (the largest without magnification), ending well inside the window.
constexpr uint8_t FAR_SLOT = 184;
constexpr uint8_t FAR_STEP = 23;
constexpr uint16_t FAR_SLOT_END = 0xF000;
constexpr uint16_t RECORD_PART1_WIDTH = 3;
constexpr uint16_t RECORD_PART1_ROWS = 4;
constexpr uint16_t RECORD_PART2_WIDTH = 5;
constexpr uint16_t RECORD_PART2_ROWS = 6;
constexpr uint16_t RECORD_PART2_OFFSET = 7;
constexpr uint16_t RECORD_TABLE_LAST = 264;  // the repeat-table walk reads at most 257 bytes

// Objects of the world: the first movable object past the crew's boats and shells, the object
// arrays' length, and the type that is never drawn as a sprite.
constexpr uint16_t FIRST_WORLD_OBJECT = 36;
constexpr uint16_t OBJECTS = 1000;
constexpr uint8_t TYPE_NO_SPRITE = 57;

// The map: 11 rows of 17 cells, 1024 object units (4096 world units) a cell.
constexpr int MAP_ROWS = 11;
constexpr int MAP_COLUMNS = 17;
constexpr uint16_t HALF_VERTICES = 512;

constexpr uint32_t GOLDEN = 0x9E3779B1u;

struct CaptureState {
    uint32_t counter = 0;
    std::unique_ptr<uint8_t[]> backup;  // the whole of kn::mem, taken at the start of a capture
    std::unique_ptr<uint8_t[]> probes;  // three 64,000-byte screens, one per probe pass
    std::map<uint32_t, SceneSprite> far_sprite_cache;
    uint32_t cache_for = 0xFFFFFFFF;    // theatre << 16 | mission the cache was filled for
};

CaptureState& capture_state() {
    static CaptureState state;
    return state;
}

// Puts kn::mem back from the backup when the capture leaves, however it leaves.
class MemoryRestore {
public:
    explicit MemoryRestore(const uint8_t* backup) : backup_(backup) {}
    ~MemoryRestore() { std::memcpy(mem, backup_, MEM_SIZE); }
    MemoryRestore(const MemoryRestore&) = delete;
    MemoryRestore& operator=(const MemoryRestore&) = delete;

private:
    const uint8_t* backup_;
};

uint32_t far_key(uint8_t type, uint8_t view) {
    return (uint32_t{type} << 8) | (static_cast<uint8_t>(view + 2) >> 2);
}

bool single_view(uint8_t type) { return type == TYPE_NO_SPRITE || type > 62; }

FarObject far_object(uint16_t n) {
    const uint16_t type = ds_object_type.word(n);
    return FarObject{static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), ds_object_x.word(n),
                     ds_object_z.word(n)};
}

// ---- The probes.

// The view rectangle of the page at `seg`, row by row from `rows` (64 rows of 256 bytes).
void write_view(uint16_t seg, const uint8_t* rows) {
    for (int r = 0; r < VIEW_ROWS; ++r)
        std::memcpy(mem + linear(seg, static_cast<uint16_t>(VIEW_OFFSET + PAGE_STRIDE * r)),
                    rows + VIEW_COLUMNS * r, VIEW_COLUMNS);
}

void read_view(uint16_t seg, uint8_t* rows) {
    for (int r = 0; r < VIEW_ROWS; ++r)
        std::memcpy(rows + VIEW_COLUMNS * r,
                    mem + linear(seg, static_cast<uint16_t>(VIEW_OFFSET + PAGE_STRIDE * r)), VIEW_COLUMNS);
}

// The tag of view pixel (r, c) in probe pass p (0-2): the column, the row, the column + 128.
uint8_t probe_tag(int pass, int r, int c) {
    switch (pass) {
        case 0: return static_cast<uint8_t>(c);
        case 1: return static_cast<uint8_t>(r);
        default: return static_cast<uint8_t>(c + 128);
    }
}

// Turns the gun so that the gun frame draws no pillar over the view.
void gun_out_of_the_way(uint8_t station) {
    const uint8_t boat = ds_heading.byte(0);
    const uint8_t turn = station == BOW ? CLEAR_TRAVERSE_BOW : CLEAR_TRAVERSE_AFT;
    ds_heading.set_byte(static_cast<uint16_t>(station - 1), static_cast<uint8_t>(boat + turn));
}

// One probe pass: the tags into page 1's view, the view-present step as the mission loop runs it,
// and the screen it left.
void probe_pass(int pass, uint8_t* screen) {
    uint8_t tags[VIEW_ROWS * VIEW_COLUMNS];
    for (int r = 0; r < VIEW_ROWS; ++r)
        for (int c = 0; c < VIEW_COLUMNS; ++c) tags[VIEW_COLUMNS * r + c] = probe_tag(pass, r, c);
    write_view(ds_page_segments.word(1), tags);
    write_view(ds_gfx_page_segments.word(1), tags);
    ds_view_band_top.set(0);
    ds_view_band_previous.set(0);
    if (ds_chase_on.get() != 0)
        gfx_copy_rect(40, 295, 64, 127, 40, 75, 1, 0);
    else
        view_present(1, 0, 0);
    std::memcpy(screen, mem + linear(mem_vga_window.seg, mem_vga_window.off), SCREEN_BYTES);
}

void screen_map_merge(Scene& scene, const uint8_t* columns, const uint8_t* rows, const uint8_t* shifted) {
    int16_t* map = &scene.screen_map[0][0];
    for (uint32_t i = 0; i < SCREEN_BYTES; ++i) {
        if (columns[i] == shifted[i] || rows[i] >= VIEW_ROWS)
            map[i] = -1;
        else
            map[i] = static_cast<int16_t>(rows[i] << 8 | columns[i]);
    }
}

// ---- Object sprites.

void object_sprites(Scene& scene) {
    std::fill(std::begin(scene.object_has_sprite), std::end(scene.object_has_sprite), false);
    const uint16_t count = ds_visible_count.get();
    for (uint16_t j = ds_visible_first.get(); j < count && j < SCENE_SPRITES; ++j) {
        if (ds_visible_sprite_slot.byte(j) == 0) continue;
        const uint16_t object2 = ds_visible_objects.word(j);
        if (ds_rd8(static_cast<uint16_t>(ds_object_type.off + object2)) == TYPE_NO_SPRITE) continue;
        sprite_view_angle(j, ds_visible_distance.word(j));
        scene.object_has_sprite[j] = far_sprite_build(scene.object_sprite[j]);
    }
}

// ---- The far world.

// One map cell loaded as the terrain load does it, with the structures standing in it.
FarCell far_cell_load(int row, int column) {
    const auto origin_x = static_cast<uint16_t>(column << 10);
    const auto origin_z = static_cast<uint16_t>((40 - 4 * row) << 8);
    ds_vertex_count.set(0, 0);
    ds_vertex_count.set(1, 0);
    ds_scenery_count.set(0);
    ds_cells_overflow.set(0);
    ds_cell_origin_x.set(origin_x);
    ds_cell_origin_z.set(origin_z);
    tile_load(ds_cell_map.get(static_cast<uint16_t>(MAP_COLUMNS * row + column)));

    // The count word is taken at most as the 32 entries the structure arrays hold, as the port's
    // cell load takes it (the game itself walks as many as the count says): a damaged count would
    // load thousands of tiles per cell.
    const uint16_t structures = structures_in_use();
    for (uint16_t k = structures; k-- > 0;) {
        const uint16_t t = ds_structure_tile.get(k);
        const uint16_t x = ds_structure_x.get(k);
        const uint16_t z = ds_structure_z.get(k);
        if (((x >> 8) & 0xFC) != (origin_x >> 8) || ((z >> 8) & 0xFC) != (origin_z >> 8)) continue;
        ds_cell_origin_x.set(static_cast<uint16_t>(x - 512));
        ds_cell_origin_z.set(static_cast<uint16_t>(z - 512));
        tile_load(structure_tile(t));
    }

    FarCell cell;
    cell.origin_x = 4096.0 * column + 2048.0;
    cell.origin_z = 4096.0 * (10 - row) + 2048.0;
    auto vertex = [](uint16_t v) {
        return FarVertex{ds_vertex_attr.get(v), static_cast<uint8_t>(ds_vertex_height.get(v)), ds_vertex_x.get(v),
                         ds_vertex_z.get(v)};
    };
    const uint16_t count_a = std::min(ds_vertex_count.get(0), HALF_VERTICES);
    const uint16_t count_b = std::min(ds_vertex_count.get(1), HALF_VERTICES);
    cell.half_a.reserve(count_a);
    cell.half_b.reserve(count_b);
    for (uint16_t v = 0; v < count_a; ++v) cell.half_a.push_back(vertex(v));
    for (uint16_t v = 0; v < count_b; ++v) cell.half_b.push_back(vertex(static_cast<uint16_t>(HALF_VERTICES + v)));
    // The scenery stops at object 999, the last of the object arrays, as the far objects do; a
    // scenery base near the end would otherwise read past them.
    const uint16_t base = ds_scenery_base.get();
    const uint8_t scenery = ds_scenery_count.get();
    for (uint32_t l = 0; l < scenery && base + l < OBJECTS; ++l) cell.objects.push_back(far_object(static_cast<uint16_t>(base + l)));
    return cell;
}

std::shared_ptr<const FarWorld> far_world_build(uint16_t cell, uint32_t key, int radius) {
    auto world = std::make_shared<FarWorld>();
    world->cell = cell;
    world->key = key;
    world->radius = radius;
    const long long row = cell / MAP_COLUMNS;
    const long long column = cell % MAP_COLUMNS;
    const long long r0 = std::max(0LL, row - radius), r1 = std::min<long long>(MAP_ROWS - 1, row + radius);
    const long long c0 = std::max(0LL, column - radius), c1 = std::min<long long>(MAP_COLUMNS - 1, column + radius);
    for (long long r = r0; r <= r1; ++r)
        for (long long c = c0; c <= c1; ++c) {
            if (std::max(std::llabs(r - row), std::llabs(c - column)) < 2) continue;  // the game's 3 x 3
            world->cells.push_back(far_cell_load(static_cast<int>(r), static_cast<int>(c)));
        }
    return world;
}

void far_objects_collect(Scene& scene, uint16_t cell, int radius) {
    const uint16_t base = ds_scenery_base.get();
    if (base <= FIRST_WORLD_OBJECT) return;
    const int row = cell / MAP_COLUMNS;
    const int column = cell % MAP_COLUMNS;
    const uint16_t end = std::min(base, OBJECTS);
    for (uint16_t n = FIRST_WORLD_OBJECT; n < end; ++n) {
        const FarObject o = far_object(n);
        if (o.type == 0 || o.type == TYPE_NO_SPRITE) continue;
        const uint16_t cx = (((o.x >> 8) + 0xFC) >> 2) & 63;
        const uint16_t cz = (((o.z >> 8) + 0xFC) >> 2) & 63;
        const auto k = static_cast<int16_t>(cx + MAP_COLUMNS * (9 - cz) + 1);
        const int orow = k / MAP_COLUMNS;
        const int ocolumn = k - MAP_COLUMNS * orow;
        const int d = std::max(std::abs(ocolumn - column), std::abs(orow - row));
        if (d >= 2 && d <= radius) scene.far_objects.push_back(o);
    }
}

void far_capture(Scene& scene, int radius, const Scene* previous) {
    const uint16_t cell = ds_cells_index.get();
    const uint32_t theatre = ds_theatre.get();
    const uint32_t mission = ds_mission.get();
    const uint32_t colours =
        (uint32_t{ds_rd16(ds_sky_colours.at(0))} * GOLDEN + ds_rd16(ds_sky_colours.at(2))) * GOLDEN +
        ds_rd16(ds_colour_alternation.at(0));
    const uint32_t key = (theatre << 24) ^ (mission << 16) ^ colours;

    if (previous != nullptr && previous->far && previous->far->cell == cell && previous->far->key == key &&
        previous->far->radius == radius)
        scene.far = previous->far;
    else
        scene.far = far_world_build(cell, key, radius);

    far_objects_collect(scene, cell, radius);

    CaptureState& state = capture_state();
    const uint32_t cache_for = (theatre << 16) | mission;
    if (cache_for != state.cache_for) {
        state.far_sprite_cache.clear();
        state.cache_for = cache_for;
    }

    const double camera_x = ds_camera_x.get();
    const double camera_z = ds_camera_z.get();
    for (const FarCell& c : scene.far->cells)
        for (const FarObject& o : c.objects) far_object_sprite(o, camera_x, camera_z);
    for (const FarObject& o : scene.far_objects) far_object_sprite(o, camera_x, camera_z);
}

void capture_body(Scene& scene, int radius, const Scene* previous) {
    CaptureState& state = capture_state();
    if (!state.backup) state.backup.reset(new uint8_t[MEM_SIZE]);
    if (!state.probes) state.probes.reset(new uint8_t[PROBES * SCREEN_BYTES]);
    std::memcpy(state.backup.get(), mem, MEM_SIZE);
    MemoryRestore restore(state.backup.get());

    // The gun station's frame, taken as the view-present step would draw it.
    const auto station = static_cast<uint8_t>(ds_station.get());
    scene.gun = station >= BOW && station <= STERN && ds_chase_on.get() == 0;
    if (scene.gun) {
        const uint8_t h = ds_heading.byte(static_cast<uint16_t>(station - 1));
        scene.gun_bearing = static_cast<uint8_t>(h - ds_heading.byte(0) + 32 - (station == BOW ? 128 : 0));
        scene.gun_frame_colour = ds_station_colours.byte(3);
        for (uint16_t i = 0; i < 32; ++i) {
            scene.gun_left_bitmap[i] = ds_gun_frame_bitmaps.byte(i);
            scene.gun_right_bitmap[i] = ds_gun_frame_bitmap_EA88.byte(i);
        }
        gun_out_of_the_way(station);
    }

    uint8_t* screens = state.probes.get();
    for (int pass = 0; pass < PROBES; ++pass) {
        probe_pass(pass, screens + pass * SCREEN_BYTES);
        if (pass == 0) {
            uint8_t drawn[VIEW_ROWS * VIEW_COLUMNS];
            read_view(ds_page_segments.word(1), drawn);
            for (int r = 0; r < VIEW_ROWS; ++r)
                for (int c = 0; c < VIEW_COLUMNS; ++c)
                    scene.view_touched[r][c] = drawn[VIEW_COLUMNS * r + c] != static_cast<uint8_t>(c) ? 1 : 0;
        }
        std::memcpy(mem, state.backup.get(), MEM_SIZE);
        if (pass + 1 < PROBES && scene.gun) gun_out_of_the_way(station);
    }
    screen_map_merge(scene, screens, screens + SCREEN_BYTES, screens + 2 * SCREEN_BYTES);

    object_sprites(scene);
    if (radius > 1) far_capture(scene, radius, previous);
}

}  // namespace

void scene_capture(Scene& scene, int radius, const Scene* previous) {
    CaptureState& state = capture_state();
    scene.time = host_now_ns();
    ++state.counter;
    scene.serial = state.counter;

    std::memcpy(scene.ds, mem + DS_BASE, sizeof scene.ds);
    const uint16_t page1 = ds_page_segments.word(1);
    for (int r = 0; r < VIEW_ROWS; ++r)
        std::memcpy(scene.view[r], mem + linear(page1, static_cast<uint16_t>(VIEW_OFFSET + PAGE_STRIDE * r)),
                    VIEW_COLUMNS);
    scene.far.reset();
    scene.far_objects.clear();

    try {
        capture_body(scene, radius, previous);
    } catch (const std::bad_alloc&) {
        // kn::mem is back as it was (the restore ran on the way out) and the cell being built is
        // gone with its world; the scene is left unusable rather than half filled.
        scene.far.reset();
        scene.far_objects.clear();
        scene.valid = false;
        return;
    }
    scene.valid = true;
}

uint8_t far_view_byte(uint8_t type, uint8_t rotation, uint8_t bearing) {
    if (single_view(type)) return 0;
    return static_cast<uint8_t>(32 * rotation - bearing);
}

const SceneSprite* far_sprite(uint8_t type, uint8_t view) {
    const auto& cache = capture_state().far_sprite_cache;
    const auto it = cache.find(far_key(type, view));
    if (it == cache.end() || it->second.lower.width == 0) return nullptr;
    return &it->second;
}

void far_object_sprite(const FarObject& object, double camera_x, double camera_z) {
    const double dx = static_cast<uint16_t>(4 * object.x) - camera_x;
    const double dz = static_cast<uint16_t>(4 * object.z) - camera_z;
    const auto bearing = static_cast<long long>(std::floor(std::atan2(dx, dz) * 128.0 / std::numbers::pi));
    uint8_t view = 0;
    if (!single_view(object.type)) view = static_cast<uint8_t>(((32LL * object.rotation - bearing) % 256 + 256) % 256);
    const uint32_t key = far_key(object.type, view);

    auto& cache = capture_state().far_sprite_cache;
    if (cache.contains(key)) return;
    ds_sprite_type.set(object.type);
    ds_sprite_angle.set(view);
    ds_sprite_mag.set(0);
    SceneSprite sprite;
    far_sprite_build(sprite);
    cache.emplace(key, std::move(sprite));
}

bool far_sprite_build(SceneSprite& out) {
    const uint16_t seg = mem_vga_window.seg;
    ds_sprite_slot.set(FAR_SLOT);
    ds_sprite_step.set(FAR_STEP);
    ds_sprite_seg_high.set(seg);
    seg_wr16(cs_sprite_offsets.seg, static_cast<uint16_t>(cs_sprite_offsets.off + 2 * (FAR_SLOT - 1)),
             mem_vga_window.off);
    seg_wr16(cs_sprite_offsets.seg, static_cast<uint16_t>(cs_sprite_offsets.off + 2 * FAR_SLOT), FAR_SLOT_END);
    // No cached record can match this key, so the builder always builds.
    seg_wr16(seg, mem_vga_window.off, 0xFFFF);
    sprite_cache_build();

    auto record = [=](uint16_t i) { return seg_rd8(seg, i); };
    const uint8_t w1 = record(RECORD_PART1_WIDTH);
    const uint8_t h1 = record(RECORD_PART1_ROWS);
    if (w1 == 0 || h1 == 0) return false;

    SceneSprite built;
    far_sprite_image(built.lower, SPRITE_RECORD_ROWS, SPRITE_RECORD_COUNTS, w1, h1);
    built.upper_offset = record(RECORD_PART2_OFFSET);
    const uint8_t w2 = record(RECORD_PART2_WIDTH);
    const uint8_t h2 = record(RECORD_PART2_ROWS);
    if (w2 != 0 && h2 != 0) {
        // The second part's rows follow the first part's stored rows, its repeat counts the first's.
        uint16_t data = SPRITE_RECORD_ROWS;
        uint8_t left = h1;
        uint16_t at = SPRITE_RECORD_COUNTS;
        for (;;) {
            const uint8_t e = record(at++);
            data = static_cast<uint16_t>(data + w1);
            left = static_cast<uint8_t>(left - e);
            if (left == 0 || at > RECORD_TABLE_LAST) break;
        }
        far_sprite_image(built.upper, data, at, w2, h2);
    }
    out = std::move(built);
    return true;
}

void far_sprite_image(SpritePart& out, uint16_t data, uint16_t table, int width, int rows) {
    out.width = width;
    out.height = rows;
    out.pixels.assign(width > 0 && rows > 0 ? static_cast<size_t>(width) * static_cast<size_t>(rows) : 0, 0);
    if (rows <= 0 || width < 1) return;
    const uint16_t seg = mem_vga_window.seg;
    uint8_t count = seg_rd8(seg, table);
    for (int i = 0; i < rows; ++i) {
        uint8_t* row = out.pixels.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) row[x] = seg_rd8(seg, static_cast<uint16_t>(data + x));
        if (count == 1) {
            ++table;
            count = seg_rd8(seg, table);
            data = static_cast<uint16_t>(data + width);
        } else {
            --count;
        }
    }
}

void scene_capture_reset() {
    CaptureState& state = capture_state();
    state.counter = 0;
    state.backup.reset();
    state.probes.reset();
    state.far_sprite_cache.clear();
    state.cache_for = 0xFFFFFFFF;
}

}  // namespace kn
