// Pagger: the paging block of list requests and answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

inline constexpr int64_t kDefaultPageSize = 10;
// The largest page a list answers: a larger size asks for this many rows.
inline constexpr int64_t kMaxPageSize = 1000;

struct Pager {
  int64_t Total = 0;
  int64_t PageSize = 0;
  int64_t CurrentPage = 0;

  // The paging rule of every list: page size below 1 means 10, above
  // kMaxPageSize means kMaxPageSize; page below 1 means 1.
  int64_t EffectivePageSize() const {
    return PageSize < 1 ? kDefaultPageSize : PageSize > kMaxPageSize ? kMaxPageSize : PageSize;
  }
  int64_t EffectivePage() const { return CurrentPage < 1 ? 1 : CurrentPage; }
  // Rows to skip; saturates instead of overflowing for absurd pages.
  int64_t Offset() const;

  bool operator==(const Pager&) const = default;
};

// Reads a Pagger from JSON text (members matched without regard to letter case).
// On failure returns the reading error; `out` keeps what was read before it
// (all zero when nothing was).
Status ParsePager(std::string_view text, Pager* out);

// Compact JSON form: {"total":..,"pageSize":..,"currentPage":..}
std::string PagerJson(const Pager& p);

}  // namespace base
