/*
 * Tests whether a path exists and makes a missing directory on that answer, with filesystem errors
 * returned or logged rather than thrown.
 */
#include "log/dirs.h"

#include <filesystem>
#include <system_error>

#include "log/log.h"

namespace logging {

base::Result<bool> PathExists(const std::string& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  if (!ec) return true;
  // Other errors, such as a parent that denies access, leave existence unknown. Links are
  // followed, so a dangling one counts as absent.
  if (ec == std::errc::no_such_file_or_directory) return false;
  return base::Err("stat " + path + ": " + ec.message());
}

bool CheckOrCreatePath(const std::string& dir) {
  auto exists = PathExists(dir);
  if (!exists.ok()) {
    Error("get dir " + dir + " error![" + exists.error() + "]\n");
    return false;
  }
  // A file in the way is no directory: creating it below fails and says so.
  std::error_code dec;
  if (*exists && std::filesystem::is_directory(dir, dec)) return true;
  Error("no dir![" + dir + "]\n");
  std::error_code ec;
  // The call can return false with ec clear, hence the "not created" text below.
  if (std::filesystem::create_directory(dir, ec) && !ec) {
    Info("mkdir success!\n");
    return true;
  }
  Error("mkdir failed![mkdir " + dir + ": " + (ec ? ec.message() : std::string("not created")) + "]\n");
  return false;
}

}  // namespace logging
