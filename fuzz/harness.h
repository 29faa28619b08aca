// The fuzz harness shared by every target: the input as a file on disk, a fresh emulated machine
// from a snapshot, the program's exits turned back into the end of one run, and the seeds.
//
// A target is one file: a setup run once, the run of one input and its seed corpus, tied together
// by KN_FUZZ_TARGET. Started with "--write-seeds=DIR" a target writes its seeds into DIR and ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// One seed: a file name inside the corpus and its bytes.
struct Seed {
    std::string name;
    Bytes bytes;
};

// The folder of this process that stands for the game folder and the preferences folder; made
// at start, removed at exit.
const std::filesystem::path& work_dir();
// Writes the input as `name` in the work folder (replacing any earlier one); its path.
std::filesystem::path put_file(const std::string& name, const uint8_t* data, size_t size);
// The file's bytes, empty when it cannot be read.
Bytes file_bytes(const std::filesystem::path& path);
// Whether the file holds exactly these bytes (false when it cannot be read).
bool file_holds(const std::filesystem::path& path, const uint8_t* data, size_t size);

// Runs `body` as the program would, an exit of the program (the game's fatal errors end there)
// ending the run instead of the process. The exit code, or -1 when the body returned.
int run_guarded(void (*body)(const uint8_t*, size_t), const uint8_t* data, size_t size);

// The whole emulated memory kept after the setup and put back before each run.
void snapshot_memory();
void restore_memory();

// Ends the process with a message when a check of a run fails (reported by the fuzzer as a crash).
[[noreturn]] void fail(const char* what);

// The pieces of a target, registered by KN_FUZZ_TARGET.
struct Target {
    void (*setup)();
    void (*run)(const uint8_t*, size_t);
    std::vector<Seed> (*seeds)();
};
int register_target(const Target& target);

}  // namespace fuzz

#define KN_FUZZ_TARGET(setup, run, seeds) \
    static const int kn_fuzz_registered_ = ::fuzz::register_target({setup, run, seeds})
