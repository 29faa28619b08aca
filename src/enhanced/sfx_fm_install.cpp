// The FM effects' install: the bank from sfx.ini in the per-user preferences folder, the default
// bank of the source tree that the effect editor starts from, and the runner's hooks.
#include "enhanced/sfx_fm_install.h"

#include <SDL3/SDL.h>

#include <filesystem>
#include <string>

#include "host/host.h"
#include "host/prefs.h"
#include "sound/sfx_fm.h"

namespace kn {

namespace {

// The text before the last separator (the empty component after a trailing separator counts).
std::string drop_component(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool is_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string sfx_bank_path() { return prefs_dir() + "sfx.ini"; }

std::string sfx_source_bank_path(const char* base) {
    if (!base) return std::string();
    const std::string root = drop_component(drop_component(base));
    if (root.empty()) return std::string();
    // The source tree is the folder with the default bank itself and the build's CMakeLists.txt.
    // Port: the tree was known by the sound effects' header in src/enhanced beside the project
    // file; a header says nothing of the bank and its name can change, so the bank itself is
    // looked for.
    const std::string bank = root + "/data/sfx.ini";
    if (!is_file(bank) || !is_file(root + "/CMakeLists.txt")) return std::string();
    return bank;
}

std::string sfx_source_bank_path() { return sfx_source_bank_path(SDL_GetBasePath()); }

void sfx_adlib_install() {
    sfx_adlib_installed = true;
    SfxBank bank;
    sfx_bank_load(sfx_bank_path(), bank);
    sfx_synth.bank = bank;
    sfx_synth.reset();
    host_set_sfx_gain(8);
    host_set_speaker_filter(sfx_adlib_speaker_filter);
    host_set_tick_observer(sfx_adlib_on_tick);
    host_add_sfx_play_observer(sfx_adlib_on_play);
    host_add_target_destroyed_observer(sfx_adlib_on_target_destroyed);
    host_add_object_hit_observer(sfx_adlib_on_object_hit);
    host_add_shell_fired_observer(sfx_adlib_on_shell_fired);
    host_add_shot_landed_observer(sfx_adlib_on_shot_landed);
}

}  // namespace kn
