// The registers as workbooks: the live inspectors or entities meeting a
// list's filter, and the empty templates. The header row holds the labels of
// the register pages, which the import recognises, so a written register
// reads back as the same records. Files go to "export/" under dated names.
// Safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "store/inspectors.h"
#include "store/records.h"

namespace exporting {

enum class Register { kInspector, kMerchant };

// Header texts of each register's workbook, in column order: the labels the
// register pages show.
const std::vector<std::string>& InspectorHeader();
const std::vector<std::string>& MerchantHeader();

// Writes the matching inspectors ("执法人员_<time>.xlsx"); returns the file
// name inside "export/". The store's error, or one of kind kInvalidInput for a
// text a cell cannot hold.
base::Result<std::string> ExportInspectors(const store::InspectorFilter& filter,
                                           store::TextMatch match = store::TextMatch::kWhole);
// Writes the matching entities ("市场主体_<time>.xlsx").
base::Result<std::string> ExportMerchants(const store::Merchant& example,
                                          store::TextMatch match = store::TextMatch::kWhole);
// Writes the header row on the first sheet, which the import reads, and on a
// second sheet, 填写说明, how to fill each column with an example
// ("执法人员模板_..." / "市场主体模板_...").
base::Result<std::string> WriteTemplate(Register kind);

}  // namespace exporting
