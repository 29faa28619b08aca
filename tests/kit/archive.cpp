// Synthetic game data archives: name hashes, directory entries, archive files.
#include "kit/archive.h"

namespace kit {

namespace {

constexpr uint16_t DIRECTORY_NAME_AT = 0x0042;
constexpr uint16_t ARCHIVE_NAME_AT = 0x0066;
constexpr uint16_t DIRECTORY_AT = 0x027C;
// Puts the first file at offset 9, so offset 0 never stands for a file's data.
constexpr size_t ARCHIVE_PAD = 9;

// Plain char may be unsigned on some compilers; the cast makes byte E9h count as -23 on all of
// them.
int32_t signed_byte(char c) { return static_cast<signed char>(c); }

void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// "AB" gives 65 + 66 * 257 = 17027. Overflow of the 32-bit sums does no harm, since only the low
// 16 bits are kept.
uint16_t archive_h1(const std::string& name) {
    uint32_t sum = 0;
    uint32_t power = 1;
    for (char c : name) {
        sum += static_cast<uint32_t>(signed_byte(c)) * power;
        power *= 257;
    }
    return static_cast<uint16_t>(sum);
}

// The first character counts zero times and the last is left out: "ABC" gives 1 * 66. Writing the
// test as i + 1 < size keeps an empty name from wrapping below zero.
uint16_t archive_h2(const std::string& name) {
    int64_t sum = 0;
    for (size_t i = 1; i + 1 < name.size(); ++i) sum += static_cast<int64_t>(i) * signed_byte(name[i]);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

Archive build_archive(const std::vector<ArchiveFile>& files) {
    Archive a;
    a.data.assign(ARCHIVE_PAD, 0xEE);
    for (const ArchiveFile& f : files) {
        DirectoryEntry e;
        e.h1 = archive_h1(f.name);
        e.h2 = archive_h2(f.name);
        e.flag = f.flag;
        // Must be taken before the data is appended, while the archive's size is still this file's
        // start.
        e.offset = static_cast<uint32_t>(a.data.size());
        // The extra 1 is in the length only; no byte is added to the data. A file of 65,535 bytes
        // gets low word 0 and high word 1.
        const uint32_t stored = static_cast<uint32_t>(f.data.size()) + 1;
        e.stored_length = static_cast<uint16_t>(stored);
        e.length_high = static_cast<uint16_t>(stored >> 16);
        a.entries.push_back(e);
        a.data.insert(a.data.end(), f.data.begin(), f.data.end());
    }
    return a;
}

Bytes directory_bytes(const std::vector<DirectoryEntry>& entries) {
    Bytes b;
    for (const DirectoryEntry& e : entries) {
        // h2 comes before h1 in the stored entry.
        put16(b, e.h2);
        put16(b, e.h1);
        b.push_back(e.flag);
        b.push_back(0);
        put16(b, static_cast<uint16_t>(e.offset));
        put16(b, static_cast<uint16_t>(e.offset >> 16));
        put16(b, e.stored_length);
        put16(b, e.length_high);
    }
    b.insert(b.end(), 14, 0);
    return b;
}

void install_archive(const std::filesystem::path& folder, const Archive& archive,
                     const std::string& archive_name, const std::string& directory_name) {
    // Three characters and the terminator fill DS:0066-0069. ADD_FAILURE marks the test failed but
    // does not stop the planting.
    if (archive_name.size() > 3) ADD_FAILURE() << "archive name longer than 3 characters";
    if (directory_name.size() >= ARCHIVE_NAME_AT - DIRECTORY_NAME_AT) {
        ADD_FAILURE() << "directory name runs into the archive name";
    }
    const Bytes dir = directory_bytes(archive.entries);
    write_file(folder / archive_name, archive.data);
    write_file(folder / directory_name, dir);
    plant_ds_string(ARCHIVE_NAME_AT, archive_name);
    plant_ds_string(DIRECTORY_NAME_AT, directory_name);
    plant_ds(DIRECTORY_AT, dir);
}

}  // namespace kit
