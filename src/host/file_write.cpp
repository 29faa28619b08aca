// Files written whole: aside, flushed to the disk, renamed, and the folder flushed after them.
#include "host/file_write.h"

#include <SDL3/SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace kn {

namespace fs = std::filesystem;

namespace {

bool platform_file_sync(std::FILE* file) {
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

bool platform_folder_sync(const char* folder) {
#if defined(_WIN32)
    // The folder entry is kept with the file's own data: there is nothing to flush.
    (void)folder;
    return true;
#else
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

// The most a BMP file's headers and palette take: the file header, the largest info header and
// 256 colours of four bytes.
constexpr Sint64 BMP_HEADERS_MOST = 14 + 124 + 256 * 4;

// The most links a chain of symbolic links may hold before it counts as a loop (Linux's own
// limit for a path).
constexpr int LINKS_MOST = 40;

// How many names a temporary file tries before its write gives up (each taken name is one).
constexpr int NAME_TRIES = 64;

FileSync g_file_sync = platform_file_sync;
FolderSync g_folder_sync = platform_folder_sync;

using Why = FileFailure::Why;
using Of = FileFailure::Of;

// The folder that holds `path`: its parent, or the working folder for a bare name.
std::string folder_of(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Whether anything (a link, a folder) stands at `path`, the link itself looked at.
bool anything_at(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool remove_name(const std::string& path) {
#if defined(_WIN32)
    return ::_unlink(path.c_str()) == 0;
#else
    return ::unlink(path.c_str()) == 0;
#endif
}

long own_process() {
#if defined(_WIN32)
    return static_cast<long>(::_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

// Whether the process `pid` runs (or cannot be told from one that runs).
bool process_alive(long pid) {
    if (pid <= 0) return true;
#if defined(_WIN32)
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // there, but another user's
    DWORD code = 0;
    const bool alive = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// The part of a temporary file's name that no other write uses at the same time: ".<process
// id>-<number>", the number counting on from a random start in each process, so that a process
// given the id of one that was killed meets that one's leftovers only by chance (and then takes
// the next number).
std::string unique_part() {
    static std::atomic<uint32_t> next{static_cast<uint32_t>(
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(own_process()) << 12))};
    return "." + std::to_string(own_process()) + "-" + std::to_string(next.fetch_add(1) % 1000000000u);
}

// Whether `name` is a temporary file's name of the base `base` (made by unique_part), and the
// process id in it.
bool temp_name_of(const std::string& name, const std::string& base, long& pid) {
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    const char* p = name.c_str() + base.size() + 1;
    const char* digits = p;
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (p - digits > 9) return false;
        value = value * 10 + (*p - '0');
    }
    if (p == digits || *p != '-') return false;
    const char* number = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == number || *p != '\0') return false;
    pid = value;
    return true;
}

// Removes the temporary file at `path` left by a write whose program was killed: only a regular
// file of the user's (never a link or a folder) that no process holds locked (a write holds its
// temporary file locked from the moment it has a name until it is gone or renamed).
void remove_if_dead(const std::string& path) {
#if defined(_WIN32)
    // A file that a process holds open cannot be removed.
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::regular) remove_name(path);
#else
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) return;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(path.c_str());
    }
    ::close(fd);
#endif
}

// Removes from `folder` the temporary files of the base `base` that earlier writes left when
// their programs were killed: those whose process is gone (remove_if_dead says which of them
// may go). A live write's file is never touched.
void remove_leftovers(const std::string& folder, const std::string& base) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        long pid = 0;
        if (!temp_name_of(it->path().filename().string(), base, pid) || process_alive(pid)) continue;
        remove_if_dead(it->path().string());
    }
}

