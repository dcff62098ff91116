// OpenDocument on Linux: xdg-open, started directly (no shell) with the
// document's absolute path as its one argument.
#include "platform/open_document.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

constexpr const char* kOpener = "xdg-open";

// Reaps the opener when it ends, so that no zombie is left behind.
void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

base::Status OpenDocument(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    return base::Err("no such document: " + path);
  }
  // Absolute, so that the opener (and whatever it hands the file to) neither
  // depends on our working directory nor reads a leading "-" as an option.
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return base::Err("cannot resolve " + path + ": " + ec.message());
  const std::string arg = absolute.string();

  char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, kOpener, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    return base::Err(std::string("cannot start ") + kOpener + ": " + std::strerror(rc));
  }
  ReapInBackground(pid);
  return base::Status::Ok();
}

}  // namespace platform
