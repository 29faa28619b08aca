// quicksave.sav: the resume before the title (the whole file read and checked, the question
// answered, the machine put back) on a fresh machine. A read never changes the file on disk.
#include <cstdlib>

#include "enhanced/quicksave.h"
#include "harness.h"
#include "host/host.h"
#include "ini_check.h"
#include "kit/kit.h"
#include "kit/quicksave.h"
#include "kit/virtual_clock.h"
#include "machine/addresses.h"

namespace {

std::filesystem::path save_path() { return fuzz::work_dir() / "quicksave.sav"; }

// The question is answered yes at the host's first sleep.
void answer(uint64_t) {
    std::string text;
    if (kn::host_paused() && kn::quicksave_prompt(text)) kn::quicksave_answer(true);
}

// A VGA machine with the synthetic KN.EXE loaded (and in the game folder for the hash).
void fresh_machine() {
    kit::load_synthetic();
    kn::ds_video_mode.set(19);
    kn::host_reset_audio();
}

void setup() {
    kit::write_file(fuzz::work_dir() / "KN.EXE", kit::plain_mz(kit::synthetic_exe()));
    ::setenv("KN_QUICKSAVE", save_path().c_str(), 1);
    fresh_machine();
    static kit::VirtualClock clock;
    clock.on_sleep(answer);
    fuzz::snapshot_memory();
}

void resume(const uint8_t*, size_t) {
    fuzz::restore_memory();
    kn::host_reset_audio();
    kn::host_set_paused(false);
    kn::quicksave_reset();
    uint16_t key = 0;
    kn::quicksave_on_resume(&key);
}

void run(const uint8_t* data, size_t size) {
    fuzz::read_leaves_file(save_path(), data, size,
                           [&](const std::filesystem::path&) { fuzz::run_guarded(resume, data, size); });
}

std::vector<fuzz::Seed> seeds() {
    fresh_machine();
    kit::QuicksaveFields f;
    f.exe_hash = kit::fnv1a(kit::plain_mz(kit::synthetic_exe()));
    f.key = 0x4321;
    f.theatre = 1;
    f.mission = 4;
    f.hours = 0x21;
    const kit::Bytes career = kit::quicksave_file(f);
    f.kind = 1;
    f.practice = 2;
    f.saves_left = 0;
    const kit::Bytes practice = kit::quicksave_file(f);
    kit::Bytes other_exe = career;
    other_exe[kit::QS_EXE_HASH] ^= 1;
    kit::Bytes adlib = career;
    adlib[kit::QS_ADLIB_MUSIC] = 1;
    kit::Bytes bad_state = career;
    for (size_t i = kit::qs_state_at(); i < kit::qs_state_at() + 64; ++i) bad_state[i] = 0xFF;
    return {{"career", career},
            {"practice", practice},
            {"other-exe", other_exe},
            {"adlib", adlib},
            {"bad-state", bad_state},
            {"cut", kit::Bytes(career.begin(), career.begin() + 2000)},
            {"header", kit::Bytes(career.begin(), career.begin() + kit::QS_HEADER_BYTES)},
            {"empty", {}}};
}

}  // namespace

KN_FUZZ_TARGET(setup, run, seeds);
