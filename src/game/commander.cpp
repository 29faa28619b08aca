// The commander in the office: the name entry (a known name loads that commander, a new one goes
// to the roster), the roster folder that adds or replaces a record, and the personnel folder with
// one page of statistics, rank insignia and medals per record.
#include "game/career_parts.h"
#include "game/roster.h"
#include "graphics/gfx.h"

namespace kn {

using namespace career_parts;

namespace {

// The name entry: characters at text row 19 from column 4, the cursor block there.
constexpr uint16_t NAME_ROW = 19;
// The 32 in cursor_block is this column and 152-159 is row 19, at 8 pixels a cell, so these values
// have to change together.
constexpr uint16_t NAME_COLUMN = 4;
constexpr uint16_t NAME_Y1 = 152;
constexpr uint16_t NAME_Y2 = 159;
constexpr uint8_t CLASS_LETTER_OR_DIGIT = 0x07;
// Ranks 5-8 choose between two theatres, ranks from 9 up among three; a lower rank gets no choice.
constexpr uint16_t RANK_THEATRES_2 = 5;
constexpr uint16_t RANK_THEATRES_3 = 9;
constexpr uint16_t STATE_NAME_ENTRY = 0;
constexpr uint16_t STATE_ROSTER = 1;
constexpr uint16_t STATE_PERSONNEL_FROM_NAME = 2;
constexpr uint16_t STATE_PERSONNEL_FROM_ROSTER = 3;
constexpr uint16_t STATE_BRIEFING = 4;
constexpr uint16_t CHOICE_ESCAPE_1 = 254;
constexpr uint16_t ITEM_ADD = 0;
constexpr uint16_t ITEM_REPLACE = 1;

// Block n covers the cell of character n, so n = 3 fills x 56-63. After a full name n is 17, one
// cell past the last character.
void cursor_block(uint16_t n, uint16_t colour) {
    gfx_set_colour(colour);
    const auto x = static_cast<uint16_t>(32 + 8 * n);
    gfx_fill_rect(x, static_cast<uint16_t>(x + 7), NAME_Y1, NAME_Y2);
}

// Compares the whole field, padding included, so a shorter name matches only if both copies are
// filled up with the same bytes.
bool names_equal(uint16_t a, uint16_t b) {
    for (uint16_t i = 0; i < NAME_BYTES; ++i) {
        if (ds_rd8(static_cast<uint16_t>(a + i)) != ds_rd8(static_cast<uint16_t>(b + i))) return false;
    }
    return true;
}

void copy_bytes(uint16_t from, uint16_t to, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) ds_wr8(static_cast<uint16_t>(to + i), ds_rd8(static_cast<uint16_t>(from + i)));
}

// The commander's statistics: his bytes 1-28 (medals, successful missions, career counters).
constexpr uint16_t STATS_BYTES = 28;
uint16_t commander_stats() { return static_cast<uint16_t>(ds_commander.off + 1); }

// A character typed into the name: A-Z, 0-9 (lower case made upper), and spaces after the first.
bool name_key(uint8_t key, uint16_t n) {
    if (key == ' ') return n > 0;
    return (ds_rd8(static_cast<uint16_t>(ds_char_classes + key)) & CLASS_LETTER_OR_DIGIT) != 0;
}

// Enter on a typed name: a known commander goes to the briefing, a new one to the roster folder.
void name_entered() {
    // 13 stands for no match. The search looks at all the slots, whatever the roster count says,
    // and stops at the first match.
    uint16_t found = RECORDS;
    for (uint16_t r = 0; r < RECORDS && found == RECORDS; ++r) {
        if (names_equal(record_at(r), ds_typed_name.off)) found = r;
    }
    if (found < RECORDS) {
        // Bytes 20-48 of the record go to the commander's bytes 0-28: the rank, then the 28 bytes
        // of statistics.
        copy_bytes(static_cast<uint16_t>(record_at(found) + RECORD_RANK), ds_commander.off, 29);
    } else {
        // Rank 0 marks an unknown name for the branch below, which tests the rank and not the
        // search result.
        ds_commander_rank.set(0);
    }
    ds_face_state.set(2);
    office_face_draw();
    speech_clear();
    text_set_colours(0, 7);
    if (names_equal(ds_typed_name.off, ds_special_name.off)) {
        ds_special_flag.set(1);
        print_records(ds_text_special, 0);
    } else {
        ds_special_flag.set(0);
    }
    ds_theatre.set(0);

    const uint8_t rank = ds_commander_rank.get();
    if (rank != 0) {
        // A rank other than 0 can only have come from a matching record, so found is a real record
        // number here.
        ds_roster_current.set(found);
        print_records(ds_text_known, 0);
        text_goto_cell(NAME_ROW, 7);
        print_rank_and_name(rank, ds_typed_name.off);
        // Theatre 0, set above, stays for these ranks.
        if (rank < RANK_THEATRES_2) {
            wait_key_idle(60);
        } else {
            print_records(ds_text_theatres, 0);
            uint16_t theatres = 2;
            if (rank < RANK_THEATRES_3) {
                print_records(ds_text_theatres_2, 0);
            } else {
                print_records(ds_text_theatres_3, 0);
                theatres = 3;
            }
            ds_theatre.set(choice_menu(0, ds_theatre_positions, ds_menu_steps, 148, 175, 0, theatres, 0));
        }
        ds_hq_state.set(STATE_BRIEFING);
        return;
    }
    // A new commander starts at rank 1 with empty statistics. His record is not written here but
    // by roster_new_record, once the roster folder has settled its place.
    clear_bytes(commander_stats(), STATS_BYTES);
    ds_commander_rank.set(1);
    text_set_colours(15, 0);
    speech(ds_text_new_commander);
    wait_key_idle(0);
    ds_hq_state.set(STATE_ROSTER);
}

}  // namespace

