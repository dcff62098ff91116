/*
 * Implements the file functions with UTF-16 names: each path goes through Widen, and an empty
 * result is refused before any system call. OpenFile relies on the C runtime, while
 * CreateExclusive and FileIdentity work on Win32 handles. Since Win32 reports errors through
 * GetLastError, CreateExclusive translates them to errno, which its callers read.
 */
#include "platform/files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/utf16_win32.h"

namespace platform {

namespace {

// Several system codes share one errno value, and a code not listed becomes EIO. Callers can thus
// tell a taken name (EEXIST) from a missing directory (ENOENT).
void SetErrnoFrom(DWORD code) {
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
  }
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::wstring wpath = Widen(path);
  const std::wstring wmode = Widen(mode);
  if (wpath.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return _wfopen(wpath.c_str(), wmode.c_str());
}

// The C runtime ignores fopen's "x"; CREATE_NEW is the system's own
// create-only-if-new.
std::FILE* CreateExclusive(const std::string& path) {
  const std::wstring wpath = Widen(path);
  if (wpath.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  HANDLE h = CreateFileW(wpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetErrnoFrom(GetLastError());
    return nullptr;
  }
  // On success the descriptor owns h, so from here on h is released through _close or fclose, not
  // CloseHandle.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "wb");
  // A failed _fdopen leaves the descriptor with us; closing it also closes the handle.
  if (f == nullptr) _close(fd);
  return f;
}

bool FileIdentity(const std::string& path, uint64_t* volume, uint64_t* index) {
  const std::wstring wpath = Widen(path);
  if (wpath.empty()) return false;
  // No access rights asked: only the file's attributes are read.
  HANDLE h = CreateFileW(wpath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The file number comes in two 32-bit halves, joined below: high 2 and low 5 give 0x200000005.
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  // Closed before the result is looked at, so that both outcomes release the handle.
  CloseHandle(h);
  if (!ok) return false;
  *volume = info.dwVolumeSerialNumber;
  *index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool OpenFilesCanBeReplaced() { return false; }

}  // namespace platform
