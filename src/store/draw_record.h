// The proof records of draws: one record per draw and one per recusal, each a
// text body and its SHA-256, every body naming the hash of the record before
// it (a chain), and each draw's pools kept as packed id lists. Records are
// only ever added; the chain head (one row) names the newest one. Safe from
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/datetime.h"

namespace store {

inline constexpr const char* kNoProof = "该记录没有抽取凭证";

enum class MemberKind { kLeader, kInspector, kMerchant };

struct PoolBlob {
  std::string kind;    // "leaders", "workers", "merchants"
  int64_t count = 0;   // ids in the pool
  std::string sha256;  // of the unpacked id list, hex
  std::string packed;  // the packed id list (bytes)
};

struct NewDrawRecord {
  uint64_t hisId = 0;
  std::string kind;  // "draw" or "recusal"
  std::string body;
  std::string hash;
  std::vector<PoolBlob> pools;  // a draw's pools; none for a recusal
};

struct RecordRow {
  int64_t seq = 0;
  uint64_t hisId = 0;
  std::string kind;
  std::string body;
  std::string hash;
  bool hisLive = false;  // the history row of hisId is still there
};

// A group as stored: its leader and the ids of its join rows, members that
// were since deleted from the registers included.
struct StoredGroup {
  uint64_t id = 0;
  uint64_t leaderId = 0;
  std::vector<uint64_t> inspectors;
  std::vector<uint64_t> merchants;
};

// The newest proof record as the chain head row keeps it.
struct ChainHead {
  int64_t seq = 0;
  std::string hash;
  base::DateTime time;
};

struct DrawEvidence {
  // The records from the one before the draw's first (or before the record
  // hashed `expect`, when that is older) up to the newest, in order.
  std::vector<RecordRow> chain;
  int64_t fromSeq = 0;              // the first record checked in full; those before only anchor it
  bool headKept = false;            // the chain head row is there
  ChainHead head;                   // ... and what it says
  std::vector<PoolBlob> pools;      // of the draw's own record
  std::vector<StoredGroup> groups;  // live groups of the draw, in id order
};

// Points the draw's record at a newly written document (after a recusal).
base::Status SetHisDocument(uint64_t hisId, const std::string& docPath, const std::string& docName);

// Error kNoProof (kind kNotFound) when the draw has no proof record; the
// store's error otherwise. `expect` (a record's hash, may be empty) widens the
// chain read back to that record when it is older than the draw.
base::Result<DrawEvidence> ReadDrawEvidence(uint64_t hisId, const std::string& expect = "");

// The chain head: nullopt when no proof record was ever made (or the row is
// gone); the store's error otherwise.
base::Result<std::optional<ChainHead>> ReadChainHead();

}  // namespace store
