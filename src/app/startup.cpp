// The game program's start-up: settings and command line, the KN.EXE check, the host timer
// self-test, the launcher, loading the game and the driver, and the hand-over to the game.
#include "app/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/icon.h"
#include "app/launcher.h"
#include "enhanced/enhanced.h"
#include "game/damage.h"
#include "game/shell.h"
#include "host/host.h"
#include "machine/dos.h"
#include "machine/exe_loader.h"
#include "machine/interrupts.h"
#include "machine/memory.h"
#include "machine/video.h"
#include "sound/adlib.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

constexpr double PIT_HZ = 1193182.0;

// The card of each video setting, and the video mode the game is told to use with it.
constexpr Machine VIDEO_MACHINE[] = {Machine::vga, Machine::ega, Machine::tandy, Machine::cga,
                                     Machine::hercules};
constexpr uint16_t VIDEO_MODE[] = {0x13, 0x0D, 0x09, 0x04, 0x0C};

uint64_t g_test_interrupts = 0;

bool is(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

// The way on from a music driver that cannot be had, wherever the music device was chosen: the
// device that needs none.
constexpr char SPEAKER_WAY_ON[] = "Music: PC speaker in the launcher, or start with --sound speaker.";

// The folders searched for the game, as the player would type them, each once: "A, B, C and D".
std::string searched_folders(const std::vector<fs::path>& candidates) {
    std::vector<std::string> names;
    for (const fs::path& candidate : candidates) {
        const std::string name = candidate.lexically_normal().string();
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::string text;
    for (size_t k = 0; k < names.size(); ++k) {
        text += k == 0 ? "" : k + 1 == names.size() ? " and " : ", ";
        text += names[k];
    }
    return text;
}

}  // namespace

void print_usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--launcher | --no-launcher] [--game-dir DIR] [--scale N] "
                 "[--fullscreen | --window] [--fps N]\n"
                 "          [--sound adlib|speaker] [--effects speaker|adlib] [--original | --enhanced]\n"
                 "          [--view original|hires]\n"
                 "          [--motion original|smooth] [--draw-distance original|extended] "
                 "[--debris on|off]\n"
                 "          [--widescreen off|world|cockpit] [--aspect 4:3|square] "
                 "[--video vga|ega|tandy|cga|hercules]\n"
                 "          [--filter sharp|nearest|smooth|crt] [--check] [--host-test] [--version]\n",
                 program);
}

bool option_is(int argc, char** argv, int& i, const char* option, const char* value) {
    if (i + 1 >= argc || !is(argv[i], option) || !is(argv[i + 1], value)) return false;
    ++i;
    return true;
}

