// What the reader takes from a workbook's styles part (xl/styles.xml): which
// cell styles show a number as a date. Pure functions and one part reader;
// safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "xlsx/zip_package.h"

namespace xlsx {

// True when built-in number format `id` shows a date: ids 14-22 and 45-47,
// and the ids that East Asian editions give their own date formats (27-31,
// 36, 50-54, 57, 58; "yyyy"年"m"月"d"日"" and its kin). A format the
// workbook defines under such an id is judged by its code instead.
bool IsDateFormatId(int id);

// True when number format code `code` shows a date: a y, d or month m (or 年,
// 月, 日) outside quoted text, escapes and brackets, in any section. An m
// next to an hour or before seconds is minutes, so "h:mm", "mm:ss" and
// "[h]:mm:ss" (times and durations) are no dates.
bool IsDateFormatCode(std::string_view code);

// For each cell style (the position of its <xf> in <cellXfs>, the cell's "s"
// attribute), whether it shows a number as a date.
using DateStyles = std::vector<bool>;

// Reads the cell styles of styles part `part`. Error when the part is
// damaged or malformed.
base::Result<DateStyles> ReadDateStyles(Package& pkg, const std::string& part);

}  // namespace xlsx
