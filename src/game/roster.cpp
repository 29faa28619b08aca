// The roster file KNROSTER.DAT: its load when the career begins and its save after every
// debriefing, written aside and renamed into place.
#include "game/roster.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "game/shell.h"
#include "host/host.h"
#include "machine/addresses.h"
#include "machine/dos.h"
#include "machine/memory.h"

namespace kn {

namespace {

constexpr uint16_t ROSTER_BYTES = 703;
constexpr uint16_t CHECKED_BYTES = 702;
constexpr uint16_t RECORDS = 13;
constexpr uint16_t RECORD_BYTES = 50;
constexpr uint16_t NAME_BYTES = 17;
constexpr uint16_t RANK_AT = 20;
constexpr uint16_t BCD_FIRST = 23;  // successful missions, then the 12 counters
constexpr uint16_t BCD_END = 49;
constexpr uint8_t RANK_MAX = 12;
// Backups of a damaged roster file: .BAK, then .B01 to .B99.
constexpr int BACKUPS = 100;

uint8_t byte_at(uint16_t base, uint16_t i) { return ds_rd8(static_cast<uint16_t>(base + i)); }

uint8_t xor_of(uint16_t base) {
    uint8_t x = 0;
    for (uint16_t i = 0; i < CHECKED_BYTES; ++i) x = static_cast<uint8_t>(x ^ byte_at(base, i));
    return x;
}

bool name_char(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '; }

// The records of a roster image at DS:base are well formed: 1-13 in use, and each of them a name
// of A-Z, 0-9 and spaces not starting with a space, a rank 1-12 and BCD digits 0-9.
bool structure_valid(uint16_t base) {
    const uint16_t count = ds_rd16(base);
    if (count < 1 || count > RECORDS) return false;
    for (uint16_t r = 0; r < count; ++r) {
        const auto record = static_cast<uint16_t>(base + 2 + RECORD_BYTES * r);
        if (byte_at(record, 0) == ' ') return false;
        for (uint16_t i = 0; i < NAME_BYTES; ++i) {
            if (!name_char(byte_at(record, i))) return false;
        }
        const uint8_t rank = byte_at(record, RANK_AT);
        if (rank < 1 || rank > RANK_MAX) return false;
        for (uint16_t i = BCD_FIRST; i < BCD_END; ++i) {
            const uint8_t b = byte_at(record, i);
            if ((b & 0x0F) > 9 || (b >> 4) > 9) return false;
        }
    }
    return true;
}

// Whether a roster image is taken: its check byte made with our constant, or its records well
// formed; never with more than 13 records in use.
bool image_valid(uint16_t base) {
    if (ds_rd16(base) > RECORDS) return false;
    return (xor_of(base) ^ ROSTER_CHECK_CONSTANT) == byte_at(base, CHECKED_BYTES) || structure_valid(base);
}

// The roster file's name at DS:name with its extension replaced by `extension`.
std::string sibling_name(uint16_t name, const std::string& extension) {
    std::string base = ds_string(name);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    if (base.size() > 16) base.resize(16);
    return base + "." + extension;
}

// Ends the game with fatal exit 3, the line naming what failed noted for its message.
[[noreturn]] void save_failed(const std::string& cause) {
    dos_note_failure(cause);
    fatal_exit(3);
}

// Ends the game with fatal exit 3 for a failure of the host's file writes; a folder that takes
// no new file is named as the game folder when it is that folder.
[[noreturn]] void save_failed(const FileFailure& failure) {
    const char* dir = host_game_dir();
    std::error_code ec;
    const bool game_folder = failure.of == FileFailure::Of::Folder &&
                             std::filesystem::equivalent(failure.path, dir && *dir ? dir : ".", ec);
    save_failed(host_failure_text(failure, game_folder ? "the game folder" : "the folder"));
}

// The game-folder path of the roster file's name at DS:name, for the save; a folder of that name
// (which keeps a file of the name from being made) ends the game with fatal exit 3. A link there
// to a folder is the link's path: the host's write refuses it, naming it as a link.
std::string save_path(uint16_t name) {
    const std::string dos_name = ds_string(name);
    const std::string path = dos_host_path(dos_name.c_str(), true);
    if (!path.empty()) return path;
    const std::string direct = dos_folder_path(dos_name.c_str());
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(direct, ec))) return direct;
    save_failed("cannot write " + direct + ": " + host_file_reason(EISDIR, true));
}

// The base name of the save's temporary files (KNROSTER.TMP followed by a part of their own).
std::string temp_base(uint16_t name) { return dos_folder_path(sibling_name(name, "TMP").c_str()); }

// The path of the roster file's backup name number `i` (0 .BAK, then .B01 to .B99); empty when a
// folder holds it.
std::string backup_path(uint16_t name, int i) {
    std::string ext = i == 0 ? "BAK" : i < 10 ? "B0" : "B";
    if (i != 0) ext += std::to_string(i);
    return dos_host_path(sibling_name(name, ext).c_str(), true);
}

// The number of the first backup name from `i` on that nothing holds; BACKUPS when all are taken.
int free_backup(uint16_t name, int i) {
    for (; i < BACKUPS; ++i) {
        const std::string backup = backup_path(name, i);
        std::error_code ec;
        if (!backup.empty() && !std::filesystem::exists(backup, ec) && !ec) break;
    }
    return i;
}

// Ends the game with fatal exit 3: every backup name of the file at `from` is taken.
[[noreturn]] void backups_taken(uint16_t name, const std::string& from) {
    save_failed("cannot back up " + from + ": " + sibling_name(name, "BAK") + " and " + sibling_name(name, "B01") +
                " to " + sibling_name(name, "B99") + " are all taken");
}

// Copies the damaged roster file at DS:name to the first free of its .BAK, .B01, .B02 ... names,
// through a temporary file of the base KNROSTER.TMP, flushed to the disk and given a name that
// nothing holds (a name taken while the copy was made is passed over for the next), and says so
// on standard error; a failure ends the game with fatal exit 3, the file untouched and no copy
// left, what failed (read or written) and the host's reason noted for the exit's message.
void back_up(uint16_t name) {
    const std::string dos_name = ds_string(name);
    const std::string from = dos_host_path(dos_name.c_str(), false);
    const std::string temp = temp_base(name);
    if (from.empty()) {
        // The file just read is gone, or a folder took its name.
        const std::string path = dos_folder_path(dos_name.c_str());
        std::error_code ec;
        save_failed("cannot read " + path + ": " +
                    host_file_reason(std::filesystem::is_directory(path, ec) ? EISDIR : ENOENT, false));
    }
    for (int i = free_backup(name, 0); i < BACKUPS; i = free_backup(name, i + 1)) {
        const std::string backup = backup_path(name, i);
        FileFailure failure;
        if (host_copy_file(from.c_str(), backup.c_str(), temp.c_str(), &failure, NameTaking::OnlyWhenFree)) {
            // Port: the DOS game wrote over a damaged roster file without a word; the file is kept
            // under a backup name, and the player is told where.
            const std::filesystem::path kept(from);
            std::fprintf(stderr, "kestrun: %s in %s was damaged: kept as %s; a new roster begins\n",
                         kept.filename().string().c_str(), kept.parent_path().string().c_str(),
                         std::filesystem::path(backup).filename().string().c_str());
            std::fflush(stderr);
            return;
        }
        if (failure.error == EEXIST && failure.path == backup) continue;  // taken while the copy was made
        save_failed(failure);
    }
    backups_taken(name, from);
}

// The checks the save meets before it writes, run without changing a file: the name of the roster
// file (a folder of that name), everything the host's write meets before it writes (the links at
// the name, what it holds, its permission to write, that its folder takes a new file, whose file
// it is in a sticky folder) and, when the file there is to be backed up first (`backup`), that a
// backup name is free and the game folder takes the copy. A failure ends the game with fatal exit
// 3 and the save's own message.
void check_save(uint16_t name, bool backup) {
    const std::string path = save_path(name);
    const std::string temp = temp_base(name);
    FileFailure failure;
    if (!host_write_check(path.c_str(), temp.c_str(), &failure)) save_failed(failure);
    if (!backup) return;
    const int i = free_backup(name, 0);
    if (i == BACKUPS) backups_taken(name, dos_host_path(ds_string(name).c_str(), false));
    if (!host_write_check(backup_path(name, i).c_str(), temp.c_str(), &failure, NameTaking::OnlyWhenFree)) {
        save_failed(failure);
    }
}

// Where the game's open of the roster file at DS:name failed: a file that is there but cannot be
// read (its permissions) holds a roster the game never saw, which the save could neither take nor
// back up; it ends the game with fatal exit 3 and the save's message, naming the file and the
// host's reason. A pipe, a device or a socket at the name is never opened to be read (nothing
// waits on it): the save's own check refuses it, in the save's words.
void refuse_unreadable(uint16_t name) {
    const std::string path = dos_host_path(ds_string(name).c_str(), false);
    if (path.empty()) return;  // no file of the name
    FileFailure failure;
    if (std::FILE* file = host_open_file(path.c_str(), "rb", &failure)) {
        std::fclose(file);
        return;
    }
    if (failure.why != FileFailure::Why::NotRegular) save_failed(failure);
}

// The constant the save's check byte is made with: that of a well-formed roster file on disk,
// else ours; false when the file there must be backed up first (it is there but taken by neither
// test).
bool disk_constant_of(uint16_t name, uint8_t& constant) {
    constant = ROSTER_CHECK_CONSTANT;
    const uint16_t stream = crt_fopen(name, ds_roster_read_mode.off);
    if (stream == 0) {
        // Port: the DOS game wrote over a roster file it could not open; a file that is there but
        // cannot be read (its permissions) holds a roster the game never saw, so it is backed up
        // like a damaged one, and when even that copy cannot be read the save ends naming why,
        // the file kept.
        return dos_host_path(ds_string(name).c_str(), false).empty();
    }
    const StackLocal image(ROSTER_BYTES + 1);
    const uint16_t n = crt_fread(image.offset, 1, ROSTER_BYTES + 1, stream);
    crt_fclose(stream);
    if (n == ROSTER_BYTES && ds_rd16(image.offset) <= RECORDS) {
        const uint8_t x = xor_of(image.offset);
        const uint8_t check = byte_at(image.offset, CHECKED_BYTES);
        if ((x ^ ROSTER_CHECK_CONSTANT) == check) return true;
        if (structure_valid(image.offset)) {
            constant = static_cast<uint8_t>(x ^ check);
            return true;
        }
    }
    return false;
}

// The constant the save's check byte is made with; a file that must be backed up is backed up.
uint8_t disk_constant(uint16_t name) {
    uint8_t constant = ROSTER_CHECK_CONSTANT;
    if (!disk_constant_of(name, constant)) back_up(name);
    return constant;
}

}  // namespace