// Whether the link at `link` is one the system itself would not follow (Linux's protected links):
// a link in a sticky folder that others may write, belonging neither to the user nor to the
// folder's owner, may have been put there by anyone to make the user write a file of his own.
bool foreign_link(const std::string& link) {
#if defined(_WIN32)
    (void)link;
    return false;
#else
    struct stat l, folder;
    if (::lstat(link.c_str(), &l) != 0 || ::stat(folder_of(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && l.st_uid != ::geteuid() && l.st_uid != folder.st_uid;
#endif
}

// Whether the file at `path` sits in a sticky folder, belonging neither to the user nor to the
// folder's owner: only they may remove or replace it there.
bool others_file_in_sticky_folder(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return false;
#else
    struct stat file, folder;
    if (::lstat(path.c_str(), &file) != 0 || ::stat(folder_of(path).c_str(), &folder) != 0) return false;
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && file.st_uid != me && folder.st_uid != me;
#endif
}

// Whether the user may replace files of others in a sticky folder (the capability that
// overrides the sticky bit; the superuser's, unless it was given up).
bool overrides_sticky() {
#if defined(_WIN32)
    return false;
#elif defined(__linux__)
    constexpr unsigned CAP_FOWNER_BIT = 3;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned long long caps = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) {
            found = std::sscanf(line, "CapEff: %llx", &caps) == 1;
        }
        std::fclose(status);
        if (found) return (caps >> CAP_FOWNER_BIT & 1) != 0;
    }
    return ::geteuid() == 0;
#else
    return ::geteuid() == 0;
#endif
}

// A failure of `path` with the reason in errno, noted in `failure` and left in errno; false.
bool failed(FileFailure& failure, const std::string& path, bool reading = false) {
    failure = FileFailure{path, errno, reading};
    errno = failure.error;
    return false;
}

// The folder `folder` that took no new file, the reason in errno; false.
bool folder_failed(FileFailure& failure, const std::string& folder) {
    failure = FileFailure{folder, errno, false, Of::Folder};
    errno = failure.error;
    return false;
}

// A write refused by the port itself (a link not followed, what the name holds), with `error`
// as the errno value closest to it; false.
bool refused(FileFailure& failure, const std::string& path, Why why, int error) {
    failure = FileFailure{path, error, false, Of::File, why};
    errno = error;
    return false;
}

// Whether the folder at `folder` is there, errno telling why not.
bool folder_there(const std::string& folder) {
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (fs::is_directory(st)) return true;
    errno = fs::exists(st) ? ENOTDIR : ec ? ec.default_error_condition().value() : ENOENT;
    return false;
}

// The file a write to `path` replaces: `path` itself, or the file its chain of symbolic links
// finally names (a relative link read against the folder of the link), followed only where the
// system itself follows links (foreign_link) and only to a regular file or to nothing in a
// folder that exists. False, with `failure` naming `path` (or the link refused) and why, for
// anything else: a chain that does not end (ELOOP), a folder, pipe, device or socket at its end
// (at the name itself: a folder is EISDIR, anything else not a regular file), a link into a
// folder that does not exist, or a name whose folder is missing.
bool linked_file(const std::string& path, std::string& file, FileFailure& failure) {
    file = path;
    bool linked = false;
    for (int links = 0;; ++links) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(file, ec);
        switch (st.type()) {
        case fs::file_type::symlink: {
            if (links == LINKS_MOST) {
                errno = ELOOP;
                return failed(failure, path);
            }
            if (foreign_link(file)) return refused(failure, file, Why::ForeignLink, EACCES);
            const fs::path to = fs::read_symlink(file, ec);
            if (ec) {
                errno = ec.default_error_condition().value();
                return failed(failure, file);
            }
            file = to.is_absolute() ? to.string() : (fs::path(file).parent_path() / to).string();
            linked = true;
            continue;
        }
        case fs::file_type::not_found:
            if (folder_there(folder_of(file))) return true;
            if (linked) return refused(failure, path, Why::LinkToNoFolder, ENOENT);
            return folder_failed(failure, folder_of(path));
        case fs::file_type::regular: return true;
        case fs::file_type::none:
            errno = ec.default_error_condition().value();
            return failed(failure, path);
        case fs::file_type::directory:
            if (!linked) {
                errno = EISDIR;
                return failed(failure, path);
            }
            return refused(failure, path, Why::NotRegular, EISDIR);
        default: return refused(failure, path, Why::NotRegular, EINVAL);
        }
    }
}

