// Merging imported records into a register: each record with a name replaces
// the live records of the same name and number (they are soft-deleted) and is
// stored as a new record. One upload is one transaction: either all its
// records are in the register or, on any failure, the register is unchanged.
// A merge holds its own database handle (and the process's write gate until
// it ends) and is used by one thread.
#pragma once

#include <cstddef>
#include <memory>

#include "base/result.h"
#include "store/records.h"

namespace store {

template <class T>
class ImportMerge {
 public:
  ~ImportMerge();  // without Commit: rolls everything back
  // Opens a handle, begins the write transaction and starts reading the name
  // and number of every live record once, beside the storing of the first
  // records. The keys are used as soon as they are in; with `keysAfter` > 0
  // (for tests), only after that many records were added (waiting for them
  // then). Error of kind kUnavailable when the file cannot be opened, kBusy
  // when another writer holds it past the wait, kFailed otherwise.
  static base::Result<std::unique_ptr<ImportMerge>> Begin(size_t keysAfter = 0);

  // Replaces the live records of rec's name and number with rec. Records are
  // inserted in groups, so rec may reach the table only with a later Add or
  // with Commit; an error may then concern an earlier record.
  // REQUIRES: !rec.Name.empty()
  base::Status Add(const T& rec);
  // As Add(const T&), taking rec's content by swapping (rec is left holding
  // the content of an earlier record).
  base::Status Add(T&& rec);
  // Inspectors: at the commit, the records that replace a leader are marked
  // leaders too (for a workbook without a leader column). Call before Commit.
  void KeepLeaders();
  // Merchants: at the commit, the records that replace an entity with a
  // credit-risk class take that class (for a workbook without a 风险 column).
  // Call before Commit.
  void KeepRiskClasses();
  // Makes every Add lasting. Without Commit the register stays as it was.
  // An inspector that was paused stays paused in the record replacing it.
  base::Status Commit();
  // The records added so far that took the place of at least one live record
  // of their name and number (one stored before the merge, or an earlier
  // record of the same merge); the others added a key to the register.
  // Final once Commit succeeded.
  int64_t Replaced() const;

 private:
  ImportMerge() = default;
  struct State;
  std::unique_ptr<State> s_;
};

extern template class ImportMerge<Inspector>;
extern template class ImportMerge<Merchant>;

}  // namespace store
