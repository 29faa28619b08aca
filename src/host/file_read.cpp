// Reading the files the port reads: the regular-file open and the whole-file read.
#include "host/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#if defined(_WIN32)
#include <filesystem>
#include <system_error>
#endif

namespace kn {

namespace {

using Why = FileFailure::Why;

// A refused open: errno and the failure (when asked for) tell why; always null.
std::FILE* refused(const char* path, bool reading, int error, Why why, FileFailure* failure) {
    if (failure) *failure = FileFailure{path, error, reading, FileFailure::Of::File, why};
    errno = error;
    return nullptr;
}

#if !defined(_WIN32)
// The refusal of what stands at the name and is not a regular file.
std::FILE* not_regular(const char* path, bool reading, mode_t type, FileFailure* failure) {
    if (S_ISDIR(type)) return refused(path, reading, EISDIR, Why::Error, failure);
    return refused(path, reading, EINVAL, Why::NotRegular, failure);
}
#endif

}  // namespace

std::FILE* host_open_file(const char* path, const char* mode, FileFailure* failure) {
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool reading = mode[0] == 'r' && !update;
    const bool creates = mode[0] == 'w' || mode[0] == 'a';
    if (!reading && !update && !creates) return refused(path, reading, EINVAL, Why::Error, failure);
#if defined(_WIN32)
    // The system's own open does not wait on what it opens; what stands at the name is looked at
    // first all the same, so that only a regular file is read or written.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(st)) return refused(path, reading, EISDIR, Why::Error, failure);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        return refused(path, reading, EINVAL, Why::NotRegular, failure);
    }
    errno = 0;
    std::FILE* file = std::fopen(path, mode);
    if (!file) return refused(path, reading, errno, Why::Error, failure);
    return file;
#else
    struct stat st;
    if (::stat(path, &st) != 0) {
        // Nothing at the name: the open makes the file, where the mode may create one.
        if (!creates || errno != ENOENT) return refused(path, reading, errno, Why::Error, failure);
    } else if (!S_ISREG(st.st_mode)) {
        return not_regular(path, reading, st.st_mode, failure);
    }
    int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    flags |= update ? O_RDWR : reading ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    // Not waiting, should a pipe have taken the name since the look: it is found out below.
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return refused(path, reading, errno, Why::Error, failure);
    std::FILE* file = nullptr;
    if (::fstat(fd, &st) != 0) {
        refused(path, reading, errno, Why::Error, failure);
    } else if (!S_ISREG(st.st_mode)) {
        not_regular(path, reading, st.st_mode, failure);
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        refused(path, reading, errno, Why::Error, failure);
    } else if (!(file = ::fdopen(fd, mode))) {
        refused(path, reading, errno, Why::Error, failure);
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

}  // namespace kn
