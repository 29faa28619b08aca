// The archive directory and the loads through it: the directory file as the start loads it, then
// files looked up by name in the archive (or else as loose files), near and far.
//
// The input: the directory file's length (a little-endian word), the directory file, then the
// archive file.
#include <algorithm>

#include "harness.h"
#include "kit/archive.h"
#include "kit/kit.h"
#include "kit/shell.h"
#include "machine/addresses.h"
#include "machine/archive.h"

namespace {

constexpr const char* NAMES[] = {"TITLE.PIC", "MAP.DAT", "NONE.BIN"};
const kn::FarPtr FAR_SLOT(0x6000, 0);
constexpr uint16_t FAR_SLOT_BYTES = 62480;
constexpr uint16_t NEAR_SLOT_BYTES = 0x0800;

void setup() {
    // The machine as the start leaves it when it loads the directory; a failed load ends the game
    // with its file error from there.
    kit::shell_machine(kn::Machine::vga, fuzz::work_dir());
    fuzz::snapshot_memory();
}

void run(const uint8_t* data, size_t size) {
    fuzz::restore_memory();
    size_t dir_len = size >= 2 ? size_t{data[0]} | size_t{data[1]} << 8 : 0;
    const uint8_t* rest = data + std::min<size_t>(size, 2);
    size_t rest_len = size - std::min<size_t>(size, 2);
    dir_len = std::min(dir_len, rest_len);
    fuzz::put_file("ARC.DIR", rest, dir_len);
    fuzz::put_file("ARC", rest + dir_len, rest_len - dir_len);
    kit::plant_ds_string(kn::ds_archive_name.off, "ARC");
    kit::plant_ds_string(kn::ds_directory_name.off, "ARC.DIR");
    kn::file_load_near(kn::ds_directory_name.off, kn::ds_archive_directory);
    // The directory file may have run over the name buffers; the names go in after it.
    kit::plant_ds_string(kn::ds_archive_name.off, "ARC");
    for (const char* name : NAMES) {
        kit::plant_ds_string(kn::ds_music_name.off, name);
        kn::file_load_far_max(kn::ds_music_name.off, FAR_SLOT, FAR_SLOT_BYTES);
        kn::file_load_near_max(kn::ds_music_name.off, kn::ds_picture_buffer, NEAR_SLOT_BYTES);
        kn::file_load_far(kn::ds_music_name.off, FAR_SLOT);
    }
}

fuzz::Bytes input(const kit::Bytes& dir, const kit::Bytes& archive) {
    fuzz::Bytes out{static_cast<uint8_t>(dir.size()), static_cast<uint8_t>(dir.size() >> 8)};
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), archive.begin(), archive.end());
    return out;
}

std::vector<fuzz::Seed> seeds() {
    kit::Bytes picture(700);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 13);
    const kit::Archive a = kit::build_archive({{"TITLE.PIC", picture, 1}, {"MAP.DAT", kit::Bytes(300, 7), 0},
                                               {"NONE.BIN", {1, 2, 3}, 0}});
    std::vector<fuzz::Seed> out = {{"valid", input(kit::directory_bytes(a.entries), a.data)}};
    // Without its end entry, an entry past the archive's end, a stored length of 0.
    kit::Bytes no_end = kit::directory_bytes(a.entries);
    no_end.resize(no_end.size() - kn::DIRECTORY_ENTRY_BYTES);
    out.push_back({"no-end-entry", input(no_end, a.data)});
    std::vector<kit::DirectoryEntry> bad = a.entries;
    bad[0].offset = 0x00FFFFF0;
    bad[1].stored_length = 0;
    out.push_back({"bad-entries", input(kit::directory_bytes(bad), a.data)});
    out.push_back({"empty-directory", input({}, a.data)});
    return out;
}

}  // namespace

KN_FUZZ_TARGET(setup, run, seeds);
