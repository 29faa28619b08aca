// KESTRUN.CFG: the configuration the start reads (video mode, joystick, no third page), on every
// card.
#include "harness.h"
#include "game/shell.h"
#include "kit/gfx.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "machine/video.h"

namespace {

constexpr kn::Machine kMachines[] = {kn::Machine::vga, kn::Machine::ega, kn::Machine::cga,
                                     kn::Machine::tandy, kn::Machine::hercules};

void setup() {
    kit::shell_machine(kn::Machine::vga, fuzz::work_dir());
    fuzz::snapshot_memory();
}

void load_on(const kn::Machine& machine) {
    fuzz::restore_memory();
    kit::fresh_gfx(machine);
    kn::config_load();
}

void run(const uint8_t* data, size_t size) {
    fuzz::put_file("KESTRUN.CFG", data, size);
    for (const kn::Machine& m : kMachines) {
        fuzz::run_guarded([](const uint8_t* d, size_t) { load_on(*reinterpret_cast<const kn::Machine*>(d)); },
                          reinterpret_cast<const uint8_t*>(&m), 0);
    }
}

std::vector<fuzz::Seed> seeds() {
    return {{"vga", {19, 0, 0, 0, 0, 0}}, {"cga-joystick", {4, 0, 1, 0, 0, 0}},
            {"ega-two-pages", {13, 0, 0, 0, 1, 0}}, {"tandy", {9, 0, 0, 0, 0, 0}},
            {"hercules", {12, 0, 0, 0, 0, 0}}, {"short", {19}}, {"unknown-mode", {77, 0, 0, 0, 0, 0}},
            {"empty", {}}};
}

}  // namespace

KN_FUZZ_TARGET(setup, run, seeds);
