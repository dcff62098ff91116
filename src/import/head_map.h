// Header recognition: which column of row 1 holds which field, found by the
// texts of the header cells. Pure functions plus the two sheet readers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "xlsx/workbook.h"

namespace import {

// Recognised header key -> column letter ("A", "B", ...).
using HeadMap = std::map<std::string, std::string>;

// The inspector key that a header text stands for (first test in table order
// that succeeds), or nullopt.
std::optional<std::string> InspectorHeadKey(std::string_view text);
// The merchant key that a header text stands for, or nullopt.
std::optional<std::string> MerchantHeadKey(std::string_view text);

// Inspector header map from columns A..Y of row 1, logged as it is read.
// Error when the sheet cannot be read.
base::Result<HeadMap> readHeadMap(const xlsx::Worksheet& sheet);
// Merchant header map from columns A..I of row 1.
base::Result<HeadMap> readMcHead(const xlsx::Worksheet& sheet);

}  // namespace import
