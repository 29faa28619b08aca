// Watching the host's flush of written files to the disk, a writer's check against the files a
// player may have arranged, and files cut short by a full disk.
#include "kit/file_sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
    const std::string open_file = "/proc/self/fd/" + std::to_string(::fileno(file));
    std::error_code ec;
    std::string shown = fs::read_symlink(open_file, ec).string();
    // A file without a name shows as "<folder>/#<inode> (deleted)".
    const std::string deleted = " (deleted)";
    if (!ec && shown.size() > deleted.size() &&
        shown.compare(shown.size() - deleted.size(), deleted.size(), deleted) == 0) {
        shown.resize(shown.size() - deleted.size());
        s.named = false;
    }
    s.file = shown;
    s.bytes = read_file(open_file);  // through the open file, which a file without a name needs
    s.watched = watched_states();
    g_flush->seen.push_back(std::move(s));
    const int n = static_cast<int>(g_flush->seen.size());
    if (g_flush->fail_at == 0 || n < g_flush->fail_at) return true;
    errno = EIO;  // what a disk that refuses the flush reports
    return false;
}

bool watch_folder_flush(const char* folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    g_flush->folders.push_back({folder, g_flush->seen.size(), watched_states(), std::move(names)});
    return !g_flush->refuse_folders;
}

// Whether `name` is the name of a temporary file of the base `base`: "<base>.<digits>-<digits>".
bool temp_name(const std::string& name, const std::string& base) {
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    const std::string rest = name.substr(base.size() + 1);
    const size_t dash = rest.find('-');
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    return dash != std::string::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

}  // namespace

bool FlushSeen::aside_of(const fs::path& temp) const {
    std::error_code ec;
    if (!fs::equivalent(file.parent_path(), temp.parent_path(), ec)) return false;
    return !named || temp_name(file.filename().string(), temp.filename().string());
}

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

std::vector<fs::path> temp_files_of(const fs::path& temp) {
    std::vector<fs::path> found;
    std::error_code ec;
    const fs::path folder = temp.parent_path().empty() ? fs::path(".") : temp.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (temp_name(it->path().filename().string(), temp.filename().string())) found.push_back(it->path());
    }
    return found;
}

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

// The owner and group of what stands at `path` (the link itself looked at); the superuser's when
// nothing does.
std::pair<unsigned, unsigned> owner_of(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_uid, st.st_gid};
}

// What stands at `path`, the link itself looked at, in a line: its kind, owner and mode, and the
// bytes of a regular file or where a link leads (nothing else is opened: a pipe would block).
std::string entry_state(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "none";
    std::string line = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " ";
    std::error_code ec;
    if (S_ISLNK(st.st_mode)) return line + "link to " + fs::read_symlink(path, ec).string();
    if (S_ISREG(st.st_mode)) {
        const Bytes bytes = read_file(path);
        return line + "file " + std::string(bytes.begin(), bytes.end());
    }
    return line + (S_ISDIR(st.st_mode) ? "folder" : "other");
}

// Every file in the target's folder (a row arranges its files there, under "arranged" when they
// are not at the target or the temporary base name), the folder itself included, with its state.
using Arrangement = std::map<std::string, std::string>;
Arrangement arrangement_of(const WholeWrite& w) {
    Arrangement a = tree_state(w.target.parent_path());
    a[w.target.parent_path().string()] = entry_state(w.target.parent_path());
    return a;
}

// The words the writer should give for a failure of the file `file` for `reason` (none when it
// gives none).
std::string file_words(const WholeWrite& w, const fs::path& file, const std::string& reason) {
    if (!w.said && w.exit_code == 0) return "";
    return (w.said_by_name ? file.filename().string() : "cannot write " + file.string()) + ": " + reason;
}

// The words for a folder that takes no new file.
std::string folder_words(const WholeWrite& w, const fs::path& folder, const std::string& reason) {
    if (!w.said && w.exit_code == 0) return "";
    return (w.said_by_name ? "the folder " + folder.filename().string()
                           : "cannot write in " + w.folder_called + " " + folder.string()) +
           ": " + reason;
}

