// KNROSTER.DAT: the roster the career's start reads from the game folder. The roster in memory
// is either left as it was or becomes the file's bytes, and the read never changes the file.
#include "game/roster.h"
#include "harness.h"
#include "ini_check.h"
#include "kit/career.h"
#include "kit/kit.h"
#include "machine/addresses.h"

namespace {

void setup() {
    kit::career_machine(kn::Machine::vga, 19, fuzz::work_dir());
    fuzz::snapshot_memory();
}

fuzz::Bytes roster_in_memory() { return kit::read_ds(kn::ds_roster.off, kit::ROSTER_BYTES); }

void load(const uint8_t* data, size_t size) {
    fuzz::restore_memory();
    const fuzz::Bytes before = roster_in_memory();
    kn::roster_load();
    const fuzz::Bytes after = roster_in_memory();
    if (after != before && after != fuzz::Bytes(data, data + size)) fuzz::fail("the roster took bytes the file does not hold");
}

void run(const uint8_t* data, size_t size) {
    fuzz::read_leaves_file(fuzz::work_dir() / "KNROSTER.DAT", data, size,
                           [&](const std::filesystem::path&) { fuzz::run_guarded(load, data, size); });
}

std::vector<fuzz::Seed> seeds() {
    kit::RosterRecord a{"ADAMS", 4, 0x0005, 0x0012, {}};
    a.counters[0] = 0x0123;
    const kit::RosterRecord b{"BAKER 2", 12, 0, 0x0001, {}};
    const fuzz::Bytes valid = kit::roster_file({a, b}, -1, kn::ROSTER_CHECK_CONSTANT);
    fuzz::Bytes longer = valid;
    longer.push_back(0);
    return {{"valid", valid},
            {"other-constant", kit::roster_file({a, b}, -1, kn::ROSTER_CHECK_CONSTANT ^ 0x3C)},
            {"empty-roster", kit::roster_file({}, 0, kn::ROSTER_CHECK_CONSTANT)},
            {"count-14", kit::roster_file({a, b}, 14, kn::ROSTER_CHECK_CONSTANT)},
            {"short", fuzz::Bytes(valid.begin(), valid.end() - 1)},
            {"long", longer},
            {"empty", {}}};
}

}  // namespace

KN_FUZZ_TARGET(setup, run, seeds);
