// The desktop window that hosts the HTML engine, and the other OS services the
// program needs. One implementation file per OS (window_linux.cpp, ...).
#pragma once

#include <string>

#include "base/result.h"

namespace platform {

inline constexpr const char* kProductTitle = "Lotvane";

struct WindowOptions {
  std::string title;
  std::string url;
  int width = 0;   // 0: the default client size of 640
  int height = 0;  // 0: the default client size of 480
  bool resizable = true;
};

// Shows the window (created at its default size, then maximised), navigates it
// and runs its message loop on the calling (main) thread until it is closed.
// Returns an error when no window could be made (no display, no engine).
base::Status RunWindow(const WindowOptions& options);

// Headless mode: BlockTerminationSignals() runs first, before any thread is
// started; WaitForTermination() then blocks until SIGINT or SIGTERM arrives.
void BlockTerminationSignals();
void WaitForTermination();

}  // namespace platform
