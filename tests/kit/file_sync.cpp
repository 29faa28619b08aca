// Watching the host's flush of written files to the disk, and files cut short by a full disk.
#include "kit/file_sync.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/file_write.h"
#include "kit/child.h"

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

namespace {

// The process's umask, read without changing it for longer than the call.
fs::perms umask_bits() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<fs::perms>(mask);
}

fs::perms perms_of(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).permissions();
}

bool anything_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The words the writer should give for a failure of `file` for `reason` (none when it gives none).
std::string words_for(const WholeWrite& w, const fs::path& file, const std::string& reason) {
    if (!w.said && w.exit_code == 0) return "";
    return (w.said_by_name ? file.filename().string() : "cannot write " + file.string()) + ": " + reason;
}

// Runs the writer where it should fail, in a death-test child: as a user whom file permissions
// bind with `as_user`, with every file flush refused from flush number `refused_flush` on (0:
// none). The child checks that the writer said it failed; its standard error (the writer's own,
// and what the writer said) must hold `words`.
void expect_write_fails(const WholeWrite& w, bool as_user, int refused_flush, const std::string& words) {
    const auto child = [&] {
        if (as_user && !leave_superuser()) {
            std::fputs("the superuser could not be given up\n", stderr);
            std::exit(90);
        }
        std::optional<FlushWatch> watch;
        if (refused_flush != 0) watch.emplace(std::vector<fs::path>{}, refused_flush);
        const bool written = w.write();
        if (w.reports && written) {
            std::fputs("the writer said the file was written\n", stderr);
            std::exit(91);
        }
        if (watch && watch->seen().empty()) {
            std::fputs("nothing was flushed\n", stderr);
            std::exit(92);
        }
        if (w.said) std::fprintf(stderr, "said: %s\n", w.said().c_str());
        std::exit(w.exit_code);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(w.exit_code), stderr_holds(words));
}

