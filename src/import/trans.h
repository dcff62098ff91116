// The two sheet operations of the import: read the rows of the sheet (header
// map, row parsing) and hand each record to the store's merge
// (store/import_merge.h), one transaction for the whole sheet, streamed row
// by row from the worksheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/import_merge.h"
#include "xlsx/workbook.h"

namespace import {

struct ImportOutcome {
  int64_t count = 0;          // records stored
  int64_t added = 0;          // of them the ones whose entity or person the register did not hold
  int64_t replaced = 0;       // the others: each named a record of the register
  int64_t updated = 0;        // records of the register with fields changed
  int64_t fieldsChanged = 0;  // ... and how many fields in all
  int64_t unchanged = 0;      // records of the register named with nothing changed
  int64_t missing = 0;        // live records of the register that the sheet does not name
  std::vector<store::MissingRecord> missingList;  // the first of them
  int64_t skipped = 0;                            // rows below the header with content but no name
  bool badWorkbook = false;  // the sheet could not be read (damaged, malformed, over a limit)
  // The label of a needed column that the sheet's first rows lack ("姓名");
  // nothing was stored.
  std::string missingHeader;
  // For the user: what the import did besides storing rows, then the rows
  // skipped or read in part ("第7行：…"), a bounded number of them.
  std::vector<std::string> notes;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Inspector sheet: readHeadMap, ReadInspectorRows, then the merge of its rows.
// On any failure (a missing header too) the register is left as it was and
// `count` is 0. Without a 组长 column the leaders stay leaders.
ImportOutcome TransInspectorToDb(const xlsx::Worksheet& sheet);
// Merchant sheet: readMcHead (each entry logged), ReadMerchantRows, the merge.
ImportOutcome TransMcToDb(const xlsx::Worksheet& sheet);

}  // namespace import
