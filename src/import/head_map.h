// Header recognition: which row of the first few is the header, and which
// column of it holds which field, found by the texts of the header cells.
// Pure functions plus the two sheet readers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "xlsx/workbook.h"

namespace import {

// Recognised header key -> column letter ("A", "B", ...).
using HeadMap = std::map<std::string, std::string>;

// The header of a sheet: the first of its first rows (kHeaderSearchRows) that
// holds every column the register needs, so that a title above the header
// (a merged row, a line of remarks) does not hide it.
struct SheetHead {
  HeadMap map;
  int64_t row = 0;  // the header's row number; 0 when there is none
  // When no row holds every needed column: the label of the first one missing
  // from the row that came closest ("姓名"), as the template writes it.
  // Empty otherwise (also for a sheet whose first rows are blank).
  std::string missing;
};

constexpr int64_t kHeaderSearchRows = 10;

// The inspector key that a header text stands for (first test in table order
// that succeeds), or nullopt. The labels of the register page and of the
// written workbooks ("执法证编号", "有效期限") are recognised as well.
std::optional<std::string> InspectorHeadKey(std::string_view text);
// The merchant key that a header text stands for, or nullopt.
std::optional<std::string> MerchantHeadKey(std::string_view text);

// Inspector header from columns A..Y, logged as it is read. It needs the
// name column ("姓名"). Error when the sheet cannot be read.
base::Result<SheetHead> readHeadMap(const xlsx::Worksheet& sheet);
// Merchant header from columns A..I (the credit-risk class from A..Z). It needs the name and the code columns
// ("名称", "组织机构代码"): the two that tell one entity from another, and
// what an inspector's sheet lacks (its 单位名称 reads as a name).
base::Result<SheetHead> readMcHead(const xlsx::Worksheet& sheet);

}  // namespace import
