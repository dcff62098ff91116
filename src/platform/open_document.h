// Opening a document with the desktop's default application for its type.
// Safe to call from any thread; the call does not wait for the application.
#pragma once

#include <string>

#include "base/result.h"

namespace platform {

// Starts the default application on `path` (a relative path is taken from
// the working directory). The path is handed over as data, never read by a
// command interpreter. Returns OK when the file exists and the opener started
// and did not report a failure within its first moments (when it is still
// running then, it is left to run and OK is returned). Returns an error when
// the file is missing, nothing could be started, or the opener failed, e.g.
// because no application is registered for the file's type.
base::Status OpenDocument(const std::string& path);

}  // namespace platform
