// The test kit: builders of synthetic game files and helpers shared by every test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "machine/exe_loader.h"
#include "machine/memory.h"

namespace kit {

using Bytes = std::vector<uint8_t>;

// ---- Synthetic KN.EXE.
// A load image of the expected size that passes the loader's checks: the three identity strings
// at their DS offsets, a deterministic pattern elsewhere (with long zero runs, as a real image has),
// and 1,584 relocations.
struct SyntheticExe {
    Bytes image;                                  // 172,304 bytes, before relocation
    std::vector<kn::Relocation> relocations;      // as (j * 1000h, offset) pairs
};

SyntheticExe synthetic_exe();
// Writes bytes into the image at a data-segment offset (before relocation; DS starts at image
// offset 1B730h) or at a code-segment place given as the running segment (>= 1000h).
void image_put(SyntheticExe& exe, uint16_t ds_offset, const Bytes& bytes);
void image_put_cs(SyntheticExe& exe, uint16_t seg, uint16_t off, const Bytes& bytes);
// The memory a correct load of `exe` must leave at linear 10000h (relocations applied).
Bytes relocated_image(const SyntheticExe& exe);

// An MZ file with the image as its module and a plain relocation table.
Bytes plain_mz(const SyntheticExe& exe);
// An MZ file whose module is EXEPACK-packed (fill and copy commands, safe to unpack in place).
Bytes exepack_mz(const SyntheticExe& exe);
// EXEPACK-packs a module image with these relocations; returns the module (packed data then the
// EXEPACK header, stub text and relocation table) and the initial CS that points at the header.
Bytes exepack_module(const Bytes& image, const std::vector<kn::Relocation>& relocations,
                     uint16_t& initial_cs);
// Wraps a module in an MZ header (no relocation entries).
Bytes mz_wrap(const Bytes& module, uint16_t initial_cs, const std::vector<kn::Relocation>& relocs = {});

// ---- Files and folders.
// A new empty folder in the temporary folder, named "kn-test-<run>-<pid>-<tag>-<n>" (the run:
// the test program's main process; the pid: the process that made it). The process that made it
// removes it, with what it holds, as it ends through exit or the end of main: a death-test child
// removes its own folders, never its parent's.
std::filesystem::path temp_dir(const std::string& tag);
// Called by the test program's main once the command line is read: the main process starts a
// run of its own (and tells the death-test children it starts anew through KN_TEST_RUN).
void temp_run_start(bool death_test_child);
// Removes the temporary folders this process made.
void remove_own_temp_dirs();
// The run's temporary folders still there that no earlier process left before the run: those of
// processes that ended without removing them (a death-test child ended by a signal or _exit).
std::vector<std::filesystem::path> temp_dirs_left();
void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);
Bytes read_file(const std::filesystem::path& path);
// The file's bytes as text (empty when it cannot be read).
std::string read_text(const std::filesystem::path& path);
// A game folder holding KN.EXE (plain or packed) and nothing else.
std::filesystem::path game_folder(const std::string& tag, bool exepack = false);
// Loads a synthetic KN.EXE into kn::mem (fails the test when the loader refuses it).
void load_synthetic(bool exepack = false);

// ---- Planting bytes in kn::mem.
void plant_ds(uint16_t off, const Bytes& bytes);
void plant_ds_word(uint16_t off, uint16_t value);
void plant_ds_string(uint16_t off, const std::string& text);  // with its NUL
void plant_cs(uint16_t seg, uint16_t off, const Bytes& bytes);
void plant_far(kn::FarPtr p, const Bytes& bytes);
Bytes read_ds(uint16_t off, size_t count);
Bytes read_far(kn::FarPtr p, size_t count);  // offsets wrap in the segment
// A text record: column, row, characters below 80h, then the end byte (80h or more; AAh ends a list).
Bytes text_record(uint8_t column, uint8_t row, const std::string& text, uint8_t end = 0x80);

// ---- Running programs.
// The rights a child program starts with. Own: those of the test. PermissionsBind: where the
// superuser runs the tests, the program starts without the superuser's power over file
// permissions (the capabilities that override them, taken from its bounding set so that the
// program cannot get them back; those already out of it, as in a container, stay out), so that
// permission bits bind it as they bind the owner of the test's files; for any other user, as Own.
// It stays the user it was, so that the program, its libraries and its folders (its preferences
// folder included) stay within reach, where root's own home folder holds them.
enum class Rights { Own, PermissionsBind };

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};
// Runs the built kestrun with arguments and extra environment ("NAME=value"), on the host's
// virtual clock (KN_VIRTUAL_CLOCK=1; "KN_VIRTUAL_CLOCK=0" in `env` runs it on the platform's).
RunResult run_kestrun(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                      Rights rights = Rights::Own);
// The built kestrun placed in `folder` as "kestrun" (a hard link, or a copy where none can be
// made), for a run that finds its folders from where the program lies; its path.
std::filesystem::path place_kestrun(const std::filesystem::path& folder);
// As run_kestrun, for the program at `program`, started in the working folder `cwd`.
RunResult run_kestrun_at(const std::filesystem::path& program, const std::filesystem::path& cwd,
                         const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                         Rights rights = Rights::Own);

}  // namespace kit

// The process ends through kn::host_fatal with a message matching `regex` (after "fatal: ").
#define EXPECT_FATAL(statement, regex) \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode(3), "fatal: " regex)
// The process ends through kn::host_exit with `code`.
#define EXPECT_HOST_EXIT(statement, code) EXPECT_EXIT(statement, ::testing::ExitedWithCode(code), "")

namespace kit {

// prefix, the decimal number, then suffix ("S", 4, ".PIC" gives "S4.PIC"). Built by appending: a
// literal added to a temporary string sets off a false -Wrestrict in GCC 12's optimised builds.
std::string numbered(const std::string& prefix, long long n, const std::string& suffix = "");

// A death test's whole standard error, compared exactly (EXPECT_EXIT and EXPECT_DEATH take it in
// place of a regular expression).
inline ::testing::Matcher<const std::string&> stderr_is(const std::string& text) {
    return ::testing::Matcher<const std::string&>(text);
}

// A death test's standard error that begins with `text`, whatever follows.
inline ::testing::Matcher<const std::string&> stderr_starts_with(const std::string& text) {
    class StartsWith : public ::testing::MatcherInterface<const std::string&> {
    public:
        explicit StartsWith(std::string text) : text_(std::move(text)) {}
        bool MatchAndExplain(const std::string& err, ::testing::MatchResultListener*) const override {
            return err.compare(0, text_.size(), text_) == 0;
        }
        void DescribeTo(std::ostream* os) const override { *os << "starts with \"" << text_ << "\""; }

    private:
        std::string text_;
    };
    return ::testing::MakeMatcher(new StartsWith(text));
}

// A death test's standard error that holds `text` somewhere.
inline ::testing::Matcher<const std::string&> stderr_holds(const std::string& text) {
    class Holds : public ::testing::MatcherInterface<const std::string&> {
    public:
        explicit Holds(std::string text) : text_(std::move(text)) {}
        bool MatchAndExplain(const std::string& err, ::testing::MatchResultListener*) const override {
            return err.find(text_) != std::string::npos;
        }
        void DescribeTo(std::ostream* os) const override { *os << "holds \"" << text_ << "\""; }

    private:
        std::string text_;
    };
    return ::testing::MakeMatcher(new Holds(text));
}

}  // namespace kit
