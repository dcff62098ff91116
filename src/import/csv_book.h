// A CSV file as office programs save one (Excel's and WPS's "CSV (逗号分隔)",
// Notepad): UTF-8 with or without its byte order mark, or GBK (what a Chinese
// Windows saves as "ANSI"); fields separated by commas, quoted with double
// quotes where they hold commas, quotes or line breaks. Turned into a
// one-sheet .xlsx package in memory, so that the import reads it as any
// workbook, header search included. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace import {

// Whether `bytes` may be a CSV text: not empty, neither a zip archive nor a
// compound file (.xls, .et), and no NUL byte in its first 4 KiB.
bool MaybeCsv(std::string_view bytes);

// The package. Error of kind kInvalidInput when the text is neither UTF-8
// nor GBK, kFailed when the package cannot be made.
base::Result<std::string> CsvAsWorkbook(std::string_view bytes);

}  // namespace import
