// Reading the files the port reads: only regular files, never waiting on what is opened.
#pragma once

#include <cstdio>
#include <string>

#include "host/file_failure.h"

namespace kn {

// Opens the file at `path` in the stdio `mode` ("rb", "r+b", "wb", "ab", ...) only when it is a
// regular file (the name itself, or where its links lead); a mode that may create ('w', 'a') also
// opens where nothing is at the name, the open making the file. A pipe, a device, a socket or a
// folder there is never opened, so that no caller waits on one: the open itself does not wait,
// and what it opened is looked at again before it is handed out. Null when it is not opened,
// errno telling why (EISDIR a folder, EINVAL anything else that is not a regular file) and
// `failure`, when given, filled: the path, the errno value, whether the mode only reads, and
// Why::NotRegular for a pipe, a device or a socket ("it is a folder" is the errno's own reason).
std::FILE* host_open_file(const char* path, const char* mode = "rb", FileFailure* failure = nullptr);
// Reads the whole file at `path` into `text`, opened as host_open_file opens it. False when it is
// not opened (`text` then empty).
bool host_read_file(const char* path, std::string& text);

}  // namespace kn