namespace {

// An option and the word after it, and what the pair sets.
struct ValueOption {
    const char* option;
    const char* value;
    void (*apply)(Settings& s);
};

constexpr ValueOption VALUE_OPTIONS[] = {
    {"--sound", "adlib", [](Settings& s) { s.sound = Sound::Adlib; }},
    {"--sound", "speaker", [](Settings& s) { s.sound = Sound::Speaker; }},
    {"--effects", "speaker", [](Settings& s) { s.effects = Effects::Speaker; }},
    {"--effects", "adlib", [](Settings& s) { s.effects = Effects::Adlib; }},
    {"--view", "original", [](Settings& s) { s.hires_view = false; }},
    {"--view", "hires", [](Settings& s) { s.hires_view = true; }},
    {"--motion", "original", [](Settings& s) { s.smooth_motion = false; }},
    {"--motion", "smooth", [](Settings& s) { s.smooth_motion = true; }},
    {"--video", "vga", [](Settings& s) { s.video = Video::Vga; }},
    {"--video", "ega", [](Settings& s) { s.video = Video::Ega; }},
    {"--video", "tandy", [](Settings& s) { s.video = Video::Tandy; }},
    {"--video", "cga", [](Settings& s) { s.video = Video::Cga; }},
    {"--video", "hercules", [](Settings& s) { s.video = Video::Hercules; }},
    {"--draw-distance", "original", [](Settings& s) { s.far_view = false; }},
    {"--draw-distance", "extended", [](Settings& s) { s.far_view = true; }},
    {"--debris", "on", [](Settings& s) { s.debris = true; }},
    {"--debris", "off", [](Settings& s) { s.debris = false; }},
    {"--hills-stop-bullets", "on", [](Settings& s) { s.hills_stop_bullets = true; }},
    {"--hills-stop-bullets", "off", [](Settings& s) { s.hills_stop_bullets = false; }},
    {"--widescreen", "off", [](Settings& s) { s.widescreen = Wide::Off; }},
    {"--widescreen", "world", [](Settings& s) { s.widescreen = Wide::World; }},
    {"--widescreen", "cockpit", [](Settings& s) { s.widescreen = Wide::Cockpit; }},
    {"--widescreen", "on", [](Settings& s) { s.widescreen = Wide::Cockpit; }},
    {"--aspect", "4:3", [](Settings& s) { s.aspect = Aspect::FourThree; }},
    {"--aspect", "square", [](Settings& s) { s.aspect = Aspect::Square; }},
    {"--filter", "sharp", [](Settings& s) { s.filter = Filter::Sharp; }},
    {"--filter", "nearest", [](Settings& s) { s.filter = Filter::Nearest; }},
    {"--filter", "smooth", [](Settings& s) { s.filter = Filter::Smooth; }},
    {"--filter", "crt", [](Settings& s) { s.filter = Filter::Crt; }},
};

// An option standing alone, and what it sets.
struct FlagOption {
    const char* option;
    void (*apply)(Settings& s, StartFlags& flags);
};

constexpr FlagOption FLAG_OPTIONS[] = {
    {"--fullscreen", [](Settings& s, StartFlags&) { s.fullscreen = true; }},
    {"--window", [](Settings& s, StartFlags&) { s.fullscreen = false; }},
    {"--original",
     [](Settings& s, StartFlags&) {
         s.hires_view = s.smooth_motion = s.far_view = s.debris = s.hills_stop_bullets = false;
         s.widescreen = Wide::Off;
     }},
    {"--enhanced",
     [](Settings& s, StartFlags&) {
         s.hires_view = s.smooth_motion = s.far_view = s.debris = true;
         s.widescreen = Wide::Cockpit;
     }},
    {"--launcher", [](Settings&, StartFlags& f) { f.launcher = true; }},
    {"--no-launcher", [](Settings&, StartFlags& f) { f.no_launcher = true; }},
    {"--check", [](Settings&, StartFlags& f) { f.check = true; }},
    {"--host-test", [](Settings&, StartFlags& f) { f.host_test = true; }},
};

// Takes argument i (and its value) when it is one of the settings' options.
bool take_option(int argc, char** argv, int& i, Settings& s, StartFlags& flags) {
    const char* a = argv[i];
    const bool has_value = i + 1 < argc;
    if (is(a, "--game-dir") && has_value) {
        s.game_dir = argv[++i];
        return true;
    }
    // Port: the scale is capped at 8 and the frame cap clamped to 0..1000 as in the settings
    // file, so that no value overflows the window or the frame period; an fps below 1 still
    // means no cap.
    if (is(a, "--scale") && has_value) {
        s.window_scale = settings_integer(argv[++i], WINDOW_SCALE_MIN, WINDOW_SCALE_MAX);
        return true;
    }
    if (is(a, "--fps") && has_value) {
        s.fps = settings_integer(argv[++i], FPS_MIN, FPS_MAX);
        return true;
    }
    for (const FlagOption& o : FLAG_OPTIONS) {
        if (!is(a, o.option)) continue;
        o.apply(s, flags);
        return true;
    }
    for (const ValueOption& o : VALUE_OPTIONS) {
        if (!option_is(argc, argv, i, o.option, o.value)) continue;
        o.apply(s);
        if (is(o.option, "--sound")) flags.sound_given = true;
        return true;
    }
    return false;
}

// The line that names a bad argument i: an option without its value, a value the option does
// not take, or an argument that is no option.
std::string bad_argument(int argc, char** argv, int i) {
    const std::string a = argv[i];
    std::vector<std::string> values;
    for (const ValueOption& o : VALUE_OPTIONS) {
        if (a == o.option) values.emplace_back(o.value);
    }
    const bool takes_any = a == "--game-dir" || a == "--scale" || a == "--fps";
    if (values.empty() && !takes_any) return "unknown argument \"" + a + "\"";
    if (i + 1 >= argc) return a + " needs a value";
    std::string list;
    for (size_t k = 0; k < values.size(); ++k) {
        list += k == 0 ? "" : k + 1 == values.size() ? " or " : ", ";
        list += values[k];
    }
    return a + " takes " + list + ", not \"" + argv[i + 1] + "\"";
}

}  // namespace

