// Files written whole: every file the port keeps (settings, the controller map, the sound bank,
// the roster, saves, pictures) goes through here; only the diagnostic snapshots and the game's own
// DOS file calls write otherwise. Built into both the game and the controller-mapping tool;
// nothing here needs the rest of the host.
//
// A file is written to a temporary file beside it, flushed to the disk, renamed over its name, and
// then its folder is flushed too (POSIX; Windows has no flush of a folder, and its file system
// logs the rename itself). After a power cut the name holds the old contents or the new, never a
// file cut short or empty.
//
// The temporary file is this write's own: its name is the caller's base name followed by a part
// no other write uses at the same time (".<process id>-<number>"), it is created exclusively and
// never through a link, and on Linux it is made without a name and named only once it is whole.
// Nothing at another name is ever removed but the temporary files that earlier writes of the same
// base left when their program was killed: regular files of the user's, of that name pattern,
// whose process is gone and which no process holds locked (every write holds its temporary file
// locked, on POSIX until it has taken its name, so that the clean-up of a program that cannot see
// this process, in another process namespace, never takes a live write's file for a killed one's).
// Two programs writing one file at once each write whole, the last rename winning. A file made
// without a name that cannot be named (a security module may refuse the link through /proc) is
// made again under a name of its own.
//
// The files are the player's, in folders the player arranged. A name kept as a symbolic link
// stays a link, the file it leads to being the one written (its temporary file beside it), but a
// link is followed only as the system follows links itself: in a sticky folder that others may
// write, only a link of the user's or of the folder's owner, and only to a regular file or to
// nothing in a folder that exists; anything else is refused, nothing replaced. A name that holds
// no regular file (a pipe, a device, a folder) is never replaced either. The new file takes the
// permission bits of the one it replaces and, where the process may give a file away (the
// superuser), its owner and group, so that a write run with sudo leaves the player's file the
// player's; a new file belongs to whoever makes it. A file the user may not write is not
// replaced: the write fails as the DOS game's write of a read-only file did.
//
// The result tells whether the file took its name. A failed flush of the folder does not change
// it: by then the new file is in place and read back under its name, so "false" would make a
// caller believe the earlier file is still there. The folder's flush only makes the new name
// last through a power cut; without it such a cut could at worst bring back the earlier file,
// still whole (and leave the temporary file beside it, removed by a later write).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "host/file_failure.h"
#include "host/file_read.h"

struct SDL_Surface;

namespace kn {

// Writes a file whole: aside through a temporary file of the base name "<path>.tmp", flushed to
// the disk, then renamed over `path`. False when any step fails; the earlier file at `path` then
// stays as it was, and no temporary file of this write is left. errno then holds the failing
// step's reason, and `failure` (when given) what failed as well.
bool host_write_file(const char* path, const void* data, size_t size, FileFailure* failure = nullptr);
// One stretch of bytes of a file written whole.
struct FilePiece {
    const void* data;
    size_t size;
};
// As host_write_file, through a temporary file whose base name is that of `temp` ("KNROSTER.TMP",
// "quicksave.sav.new"), beside the file written, and from `count` pieces laid end to end. When
// `path` is a symbolic link, the temporary file goes beside the file the link leads to.
bool host_write_file_aside(const char* path, const char* temp, const FilePiece* pieces, size_t count,
                           FileFailure* failure = nullptr);
// How a file written whole takes its name.
enum class NameTaking {
    Replacing,     // over the file that holds it, if any (through a link at the name)
    OnlyWhenFree,  // only when nothing holds it (a link included); else the write fails with EEXIST
};
// Copies the file `from` to `path` the same way: through a temporary file of the base name of
// `temp`, flushed, renamed. False when any step fails (`from` unreadable included: `failure` then
// tells a read from a write); a copy cut short then leaves nothing behind.
bool host_copy_file(const char* from, const char* path, const char* temp, FileFailure* failure = nullptr,
                    NameTaking taking = NameTaking::Replacing);

// Runs every check a write of `path` (through a temporary file of the base name of `temp`) meets
// before it writes, and changes nothing. Replacing: the links at the name, what the name holds,
// the file's permission to write, that its folder takes a new file (a temporary file of this base
// is made there and removed at once) and, in a sticky folder, whose file it is; only when free:
// that nothing holds the name, and that its folder takes a new file. False, with `failure` as the
// write would fill it, when the write would fail before writing; a disk that fills up or refuses
// a flush is found out only by the write.
bool host_write_check(const char* path, const char* temp, FileFailure* failure = nullptr,
                      NameTaking taking = NameTaking::Replacing);

// Removes the file at `path`; a symbolic link there stays, and the file it leads to is removed
// instead, when the link is one a write would follow (as above), so that the next write goes
// through the link again. True when no file is left there (none was there included); false, with
// `failure` saying why, when something stays: a link not followed, or a name (or a link's end)
// that holds something other than a regular file, which is never removed.
bool host_remove_file(const char* path, FileFailure* failure = nullptr);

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
#if !defined(_WIN32)
// The two ways a name is taken only when it is free, tried in turn (POSIX): a rename that never
// replaces (Linux's renameat2 with RENAME_NOREPLACE), then a second link of the file at the name,
// each answering as the system call does (0, or -1 with errno). Where the file system refuses
// both, the name is taken by a rename once it is seen to be free. A test seam (null restores a
// step): tests make a file system without them.
using NameStep = int (*)(const char* from, const char* to);
void host_set_free_name_steps(NameStep exclusive_rename, NameStep hard_link);
// Whether a temporary file may be made without a name (Linux's O_TMPFILE; true unless a test
// makes a file system without them, where every temporary file is named from the start).
void host_set_unnamed_temp_files(bool allowed);
#endif

}  // namespace kn