void roster_load() {
    const uint16_t name = ds_roster_save_name.off;
    ds_stream.set(crt_fopen(ds_roster_name.off, ds_roster_read_mode.off));
    const uint16_t stream = ds_stream.get();
    if (stream == 0) {
        // Port: the DOS game went on without a roster file it could not open, and the save after
        // the first debriefing refuses one that is there but cannot be read (its permissions):
        // the player played a whole turn for nothing. Such a file now ends the game as the career
        // begins, with the save's message and exit code.
        refuse_unreadable(ds_roster_name.off);
        // No file of the name: a career without one.
        check_save(name, false);
        return;
    }
    const uint16_t n = crt_fread(ds_picture_buffer, 1, ROSTER_BYTES, stream);
    const uint16_t more = crt_fread(static_cast<uint16_t>(ds_picture_buffer + ROSTER_BYTES), 1, 1, stream);
    // Port: the DOS game took any file whose check byte matched; a file with more than 13
    // records in use would have the roster folder print past its list, so it is refused. A file
    // whose records are well formed is taken whatever its check byte, as the constant of the DOS
    // game's files is not known.
    const bool taken = n == ROSTER_BYTES && more == 0 && image_valid(ds_picture_buffer);
    if (taken) {
        for (uint16_t i = 0; i < ROSTER_BYTES; ++i) {
            ds_roster.set_byte(i, byte_at(ds_picture_buffer, i));
        }
    }
    crt_fclose(stream);
    // Port: the DOS game learnt that the roster could not be written only after the first
    // debriefing, the turn played for nothing; what the save will meet is looked at now, a file
    // not taken being one the save backs up first.
    check_save(name, !taken);
}

