// OpenDocument on Linux: xdg-open, started directly (no shell) with the
// document's absolute path as its one argument.
#include "platform/open_document.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

constexpr const char* kOpener = "xdg-open";
// xdg-open gives up within about a second when no application is registered
// for the type; with some desktops it runs until the application ends. It is
// watched this long for a failure, then left to run.
constexpr auto kFailureWindow = std::chrono::milliseconds(2000);
constexpr auto kPollStep = std::chrono::milliseconds(10);

// Reaps the opener when it ends, so that no zombie is left behind.
void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// The opener's exit status once it has ended within kFailureWindow (-1 when
// it ended by a signal); nullopt while it is still running (it is then
// reaped in the background).
std::optional<int> WatchOpener(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kFailureWindow;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return std::nullopt;  // already reaped elsewhere
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollStep);
  }
  ReapInBackground(pid);
  return std::nullopt;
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
  const std::optional<int> status = WatchOpener(pid);
  if (status.has_value() && *status != 0) {
    return base::Err(std::string(kOpener) + " could not open " + arg + " (exit status " +
                     std::to_string(*status) + ")");
  }
  return base::Status::Ok();
}

}  // namespace platform
