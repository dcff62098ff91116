// The merchant register: the paged list filtered by an example entity,
// adding, editing, deleting by identity and clearing. Each call opens its own
// handle; safe from any thread. Errors are failed statements or an unopenable
// file (kind kUnavailable).
#pragma once

#include <string>
#include <vector>

#include "base/pager.h"
#include "base/result.h"
#include "store/records.h"
#include "store/register.h"

namespace store {

// The example's RiskClass that finds the entities without a class (未分类).
inline constexpr const char* kUnclassedFilter = "none";

// The page of live entities asked for by `pagger` (Total is not read) that
// match `paramMc` on each of its non-zero fields (its texts as `match` says);
// Total of the answer is the count of all matches.
base::Result<Page<Merchant>> GetMc(const base::Pager& pager, const Merchant& paramMc,
                                   TextMatch match = TextMatch::kWhole);

// Inserts the entity as a new record (the database gives its identity).
// Error when the row was not written.
base::Status AddMerchant(const Merchant& mc);

// Partial update of the live entity `mc.ID`; the text fields named in `clear`
// become empty. Error kNotFound when there is no such entity, kInvalidInput
// when `clear` names something else (both with the text kNoSuchRecord).
base::Status UpdateMerchant(const Merchant& mc, const std::vector<std::string>& clear = {});

// Soft-deletes the live entities with these identities.
base::Status DelMerchant(const std::vector<uint64_t>& id);
// Soft-deletes every live entity.
base::Status ClearMerchant();

}  // namespace store
