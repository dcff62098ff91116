// Merging imported records into a register by identity (store/identity.h):
// a record whose entity or person the register holds updates that record in
// place (same id: its draws, counters and results stay with it), with the
// fields that changed; any other record is stored as a new one. Records of
// the register that the upload does not name are reported, not touched.
// One upload is one transaction: either all its records are in the register
// or, on any failure, the register is unchanged. A merge holds its own
// database handle (and the process's write gate until it ends) and is used
// by one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "store/records.h"

namespace store {

// What a merge did, final once Commit succeeded.
struct MergeCounts {
  int64_t added = 0;          // records stored as new
  int64_t updated = 0;        // records of the register that had fields changed
  int64_t fieldsChanged = 0;  // ... how many fields in all (序号, the row's place in the file, not counted)
  int64_t unchanged = 0;      // records of the register named again with nothing changed
  int64_t repeated = 0;       // rows of the upload naming a record an earlier row named
};

// A live record of the register that the upload did not name.
struct MissingRecord {
  uint64_t id = 0;
  std::string name;
  std::string number;
};

// A record made ready for the merge: its texts in their stored form, its
// identity, and a hash of each field the merge compares. Made on any thread
// (the import makes it on the thread that reads the sheet) by Prepare.
template <class T>
struct PreparedRecord {
  T rec;
  std::string ident;
  std::array<uint64_t, 16> hashes{};
};

template <class T>
void Prepare(PreparedRecord<T>& p);

template <class T>
class ImportMerge {
 public:
  ~ImportMerge();  // without Commit: rolls everything back
  // Opens a handle, begins the write transaction and reads the identity and
  // fields of every live record. Error of kind kUnavailable when the file
  // cannot be opened, kBusy when another writer holds it past the wait,
  // kFailed otherwise.
  static base::Result<std::unique_ptr<ImportMerge>> Begin();

  // Takes rec's texts in their stored form and stores it: over the live
  // record of its identity, or as a new record. New records are inserted in
  // groups and updates written at the commit, so an error may concern an
  // earlier record. REQUIRES: !rec.Name.empty()
  base::Status Add(T&& rec);
  base::Status Add(const T& rec);
  // The same for a record Prepare made ready (its content is taken).
  base::Status Add(PreparedRecord<T>&& p);
  // Inspectors: the upload has no leader column, so 组长 is left as it is.
  // Call before Commit.
  void KeepLeaders();
  // Merchants: the upload has no 风险 column, so the class is left as it is.
  // Call before Commit.
  void KeepRiskClasses();
  // Makes every Add lasting. An inspector's 暂停抽取 and the draw counters
  // are never changed by an import.
  base::Status Commit();

  MergeCounts Counts() const;
  // The records added that named a record of the register (counts.updated +
  // unchanged + repeated).
  int64_t Replaced() const;
  // The live records the upload did not name (by id), at most `limit` of
  // them; `total` gets how many there are. Read after Commit.
  std::vector<MissingRecord> Missing(size_t limit, int64_t* total) const;

 private:
  ImportMerge() = default;
  struct State;
  std::unique_ptr<State> s_;
};

extern template void Prepare(PreparedRecord<Inspector>&);
extern template void Prepare(PreparedRecord<Merchant>&);
extern template class ImportMerge<Inspector>;
extern template class ImportMerge<Merchant>;

}  // namespace store
