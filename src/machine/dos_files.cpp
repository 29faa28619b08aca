// DOS file handles 5-19 on host files of the game folder: open, read, write, seek, close.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/host.h"
#include "machine/dos.h"

namespace kn {

namespace {

constexpr int HANDLE_COUNT = DOS_LAST_HANDLE - DOS_FIRST_HANDLE + 1;

// The last file operation that failed since the last open began, in words. Made before the
// handle table, so that it outlives the table's closing of its files at exit.
std::string g_failure;

// The table owns its files. Its destructor runs at every exit of the process (std::exit from
// host_exit and host_fatal included), so no file is left unflushed or open.
struct HandleTable {
    std::FILE* files[HANDLE_COUNT] = {};
    std::string paths[HANDLE_COUNT];  // the host path of each open file
    ~HandleTable() { dos_close_all(); }
};
HandleTable g_handles;

void failed(const std::string& what, const std::string& path, int error, bool writing) {
    g_failure = what + " " + path + ": " + host_file_reason(error, writing);
}

// The path a name of the game folder stands for, for a message when no file was found for it.
std::string folder_path(const char* rest) {
    const char* dir = host_game_dir();
    return std::string(dir && *dir ? dir : ".") + "/" + rest;
}

std::FILE* file_of(int16_t handle) {
    if (handle < DOS_FIRST_HANDLE || handle > DOS_LAST_HANDLE) return nullptr;
    return g_handles.files[handle - DOS_FIRST_HANDLE];
}

// The file name of a DOS path: a drive and the folders in front of it are dropped; null when
// nothing is left.
const char* file_part(const char* name) {
    if (!name) return nullptr;
    const char* rest = name;
    if (rest[0] && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') rest += 2;
    for (const char* p = rest; *p; ++p) {
        if (*p == '/' || *p == '\\') rest = p + 1;
    }
    return *rest ? rest : nullptr;
}

}  // namespace

std::string dos_host_path(const char* name, bool create) {
    const char* rest = file_part(name);
    if (!rest) return {};
    char* path = host_game_path(rest, create);
    if (!path) return {};
    std::string out(path);
    host_free(path);
    return out;
}

std::string dos_folder_path(const char* name) {
    const char* rest = file_part(name);
    return rest ? folder_path(rest) : std::string(name ? name : "");
}

std::string ds_string(uint16_t off) {
    std::string out;
    for (uint32_t i = 0; i < 0xFFFF; ++i) {
        const char c = static_cast<char>(ds_rd8(static_cast<uint16_t>(off + i)));
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

int16_t dos_open_name(const char* name, const char* mode, bool create) {
    g_failure.clear();
    const bool writing = mode && (mode[0] != 'r' || std::string(mode).find('+') != std::string::npos);
    const std::string what = writing ? "cannot open for writing" : "cannot open";
    int slot = 0;
    while (slot < HANDLE_COUNT && g_handles.files[slot]) ++slot;
    if (!name) return -1;
    if (slot == HANDLE_COUNT) {
        g_failure = what + " " + name + ": all " + std::to_string(HANDLE_COUNT) + " DOS file handles are open";
        return -1;
    }
    // Only the file name counts: a drive and the folders in front of it are dropped.
    const std::string path = dos_host_path(name, create);
    if (path.empty()) {
        const char* rest = file_part(name);
        std::error_code ec;
        if (!rest) g_failure = what + " \"" + name + "\": not a file name";
        else if (create || std::filesystem::is_directory(folder_path(rest), ec)) failed(what, folder_path(rest), EISDIR, writing);
        else failed(what, folder_path(rest), ENOENT, writing);
        return -1;
    }
    // Port: the host's fopen opened whatever stood at the name (a pipe there held the game until
    // something wrote to it), and a name that held no regular file was read as a missing one; only
    // a regular file is opened now, anything else failing as a file that cannot be opened does,
    // the message saying what is there.
    FileFailure failure;
    std::FILE* f = host_open_file(path.c_str(), mode, &failure);
    if (!f) {
        g_failure = what + " " + path + ": " + host_failure_reason(failure);
        return -1;
    }
    // Unbuffered, as DOS writes go straight to the disk: a write's count is then what reached
    // the file (a full disk gives a short count, never a full one).
    std::setvbuf(f, nullptr, _IONBF, 0);
    g_handles.files[slot] = f;
    g_handles.paths[slot] = path;
    return static_cast<int16_t>(DOS_FIRST_HANDLE + slot);
}

int16_t dos_open(uint16_t name_offset, const char* mode, bool create) {
    return dos_open_name(ds_string(name_offset).c_str(), mode, create);
}

int16_t dos_open_read(uint16_t name_offset) { return dos_open(name_offset, "rb", false); }

bool dos_rename(const char* from, const char* to) {
    const std::string source = dos_host_path(from, false);
    const std::string target = dos_host_path(to, true);
    const char* to_rest = file_part(to);
    if (source.empty() || target.empty()) {
        failed("cannot rename", dos_folder_path(from) + " to " + (to_rest ? to_rest : ""), source.empty() ? ENOENT : EISDIR,
               true);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(source, target, ec);
    if (ec) failed("cannot rename", source + " to " + (to_rest ? to_rest : ""), ec.value(), true);
    return !ec;
}

bool dos_remove(const char* name) {
    const std::string path = dos_host_path(name, false);
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::remove(path, ec) && !ec;
}

bool dos_handle_open(int16_t handle) { return file_of(handle) != nullptr; }

uint32_t dos_transfer(int16_t handle, uint32_t lin, uint32_t count, bool write) {
    std::FILE* f = file_of(handle);
    if (!f || lin >= MEM_SIZE) return 0;
    const uint32_t n = count < MEM_SIZE - lin ? count : MEM_SIZE - lin;
    const std::string& path = g_handles.paths[handle - DOS_FIRST_HANDLE];
    errno = 0;
    if (!write) {
        const size_t got = std::fread(mem + lin, 1, n, f);
        if (got < n && std::ferror(f)) failed("cannot read", path, errno, false);
        return static_cast<uint32_t>(got);
    }
    // Port: a DOS handle goes from reading to writing at will; a host stream needs a seek in
    // between, which this one to the current position gives.
    std::fseek(f, 0, SEEK_CUR);
    std::clearerr(f);
    errno = 0;
    const size_t put = std::fwrite(mem + lin, 1, n, f);
    if (put < n) failed("cannot write", path, errno, true);
    return static_cast<uint32_t>(put);
}

namespace {

// A read or write on a handle: the count moved, or the invalid-handle error when it is not open.
uint16_t transfer_on_handle(int16_t handle, FarPtr buffer, uint16_t count, bool* ok, bool write) {
    const bool open = dos_handle_open(handle);
    if (ok) *ok = open;
    if (!open) return DOS_INVALID_HANDLE;
    return static_cast<uint16_t>(dos_transfer(handle, buffer.lin(), count, write));
}

}  // namespace

uint16_t dos_read_handle(int16_t handle, FarPtr buffer, uint16_t count, bool* ok) {
    return transfer_on_handle(handle, buffer, count, ok, false);
}

uint16_t dos_read(FarPtr buffer, uint16_t count, int16_t handle) {
    return dos_read_handle(handle, buffer, count, nullptr);
}

uint16_t dos_write_handle(int16_t handle, FarPtr buffer, uint16_t count, bool* ok) {
    return transfer_on_handle(handle, buffer, count, ok, true);
}

uint16_t dos_seek(int16_t handle, uint16_t low, uint16_t high) {
    std::FILE* f = file_of(handle);
    if (!f) return 0;
    const long position = static_cast<long>((uint32_t{high} << 16) | low);
    return std::fseek(f, position, SEEK_SET) == 0 ? 1 : 0;
}

int32_t dos_lseek(int16_t handle, int32_t offset, uint8_t origin) {
    std::FILE* f = file_of(handle);
    if (!f || origin > 2) return -1;
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (std::fseek(f, offset, whence[origin]) != 0) return -1;
    return dos_tell(handle);
}

int32_t dos_tell(int16_t handle) {
    std::FILE* f = file_of(handle);
    if (!f) return -1;
    const long position = std::ftell(f);
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

uint16_t dos_file_size(int16_t handle) {
    std::FILE* f = file_of(handle);
    if (!f) return 0xFFFF;
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    const uint16_t size = end < 0 ? 0xFFFF : static_cast<uint16_t>(end);
    std::fseek(f, 0, SEEK_SET);
    return size;
}

bool dos_close_handle(int16_t handle) {
    std::FILE* f = file_of(handle);
    if (!f) return false;
    g_handles.files[handle - DOS_FIRST_HANDLE] = nullptr;
    std::string path = std::move(g_handles.paths[handle - DOS_FIRST_HANDLE]);
    g_handles.paths[handle - DOS_FIRST_HANDLE].clear();
    errno = 0;
    if (std::fclose(f) == 0) return true;
    failed("cannot finish writing", path, errno, true);
    return false;
}

void dos_close(int16_t handle) { dos_close_handle(handle); }

const std::string& dos_file_failure() { return g_failure; }

void dos_note_failure(const std::string& text) { g_failure = text; }

std::string dos_handle_path(int16_t handle) {
    return file_of(handle) ? g_handles.paths[handle - DOS_FIRST_HANDLE] : std::string();
}

void dos_close_all() {
    for (int16_t h = DOS_FIRST_HANDLE; h <= DOS_LAST_HANDLE; ++h) dos_close_handle(h);
}

}  // namespace kn
