// sfx.ini: the bank of the FM sound effects, read over the built-in bank.
#include "harness.h"
#include "ini_check.h"
#include "sound/sfx_fm.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::read_leaves_file(fuzz::work_dir() / "sfx.ini", data, size, [](const std::filesystem::path& p) {
        // Static, so one bank is constructed on the first run and passed to each later load.
        static kn::SfxBank bank;
        // The file was just written, so malformed text must still return true.
        if (!kn::sfx_bank_load(p.string(), bank)) fuzz::fail("the effect bank did not open");
    });
}

std::vector<fuzz::Seed> seeds() {
    const std::string text = kn::sfx_builtin_text();
    // The odd seed has section numbers 99 and -1, an unclosed bracket and a time too large for 32
    // bits.
    return {{"builtin", fuzz::text_bytes(text)},
            {"cut", fuzz::text_bytes(text.substr(0, text.size() / 3))},
            {"odd", fuzz::text_bytes("[12]\nbend = 0:1200 5:-1200 99999999999:3 x\nmodulator = 1 2 3\n"
                                     "[99]\nnotes = 13\n[-1]\nvolume = -5\n[3\noutput = loud\n")},
            {"empty", {}}};
}

}  // namespace

KN_FUZZ_TARGET(nullptr, run, seeds);