int parse_command_line(int argc, char** argv, Settings& s, StartFlags& flags) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "kestrun";
    for (int i = 1; i < argc; ++i) {
        if (take_option(argc, argv, i, s, flags)) continue;
        const char* a = argv[i];
        if (is(a, "--version")) {
            std::printf("Kestrun port %s\n", KN_VERSION);
            return 0;
        }
        if (is(a, "--help") || is(a, "-h")) {
            print_usage(program);
            return 0;
        }
        // Port: the usage text alone left the player to find which argument was refused; a line
        // naming it comes first.
        std::fprintf(stderr, "%s: %s\n", program, bad_argument(argc, argv, i).c_str());
        print_usage(program);
        return 2;
    }
    return -1;
}

fs::path game_file_path(const fs::path& folder, const std::string& name) {
    const fs::path found = find_game_file(folder, name);
    return found.empty() ? folder / name : found;
}

void report_start_error(bool host_up, const std::string& message) {
    if (host_up) {
        host_error_box(message.c_str());  // standard error and the box
        host_shutdown();
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
    }
}

void host_test_tick() { ++g_test_interrupts; }

bool host_test_timer(const char* name, uint16_t divisor, double seconds) {
    // Time is read from the host's own time source, the one its pump delivers the ticks by.
    g_test_interrupts = 0;
    host_set_timer(divisor, host_test_tick);
    const uint64_t start = host_now_ns();
    host_pump();
    host_pump_until(start + static_cast<uint64_t>(std::ceil(seconds * 1e9)));
    const double t = static_cast<double>(host_now_ns() - start) / 1e9;
    host_set_timer(divisor, nullptr);
    const double d = divisor == 0 ? 65536.0 : divisor;
    const double expected = t * PIT_HZ / d;
    const double tolerance = 0.02 * expected + 2.0;
    const double count = static_cast<double>(g_test_interrupts);
    const bool ok = count >= expected - tolerance && count <= expected + tolerance;
    std::printf("%-8s %5.1f Hz: %lu interrupts in %.2f s, expected %.1f  %s\n", name, PIT_HZ / d,
                static_cast<unsigned long>(g_test_interrupts), t, expected, ok ? "ok" : "WRONG");
    std::fflush(stdout);
    return ok;
}

