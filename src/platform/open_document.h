// Opening a document with the desktop's default application for its type.
// Safe to call from any thread; the call does not wait for the application.
#pragma once

#include <string>

#include "base/result.h"

namespace platform {

// Starts the default application on `path` (a relative path is taken from
// the working directory). The path is handed over as data, never read by a
// command interpreter. Returns OK when the file exists and the opener could be
// started; an error when the file is missing or nothing could be started.
base::Status OpenDocument(const std::string& path);

}  // namespace platform
