// The game program's start-up: the command line, the diagnostic modes and the start-up order that
// ends in the hand-over to the translated game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/settings.h"

namespace kn {

// The mode flags of the command line.
struct StartFlags {
    bool launcher = false;     // "--launcher"
    bool no_launcher = false;  // "--no-launcher"
    bool check = false;        // "--check": load KN.EXE, print its summary, end
    bool host_test = false;    // "--host-test": the host timer self-test
    bool sound_given = false;  // "--sound" set the music device (else it is the settings file's)
};

// The start-up in its order; returns the exit code when the program ends before the game (the
// game itself never returns).
int run_program(int argc, char** argv);

// Lays the command line over `s`, each option over the file and the options before it. Returns
// -1 when the start-up goes on, else the exit code after "--version" (0), "--help" (0) or a bad
// argument (2, with the usage text on standard error).
int parse_command_line(int argc, char** argv, Settings& s, StartFlags& flags);
// True when argument i is `option` and argument i + 1 exists and is `value`; i then moves past
// the value.
bool option_is(int argc, char** argv, int& i, const char* option, const char* value);
// Writes the usage text for the program name to standard error.
void print_usage(const char* program);

// The game file `name` of `folder` as find_game_file finds it (any letter case where the folder
// is listed, the usual ones where it may only be searched), else folder / name.
std::filesystem::path game_file_path(const std::filesystem::path& folder, const std::string& name);
// A start-up failure: the message on standard error, and when the launcher had opened the window
// also in an error box, after which the host is shut down.
void report_start_error(bool host_up, const std::string& message);

// One self-test measurement: counts timer interrupts at `divisor` (0 is 65,536) while pumping the
// host for `seconds`, prints the result line and tells whether the count was as expected.
bool host_test_timer(const char* name, uint16_t divisor, double seconds);
// The self-test's timer handler: counts one interrupt.
void host_test_tick();

}  // namespace kn
