// Files written whole: aside, flushed to the disk, renamed, and the folder flushed after them.
#include "host/file_write.h"

#include <SDL3/SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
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

FileSync g_file_sync = platform_file_sync;
FolderSync g_folder_sync = platform_folder_sync;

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

// The file a write to `path` replaces: `path` itself, or the file its chain of symbolic links
// finally names (a relative link read against the folder of the link). False, errno ELOOP, for a
// chain that does not end.
bool linked_file(const std::string& path, std::string& file) {
    file = path;
    for (int links = 0; links <= LINKS_MOST; ++links) {
        std::error_code ec;
        if (fs::symlink_status(file, ec).type() != fs::file_type::symlink) return true;
        const fs::path to = fs::read_symlink(file, ec);
        if (ec) return true;  // the steps that follow give the reason
        file = to.is_absolute() ? to.string() : (fs::path(file).parent_path() / to).string();
    }
    errno = ELOOP;
    return false;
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

// Makes the temporary file `temp` anew: whatever file or link stands at its name is removed
// first (a folder is not: the write fails, EISDIR), then the file is created exclusively, so
// that it is never a file reached through a link; a name taken again in between fails with
// EEXIST. The file gets the permission bits `mode` when not negative, else the usual ones
// (0666 less the umask). Null on failure, errno telling why.
std::FILE* make_temp(const std::string& temp, int mode) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(temp, ec);
    if (fs::is_directory(st)) {
        errno = EISDIR;
        return nullptr;
    }
#if defined(_WIN32)
    if (fs::exists(st) && ::_unlink(temp.c_str()) != 0 && errno != ENOENT) return nullptr;
    const int fd = ::_open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    (void)mode;  // Windows keeps no permission bits but the read-only flag, never on a file replaced
    std::FILE* file = ::_fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::_close(fd);
        ::_unlink(temp.c_str());
        errno = error;
    }
    return file;
#else
    if (fs::exists(st) && ::unlink(temp.c_str()) != 0 && errno != ENOENT) return nullptr;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = nullptr;
    if (mode < 0 || ::fchmod(fd, static_cast<mode_t>(mode)) == 0) file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = error;
    }
    return file;
#endif
}

// Gives the file at `temp` the name `path` only when nothing holds that name; EEXIST when
// something does.
bool take_free_name(const std::string& temp, const std::string& path) {
#if defined(_WIN32)
    // Windows' rename never replaces a file.
    return std::rename(temp.c_str(), path.c_str()) == 0;
#else
#if defined(__linux__)
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
    // A file system that cannot rename without replacing: a second link takes the name, which
    // only a free name allows, and the temporary name goes.
    if (::link(temp.c_str(), path.c_str()) != 0) return false;
    ::unlink(temp.c_str());
    return true;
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

// A failure of `path` with the reason in errno, noted in `failure` and left in errno; false.
bool failed(FileFailure& failure, const std::string& path, bool reading = false) {
    failure = FileFailure{path, errno, reading};
    errno = failure.error;
    return false;
}

// Writes `path` whole through the temporary file `temp`: `fill` writes the contents to the open
// temporary file and returns false, with `failure` set, when it could not. The steps in order:
// when replacing, the file a link at `path` leads to is the file written, and its temporary file
// goes beside it, and a file that the user may not write is refused before anything is made
// (when only a free name will do, a name already taken is refused); the temporary file is made
// anew with the mode of the file it replaces, filled, flushed to the disk (before the rename: after
// a power cut the name holds the old contents or the new, never a file cut short) and closed,
// then takes the name, and the folder is flushed (its failure is no failure of the write:
// file_write.h says why). When a step fails the temporary file made is removed, the earlier file
// stays as it was, and `failure` and errno say why.
template <typename Fill>
bool write_aside(const char* path_arg, const char* temp_arg, NameTaking taking, FileFailure& failure, Fill fill) {
    std::string path = path_arg;
    std::string temp = temp_arg;
    int mode = -1;
    if (taking == NameTaking::Replacing) {
        std::string linked;
        if (!linked_file(path, linked)) return failed(failure, path);
        if (linked != path) {
            temp = (fs::path(linked).parent_path() / fs::path(temp).filename()).string();
            path = linked;
        }
        if (!may_write(path)) return failed(failure, path);
#if !defined(_WIN32)
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = static_cast<int>(st.st_mode & 0777);
#endif
    } else if (anything_at(path)) {
        errno = EEXIST;
        return failed(failure, path);
    }
    std::FILE* file = make_temp(temp, mode);
    if (!file) return failed(failure, temp);
    bool ok = fill(file, temp);
    if (ok && (std::fflush(file) != 0 || !g_file_sync(file))) ok = failed(failure, temp);
    if (std::fclose(file) != 0 && ok) ok = failed(failure, temp);
    if (ok) {
        const bool named = taking == NameTaking::Replacing ? take_name(temp, path) : take_free_name(temp, path);
        if (named) {
            g_folder_sync(folder_of(path).c_str());
            return true;
        }
        failed(failure, path);
    }
    // The caller may tell why from errno: the clean-up keeps the failing step's.
#if defined(_WIN32)
    ::_unlink(temp.c_str());
#else
    ::unlink(temp.c_str());
#endif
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

std::string host_failure_text(const FileFailure& failure) {
    return std::string(failure.reading ? "cannot read " : "cannot write ") + failure.path + ": " +
           host_file_reason(failure.error, !failure.reading);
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
    return write_aside(path, temp, NameTaking::Replacing, f, [&](std::FILE* file, const std::string& made) {
        for (size_t i = 0; i < count; ++i) {
            const FilePiece& p = pieces[i];
            if (p.size != 0 && std::fwrite(p.data, 1, p.size, file) != p.size) return failed(f, made);
        }
        return true;
    });
}

bool host_copy_file(const char* from, const char* path, const char* temp, FileFailure* failure, NameTaking taking) {
    FileFailure local;
    FileFailure& f = failure ? *failure : local;
    std::FILE* source = std::fopen(from, "rb");
    if (!source) return failed(f, from, true);
    const bool copied = write_aside(path, temp, taking, f, [&](std::FILE* file, const std::string& made) {
        char buffer[16384];
        for (;;) {
            errno = 0;
            const size_t n = std::fread(buffer, 1, sizeof buffer, source);
            if (n > 0 && std::fwrite(buffer, 1, n, file) != n) return failed(f, made);
            if (n < sizeof buffer) return std::ferror(source) == 0 || failed(f, from, true);
        }
    });
    const int error = errno;
    std::fclose(source);
    errno = error;
    return copied;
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

}  // namespace kn
