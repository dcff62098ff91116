/*
 * Lists, adds, changes and removes inspector records by handing them to shared register templates.
 * A list request turns its filter map into an example record, then into a condition, then into a
 * page. An update passes a hook that clears the two flags a partial update cannot turn off.
 */
#include "store/inspactors.h"

#include <tuple>

#include "store/register_ops.h"
#include "store/text_filter.h"

namespace store {

// Reads just the keys "name" and "phone"; another key is ignored, and an absent one leaves its
// field at the default.
Inspactor InspectorExample(const InspectorFilter& filter) {
  Inspactor example;
  if (auto it = filter.find("name"); it != filter.end()) example.Name = it->second;
  if (auto it = filter.find("phone"); it != filter.end()) example.Phone = it->second;
  return example;
}

base::Result<Page<Inspactor>> GetInspector(bool containLeader, const base::Pagger& pagger,
                                           const InspectorFilter& paraMap, TextMatch match) {
  Cond c = FilterCond(InspectorExample(paraMap), match);
  // "IS NOT 1" keeps rows whose flag is null (columns added to old files).
  if (!containLeader) c = And(std::move(c), Cond{"\"is_leader\" IS NOT 1", {}});
  return ListPage<Inspactor>(c, pagger, "inspactor totalCount is ", match == TextMatch::kPart);
}

base::Result<std::vector<Inspactor>> GetLeaders() {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return Find<Inspactor>(**db, Eq("is_leader", int64_t{1}));
}

base::Status AddInspector(const Inspactor& ins) { return AddRecord(ins); }

base::Status UpdateInspector(const Inspactor& ins, const std::vector<std::string>& clear) {
  // The partial update writes IsLeader and Paused only when true; a false
  // one demotes (or makes the inspector available again).
  return UpdateRecord<Inspactor>(
      ins,
      [](SQLite::Database& db, const Inspactor& stored, const Inspactor& changes) -> base::Status {
        for (auto [column, was, now] : {std::tuple{"is_leader", stored.IsLeader, changes.IsLeader},
                                        std::tuple{"paused", stored.Paused, changes.Paused}}) {
          // Acts on true to false alone: with both flags stored true and changes holding IsLeader
          // true, Paused false, is_leader is skipped and paused becomes 0.
          if (now || !was) continue;
          auto n =
              UpdateColumnInTx<Inspactor>(db, Eq("id", static_cast<int64_t>(stored.ID)), column, int64_t{0});
          // Stops at the first failed write, so paused is not tried after is_leader fails.
          if (!n.ok()) return n.failure();
        }
        return base::Status::Ok();
      },
      clear);
}

base::Status DeleteInspectors(const std::vector<uint64_t>& id) { return DeleteByIds<Inspactor>(id); }

base::Status ClearInspactor() { return ClearAll<Inspactor>(); }

}  // namespace store
