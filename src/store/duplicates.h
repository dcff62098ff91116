// Records of a register that are one entity (or one person) twice: live rows
// with the same identity (store/identity.h), left by imports of an earlier
// release or added by hand. Listing them and merging a group into one
// record. Each call opens its own handle; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/result.h"

namespace store {

enum class RegisterKind { kInspectors, kMerchants };

struct DuplicateRecord {
  uint64_t id = 0;
  std::string name;
  std::string number;
  base::DateTime createdAt;
  int64_t assignCount = 0;
};

struct DuplicateGroup {
  std::string key;                       // the identity the records share
  std::vector<DuplicateRecord> records;  // by id
};

// The groups of live records sharing an identity, at most `limit` groups,
// in the order of their first record.
base::Result<std::vector<DuplicateGroup>> ListDuplicates(RegisterKind which, size_t limit);

// Keeps record `keep` and retires `others` (soft delete): the draws,
// results and counters of the others stay theirs in the history, and count
// for `keep` in the draw's rules through the identity they share; their draw
// counters are added to keep's, and an inspector who was a leader in any of
// them is one in `keep`. Error of kind kInvalidInput (text for the user) when
// a record is not live or does not share keep's identity; nothing changes then.
base::Status MergeDuplicates(RegisterKind which, uint64_t keep, const std::vector<uint64_t>& others);

}  // namespace store
