// The loader of KN.EXE: reads the MZ file, unpacks EXEPACK, relocates to 1000h and checks the build.
#include "machine/exe_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "machine/addresses.h"
#include "machine/memory.h"

namespace kn {

namespace {

// The genuine file is about 180 KB; no more than this is read of any file.
constexpr uint64_t MAX_FILE_BYTES = 1u << 20;

uint16_t word_at(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Reads the file's first MAX_FILE_BYTES bytes (all of a smaller file); `size` is the whole
// file's size. False with `why` set to the host's reason when the file cannot be read.
bool read_file_start(const std::string& path, std::vector<uint8_t>& out, uint64_t& size, std::string& why) {
    // Only a regular file is read: a pipe or a device at the name (or where its link leads) is
    // refused before anything waits on it.
    FileFailure failure;
    std::FILE* file = host_open_file(path.c_str(), "rb", &failure);
    if (!file) {
        why = host_failure_reason(failure);
        return false;
    }
    errno = 0;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long end = ok ? std::ftell(file) : -1;
    ok = end >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        size = static_cast<uint64_t>(end);
        out.resize(static_cast<size_t>(std::min(size, MAX_FILE_BYTES)));
        errno = 0;
        ok = std::fread(out.data(), 1, out.size(), file) == out.size();
    }
    if (!ok) why = host_file_reason(errno, false);
    std::fclose(file);
    return ok;
}

std::string unexpected_image(const std::string& path, uint64_t bytes, uint64_t relocs) {
    return path + ": unexpected load image (" + std::to_string(bytes) + " bytes, " +
           std::to_string(relocs) + " relocations); expected KN.EXE of Kestrun (Halverin, 1990)";
}

bool has_rb(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() && b[at] == 'R' && b[at + 1] == 'B';
}

}  // namespace

bool exepack_unpack(const std::vector<uint8_t>& module, uint16_t initial_cs,
                    std::vector<uint8_t>& image, std::vector<Relocation>& relocations,
                    std::string& error) {
    const size_t h = size_t{initial_cs} * 16;
    if (module.size() < h + 18) {
        error = "EXEPACK header out of range";
        return false;
    }
    uint32_t skip = 1;
    if (has_rb(module, h + 16)) {
        skip = word_at(module, h + 14);
    } else if (!has_rb(module, h + 14)) {
        error = "not an EXEPACK file";
        return false;
    }
    const size_t block_size = std::min<size_t>(module.size() - h, word_at(module, h + 6));
    const size_t dest_bytes = size_t{word_at(module, h + 12)} * 16;
    if (block_size < 22) {
        error = "EXEPACK relocation table not found";
        return false;
    }
    static const char CORRUPT[] = "Packed file is corrupt";
    constexpr size_t TEXT_LEN = sizeof CORRUPT - 1;
    size_t table = 0;
    bool found = false;
    for (size_t at = h; at + TEXT_LEN <= h + block_size; ++at) {
        if (std::memcmp(module.data() + at, CORRUPT, TEXT_LEN) == 0) {
            table = at + TEXT_LEN;
            found = true;
            break;
        }
    }
    if (!found) {
        error = "EXEPACK relocation table not found";
        return false;
    }
    const size_t block_end = h + block_size;
    relocations.clear();
    size_t at = table;
    for (uint32_t section = 0; section < 16; ++section) {
        if (at + 2 > block_end) {
            error = "EXEPACK relocation table truncated";
            return false;
        }
        const uint16_t count = word_at(module, at);
        at += 2;
        for (uint32_t i = 0; i < count; ++i) {
            if (at + 2 > block_end) {
                error = "EXEPACK relocation table truncated";
                return false;
            }
            relocations.push_back({static_cast<uint16_t>(section * 0x1000), word_at(module, at)});
            at += 2;
        }
    }

    // Port: a skip count beyond CS + 1 would make the packed length negative; refuse it.
    if (skip > uint32_t{initial_cs} + 1) {
        error = "EXEPACK data is corrupt";
        return false;
    }
    size_t packed_len = (size_t{initial_cs} + 1 - skip) * 16;
    packed_len = std::min(packed_len, module.size());
    std::vector<uint8_t> buf(std::max(packed_len, dest_bytes), 0);
    std::copy_n(module.begin(), packed_len, buf.begin());

    size_t r = packed_len;
    while (r > 0 && buf[r - 1] == 0xFF) --r;
    size_t w = dest_bytes;
    for (;;) {
        if (r <= 2) {
            error = "EXEPACK data is corrupt";
            return false;
        }
        const uint8_t command = buf[r - 1];
        const size_t n = word_at(buf, r - 3);
        if (command == 0xB2 || command == 0xB3) {
            if (n > r - 3 || n > w) {
                error = "EXEPACK data is corrupt";
                return false;
            }
            r = r - 3 - n;
            std::memmove(buf.data() + (w - n), buf.data() + r, n);
        } else if (command == 0xB0 || command == 0xB1) {
            if (r <= 3 || n > w) {
                error = "EXEPACK data is corrupt";
                return false;
            }
            std::memset(buf.data() + (w - n), buf[r - 4], n);
            r -= 4;
        } else {
            error = "EXEPACK data is corrupt";
            return false;
        }
        if (command & 1) break;
        w -= n;
    }
    image.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(dest_bytes));
    return true;
}

