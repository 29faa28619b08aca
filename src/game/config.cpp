// The game's configuration at start: KESTRUN.CFG or the detected card and joystick, the port's
// video choice over them, the video mode and the display pages.
#include "game/shell.h"
#include "graphics/gfx.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/interrupts.h"

namespace kn {

namespace {

// The video mode chosen by the port's settings (0: none). Set once before the game starts and
// never changed by the game, so it is no part of the game's memory.
uint16_t g_video_choice = 0;

// The card index of a card the game cannot run on.
constexpr uint8_t CARD_UNUSABLE = 5;
// The game's Hercules mode number in the configuration; the game runs it in mode 4.
constexpr uint16_t MODE_HERCULES = 12;
constexpr uint16_t JOYSTICK_ABSENT = 0xFFFF;
constexpr int JOYSTICK_PROBE_READS = 11;
constexpr uint16_t ALLOC_NO_MEMORY = 8;

// Takes the segment of page `page` as the draw page.
uint16_t page_segment(uint16_t page) {
    gfx_set_draw_page(page);
    return gfx_get_draw_seg();
}

}  // namespace

void config_set_video_choice(uint16_t mode) { g_video_choice = mode; }

void config_load() {
    ds_start_mode.set(gfx_saved_mode());
    const uint8_t card = ds_card_of_mode.byte(gfx_detect());
    gfx_set_mode(static_cast<int16_t>(ds_start_mode.get()));

    const uint16_t stream = crt_fopen(ds_cfg_name.off, ds_cfg_mode.off);
    ds_stream.set(stream);
    if (stream != 0) {
        // A short file fills the words as far as its bytes go.
        crt_fread(ds_video_mode.off, 2, 1, stream);
        crt_fread(ds_joystick_on.off, 2, 1, stream);
        crt_fread(ds_no_third_page.off, 2, 1, stream);
        crt_fclose(stream);
    } else {
        // Port: the DOS game ended here, silently and with code 0, on a card it could not use; the
        // port's video choice is a card it can use, so only without a choice does it end here.
        if (card == CARD_UNUSABLE && g_video_choice == 0) quit_to_dos();
        DsByte probe{ds_music_name.off};
        probe.set('Y');
        uint16_t axis = 0;
        for (int i = 0; i < JOYSTICK_PROBE_READS; ++i) {
            axis = joystick_axis(1);
            if (axis == JOYSTICK_ABSENT) probe.set('N');
        }
        ds_joystick_on.set(axis != JOYSTICK_ABSENT && probe.get() == 'Y' ? 1 : 0);
        ds_video_mode.set(ds_card_video_modes.byte(card));
    }
    if (g_video_choice != 0) ds_video_mode.set(g_video_choice);
    if (ds_joystick_on.get() != 0) joystick_calibrate(1);

    if (ds_video_mode.get() == MODE_HERCULES) {
        ds_hercules.set(1);
        ds_video_mode.set(GFX_MODE_CGA);
        gfx_set_mode(GFX_MODE_CGA);
        hercules_setup();
    } else {
        ds_hercules.set(0);
        gfx_set_mode(static_cast<int16_t>(ds_video_mode.get()));
        if (ds_video_mode.get() == GFX_MODE_CGA) ega_pal_register(1, 0);
    }

    gfx_set_visible_page(0);
    if (gfx_alloc_page(1) == ALLOC_NO_MEMORY) fatal_exit(1);
    gfx_set_copy_page(1);
    ds_wr16(static_cast<uint16_t>(ds_page_segments.off + 2), page_segment(1));
    ds_wr16(ds_page_segments.off, page_segment(0));

    if (ds_video_mode.get() == GFX_MODE_VGA) {
        ds_no_third_page.set(1);
        ds_spare_page.set(0);
    } else if (ds_no_third_page.get() != 0) {
        ds_spare_page.set(0);
    } else {
        ds_spare_page.set(2);
        if (gfx_alloc_page(2) == ALLOC_NO_MEMORY) {
            gfx_free_page(1);
            fatal_exit(1);
        }
    }
    const uint16_t third = ds_no_third_page.get() != 0 ? ds_page_segments.word(0) : page_segment(2);
    ds_wr16(static_cast<uint16_t>(ds_page_segments.off + 4), third);
    gfx_set_draw_page(0);
}

}  // namespace kn
