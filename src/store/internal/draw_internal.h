// The draw's store operations on a caller's handle, shared by the files of
// the draw's store side. Not for use outside src/store.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include "store/draw_pools.h"
#include "store/draw_record.h"

namespace store {

// Sets the chain head to the newest record when it has no row (a file from
// before the chain head, or a restored package without one); throws.
void FillChainHead(SQLite::Database& db);

// The pools of `q` into `out`: the leaders' and inspectors' (with their
// exclusions), the entities' (with theirs), or both.
base::Status ReadPersonPoolsOn(SQLite::Database& db, const PoolQuery& q, DrawPools& out);
base::Status ReadEntityPoolsOn(SQLite::Database& db, const PoolQuery& q, DrawPools& out);
base::Status ReadPoolsOn(SQLite::Database& db, const PoolQuery& q, DrawPools& out);
base::Result<DrawEvidence> ReadEvidenceOn(SQLite::Database& db, uint64_t hisId, const std::string& expect);
// Points the chain head at the record just written; throws SQLite's exception.
void SetChainHead(SQLite::Database& db, int64_t seq, const std::string& hash, const std::string& timeText);

}  // namespace store
