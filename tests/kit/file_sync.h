// Watching the host's flush of a written file to the disk (the host_set_file_sync seam), and
// files cut short by a full disk.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Replaces the host's flush step while it lives (one at a time) and records every flush, with the
// state of the watched paths at that moment. Flush number `fail_at` (counted from 1; 0 none) and
// every one after it fail with errno EIO, as a disk that refuses the flush does.
class FlushWatch {
public:
    explicit FlushWatch(std::vector<std::filesystem::path> watched = {}, int fail_at = 0);
    ~FlushWatch();
    FlushWatch(const FlushWatch&) = delete;
    FlushWatch& operator=(const FlushWatch&) = delete;
    const std::vector<FlushSeen>& seen() const;
};

// The file's bytes, or none when there is no file at the path.
std::optional<Bytes> file_state(const std::filesystem::path& path);

// Makes every later write of this process to a regular file fail past `bytes` bytes of the file,
// as a full disk does (the write that crosses the limit is cut short). For death-test children
// only: the limit stays for the rest of the process.
void limit_file_size(uint64_t bytes);

}  // namespace kit
