/*
 * Converts between calendar dates and day counts from 1970-01-01, and turns spreadsheet serial
 * numbers into dates by mapping them onto that count first. Both directions reckon in years that
 * begin on 1 March, so a leap day falls at the year's end and shifts no other month.
 */
#include "base/civil_date.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace base {

// The era-based conversion: 400-year eras of 146097 days.
CivilDate CivilFromDays(int64_t z) {
  // Moves the origin to 0000-03-01, the start of an era.
  z += 719468;
  // Division truncates toward zero, so negative days are lowered first: -1 must land in era -1,
  // not 0.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{static_cast<int>(yoe + era * 400 + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::optional<CivilDate> DateOfSerialDay(double serial, bool date1904) {
  if (!std::isfinite(serial)) return std::nullopt;
  const double whole = std::floor(serial);
  // The rough upper bound keeps the cast below in range; the exact end is tested once the day is
  // known.
  if (whole < (date1904 ? 0 : 1) || whole > 3e6) return std::nullopt;
  const int64_t n = static_cast<int64_t>(whole);
  int64_t days;
  if (date1904) {
    days = DaysFromCivil(1904, 1, 1) + n;
  } else if (n == 60) {
    return CivilDate{1900, 2, 29};
  } else {
    // Up to day 59 the count starts at 1899-12-31; after the day that never
    // was, one day earlier.
    days = DaysFromCivil(1899, 12, n < 60 ? 31 : 30) + n;
  }
  if (days > DaysFromCivil(9999, 12, 31)) return std::nullopt;
  return CivilFromDays(days);
}

std::string IsoDateText(const CivilDate& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

}  // namespace base
