// Watching the host's flush of written files to the disk, and files cut short by a full disk.
#include "kit/file_sync.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "host/host.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

struct FlushState {
    std::vector<fs::path> watched;
    int fail_at = 0;
    std::vector<FlushSeen> seen;
};
FlushState* g_flush = nullptr;

bool watch_flush(std::FILE* file) {
    FlushSeen s;
    std::error_code ec;
    s.file = fs::read_symlink("/proc/self/fd/" + std::to_string(::fileno(file)), ec);
    if (!ec) s.bytes = read_file(s.file);
    for (const fs::path& p : g_flush->watched) s.watched.push_back(file_state(p));
    g_flush->seen.push_back(std::move(s));
    const int n = static_cast<int>(g_flush->seen.size());
    if (g_flush->fail_at == 0 || n < g_flush->fail_at) return true;
    errno = EIO;  // what a disk that refuses the flush reports
    return false;
}

}  // namespace

FlushWatch::FlushWatch(std::vector<fs::path> watched, int fail_at) {
    g_flush = new FlushState{std::move(watched), fail_at, {}};
    kn::host_set_file_sync(watch_flush);
}

FlushWatch::~FlushWatch() {
    kn::host_set_file_sync(nullptr);
    delete g_flush;
    g_flush = nullptr;
}

const std::vector<FlushSeen>& FlushWatch::seen() const { return g_flush->seen; }

std::optional<Bytes> file_state(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return read_file(path);
}

void limit_file_size(uint64_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace kit
