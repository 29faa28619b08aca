// The machine of the music targets: the synthetic KN.EXE with the fake AdLib driver installed,
// the title music's far blocks and the names of the music and timbre-bank files.
#pragma once

#include "harness.h"
#include "game/shell.h"
#include "kit/adlib_driver.h"
#include "kit/kit.h"
#include "kit/music.h"
#include "machine/addresses.h"
#include "machine/interrupts.h"
#include "sound/music.h"

namespace fuzz {

// About 16 seconds of music at the timer's 18.2 ticks a second.
inline constexpr int MUSIC_TICKS = 300;

inline void music_machine() {
    kit::install_adlib();
    kit::plant_ds_string(kn::ds_timbre_bank_name.off, "KN.BNK");
    kit::plant_ds_string(kn::ds_music_file_fm.off, "TITLE.MUS");
    kn::ds_far_block_F5BE.set(kn::FarPtr(0x5000, 0x0010));
    kn::ds_far_block_F5D4.set(kn::FarPtr(0x6000, 0));
    kn::ds_tile_block.set(kn::FarPtr(0x6800, 0));
    kn::ds_sound_off.set(0);
    kn::ds_music_on.set(0);
    snapshot_memory();
}

// The title music as the program starts it, played for a while, then stopped.
inline void play_title_music() {
    kn::music_start();
    for (int t = 0; t < MUSIC_TICKS; ++t) kn::music_tick();
    kn::music_stop();
}

}  // namespace fuzz
