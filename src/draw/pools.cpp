#include "draw/pools.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include <sqlite3.h>

#include "store/db.h"
#include "store/repo.h"

namespace draw {
namespace {

// "NOT INDEXED": the index on deleted_at does not narrow a register that is
// mostly live, and a plain scan in rowid order is several times faster.
constexpr const char* kPersonIds =
    "SELECT id, coalesce(is_leader, 0) <> 0 FROM inspactors NOT INDEXED "
    "WHERE deleted_at IS NULL AND name <> '' ORDER BY id";
// The index holds (deleted_at, rowid): the live ids without touching the table.
constexpr const char* kLiveMerchantIds =
    "SELECT id FROM merchants INDEXED BY idx_merchants_deleted_at WHERE deleted_at IS NULL ORDER BY id";
// When the index is missing (a damaged or foreign file).
constexpr const char* kLiveMerchantIdsScan = "SELECT id FROM merchants WHERE deleted_at IS NULL ORDER BY id";

// Well below SQLite's limit on bound parameters.
constexpr size_t kIdsPerQuery = 500;

template <class R>
base::Result<std::unordered_map<uint64_t, R>> LoadByIds(SQLite::Database& db, const std::vector<uint64_t>& ids) {
  std::unordered_map<uint64_t, R> out;
  out.reserve(ids.size());
  for (size_t at = 0; at < ids.size(); at += kIdsPerQuery) {
    const size_t end = std::min(ids.size(), at + kIdsPerQuery);
    auto rows = store::Find<R>(db, store::IdIn(std::vector<uint64_t>(ids.begin() + at, ids.begin() + end)));
    if (!rows.ok()) return rows.failure();
    for (auto& r : *rows) out.emplace(r.ID, std::move(r));
  }
  return out;
}

}  // namespace

base::Result<uint64_t> Pool::Pick(RandomSource& random) {
  if (left() == 0) return base::Err(emptyMessage_);
  const size_t j = taken_ + static_cast<size_t>(Randn(random, static_cast<int64_t>(left())));
  std::swap(ids_[taken_], ids_[j]);
  return ids_[taken_++];
}

base::Status ReadPersonIds(SQLite::Database& db, PersonIds& out) {
  out.leaders.clear();
  out.workers.clear();
  return store::EachRow(db, kPersonIds, [&](sqlite3_stmt* row) {
    const auto id = static_cast<uint64_t>(sqlite3_column_int64(row, 0));
    (sqlite3_column_int(row, 1) ? out.leaders : out.workers).push_back(id);
  });
}

base::Status ReadLiveMerchantIds(SQLite::Database& db, std::vector<uint64_t>& out) {
  out.clear();
  auto add = [&](sqlite3_stmt* row) { out.push_back(static_cast<uint64_t>(sqlite3_column_int64(row, 0))); };
  if (store::EachRow(db, kLiveMerchantIds, add).ok()) return base::Status::Ok();
  out.clear();
  return store::EachRow(db, kLiveMerchantIdsScan, add);
}

base::Result<std::optional<std::vector<uint64_t>>> SampleMerchants(SQLite::Database& db, RandomSource& random,
                                                                   size_t need, size_t maxProbes) {
  std::vector<uint64_t> found;
  if (need == 0) return std::optional<std::vector<uint64_t>>(std::move(found));
  try {
    SQLite::Statement range(db, "SELECT min(id), max(id) FROM merchants");
    range.executeStep();
    if (range.getColumn(0).isNull()) return std::optional<std::vector<uint64_t>>();
    const auto lo = static_cast<uint64_t>(range.getColumn(0).getInt64());
    const auto hi = static_cast<uint64_t>(range.getColumn(1).getInt64());
    SQLite::Statement probe(db, "SELECT 1 FROM merchants WHERE id = ? AND deleted_at IS NULL AND name <> ''");
    std::unordered_set<uint64_t> taken;
    found.reserve(need);
    for (size_t probes = 0; probes < maxProbes && found.size() < need; ++probes) {
      const uint64_t id = lo + random.Below(hi - lo + 1);
      if (taken.count(id)) continue;
      probe.reset();
      probe.bind(1, static_cast<int64_t>(id));
      if (!probe.executeStep()) continue;
      taken.insert(id);
      found.push_back(id);
    }
  } catch (const std::exception& e) {
    return base::Err(e.what());
  }
  if (found.size() < need) return std::optional<std::vector<uint64_t>>();
  return std::optional<std::vector<uint64_t>>(std::move(found));
}

base::Result<std::unordered_map<uint64_t, store::Inspactor>> LoadInspactors(SQLite::Database& db,
                                                                          const std::vector<uint64_t>& ids) {
  return LoadByIds<store::Inspactor>(db, ids);
}

base::Result<std::unordered_map<uint64_t, store::Merchant>> LoadMerchants(SQLite::Database& db,
                                                                        const std::vector<uint64_t>& ids) {
  return LoadByIds<store::Merchant>(db, ids);
}

}  // namespace draw
