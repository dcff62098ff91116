// Calendar dates without a time of day, and the serial day numbers that
// spreadsheets store for dates. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace base {

struct CivilDate {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const CivilDate&) const = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
// The date of day `days` since 1970-01-01; the inverse of DaysFromCivil.
CivilDate CivilFromDays(int64_t days);

// The date a spreadsheet shows for serial day number `serial` (a fraction, the
// time of day, is dropped). In the 1900 date system day 1 is 1900-01-01 and
// day 60 is 1900-02-29, a day that did not exist but that Excel counts, so
// that day 61 is 1900-03-01; in the 1904 system day 0 is 1904-01-01. nullopt
// before the first day of the system (or not a number) and after 9999-12-31.
std::optional<CivilDate> DateOfSerialDay(double serial, bool date1904);

// "2025-12-31".
std::string IsoDateText(const CivilDate& d);

}  // namespace base