// Each pass redraws the cursor and takes at most one key. The state is the result: F1 and Enter
// set the next one before they return.
void name_entry() {
    office_restore();
    draw_page_select(0);
    text_set_colours(15, 0);
    speech(ds_text_name_entry);
    gfx_copy_rect_to_copy_page(0, 319, 144, 199);
    // The spaces are the padding names_equal relies on; without them the rest of an earlier,
    // longer name would spoil the comparison.
    for (uint16_t i = 0; i < NAME_BYTES; ++i) ds_typed_name.set_byte(i, ' ');
    uint16_t n = 0;
    uint16_t pass = 0;
    while (ds_hq_state.get() == STATE_NAME_ENTRY) {
        // The colour runs through 8, 9, 10 and 11, one a pass, which makes the cursor flicker
        // while no key comes.
        cursor_block(n, static_cast<uint16_t>((pass & 3) | 8));
        ++pass;
        const uint8_t key = folder_pass_key(Debounce::keep);
        if (key == 0) continue;
        // At 17 characters a further letter fails this test, matches no other branch and is
        // dropped, while Backspace, F1 and Enter still work.
        if (name_key(key, n) && n <= NAME_BYTES - 1) {
            const uint8_t c = key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 32) : key;
            ds_typed_name.set_byte(n, c);
            cursor_block(n, 7);
            text_set_colours(0, 7);
            text_goto_cell(NAME_ROW, static_cast<uint16_t>(n + NAME_COLUMN));
            text_draw_char(static_cast<uint16_t>(ds_typed_name.off + n));
            ++n;
        } else if (key == KEY_BACKSPACE && n > 0) {
            // Clears the cursor's old cell. The removed character needs no clearing of its own, as
            // the next pass draws the cursor over it.
            cursor_block(n, 7);
            ds_typed_name.set_byte(static_cast<uint16_t>(n - 1), ' ');
            --n;
        } else if (key == KEY_F1) {
            ds_hq_state.set(STATE_PERSONNEL_FROM_NAME);
            return;
        } else if (key == KEY_ENTER && n > 0) {
            cursor_block(n, 7);
            name_entered();
            return;
        }
    }
}

// The mark remembers that Replace was chosen. It is set before the record menu opens, so a player
// who leaves that menu for the personnel folder and returns skips the first menu and goes on
// choosing a record.
void roster_edit() {
    folder_draw('D', '6');
    text_set_colours(15, 0);
    speech(ds_text_roster);
    const uint16_t count = roster_count();
    for (uint16_t r = 0; r < count && r < RECORDS; ++r) {
        text_goto_cell(static_cast<uint16_t>(11 + r), 8);
        print_rank_and_name(ds_rd8(static_cast<uint16_t>(record_at(r) + RECORD_RANK)), record_at(r));
    }
    if (ds_roster_mark.get() != 0) {
        text_goto_cell(8, 16);
        print_chars(ds_mark_char.off, 1);
    }
    folder_present();

    uint16_t item = ITEM_REPLACE;
    if (ds_roster_mark.get() == 0) {
        item = choice_menu(0, ds_roster_menu_positions, ds_menu_steps, 46, 71, KEY_F1, 3, 0);
        if (item == CHOICE_ESCAPE_1) {
            ds_hq_state.set(STATE_PERSONNEL_FROM_ROSTER);
            return;
        }
        // The third item goes back to the name entry and leaves the roster as it was.
        if (item != ITEM_ADD && item != ITEM_REPLACE) {
            ds_hq_state.set(STATE_NAME_ENTRY);
            return;
        }
    }
    uint16_t r = 0;
    if (item == ITEM_REPLACE) {
        ds_roster_mark.set(1);
        r = choice_menu(0, ds_roster_record_positions, ds_roster_steps, 62, 191, KEY_F1, RECORDS, 0);
        if (r == CHOICE_ESCAPE_1) {
            ds_hq_state.set(STATE_PERSONNEL_FROM_ROSTER);
            return;
        }
        // A row past the used records becomes the next free one, which keeps the records without
        // gaps: with 5 in use, row 9 gives record 5 and a count of 6.
        if (r >= roster_count()) {
            r = roster_count();
            ds_wr16(ds_roster.off, static_cast<uint16_t>(r + 1));
        }
    } else if (roster_count() >= RECORDS) {
        // With 13 records in use, adding overwrites the last one and the count stays.
        r = RECORDS - 1;
    } else {
        r = roster_count();
        ds_wr16(ds_roster.off, static_cast<uint16_t>(r + 1));
    }
    ds_roster_current.set(r);
    roster_new_record(r);
    ds_hq_state.set(STATE_BRIEFING);
}

