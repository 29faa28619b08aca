// The game program's start-up: settings and command line, the KN.EXE check, the host timer
// self-test, the launcher, loading the game and the driver, and the hand-over to the game.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/icon.h"
#include "app/launcher.h"
#include "enhanced/enhanced.h"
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

// The standard text-to-integer reading, saturated at the ends of the long range.
long read_integer(const char* text) { return std::strtol(text, nullptr, 10); }

bool is(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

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

int parse_command_line(int argc, char** argv, Settings& s, StartFlags& flags) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "kestrun";
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (is(a, "--game-dir") && has_value) {
            s.game_dir = argv[++i];
        } else if (is(a, "--scale") && has_value) {
            // Port: capped at 8 like the settings file; a larger window fits no display.
            const long v = read_integer(argv[++i]);
            s.window_scale = v >= 8 ? 8 : v < 2 ? 1 : static_cast<int32_t>(v);
        } else if (is(a, "--fullscreen")) {
            s.fullscreen = true;
        } else if (is(a, "--window")) {
            s.fullscreen = false;
        } else if (is(a, "--fps") && has_value) {
            // Port: clamped to 0..1000 like the settings file, so no value overflows the frame
            // period; any value below 1 still means no cap.
            const long v = read_integer(argv[++i]);
            s.fps = v >= 1000 ? 1000 : v <= 0 ? 0 : static_cast<int32_t>(v);
        } else if (option_is(argc, argv, i, "--sound", "adlib")) {
            s.sound = Sound::Adlib;
        } else if (option_is(argc, argv, i, "--sound", "speaker")) {
            s.sound = Sound::Speaker;
        } else if (option_is(argc, argv, i, "--effects", "speaker")) {
            s.effects = Effects::Speaker;
        } else if (option_is(argc, argv, i, "--effects", "adlib")) {
            s.effects = Effects::Adlib;
        } else if (is(a, "--original")) {
            s.hires_view = s.smooth_motion = s.far_view = s.debris = s.hills_stop_bullets = false;
            s.widescreen = Wide::Off;
        } else if (is(a, "--enhanced")) {
            s.hires_view = s.smooth_motion = s.far_view = s.debris = true;
            s.widescreen = Wide::Cockpit;
        } else if (option_is(argc, argv, i, "--view", "original")) {
            s.hires_view = false;
        } else if (option_is(argc, argv, i, "--view", "hires")) {
            s.hires_view = true;
        } else if (option_is(argc, argv, i, "--motion", "original")) {
            s.smooth_motion = false;
        } else if (option_is(argc, argv, i, "--motion", "smooth")) {
            s.smooth_motion = true;
        } else if (option_is(argc, argv, i, "--video", "vga")) {
            s.video = Video::Vga;
        } else if (option_is(argc, argv, i, "--video", "ega")) {
            s.video = Video::Ega;
        } else if (option_is(argc, argv, i, "--video", "tandy")) {
            s.video = Video::Tandy;
        } else if (option_is(argc, argv, i, "--video", "cga")) {
            s.video = Video::Cga;
        } else if (option_is(argc, argv, i, "--video", "hercules")) {
            s.video = Video::Hercules;
        } else if (option_is(argc, argv, i, "--draw-distance", "original")) {
            s.far_view = false;
        } else if (option_is(argc, argv, i, "--draw-distance", "extended")) {
            s.far_view = true;
        } else if (option_is(argc, argv, i, "--debris", "on")) {
            s.debris = true;
        } else if (option_is(argc, argv, i, "--debris", "off")) {
            s.debris = false;
        } else if (option_is(argc, argv, i, "--hills-stop-bullets", "on")) {
            s.hills_stop_bullets = true;
        } else if (option_is(argc, argv, i, "--hills-stop-bullets", "off")) {
            s.hills_stop_bullets = false;
        } else if (option_is(argc, argv, i, "--widescreen", "off")) {
            s.widescreen = Wide::Off;
        } else if (option_is(argc, argv, i, "--widescreen", "world")) {
            s.widescreen = Wide::World;
        } else if (option_is(argc, argv, i, "--widescreen", "cockpit") ||
                   option_is(argc, argv, i, "--widescreen", "on")) {
            s.widescreen = Wide::Cockpit;
        } else if (option_is(argc, argv, i, "--aspect", "4:3")) {
            s.aspect = Aspect::FourThree;
        } else if (option_is(argc, argv, i, "--aspect", "square")) {
            s.aspect = Aspect::Square;
        } else if (option_is(argc, argv, i, "--filter", "sharp")) {
            s.filter = Filter::Sharp;
        } else if (option_is(argc, argv, i, "--filter", "nearest")) {
            s.filter = Filter::Nearest;
        } else if (option_is(argc, argv, i, "--filter", "smooth")) {
            s.filter = Filter::Smooth;
        } else if (option_is(argc, argv, i, "--filter", "crt")) {
            s.filter = Filter::Crt;
        } else if (is(a, "--launcher")) {
            flags.launcher = true;
        } else if (is(a, "--no-launcher")) {
            flags.no_launcher = true;
        } else if (is(a, "--check")) {
            flags.check = true;
        } else if (is(a, "--host-test")) {
            flags.host_test = true;
        } else if (is(a, "--version")) {
            std::printf("Kestrun port %s\n", KN_VERSION);
            return 0;
        } else if (is(a, "--help") || is(a, "-h")) {
            print_usage(program);
            return 0;
        } else {
            print_usage(program);
            return 2;
        }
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
    double t = 0.0;
    do {
        host_pump();
        t = static_cast<double>(host_now_ns() - start) / 1e9;
    } while (t < seconds);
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
        settings_save(settings);
        launcher_started_host = true;
        host_set_frame_rate(settings.fps);
    }

    const fs::path folder = game_dir_of(settings);
    const fs::path exe_path = game_file_path(folder, "KN.EXE");
    ExeInfo info;
    std::string error;
    if (!mem_load_exe(exe_path.string(), info, error)) {
        report_start_error(launcher_started_host,
                           error + "\n\nPut the original game's files in " + folder.string() +
                               " (the Game folder), or choose their folder with --game-dir or the launcher.");
        return 1;
    }
    if (flags.check) {
        std::printf("KN.EXE ok (%s): image %u bytes, %u relocations, at %04X:0000, DGROUP %04X\n",
                    info.exepack ? "EXEPACK" : "unpacked", static_cast<unsigned>(info.image_bytes),
                    static_cast<unsigned>(info.relocations), static_cast<unsigned>(LOAD_SEGMENT),
                    static_cast<unsigned>(DGROUP));
        return 0;
    }

    bool adlib_loaded = false;
    if (settings.sound != Sound::Speaker) {
        const fs::path driver = game_file_path(folder, "ADLIB.COM");
        std::error_code ec;
        if (!fs::exists(driver, ec)) {
            if (settings.sound == Sound::Adlib) {
                report_start_error(launcher_started_host,
                                   "--sound adlib: the game folder has no ADLIB.COM (the Ad Lib sound driver)");
                return 1;
            }
        } else {
            if (!adlib_load(driver.string(), error)) {
                report_start_error(launcher_started_host, error);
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
