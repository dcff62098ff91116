// Starting another program and the process's environment, for the tests that
// run the real executable. Thread-safe except SetEnv and UnsetEnv, which
// change the process-wide environment.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

// Runs `program` with `args`, its standard output and error discarded, and
// waits for it. Returns its exit status, or an error when it could not start
// or ended by a signal.
base::Result<int> RunProgram(const std::string& program, const std::vector<std::string>& args);

// The running executable's own path (UTF-8); empty when it cannot be read.
std::string ExecutablePath();

// Ends the process at once with `status`: no destructors, no handlers run at
// exit and, on Windows, no library's detach code (which can wait for a lock a
// thread held when it was ended, and so never return). Flush what must be
// kept first.
[[noreturn]] void EndProcess(int status);

void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

}  // namespace platform
