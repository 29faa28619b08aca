// The host's file steps on POSIX systems: flushes, temporary files made without a name (Linux) or
// exclusively, their locks, the rename that never replaces, and the system's rules on links and
// sticky folders.
#if !defined(_WIN32)

#include "host/file_steps.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/file_write.h"

namespace kn {

namespace {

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

// Opens a new file at `name` exclusively, never through a link: its descriptor, or -1 with errno.
int create_exclusive(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

bool platform_file_sync(std::FILE* file) { return fsync(fileno(file)) == 0; }

bool platform_folder_sync(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool remove_name(const std::string& path) { return ::unlink(path.c_str()) == 0; }

long own_process() { return static_cast<long>(::getpid()); }

bool process_alive(long pid) {
    if (pid <= 0) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void remove_if_dead(const std::string& path) {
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
}

bool foreign_link(const std::string& link) {
    struct stat l, folder;
    if (::lstat(link.c_str(), &l) != 0 || ::stat(folder_of(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && l.st_uid != ::geteuid() && l.st_uid != folder.st_uid;
}

bool others_file_in_sticky_folder(const std::string& path) {
    struct stat file, folder;
    if (::lstat(path.c_str(), &file) != 0 || ::stat(folder_of(path).c_str(), &folder) != 0) return false;
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && file.st_uid != me && folder.st_uid != me;
}

bool overrides_sticky() {
#if defined(__linux__)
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
#endif
    return ::geteuid() == 0;
}

bool may_write(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) != 0) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

Kept kept_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {static_cast<int>(st.st_mode & 0777), static_cast<long>(st.st_uid), static_cast<long>(st.st_gid)};
}

bool open_temp(Temp& t, const Kept& kept, bool unnamed) {
    int fd = -1;
#if defined(O_TMPFILE)
    // Named through /proc/self/fd once whole: without it the file could not be named.
    if (unnamed && g_unnamed_temps && ::access("/proc/self/fd", X_OK) == 0) {
        fd = ::open(t.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // A file system (or a kernel) without such files: a name from the start.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) return false;
    }
#else
    (void)unnamed;
#endif
    std::string name;
    for (int tries = 0; fd < 0 && tries < NAME_TRIES; ++tries) {
        name = temp_name(t);
        fd = create_exclusive(name);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;  // EEXIST: every name tried was taken
    // The lock tells a live write's file from a killed one's; a file system without locks leaves
    // the process id alone to tell them apart.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Port: a file replaced by the superuser's write became the superuser's, so that the player
    // could no longer write it; it keeps its owner and group. Only a process that may give files
    // away can; for any other the new file stays its own, as before.
    struct stat made;
    if (kept.owner >= 0 && ::fstat(fd, &made) == 0 &&
        (static_cast<long>(made.st_uid) != kept.owner || static_cast<long>(made.st_gid) != kept.group)) {
        [[maybe_unused]] const int given =
            ::fchown(fd, static_cast<uid_t>(kept.owner), static_cast<gid_t>(kept.group));
    }
    if (kept.mode < 0 || ::fchmod(fd, static_cast<mode_t>(kept.mode)) == 0) t.file = ::fdopen(fd, "wb");
    if (!t.file) {
        const int error = errno;
        ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
        errno = error;
        return false;
    }
    t.name = name;
    return true;
}

bool name_temp(Temp& t) {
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
}

bool make_new_file(const std::string& name) {
    const int fd = create_exclusive(name);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool take_free_name(const std::string& temp, const std::string& path) {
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
}

bool take_name(const std::string& temp, const std::string& path) { return std::rename(temp.c_str(), path.c_str()) == 0; }

bool open_files_take_names() { return true; }

void host_set_free_name_steps(NameStep exclusive_rename, NameStep hard_link) {
    g_exclusive_rename = exclusive_rename ? exclusive_rename : platform_exclusive_rename;
    g_hard_link = hard_link ? hard_link : platform_hard_link;
}
void host_set_unnamed_temp_files(bool allowed) { g_unnamed_temps = allowed; }

}  // namespace kn

#endif
