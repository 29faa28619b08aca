// What the front end's folders and the commander's screens share: the keys that turn their pages,
// the two-part speech texts and the roster's records.
#pragma once

#include <cstdint>

#include "game/helpers.h"
#include "game/shell.h"
#include "game/title.h"
#include "graphics/gfx_draw.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"
#include "machine/memory.h"

namespace kn::career_parts {

// Keypad 7, 8, 9 and 6 turn a folder's page forward; 4, 1, 2 and 3 back.
inline bool key_forward(uint8_t key) {
    return key == KEY_KEYPAD_7 || key == KEY_KEYPAD_8 || key == KEY_KEYPAD_9 || key == KEY_KEYPAD_6;
}
inline bool key_back(uint8_t key) {
    return key == KEY_KEYPAD_4 || key == KEY_KEYPAD_1 || key == KEY_KEYPAD_2 || key == KEY_KEYPAD_3;
}

// The records at DS:text in the colours set before, then the list after them in 0 on 7.
inline void speech(uint16_t text) {
    const uint16_t rest = print_records(text, 0);
    text_set_colours(0, 7);
    print_records(text, rest);
}

// The roster's records: record r at DS:B550 + 50r.
inline constexpr uint16_t RECORDS = 13;
inline constexpr uint16_t RECORD_BYTES = 50;
inline constexpr uint16_t NAME_BYTES = 17;
inline constexpr uint16_t RECORD_RANK = 20;
inline constexpr uint16_t RANK_NAME_BYTES = 10;
inline uint16_t roster_count() { return ds_rd16(ds_roster.off); }
inline uint16_t record_at(uint16_t r) { return static_cast<uint16_t>(ds_roster.off + 2 + RECORD_BYTES * r); }

// The rank's name, then the name at DS:name, from the current text cell.
inline void print_rank_and_name(uint8_t rank, uint16_t name) {
    print_chars(static_cast<uint16_t>(ds_rank_names + RANK_NAME_BYTES * rank), RANK_NAME_BYTES);
    print_chars(name, NAME_BYTES);
}

}  // namespace kn::career_parts
