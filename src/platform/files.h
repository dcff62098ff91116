// Files named by UTF-8 paths, whatever code page the system uses for its
// narrow file names (on Windows the names go through UTF-16). Thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// std::fopen on a UTF-8 path; the same modes. nullptr and errno set on failure.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Creates `path` and opens it for binary writing, only when nothing of that
// name exists; the check and the creation are one step of the file system.
// nullptr and errno set otherwise (EEXIST when the name is taken).
std::FILE* CreateExclusive(const std::string& path);

// What tells one file from another while both exist: the device (volume) and
// the file's number on it. Another file that takes the name gets another
// identity. False when the file cannot be examined.
bool FileIdentity(const std::string& path, uint64_t* volume, uint64_t* index);

// Whether a file that a handle of this process holds open can be replaced or
// removed by name meanwhile (true on Linux; on Windows, SQLite opens its file
// without delete sharing, so a kept handle pins the name).
bool OpenFilesCanBeReplaced();

}  // namespace platform
