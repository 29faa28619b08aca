// The host's words for a failed read or write of a file: the reasons and the messages.
#include "host/file_failure.h"

#include <cerrno>
#include <cstring>

namespace kn {

using Why = FileFailure::Why;
using Of = FileFailure::Of;

// Only a refused permission is worded by `writing`; other codes read the same either way. Codes
// without words of their own go to strerror, whose text a later strerror call may overwrite, so
// the result should be used or copied at once.
const char* host_file_reason(int error, bool writing) {
    switch (error) {
    case 0: return "the reason is not known";
    case ENOENT: return "not found";
    case ENOTDIR: return "a folder on its path is a file";
    case EISDIR: return "it is a folder";
    case EEXIST: return "a file is in the way";
    case EROFS: return "read-only file system";
    case EACCES:
    case EPERM: return writing ? "read-only (no permission to write)" : "no permission to read";
    case ENOSPC: return "disk full";
#ifdef EDQUOT
    case EDQUOT: return "disk quota used up";
#endif
    case EFBIG: return "file too large";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EIO: return "input/output error";
    case ELOOP: return "a loop of links";
    default: return std::strerror(error);
    }
}

// The port's own refusals are worded from `why` alone; `error` counts only for Why::Error.
const char* host_failure_reason(const FileFailure& failure) {
    switch (failure.why) {
    case Why::NotRegular: return "not a regular file";
    case Why::ForeignLink: return "another user's link (not followed)";
    case Why::LinkToNoFolder: return "its link leads to a missing folder";
    case Why::OtherUsersFile: return "it belongs to another user";
    case Why::Error: break;
    }
    // Caught before the general wording, which would call the folder "read-only".
    if (failure.of == Of::Folder && (failure.error == EACCES || failure.error == EPERM)) return "no permission to write";
    return host_file_reason(failure.error, !failure.reading);
}

// `reading` is tested first, so `of` and `folder` shape the opening words only for writes. ENOSPC
// on the folder for controller.ini gives "cannot write in the folder controller.ini: disk full".
std::string host_failure_text(const FileFailure& failure, const char* folder) {
    const std::string what = failure.reading         ? "cannot read "
                             : failure.of == Of::Folder ? std::string("cannot write in ") + folder + " "
                                                       : "cannot write ";
    return what + failure.path + ": " + host_failure_reason(failure);
}

}  // namespace kn
