// controller.ini: the controller map read by the game and the controller-mapping tool.
#include "harness.h"
#include "host/controls.h"
#include "ini_check.h"

namespace {

// Malformed text is no excuse here: a false return from controls_load is reported as a failure
// whatever bytes the file holds.
void run(const uint8_t* data, size_t size) {
    fuzz::read_leaves_file(fuzz::work_dir() / "controller.ini", data, size, [](const std::filesystem::path& p) {
        kn::ControllerMap m;
        if (!kn::controls_load(p.string(), m)) fuzz::fail("the controller file did not open");
    });
}

std::vector<fuzz::Seed> seeds() {
    kn::ControllerMap m;
    kn::controls_defaults(m);
    const std::string text = kn::controls_text(m);
    kn::ControllerMap other = m;
    other.deadzone = 0;
    // The actions cycle through 0 to 6, so entry 6 gets 6 and entry 7 gets 0 again.
    for (size_t i = 0; i < other.action.size(); ++i) other.action[i] = static_cast<int32_t>(i % 7);
    // The cut seed ends at half the text's length, wherever in a line that falls; the deadzone in
    // the odd seed is too large for 32 bits.
    return {{"defaults", fuzz::text_bytes(text)},
            {"other", fuzz::text_bytes(kn::controls_text(other))},
            {"cut", fuzz::text_bytes(text.substr(0, text.size() / 2))},
            {"odd", fuzz::text_bytes("deadzone = 99999999999\n a = \n=x\n[controls]\r\nstart = nothing\n")},
            {"empty", {}}};
}

}  // namespace

KN_FUZZ_TARGET(nullptr, run, seeds);
