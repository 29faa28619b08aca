// The host's file steps on Windows: temporary files made exclusively, flushes, and renames that
// the system never lets replace a file held open.
#if defined(_WIN32)

#include "host/file_steps.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kn {

namespace fs = std::filesystem;

namespace {

// Opens a new file at `name` exclusively: its descriptor, or -1 with errno.
int create_exclusive(const std::string& name) {
    return ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

}  // namespace

bool platform_file_sync(std::FILE* file) { return _commit(_fileno(file)) == 0; }

// The folder entry is kept with the file's own data: there is nothing to flush.
bool platform_folder_sync(const char*) { return true; }

bool remove_name(const std::string& path) { return ::_unlink(path.c_str()) == 0; }

long own_process() { return static_cast<long>(::_getpid()); }

bool process_alive(long pid) {
    if (pid <= 0) return true;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // there, but another user's
    DWORD code = 0;
    const bool alive = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
}

void remove_if_dead(const std::string& path) {
    // A file that a process holds open cannot be removed.
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::regular) remove_name(path);
}

// Windows has no sticky folders and no links planted for others to follow.
bool foreign_link(const std::string&) { return false; }
bool others_file_in_sticky_folder(const std::string&) { return false; }
bool overrides_sticky() { return false; }

bool may_write(const std::string& path) { return ::_access(path.c_str(), 0) != 0 || ::_access(path.c_str(), 2) == 0; }

// Windows keeps no permission bits but the read-only flag, never on a file replaced, and a new
// file's owner is the one its folder gives.
Kept kept_of(const std::string&) { return {}; }

bool open_temp(Temp& t, const Kept&, bool) {
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        const std::string name = temp_name(t);
        const int fd = create_exclusive(name);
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
}

// Every temporary file has its name from the start.
bool name_temp(Temp& t) { return !t.name.empty(); }

bool make_new_file(const std::string& name) {
    const int fd = create_exclusive(name);
    if (fd < 0) return false;
    ::_close(fd);
    return true;
}

bool take_free_name(const std::string& temp, const std::string& path) {
    // Windows' rename never replaces a file; a name taken may be told as EACCES.
    if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
    if ((errno == EACCES || errno == EEXIST) && anything_at(path)) errno = EEXIST;
    return false;
}

bool take_name(const std::string& temp, const std::string& path) {
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) errno = ec.default_error_condition().value();
    return !ec;
}

// A file held open (as the C run-time opens it) cannot be renamed.
bool open_files_take_names() { return false; }

}  // namespace kn

#endif
