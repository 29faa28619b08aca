// kestrun.ini: the settings file read at every start from the preferences folder.
#include "harness.h"
#include "host/settings.h"
#include "ini_check.h"

namespace {

void run(const uint8_t* data, size_t size) {
    // The lambda ignores its path because settings_load finds the file itself, so the input has to
    // be written at settings_path(). A false return counts as a failure for any content, even an
    // empty file.
    fuzz::read_leaves_file(kn::settings_path(), data, size, [](const std::filesystem::path&) {
        kn::Settings s;
        if (!kn::settings_load(s)) fuzz::fail("the settings file did not open");
    });
}

std::vector<fuzz::Seed> seeds() {
    kn::Settings other;
    other.game_dir = "/games/kestrun";
    other.launcher = false;
    other.window_scale = 8;
    other.aspect = kn::Aspect::Square;
    other.filter = kn::Filter::Crt;
    other.widescreen = kn::Wide::World;
    other.sound = kn::Sound::Speaker;
    other.effects = kn::Effects::Speaker;
    other.video = kn::Video::Hercules;
    other.fps = 0;
    const std::string text = kn::settings_text(kn::Settings{});
    // The cut seed may stop in the middle of a line. The odd seed mixes a number below the 32-bit
    // minimum, trailing junk, an empty key, a section header and a key without a value.
    return {{"defaults", fuzz::text_bytes(text)},
            {"other", fuzz::text_bytes(kn::settings_text(other))},
            {"cut", fuzz::text_bytes(text.substr(0, text.size() / 2))},
            {"odd", fuzz::text_bytes("fps = -99999999999\nwindow_scale=\t9x\r\nvideo = VGA\n= 1\n[x]\nfullscreen\n"
                                     "game_dir =\ndebris = On  ; yes\n")},
            {"empty", {}}};
}

}  // namespace

KN_FUZZ_TARGET(nullptr, run, seeds);
