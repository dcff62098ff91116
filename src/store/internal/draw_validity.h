// Reading the 有效期限 texts offices write for an inspector's certificate:
// a date ("2025-12-31", "2025.12.31", "2025/12/31", "2025年12月31日",
// "20251231"), a range of two ("2020.01.01-2025.12.31",
// "2020年1月1日至2025年12月31日") whose second date is the end, 长期/永久
// (no end), or the bare serial day number that a date cell of a workbook
// stored before the import read date cells as dates ("46764"). Pure
// functions; safe from any thread.
#pragma once

#include <string_view>

#include "base/civil_date.h"

namespace store {

using CivilDate = base::CivilDate;

struct ValidityEnd {
  enum Kind { kEnds, kNoEnd, kUnreadable } kind = kUnreadable;
  CivilDate end;  // the last valid day when kind is kEnds
};

ValidityEnd ParseValidity(std::string_view text);

}  // namespace store
