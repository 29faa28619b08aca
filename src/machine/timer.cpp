// The timer interrupt: dispatch on the INT 08h vector, the game's timer routine, its install and
// restore, and the BIOS tick wait.
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"
#include "machine/video.h"
#include "sound/adlib.h"
#include "sound/music.h"
#include "sound/sfx_engine.h"
#include "sound/speaker_voices.h"

namespace kn {

namespace {

// The game's timer routine runs at 1,193,182 / 3400h, about 89.63 interrupts a second.
constexpr uint16_t GAME_TIMER_DIVISOR = 0x3400;
// It runs the vector it replaced on every 5th interrupt, about 17.93 times a second.
constexpr uint8_t GAME_TIMER_CHAIN = 5;

}  // namespace

void run_int8_handler(FarPtr handler) {
    // The speaker hears the effect engine's writes as effects, everything else as music.
    const bool was_effects = host_speaker_effects(handler == cs_sfx_timer_isr.far());
    if (handler == cs_menu_timer_isr.far()) {
        menu_timer_isr();
    } else if (handler == cs_sfx_timer_isr.far()) {
        sfx_timer_isr();
    } else if (adlib_is_clock_isr(handler)) {
        adl_clock_isr();
    } else {
        bios_tick();
    }
    host_speaker_effects(was_effects);
}

void timer_interrupt() { run_int8_handler(ivt_get(ivt_int08)); }

void menu_timer_isr() {
    ds_tick_count.set(static_cast<uint16_t>(ds_tick_count.get() + 1));
    ds_timer_chain_count.set(static_cast<uint8_t>(ds_timer_chain_count.get() + 1));
    music_tick();
    speaker_music_tick();
    if (ds_timer_chain_count.get() >= GAME_TIMER_CHAIN) {
        ds_timer_chain_count.set(0);
        run_int8_handler(cs_saved_int08.get());
    }
}

void timer_install() {
    // Port: the game saved whatever INT 08h held, so a second install without a restore saved
    // its own routine and chained to itself for ever, and the BIOS tick stopped. The vector saved
    // by the first install is kept instead.
    if (ivt_get(ivt_int08) != cs_menu_timer_isr.far()) cs_saved_int08.set(ivt_get(ivt_int08));
    ivt_set(ivt_int08, cs_menu_timer_isr.far());
    host_set_timer(GAME_TIMER_DIVISOR, timer_interrupt);
}

void timer_restore() {
    host_set_timer(0, timer_interrupt);
    ivt_set(ivt_int08, cs_saved_int08.get());
    speaker_music_reset();
}

void bios_wait_ticks(int16_t n) {
    const uint32_t start = bios_ticks();
    if (n <= 0) return;
    while (static_cast<int16_t>(static_cast<uint16_t>(bios_ticks() - start)) < n) host_pump();
}

}  // namespace kn
