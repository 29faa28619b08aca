// The loader of the DOS game's executable: MZ header, EXEPACK unpacking, relocation, identity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kn {

// The loader's report.
struct ExeInfo {
    uint32_t image_bytes = 0;  // size of the load module (172,304 on success)
    uint32_t relocations = 0;  // entries in the relocation table (1,584 on success)
    bool exepack = false;      // the file was EXEPACK-packed
    bool read = false;         // the file could be read (also when it is then refused)
};

// One relocation entry: the word at segment:offset of the image gets the load segment added.
struct Relocation {
    uint16_t segment;
    uint16_t offset;
};

inline constexpr uint32_t KN_IMAGE_BYTES = 172304;
inline constexpr uint32_t KN_RELOCATIONS = 1584;
inline constexpr uint32_t KN_IMAGE_LINEAR = 0x10000;

// Loads the file at `path` into kn::mem (zeroed first once the image is accepted). False with
// `error` set when the file is not the expected build; memory is then untouched unless the
// failure is the final identity check.
bool mem_load_exe(const std::string& path, ExeInfo& info, std::string& error);

// Unpacks an EXEPACK-packed load module whose header starts at paragraph `initial_cs`.
bool exepack_unpack(const std::vector<uint8_t>& module, uint16_t initial_cs,
                    std::vector<uint8_t>& image, std::vector<Relocation>& relocations,
                    std::string& error);

}  // namespace kn
