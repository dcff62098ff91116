// The inspection results' seeding on a caller's handle, for start-up
// preparation and the rebuilding of a restored package (their tables are
// made with the others in schema.cpp). Not for use outside src/store.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"

namespace store {

// Adds each of the seven standard result kinds that has no row of its name
// (a kind retired stays retired). The store's error when a statement fails.
base::Status SeedResultKinds(SQLite::Database& db);

}  // namespace store