// Whether the user may write the file at `path` (true when nothing is there). False with errno
// EACCES for a file without permission to write, EROFS on a read-only file system.
bool may_write(const std::string& path) {
#if defined(_WIN32)
    return ::_access(path.c_str(), 0) != 0 || ::_access(path.c_str(), 2) == 0;
#else
    if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) != 0) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

// The permission bits of the regular file at `path`; -1 when there is none (a new file then gets
// the usual ones: 0666 less the umask).
int mode_of(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return -1;  // Windows keeps no permission bits but the read-only flag, never on a file replaced
#else
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<int>(st.st_mode & 0777);
    return -1;
#endif
}

#if !defined(_WIN32)
int platform_exclusive_rename(const char* from, const char* to) {
#if defined(__linux__)
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}
int platform_hard_link(const char* from, const char* to) { return ::link(from, to); }
NameStep g_exclusive_rename = platform_exclusive_rename;
NameStep g_hard_link = platform_hard_link;
bool g_unnamed_temps = true;

// Whether the file system (or the kernel) lacks the rename that never replaces.
bool no_exclusive_rename(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
// Whether the file system refuses hard links.
bool no_hard_links(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EXDEV;
}
#endif

// One write's temporary file: open and locked, in `folder`, its name (once it has one) the base
// followed by unique_part.
struct Temp {
    std::string folder;
    std::string base;
    std::string name;  // empty while it has none (Linux: made without a name)
    std::FILE* file = nullptr;
};

std::string temp_name(const Temp& t) { return (fs::path(t.folder) / (t.base + unique_part())).string(); }

// Makes the temporary file: on Linux without a name when the file system allows it (it is named
// once whole), else created exclusively under a name of its own, never through a link; locked
// either way. It gets the permission bits `mode` when not negative. False on failure, errno
// telling why.
bool open_temp(Temp& t, int mode) {
#if defined(_WIN32)
    (void)mode;
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        const std::string name = temp_name(t);
        const int fd = ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                               _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        t.file = ::_fdopen(fd, "wb");
        if (!t.file) {
            const int error = errno;
            ::_close(fd);
            ::_unlink(name.c_str());
            errno = error;
            return false;
        }
        t.name = name;
        return true;
    }
    errno = EEXIST;
    return false;
#else
    int fd = -1;
#if defined(O_TMPFILE)
    // Named through /proc/self/fd once whole: without it the file could not be named.
    if (g_unnamed_temps && ::access("/proc/self/fd", X_OK) == 0) {
        fd = ::open(t.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // A file system (or a kernel) without such files: a name from the start.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) return false;
    }
#endif
    std::string name;
    for (int tries = 0; fd < 0 && tries < NAME_TRIES; ++tries) {
        name = temp_name(t);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;  // EEXIST: every name tried was taken
    // The lock tells a live write's file from a killed one's; a file system without locks leaves
    // the process id alone to tell them apart.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (mode < 0 || ::fchmod(fd, static_cast<mode_t>(mode)) == 0) t.file = ::fdopen(fd, "wb");
    if (!t.file) {
        const int error = errno;
        ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
        errno = error;
        return false;
    }
    t.name = name;
    return true;
#endif
}

// Gives the temporary file made without a name its name (Linux), still locked. False on
// failure, errno telling why.
bool name_temp(Temp& t) {
#if defined(_WIN32)
    return !t.name.empty();
#else
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(t.file));
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        const std::string name = temp_name(t);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            t.name = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
#endif
}

// Whether `folder` takes a new file: a temporary file of the base `base` is made there
// exclusively and removed at once. False, errno telling why, when it cannot be made.
bool folder_takes_files(const std::string& folder, const std::string& base) {
    Temp t{folder, base, {}, nullptr};
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        const std::string name = temp_name(t);
#if defined(_WIN32)
        const int fd = ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                               _S_IREAD | _S_IWRITE);
#else
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
#if defined(_WIN32)
        ::_close(fd);
#else
        ::close(fd);
#endif
        remove_name(name);
        return true;
    }
    return false;
}

