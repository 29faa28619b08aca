// KESTRUN.CFG: the configuration the start reads (video mode, joystick, no third page), on every
// card.
#include "harness.h"
#include "game/shell.h"
#include "kit/gfx.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "machine/video.h"

namespace {

constexpr kn::Machine MACHINES[] = {kn::Machine::vga, kn::Machine::ega, kn::Machine::cga,
                                     kn::Machine::tandy, kn::Machine::hercules};

void setup() {
    kit::shell_machine(kn::Machine::vga, fuzz::work_dir());
    fuzz::snapshot_memory();
}

// The card of the load under way.
kn::Machine g_machine = kn::Machine::vga;

void load_on_card(const uint8_t*, size_t) {
    fuzz::restore_memory();
    kit::fresh_gfx(g_machine);
    kn::config_load();
}

// The same file on each card in turn; a load that ends the program ends only its own turn.
void run(const uint8_t* data, size_t size) {
    fuzz::put_file("KESTRUN.CFG", data, size);
    for (const kn::Machine m : MACHINES) {
        g_machine = m;
        fuzz::run_guarded(load_on_card, data, size);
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