// Writes the typed name and the rank into the record and clears its bytes 21-49. The text row is
// the one roster_edit used, so the new entry replaces the old line on the screen.
uint16_t roster_new_record(uint16_t record) {
    const uint16_t at = record_at(record);
    copy_bytes(ds_typed_name.off, at, NAME_BYTES);
    ds_wr8(static_cast<uint16_t>(at + RECORD_RANK), ds_commander_rank.get());
    text_goto_cell(static_cast<uint16_t>(record + 11), 8);
    print_rank_and_name(ds_commander_rank.get(), at);
    clear_bytes(static_cast<uint16_t>(at + RECORD_RANK + 1), RECORD_BYTES - RECORD_RANK - 1);
    // Port: the personnel pages load each record's statistics into the commander's, so a new
    // commander who looked at them first went out with another's career; he now starts with
    // cleared statistics, as his record does.
    clear_bytes(commander_stats(), STATS_BYTES);
    return wait_key_idle(30);
}

// Pages through the records until the state leaves the two personnel values. F1 notes the page for
// the next visit and puts the caller's state back.
uint16_t personnel_files(uint16_t back) {
    uint16_t r = ds_last_personnel.get();
    personnel_file_show(r);
    while (ds_hq_state.get() == STATE_PERSONNEL_FROM_NAME || ds_hq_state.get() == STATE_PERSONNEL_FROM_ROSTER) {
        const uint8_t key = folder_pass_key(Debounce::keep);
        if (key == 0) continue;
        // Port: with no record in use the DOS game stepped back from record 0 to record -1; the
        // pages now stay on record 0.
        const uint16_t count = roster_count();
        // Paging wraps at both ends: with 5 records, forward from 4 gives 0 and back from 0 gives
        // 4.
        const uint16_t last = count == 0 ? 0 : static_cast<uint16_t>(count - 1);
        if (key_forward(key)) {
            r = r >= last ? 0 : static_cast<uint16_t>(r + 1);
            personnel_file_show(r);
        } else if (key_back(key)) {
            r = r == 0 ? last : static_cast<uint16_t>(r - 1);
            personnel_file_show(r);
        } else if (key == KEY_F1) {
            ds_last_personnel.set(r);
            ds_hq_state.set(back);
        }
    }
    return static_cast<uint16_t>(ds_hq_state.get() & ~1u);
}

void personnel_file_show(uint16_t record) {
    folder_draw('E', static_cast<uint16_t>('1' + record));
    text_set_colours(15, 0);
    speech(ds_text_personnel);
    text_goto_cell(7, 34);
    print_chars(static_cast<uint16_t>(ds_folder_label.off + 3), 1);
    const uint16_t at = record_at(record);
    const uint8_t rank = ds_rd8(static_cast<uint16_t>(at + RECORD_RANK));
    text_goto_cell(13, 7);
    print_rank_and_name(rank, at);
    ds_personnel_rank.set(rank);
    // Showing a page overwrites the commander's own statistics. The copy has to come before the
    // medals are read below, since they are part of these bytes.
    copy_bytes(static_cast<uint16_t>(at + RECORD_RANK + 1), commander_stats(), STATS_BYTES);
    bcd_stats_print(ds_personnel_stats, ds_personnel_positions);
    gfx_copy_rect(208, 255, 0, 15, 136, 79, 1, 1);
    // The insignia lie side by side, 16 pixels each, starting with rank 1: rank 3 takes x 32-47.
    const auto insignia = static_cast<uint16_t>(16 * rank - 16);
    gfx_copy_rect(insignia, static_cast<uint16_t>(insignia + 15), 0, 15, 72, 95, 1, 1);
    const uint16_t medals = ds_commander_medals.get();
    for (uint16_t k = 0; k < 16; ++k) {
        // Bit k stands for medal k, and each medal has a fixed place: k = 3 is copied from x 48 to
        // x 136. A missing medal leaves its place empty and the others do not close up.
        if ((medals & (1u << k)) == 0) continue;
        gfx_copy_rect(static_cast<uint16_t>(16 * k), static_cast<uint16_t>(16 * k + 15), 16, 31,
                      static_cast<uint16_t>(88 + 16 * k), 95, 1, 1);
    }
    folder_present();
}

}  // namespace kn
