// Test builders for the enemies and the station controls: per-type behaviour and damage bytes,
// the theatre tables, detection chances, the salvo spread, step sizes, the random bytes, a
// visible list laid out entry by entry, loadouts and switches.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/kit.h"

namespace kit {

// B(t) and D(t) of object type t.
void plant_type(uint8_t type, uint8_t behaviour, uint8_t damage);

// The theatre tables: look/fire phase masks and firing ranges per theatre, stop masks per weapon
// class, the unit steps (16 x, z pairs).
struct TheatreTables {
    std::vector<uint8_t> alert_masks = {0, 0, 0, 0};
    std::vector<uint8_t> weapon_masks = {0, 0, 0, 0};
    std::vector<int8_t> unit_steps = std::vector<int8_t>(32, 0);
    std::vector<uint8_t> fire_range = {0, 0, 0, 0};
};
void plant_theatre_tables(const TheatreTables& tables);
// The 18 detection chances by v.
void plant_detect_chances(const std::vector<uint8_t>& chances);
// The 32 salvo spread angles.
void plant_salvo_spread(const std::vector<uint8_t>& spread);
// The 8 step sizes by step code.
void plant_step_sizes(const std::vector<uint8_t>& sizes);
// The random bytes DS:0088-008B.
void set_random_bytes(uint8_t b88, uint8_t b89, uint8_t b8a, uint8_t b8b);

// One visible-list entry and its object.
struct VisibleEntry {
    uint16_t object;
    uint16_t type_word;       // low byte type, high byte state
    uint8_t distance_class;   // high byte of the distance word
    uint8_t column = 0;
    uint8_t sector = 0;
    uint8_t depth = 0;
    uint16_t x = 0;
    uint16_t z = 0;
};
// Plants the entries in order (entry 0 first) and sets the visible count.
void plant_visible(const std::vector<VisibleEntry>& entries);
uint16_t type_word_of(uint16_t object);
uint16_t x_of(uint16_t object);
uint16_t z_of(uint16_t object);

// Loadouts of the bow, stern and midship guns; all panel switches off.
void plant_loadouts(uint8_t bow, uint8_t stern, uint8_t midship);
void clear_switches();

}  // namespace kit
