// The office's calendar of exceptions to Monday-Friday: holidays ("休") and
// make-up working days ("班"), one row per date. Each call opens its own
// handle; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "base/work_days.h"

namespace store {

inline constexpr const char* kHoliday = "休";
inline constexpr const char* kMakeUpDay = "班";

struct CalendarDay {
  std::string Date;  // yyyy-MM-dd
  std::string Type;  // kHoliday or kMakeUpDay
};

// Every day of the calendar, in date order.
base::Result<std::vector<CalendarDay>> ListCalendar();

// Sets each day's type (a day already listed takes the new one), all in one
// transaction: nothing is stored when one fails. Error of kind kInvalidInput
// for a date not yyyy-MM-dd or a type not 休 or 班, before anything changes.
base::Status SaveCalendarDays(const std::vector<CalendarDay>& days);
// Takes `date` off the calendar; no error when it was not on it.
base::Status RemoveCalendarDay(const std::string& date);

// The working-day calendar of the stored days.
base::Result<base::WorkCalendar> LoadWorkCalendar();

}  // namespace store
