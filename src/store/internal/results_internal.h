// The tables of the inspection results on a caller's handle, for start-up
// preparation and the rebuilding of a restored package. Not for use outside
// src/store.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"

namespace store {

// Creates, when missing, the task details of draws, the result kinds, the
// results of drawn entities, their change log (kept append-only by
// triggers) and the working-day calendar; throws SQLite's exception.
void CreateResultTables(SQLite::Database& db);

// Adds each of the seven standard result kinds that has no row of its name
// (a kind retired stays retired). The store's error when a statement fails.
base::Status SeedResultKinds(SQLite::Database& db);

}  // namespace store
