// Row parsing: every data row (row 2 and below) of a sheet becomes a record,
// its fields taken from the columns of the header map by the cell text rule.
// Rows stream through a sink, so a sheet of any size needs flat memory.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "import/head_map.h"
#include "store/records.h"
#include "xlsx/workbook.h"

namespace import {

// Receives each record; it may take the record's content (swap or move),
// as every field is written anew for the next row.
template <class T>
using Sink = std::function<base::Status(T&)>;

// What one pass over a sheet saw.
struct ParseCount {
  int64_t storedRows = 0;  // rows the sheet stores, header row included
  int64_t records = 0;     // records handed to the sink
};

// Hands every inspector row with a non-empty name to `sink`, in row order;
// ReadMerchantRows hands every merchant row (empty names included). Error when
// the sheet cannot be read or the sink fails (parsing stops at that row).
// Neither logs: the caller writes the two count lines (LogParsed*) in its own order.
base::Result<ParseCount> ReadInspectorRows(const xlsx::Worksheet& sheet, const HeadMap& head,
                                           const Sink<store::Inspactor>& sink);
base::Result<ParseCount> ReadMerchantRows(const xlsx::Worksheet& sheet, const HeadMap& head,
                                          const Sink<store::Merchant>& sink);
// "准备解析…" and "成功解析…" for a finished pass.
void LogParsedInspectors(const ParseCount& n);
void LogParsedMerchants(const ParseCount& n);

}  // namespace import
