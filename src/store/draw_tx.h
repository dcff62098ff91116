// One draw's write transaction on the store: the pools with the rules
// applied, the drawn members' records, the history record, its groups and the
// draw's proof record, committed together or not at all. Begin() waits for
// the process's other writers; the transaction rolls back when the object
// goes away uncommitted. One DrawTx per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "store/draw_pools.h"
#include "store/draw_record.h"
#include "store/records.h"

namespace store {

class DrawTx {
 public:
  // Opens a handle and begins an immediate transaction; error of kind
  // kUnavailable when the file cannot be opened.
  static base::Result<std::unique_ptr<DrawTx>> Begin();
  ~DrawTx();
  DrawTx(const DrawTx&) = delete;
  DrawTx& operator=(const DrawTx&) = delete;

  // Fills `out` (the lists it fills keep their capacity, so a caller can
  // reuse them; the entities' lists of the other kind of query are freed).
  base::Status ReadPools(const PoolQuery& q, DrawPools& out);

  // The live records with the given ids, by id.
  base::Result<std::unordered_map<uint64_t, Inspector>> LoadInspectors(const std::vector<uint64_t>& ids);
  base::Result<std::unordered_map<uint64_t, Merchant>> LoadMerchants(const std::vector<uint64_t>& ids);

  // The drawn members: raises the AssignCount of each by one and sets its
  // update time to `now`, then gives the records as they are stored
  // afterwards, by id. Each row is read once, for both. Error when a member
  // is no longer live.
  base::Result<std::unordered_map<uint64_t, Inspector>> RaiseInspectors(const std::vector<uint64_t>& ids,
                                                                        const base::DateTime& now);
  base::Result<std::unordered_map<uint64_t, Merchant>> RaiseMerchants(const std::vector<uint64_t>& ids,
                                                                      const base::DateTime& now);

  // Inserts the history record (its ID is set).
  base::Status InsertHis(DrawRecord& his);
  // Saves `g` (His, Leader, Inspectors and Merchants filled, the members
  // already raised): touches the draw's record, inserts the group row and its
  // join rows in the order of the lists. `g` gets the group's ID, HisID,
  // LeaderID and times.
  base::Status SaveGroup(DrawGroup& g);
  // Stores DocName, DocPath and status 1 on the record.
  base::Status FinishHis(DrawRecord& his);

  // The hash of the newest proof record ("" when there is none).
  base::Result<std::string> LastRecordHash();
  // Stores the record and its pools and makes it the chain head; returns its seq.
  base::Result<int64_t> SaveRecord(const NewDrawRecord& r);

  // Everything stored for draw `hisId`, as ReadDrawEvidence, inside this transaction.
  base::Result<DrawEvidence> ReadEvidence(uint64_t hisId);
  // Replaces a member of group `groupId`: the join row (or the group's leader)
  // points to `newId`; the old member's draw count is lowered by one and the
  // new member's raised by one.
  base::Status ReplaceMember(uint64_t groupId, MemberKind kind, uint64_t oldId, uint64_t newId);

  base::Status Commit();

 private:
  struct Impl;
  explicit DrawTx(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace store
