// Test builders for combat: a VGA machine whose message line and effects can be read back, the
// object table and the per-type bytes of world B (behaviour and damage byte at DS:541A/541B + 2t,
// score index at DS:5401 + t), visible-list entries with cached sprite outlines, the random bytes
// DS:0088-008B with a model of the run-time's generator, the damage table's seam, and a record of
// the hit events the host raises.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/kit.h"
#include "kit/sprites.h"

namespace kit {

// ---- The machine: the synthetic image, VGA pages, the font, the mission tables (message n reads
// "M<n>"), text colours 15 on 0 and draw page 0, the message line idle, effects recorded
// (kit::effects_start), an empty visible list, the object table cleared, no projectile in flight.
void combat_machine();
// The message line of display page 0: its first `n` characters, trailing blanks dropped.
std::string message_line(int n = 10);

// ---- Objects and per-type bytes.
uint16_t object_type_word(uint16_t object);
uint16_t object_x(uint16_t object);
uint16_t object_z(uint16_t object);
void plant_type_behaviour(uint8_t type, uint8_t behaviour);  // DS:541A + 2t
void plant_type_damage(uint8_t type, uint8_t damage);        // DS:541B + 2t
void plant_type_score(uint8_t type, uint8_t index);          // DS:5401 + t

// ---- Visible entries with sprites. Slots come from kit::plant_sprite_slots; the outline of a slot
// is its record's width (+3), part-1 rows (+4) and part-2 rows (+6).
void plant_sprite_outline(int slot, uint8_t width, uint8_t rows1, uint8_t rows2 = 0);
void set_visible_count(uint16_t count);

// ---- Random bytes.
void plant_random_bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
// The run-time's generator as the DOS game's C library defines it: seed := seed x 1103515245 +
// 12345; the value is (seed >> 16) AND 7FFFh.
uint16_t random_model(uint32_t& seed);
// The first seed from 1 on that `ok` accepts (fails the test after 2^20 tries).
uint32_t seed_where(const std::function<bool(uint32_t seed)>& ok);

// ---- The damage table: while the object lives the game reads these 32 bytes.
class DamageTable {
public:
    explicit DamageTable(uint8_t fill);
    ~DamageTable();
    DamageTable(const DamageTable&) = delete;
    DamageTable& operator=(const DamageTable&) = delete;
    void set(uint8_t index, uint8_t value) { bytes_[index & 31] = value; }

private:
    std::array<uint8_t, 32> bytes_{};
};

// ---- Hit events: every shot landed, object hit and target destroyed from now on, as text
// ("landed x z kind", "hit type object", "destroyed type new" joined by "; "); a shot-blocked
// handler answering `blocked` (it counts its calls) and a shell-stopped handler moving the point
// by (dx, dz) when `move` is set.
void events_start();
std::string events();
void block_shots(bool blocked);
int blocked_calls();
void stop_shells(bool move, int16_t dx = 0, int16_t dz = 0);

// ---- Shells fired: the weapon of every shell-fired event from now on, joined by blanks ("3 2"
// for the mortar then the launcher; "" for none).
void shells_start();
std::string shells();

}  // namespace kit