// Gives the file at `temp` the name `path` only when nothing holds that name; EEXIST when
// something does.
bool take_free_name(const std::string& temp, const std::string& path) {
#if defined(_WIN32)
    // Windows' rename never replaces a file; a name taken may be told as EACCES.
    if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
    if ((errno == EACCES || errno == EEXIST) && anything_at(path)) errno = EEXIST;
    return false;
#else
    if (g_exclusive_rename(temp.c_str(), path.c_str()) == 0) return true;
    if (!no_exclusive_rename(errno)) return false;
    // A file system that cannot rename without replacing: a second link takes the name, which
    // only a free name allows, and the temporary name goes.
    if (g_hard_link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    if (!no_hard_links(errno)) return false;
    // Nor a hard link (some network and FUSE file systems): the name is taken when it is seen to
    // be free; only something made there in between would then be replaced.
    if (anything_at(path)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
#endif
}

// Replaces whatever file holds `path` with the file at `temp`.
bool take_name(const std::string& temp, const std::string& path) {
#if defined(_WIN32)
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) errno = ec.default_error_condition().value();
    return !ec;
#else
    return std::rename(temp.c_str(), path.c_str()) == 0;
#endif
}

// The file a write to `path` takes the name of, in `file`: when replacing, the file a link at
// `path` leads to (linked_file says which links are followed), which the user must be allowed to
// write; when only a free name will do, `path` itself, which nothing may hold. False, with
// `failure` saying why, when the write is refused there.
bool target_of(const char* path, NameTaking taking, std::string& file, FileFailure& failure) {
    file = path;
    if (taking == NameTaking::Replacing) {
        if (!linked_file(path, file, failure)) return false;
        return may_write(file) || failed(failure, file);
    }
    if (!anything_at(file)) return true;
    errno = EEXIST;
    return failed(failure, file);
}

// Writes `path` whole through a temporary file of the base name of `temp`: `fill` writes the
// contents to the open temporary file and returns false, with `failure` set, when it could not.
// The steps in order: when replacing, the file a link at `path` leads to is the file written
// (linked_file says which links are followed), a file that the user may not write is refused
// before anything is made (when only a free name will do, a name already taken is refused); the
// temporary files that killed writes of the base left in the folder go; this write's temporary
// file is made with the mode of the file it replaces, filled, flushed to the disk (before the
// rename: after a power cut the name holds the old contents or the new, never a file cut short),
// named if it has no name yet, and closed, then takes the name, and the folder is flushed (its
// failure is no failure of the write: file_write.h says why). When a step fails the temporary
// file made is removed, the earlier file stays as it was, and `failure` and errno say why.
template <typename Fill>
bool write_aside(const char* path_arg, const char* temp_arg, NameTaking taking, FileFailure& failure, Fill fill) {
    std::string path;
    if (!target_of(path_arg, taking, path, failure)) return false;
    const int mode = taking == NameTaking::Replacing ? mode_of(path) : -1;
    Temp t{folder_of(path), fs::path(temp_arg).filename().string(), {}, nullptr};
    remove_leftovers(t.folder, t.base);
    if (!open_temp(t, mode)) return folder_failed(failure, t.folder);
    bool ok = fill(t.file, path);
    if (ok && (std::fflush(t.file) != 0 || !g_file_sync(t.file))) ok = failed(failure, path);
    if (ok && t.name.empty() && !name_temp(t)) ok = folder_failed(failure, t.folder);
    if (std::fclose(t.file) != 0 && ok) ok = failed(failure, path);
    if (ok) {
        const bool named = taking == NameTaking::Replacing ? take_name(t.name, path) : take_free_name(t.name, path);
        if (named) {
            g_folder_sync(folder_of(path).c_str());
            return true;
        }
        if ((errno == EPERM || errno == EACCES) && others_file_in_sticky_folder(path)) {
            refused(failure, path, Why::OtherUsersFile, errno);
        } else {
            failed(failure, path);
        }
    }
    // The caller may tell why from errno: the clean-up keeps the failing step's.
    if (!t.name.empty()) remove_name(t.name);
    errno = failure.error;
    return false;
}

}  // namespace

