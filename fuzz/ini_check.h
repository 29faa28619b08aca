// The check of the readers of the port's own files: a read, whatever the file holds, leaves the
// file on disk as it was.
#pragma once

#include "harness.h"

namespace fuzz {

template <typename Read>
void read_leaves_file(const std::filesystem::path& path, const uint8_t* data, size_t size, Read read) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) fail("cannot write the input file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fail("cannot write the input file");
    std::fclose(f);
    read(path);
    if (!file_holds(path, data, size)) fail("the read changed the file on disk");
}

inline Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace fuzz
