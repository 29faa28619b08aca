// The platform's own steps of the host's file writes (file_steps_posix.cpp, file_steps_windows.cpp):
// what the write aside (file_write.cpp) asks of the file system. Nothing outside these files
// includes this.
#pragma once

#include <cstdio>
#include <string>

namespace kn {

// How many names a temporary file tries before its write gives up (each taken name is one).
inline constexpr int NAME_TRIES = 64;

// One write's temporary file: open and locked, in `folder`, its name (once it has one) the base
// followed by a part of its own (temp_name).
struct Temp {
    std::string folder;
    std::string base;
    std::string name;  // empty while it has none (Linux: made without a name)
    std::FILE* file = nullptr;
};

// ---- From the write aside (file_write.cpp).

// The folder that holds `path`: its parent, or the working folder for a bare name.
std::string folder_of(const std::string& path);
// Whether anything (a link, a folder) stands at `path`, the link itself looked at.
bool anything_at(const std::string& path);
// A new name for the temporary file: its base followed by a part no other write uses at the same
// time (".<process id>-<number>").
std::string temp_name(const Temp& t);

// ---- The platform's steps.

// Flushes the written file to the disk.
bool platform_file_sync(std::FILE* file);
// Flushes the folder after a file took its name in it (nothing on Windows).
bool platform_folder_sync(const char* folder);
// Removes the name; false, errno telling why, when it cannot.
bool remove_name(const std::string& path);
// This process's id, as the temporary files' names hold it.
long own_process();
// Whether the process `pid` runs (or cannot be told from one that runs).
bool process_alive(long pid);
// Removes the temporary file at `path` left by a write whose program was killed: only a regular
// file of the user's (never a link or a folder) that no process holds locked (a write holds its
// temporary file locked from the moment it has a name until it is gone or renamed).
void remove_if_dead(const std::string& path);
// Whether the link at `link` is one the system itself would not follow (Linux's protected links):
// a link in a sticky folder that others may write, belonging neither to the user nor to the
// folder's owner, may have been put there by anyone to make the user write a file of his own.
bool foreign_link(const std::string& link);
// Whether the file at `path` sits in a sticky folder, belonging neither to the user nor to the
// folder's owner: only they may remove or replace it there.
bool others_file_in_sticky_folder(const std::string& path);
// Whether the user may replace files of others in a sticky folder (the capability that
// overrides the sticky bit; the superuser's, unless it was given up).
bool overrides_sticky();
// Whether the user may write the file at `path` (true when nothing is there). False with errno
// EACCES for a file without permission to write, EROFS on a read-only file system.
bool may_write(const std::string& path);
// What a new file keeps of the one it replaces: its permission bits and its owner and group.
struct Kept {
    int mode = -1;    // the permission bits; -1: a new file gets the usual ones (0666 less the umask)
    long owner = -1;  // the owner and group; -1: a new file belongs to whoever makes it
    long group = -1;
};
// What the new file keeps of the regular file at `path`; nothing when there is none.
Kept kept_of(const std::string& path);
// Makes the temporary file: on Linux without a name when `unnamed` and the file system allow it
// (it is named once whole), else created exclusively under a name of its own, never through a
// link; locked either way. It gets the permission bits that `kept` holds and, where the process
// may give a file away (the superuser), the owner and group; where they cannot be given it stays
// the process's own. False on failure, errno telling why.
bool open_temp(Temp& t, const Kept& kept, bool unnamed);
// Gives the temporary file made without a name its name (Linux), still locked. False on
// failure, errno telling why.
bool name_temp(Temp& t);
// Makes a new empty file at `name` exclusively, never through a link, and closes it. False,
// errno telling why (EEXIST: the name is taken), when it cannot be made.
bool make_new_file(const std::string& name);
// Gives the file at `temp` the name `path` only when nothing holds that name; EEXIST when
// something does.
bool take_free_name(const std::string& temp, const std::string& path);
// Replaces whatever file holds `path` with the file at `temp`.
bool take_name(const std::string& temp, const std::string& path);
// Whether a file takes its name while it is still open (POSIX): the temporary file then stays open,
// and so locked, until it has taken its name or been removed, so that no clean-up of another
// program (one that cannot see this process, in another process namespace) takes it for a killed
// write's. Windows renames only a closed file.
bool open_files_take_names();

}  // namespace kn
