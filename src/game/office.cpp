// The headquarters office: its screen, the commander's face with its eyes and mouth moving while
// the player thinks, the speech area, the folder frame laid over the office, and the key wait and
// the folder loops' pass that keep the office alive.
#include "game/helpers.h"
#include "game/shell.h"
#include "game/title.h"
#include "game/title_parts.h"
#include "graphics/gfx.h"
#include "graphics/gfx_draw.h"
#include "graphics/pictures.h"
#include "machine/addresses.h"
#include "machine/archive.h"
#include "machine/dos.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "sound/sfx_engine.h"

namespace kn {

using namespace title_parts;

namespace {

// The office's three strips: its top part (from the office picture), then the two blocks the
// front end preloads.
constexpr uint16_t OFFICE_TOP_ROW = 39;
constexpr uint16_t OFFICE_TOP_RUNS = 5687;
constexpr uint16_t OFFICE_MIDDLE_ROW = 89;
constexpr uint16_t OFFICE_MIDDLE_RUNS = 8090;
constexpr uint16_t OFFICE_BOTTOM_ROW = 143;
constexpr uint16_t OFFICE_BOTTOM_RUNS = 7628;
constexpr uint16_t FOLDER_RUNS = 4055;

// The face: 24 x 4 strips on page 1, shown at (264, 51) of page 0.
constexpr uint16_t FACE_X = 264;
constexpr uint16_t FACE_Y = 51;
constexpr uint16_t FACE_STRIP_X = 192;
constexpr uint16_t FACE_STRIP_X_ALT = 216;
constexpr uint16_t FACE_STRIP_TOP = 16;
// The mouth, 32 x 4 at (256, 36); its neutral strip is x 0-31, y 32-35 of page 1.
constexpr uint16_t MOUTH_X = 256;
constexpr uint16_t MOUTH_Y = 36;
constexpr uint16_t MOUTH_TIMER_TALK = 8;
constexpr uint16_t QUIET_STEPS_PER_CALMER_FACE = 32;

// The folder label's characters at text cell (7, 31).
constexpr uint16_t LABEL_ROW = 7;
constexpr uint16_t LABEL_COLUMN = 31;

void from_page1(uint16_t x1, uint16_t x2, uint16_t y1, uint16_t y2, uint16_t dx, uint16_t dy) {
    gfx_copy_rect(x1, x2, y1, y2, dx, dy, 1, 0);
}

void office_lower_strips() {
    decode(BLOCK_F5D0);
    draw_strip(OFFICE_MIDDLE_ROW, OFFICE_MIDDLE_RUNS);
    decode(BLOCK_F5D4);
    draw_strip(OFFICE_BOTTOM_ROW, OFFICE_BOTTOM_RUNS);
    speech_clear();
}

void count_down(DsWord timer) { timer.set(static_cast<uint16_t>(timer.get() - 1)); }

}  // namespace

void office_draw() {
    draw_page_select(1);
    load_block(ds_office_picture_name.off, BLOCK_F5BA);
    decode(BLOCK_F5BA);
    gfx_move_to(0, OFFICE_TOP_ROW);
    ega_pal_init();
    draw_strip(OFFICE_TOP_ROW, OFFICE_TOP_RUNS);
    office_lower_strips();
    draw_page_select(0);
    gfx_copy_rect_from_copy_page(0, 319, 0, 199);
    // Port: the game fades the office in without switching the engine sound on. Each fade step
    // waits for the game's tick to move, and in the office no timer routine that advances it is
    // installed, so the fade would wait for ever. The effect engine's timer routine is installed
    // for the length of the fade to count the ticks (no effect is requested, so it plays nothing)
    // and removed after it.
    engine_sound_on();
    pal_fade_in_vga();
    engine_sound_off();
}

void office_restore() {
    draw_page_select(1);
    office_lower_strips();
    draw_page_select(0);
    gfx_copy_rect_from_copy_page(0, 319, 40, 199);
    ds_folder_open.set(0);
    office_face_draw();
}

void office_face_draw() {
    if (ds_folder_open.get() != 0) return;
    const uint16_t state = ds_face_state.get();
    const uint16_t x1 = (state & 4) != 0 ? FACE_STRIP_X_ALT : FACE_STRIP_X;
    const auto y1 = static_cast<uint16_t>(FACE_STRIP_TOP + 5 * (state & 3));
    from_page1(x1, static_cast<uint16_t>(x1 + 23), y1, static_cast<uint16_t>(y1 + 3), FACE_X, FACE_Y);
}

void office_idle() {
    const uint16_t r = random();

    // Eyes: open again after a blink; now and then one of them blinks.
    if (ds_office_eye_timer.get() != 0) {
        count_down(ds_office_eye_timer);
    } else {
        from_page1(64, 79, 36, 37, 152, 31);
        from_page1(80, 95, 36, 37, 200, 29);
        if ((r & 0x74A) == 0) {
            if ((r & 1) != 0) {
                from_page1(80, 95, 38, 39, 200, 29);
            } else {
                from_page1(64, 79, 38, 39, 152, 31);
            }
            ds_office_eye_timer.set(1);
        }
    }

    // Mouth: closed, talking now and then, or a quiet look that slowly calms the face.
    if (ds_office_mouth_timer.get() != 0) {
        count_down(ds_office_mouth_timer);
        return;
    }
    from_page1(0, 31, 32, 35, MOUTH_X, MOUTH_Y);
    if ((r & 0x1B4) != 0) {
        if ((r & 0x2D68) == 0) {
            const auto x1 = static_cast<uint16_t>((((r * 16) & 0x30) + 16) & ~31u);
            const auto y1 = static_cast<uint16_t>(((r * 4) & 4) ^ 36);
            from_page1(x1, static_cast<uint16_t>(x1 | 31), y1, static_cast<uint16_t>(y1 + 3), MOUTH_X, MOUTH_Y);
            ds_office_mouth_timer.set(MOUTH_TIMER_TALK);
        }
        return;
    }
    from_page1(32, 63, 36, 39, MOUTH_X, MOUTH_Y);
    ds_office_mouth_timer.set(1);
    if ((r & 0x1B5) != 0) return;
    ds_office_quiet.set(static_cast<uint16_t>(ds_office_quiet.get() + 1));
    if (ds_office_quiet.get() % QUIET_STEPS_PER_CALMER_FACE != 0) return;
    if (ds_face_state.gets() > 0) ds_face_state.set(static_cast<uint16_t>(ds_face_state.get() - 1));
    office_face_draw();
}

void speech_clear() {
    gfx_set_colour(7);
    gfx_fill_rect(0, 319, 144, 191);
    gfx_set_colour(0);
    gfx_fill_rect(0, 319, 192, 199);
}

void folder_draw(uint16_t letter, uint16_t digit) {
    decode(BLOCK_F102);
    draw_page_select(1);
    gfx_move_to(0, 199);
    if (on_cga()) {
        set_colours({{0, 512}, {1, 597}, {4, 767}, {7, 767}, {8, 767}, {9, 682}, {15, 682}, {16, 682},
                     {17, 631}, {19, 682}, {26, 597}, {28, 614}});
    } else if (!on_vga()) {
        set_colours({{16, 767}, {17, 648}, {19, 648}, {26, 546}, {28, 682}});
    }
    draw_strip(199, FOLDER_RUNS);
    ega_pal_apply();
    for (uint16_t i = 0; i < ds_folder_label.size; ++i) {
        ds_wr8(static_cast<uint16_t>(ds_folder_label.off + i), ds_folder_label_template.byte(i));
    }
    ds_wr8(static_cast<uint16_t>(ds_folder_label.off + 1), static_cast<uint8_t>(letter));
    ds_wr8(static_cast<uint16_t>(ds_folder_label.off + 3), static_cast<uint8_t>(digit));
    text_set_colours(0, 7);
    text_goto_cell(LABEL_ROW, LABEL_COLUMN);
    print_chars(ds_folder_label.off, static_cast<int16_t>(ds_folder_label.size));
}

void folder_present() {
    draw_page_select(0);
    gfx_copy_rect_from_copy_page(0, 319, 40, 199);
    ds_folder_open.set(1);
}

uint16_t wait_key_idle(uint16_t n) {
    uint16_t passes = 0;
    for (;;) {
        if (n != 0) {
            ++passes;
            if (passes == n) return n;
        }
        if (folder_pass_key(Debounce::keep) != 0) return 0;
    }
}

void folder_pass(Debounce debounce) {
    bios_wait_ticks(1);
    if (debounce == Debounce::step) menu_debounce_step();
    office_idle();
}

uint8_t folder_key() {
    const StackLocal key(2);
    ds_wr16(key.offset, 0);
    input_read_key(key.offset);
    return ds_rd8(key.offset);
}

uint8_t folder_pass_key(Debounce debounce) {
    folder_pass(debounce);
    return folder_key();
}

}  // namespace kn
