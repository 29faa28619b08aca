// Synthetic game data archives: a directory of name hashes and the archive file it indexes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// The DOS game's two name hashes, computed here on their own (as sums of powers), characters
// taken as signed bytes, modulo 65,536.
uint16_t archive_h1(const std::string& name);  // sum of c[i] * 257^i
uint16_t archive_h2(const std::string& name);  // sum of i * c[i] for i = 0 .. length - 2

// A file stored in the archive.
struct ArchiveFile {
    std::string name;
    Bytes data;
    uint8_t flag = 0;  // the entry's flag byte
};

// One 14-byte directory entry.
struct DirectoryEntry {
    uint16_t h2 = 0;
    uint16_t h1 = 0;
    uint8_t flag = 0;
    uint32_t offset = 0;         // of the data in the archive file
    uint16_t stored_length = 0;  // the length + 1
    uint16_t length_high = 0;    // high word of the stored length
};

struct Archive {
    std::vector<DirectoryEntry> entries;
    Bytes data;  // the archive file: a short pad of EEh bytes, then each file's data in turn
};

// The directory and archive file for these files, in this order.
Archive build_archive(const std::vector<ArchiveFile>& files);
// The directory as the game's directory file holds it: the entries, then an end entry of zeros.
Bytes directory_bytes(const std::vector<DirectoryEntry>& entries);

// Writes the archive and its directory file into `folder` under these names, plants the two
// names where the game keeps them (DS:0066 and DS:0042) and the directory at DS:027C, as the
// game's start leaves them. The archive's name must fit in front of the flag byte at DS:006A
// (three characters at most).
void install_archive(const std::filesystem::path& folder, const Archive& archive,
                     const std::string& archive_name = "ARC",
                     const std::string& directory_name = "ARC.DIR");

}  // namespace kit
