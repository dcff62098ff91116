// A seam for tests on the store's database handles, in the manner of a
// fault-injecting file system: while a FaultPlan lives, every statement it
// names fails at once, as it is prepared, with the error kind the plan chose,
// and nothing that statement would have done happens. No lock is held and
// nothing waits, so a test of a store failure takes no time.
//
//   {
//     store::FaultPlan plan({"COMMIT"});  // every commit fails, kind kBusy
//     EXPECT_EQ(Call("/saveCfg", ...)["msg"], "保存失败");
//   }  // the plan ends here: the store works again
//
// A statement is named by what it does, not by its text, so that a name
// stays valid when the SQL is reworded:
//   "INSERT <table>", "UPDATE <table>", "DELETE <table>"  writes to the table
//   "READ <table>"    reads a column of the table (a SELECT, and the WHERE
//                     of an UPDATE or DELETE)
//   "BEGIN", "COMMIT" the start and the commit of a transaction
//   "PRAGMA"          any pragma (each handle runs some when it is opened)
//   "*"               every statement
// A ROLLBACK never fails, so that a failed transaction still ends. The error
// reads "<SQLite's text> [fault: <name>]"; its kind is the plan's.
//
// The plan applies to every handle the store opens while it lives (OpenDb,
// BorrowReadDb, the second handle of an import) in every thread; kept read
// handles are closed when a plan begins and ends. Handles already open in
// another thread when the plan begins do not follow it. One plan at a time.
// For tests only: the program never makes one.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace store {

class FaultPlan {
 public:
  explicit FaultPlan(std::vector<std::string> statements, base::ErrorKind kind = base::ErrorKind::kBusy);
  ~FaultPlan();
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;

  // How often the plan has refused a step of a statement so far: at least
  // once for every statement it failed (0: it never came into play).
  int hits() const;
};

}  // namespace store