bool mem_load_exe(const std::string& path, ExeInfo& info, std::string& error) {
    info = ExeInfo{};
    // Port: the whole file was read, however large; only its first MiB is read now. What lies
    // behind the load module is not looked at (DOS does not load it either), and a load module
    // reaching past the first MiB is refused with the size its header gives.
    std::vector<uint8_t> file;
    uint64_t file_size = 0;
    std::string why;
    // Port: the message was "cannot read" and the path alone; the host's reason follows it now,
    // so that a KN.EXE that is there but cannot be read is told from one that is missing.
    if (!read_file_start(path, file, file_size, why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    info.read = true;
    if (file.size() < 28 || file[0] != 'M' || file[1] != 'Z') {
        error = path + " is not a DOS executable";
        return false;
    }
    const uint16_t last_page = word_at(file, 2);
    const uint16_t pages = word_at(file, 4);
    const uint16_t reloc_count = word_at(file, 6);
    const uint16_t header_paras = word_at(file, 8);
    const uint16_t initial_cs = word_at(file, 0x16);
    const uint16_t reloc_table = word_at(file, 0x18);

    uint64_t image_end = uint64_t{pages} * 512;
    if (last_page != 0) image_end -= 512 - uint64_t{last_page};  // wraps when pages is 0 ...
    image_end = std::min<uint64_t>(image_end, file_size);        // ... and is capped here
    const uint64_t header_bytes = uint64_t{header_paras} * 16;
    if (header_bytes >= image_end) {
        error = path + ": bad MZ header";
        return false;
    }
    if (image_end > file.size()) {
        // The relocation entries the file holds, as far as the header counts them.
        const uint64_t table_room = file_size > reloc_table ? (file_size - reloc_table) / 4 : 0;
        error = unexpected_image(path, image_end - header_bytes, std::min<uint64_t>(reloc_count, table_room));
        return false;
    }
    std::vector<uint8_t> module(file.begin() + static_cast<std::ptrdiff_t>(header_bytes),
                                file.begin() + static_cast<std::ptrdiff_t>(image_end));

    const size_t h = size_t{initial_cs} * 16;
    info.exepack = module.size() >= h + 18 && (has_rb(module, h + 14) || has_rb(module, h + 16));

    std::vector<uint8_t> image;
    std::vector<Relocation> relocations;
    if (info.exepack) {
        std::string why;
        if (!exepack_unpack(module, initial_cs, image, relocations, why)) {
            error = path + ": " + why;
            return false;
        }
    } else {
        image = std::move(module);
        for (uint32_t i = 0; i < reloc_count; ++i) {
            const size_t at = size_t{reloc_table} + size_t{i} * 4;
            if (at + 4 > file.size()) break;
            relocations.push_back({word_at(file, at + 2), word_at(file, at)});
        }
    }

    if (image.size() != KN_IMAGE_BYTES || relocations.size() != KN_RELOCATIONS) {
        error = unexpected_image(path, image.size(), relocations.size());
        return false;
    }

    std::memset(mem, 0, MEM_SIZE);
    std::copy(image.begin(), image.end(), mem + KN_IMAGE_LINEAR);
    for (const Relocation& r : relocations) {
        const uint32_t at = uint32_t{r.segment} * 16 + r.offset;
        if (at > KN_IMAGE_BYTES - 2) continue;  // the word would end beyond the image
        mem[KN_IMAGE_LINEAR + at + 1] = static_cast<uint8_t>(mem[KN_IMAGE_LINEAR + at + 1] + 0x10);
    }

    if (std::memcmp(ds_cfg_name.str(), "KESTRUN.CFG", 12) != 0 ||
        std::memcmp(ds_roster_name.str(), "KNROSTER.DAT", 13) != 0 ||
        std::memcmp(ds_r6003_text.str(), "R6003", 5) != 0) {
        error = path + " is not the expected KN.EXE (Kestrun, Halverin 1990)";
        return false;
    }
    info.image_bytes = KN_IMAGE_BYTES;
    info.relocations = static_cast<uint32_t>(relocations.size());
    return true;
}

}  // namespace kn