const char* host_file_reason(int error, bool writing) {
    switch (error) {
    case 0: return "the reason is not known";
    case ENOENT: return "not found";
    case ENOTDIR: return "a folder on its path is a file";
    case EISDIR: return "it is a folder";
    case EEXIST: return "a file is in the way";
    case EROFS: return "read-only file system";
    case EACCES:
    case EPERM: return writing ? "read-only (no permission to write)" : "no permission to read";
    case ENOSPC: return "disk full";
#ifdef EDQUOT
    case EDQUOT: return "disk quota used up";
#endif
    case EFBIG: return "file too large";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EIO: return "input/output error";
    case ELOOP: return "a loop of links";
    default: return std::strerror(error);
    }
}

const char* host_failure_reason(const FileFailure& failure) {
    switch (failure.why) {
    case Why::NotRegular: return "not a regular file";
    case Why::ForeignLink: return "another user's link (not followed)";
    case Why::LinkToNoFolder: return "its link leads to a missing folder";
    case Why::OtherUsersFile: return "it belongs to another user";
    case Why::Error: break;
    }
    if (failure.of == Of::Folder && (failure.error == EACCES || failure.error == EPERM)) return "no permission to write";
    return host_file_reason(failure.error, !failure.reading);
}

std::string host_failure_text(const FileFailure& failure, const char* folder) {
    const std::string what = failure.reading         ? "cannot read "
                             : failure.of == Of::Folder ? std::string("cannot write in ") + folder + " "
                                                       : "cannot write ";
    return what + failure.path + ": " + host_failure_reason(failure);
}

bool host_write_file(const char* path, const void* data, size_t size, FileFailure* failure) {
    const std::string temp = std::string(path) + ".tmp";
    const FilePiece piece{data, size};
    return host_write_file_aside(path, temp.c_str(), &piece, 1, failure);
}

bool host_write_file_aside(const char* path, const char* temp, const FilePiece* pieces, size_t count,
                           FileFailure* failure) {
    FileFailure local;
    FileFailure& f = failure ? *failure : local;
    return write_aside(path, temp, NameTaking::Replacing, f, [&](std::FILE* file, const std::string& written) {
        for (size_t i = 0; i < count; ++i) {
            const FilePiece& p = pieces[i];
            if (p.size != 0 && std::fwrite(p.data, 1, p.size, file) != p.size) return failed(f, written);
        }
        return true;
    });
}

bool host_copy_file(const char* from, const char* path, const char* temp, FileFailure* failure, NameTaking taking) {
    FileFailure local;
    FileFailure& f = failure ? *failure : local;
    // Only a regular file is read: a pipe or a device at `from` would hold the copy forever.
    std::FILE* source = host_open_file(from);
    if (!source) return failed(f, from, true);
    const bool copied = write_aside(path, temp, taking, f, [&](std::FILE* file, const std::string& written) {
        char buffer[16384];
        for (;;) {
            errno = 0;
            const size_t n = std::fread(buffer, 1, sizeof buffer, source);
            if (n > 0 && std::fwrite(buffer, 1, n, file) != n) return failed(f, written);
            if (n < sizeof buffer) return std::ferror(source) == 0 || failed(f, from, true);
        }
    });
    const int error = errno;
    std::fclose(source);
    errno = error;
    return copied;
}

