// Watching the host's flush of written files to the disk, and files cut short by a full disk.
#include "kit/file_sync.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "host/file_write.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

struct FlushState {
    std::vector<fs::path> watched;
    int fail_at = 0;
    bool refuse_folders = false;
    std::vector<FlushSeen> seen;
    std::vector<FolderFlushSeen> folders;
};
FlushState* g_flush = nullptr;

std::vector<std::optional<Bytes>> watched_states() {
    std::vector<std::optional<Bytes>> states;
    for (const fs::path& p : g_flush->watched) states.push_back(file_state(p));
    return states;
}

bool watch_flush(std::FILE* file) {
    FlushSeen s;
    std::error_code ec;
    s.file = fs::read_symlink("/proc/self/fd/" + std::to_string(::fileno(file)), ec);
    if (!ec) s.bytes = read_file(s.file);
    s.watched = watched_states();
    g_flush->seen.push_back(std::move(s));
    const int n = static_cast<int>(g_flush->seen.size());
    if (g_flush->fail_at == 0 || n < g_flush->fail_at) return true;
    errno = EIO;  // what a disk that refuses the flush reports
    return false;
}

bool watch_folder_flush(const char* folder) {
    g_flush->folders.push_back({folder, g_flush->seen.size(), watched_states()});
    return !g_flush->refuse_folders;
}

}  // namespace

FlushWatch::FlushWatch(std::vector<fs::path> watched, int fail_at, bool refuse_folders) {
    g_flush = new FlushState{std::move(watched), fail_at, refuse_folders, {}, {}};
    kn::host_set_file_sync(watch_flush);
    kn::host_set_folder_sync(watch_folder_flush);
}

FlushWatch::~FlushWatch() {
    kn::host_set_file_sync(nullptr);
    kn::host_set_folder_sync(nullptr);
    delete g_flush;
    g_flush = nullptr;
}

const std::vector<FlushSeen>& FlushWatch::seen() const { return g_flush->seen; }
const std::vector<FolderFlushSeen>& FlushWatch::folders() const { return g_flush->folders; }

void expect_written_whole(const WholeWrite& w) {
    const Bytes old{'t', 'h', 'e', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'f', 'i', 'l', 'e'};
    const std::optional<Bytes> before = w.earlier ? std::optional<Bytes>(old) : std::nullopt;
    const auto put_earlier = [&] {
        std::error_code ec;
        fs::remove(w.target, ec);
        if (w.earlier) write_file(w.target, old);
    };
    std::error_code ec;
    const fs::path temp = fs::weakly_canonical(w.temp, ec);
    {
        SCOPED_TRACE("a flush the disk refuses");
        put_earlier();
        const FlushWatch watch({w.target}, 1);
        const bool written = w.write();
        if (w.reports) {
            EXPECT_FALSE(written);
        }
        EXPECT_FALSE(watch.seen().empty()) << "nothing was flushed";
        EXPECT_EQ(file_state(w.target), before);
        EXPECT_FALSE(fs::exists(w.temp));
    }
    SCOPED_TRACE("a flush the disk takes");
    put_earlier();
    const FlushWatch watch({w.target, w.temp});
    EXPECT_TRUE(w.write());
    const std::vector<FlushSeen>& seen = watch.seen();
    size_t i = 0;
    while (i < seen.size() && seen[i].file != temp) ++i;
    ASSERT_LT(i, seen.size()) << "the temporary file " << temp << " was never flushed";
    EXPECT_FALSE(seen[i].bytes.empty());
    EXPECT_EQ(seen[i].watched[0], before) << "the file took its name before it was flushed";
    EXPECT_EQ(file_state(w.target), seen[i].bytes) << "the file flushed is not the one that took the name";
    EXPECT_FALSE(fs::exists(w.temp));
    // The first folder flush after the file's: its folder, with the file under its name.
    const std::vector<FolderFlushSeen>& folders = watch.folders();
    size_t f = 0;
    while (f < folders.size() && folders[f].after_flushes <= i) ++f;
    ASSERT_LT(f, folders.size()) << "the folder was not flushed after the file";
    EXPECT_EQ(folders[f].after_flushes, i + 1) << "another file was flushed before the folder";
    EXPECT_TRUE(fs::equivalent(folders[f].folder, w.target.parent_path(), ec)) << folders[f].folder;
    EXPECT_EQ(folders[f].watched[0], seen[i].bytes) << "the folder was flushed before the rename";
    EXPECT_EQ(folders[f].watched[1], std::nullopt) << "the temporary file was still there";
}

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
