// Saving the groups of a draw with prepared statements, inside the draw's
// transaction. Belongs to one draw and its connection.
#pragma once

#include <memory>

#include <SQLiteCpp/SQLiteCpp.h>

#include "base/result.h"
#include "store/records.h"

namespace draw {

class GroupWriter {
 public:
  // The statements prepared on `db`; the store's error when they cannot be.
  static base::Result<std::unique_ptr<GroupWriter>> Prepare(SQLite::Database& db);

  // Saves `g` (its His, Leader, Inspactors and Merchants filled): touches the
  // draw's record, raises the AssignCount of every member by one, inserts the
  // group row and its join rows. The copies in `g` get the raised counters,
  // the new update times, the group's ID, HisID and LeaderID.
  // REQUIRES: a transaction is open on the connection.
  base::Status Save(store::InspactGroup& g);

 private:
  explicit GroupWriter(SQLite::Database& db);

  SQLite::Database& db_;
  SQLite::Statement touchHis_;
  SQLite::Statement raiseInspactor_;
  SQLite::Statement raiseMerchant_;
  SQLite::Statement linkInspactor_;
  SQLite::Statement linkMerchant_;
};

}  // namespace draw
