// Files written whole, the write aside: which file a write replaces, its temporary file, and the
// taking of the name.
#include "host/file_write.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/file_steps.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

// The most a BMP file's headers and palette take: the file header, the largest info header and
// 256 colours of four bytes.
constexpr Sint64 BMP_HEADERS_MOST = 14 + 124 + 256 * 4;

// The most links a chain of symbolic links may hold before it counts as a loop (Linux's own
// limit for a path).
constexpr int LINKS_MOST = 40;

FileSync g_file_sync = platform_file_sync;
FolderSync g_folder_sync = platform_folder_sync;

using Why = FileFailure::Why;
using Of = FileFailure::Of;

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

}  // namespace

std::string folder_of(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool anything_at(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string temp_name(const Temp& t) { return (fs::path(t.folder) / (t.base + unique_part())).string(); }

namespace {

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

// Whether `folder` takes a new file: a temporary file of the base `base` is made there
// exclusively and removed at once. False, errno telling why, when it cannot be made.
bool folder_takes_files(const std::string& folder, const std::string& base) {
    const Temp t{folder, base, {}, nullptr};
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        const std::string name = temp_name(t);
        if (make_new_file(name)) {
            remove_name(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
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

// Makes this write's temporary file in `t` (without a name when `unnamed` allows it), fills it
// and flushes it to the disk, and names it if it has no name yet; the file stays open (t.file) for
// the caller to close. False, with `failure` set, when a step fails; `unnamed_refused` then tells
// that only the naming of a file made without a name failed, for any reason but a taken name.
template <typename Fill>
bool make_temp(Temp& t, const Kept& kept, bool unnamed, const std::string& path, FileFailure& failure, Fill& fill,
               bool& unnamed_refused) {
    unnamed_refused = false;
    if (!open_temp(t, kept, unnamed)) return folder_failed(failure, t.folder);
    if (!fill(t.file, path)) return false;
    if (std::fflush(t.file) != 0 || !g_file_sync(t.file)) return failed(failure, path);
    if (!t.name.empty() || name_temp(t)) return true;
    unnamed_refused = errno != EEXIST;
    return folder_failed(failure, t.folder);
}

// Writes `path` whole through a temporary file of the base name of `temp`: `fill` writes the
// contents to the open temporary file (from the start each time it is called) and returns false,
// with `failure` set, when it could not. The steps in order: when replacing, the file a link at
// `path` leads to is the file written (linked_file says which links are followed), a file that
// the user may not write is refused before anything is made (when only a free name will do, a
// name already taken is refused); the temporary files that killed writes of the base left in the
// folder go; this write's temporary file is made with the mode (and, where the process may give
// it, the owner and group) of the file it replaces, filled, flushed to the disk (before the
// rename: after a power cut the name holds the old contents or the new, never a file cut short)
// and named if it has no name yet; then it takes the name, still open and locked where the system
// allows, and the folder is flushed (its failure is no failure of the write: file_write.h says
// why). A file made without a name that cannot be named (a security module that refuses the link
// through /proc, say) is made again under a name of its own. When a step fails the temporary file
// made is removed, the earlier file stays as it was, and `failure` and errno say why.
template <typename Fill>
bool write_aside(const char* path_arg, const char* temp_arg, NameTaking taking, FileFailure& failure, Fill fill) {
    std::string path;
    if (!target_of(path_arg, taking, path, failure)) return false;
    const Kept kept = taking == NameTaking::Replacing ? kept_of(path) : Kept{};
    const std::string folder = folder_of(path);
    const std::string base = fs::path(temp_arg).filename().string();
    remove_leftovers(folder, base);
    Temp t{folder, base, {}, nullptr};
    bool unnamed_refused = false;
    bool ok = make_temp(t, kept, true, path, failure, fill, unnamed_refused);
    if (unnamed_refused) {
        // Port: a file made without a name that could not be named failed the write, blamed on
        // the folder; it is made again, named from the start.
        std::fclose(t.file);
        t = Temp{folder, base, {}, nullptr};
        ok = make_temp(t, kept, false, path, failure, fill, unnamed_refused);
    }
    // Port: the temporary file was closed, and so unlocked, before it took its name, so that the
    // clean-up of a program that cannot see this process could remove it as a killed write's.
    const bool open_while_named = open_files_take_names();
    if (t.file && !open_while_named) {
        if (std::fclose(t.file) != 0 && ok) ok = failed(failure, path);
        t.file = nullptr;
    }
    bool named = false;
    if (ok) {
        named = taking == NameTaking::Replacing ? take_name(t.name, path) : take_free_name(t.name, path);
        if (!named) {
            if ((errno == EPERM || errno == EACCES) && others_file_in_sticky_folder(path)) {
                refused(failure, path, Why::OtherUsersFile, errno);
            } else {
                failed(failure, path);
            }
        }
    }
    // The caller may tell why from errno: the clean-up keeps the failing step's. A temporary file
    // goes while it is still held.
    if (!named && !t.name.empty()) remove_name(t.name);
    // Flushed to the disk before it took its name, the file is whole there whatever its close
    // says now.
    if (t.file) std::fclose(t.file);
    if (!named) {
        errno = failure.error;
        return false;
    }
    g_folder_sync(folder_of(path).c_str());
    return true;
}

}  // namespace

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
        if (std::fseek(source, 0, SEEK_SET) != 0) return failed(f, from, true);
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