// The table of files a player may have arranged where the writer writes.
void expect_arranged_files_kept(const WholeWrite& w, const Bytes& old, const std::function<void()>& put_earlier) {
    const fs::path folder = w.target.parent_path();
    std::error_code ec;
    const auto expect_written = [&](const fs::path& file) {
        const std::optional<Bytes> now = file_state(file);
        EXPECT_TRUE(now && !now->empty() && (!w.earlier || *now != old)) << file << " does not hold the new file";
    };
    const auto write = [&] {
        const bool written = w.write();
        if (w.reports) {
            EXPECT_TRUE(written);
        }
    };
    {
        SCOPED_TRACE("a link at the temporary name");
        put_earlier();
        const fs::path victim = folder / "a-file-of-the-players";
        const Bytes kept{'k', 'e', 'p', 't'};
        write_file(victim, kept);
        fs::create_symlink(victim, w.temp, ec);
        write();
        EXPECT_EQ(file_state(victim), kept) << "the file was written through the link";
        EXPECT_EQ(fs::symlink_status(w.target, ec).type(), fs::file_type::regular) << "the link took the name";
        expect_written(w.target);
        EXPECT_FALSE(anything_at(w.temp));
        fs::remove(victim, ec);
    }
    {
        SCOPED_TRACE("a new file");
        if (w.ready) w.ready();
        fs::remove(w.target, ec);
        write();
        expect_written(w.target);
        EXPECT_EQ(perms_of(w.target), (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write) &
                                           ~umask_bits());
    }
    {
        SCOPED_TRACE("a folder at the temporary name");
        put_earlier();
        fs::create_directories(w.temp / "inside", ec);
        expect_write_fails(w, false, 0, words_for(w, w.temp, "it is a folder"));
        EXPECT_EQ(file_state(w.target), w.earlier ? std::optional(old) : std::nullopt);
        EXPECT_TRUE(fs::is_directory(w.temp / "inside"));
        fs::remove_all(w.temp, ec);
    }
    // The cases of a file that stands at the target: a writer that takes a free name meets none.
    if (!w.earlier) return;
    {
        SCOPED_TRACE("a chain of links at the target, the first relative");
        put_earlier();
        fs::remove(w.target, ec);
        const fs::path elsewhere = folder / "elsewhere";
        const fs::path real = elsewhere / "deeper" / "the-file";
        fs::create_directories(real.parent_path(), ec);
        write_file(real, old);
        fs::create_symlink(fs::absolute(real, ec), elsewhere / "middle", ec);
        fs::create_symlink(fs::path("elsewhere") / "middle", w.target, ec);
        write();
        EXPECT_EQ(fs::read_symlink(w.target, ec), fs::path("elsewhere") / "middle") << "the link was replaced";
        EXPECT_EQ(fs::symlink_status(elsewhere / "middle", ec).type(), fs::file_type::symlink);
        expect_written(real);
        EXPECT_FALSE(anything_at(w.temp)) << "a temporary file beside the link";
        EXPECT_FALSE(anything_at(real.parent_path() / w.temp.filename())) << "a temporary file beside the file";
        fs::remove(w.target, ec);
        fs::remove_all(elsewhere, ec);
    }
    {
        SCOPED_TRACE("a loop of links at the target");
        put_earlier();
        fs::remove(w.target, ec);
        fs::create_symlink(w.target.filename(), w.target, ec);
        expect_write_fails(w, false, 0, words_for(w, w.target, kn::host_file_reason(ELOOP, true)));
        EXPECT_EQ(fs::read_symlink(w.target, ec), w.target.filename());
        EXPECT_FALSE(anything_at(w.temp));
        fs::remove(w.target, ec);
    }
    {
        SCOPED_TRACE("the mode of the file replaced");
        put_earlier();
        fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write, ec);
        write();
        expect_written(w.target);
        EXPECT_EQ(perms_of(w.target), fs::perms::owner_read | fs::perms::owner_write);
    }
    {
        SCOPED_TRACE("a file the user may not write, in a folder the user may write");
        put_earlier();
        const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        {
            const OpenToAll open(folder);
            fs::permissions(w.target, read_only, ec);
            expect_write_fails(w, true, 0, words_for(w, w.target, "read-only (no permission to write)"));
        }
        EXPECT_EQ(file_state(w.target), old);
        EXPECT_EQ(perms_of(w.target), read_only);
        EXPECT_FALSE(anything_at(w.temp));
        fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
}

}  // namespace

void expect_written_whole(const WholeWrite& w) {
    const Bytes old = !w.earlier_bytes.empty()
                          ? w.earlier_bytes
                          : Bytes{'t', 'h', 'e', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'f', 'i', 'l', 'e'};
    const std::optional<Bytes> before = w.earlier ? std::optional<Bytes>(old) : std::nullopt;
    const auto put_earlier = [&] {
        if (w.ready) w.ready();
        std::error_code ec;
        fs::remove(w.target, ec);
        if (w.earlier) write_file(w.target, old);
    };
    std::error_code ec;
    const fs::path temp = fs::weakly_canonical(w.temp, ec);
    {
        SCOPED_TRACE("a flush the disk refuses");
        put_earlier();
        expect_write_fails(w, false, 1, words_for(w, w.temp, "input/output error"));
        EXPECT_EQ(file_state(w.target), before);
        EXPECT_FALSE(fs::exists(w.temp));
    }
    expect_arranged_files_kept(w, old, put_earlier);
    {
        // Last, so that the writer's file is left as its last write made it.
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
}

OpenToAll::OpenToAll(const fs::path& folder) {
    std::error_code ec;
    const fs::path start = fs::absolute(folder, ec);
    changed_.push_back({start, perms_of(start)});
    fs::permissions(start, fs::perms::all, ec);
    for (fs::path p = start.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
        const fs::perms now = perms_of(p);
        if ((now & fs::perms::others_exec) != fs::perms::none) continue;
        changed_.push_back({p, now});
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
    }
}

OpenToAll::~OpenToAll() {
    std::error_code ec;
    for (auto it = changed_.rbegin(); it != changed_.rend(); ++it) fs::permissions(it->first, it->second, ec);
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
