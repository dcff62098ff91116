// The two sheet operations of the import: read the rows of the sheet (header
// map, row parsing) and hand each record to the store's merge
// (store/import_merge.h), one transaction for the whole sheet, streamed row
// by row from the worksheet.
#pragma once

#include <cstdint>
#include <string>

#include "xlsx/workbook.h"

namespace import {

struct ImportOutcome {
  int64_t count = 0;         // records stored
  bool badWorkbook = false;  // the sheet could not be read (damaged, malformed, over a limit)
  std::string error;         // empty on success
  bool ok() const { return error.empty(); }
};

// Inspector sheet: readHeadMap, ReadInspectorRows, then the merge of its rows.
// On any failure the register is left as it was and `count` is 0.
ImportOutcome TransInspectorToDb(const xlsx::Worksheet& sheet);
// Merchant sheet: readMcHead (each entry logged), ReadMerchantRows, the merge.
ImportOutcome TransMcToDb(const xlsx::Worksheet& sheet);

}  // namespace import
