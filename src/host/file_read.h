// Reading the files the port reads: only regular files, never waiting on what is opened.
#pragma once

#include <cstdio>
#include <string>

namespace kn {

// Opens the file at `path` to read it ("rb") only when it is a regular file (the name itself, or
// where its links lead): a pipe, a device or a folder there is never opened to be read, so that a
// reader never waits on one. Null when it is not opened, errno telling why (EISDIR a folder,
// EINVAL anything else that is not a regular file).
std::FILE* host_open_file(const char* path);
// Reads the whole file at `path` into `text`, opened as host_open_file opens it. False when it is
// not opened (`text` then empty).
bool host_read_file(const char* path, std::string& text);

}  // namespace kn
