// The headquarters front end: its files, the state machine of the office's folders, the briefing
// and the departure inline, and the mission, map, specification and outfitting folders.
#include "game/front_end.h"

#include "game/career_parts.h"
#include "game/roster.h"
#include "game/title_parts.h"
#include "graphics/gfx.h"
#include "graphics/pictures.h"
#include "machine/archive.h"
#include "machine/dos.h"
#include "sound/sfx_engine.h"

namespace kn {

using namespace career_parts;
using namespace title_parts;

namespace {

// The values are stored in ds_hq_state and dispatched by run_state. The map and specification
// folders have two states each, which run the same routine: the BEFORE_TICK ones return to the
// mission folder, the AFTER_TICK ones to outfitting.
enum State : uint16_t {
    NAME_ENTRY = 0,
    ROSTER = 1,
    PERSONNEL_FROM_NAME = 2,
    PERSONNEL_FROM_ROSTER = 3,
    BRIEFING = 4,
    MISSION_FOLDER = 5,
    MAP_BEFORE_TICK = 6,
    SPECS_BEFORE_TICK = 7,
    MAP_AFTER_TICK = 8,
    OUTFITTING = 9,
    SPECS_AFTER_TICK = 10,
    DEPARTURE = 11,
    DEBRIEFING = 12,
};

// The far blocks of the front end, each loaded up to the bytes it has: where one block is shared
// by two pictures (F5C6 with F5CC, F280 with F63C, F5E4 with F612), the first ends where the
// second begins.
constexpr FarBlock BLOCK_F5C6{ds_far_block_F5C6, 4700};
constexpr FarBlock BLOCK_F5CC{ds_far_block_F5CC, 4800};
constexpr FarBlock BLOCK_F280{ds_tile_block, 10000};
constexpr FarBlock BLOCK_F63C{ds_far_block_F63C, 4900};
constexpr FarBlock BLOCK_F5E4_FRONT{ds_far_block_F5E4, 6200};
constexpr FarBlock BLOCK_F612{ds_far_block_F612, 4760};
constexpr FarBlock BLOCK_F5BE{ds_far_block_F5BE, 8690};
constexpr FarBlock BLOCK_F61A{ds_far_block_F61A, 4880};
constexpr FarBlock BLOCK_F622{ds_far_block_F622, 3340};
// These offsets must equal the sizes of BLOCK_F5C6 and BLOCK_F280 above, 4700 and 10000.
// front_end_load adds them to the first block's pointer to place the second, so a changed size
// needs its offset changed too.
constexpr uint16_t F5CC_OFFSET = 4700;
constexpr uint16_t F63C_OFFSET = 10000;
// The theatre file, loaded as the mission loads it.
constexpr uint16_t THEATRE_SLOT = 6467;
constexpr uint16_t THEATRE_NAME_BYTES = 9;
// Each theatre has 16 bytes here, split into two names of 8 bytes: the one at +0 goes into F5CC,
// the one at +8 into F61A.
constexpr uint16_t MAP_NAMES_BYTES = 16;

// From these ranks on, theatres 0 and 1 open every mission page whatever the rank tables say.
// Other theatres keep the table's count.
constexpr uint16_t FIRST_OPEN_ALL_RANK_THEATRE_0 = 5;
constexpr uint16_t FIRST_OPEN_ALL_RANK_THEATRE_1 = 9;
constexpr uint8_t ALL_OPEN = 8;
constexpr uint16_t SPEC_LAST_PAGE = 16;
constexpr uint16_t SPEC_LAST_SINGLE = 12;
constexpr uint16_t OUTFIT_ROWS = 4;
constexpr uint16_t OUTFIT_CURSOR_X = 106;

void load(uint16_t name, const FarBlock& block) { load_block(name, block); }

// The mission, map and specification folders count the menus' debounce down at every pass.
// Port: the DOS game left it as the last menu set it, so that an Enter on that menu's first pass
// left these folders deaf to every key but the mission folder's Enter.
constexpr Debounce FOLDER_DEBOUNCE = Debounce::step;

// The mission page after or before `page`, among those open.
uint16_t page_forward(uint16_t page) {
    // The open count includes page 0, so with 8 open the pages are 0 to 7 and 7 wraps to 0. The
    // count must be at least 1: with 0 the last page would come out as 65535.
    return page == static_cast<uint16_t>(ds_missions_open.get() - 1) ? 0 : static_cast<uint16_t>(page + 1);
}
uint16_t page_back(uint16_t page) {
    return page == 0 ? static_cast<uint16_t>(ds_missions_open.get() - 1) : static_cast<uint16_t>(page - 1);
}

// The specification pages run 0-12, 14, 16.
uint8_t spec_forward(uint8_t page) {
    // From 12 on the step is two: 11, 12, 14, 16, then 0. Page 12 itself already takes the double
    // step, hence >= in the test below.
    if (page >= SPEC_LAST_PAGE) return 0;
    return static_cast<uint8_t>(page >= SPEC_LAST_SINGLE ? page + 2 : page + 1);
}
uint8_t spec_back(uint8_t page) {
    // The mirror of spec_forward: 0, 16, 14, 12, 11. Here the test is > because page 12 has to go
    // back by one, to 11.
    if (page == 0) return SPEC_LAST_PAGE;
    return static_cast<uint8_t>(page > SPEC_LAST_SINGLE ? page - 2 : page - 1);
}

void front_end_load() {
    // These two blocks lie inside the ones they are derived from, so their pointers must be set
    // before anything is loaded through BLOCK_F63C below or BLOCK_F5CC in briefing.
    ds_far_block_F5CC.set(ds_far_block_F5C6.get().plus(F5CC_OFFSET));
    ds_far_block_F63C.set(ds_tile_block.get().plus(F63C_OFFSET));
    engine_sound_on();
    pal_fade_out_vga();
    engine_sound_off();
    if (on_tandy_or_ega()) ega_pal_register(8, ds_ega_palette.word(8));

    file_load_near_max(ds_hq_world_name.off, ds_world_a, WORLD_SLOT);
    // The state left by an earlier front end is cleared: no mission is ticked, the specifications
    // open at page 0, and outfitting will fill in its defaults again. ds_hq_state is not touched,
    // which lets a new front end carry on from the state departure stored.
    ds_office_mouth_timer.set(0);
    ds_hq_running.set(1);
    ds_spec_page.set(0);
    ds_outfit_started.set(0);
    ds_roster_mark.set(0);
    ds_mission_ticked.set(0);
    ds_last_personnel.set(0);

    load_palette(ds_hq_palette_name.off);
    load(ds_hq_office_middle_name.off, BLOCK_F5D0);
    load(ds_hq_office_bottom_name.off, BLOCK_F5D4);
    office_draw();
    ds_folder_open.set(0);
    text_set_colours(0, 7);
    print_records(ds_text_hq_start, 0);

    load(ds_hq_folder_name.off, BLOCK_F102);
    load(ds_spec_name_0.off, BLOCK_F5E4_FRONT);
    load(ds_spec_name_2.off, BLOCK_F280);
    load(ds_spec_name_4.off, BLOCK_F5BE);

    draw_page_select(0);
    load(ds_hq_start_picture_name.off, BLOCK_F5C6);
    // Drawn at once, because BLOCK_F5C6 is loaded twice more below: with the sheet, then with the
    // overview map, which stays there.
    picture_block_draw(BLOCK_F5C6.ptr.get(), 2242, 240, 67, 72);

    load(ds_spec_name_6.off, BLOCK_F5BA);
    load(ds_spec_name_8.off, BLOCK_F612);
    load(ds_spec_name_11.off, BLOCK_F5C2);
    load(ds_outfit_picture_name.off, BLOCK_F63C);

    // The picture's area is then restored from the copy page, as the DOS game did.
    draw_page_select(0);
    gfx_copy_rect_from_copy_page(240, 311, 2, 67);
    draw_page_select(1);
    gfx_move_to(0, 39);
    load(ds_hq_sheet_name.off, BLOCK_F5C6);
    decode(BLOCK_F5C6);
    if (on_cga()) {
        set_colours({{1, 682}, {3, 597}, {4, 512}, {5, 597}, {6, 682}, {7, 767}, {9, 682}, {13, 597}, {14, 597},
                     {29, 512}});
    }
    picture_draw(ds_picture_buffer, 3623, 256);
    ega_pal_apply();

    // The sheet has been drawn by now, so its block is free for the upper half of the overview
    // map. map_draw reads both halves on page 0, with the pair counts saved here, so neither block
    // may be reused while the folders run.
    load(ds_overview_map_upper_name.off, BLOCK_F5C6);
    ds_pairs_EEA4.set(ds_overview_pairs_upper.get());
    load(ds_overview_map_lower_name.off, BLOCK_F622);
    ds_pairs_F0FA.set(ds_overview_pairs_lower.get());

    ds_office_quiet.set(0);
    kbd_flush_key();
    engine_sound_on();
}

// State 4: the theatre's briefing, the open missions, the sea state and the theatre's files.
void briefing() {
    const uint16_t t = ds_theatre.get();
    folder_draw('S', static_cast<uint16_t>('1' + t));
    text_set_colours(15, 0);
    print_records(ds_text_hq_heading, 0);
    text_set_colours(4, 7);
    speech(static_cast<uint16_t>(world_a_base() + ds_briefing_texts.get(t)));
    folder_present();
    wait_key_idle(0);
    office_restore();
    draw_page_select(0);

    // The mask keeps the sea state within 0 to 3, the range used to index ds_sea_state_texts
    // below.
    ds_sea_state.set(static_cast<uint16_t>(random() & 3));
    const uint8_t rank = ds_commander_rank.get();
    // The digit and the count describe the same number and are set together, first from the rank
    // tables and then, where all pages are open, to '8' and 8. In theatre 0, for example, rank 4
    // keeps the table's values while rank 5 gets all eight.
    ds_open_digit.set(ds_open_digits.get(rank));
    ds_missions_open.set(ds_open_counts.get(rank));
    if ((t == 1 && rank >= FIRST_OPEN_ALL_RANK_THEATRE_1) || (t == 0 && rank >= FIRST_OPEN_ALL_RANK_THEATRE_0)) {
        ds_open_digit.set(static_cast<uint8_t>('0' + ALL_OPEN));
        ds_missions_open.set(ALL_OPEN);
    }
    text_set_colours(0, 7);
    print_records(static_cast<uint16_t>(world_a_base() + ds_briefing_texts_2.get(t)), 0);
    print_records(ds_sea_state_texts.get(ds_sea_state.get()), 0);
    text_set_colours(15, 0);
    speech(ds_text_briefing);
    // The mission folder opens at the highest open page: with 8 open, at page 7. With only one
    // open that is page 0, where Enter ends the game.
    ds_mission.set(static_cast<uint16_t>(ds_missions_open.get() - 1));
    gfx_copy_rect_to_copy_page(0, 319, 144, 199);

    engine_sound_off();
    // The file names are 9 bytes apart, so theatre 2 takes the one at +18.
    file_load_near_max(static_cast<uint16_t>(ds_theatre_file_names + THEATRE_NAME_BYTES * t), ds_theatre_data,
                       THEATRE_SLOT);
    const auto map_names = static_cast<uint16_t>(ds_map_picture_names + MAP_NAMES_BYTES * t);
    // F5CC begins 4700 bytes into F5C6's memory, so this load leaves the overview map in front of
    // it intact.
    load(map_names, BLOCK_F5CC);
    // The table holds two words per theatre, one for each half of the map: theatre 1 reads them at
    // +4 and +6.
    ds_pairs_EED0.set(ds_rd16(static_cast<uint16_t>(ds_map_pair_counts + 4 * t)));
    load(static_cast<uint16_t>(map_names + 8), BLOCK_F61A);
    ds_pairs_F100.set(ds_rd16(static_cast<uint16_t>(ds_map_pair_counts + 4 * t + 2)));
    engine_sound_on();

    wait_key_idle(0);
    ds_hq_state.set(MISSION_FOLDER);
}

// State 11: the last words before the mission.
void departure() {
    office_restore();
    draw_page_select(0);
    if (ds_face_state.get() == 0) {
        text_set_colours(15, 0);
        speech(ds_text_departure_calm);
        wait_key_idle(0);
        speech_clear();
    }
    text_set_colours(15, 0);
    speech(ds_text_departure);
    wait_key_idle(0);
    // Clearing ds_hq_running ends front_end's loop as soon as this routine returns. The state is
    // left at the debriefing, so that a later front_end that still finds it there starts with the
    // result of the mission.
    ds_hq_state.set(DEBRIEFING);
    ds_hq_running.set(0);
}

// State 12: the debriefing, the career's update and the roster's save.
void debriefing() {
    // The order matters: the roster is updated from the career before it is saved, so the file
    // gets the new values. The state changes to the name entry only after the save.
    debrief();
    roster_update();
    engine_sound_off();
    bios_wait_ticks(4);
    roster_save();
    ds_hq_state.set(NAME_ENTRY);
    bios_wait_ticks(4);
    engine_sound_on();
}

// Runs the routine of the current state once. The folder routines below hold their own key loops
// and come back when they have changed ds_hq_state, which picks the routine of the next call.
void run_state() {
    switch (ds_hq_state.get()) {
    case NAME_ENTRY:
        ds_face_state.set(1);
        office_face_draw();
        name_entry();
        break;
    case ROSTER: roster_edit(); break;
    case PERSONNEL_FROM_NAME: personnel_files(NAME_ENTRY); break;
    case PERSONNEL_FROM_ROSTER: personnel_files(ROSTER); break;
    case BRIEFING: briefing(); break;
    case MISSION_FOLDER: mission_select(); break;
    case MAP_BEFORE_TICK: assignment_map(MISSION_FOLDER); break;
    case SPECS_BEFORE_TICK: pbr_specs(MISSION_FOLDER); break;
    case MAP_AFTER_TICK: assignment_map(OUTFITTING); break;
    case OUTFITTING: outfitting(); break;
    case SPECS_AFTER_TICK: pbr_specs(OUTFITTING); break;
    case DEPARTURE: departure(); break;
    case DEBRIEFING: debriefing(); break;
    default: ds_hq_state.set(NAME_ENTRY); break;
    }
}

}  // namespace

void front_end() {
    front_end_load();
    // Port: the DOS game kept whatever state its image held at the first front end; one outside
    // 0-12 ran no routine and the loop spun for ever. It starts at the name entry instead.
    if (ds_hq_state.get() > DEBRIEFING) ds_hq_state.set(NAME_ENTRY);
    while (ds_hq_running.get() == 1) {
        run_state();
        // Done after every state's routine, the departure's included, since ds_hq_running is
        // tested only at the top of the loop.
        gfx_copy_rect(0, 31, 32, 35, 256, 36, 1, 0);
    }
    engine_sound_off();
}

void mission_select() {
    mission_folder_draw();
    while (ds_hq_state.get() == MISSION_FOLDER) {
        folder_pass(FOLDER_DEBOUNCE);
        // The tick set by Enter below is acted on here, one pass later, after folder_pass has run
        // once more.
        if (ds_mission_ticked.get() != 0) {
            ds_hq_state.set(OUTFITTING);
            return;
        }
        const uint8_t key = folder_key();
        if (key == 0) continue;
        // Enter is handled before the debounce test, so it works while the count-down is still
        // running. The other keys are dropped until the count reaches zero.
        if (key == KEY_ENTER) {
            menu_tick_mark(210, 67, 43, 70);
            gfx_copy_rect_from_copy_page(48, 239, 43, 70);
            const uint16_t page = ds_mission.get();
            if (page == 0) {
                draw_page_select(0);
                gfx_set_colour(0);
                gfx_fill_rect(0, 319, 192, 199);
                print_records(ds_text_page0_exit, 0);
                wait_key_idle(100);
                quit_to_dos();
            }
            ds_mission_ticked.set(1);
            // Each theatre takes eight numbers: page 3 of theatre 2 is mission 19. The medal
            // pictures and the map markers are indexed the same way.
            ds_mission_id.set(static_cast<uint16_t>(page + 8 * ds_theatre.get()));
            continue;
        }
        if (ds_menu_debounce.get() != 0) continue;
        if (key == KEY_F2) {
            ds_hq_state.set(MAP_BEFORE_TICK);
        } else if (key == KEY_F4) {
            ds_hq_state.set(SPECS_BEFORE_TICK);
        } else if (key_forward(key)) {
            ds_mission.set(page_forward(ds_mission.get()));
            mission_folder_draw();
        } else if (key_back(key)) {
            ds_mission.set(page_back(ds_mission.get()));
            mission_folder_draw();
        }
    }
}

void mission_folder_draw() {
    const uint16_t m = ds_mission.get();
    const uint16_t t = ds_theatre.get();
    folder_draw('A', static_cast<uint16_t>('1' + m));
    text_set_colours(15, 0);
    speech(ds_text_mission_folder);
    // Each table holds eight word offsets, 16 bytes. Page 3 of theatre 1 is read at 16 + 6 = 22. A
    // theatre other than 1 or 2 uses the first table.
    const uint16_t table = t == 1 || t == 2 ? static_cast<uint16_t>(ds_assignment_offsets + 16 * t) : ds_assignment_offsets;
    const auto text = static_cast<uint16_t>(world_a_base() + ds_rd16(static_cast<uint16_t>(table + 2 * m)));
    const uint16_t after = print_records(text, 0);
    // The byte right after the printed records tells day (nonzero) from night. It is read each
    // time a page is drawn, and outfitting_draw later relies on the value of the last page drawn
    // here.
    ds_daylight.set(ds_rd8(static_cast<uint16_t>(text + after)));
    if (m == 1) print_records(ds_text_B31E, 0);
    if (m != 0) {
        text_set_colours(4, 7);
        print_records(ds_daylight.get() != 0 ? ds_text_mission_day : ds_text_mission_night, 0);
    }
    text_set_colours(0, 7);
    const bool ticked = ds_mission_ticked.get() != 0;
    if (ticked) {
        text_goto_cell(8, 26);
        print_chars(ds_mark_char.off, 1);
    }
    // Medal numbers start at 1, with 0 for none. Number 3 gives x = 32, so columns 32 to 47 are
    // copied.
    const uint8_t medal = ds_medal_pictures.get(static_cast<uint16_t>(8 * t + m));
    if (medal != 0) {
        const auto x = static_cast<uint16_t>(16 * medal - 16);
        gfx_copy_rect(x, static_cast<uint16_t>(x + 15), 16, 31, 256, 187, 1, 1);
    }
    folder_present();
    if (!ticked) {
        gfx_move_to(210, 67);
        menu_cursor_draw(67, 67);
    }
}

uint16_t assignment_map(uint16_t back) {
    // Zero makes map_draw below draw the whole folder instead of reusing a map from an earlier
    // visit.
    ds_map_shown.set(0);
    map_draw(back);
    while (ds_hq_state.get() == MAP_BEFORE_TICK || ds_hq_state.get() == MAP_AFTER_TICK) {
        // The markers blink between the debounce step and the office animation.
        bios_wait_ticks(1);
        menu_debounce_step();
        const uint16_t m = ds_mission.get();
        if (m != 0) {
            // The counter's low two bits give the colour. The boat's marker runs three steps ahead
            // of the mission's, so the two differ on every pass: with b = 0 they are 3 and 0.
            const uint16_t b = ds_map_blink.get();
            ds_map_blink.set(static_cast<uint16_t>(b + 1));
            gfx_set_colour(b & 3);
            // Two bytes per mission, x then line: mission 2 of theatre 1 has index 10 and is read
            // at +20.
            const auto marker = static_cast<uint16_t>(ds_mission_markers + 2 * (8 * ds_theatre.get() + m));
            gfx_move_to(ds_rd8(marker), static_cast<uint16_t>(ds_rd8(static_cast<uint16_t>(marker + 1)) + 2));
            gfx_draw_bitmap(ds_marker_mission.off, 1, ds_marker_mission.size);
            // World units are divided by 64, and the line is counted upward from 206 in steps of
            // two. An x and z of 6400 both give 100, so the pixel is at 124, 106 and the bitmap
            // around it starts from 121, 109.
            const auto x = static_cast<uint16_t>(ds_rd16(ds_object_x.off) >> 6);
            const auto q = static_cast<uint16_t>((ds_rd16(ds_object_z.off) >> 6) & 0xFE);
            gfx_put_pixel(static_cast<int16_t>(x + 24), static_cast<int16_t>((206 - q) & 0xFF));
            gfx_move_to(static_cast<uint16_t>(x + 21), static_cast<uint16_t>((209 - q) & 0xFF));
            gfx_set_colour((b + 3) & 3);
            gfx_draw_bitmap(ds_marker_boat.off, 1, ds_marker_boat.size);
        }
        office_idle();
        const uint8_t key = folder_key();
        if (key == 0 || ds_menu_debounce.get() != 0) continue;
        if (key == KEY_F3) {
            ds_hq_state.set(back);
        } else if (key == KEY_F4) {
            ds_hq_state.set(back == MISSION_FOLDER ? SPECS_BEFORE_TICK : SPECS_AFTER_TICK);
        } else if (ds_mission_ticked.get() == 0 && (key_forward(key) || key_back(key))) {
            ds_mission.set(key_forward(key) ? page_forward(m) : page_back(m));
            map_draw(back);
        }
    }
    return ds_hq_state.get();
}

void map_draw(uint16_t back) {
    const uint16_t m = ds_mission.get();
    // All mission pages of a theatre share one map: between them only the markers move.
    if (m != 0 && ds_map_shown.get() != 0) {
        folder_present();
        ds_map_shown.set(m);
        return;
    }
    folder_draw('B', static_cast<uint16_t>('1' + m));
    gfx_set_colour(7);
    gfx_fill_rect(32, 39, 53, 83);
    text_set_colours(15, 0);
    print_records(back == MISSION_FOLDER ? ds_text_map_heading : ds_text_folder_heading, 0);
    if (on_cga()) {
        set_colours({{0, 512}, {2, 597}, {3, 597}, {9, 597}, {10, 767}, {14, 512}, {15, 767}, {26, 682}});
    } else if (on_tandy_or_ega()) {
        set_colours({{26, 682}});
    }
    if (m == 0) {
        picture_block_draw(BLOCK_F5C6.ptr.get(), ds_pairs_EEA4.get(), 40, 119, 240);
        picture_block_draw(BLOCK_F622.ptr.get(), ds_pairs_F0FA.get(), 40, 191, 240);
    } else {
        picture_block_draw(BLOCK_F5CC.ptr.get(), ds_pairs_EED0.get(), 40, 119, 240);
        picture_block_draw(BLOCK_F61A.ptr.get(), ds_pairs_F100.get(), 40, 191, 240);
    }
    ega_pal_apply();
    folder_present();
    ds_map_shown.set(m);
}

uint16_t pbr_specs(uint16_t back) {
    spec_sheet_draw(back);
    while (ds_hq_state.get() == SPECS_BEFORE_TICK || ds_hq_state.get() == SPECS_AFTER_TICK) {
        const uint8_t key = folder_pass_key(FOLDER_DEBOUNCE);
        if (key == 0 || ds_menu_debounce.get() != 0) continue;
        if (key == KEY_F2) {
            ds_hq_state.set(back == MISSION_FOLDER ? MAP_BEFORE_TICK : MAP_AFTER_TICK);
        } else if (key == KEY_F3) {
            ds_hq_state.set(back);
        } else if (key_forward(key) || key_back(key)) {
            // The page is kept in ds_spec_page, so the folder reopens where it was left, whichever
            // state it is entered from.
            const uint8_t page = ds_spec_page.get();
            ds_spec_page.set(key_forward(key) ? spec_forward(page) : spec_back(page));
            spec_sheet_draw(back);
        }
    }
    return ds_hq_state.get();
}

void spec_sheet_draw(uint16_t back) {
    const uint8_t p = ds_spec_page.get();
    // Two page numbers share one folder digit: pages 10 and 11 both give '6', page 16 gives '9'.
    folder_draw('C', static_cast<uint16_t>('1' + p / 2));
    text_set_colours(15, 0);
    const uint16_t rest = print_records(back == MISSION_FOLDER ? ds_text_specs : ds_text_folder_heading, 0);
    text_set_colours(0, 7);
    // Printing goes on in ds_text_specs from the offset where the first call stopped, even if that
    // call printed ds_text_folder_heading. The two headings must therefore take up the same number
    // of bytes.
    print_records(ds_text_specs, rest);
    const uint16_t text = ds_spec_texts.get(p);
    // A page with a text entry is text only. The pages with entry 0 go on to the picture below.
    if (text != 0) {
        print_records(text, 0);
        folder_present();
        return;
    }
    gfx_move_to(32, 190);
    auto colour = [](uint16_t i, uint8_t code) { ds_wr8(static_cast<uint16_t>(ds_spec_colours + i), code); };
    // These are the common colours. The cases of the switch then override single entries, so this
    // block has to come first. Page 11 changes none of them.
    if (on_cga()) {
        set_colours({{0, 512}, {7, 597}, {8, 682}, {15, 767}, {16, 631}, {17, 614}, {18, 682}, {19, 512}});
    } else if (on_tandy_or_ega()) {
        colour(0, 0x82);
        colour(1, 0x81);
        colour(2, 0x08);
        colour(3, 0x00);
    }
    const FarBlock* block = nullptr;
    uint16_t pairs = 0;
    switch (p) {
    case 0:
        block = &BLOCK_F5E4_FRONT;
        pairs = 7051;
        colour(0, 0x07);
        colour(1, 0x08);
        colour(2, 0x81);
        colour(3, 0x80);
        set_colours({{19, 546}});
        break;
    case 2:
        block = &BLOCK_F280;
        pairs = 11978;
        colour(3, 0x80);
        set_colours({{19, 546}});
        break;
    case 4:
        block = &BLOCK_F5BE;
        pairs = 10986;
        colour(2, 0x81);
        colour(3, 0x80);
        set_colours({{18, 614}, {19, 546}});
        break;
    case 6:
        block = &BLOCK_F5BA;
        pairs = 11498;
        colour(1, 0x07);
        set_colours({{17, 597}});
        break;
    case 8:
        block = &BLOCK_F612;
        pairs = 5771;
        colour(0, 0x07);
        colour(1, 0x08);
        colour(2, 0x80);
        set_colours({{16, 597}, {17, 682}});
        break;
    case 11:
        block = &BLOCK_F5C2;
        pairs = 11521;
        break;
    default:
        break;
    }
    if (block != nullptr) decode(*block);
    ds_spec_pairs.set(pairs);
    if (on_tandy_or_ega()) {
        for (uint16_t i = 0; i < 4; ++i) {
            const uint8_t c = ds_rd8(static_cast<uint16_t>(ds_spec_colours + i));
            // Codes below 16 repeat one colour in both halves of the low byte: 7 gives 17 * 7 +
            // 512 = 631, which is 0x277. The codes from 0x80 on combine two different ones: 520 is
            // 0x208, 632 is 0x278 and 639 is 0x27F.
            const uint16_t value = c < 16 ? static_cast<uint16_t>(17 * c + 512) : c == 0x80 ? 520 : c == 0x81 ? 632 : 639;
            ega_pal_entry(static_cast<uint16_t>(16 + i), value);
        }
    }
    // A page without a picture is shown all the same.
    if (ds_spec_pairs.get() != 0) picture_draw(ds_picture_buffer, static_cast<int16_t>(ds_spec_pairs.get()), 256);
    ega_pal_apply();
    folder_present();
}

void outfitting() {
    // Runs once per front end, so a trip to the map or the specifications keeps the current row
    // and the choices already made.
    if (ds_outfit_started.get() == 0) {
        ds_outfit_row.set(0);
        ds_outfit_started.set(1);
        // Bow gun 0, engines 1, stern weapon 0, midship weapon 1.
        constexpr uint8_t defaults[OUTFIT_ROWS] = {0, 1, 0, 1};
        for (uint16_t i = 0; i < OUTFIT_ROWS; ++i) ds_loadout.set_byte(i, defaults[i]);
    }
    uint16_t y = outfitting_draw();
    if (ds_hq_state.get() != OUTFITTING) return;
    uint16_t wait = 2;
    while (ds_hq_state.get() == OUTFITTING) {
        // Keys wait two passes after a move: the folder's own count-down, not the menus' debounce.
        const uint8_t key = folder_pass_key(Debounce::keep);
        // After a move, wait is 2: the next pass lowers it to 1 and drops any key, the one after
        // lowers it to 0 and takes the key in that same pass.
        if (wait != 0) --wait;
        if (key == 0 || wait != 0) continue;
        const uint8_t row = ds_outfit_row.get();
        const uint8_t top = ds_outfit_top.get(row);
        const uint8_t bottom = ds_outfit_bottom.get(row);
        auto move_to = [&](uint16_t to) {
            // Wipes the cursor at the old line, so it must come before y is changed.
            gfx_copy_rect_from_copy_page(32, 239, static_cast<uint16_t>(y - 24), static_cast<uint16_t>(y + 2));
            y = to;
            wait = 2;
            gfx_move_to(OUTFIT_CURSOR_X, y);
            menu_cursor_draw(67, 67);
        };
        if (key == KEY_F2) {
            ds_hq_state.set(MAP_AFTER_TICK);
        } else if (key == KEY_F4) {
            ds_hq_state.set(SPECS_AFTER_TICK);
        } else if (key == KEY_KEYPAD_8 || key == KEY_KEYPAD_6) {
            // The cursor stops at the first and last choice of the row and does not wrap. Since
            // moves are exactly 8 lines, top and bottom have to be a multiple of 8 apart for the
            // equality tests to hold.
            if (y != top) move_to(static_cast<uint16_t>(y - 8));
        } else if (key == KEY_KEYPAD_2 || key == KEY_KEYPAD_4) {
            if (y != bottom) move_to(static_cast<uint16_t>(y + 8));
        } else if (key == KEY_ENTER) {
            // Choices are 8 lines apart, so a cursor 16 lines below the top stores choice 2.
            ds_loadout.set_byte(row, static_cast<uint8_t>((y - top) / 8));
            menu_tick_mark(OUTFIT_CURSOR_X, y, static_cast<uint16_t>(y - 24), static_cast<uint16_t>(y + 3));
            gfx_copy_rect_from_copy_page(32, 239, static_cast<uint16_t>(y - 24), static_cast<uint16_t>(y + 3));
            if (row == OUTFIT_ROWS - 1) {
                ds_hq_state.set(DEPARTURE);
                return;
            }
            const auto next = static_cast<uint8_t>(row + 1);
            // Stored before the row's first key, so that outfitting_draw reopens the folder at
            // this row after a visit to another folder.
            ds_outfit_row.set(next);
            // Rows 1 and 3 start on their second choice, which matches their default of 1.
            // outfitting_draw works out the same line and the two must agree.
            y = static_cast<uint16_t>(ds_outfit_top.get(next) + (next == 1 || next == 3 ? 8 : 0));
            gfx_move_to(OUTFIT_CURSOR_X, y);
            menu_cursor_draw(67, 67);
            // With no wait the next key is accepted on the very next pass.
            wait = 0;
        }
    }
}

uint16_t outfitting_draw() {
    const uint8_t row = ds_outfit_row.get();
    folder_draw('I', static_cast<uint16_t>('1' + row));
    decode(BLOCK_F63C);
    if (on_cga()) {
        set_colours({{1, 597}, {4, 767}, {7, 767}, {8, 597}, {9, 682}, {15, 682}, {16, 682}, {17, 767}, {18, 597},
                     {19, 682}, {26, 597}, {28, 767}});
    } else if (on_tandy_or_ega()) {
        set_colours({{16, 767}, {17, 614}, {18, 648}, {19, 631}, {26, 648}, {28, 614}});
    }
    draw_runs(56, 186, 1944, 48);
    ega_pal_apply();
    text_set_colours(15, 0);
    print_records(ds_text_outfitting, 0);
    text_set_colours(4, 7);
    print_records(ds_daylight.get() != 0 ? ds_text_outfit_day : ds_text_outfit_night, 0);
    text_set_colours(0, 7);
    print_records(ds_text_outfit_rows, 0);
    for (uint16_t i = 0; i < row; ++i) {
        text_goto_cell(static_cast<uint16_t>(11 + 3 * i + ds_loadout.byte(i)), 13);
        print_chars(ds_mark_char.off, 1);
    }
    folder_present();
    // The cursor starts at the row's default choice, not where it stood before the folder was
    // left. The caller computes the stored choice from the returned line, so it must be the line
    // the cursor is drawn at.
    const auto y = static_cast<uint16_t>(ds_outfit_top.get(row) + (row == 1 || row == 3 ? 8 : 0));
    gfx_move_to(OUTFIT_CURSOR_X, y);
    menu_cursor_draw(67, 67);
    return y;
}

}  // namespace kn
