// The draw's store operations on a caller's handle, shared by the files of
// the draw's store side. Not for use outside src/store.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include "store/draw_pools.h"
#include "store/draw_record.h"

namespace store {

// Creates the proof tables and their index, and the partial indexes of the
// drawable entities and of the paused inspectors, when missing; throws
// SQLite's exception (start-up preparation catches it).
void CreateDrawTables(SQLite::Database& db);

base::Status ReadPoolsOn(SQLite::Database& db, const PoolQuery& q, DrawPools& out);
base::Result<DrawEvidence> ReadEvidenceOn(SQLite::Database& db, uint64_t hisId);

}  // namespace store
