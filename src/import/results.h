// Reading the inspectors' results back from a draw's exported workbook (its
// 抽查结果 sheet with the columns 检查结果, 检查日期 and 处理情况 filled in).
// All or nothing: one refused row and nothing of the upload is stored.
// One call per thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "xlsx/workbook.h"

namespace import {

struct ResultsOutcome {
  int64_t set = 0;                    // entities whose result changed
  int64_t rows = 0;                   // rows with a result read
  std::vector<std::string> refusals;  // "第N行：..." (at most kMaxRefusals, then a count of the rest)
  std::string missingHeader;          // a column the sheet lacks; nothing was read
};

inline constexpr size_t kMaxRefusals = 50;

// Reads the sheet 抽查结果 of `book` (else its first sheet) and, when no row
// is refused, stores its results for draw `hisId` in one transaction. Rows
// match the draw's entities by 统一社会信用代码 and name; a row of another
// draw (its 抽查时间), an entity not in the draw, an unknown kind or a date
// that cannot be read is refused with its row number. Rows that fill in
// nothing are passed over. Error with the store's kind when the draw cannot
// be read (kNotFound for no such draw) or the results cannot be stored, and
// kInvalidInput when the sheet cannot be read.
base::Result<ResultsOutcome> ImportResults(uint64_t hisId, const xlsx::Workbook& book);

}  // namespace import
