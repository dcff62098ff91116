/*
 * Writes the groups of a draw through five prepared statements that are compiled once and reused
 * for each group. Save works in a fixed order: the draw's row, the leader's counter, the group
 * row, and last the other members' counters and join rows, which need the group's ID. An error
 * comes back as a Status while the rows written before it stay, so undoing them is left to the
 * holder of the open transaction.
 */
#include "draw/group_writer.h"

#include <stdexcept>
#include <string>

#include "store/repo.h"

namespace draw {
namespace {

// Runs a prepared statement with (text, id); error unless exactly one live row changed.
void RunOnRow(SQLite::Statement& st, const std::string& now, uint64_t id, const char* what) {
  // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
  // comes before the binds.
  st.reset();
  st.bind(1, now);
  st.bind(2, static_cast<int64_t>(id));
  // exec() returns the number of changed rows, which is 0 for an id that is missing or
  // soft-deleted; Save turns the throw into its error Status.
  if (st.exec() != 1) throw std::runtime_error(std::string(what) + " " + std::to_string(id) + " is no longer in the register");
}

void Link(SQLite::Statement& st, uint64_t groupId, uint64_t memberId) {
  st.reset();
  st.bind(1, static_cast<int64_t>(groupId));
  st.bind(2, static_cast<int64_t>(memberId));
  st.exec();
}

}  // namespace

GroupWriter::GroupWriter(SQLite::Database& db)
    : db_(db),
      touchHis_(db, "UPDATE inspact_his SET updated_at = ? WHERE deleted_at IS NULL AND id = ?"),
      raiseInspactor_(db, "UPDATE inspactors SET assign_count = coalesce(assign_count, 0) + 1, updated_at = ? "
                          "WHERE deleted_at IS NULL AND id = ?"),
      raiseMerchant_(db, "UPDATE merchants SET assign_count = coalesce(assign_count, 0) + 1, updated_at = ? "
                         "WHERE deleted_at IS NULL AND id = ?"),
      linkInspactor_(db, "INSERT OR IGNORE INTO \"Group_Inspactor\" (inspact_group_id, inspactor_id) VALUES (?, ?)"),
      linkMerchant_(db, "INSERT OR IGNORE INTO \"Group_Merchant\" (inspact_group_id, merchant_id) VALUES (?, ?)") {}

base::Result<std::unique_ptr<GroupWriter>> GroupWriter::Prepare(SQLite::Database& db) {
  try {
    return std::unique_ptr<GroupWriter>(new GroupWriter(db));
  } catch (const std::exception& e) {
    return base::Err(e.what());
  }
}

base::Status GroupWriter::Save(store::InspactGroup& g) {
  try {
    const store::DateTime now = store::DateTime::Now();
    const std::string nowText = now.ToDbText();

    RunOnRow(touchHis_, nowText, g.His.ID, "draw");
    g.His.UpdatedAt = now;
    g.HisID = g.His.ID;

    RunOnRow(raiseInspactor_, nowText, g.Leader.ID, "leader");
    g.Leader.AssignCount += 1;
    g.Leader.UpdatedAt = now;
    g.LeaderID = g.Leader.ID;

    g.ID = 0;
    g.CreatedAt = g.UpdatedAt = now;
    // HisID, LeaderID and the times must be set by now, since the group is inserted as it stands
    // in g.
    if (auto st = store::InsertInTx(db_, g); !st.ok()) return st;

    for (auto& ins : g.Inspactors.value()) {
      RunOnRow(raiseInspactor_, nowText, ins.ID, "inspector");
      ins.AssignCount += 1;
      ins.UpdatedAt = now;
      Link(linkInspactor_, g.ID, ins.ID);
    }
    for (auto& mc : g.Merchants.value()) {
      RunOnRow(raiseMerchant_, nowText, mc.ID, "market entity");
      mc.AssignCount += 1;
      mc.UpdatedAt = now;
      Link(linkMerchant_, g.ID, mc.ID);
    }
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return base::Err(e.what());
  }
}

}  // namespace draw
