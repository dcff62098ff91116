/*
 * Serves the inspector register: paged listing, the leader list, adding, updating and deleting,
 * with the work done by templates shared across record types. Listing builds an example record
 * from the filter, derives a condition from it and narrows that when leaders are excluded.
 * Updating adds a step that compares stored flags with the requested ones.
 */
#include "store/inspectors.h"

#include <tuple>

#include "store/internal/register_ops.h"
#include "store/internal/text_filter.h"

namespace store {

// An empty filter yields a default record; keys other than "name" and "phone" have no effect.
Inspector InspectorExample(const InspectorFilter& filter) {
  Inspector example;
  if (auto it = filter.find("name"); it != filter.end()) example.Name = it->second;
  if (auto it = filter.find("phone"); it != filter.end()) example.Phone = it->second;
  return example;
}

base::Result<Page<Inspector>> GetInspector(bool containLeader, const base::Pager& pager,
                                           const InspectorFilter& paraMap, TextMatch match) {
  Cond c = FilterCond(InspectorExample(paraMap), match);
  // "IS NOT 1" keeps rows whose flag is null (columns added to old files).
  if (!containLeader) c = And(std::move(c), Cond{"\"is_leader\" IS NOT 1", {}});
  return ListPage<Inspector>(c, pager, "inspactor totalCount is ", match == TextMatch::kPart);
}

base::Result<std::vector<Inspector>> GetLeaders() {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return Find<Inspector>(**db, Eq("is_leader", int64_t{1}));
}

base::Status AddInspector(const Inspector& ins) { return AddRecord(ins); }

// Callers must fill both flags with the wanted state, as false is not read as "unset": sending a
// leader's new phone with IsLeader false also demotes them.
base::Status UpdateInspector(const Inspector& ins, const std::vector<std::string>& clear) {
  // The partial update writes IsLeader and Paused only when true; a false
  // one demotes (or makes the inspector available again).
  return UpdateRecord<Inspector>(
      ins,
      [](SQLite::Database& db, const Inspector& stored, const Inspector& changes) -> base::Status {
        for (auto [column, was, now] : {std::tuple{"is_leader", stored.IsLeader, changes.IsLeader},
                                        std::tuple{"paused", stored.Paused, changes.Paused}}) {
          // A true flag is left to the partial update, and one already false needs no write.
          if (now || !was) continue;
          auto n =
              UpdateColumnInTx<Inspector>(db, Eq("id", static_cast<int64_t>(stored.ID)), column, int64_t{0});
          if (!n.ok()) return n.failure();
        }
        return base::Status::Ok();
      },
      clear);
}

base::Status DeleteInspectors(const std::vector<uint64_t>& id) { return DeleteByIds<Inspector>(id); }

base::Status ClearInspector() { return ClearAll<Inspector>(); }

}  // namespace store