// Runs the writer (or its check, with `check`) where it should fail, in a death-test child: as a
// user whom file permissions bind with `as_user`, with every file flush refused from flush number
// `refused_flush` on (0: none). The child checks that the writer said it failed; its standard
// error (the writer's own, and what the writer said) must hold `words`.
void expect_fails(const WholeWrite& w, bool check, bool as_user, int refused_flush, const std::string& words) {
    const auto child = [&] {
        if (as_user && !leave_superuser()) {
            std::fputs("the superuser could not be given up\n", stderr);
            std::exit(90);
        }
        std::optional<FlushWatch> watch;
        if (refused_flush != 0) watch.emplace(std::vector<fs::path>{}, refused_flush);
        const bool written = check ? w.check() : w.write();
        if ((check || w.reports) && written) {
            std::fputs(check ? "the check passed\n" : "the writer said the file was written\n", stderr);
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

// A row where the write fails before it writes: the check (when the writer has one) and the write
// each fail with `words`, each in a child (as a user the permissions bind with `as_user`), and
// every file of the target's folder stays as it was, none added.
void expect_refused(const WholeWrite& w, bool as_user, const std::string& words) {
    const Arrangement before = arrangement_of(w);
    if (w.check) {
        SCOPED_TRACE("the check");
        expect_fails(w, true, as_user, 0, words);
        EXPECT_EQ(arrangement_of(w), before) << "the check changed a file";
    }
    expect_fails(w, false, as_user, 0, words);
    EXPECT_EQ(arrangement_of(w), before) << "the write changed a file";
}

// A row where the write succeeds: the check (when the writer has one) passes first and changes
// nothing in the target's folder (a writer that ends the program when it fails is checked in a
// child); then the write reports success.
void expect_succeeds(const WholeWrite& w) {
    if (w.check) {
        SCOPED_TRACE("the check");
        const Arrangement before = arrangement_of(w);
        if (w.exit_code != 0) {
            EXPECT_EXIT(std::exit(w.check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
        } else {
            EXPECT_TRUE(w.check()) << (w.said ? w.said() : std::string());
        }
        EXPECT_EQ(arrangement_of(w), before) << "the check changed a file";
    }
    const bool written = w.write();
    if (w.reports) {
        EXPECT_TRUE(written) << (w.said ? w.said() : std::string());
    }
}

// A row where the write succeeds in a death-test child (as a user whom file permissions bind with
// `as_user`), after `before` ran there: the child ends with 0 when the writer said the file was
// written, and the target then holds a new file and no temporary file is left.
void expect_succeeds_in_child(const WholeWrite& w, bool as_user, const std::function<void()>& before) {
    const auto child = [&] {
        if (as_user && !leave_superuser()) {
            std::fputs("the superuser could not be given up\n", stderr);
            std::exit(90);
        }
        before();
        const bool written = w.write();
        if (w.reports && !written) {
            std::fprintf(stderr, "the write failed: %s\n", w.said ? w.said().c_str() : "");
            std::exit(91);
        }
        if (!temp_files_of(w.temp).empty()) {
            std::fputs("temporary files left\n", stderr);
            std::exit(92);
        }
        std::exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// The flush step of the row below: the first file flushed while it has no name is left where it
// cannot be named (its descriptor now on /dev/null, another file system, so that the link that
// would name it fails as a security module's refusal of the link through /proc does); every flush
// is counted, with whether its file had a name.
std::vector<bool> g_flushes_named;
bool make_unnamable(std::FILE* file) {
    const std::string open_file = "/proc/self/fd/" + std::to_string(::fileno(file));
    std::error_code ec;
    const std::string shown = fs::read_symlink(open_file, ec).string();
    const bool named = shown.find(" (deleted)") == std::string::npos;
    g_flushes_named.push_back(named);
    if (!named && g_flushes_named.size() == 1) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, ::fileno(file)) < 0) return false;
        ::close(null);
    }
    return true;
}

// The folder's mode with the sticky bit and every user's rights, put back at the end of the scope.
class Shared {
public:
    explicit Shared(const fs::path& folder) : folder_(folder), was_(perms_of(folder)) {
        std::error_code ec;
        fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit, ec);
    }
    ~Shared() {
        std::error_code ec;
        fs::permissions(folder_, was_, ec);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

private:
    fs::path folder_;
    fs::perms was_;
};

// Leaves a socket's name at `at` (a socket bound there, then closed); false where the path is too
// long for a socket's name or none can be made.
bool make_socket(const fs::path& at) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = at.string();
    if (name.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The table of files a player may have arranged where the writer writes.
void expect_arranged_files_kept(const WholeWrite& w, const Bytes& old, const std::function<void()>& put_earlier) {
    const fs::path folder = w.target.parent_path();
    const fs::path arranged = folder / "arranged";
    const bool superuser = ::geteuid() == 0;
    std::error_code ec;
    const auto fresh = [&] {
        fs::remove_all(arranged, ec);
        fs::create_directories(arranged, ec);
        put_earlier();
    };
    const auto expect_written = [&](const fs::path& file) {
        const std::optional<Bytes> now = file_state(file);
        EXPECT_TRUE(now && !now->empty() && (!w.earlier || *now != old)) << file << " does not hold the new file";
    };
    const auto expect_no_temp_files = [&](const fs::path& temp) {
        EXPECT_EQ(temp_files_of(temp), std::vector<fs::path>{}) << "temporary files left";
    };
    const fs::path victim = arranged / "a-file-of-the-players";
    const Bytes kept{'k', 'e', 'p', 't'};
    {
        SCOPED_TRACE("the temporary base name taken by a link, a file and a folder");
        for (int taken = 0; taken < 3; ++taken) {
            SCOPED_TRACE(taken);
            fresh();
            write_file(victim, kept);
            fs::remove_all(w.temp, ec);
            if (taken == 0) fs::create_symlink(victim, w.temp, ec);
            if (taken == 1) write_file(w.temp, kept);
            if (taken == 2) fs::create_directories(w.temp / "inside", ec);
            const std::string temp_before = entry_state(w.temp);
            expect_succeeds(w);
            EXPECT_EQ(entry_state(w.temp), temp_before) << "the temporary base name was touched";
            EXPECT_EQ(file_state(victim), kept) << "the file was written through the link";
            EXPECT_EQ(fs::symlink_status(w.target, ec).type(), fs::file_type::regular);
            expect_written(w.target);
            expect_no_temp_files(w.temp);
            fs::remove_all(w.temp, ec);
        }
    }
    {
        SCOPED_TRACE("the temporary files of a killed run");
        fresh();
        write_file(victim, kept);
        const std::string dead = std::to_string(ended_process_id());
        const std::string base = w.temp.string() + ".";
        const fs::path left = base + dead + "-1";
        const fs::path link = base + dead + "-2";
        const fs::path a_folder = base + dead + "-3";
        const fs::path held = base + dead + "-4";
        const fs::path live = base + std::to_string(::getpid()) + "-5";
        const fs::path others = base + dead + "-6";
        write_file(left, kept);
        fs::create_symlink(victim, link, ec);
        fs::create_directories(a_folder / "inside", ec);
        write_file(held, kept);
        write_file(live, kept);
        if (superuser) {
            write_file(others, kept);
            [[maybe_unused]] const int given = ::lchown(others.c_str(), NOBODY_ID, NOBODY_ID);
        }
        // A write still under way, in a process that no longer shows: its file is held locked.
        const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        expect_succeeds(w);
        ::close(holder);
        expect_written(w.target);
        EXPECT_FALSE(anything_at(left)) << "a killed run's temporary file was left";
        EXPECT_EQ(fs::read_symlink(link, ec), victim);
        EXPECT_EQ(file_state(victim), kept);
        EXPECT_TRUE(fs::is_directory(a_folder / "inside"));
        EXPECT_EQ(file_state(held), kept) << "a locked file was removed";
        EXPECT_EQ(file_state(live), kept) << "a live process's file was removed";
        if (superuser) {
            EXPECT_EQ(file_state(others), kept) << "another user's file was removed";
        }
        for (const fs::path& p : {left, link, a_folder, held, live, others}) fs::remove_all(p, ec);
        expect_no_temp_files(w.temp);
    }
    {
        SCOPED_TRACE("a new file");
        fresh();
        fs::remove(w.target, ec);
        expect_succeeds(w);
        expect_written(w.target);
        EXPECT_EQ(perms_of(w.target), (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write) &
                                           ~umask_bits());
        EXPECT_EQ(owner_of(w.target), (std::pair<unsigned, unsigned>{::geteuid(), ::getegid()}));
    }
    {
        SCOPED_TRACE("a temporary file made without a name that cannot be named");
        fresh();
        g_flushes_named.clear();
        expect_succeeds_in_child(w, false, [] { kn::host_set_file_sync(make_unnamable); });
        expect_written(w.target);
    }
    {
        SCOPED_TRACE("a folder that takes no new file, the file writable");
        fresh();
        {
            const OpenToAll open(folder);
            if (w.earlier) fs::permissions(w.target, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                         ~fs::perms::others_exec, ec);
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec, ec);
            expect_refused(w, true, folder_words(w, folder, "no permission to write"));
        }
        if (w.earlier) fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    {
        SCOPED_TRACE("a folder that can be searched and written but not listed");
        fresh();
        {
            const OpenToAll open(folder);
            if (w.earlier) fs::permissions(w.target, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                         ~fs::perms::others_exec, ec);
            fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                        fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec, ec);
            expect_succeeds_in_child(w, true, [] {});
        }
        expect_written(w.target);
        expect_no_temp_files(w.temp);
        if (w.earlier) fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    // The cases of a file that stands at the target: a writer that takes a free name meets none.
    if (!w.earlier) return;
    {
        SCOPED_TRACE("a chain of links at the target, the first relative");
        fresh();
        fs::remove(w.target, ec);
        const fs::path real = arranged / "deeper" / "the-file";
        fs::create_directories(real.parent_path(), ec);
        write_file(real, old);
        fs::create_symlink(fs::absolute(real, ec), arranged / "middle", ec);
        fs::create_symlink(fs::path("arranged") / "middle", w.target, ec);
        expect_succeeds(w);
        EXPECT_EQ(fs::read_symlink(w.target, ec), fs::path("arranged") / "middle") << "the link was replaced";
        EXPECT_EQ(fs::symlink_status(arranged / "middle", ec).type(), fs::file_type::symlink);
        expect_written(real);
        expect_no_temp_files(w.temp);
        expect_no_temp_files(real.parent_path() / w.temp.filename());
        fs::remove(w.target, ec);
    }
    {
        SCOPED_TRACE("a dangling link at the target, its folder there");
        fresh();
        fs::remove(w.target, ec);
        const fs::path later = arranged / "later" / "the-file";
        fs::create_directories(later.parent_path(), ec);
        fs::create_symlink(later, w.target, ec);
        expect_succeeds(w);
        EXPECT_EQ(fs::read_symlink(w.target, ec), later) << "the link was replaced";
        expect_written(later);
        expect_no_temp_files(later.parent_path() / w.temp.filename());
        fs::remove(w.target, ec);
    }
    {
        SCOPED_TRACE("a loop of links at the target");
        fresh();
        fs::remove(w.target, ec);
        fs::create_symlink(w.target.filename(), w.target, ec);
        expect_refused(w, false, file_words(w, w.target, kn::host_file_reason(ELOOP, true)));
        fs::remove(w.target, ec);
    }
    {
        SCOPED_TRACE("links at the target to what is not a regular file, or into no folder");
        const struct {
            const char* what;
            const char* reason;
            bool (*make)(const fs::path& at);  // false: the case cannot be made here
        } ends[] = {
            {"a pipe", "not a regular file", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0666) == 0; }},
            // A device only the superuser may make: a pipe stands in for it elsewhere.
            {"a device", "not a regular file",
             [](const fs::path& at) { return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
            {"a socket", "not a regular file", [](const fs::path& at) { return make_socket(at); }},
            {"a folder", "not a regular file",
             [](const fs::path& at) {
                 std::error_code e;
                 return fs::create_directories(at / "inside", e);
             }},
            {"a missing folder", "its link leads to a missing folder", [](const fs::path&) { return true; }},
        };
        for (const auto& end : ends) {
            SCOPED_TRACE(end.what);
            fresh();
            fs::remove(w.target, ec);
            const fs::path at = arranged / "the-end";
            if (!end.make(at)) continue;
            const fs::path to = anything_at(at) ? at : arranged / "missing" / "the-file";
            fs::create_symlink(to, w.target, ec);
            expect_refused(w, false, file_words(w, w.target, end.reason));
            EXPECT_EQ(fs::read_symlink(w.target, ec), to);
            fs::remove(w.target, ec);
        }
    }
    {
        SCOPED_TRACE("a pipe at the target");
        fresh();
        fs::remove(w.target, ec);
        ASSERT_EQ(::mkfifo(w.target.c_str(), 0666), 0);
        expect_refused(w, false, file_words(w, w.target, "not a regular file"));
        fs::remove(w.target, ec);
    }
    // Another user's files: only the superuser can give files away to make them.
    if (superuser) {
        for (const bool as_user : {false, true}) {
            SCOPED_TRACE(as_user ? "a link of another user in a shared folder, written by nobody"
                                 : "a link of another user in a shared folder, written by the superuser");
            fresh();
            write_file(victim, kept);
            fs::remove(w.target, ec);
            fs::create_symlink(victim, w.target, ec);
            // Nobody's link where the superuser writes; a third user's where nobody writes.
            const unsigned owner = as_user ? 1 : NOBODY_ID;
            [[maybe_unused]] const int given = ::lchown(w.target.c_str(), owner, owner);
            std::optional<OpenToAll> open;
            if (as_user) open.emplace(folder);
            {
                const Shared shared(folder);
                expect_refused(w, as_user, file_words(w, w.target, "another user's link (not followed)"));
            }
            open.reset();
            EXPECT_EQ(file_state(victim), kept);
            fs::remove(w.target, ec);
        }
        {
            SCOPED_TRACE("a file of another user in a shared folder");
            fresh();
            fs::permissions(w.target, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                          ~fs::perms::others_exec, ec);
            {
                const OpenToAll open(folder);
                const Shared shared(folder);
                expect_refused(w, true, file_words(w, w.target, "it belongs to another user"));
            }
            fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write, ec);
        }
    }
    if (superuser) {
        {
            SCOPED_TRACE("a file of another owner and group, written by the superuser");
            fresh();
            fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, ec);
            ASSERT_EQ(::chown(w.target.c_str(), NOBODY_ID, NOBODY_ID), 0);
            expect_succeeds(w);
            expect_written(w.target);
            EXPECT_EQ(owner_of(w.target), (std::pair<unsigned, unsigned>{NOBODY_ID, NOBODY_ID}));
            EXPECT_EQ(perms_of(w.target), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        {
            SCOPED_TRACE("a file of another owner that the user may write, written by a user who cannot give it away");
            fresh();
            fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                            ec);
            ASSERT_EQ(::chown(w.target.c_str(), 1, 1), 0);
            {
                const OpenToAll open(folder);
                expect_succeeds_in_child(w, true, [] {});
            }
            expect_written(w.target);
            EXPECT_EQ(owner_of(w.target).first, NOBODY_ID);
            EXPECT_EQ(perms_of(w.target), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::group_write | fs::perms::others_read |
                                              fs::perms::others_write);
            ASSERT_EQ(::chown(w.target.c_str(), 0, 0), 0);
            fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write, ec);
        }
    }
    {
        SCOPED_TRACE("the mode of the file replaced");
        fresh();
        fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write, ec);
        expect_succeeds(w);
        expect_written(w.target);
        EXPECT_EQ(perms_of(w.target), fs::perms::owner_read | fs::perms::owner_write);
    }
    {
        SCOPED_TRACE("a file the user may not write, in a folder the user may write");
        fresh();
        const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        {
            const OpenToAll open(folder);
            fs::permissions(w.target, read_only, ec);
            expect_refused(w, true, file_words(w, w.target, "read-only (no permission to write)"));
        }
        EXPECT_EQ(perms_of(w.target), read_only);
        fs::permissions(w.target, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    fs::remove_all(arranged, ec);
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
    {
        SCOPED_TRACE("a flush the disk refuses");
        put_earlier();
        expect_fails(w, false, false, 1, file_words(w, w.target, "input/output error"));
        EXPECT_EQ(file_state(w.target), before);
        EXPECT_EQ(temp_files_of(w.temp), std::vector<fs::path>{});
    }
    expect_arranged_files_kept(w, old, put_earlier);
    {
        // Last, so that the writer's file is left as its last write made it.
        SCOPED_TRACE("a flush the disk takes");
        put_earlier();
        const FlushWatch watch({w.target});
        EXPECT_TRUE(w.write());
        const std::vector<FlushSeen>& seen = watch.seen();
        size_t i = 0;
        while (i < seen.size() && !seen[i].aside_of(w.temp)) ++i;
        ASSERT_LT(i, seen.size()) << "no temporary file of " << w.temp << " was flushed";
        EXPECT_FALSE(seen[i].bytes.empty());
        EXPECT_EQ(seen[i].watched[0], before) << "the file took its name before it was flushed";
        EXPECT_EQ(file_state(w.target), seen[i].bytes) << "the file flushed is not the one that took the name";
        EXPECT_EQ(temp_files_of(w.temp), std::vector<fs::path>{});
        // The first folder flush after the file's: its folder, with the file under its name.
        const std::vector<FolderFlushSeen>& folders = watch.folders();
        size_t f = 0;
        while (f < folders.size() && folders[f].after_flushes <= i) ++f;
        ASSERT_LT(f, folders.size()) << "the folder was not flushed after the file";
        EXPECT_EQ(folders[f].after_flushes, i + 1) << "another file was flushed before the folder";
        EXPECT_TRUE(fs::equivalent(folders[f].folder, w.target.parent_path(), ec)) << folders[f].folder;
        EXPECT_EQ(folders[f].watched[0], seen[i].bytes) << "the folder was flushed before the rename";
        for (const std::string& name : folders[f].names) {
            EXPECT_FALSE(temp_name(name, w.temp.filename().string())) << "the temporary file was still there: " << name;
        }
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

std::map<std::string, std::string> tree_state(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        tree[it->path().string()] = entry_state(it->path());
    }
    return tree;
}

std::optional<Bytes> file_state(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return read_file(path);
}

void expect_pipe_not_read(const fs::path& name, const std::function<bool()>& read,
                          const std::function<std::string()>& said) {
    const fs::path pipe = name.parent_path() / (name.filename().string() + ".pipe");
    std::error_code ec;
    const struct {
        const char* what;
        fs::path link_to;  // empty: the pipe at the name itself
        fs::file_type type;
    } cases[] = {
        {"a pipe", {}, fs::file_type::fifo},
        {"a link to a pipe", pipe, fs::file_type::fifo},
        // A device that reads without end and never waits: a reader that took it would not stop.
        {"a link to a device", "/dev/zero", fs::file_type::character},
        {"a socket", {}, fs::file_type::socket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(name, ec);
        fs::remove(pipe, ec);
        if (c.type == fs::file_type::fifo) {
            ASSERT_EQ(::mkfifo((c.link_to.empty() ? name : pipe).c_str(), 0666), 0);
        }
        if (c.type == fs::file_type::socket && !make_socket(name)) continue;  // a path too long for one
        if (!c.link_to.empty()) fs::create_symlink(c.link_to, name, ec);
        const auto child = [&] {
            // A reader that waits on the pipe is ended here by the timer's signal itself, not by
            // the test program's own time limit (whose handler ends with a code of its own).
            std::signal(SIGALRM, SIG_DFL);
            ::alarm(10);
            const bool got = read();
            if (said) std::fprintf(stderr, "said: %s\n", said().c_str());
            std::_Exit(got ? 2 : 3);
        };
        if (said) {
            EXPECT_EXIT(child(), ::testing::ExitedWithCode(3), stderr_holds(name.string() + ": not a regular file"));
        } else {
            EXPECT_EXIT(child(), ::testing::ExitedWithCode(3), "");
        }
        EXPECT_EQ(fs::status(name, ec).type(), c.type);
        fs::remove(name, ec);
        fs::remove(pipe, ec);
    }
}

long ended_process_id() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return static_cast<long>(pid);
}

void limit_file_size(uint64_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace kit
