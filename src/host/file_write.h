// Files written whole: every file the port keeps (settings, the controller map, the sound bank,
// the roster, saves, pictures) goes through here; only the diagnostic snapshots and the game's own
// DOS file calls write otherwise. Built into both the game and the controller-mapping tool;
// nothing here needs the rest of the host.
//
// A file is written to a temporary file beside it, flushed to the disk and closed, renamed over
// its name, and then its folder is flushed too (POSIX; Windows has no flush of a folder, and its
// file system logs the rename itself). After a power cut the name holds the old contents or the
// new, never a file cut short or empty.
//
// The files are the player's, in folders the player arranged: the temporary file is made anew
// and never written through a link (whatever stood at its name is removed first, a folder
// excepted, and the file is created exclusively); a name kept as a symbolic link stays a link,
// the file it leads to being the one written, with its temporary file beside it; the new file
// takes the permission bits of the one it replaces; and a file the user may not write is not
// replaced: the write fails as the DOS game's write of a read-only file did.
//
// The result tells whether the file took its name. A failed flush of the folder does not change
// it: by then the new file is in place and read back under its name, so "false" would make a
// caller believe the earlier file is still there. The folder's flush only makes the new name
// last through a power cut; without it such a cut could at worst bring back the earlier file,
// still whole (and leave the temporary file beside it).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct SDL_Surface;

namespace kn {

// Where a write failed: the file that failed (the temporary file, the file written, or the file a
// copy reads), the reason (an errno value) and whether that file was being read or written.
struct FileFailure {
    std::string path;
    int error = 0;
    bool reading = false;
};
// The failure in the host's words: "cannot write <path>: <reason>", or "cannot read <path>: ...".
std::string host_failure_text(const FileFailure& failure);
// The host's reason for a failed file operation (an errno value) in a few words: "not found",
// "read-only file system", "disk full", ...; `writing` tells a refused write from a refused read.
const char* host_file_reason(int error, bool writing);

// Writes a file whole: to "<path>.tmp" beside it, flushed to the disk, then renamed over `path`.
// False when any step fails; the earlier file at `path` then stays as it was, and no temporary
// file of this write is left. errno then holds the failing step's reason, and `failure` (when
// given) the file that failed as well.
bool host_write_file(const char* path, const void* data, size_t size, FileFailure* failure = nullptr);
// One stretch of bytes of a file written whole.
struct FilePiece {
    const void* data;
    size_t size;
};
// As host_write_file, through the temporary file `temp` (beside `path`, on the same disk) and
// from `count` pieces laid end to end. When `path` is a symbolic link, the temporary file of the
// same name goes beside the file the link leads to.
bool host_write_file_aside(const char* path, const char* temp, const FilePiece* pieces, size_t count,
                           FileFailure* failure = nullptr);
// How a file written whole takes its name.
enum class NameTaking {
    Replacing,     // over the file that holds it, if any (through a link at the name)
    OnlyWhenFree,  // only when nothing holds it (a link included); else the write fails with EEXIST
};
// Copies the file `from` to `path` the same way: through `temp`, flushed, renamed. False when
// any step fails (`from` unreadable included: `failure` then tells a read from a write); a copy
// cut short then leaves nothing behind.
bool host_copy_file(const char* from, const char* path, const char* temp, FileFailure* failure = nullptr,
                    NameTaking taking = NameTaking::Replacing);

// What became of a picture given to host_write_bmp.
enum class BmpWrite {
    Written,
    NotMade,     // SDL could not make the picture: nothing was written
    NotWritten,  // the file could not be written: errno (and the failure) hold the failing step's reason
};
// Writes the surface as a BMP picture file whole, as host_write_file does: the picture is made in
// memory first, so that only a whole picture is ever written.
BmpWrite host_write_bmp(const char* path, SDL_Surface* surface, FileFailure* failure = nullptr);

// The step that flushes a written file to the disk (fsync unless replaced; null restores it).
// A test seam: tests see when the step runs and make it fail.
using FileSync = bool (*)(std::FILE* file);
void host_set_file_sync(FileSync sync);
// The step that flushes a folder after a file took its name in it (the folder's fsync on POSIX,
// nothing on Windows; null restores it). Its result is not the write's (see above). A test seam
// as the file's flush is.
using FolderSync = bool (*)(const char* folder);
void host_set_folder_sync(FolderSync sync);

}  // namespace kn
