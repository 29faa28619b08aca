// The music file: its length word and the stream the player reads on every timer tick.
#include "music_machine.h"

namespace {

void setup() {
    // data() and size() come from two separate temporaries, both alive until the call returns, so
    // each call must build a bank of the same length.
    fuzz::put_file("KN.BNK", kit::timbre_bank_file().data(), kit::timbre_bank_file().size());
    fuzz::music_machine();
}

void run(const uint8_t* data, size_t size) {
    // Emulated memory goes back first, so no player state from the previous input carries over.
    // The file name must stay the one music_machine plants.
    fuzz::restore_memory();
    fuzz::put_file("TITLE.MUS", data, size);
    fuzz::play_title_music();
}

std::vector<fuzz::Seed> seeds() {
    using kit::MusicStream;
    std::vector<fuzz::Seed> out;
    out.push_back({"notes", MusicStream().program(0, 1, 1).note_on(0, 60, 64, 2).note_off(0, 3).end().file()});
    out.push_back({"loop", MusicStream().loop_mark(1).program(1, 5, 0).note_on(1, 40, 90, 30)
                               .running({42, 80}, 200).note_off(1, 0).end().file()});
    out.push_back({"no-end", MusicStream().note_on(2, 70, 64, 1).running({71, 64}, 1).file()});
    fuzz::Bytes claims_more = MusicStream().note_on(0, 60, 64, 2).end().file();
    // Both bytes of the length word become 0xFF, claiming 65535 bytes, more than the short stream
    // behind it.
    claims_more[0] = 0xFF;
    claims_more[1] = 0xFF;
    out.push_back({"claims-more", claims_more});
    out.push_back({"empty", {}});
    return out;
}

}  // namespace

KN_FUZZ_TARGET(setup, run, seeds);
