// After a mission: the debriefing in the office (the face, the result, a promotion, a medal or
// the dismissal), the mission's statistics added to the commander's career, and the printer of
// BCD statistics the personnel pages share.
#include "game/career_parts.h"
#include "game/roster.h"
#include "graphics/gfx.h"

namespace kn {

using namespace career_parts;

namespace {

constexpr uint8_t RESULT_MAX = 5;
constexpr uint8_t FRIENDLY_HITS_MAX = 5;
constexpr uint8_t RESULT_SUCCESS_ABOVE = 2;
constexpr uint8_t END_DISMISSED = 0;
constexpr uint8_t END_BOAT_LOST = 1;
constexpr uint16_t COUNTERS = 12;
constexpr uint16_t BCD_DIGITS = 4;
// Port: a statistics list whose ending 0 word never comes went round the data segment for ever;
// the printer stops after one segment's worth of words.
constexpr uint32_t MAX_STATS = 0x8000;

// Frames the award at the lower right: wait for a key, clear the speech area, the frame from
// page 1, then the award's picture at (240, 175).
void award_frame(uint16_t x1, uint16_t y1) {
    wait_key_idle(0);
    speech_clear();
    gfx_copy_rect(160, 191, 16, 39, 232, 179, 1, 0);
    gfx_copy_rect(x1, static_cast<uint16_t>(x1 + 15), y1, static_cast<uint16_t>(y1 + 15), 240, 175, 1, 0);
}

}  // namespace

void bcd_stats_print(uint16_t list, uint16_t positions) {
    const StackLocal digits(BCD_DIGITS);
    for (uint32_t k = 0; k < MAX_STATS; ++k) {
        const uint16_t word = ds_rd16(static_cast<uint16_t>(list + 2 * k));
        if (word == 0) break;
        const uint16_t value = ds_rd16(word);
        const uint16_t at = static_cast<uint16_t>(positions + 2 * k);
        text_goto_cell(ds_rd8(static_cast<uint16_t>(at + 1)), ds_rd8(at));
        for (uint16_t d = 0; d < BCD_DIGITS; ++d) {
            const uint16_t shift = static_cast<uint16_t>(12 - 4 * d);
            // Leading zeros of the thousands, hundreds and tens are blank; the units always show.
            const bool blank = d < 3 && value < (1u << shift);
            ds_wr8(static_cast<uint16_t>(digits.offset + d),
                   blank ? ' ' : static_cast<uint8_t>('0' + ((value >> shift) & 0x0F)));
        }
        print_chars(digits.offset, BCD_DIGITS);
    }
}

void debrief() {
    office_restore();
    draw_page_select(0);
    text_set_colours(15, 0);
    speech(ds_text_hq_heading);
    if (ds_mission_result.get() > RESULT_MAX) ds_mission_result.set(RESULT_MAX);
    if (ds_mission_hours.get() == 0) ds_mission_hours.set(1);
    if (ds_friendly_hits.get() > FRIENDLY_HITS_MAX) {
        ds_mission_result.set(0);
        ds_end_reason.set(END_DISMISSED);
        ds_face_state.set(0);
    } else {
        const uint8_t result = ds_mission_result.get();
        ds_face_state.set(result > 0 ? static_cast<uint16_t>(result - 1) : 0);
    }
    office_face_draw();

    const uint8_t result = ds_mission_result.get();
    const uint16_t id = ds_mission_id.get();
    switch (ds_end_reason.get()) {
    case END_BOAT_LOST:
        print_records(ds_text_boat_lost, 0);
        break;
    case 2:
    case 3: {
        print_records(ds_result_texts.get(result), 0);
        if (result <= RESULT_SUCCESS_ABOVE) break;
        ds_commander_successes.set(bcd_inc(ds_commander_successes.get()));
        const uint8_t promotion = ds_promotion_rank.get(id);
        if (promotion > ds_commander_rank.get()) {
            ds_commander_rank.set(promotion);
            award_frame(static_cast<uint16_t>(16 * promotion - 16), 0);
            text_set_colours(15, 0);
            speech(ds_text_promotion);
            print_records(ds_promotion_texts.get(promotion), 0);
        }
        const uint16_t medals = ds_medal_bits.get(id);
        if (medals != 0 && (ds_commander_medals.get() & medals) == 0) {
            ds_commander_medals.set(static_cast<uint16_t>(ds_commander_medals.get() | medals));
            const uint8_t picture =
                ds_medal_pictures.get(static_cast<uint16_t>(8 * ds_theatre.get() + ds_mission.get()));
            award_frame(static_cast<uint16_t>(16 * picture - 16), 16);
            text_set_colours(15, 0);
            speech(ds_text_medal);
        }
        break;
    }
    case END_DISMISSED:
        print_records(ds_text_dismissed, 0);
        ds_commander_rank.set(1);
        ds_commander_medals.set(0);
        break;
    default:
        break;
    }
    wait_key_idle(0);
}

void roster_update() {
    speech_clear();
    draw_page_select(0);
    text_set_colours(15, 0);
    speech(ds_text_mission_stats);
    bcd_stats_print(ds_mission_stats, ds_mission_stat_positions);
    gfx_copy_rect_to_copy_page(40, 287, 144, 199);
    for (uint16_t i = 0; i < COUNTERS; ++i) {
        ds_career_counters.set_word(i, bcd_add(ds_career_counters.word(i), ds_mission_counters.word(i)));
    }
    const auto record = static_cast<uint16_t>(record_at(ds_roster_current.get()) + RECORD_RANK);
    for (uint16_t i = 0; i < ds_commander.size; ++i) {
        ds_wr8(static_cast<uint16_t>(record + i), ds_commander.byte(i));
    }
    wait_key_idle(0);
}

}  // namespace kn
