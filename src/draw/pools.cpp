#include "draw/pools.h"

#include <algorithm>

#include "store/repo.h"

namespace draw {
namespace {

// "NOT INDEXED": the index on deleted_at does not narrow a register that is
// mostly live, and a plain scan in rowid order is several times faster.
constexpr const char* kLeaderIds =
    "SELECT id FROM inspactors NOT INDEXED WHERE deleted_at IS NULL AND name <> '' "
    "AND coalesce(is_leader, 0) <> 0 ORDER BY id";
constexpr const char* kInspactorIds =
    "SELECT id FROM inspactors NOT INDEXED WHERE deleted_at IS NULL AND name <> '' "
    "AND coalesce(is_leader, 0) = 0 ORDER BY id";
constexpr const char* kMerchantIds =
    "SELECT id FROM merchants NOT INDEXED WHERE deleted_at IS NULL AND name <> '' ORDER BY id";

// Well below SQLite's limit on bound parameters.
constexpr size_t kIdsPerQuery = 500;

template <class R>
base::Result<std::unordered_map<uint64_t, R>> LoadByIds(SQLite::Database& db, const std::vector<uint64_t>& ids) {
  std::unordered_map<uint64_t, R> out;
  out.reserve(ids.size());
  for (size_t at = 0; at < ids.size(); at += kIdsPerQuery) {
    const size_t end = std::min(ids.size(), at + kIdsPerQuery);
    auto rows = store::Find<R>(db, store::IdIn(std::vector<uint64_t>(ids.begin() + at, ids.begin() + end)));
    if (!rows.ok()) return base::Err(rows.error());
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

base::Result<std::vector<uint64_t>> ReadPoolIds(SQLite::Database& db, PoolKind kind) {
  const char* sql = kind == PoolKind::Leaders ? kLeaderIds : kind == PoolKind::Inspactors ? kInspactorIds : kMerchantIds;
  try {
    SQLite::Statement st(db, sql);
    std::vector<uint64_t> ids;
    while (st.executeStep()) ids.push_back(static_cast<uint64_t>(st.getColumn(0).getInt64()));
    return ids;
  } catch (const std::exception& e) {
    return base::Err(e.what());
  }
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