bool host_write_check(const char* path_arg, const char* temp, FileFailure* failure, NameTaking taking) {
    FileFailure local;
    FileFailure& f = failure ? *failure : local;
    std::string path;
    if (!target_of(path_arg, taking, path, f)) return false;
    const std::string folder = folder_of(path);
    if (!folder_takes_files(folder, fs::path(temp).filename().string())) return folder_failed(f, folder);
    if (taking == NameTaking::Replacing && others_file_in_sticky_folder(path) && !overrides_sticky()) {
        return refused(f, path, Why::OtherUsersFile, EPERM);
    }
    return true;
}

bool host_remove_file(const char* path, FileFailure* failure) {
    FileFailure local;
    FileFailure& f = failure ? *failure : local;
    if (!anything_at(path)) return true;
    std::string file;
    if (!linked_file(path, file, f)) return false;
    // linked_file passed a regular file, or nothing (a link that leads to no file yet).
    if (!anything_at(file)) return true;
    if (!remove_name(file) && errno != ENOENT) return failed(f, file);
    return true;
}

std::FILE* host_open_file(const char* path) {
#if defined(_WIN32)
    return std::fopen(path, "rb");
#else
    struct stat st;
    if (::stat(path, &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    // Not blocking, should a pipe have taken the name since: it is found out before a read.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE* file = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
        file = ::fdopen(fd, "rb");
    }
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
#endif
}

bool host_read_file(const char* path, std::string& text) {
    text.clear();
    std::FILE* file = host_open_file(path);
    if (!file) return false;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return true;
}

BmpWrite host_write_bmp(const char* path, SDL_Surface* surface, FileFailure* failure) {
    SDL_IOStream* io = SDL_IOFromDynamicMem();
    if (!io) return BmpWrite::NotMade;
    // The memory is taken at once for the largest picture the surface can give (four bytes a
    // pixel, the headers and a palette): grown a kilobyte at a time, as the stream otherwise does,
    // a large picture is copied over again for every row written.
    if (surface) {
        const Sint64 largest = static_cast<Sint64>(surface->w) * surface->h * 4 + BMP_HEADERS_MOST;
        SDL_SetNumberProperty(SDL_GetIOProperties(io), SDL_PROP_IOSTREAM_DYNAMIC_CHUNKSIZE_NUMBER, largest);
    }
    BmpWrite result = BmpWrite::NotMade;
    if (SDL_SaveBMP_IO(surface, io, false)) {
        const Sint64 size = SDL_TellIO(io);
        const void* data =
            SDL_GetPointerProperty(SDL_GetIOProperties(io), SDL_PROP_IOSTREAM_DYNAMIC_MEMORY_POINTER, nullptr);
        if (data && size > 0) {
            result = host_write_file(path, data, static_cast<size_t>(size), failure) ? BmpWrite::Written
                                                                                    : BmpWrite::NotWritten;
        }
    }
    // Closing the stream frees its memory; the write's reason outlives it.
    const int error = errno;
    SDL_CloseIO(io);
    errno = error;
    return result;
}

void host_set_file_sync(FileSync sync) { g_file_sync = sync ? sync : platform_file_sync; }
void host_set_folder_sync(FolderSync sync) { g_folder_sync = sync ? sync : platform_folder_sync; }
#if !defined(_WIN32)
void host_set_free_name_steps(NameStep exclusive_rename, NameStep hard_link) {
    g_exclusive_rename = exclusive_rename ? exclusive_rename : platform_exclusive_rename;
    g_hard_link = hard_link ? hard_link : platform_hard_link;
}
void host_set_unnamed_temp_files(bool allowed) { g_unnamed_temps = allowed; }
#endif

}  // namespace kn
