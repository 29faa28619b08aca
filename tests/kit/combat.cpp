// Test builders for combat (see combat.h).
#include "kit/combat.h"

#include <cstring>
#include <vector>

#include "game/damage.h"
#include "graphics/gfx_draw.h"
#include "host/host.h"
#include "kit/hooks.h"
#include "kit/mission.h"
#include "kit/pixels.h"
#include "kit/shell.h"
#include "machine/addresses.h"

namespace kit {

namespace {

constexpr int VGA = 19;
constexpr uint16_t PAGE0 = 0xA000;

// Marks when the recorders below were last registered. The callbacks are plain functions, so what
// they record and the answers they give live in these variables, which the public functions
// further down reset and read.
int g_observers = 0;  // the registry the recorder registered in
std::vector<std::string> g_events;
bool g_blocked = false;
int g_blocked_calls = 0;
bool g_move = false;
int16_t g_dx = 0;
int16_t g_dz = 0;

void on_landed(uint16_t x, uint16_t z, uint8_t kind) {
    g_events.push_back("landed " + std::to_string(x) + " " + std::to_string(z) + " " + std::to_string(kind));
}
void on_hit(uint8_t type, uint16_t object) {
    g_events.push_back("hit " + std::to_string(type) + " " + std::to_string(object));
}
void on_destroyed(uint8_t type, uint8_t new_type) {
    g_events.push_back("destroyed " + std::to_string(type) + " " + std::to_string(new_type));
}
// The call is counted before the answer is given, so blocked_calls also counts the shots that were
// let through.
bool on_blocked(uint16_t) {
    ++g_blocked_calls;
    return g_blocked;
}
// The point changes only when the answer is true. The sum is cut back to 16 bits, so x = 10 with
// dx = -20 gives 65526.
bool on_stopped(uint8_t, uint16_t& x, uint16_t& z) {
    if (!g_move) return false;
    x = static_cast<uint16_t>(x + g_dx);
    z = static_cast<uint16_t>(z + g_dz);
    return true;
}

}  // namespace

void combat_machine() {
    mission_screen();
    kn::text_set_colours(15, 0);
    kn::ds_draw_page.set(0);
    kn::ds_message_state.set(0);
    kn::ds_reply.set(0);
    effects_start();
    set_visible_count(0);
    // One byte is cleared per step, and the type table's size sets the length for all three
    // tables.
    for (uint16_t i = 0; i < kn::ds_object_type.size; ++i) {
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_object_type.off + i), 0);
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_object_x.off + i), 0);
        kn::ds_wr8(static_cast<uint16_t>(kn::ds_object_z.off + i), 0);
    }
    for (uint16_t i = 0; i < kn::ds_projectile_timers.size; ++i) kn::ds_projectile_timers.set_byte(i, 0);
    kn::ds_view_rebuild.set(0);
    plant_sprite_slots();
}

std::string message_line(int n) {
    // Reads in colour 15, the text colour combat_machine sets.
    std::string s = text_at(VGA, PAGE0, MESSAGE_ROW, 6, n, 15);
    while (!s.empty() && (s.back() == ' ' || s.back() == '?')) s.pop_back();
    return s;
}

uint16_t object_type_word(uint16_t object) { return kn::ds_object_type.word(object); }
uint16_t object_x(uint16_t object) { return kn::ds_object_x.word(object); }
uint16_t object_z(uint16_t object) { return kn::ds_object_z.word(object); }

void plant_type_behaviour(uint8_t type, uint8_t behaviour) {
    kn::ds_wr8(kn::ds_type_traits.at(type), behaviour);
}
// The damage byte directly follows the behaviour byte in a two-byte entry: type 3 has them at
// DS:5420 and DS:5421.
void plant_type_damage(uint8_t type, uint8_t damage) {
    kn::ds_wr8(static_cast<uint16_t>(kn::ds_type_traits.at(type) + 1), damage);
}
void plant_type_score(uint8_t type, uint8_t index) { kn::ds_wr8(kn::ds_type_score.at(type), index); }

// Only these three bytes change; the rest of the slot's record stays as planted.
void plant_sprite_outline(int slot, uint8_t width, uint8_t rows1, uint8_t rows2) {
    const kn::FarPtr record(sprite_slot_segment(slot), sprite_slot_offset(slot));
    kn::far_wr8(record, 3, width);
    kn::far_wr8(record, 4, rows1);
    kn::far_wr8(record, 6, rows2);
}

void set_visible_count(uint16_t count) { kn::ds_visible_count.set(count); }

void plant_random_bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) { plant_ds(kn::ds_random_seed.off, {b0, b1, b2, b3}); }

// Advances the caller's seed in place, wrapping at 32 bits. Seed 1 becomes 1103527590, whose upper
// half gives 16838.
uint16_t random_model(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint16_t>((seed >> 16) & 0x7FFF);
}

uint32_t seed_where(const std::function<bool(uint32_t seed)>& ok) {
    for (uint32_t s = 1; s < (1u << 20); ++s)
        if (ok(s)) return s;
    // The failure does not end the test, so the caller carries on with 0, a seed that is never
    // tried.
    ADD_FAILURE() << "no seed found";
    return 0;
}

// The bytes are filled before the game is given their address, and the destructor takes it back
// before they go.
DamageTable::DamageTable(uint8_t fill) {
    bytes_.fill(fill);
    kn::damage_table_set_for_test(bytes_.data());
}
DamageTable::~DamageTable() { kn::damage_table_set_for_test(nullptr); }

void events_start() {
    // Observers add up, so registering again in the same registry would record each event twice.
    if (register_once(g_observers)) {
        kn::host_add_shot_landed_observer(on_landed);
        kn::host_add_object_hit_observer(on_hit);
        kn::host_add_target_destroyed_observer(on_destroyed);
    }
    g_events.clear();
    // Both handlers return to their neutral answers here, so a test calls block_shots or
    // stop_shells after events_start.
    block_shots(false);
    stop_shells(false);
}

std::string events() {
    std::string out;
    for (const std::string& e : g_events) out += (out.empty() ? "" : "; ") + e;
    return out;
}

void block_shots(bool blocked) {
    g_blocked = blocked;
    // Every call restarts the count, so read blocked_calls before changing the answer.
    g_blocked_calls = 0;
    kn::host_set_shot_blocked_handler(on_blocked);
}
int blocked_calls() { return g_blocked_calls; }

void stop_shells(bool move, int16_t dx, int16_t dz) {
    g_move = move;
    g_dx = dx;
    g_dz = dz;
    kn::host_set_shell_stopped_handler(on_stopped);
}

namespace {

int g_shell_observer = 0;  // the registry the shell recorder registered in
std::vector<int> g_shells;

void on_shell_fired(uint8_t weapon) { g_shells.push_back(weapon); }

}  // namespace

void shells_start() {
    // Uses a marker of its own, so shells can be recorded with or without events_start.
    if (register_once(g_shell_observer)) kn::host_add_shell_fired_observer(on_shell_fired);
    g_shells.clear();
}

std::string shells() {
    std::string out;
    for (int w : g_shells) {
        if (!out.empty()) out += ' ';
        out += std::to_string(w);
    }
    return out;
}

}  // namespace kit
