// The three pools of a draw: the identities of the usable (live, named)
// leaders, ordinary inspectors and market entities, and picks from them
// without replacement. Only identities are held; full records are loaded for
// the drawn members alone. A pool belongs to one draw and one thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"
#include "draw/random_source.h"
#include "store/records.h"

namespace draw {

class Pool {
 public:
  Pool(std::vector<uint64_t> ids, const char* emptyMessage) : ids_(std::move(ids)), emptyMessage_(emptyMessage) {}

  size_t size() const { return ids_.size(); }
  size_t left() const { return ids_.size() - taken_; }
  // A member chosen uniformly among those not yet taken (one step of a partial
  // Fisher-Yates shuffle). Error `emptyMessage` when none is left.
  base::Result<uint64_t> Pick(RandomSource& random);

 private:
  std::vector<uint64_t> ids_;
  size_t taken_ = 0;
  const char* emptyMessage_;
};

enum class PoolKind { Leaders, Inspactors, Merchants };

// Ids of the usable members of a pool, in ascending order; the store's error otherwise.
base::Result<std::vector<uint64_t>> ReadPoolIds(SQLite::Database& db, PoolKind kind);

// The live records with the given ids, by id; the store's error otherwise.
base::Result<std::unordered_map<uint64_t, store::Inspactor>> LoadInspactors(SQLite::Database& db,
                                                                          const std::vector<uint64_t>& ids);
base::Result<std::unordered_map<uint64_t, store::Merchant>> LoadMerchants(SQLite::Database& db,
                                                                        const std::vector<uint64_t>& ids);

}  // namespace draw
