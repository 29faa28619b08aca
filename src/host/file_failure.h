// What failed when a file of the port's was read or written, and the host's words for it.
#pragma once

#include <string>

namespace kn {

// Where a file operation failed: the file or folder that failed, the reason (an errno value, or a
// refusal of the port's own) and whether a file was being read or written. A failure names what
// the player knows: the file written (or the link at its name), the folder that takes no new file,
// or the file a copy reads; never a temporary file.
struct FileFailure {
    enum class Of {
        File,    // the file (or the link at its name)
        Folder,  // the folder that holds it, which takes no new file
    };
    enum class Why {
        Error,              // the errno value in `error`
        NotRegular,         // a pipe, a device, a socket or a folder at the name or where its link leads
        ForeignLink,        // a link of another user in a sticky folder that others may write
        LinkToNoFolder,     // a link that leads into a folder that does not exist
        OtherUsersFile,     // a file of another user in a sticky folder: it cannot be replaced
    };
    std::string path;
    int error = 0;
    bool reading = false;
    Of of = Of::File;
    Why why = Why::Error;
};
// The failure's reason in the host's words: "read-only (no permission to write)", "not a regular
// file", "no permission to write" (a folder), ...
const char* host_failure_reason(const FileFailure& failure);
// The failure in the host's words: "cannot write <path>: <reason>", "cannot read <path>: ...", or
// for a folder "cannot write in <folder> <path>: <reason>", `folder` saying which folder it is
// ("the folder", "the game folder").
std::string host_failure_text(const FileFailure& failure, const char* folder = "the folder");
// The host's reason for a failed file operation (an errno value) in a few words: "not found",
// "read-only file system", "disk full", ...; `writing` tells a refused write from a refused read.
const char* host_file_reason(int error, bool writing);

}  // namespace kn
