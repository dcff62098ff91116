// Directory helpers used by the log and the result documents.
#pragma once

#include <string>

#include "base/result.h"

namespace logging {

// Exists and no error when the path can be examined; not exists and no error
// when the system says it does not exist; not exists and the error otherwise.
base::Result<bool> PathExists(const std::string& path);

// True when the directory exists or has just been made (one level, mode 0777).
// Logs what it does.
bool CheckOrCreatePath(const std::string& dir);

}  // namespace logging
