// The three pools of a draw: the identities of the live leaders, ordinary
// inspectors and market entities, and picks from them without replacement.
// Only identities are held; full records are loaded for the drawn members
// alone. A pool belongs to one draw and one thread.
#pragma once

#include <cstdint>
#include <optional>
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
  // Picks from `ids`, which it reorders; `ids` must outlive the pool.
  Pool(std::vector<uint64_t>& ids, const char* emptyMessage) : ids_(ids), emptyMessage_(emptyMessage) {}

  size_t size() const { return ids_.size(); }
  size_t left() const { return ids_.size() - taken_; }
  // A member chosen uniformly among those not yet taken (one step of a partial
  // Fisher-Yates shuffle). Error `emptyMessage` when none is left.
  base::Result<uint64_t> Pick(RandomSource& random);

 private:
  std::vector<uint64_t>& ids_;
  size_t taken_ = 0;
  const char* emptyMessage_;
};

struct PersonIds {
  std::vector<uint64_t> leaders;  // usable (live, named) leaders
  std::vector<uint64_t> workers;  // usable inspectors that are not leaders
};
// Fills `out` (both lists in ascending order) in one pass over the register.
// The lists keep their capacity, so a caller can reuse them across draws.
base::Status ReadPersonIds(SQLite::Database& db, PersonIds& out);

// Ids of the live market entities in ascending order, read from the index on
// deleted_at alone (a register of a million rows is not read whole). Whether
// an entity is usable (named) is only known once it is loaded. `out` keeps
// its capacity.
base::Status ReadLiveMerchantIds(SQLite::Database& db, std::vector<uint64_t>& out);

// Up to `need` distinct usable (live, named) entities found by probing random
// identities between the lowest and the highest one: rejection sampling, so
// each one is uniform among the usable entities not yet taken. Returns them
// in the order found, or nullopt when `maxProbes` probes did not find enough
// (a sparse or small register: the caller then reads the live ids instead).
base::Result<std::optional<std::vector<uint64_t>>> SampleMerchants(SQLite::Database& db, RandomSource& random,
                                                                   size_t need, size_t maxProbes);

// The live records with the given ids, by id; the store's error otherwise.
base::Result<std::unordered_map<uint64_t, store::Inspactor>> LoadInspactors(SQLite::Database& db,
                                                                          const std::vector<uint64_t>& ids);
base::Result<std::unordered_map<uint64_t, store::Merchant>> LoadMerchants(SQLite::Database& db,
                                                                        const std::vector<uint64_t>& ids);

}  // namespace draw
