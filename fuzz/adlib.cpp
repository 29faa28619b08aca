// ADLIB.COM: the file check and load, then the resident install the program runs on a driver it
// accepted.
#include "harness.h"
#include "kit/adlib_driver.h"
#include "kit/kit.h"
#include "sound/adlib.h"

namespace {

// The snapshot comes last so that every restore in run brings back the loaded program with the
// signature already planted.
void setup() {
    kit::load_synthetic();
    kit::plant_adlib_signature();
    fuzz::snapshot_memory();
}

void run(const uint8_t* data, size_t size) {
    fuzz::restore_memory();
    const auto path = fuzz::put_file("ADLIB.COM", data, size);
    std::string error;
    if (!kn::adlib_load(path.string(), error)) {
        // A refused file must leave its reason in error; a refusal with an empty string counts as
        // a failure.
        if (error.empty()) fuzz::fail("a refusal without its message");
        return;
    }
    kn::adlib_install();
}

std::vector<fuzz::Seed> seeds() {
    const fuzz::Bytes driver = kit::adlib_driver_image();
    fuzz::Bytes cut(driver.begin(), driver.begin() + static_cast<std::ptrdiff_t>(driver.size() / 2));
    fuzz::Bytes longer = driver;
    longer.push_back(0);
    fuzz::Bytes unsigned_driver = driver;
    // XOR with 0xFF changes the byte whatever it held, so this seed keeps the driver's length and
    // differs in one byte only.
    unsigned_driver[0x1D9] ^= 0xFF;
    return {{"driver", driver}, {"cut", cut}, {"longer", longer}, {"no-signature", unsigned_driver}};
}

}  // namespace

KN_FUZZ_TARGET(setup, run, seeds);
