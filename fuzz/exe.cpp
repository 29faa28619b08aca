// KN.EXE: the MZ header, the relocations, EXEPACK unpacking and the identity checks.
#include "harness.h"
#include "kit/kit.h"
#include "machine/exe_loader.h"

namespace {

void run(const uint8_t* data, size_t size) {
    const auto path = fuzz::put_file("KN.EXE", data, size);
    kn::ExeInfo info;
    std::string error;
    if (!kn::mem_load_exe(path.string(), info, error) && error.empty()) fuzz::fail("a refusal without its message");
}

std::vector<fuzz::Seed> seeds() {
    kit::SyntheticExe exe = kit::synthetic_exe();
    std::vector<fuzz::Seed> out = {{"plain", kit::plain_mz(exe)}, {"exepack", kit::exepack_mz(exe)}};
    // A few broken ones: cut short, a wrong build, a small packed module.
    fuzz::Bytes cut = kit::exepack_mz(exe);
    cut.resize(cut.size() / 2);
    out.push_back({"exepack-cut", cut});
    kit::image_put(exe, 0x0100, {'X'});
    out.push_back({"other-build", kit::plain_mz(exe)});
    uint16_t cs = 0;
    const fuzz::Bytes small(4096, 0x90);
    out.push_back({"exepack-small", kit::mz_wrap(kit::exepack_module(small, {{0, 2}, {0x1000, 4}}, cs), cs)});
    out.push_back({"header-only", fuzz::Bytes{'M', 'Z', 0x20, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0, 0, 0, 0, 0, 0, 0}});
    return out;
}

}  // namespace

KN_FUZZ_TARGET(nullptr, run, seeds);
