// The inspector register: the paged and filtered list, the leaders, adding,
// editing, deleting by identity and clearing. Each call opens its own handle;
// safe from any thread. Errors are failed statements or an unopenable file (kind
// kUnavailable).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/pager.h"
#include "base/result.h"
#include "store/records.h"
#include "store/register.h"

namespace store {

// Filter table: "name" and/or "phone", each matched as a whole or as a part
// (TextMatch) when present.
using InspectorFilter = std::map<std::string, std::string>;

// The example inspector of a filter table: its Name and Phone.
Inspector InspectorExample(const InspectorFilter& filter);

// The page of inspectors asked for by `pagger` (Total is not read) meeting the
// filter, leaders included only when `containLeader`; Total of the answer is
// the count of all matches. Logs "inspactor totalCount is <n> ".
base::Result<Page<Inspector>> GetInspector(bool containLeader, const base::Pager& pager,
                                           const InspectorFilter& paraMap = {},
                                           TextMatch match = TextMatch::kWhole);

// All live leaders in ID order.
base::Result<std::vector<Inspector>> GetLeaders();

// Inserts the inspector as a new record (the database gives its identity).
// Error when the row was not written.
base::Status AddInspector(const Inspector& ins);

// Partial update of the live inspector `ins.ID`; IsLeader always takes the
// sent value; the text fields named in `clear` become empty (UpdateRecord).
// Error kNotFound when there is no such inspector, kInvalidInput when `clear`
// names something else (both with the text kNoSuchRecord).
base::Status UpdateInspector(const Inspector& ins, const std::vector<std::string>& clear = {});

// Soft-deletes the live inspectors with these identities.
base::Status DeleteInspectors(const std::vector<uint64_t>& id);
// Soft-deletes every live inspector.
base::Status ClearInspector();

}  // namespace store