int run_program(int argc, char** argv) {
    Settings settings;
    settings_load(settings);
    StartFlags flags;
    const int parsed = parse_command_line(argc, argv, settings, flags);
    if (parsed >= 0) return parsed;

    if (!settings.game_dir.empty()) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(settings.game_dir, ec);
        if (!ec) settings.game_dir = absolute.lexically_normal().string();
    }
    host_set_frame_rate(settings.fps);

    if (flags.host_test) {
        if (!host_init(".", settings.window_scale, false)) return 1;
        vga_init();
        bool ok = host_test_timer("menus", 0x3400, 1.0);
        ok = host_test_timer("missions", 5041, 0.5) && ok;
        ok = host_test_timer("BIOS", 0, 0.6) && ok;
        host_shutdown();
        return ok ? 0 : 1;
    }

    bool launcher_started_host = false;
    if (!flags.check && (flags.launcher || (settings.launcher && !flags.no_launcher))) {
        if (!host_init(".", settings.window_scale, settings.fullscreen)) return 1;
        icon_install();
        if (!launcher_run(settings)) {
            host_shutdown();
            return 0;
        }
        FileFailure failure;
        if (!settings_save(settings, &failure)) {
            // Port: a settings file that could not be written was passed over in silence, and
            // the player lost the settings just chosen without knowing; one line on standard
            // error now says so, naming the file that failed (the file or its temporary file)
            // and why, and the game still starts.
            std::fprintf(stderr, "kestrun: %s\n", host_failure_text(failure).c_str());
            std::fflush(stderr);
        }
        launcher_started_host = true;
        host_set_frame_rate(settings.fps);
    }

    const fs::path folder = game_dir_of(settings);
    const fs::path exe_path = game_file_path(folder, "KN.EXE");
    ExeInfo info;
    std::string error;
    // Port: the message always asked for the original game's files in the folder: also when the
    // folder was missing, was a file ("put the files in .../KN.EXE"), could not be listed or
    // held a KN.EXE that could not be read, and a folder that could not be listed was reported
    // as an unreadable KN.EXE in it. The files are asked for only when they are missing; what is
    // wrong with the folder itself, or the loader's reason for a KN.EXE that is there, is said,
    // with the way out that fits.
    std::string way_out = "\n\nPut the original game's files in " + folder.string() +
                          " (the Game folder), or choose their folder with --game-dir or the launcher.";
    int folder_error = 0;
    // A folder that cannot be listed is the game's all the same when KN.EXE is reached by its
    // name (a folder that may be searched but not listed): the loader then reads it.
    std::error_code exe_ec;
    const bool exe_reached = fs::exists(fs::symlink_status(exe_path, exe_ec));
    switch (exe_reached ? FolderKind::Folder : folder_kind(folder, &folder_error)) {
    case FolderKind::Missing:
        if (settings.game_dir.empty()) {
            // Port: the search's own first folder was named as the one that does not exist; no
            // folder of the search exists, so each is named, and the first is the one to make.
            error = "no game folder was found: searched " + searched_folders(game_dir_candidates());
            way_out = "\n\nMake the folder " + folder.string() +
                      " and put the original game's files in it, or choose their folder with --game-dir or "
                      "the launcher.";
        } else {
            error = "the game folder " + folder.string() + " does not exist";
        }
        break;
    case FolderKind::NotAFolder:
        error = folder.string() + " is not a folder";
        way_out = "\n\nChoose the folder that holds the original game's files with --game-dir or the launcher.";
        break;
    case FolderKind::Unreadable:
        error = "the game folder " + folder.string() + " cannot be read: " + host_file_reason(folder_error, false);
        way_out = "\n\nMake it readable, or choose another folder with --game-dir or the launcher.";
        break;
    case FolderKind::Folder: break;
    }
    const bool folder_ok = error.empty();
    if (!folder_ok || !mem_load_exe(exe_path.string(), info, error)) {
        if (folder_ok && !info.read && fs::exists(exe_path, exe_ec)) way_out.clear();
        report_start_error(launcher_started_host, error + way_out);
        return 1;
    }
    if (flags.check) {
        std::printf("KN.EXE ok (%s): image %u bytes, %u relocations, at %04X:0000, DGROUP %04X\n",
                    info.exepack ? "EXEPACK" : "unpacked", static_cast<unsigned>(info.image_bytes),
                    static_cast<unsigned>(info.relocations), static_cast<unsigned>(LOAD_SEGMENT),
                    static_cast<unsigned>(DGROUP));
        if (damage_table_provisional()) std::printf("damage table: provisional\n");
        return 0;
    }

    bool adlib_loaded = false;
    if (settings.sound != Sound::Speaker) {
        const fs::path driver = game_file_path(folder, "ADLIB.COM");
        std::error_code ec;
        if (!fs::exists(driver, ec)) {
            if (settings.sound == Sound::Adlib) {
                // Port: the message named "--sound adlib" wherever the choice came from; it now
                // names the settings file's line, or the launcher's row, when the choice was made
                // there (the launcher refuses Play for AdLib without ADLIB.COM, so only a driver
                // that went away after Play comes to this), and it goes on with the way on: where
                // the driver goes, or the music device that needs none.
                const std::string choice = launcher_started_host ? "Music = AdLib in the launcher"
                                           : flags.sound_given   ? "--sound adlib"
                                                                 : "sound = adlib in " + settings_path();
                report_start_error(launcher_started_host,
                                   choice + ": the game folder has no ADLIB.COM (the Ad Lib sound driver)\n\nPut "
                                            "ADLIB.COM in " + folder.string() + ", choose " + SPEAKER_WAY_ON);
                return 1;
            }
        } else {
            if (!adlib_load(driver.string(), error)) {
                // Port: the loader's reason ended the start-up with no way on; the message now
                // names the music device that needs no driver, as the folder's messages name the
                // way to another folder.
                report_start_error(launcher_started_host, error + "\n\nChoose " + SPEAKER_WAY_ON);
                return 1;
            }
            adlib_loaded = true;
        }
    }

    const int32_t video = static_cast<int32_t>(settings.video);
    const size_t card = video >= 0 && video <= 4 ? static_cast<size_t>(video) : 0;
    card_set_machine(VIDEO_MACHINE[card]);
    card_reset();
    config_set_video_choice(VIDEO_MODE[card]);
    dos_heap_init();
    bios_init();

    const std::string folder_text = folder.string();
    if (!launcher_started_host) {
        if (!host_init(folder_text.c_str(), settings.window_scale, settings.fullscreen)) return 1;
        icon_install();
    }
    host_set_game_dir(folder_text.c_str());
    vga_init();
    enhanced_install(settings);
    host_set_kbd_handler(kbd_byte);
    host_set_focus_lost_handler(kbd_focus_lost);
    host_reset_clock();
    host_set_timer(0, timer_interrupt);
    if (adlib_loaded) adlib_install();
    game_main();
}

}  // namespace kn
