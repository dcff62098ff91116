// Merging imported records into a register: each record with a name replaces
// the live records of the same name and number (they are soft-deleted) and is
// stored as a new record. One upload is one transaction: either all its
// records are in the register or, on any failure, the register is unchanged.
// A Merge uses one database handle and one thread.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "store/datetime.h"
#include "store/records.h"

namespace import {

template <class T>
class Merge {
 public:
  ~Merge();
  // Begins the write transaction on `db` (which must outlive the merge) and
  // starts reading the name and number of every live record once, beside the
  // storing of the first records. The keys are used as soon as they are in;
  // with `keysAfter` > 0 (for tests), only after that many records were
  // added (waiting for them then).
  static base::Result<std::unique_ptr<Merge>> Begin(SQLite::Database& db, size_t keysAfter = 0);

  // Replaces the live records of rec's name and number with rec. Records are
  // inserted in groups, so rec may reach the table only with a later Add or
  // with Commit; an error may then concern an earlier record.
  // REQUIRES: !rec.Name.empty()
  base::Status Add(const T& rec);
  // As Add(const T&), taking rec's content by swapping (rec is left holding
  // the content of an earlier record).
  base::Status Add(T&& rec);
  // Makes every Add lasting. Without Commit the register stays as it was.
  base::Status Commit();

 private:
  Merge() = default;
  struct State;
  std::unique_ptr<State> s_;
};

extern template class Merge<store::Inspactor>;
extern template class Merge<store::Merchant>;

}  // namespace import
