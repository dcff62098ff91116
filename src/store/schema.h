// Start-up preparation of the database file.
#pragma once

#include "base/result.h"

namespace store {

// Opens "core.dll", creates missing tables, columns and indexes, seeds the
// settings and the administrator account, and wraps MD5 digests an older
// release stored (seed.h). Error when the file cannot be opened.
base::Status PrepareDatabase();

}  // namespace store
