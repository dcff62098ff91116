// The publication list of inspection results (公示表): one row per drawn
// entity with a result, for the draws asked for, with the draw's task and
// the hash of its newest proof record. Files go to "export/" under dated
// names. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace exporting {

const std::vector<std::string>& PublicListHeader();

// Writes the list of draw `id` ("公示表_<time>.xlsx"); returns the file name
// inside "export/". Error of kind kNotFound ("无效的ID") when there is no such
// draw.
base::Result<std::string> ExportPublicList(uint64_t id);
// The same for every draw of the local days `fromDay` to `toDay`, oldest first.
// REQUIRES: both days are "yyyy-MM-dd".
base::Result<std::string> ExportPublicLists(const std::string& fromDay, const std::string& toDay);

}  // namespace exporting
