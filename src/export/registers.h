// The registers as workbooks: the live inspectors or entities meeting a
// list's filter, and the empty templates. The header row holds exactly the
// texts the import recognises, so a written register reads back as the same
// records. Files go to "export/" under dated names. Safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "store/inspactors.h"
#include "store/records.h"

namespace exporting {

enum class Register { kInspactor, kMerchant };

// Header texts of each register's workbook, in column order.
const std::vector<std::string>& InspactorHeader();
const std::vector<std::string>& MerchantHeader();

// Writes the matching inspectors ("执法人员_<time>.xlsx"); returns the file
// name inside "export/". The store's error, or one of kind kInvalidInput for a
// text a cell cannot hold.
base::Result<std::string> ExportInspactors(const store::InspectorFilter& filter);
// Writes the matching entities ("市场主体_<time>.xlsx").
base::Result<std::string> ExportMerchants(const store::Merchant& example);
// Writes the header row and one example row ("执法人员模板_..." / "市场主体模板_...").
base::Result<std::string> WriteTemplate(Register kind);

}  // namespace exporting
