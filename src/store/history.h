// The history of draws: a paged list (newest first), one draw loaded with its
// groups and their current register records, and opening a draw's document.
// Each call opens its own handle; all three only read the store.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pagger.h"
#include "base/result.h"
#include "store/page.h"
#include "store/records.h"

namespace store {

inline constexpr const char* kInvalidId = "无效的ID";

// One page of the live draws, newest InspactTime first, without their groups,
// and the paging block (Total, the page size used, the page: 1 when below 1).
// The store's error when it cannot be read.
base::Result<Page<InspactHis>> GetHis(const base::Pagger& pagger);

// The live draw `id` with its live groups in the order they were formed. Each
// group lists its live inspectors and entities (arrays, empty when none is
// left) and its leader (a zero record when deleted); its InspactHis stays empty.
// ProofHash is the hash of the draw's newest proof record (after a recusal,
// the recusal's), empty for a draw made before proofs were kept.
// Error kInvalidId of kind kNotFound when there is no such draw; the store's
// error otherwise.
base::Result<InspactHis> LoadHis(uint64_t id);

// Opens the document of the live draw `id` with the desktop's application for
// it: "doc/<DocName>" in the working directory, whatever DocPath says. Error
// when there is no such draw, it has no document, its DocName is no plain
// ".docx" name (base::IsDocName; kind kInvalidInput, nothing is started), the
// file is missing or no application could be started.
base::Status OpenHisById(uint64_t id);

}  // namespace store