void roster_check_save() {
    const uint16_t name = ds_roster_save_name.off;
    uint8_t constant = ROSTER_CHECK_CONSTANT;
    const bool taken = disk_constant_of(name, constant);
    // A file the game cannot read is refused before the mission, as the career's start refuses it.
    if (!taken) refuse_unreadable(name);
    check_save(name, !taken);
}

void roster_save() {
    const uint16_t name = ds_roster_save_name.off;
    // Port: the DOS game wrote KNROSTER.DAT in place, so a failed write lost the roster; the
    // roster now goes to a temporary file first, flushed to the disk, which then takes the file's
    // place. What the write refuses of its own (a link another user planted, a link to what is not
    // a regular file, another user's file in a sticky folder) is found before a damaged file is
    // backed up, so that no copy is ever made of a file reached through such a link; the system's
    // own refusals (permissions, a folder that takes no new file) stop the backup or the write.
    const std::string path = save_path(name);
    const std::string temp = temp_base(name);
    FileFailure failure;
    if (!host_write_check(path.c_str(), temp.c_str(), &failure) && failure.why != FileFailure::Why::Error) {
        save_failed(failure);
    }
    const uint8_t constant = disk_constant(name);
    ds_roster.set_byte(CHECKED_BYTES, static_cast<uint8_t>(xor_of(ds_roster.off) ^ constant));
    // As the DOS game's write of a read-only KNROSTER.DAT failed, the write aside refuses a file
    // the player may not write (fatal exit 3); the line names what failed: KNROSTER.DAT itself,
    // or the folder that takes no new file.
    const FilePiece roster{mem + DS_BASE + ds_roster.off, ROSTER_BYTES};
    if (!host_write_file_aside(path.c_str(), temp.c_str(), &roster, 1, &failure)) save_failed(failure);
}

}  // namespace kn
