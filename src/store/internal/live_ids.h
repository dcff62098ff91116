// The ascending identities of the live rows of a table that meet a condition,
// kept in memory between requests while the database file is unchanged. A
// list request then takes its total and the identity range of its page from
// the list instead of counting and skipping rows in SQL on every request.
// Whether the file changed is read from the file itself (its change counter
// and size, bumped by every commit of any connection or process), so no
// writer has to tell the cache. Speed machinery: it buys list requests that
// do not grow with the register; the figures are in bench/README.md
// (Registers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"
#include "store/internal/db.h"
#include "store/internal/repo.h"

namespace store {

using IdList = std::vector<int64_t>;

// Filtered lists longer than this are rebuilt per request, not kept.
inline constexpr size_t kMaxKeptFilteredIds = 10000;

// Within a ReadSnapshot on `db`: the identities of the live rows of `table`
// meeting `c`, ascending. Served from memory when the same list was read
// from the same state of the same file before.
base::Result<std::shared_ptr<const IdList>> LiveIds(ReadDb& db, const std::string& table, const Cond& c);

// Drops every kept list (a database file was made anew).
void ForgetLiveIds();

}  // namespace store
