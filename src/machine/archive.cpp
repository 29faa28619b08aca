// The game data archive and its directory of name hashes, the game-file loaders, far/near
// copies and the far blocks.
#include "machine/archive.h"

#include <string>

#include "game/shell.h"
#include "graphics/pictures.h"
#include "machine/addresses.h"
#include "machine/dos.h"

namespace kn {

namespace {

// The far blocks in the order they are taken, with the bytes asked for each.
struct FarBlock {
    DsFar pointer;
    uint16_t bytes;
};
constexpr FarBlock FAR_BLOCKS[] = {
    {ds_far_block_F0DA, 62480}, {ds_far_block_F0E0, 53264}, {ds_tile_block, 14900},
    {ds_far_block_F5BA, 9290},  {ds_far_block_F5BE, 8690},  {ds_far_block_F5C2, 9090},
    {ds_far_block_F5C6, 9500},  {ds_far_block_F5D0, 6890},  {ds_far_block_F5D4, 6780},
    {ds_far_block_F5E4, 10960}, {ds_far_block_F61A, 4880},  {ds_far_block_F622, 3340},
    {ds_far_block_F0FC, 6020},  {ds_far_block_F102, 3270},
};

// Pointers into a block's segment, set right after their block is taken.
struct SubBlock {
    DsFar block;
    DsFar pointer;
    uint16_t offset;
};
constexpr SubBlock SUB_BLOCKS[] = {
    {ds_far_block_F5E4, ds_far_block_F612, 6200},
    {ds_far_block_F5E4, ds_far_block_F616, 3100},
    {ds_far_block_F0FC, ds_far_block_F61E, 2770},
};

// A character of a name as the DOS game's signed char, in 16-bit arithmetic.
uint16_t signed_char(char c) { return static_cast<uint16_t>(static_cast<int8_t>(c)); }

// Opens a game file from the archive, or else as a loose file; its length to load.
int16_t open_game_file(uint16_t name, uint16_t& length) {
    int16_t handle = archive_open(name);
    if (handle != 0) {
        length = static_cast<uint16_t>(ds_file_length.get() - 1);
        return handle;
    }
    handle = dos_open_read(name);
    if (handle < 0) fatal_exit(2);
    length = dos_file_size(handle);
    return handle;
}

}  // namespace

uint16_t name_hash_h1(uint16_t name, uint16_t multiplier) {
    const std::string s = ds_string(name);
    uint16_t h = 0;
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        h = static_cast<uint16_t>(uint32_t{h} * multiplier + signed_char(*it));
    }
    return h;
}

uint16_t name_hash_h2(uint16_t name) {
    const std::string s = ds_string(name);
    uint16_t h = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        h = static_cast<uint16_t>(h + static_cast<uint32_t>(i) * signed_char(s[i]));
    }
    return h;
}

uint32_t name_hash(uint16_t name) {
    return (uint32_t{name_hash_h1(name, NAME_HASH_MULTIPLIER)} << 16) | name_hash_h2(name);
}

int16_t archive_open(uint16_t name) {
    const uint16_t h1 = name_hash_h1(name, NAME_HASH_MULTIPLIER);
    const uint16_t h2 = name_hash_h2(name);
    // Port: the DOS game walks on with a 16-bit pointer until it meets the end entry; the walk
    // here stops at the end of the data segment, so a directory without an end entry cannot
    // make it circle the segment for ever.
    for (uint32_t off = ds_archive_directory; off + DIRECTORY_ENTRY_BYTES <= 0x10000;
         off += DIRECTORY_ENTRY_BYTES) {
        const uint16_t entry = static_cast<uint16_t>(off);
        const uint16_t entry_h2 = ds_rd16(entry);
        const uint16_t entry_h1 = ds_rd16(static_cast<uint16_t>(entry + 2));
        if (entry_h2 == 0 && entry_h1 == 0) return 0;
        if (entry_h2 != h2 || entry_h1 != h1) continue;
        ds_file_length.set(ds_rd32(static_cast<uint16_t>(entry + 10)));
        ds_archive_flag.set(ds_rd8(static_cast<uint16_t>(entry + 4)));
        const int16_t handle = dos_open_read(ds_archive_name.off);
        if (handle < 0) fatal_exit(2);
        dos_seek(handle, ds_rd16(static_cast<uint16_t>(entry + 6)),
                 ds_rd16(static_cast<uint16_t>(entry + 8)));
        return handle;
    }
    return 0;
}

