// Watching the host's flush of a written file and of its folder to the disk (the
// host_set_file_sync and host_set_folder_sync seams), a writer's check against them, and files
// cut short by a full disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "kit/kit.h"

namespace kit {

// One flush to the disk: the file flushed (its path, found through the open descriptor), what it
// held then, and what each watched path held then (none: no file there).
struct FlushSeen {
    std::filesystem::path file;
    Bytes bytes;
    std::vector<std::optional<Bytes>> watched;
};

// One flush of a folder, after a file took its name in it: the folder as the host named it, how
// many file flushes came before it, and what each watched path held then.
struct FolderFlushSeen {
    std::filesystem::path folder;
    size_t after_flushes;
    std::vector<std::optional<Bytes>> watched;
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

// A writer of one file that should write it whole through the host.
struct WholeWrite {
    std::filesystem::path target;  // the file it writes
    std::filesystem::path temp;    // the temporary file beside it
    std::function<bool()> write;   // writes it; true when the writer says the file was written
    bool earlier = true;           // an earlier file stands at the target before each write
    bool reports = true;           // the writer says when it failed (false: it never says)
};

// Checks the writer against the host's flushes: the new file is flushed to the disk as the
// temporary file while the target still holds the earlier file (or nothing), then takes the name,
// and then the target's folder is flushed with the new file in it and the temporary file gone. A
// refused flush fails the write and leaves the earlier file whole and no temporary file.
void expect_written_whole(const WholeWrite& w);

// The file's bytes, or none when there is no file at the path.
std::optional<Bytes> file_state(const std::filesystem::path& path);

// Makes every later write of this process to a regular file fail past `bytes` bytes of the file,
// as a full disk does (the write that crosses the limit is cut short). For death-test children
// only: the limit stays for the rest of the process.
void limit_file_size(uint64_t bytes);

}  // namespace kit
