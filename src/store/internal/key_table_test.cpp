#include "store/internal/key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace store {
namespace {

// The ids that a probe from the home of `hash` finds for it.
std::set<int64_t> Find(KeyTable& ids, uint64_t hash) {
  std::set<int64_t> found;
  for (size_t i = ids.Home(hash); !ids.Free(i); i = ids.Next(i)) {
    if (ids.at(i).hash == hash) found.insert(ids.at(i).id);
  }
  return found;
}

// Random inserts and removals against a plain map, with few distinct hashes
// whose homes crowd the end of the table, so that runs are long, mix several
// hashes and wrap around to slot 0.
TEST(KeyTable, ProbeRunsFindExactlyTheLiveEntries) {
  std::mt19937_64 rng(7);
  std::vector<uint64_t> hashes;
  for (uint64_t k = 0; k < 12; ++k) hashes.push_back((k << 48) | ((uint64_t{1} << 40) - 1 - k % 4));
  std::map<uint64_t, std::set<int64_t>> model;
  KeyTable ids;
  int64_t nextId = 1;
  for (int step = 0; step < 20000; ++step) {
    const uint64_t h = hashes[rng() % hashes.size()];
    const int op = static_cast<int>(rng() % 6);
    if (step == 5000) ids.Reserve(40000);  // a rehash with live entries, mid-way
    if (op < 4) {
      ids.Insert(h, nextId);
      model[h].insert(nextId++);
    } else if (op == 4) {
      // Remove one entry by its id (or try an id that h does not hold).
      const int64_t id = model[h].empty() || rng() % 4 == 0 ? nextId + 1 : *model[h].begin();
      EXPECT_EQ(model[h].erase(id) == 1, ids.Erase(h, id));
    } else {
      // Remove the entries of h whose id has the chosen parity, as the merge does.
      const int64_t parity = static_cast<int64_t>(rng() % 2);
      for (size_t i = ids.Home(h); !ids.Free(i);) {
        if (ids.at(i).hash == h && ids.at(i).id % 2 == parity) {
          model[h].erase(ids.at(i).id);
          ids.EraseAt(i);
        } else {
          i = ids.Next(i);
        }
      }
    }
    if (step % 97 == 0 || step > 19900) {
      size_t total = 0;
      for (uint64_t x : hashes) {
        ASSERT_EQ(Find(ids, x), model[x]) << "step " << step << " hash " << x;
        total += model[x].size();
      }
      ASSERT_EQ(ids.size(), total);
    }
  }
}

}  // namespace
}  // namespace store
