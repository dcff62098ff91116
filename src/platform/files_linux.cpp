/*
 * Passes UTF-8 paths to the POSIX calls byte for byte, with no conversion, and leaves errno as the
 * failing call set it.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::FILE* CreateExclusive(const std::string& path) {
  // O_EXCL makes open fail with EEXIST on a taken name; O_CLOEXEC keeps the descriptor out of
  // exec'd programs.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) ::close(fd);
  return f;
}

bool FileIdentity(const std::string& path, uint64_t* volume, uint64_t* index) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  *volume = static_cast<uint64_t>(st.st_dev);
  *index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool OpenFilesCanBeReplaced() { return true; }

}  // namespace platform
