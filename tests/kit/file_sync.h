// Watching the host's flush of a written file and of its folder to the disk (the
// host_set_file_sync and host_set_folder_sync seams), a writer's check against them and against
// the files a player may have arranged, and files cut short by a full disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"

namespace kit {

// One flush to the disk: the file flushed (its path, found through the open descriptor; a file
// made without a name, as Linux's O_TMPFILE makes it, has its folder and no name of its own), what
// it held then, and what each watched path held then (none: no file there).
struct FlushSeen {
    std::filesystem::path file;
    bool named = true;
    Bytes bytes;
    std::vector<std::optional<Bytes>> watched;
    // Whether the file flushed is a temporary file of a write through `temp`: in the folder of
    // `temp`, without a name yet or named as temp_files_of finds them.
    bool aside_of(const std::filesystem::path& temp) const;
};

// One flush of a folder, after a file took its name in it: the folder as the host named it, how
// many file flushes came before it, what each watched path held then, and the names the folder
// held then.
struct FolderFlushSeen {
    std::filesystem::path folder;
    size_t after_flushes;
    std::vector<std::optional<Bytes>> watched;
    std::vector<std::string> names;
};

// Replaces the host's flush steps while it lives (one at a time) and records every flush of a file
// and of a folder, with the state of the watched paths at that moment. File flush number `fail_at`
// (counted from 1; 0 none) and every one after it fail with errno EIO, as a disk that refuses the
// flush does; with `refuse_folders` every folder flush fails.
class FlushWatch {
public:
    explicit FlushWatch(std::vector<std::filesystem::path> watched = {}, int fail_at = 0, bool refuse_folders = false);
    ~FlushWatch();
    FlushWatch(const FlushWatch&) = delete;
    FlushWatch& operator=(const FlushWatch&) = delete;
    const std::vector<FlushSeen>& seen() const;
    const std::vector<FolderFlushSeen>& folders() const;
};

// The temporary files of writes through `temp` (a base name beside the file written) in its
// folder: "<temp>.<process id>-<number>", whatever they are (files, links, folders).
std::vector<std::filesystem::path> temp_files_of(const std::filesystem::path& temp);

// A writer of one file that should write it whole through the host.
struct WholeWrite {
    std::filesystem::path target;  // the file it writes
    std::filesystem::path temp;    // the base of its temporary files' names, beside the target
    std::function<bool()> write;   // writes it; true when the writer says the file was written
    bool earlier = true;           // an earlier file stands at the target before each write
    bool reports = true;           // the writer says when it failed (false: it never says)
    // What the writer said of its last failure (its message, note or status line); null when it
    // says nothing beyond its result. The words must name what failed, as the player knows it,
    // and the host's reason: "cannot write <path>: <reason>" or "cannot write in <folder_called>
    // <folder>: <reason>", or with `said_by_name` (a note, with room for the name alone) "<file
    // name>: <reason>" or "the folder <folder name>: <reason>".
    std::function<std::string()> said = nullptr;
    bool said_by_name = false;
    // A writer that ends the program when it fails (the roster): its exit code, its words then on
    // standard error; 0 for a writer that returns.
    int exit_code = 0;
    // The earlier file's bytes, for a writer that looks at the file it replaces (empty: a short text).
    Bytes earlier_bytes = {};
    // Runs before each write's files are put in place (null: nothing).
    std::function<void()> ready = nullptr;
    // Which folder a folder that takes no new file is ("the game folder"), in the words.
    std::string folder_called = "the folder";
    // The writer's check before the work (null: none): it must fail with the write's own words
    // (or end the program as the write does) wherever the write fails before it writes, pass
    // wherever the write succeeds, and change no file either way.
    std::function<bool()> check = nullptr;
};

// Checks the writer against the host's flushes and against the files a player may have arranged.
// Flushes: the new file is flushed to the disk as a temporary file while the target still holds
// the earlier file (or nothing), then takes the name, and then the target's folder is flushed
// with the new file in it and no temporary file left; a refused flush fails the write and leaves
// the earlier file whole and no temporary file. Files arranged (one table of cases): whatever
// takes the temporary base name (a link, a file, a folder) is left alone and the write succeeds;
// the temporary files a killed run left go, and no other (a live write's, a link, a folder,
// another user's); a link at the target stays a link, the file it leads to written, its temporary
// file beside that file; a dangling link makes the file where it leads; a link to a pipe, a
// device or a folder, a dangling link into a missing folder, a loop of links and a link of
// another user in a shared sticky folder are refused, as a pipe at the target is; the new file
// keeps the mode of the one it replaces (a new one gets 0666 less the umask, and the user's
// owner and group) and, written by the superuser, its owner and group (a user who cannot give
// the file away still writes it, as its own); a temporary file made without a name that cannot be
// named is made again under a name; a file the user may not write, a folder that takes no new
// file and another user's file in a sticky folder fail the write. Each failure names what failed with the reason and leaves every file as it was. Cases
// that depend on permissions run in death-test children that give up the superuser; failures run
// in death-test children.
void expect_written_whole(const WholeWrite& w);

// Checks a reader of the file at `name` against a pipe there, a link there to a pipe, a link
// there to a device (/dev/zero) and a socket there: `read` must not wait on what it opens, and must say it read
// nothing (false), or end the program itself with code 3 (as the roster's reader ends the game);
// what stands at the name stays. Where the reader gives words for its failure, `said` returns
// them after the read (a reader that ends the program writes its own to standard error), and they
// must name the file at `name` and say that it is "not a regular file". Each read runs in a
// death-test child that a timer ends if it waits.
void expect_pipe_not_read(const std::filesystem::path& name, const std::function<bool()>& read,
                          const std::function<std::string()>& said = nullptr);

// Opens a folder to every user (0777) and the folders above it to passage (adds the others'
// search bit where it lacks), while it lives: a death-test child that gave up the superuser can
// then write in it. The modes changed are put back at its end.
class OpenToAll {
public:
    explicit OpenToAll(const std::filesystem::path& folder);
    ~OpenToAll();
    OpenToAll(const OpenToAll&) = delete;
    OpenToAll& operator=(const OpenToAll&) = delete;

private:
    std::vector<std::pair<std::filesystem::path, std::filesystem::perms>> changed_;
};

// What a folder holds, each entry (links not followed, nothing but regular files opened) by its
// path with a line of its state: owner, mode, and a file's bytes or where a link leads.
std::map<std::string, std::string> tree_state(const std::filesystem::path& folder);

// The file's bytes, or none when there is no file at the path.
std::optional<Bytes> file_state(const std::filesystem::path& path);

// The id of a process that has ended (a child started and reaped for it).
long ended_process_id();

// Makes every later write of this process to a regular file fail past `bytes` bytes of the file,
// as a full disk does (the write that crosses the limit is cut short). For death-test children
// only: the limit stays for the rest of the process.
void limit_file_size(uint64_t bytes);

}  // namespace kit
