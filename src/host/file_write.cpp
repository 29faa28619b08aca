// Files written whole: aside, flushed to the disk, renamed, and the folder flushed after them.
#include "host/file_write.h"

#include <SDL3/SDL.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace kn {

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

FileSync g_file_sync = platform_file_sync;
FolderSync g_folder_sync = platform_folder_sync;

// The folder that holds `path`: its parent, or the working folder for a bare name.
std::string folder_of(const char* path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The end of a write aside: the temporary file, written with `written` telling whether every
// byte reached it, is flushed to the disk and closed, then renamed over `path`. Flushed before
// the rename: after a power cut the name holds the old contents or the new, never a file cut
// short. When a step fails the temporary file is removed and `path` stays as it was. Once the
// file has its name the folder is flushed, so that the name lasts too; its failure is no failure
// of the write (file_write.h says why).
bool finish_aside(std::FILE* file, bool written, const char* temp, const char* path) {
    const bool synced = written && std::fflush(file) == 0 && g_file_sync(file);
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (synced && closed) {
        std::filesystem::rename(temp, path, ec);
        if (!ec) {
            g_folder_sync(folder_of(path).c_str());
            return true;
        }
    }
    // The caller may tell why from errno: the clean-up keeps the failing step's.
    const int error = errno;
    std::filesystem::remove(temp, ec);
    errno = error;
    return false;
}

}  // namespace

bool host_write_file(const char* path, const void* data, size_t size) {
    const std::string temp = std::string(path) + ".tmp";
    const FilePiece piece{data, size};
    return host_write_file_aside(path, temp.c_str(), &piece, 1);
}

bool host_write_file_aside(const char* path, const char* temp, const FilePiece* pieces, size_t count) {
    std::FILE* file = std::fopen(temp, "wb");
    if (!file) return false;
    bool written = true;
    for (size_t i = 0; written && i < count; ++i) {
        const FilePiece& p = pieces[i];
        written = p.size == 0 || std::fwrite(p.data, 1, p.size, file) == p.size;
    }
    return finish_aside(file, written, temp, path);
}

bool host_copy_file(const char* from, const char* path, const char* temp) {
    std::FILE* source = std::fopen(from, "rb");
    if (!source) return false;
    std::FILE* file = std::fopen(temp, "wb");
    if (!file) {
        std::fclose(source);
        return false;
    }
    char buffer[16384];
    bool written = true;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, source);
        if (n > 0 && std::fwrite(buffer, 1, n, file) != n) {
            written = false;
            break;
        }
        if (n < sizeof buffer) {
            written = std::ferror(source) == 0;
            break;
        }
    }
    std::fclose(source);
    return finish_aside(file, written, temp, path);
}

BmpWrite host_write_bmp(const char* path, SDL_Surface* surface) {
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
            result = host_write_file(path, data, static_cast<size_t>(size)) ? BmpWrite::Written : BmpWrite::NotWritten;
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
