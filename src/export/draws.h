// Draw results as workbooks for publication: one row per drawn entity with
// its group, leader and inspectors (a member that has left its register since
// marked （已删除）) and three empty columns for its result, a sheet with each
// draw's settings, rules and scope, and a sheet of the recusals.
// Files go to "export/" under dated names. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace exporting {

// The three columns the inspectors fill in, left empty after the drawn
// entity's columns of the results sheet ("/imptResults" reads them back).
inline constexpr const char* kResultKindColumn = "检查结果";
inline constexpr const char* kCheckedOnColumn = "检查日期";
inline constexpr const char* kNoteColumn = "处理情况";

// Column texts of the results sheet, the settings sheet and the recusals sheet.
const std::vector<std::string>& DrawHeader();
const std::vector<std::string>& DrawSettingsHeader();
const std::vector<std::string>& DrawRecusalHeader();

// Writes the draw `id` ("抽查结果_<time>.xlsx"); returns the file name inside
// "export/". Error of kind kNotFound ("无效的ID") when there is no such draw.
base::Result<std::string> ExportDraw(uint64_t id);

// Writes every draw of the local days `fromDay` to `toDay` ("yyyy-MM-dd",
// both included), oldest first, into one workbook ("抽查结果_<from>_<to>_...").
// A span without draws gives a workbook with the header rows only.
// REQUIRES: both days have that form.
base::Result<std::string> ExportDraws(const std::string& fromDay, const std::string& toDay);

}  // namespace exporting
