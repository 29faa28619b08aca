// The DOS game's main program and career loop, the game-file prompts, the orderly and fatal exits
// to DOS, and the start and stop of the title music.
#include "game/shell.h"

#include <cstdio>
#include <string>

#include "game/front_end.h"
#include "game/helpers.h"
#include "game/mission.h"
#include "game/roster.h"
#include "game/title.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "sound/music.h"
#include "sound/sfx_engine.h"

namespace kn {

namespace {

// What the title menu hands back.
constexpr uint16_t MENU_CAREER = 0;
constexpr uint16_t MENU_GUNNERY = 1;
constexpr uint16_t MENU_GRENADE = 2;

// What the resume question reports.
constexpr uint16_t RESUMED_PRACTICE = 1;
constexpr uint16_t RESUMED_CAREER = 2;

constexpr uint16_t STATION_PILOT = 1;
constexpr uint16_t STATION_BOW = 2;
constexpr uint16_t STATION_STERN = 4;

constexpr uint16_t PROMPT_OVER_SCREEN = 0;
constexpr uint16_t PROMPT_TOP_BAND = 1;

// Bytes of the far block the music file is read into.

bool sound_on() { return ds_sound_off.get() == 0; }

// The end of a practice run: back to the render page as copy page, engine sound off, the prompt
// for the game file checked after a run.
void practice_run_over() {
    gfx_set_copy_page(1);
    engine_sound_off();
    game_file_prompt(ds_prompt_after_name.off, ds_prompt_after_mode.off, PROMPT_TOP_BAND);
    ds_phase.set(PHASE_TITLE);
}

// The directory's slot: from DS:027C up to the title's file names.
constexpr uint16_t ARCHIVE_DIRECTORY_SLOT = ds_title_world_name.off - ds_archive_directory;

// Frees display pages 1 and, when there is one, 2.
void free_pages() {
    gfx_free_page(1);
    if (ds_no_third_page.get() == 0) gfx_free_page(2);
}

}  // namespace

void game_main() {
    // Port: the directory was loaded whole however long the file, over the names and tables that
    // follow it; a directory longer than its slot now ends the game with the file error.
    file_load_near_max(ds_directory_name.off, ds_archive_directory, ARCHIVE_DIRECTORY_SLOT);
    ds_phase.set(PHASE_START_UP);
    ds_title_full.set(1);
    config_load();
    ds_phase.set(PHASE_TITLE);
    kbd_install();
    mem_alloc_all();

    uint16_t key = 0;
    const uint16_t resumed = host_resume(&key);
    if (resumed == RESUMED_PRACTICE) {
        mission_loop(key);
        practice_run_over();
    } else if (resumed == RESUMED_CAREER) {
        // Port: a career mission resumed from a quicksave reads no roster file, so a save that
        // would fail after its debriefing was found out only then; it is looked at first, as the
        // career's start does.
        roster_check_save();
        career_loop(1, key);
    }

    for (;;) {
        const uint16_t choice = title_menu();
        if (choice == MENU_CAREER) {
            ds_phase.set(PHASE_CAREER_START);
            roster_load();
            career_loop(0, 0);
        }
        ds_title_full.set(0);
        ds_phase.set(PHASE_MISSION);
        ds_station.set(choice == MENU_GUNNERY ? STATION_BOW
                       : choice == MENU_GRENADE ? STATION_STERN
                                                : STATION_PILOT);
        gfx_set_copy_page(2);
        game_file_prompt(ds_prompt_before_name.off, ds_prompt_before_mode.off, PROMPT_OVER_SCREEN);
        mission_run();
        practice_run_over();
    }
}

void career_loop(uint16_t resume, uint16_t key) {
    for (;;) {
        if (resume != 0) {
            mission_loop(key);
            resume = 0;
        } else {
            ds_phase.set(PHASE_FRONT_END);
            front_end();
            ds_phase.set(PHASE_MISSION);
            ds_station.set(STATION_PILOT);
            gfx_set_copy_page(2);
            mission_run();
        }
        gfx_set_copy_page(1);
    }
}

uint16_t game_file_prompt(uint16_t name, uint16_t mode, uint16_t style) {
    ds_prompt_wait.set(0);
    ds_stream.set(crt_fopen(name, mode));
    while (ds_stream.get() == 0) {
        ds_prompt_wait.set(1);
        if (style == PROMPT_TOP_BAND) {
            gfx_set_colour(0);
            gfx_fill_rect(0, 319, 0, 11);
            text_set_colours(15, 0);
            print_records(ds_prompt_text_band, 0);
        } else {
            text_set_colours(15, 4);
            print_records(ds_prompt_text_over, 0);
        }
        wait_key(0);
        ds_prompt_wait.set(0);
        ds_stream.set(crt_fopen(name, mode));
    }
    crt_fclose(ds_stream.get());
    return wait_key(1);
}

void quit_to_dos() {
    music_stop();
    mem_free_all();
    free_pages();
    gfx_set_mode(static_cast<int16_t>(ds_start_mode.get()));
    text_exit_clear();
    engine_sound_off();
    // Before the keyboard routine is installed there is nothing to restore.
    if (ds_phase.get() != PHASE_START_UP) kbd_restore();
    crt_exit(0);
}

std::string fatal_exit_cause(int16_t code) {
    if (code == 1) return "the game's memory blocks do not fit in the emulated PC's DOS memory";
    const std::string& failure = dos_file_failure();
    if (!failure.empty()) return failure;
    const char* dir = host_game_dir();
    const std::string folder = dir && *dir ? dir : ".";
    if (code == 2) return "a game file could not be loaded from " + folder;
    return "the roster could not be written in " + folder;
}

void fatal_exit(int16_t code) {
    // Taken first: what the exit does before its message must not replace the failure.
    const std::string cause = fatal_exit_cause(code);
    music_stop();
    mem_free_all();
    // Code 1 comes from the memory set-up, which may have no pages yet.
    if (code != 1) free_pages();
    gfx_set_mode(static_cast<int16_t>(ds_start_mode.get()));
    text_exit_clear();
    engine_sound_off();
    const DsBlock* text = code == 1   ? &ds_text_no_memory
                          : code == 2 ? &ds_text_file_error
                          : code == 3 ? &ds_text_roster_error
                                      : nullptr;
    if (text != nullptr) {
        // Port: the DOS game's text was all there was to read, and it names no file; a line of
        // the port's own follows it on standard error and in the box, naming what failed and the
        // host's reason (alone in the box when the game's text is empty).
        const std::string line = "kestrun: " + cause;
        host_error_box(ds_string(text->off).c_str(), code, line.c_str());
    }
    kbd_restore();
    crt_exit(code);
}

void music_start() {
    sound_detect(15, far_normalize(ds_far_block_F5D4.get()), far_normalize(ds_tile_block.get()));
    if (sound_on()) {
        const uint16_t device = ds_music_device.get();
        uint16_t file = ds_music_file_speaker.off;
        if (device == MUSIC_MT32 || device == MUSIC_ADLIB) {
            file = ds_music_file_fm.off;
        } else if (device == MUSIC_TANDY || device == MUSIC_CMS) {
            file = ds_music_file_tandy.off;
        }
        crt_strcpy(ds_music_name.off, file);
        if (device == MUSIC_ADLIB) {
            adlib_call(4, ds_timbre_088A.off, DGROUP);
            adlib_call(5, ds_timbre_0856.off, DGROUP);
            adlib_call(6, ds_timbre_0856.off, DGROUP);
            adlib_call(7, ds_timbre_0856.off, DGROUP);
            adlib_call(8, ds_timbre_0822.off, DGROUP);
        }
    }
    timer_install();
    ds_music_on.set(1);
    if (!sound_on()) return;

    // Port: the DOS game took the handle as unsigned, so a failed open (FFFFh) went on to read
    // from no file; a handle below 1 in the signed sense now means no music.
    const int16_t handle = static_cast<int16_t>(mus_open(ds_music_name.off));
    if (handle < 1) return;
    const StackLocal length(2);
    mus_read(static_cast<uint16_t>(handle), length.far(), 2);
    // Port: the DOS game read as many bytes as the file's first word claimed, past the end of its
    // music block into whatever followed; the read now stops at the block's end.
    uint16_t count = ds_rd16(length.offset);
    if (count > MUSIC_BLOCK_BYTES) count = MUSIC_BLOCK_BYTES;
    const FarPtr block = ds_far_block_F5BE.get();
    const uint16_t read = mus_read(static_cast<uint16_t>(handle), block, count);
    mus_close(static_cast<uint16_t>(handle));
    // Port: a stream without its end mark ran on into whatever the block held from before and
    // beyond it; the rest of the block now holds end marks, so the music ends with its data.
    for (uint16_t i = read; i < MUSIC_BLOCK_BYTES; ++i) far_wr8(block.plus(i), MUSIC_STREAM_END);
    music_play(block, 1);
}

void music_stop() {
    if (ds_music_on.get() != 1) return;
    music_silence();
    timer_restore();
    ds_music_on.set(0);
    engine_sound_on();
}

}  // namespace kn
