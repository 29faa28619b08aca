// The timbre-bank file of the AdLib: its program map and timbres, read by the sound detection
// and taken by every program change of the title music.
#include "music_machine.h"

namespace {

kit::MusicStream every_program() {
    kit::MusicStream s;
    for (int p = 0; p < 128; ++p) {
        const auto voice = static_cast<uint8_t>(p % 9);
        s.program(voice, static_cast<uint8_t>(p), 0).note_on(voice, static_cast<uint8_t>(24 + p % 72), 80, 1);
    }
    return s.end();
}

void setup() {
    const fuzz::Bytes music = every_program().file();
    fuzz::put_file("TITLE.MUS", music.data(), music.size());
    fuzz::music_machine();
}

void run(const uint8_t* data, size_t size) {
    fuzz::restore_memory();
    fuzz::put_file("KN.BNK", data, size);
    fuzz::play_title_music();
}

std::vector<fuzz::Seed> seeds() {
    const fuzz::Bytes bank = kit::timbre_bank_file();
    fuzz::Bytes map_only(bank.begin(), bank.begin() + 128);
    fuzz::Bytes far_map = bank;
    for (size_t p = 0; p < 128; ++p) far_map[p] = static_cast<uint8_t>(0xF0 + p % 16);
    return {{"bank", bank}, {"map-only", map_only}, {"far-map", far_map}, {"empty", {}}};
}

}  // namespace

KN_FUZZ_TARGET(setup, run, seeds);