namespace {

// Reads a whole game file to `destination`, its length kept in ds_file_length when asked.
// Port: the game reads every file whole into a fixed slot; a longer file (another version, a
// damaged archive) would overwrite whatever follows it, so it ends with the file error instead.
void load_whole(uint16_t name, FarPtr destination, uint32_t slot, bool keep_length) {
    uint16_t length = 0;
    const int16_t handle = open_game_file(name, length);
    if (length > slot) {
        dos_note_failure("the game file " + ds_string(name) + " (from " + dos_handle_path(handle) + ") is " +
                         std::to_string(length) + " bytes, more than the " + std::to_string(slot) +
                         " it must fit in: damaged, or from another version");
        dos_close(handle);
        fatal_exit(2);
    }
    if (keep_length) ds_file_length.set(length);
    const uint16_t got = dos_read(destination, length, handle);
    // Port: the game took whatever a read gave; an archive cut short (a copy that stopped) left
    // the rest of the file's slot as it was, and the game went on with a damaged picture or
    // table. A file that ends before its length (the end of the emulated memory aside) ends with
    // the file error, naming the file and what is there of it.
    const uint32_t room = destination.lin() < MEM_SIZE ? MEM_SIZE - destination.lin() : 0;
    const uint32_t wanted = length < room ? length : room;
    if (got < wanted) {
        if (dos_file_failure().empty()) {
            dos_note_failure("the game file " + ds_string(name) + " (from " + dos_handle_path(handle) + ") is cut short: " +
                             std::to_string(got) + " of its " + std::to_string(length) + " bytes are there: damaged");
        }
        dos_close(handle);
        fatal_exit(2);
    }
    dos_close(handle);
}

constexpr uint32_t ANY_LENGTH = 0x10000;

}  // namespace

void file_load_near(uint16_t name, uint16_t destination) { load_whole(name, ds_far(destination), ANY_LENGTH, false); }

void file_load_far(uint16_t name, FarPtr destination) { load_whole(name, destination, ANY_LENGTH, true); }

void file_load_near_max(uint16_t name, uint16_t destination, uint16_t slot) {
    load_whole(name, ds_far(destination), slot, false);
}

void file_load_far_max(uint16_t name, FarPtr destination, uint16_t slot) {
    load_whole(name, destination, slot, true);
}

void far_to_near_copy(FarPtr source, uint16_t destination, uint16_t n) {
    ds_temp_index.set(0);
    for (uint16_t i = 0; i < n;) {
        ds_wr8(static_cast<uint16_t>(destination + i), far_rd8(source, i));
        ds_temp_index.set(++i);
    }
}

void near_to_far_copy(uint16_t source, FarPtr destination, uint16_t n) {
    ds_temp_index.set(0);
    for (uint16_t i = 0; i < n;) {
        far_wr8(destination, i, ds_rd8(static_cast<uint16_t>(source + i)));
        ds_temp_index.set(++i);
    }
}

void mem_alloc_all() {
    for (const FarBlock& block : FAR_BLOCKS) {
        const FarPtr p = crt_fmalloc(block.bytes);
        block.pointer.set(p);
        if (p.null()) fatal_exit(1);
        for (const SubBlock& sub : SUB_BLOCKS) {
            if (sub.block.off == block.pointer.off) sub.pointer.set(p.plus(sub.offset));
        }
    }
    if (!lzw_alloc()) fatal_exit(1);
}

void mem_free_all() {
    for (const FarBlock& block : FAR_BLOCKS) crt_ffree(block.pointer.get());
    lzw_free();
}

}  // namespace kn
