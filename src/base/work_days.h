// Working days: Monday to Friday, less the holidays, plus the make-up working
// days (weekend days worked in exchange for a holiday), and the dates as
// clerks write them. Pure; a WorkCalendar is safe to read from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/civil_date.h"

namespace base {

// "2026-03-05" (zero-padded, a day the calendar has); nullopt otherwise.
std::optional<CivilDate> ParseIsoDate(std::string_view text);
// A date as it is typed into a workbook or a text file: "2026-03-05",
// "2026-3-5", "2026/3/5", "2026.3.5", "2026年3月5日", "20260305", spaces
// around it dropped; nullopt when it is none of these or no real day.
std::optional<CivilDate> ParseDateText(std::string_view text);

// The dates an office's records may hold (a working-day calendar, a check, a
// publication, the end of a task's checks): the years from kDateWindowYears
// before `today`'s to as many after it. A date beyond them is a typing error,
// and a calendar of every day from 0001 to 9999 cost seconds per request.
inline constexpr int kDateWindowYears = 10;
bool InDateWindow(const CivilDate& d, const CivilDate& today);
// "应在2016年至2036年之间" for `today` in 2026.
std::string DateWindowText(const CivilDate& today);

class WorkCalendar {
 public:
  WorkCalendar() = default;
  // A day in both lists counts as a make-up working day.
  WorkCalendar(const std::vector<CivilDate>& holidays, const std::vector<CivilDate>& workdays);

  bool IsWorkingDay(const CivilDate& day) const;
  // The `n`-th working day after `from` (`from` itself not counted); `from`
  // for n = 0. REQUIRES: 0 <= n <= 3660.
  CivilDate AddWorkingDays(const CivilDate& from, int n) const;

 private:
  std::set<int64_t> holidays_, workdays_;  // days since 1970-01-01
};

// The days a result is to be published in after the checks end.
inline constexpr int kPublishWorkingDays = 20;
// A deadline within so many working days from today is "due soon".
inline constexpr int kDueSoonWorkingDays = 5;

}  // namespace base
