/*
 * Reads typed dates into checked CivilDate values and counts working days over them. Both readers
 * finish with the same real-day test but do not apply the year window, which callers check
 * separately. The calendar keeps its exceptions as day numbers, so stepping over a month or year
 * end is just adding one.
 */
#include "base/work_days.h"

#include <cctype>
#include <string>

#include "base/strings.h"

namespace base {

// Only years are compared, both ends included: with today in 2026, 2016-01-01 and 2036-12-31 both
// pass.
bool InDateWindow(const CivilDate& d, const CivilDate& today) {
  return d.year >= today.year - kDateWindowYears && d.year <= today.year + kDateWindowYears;
}

std::string DateWindowText(const CivilDate& today) {
  return "应在" + std::to_string(today.year - kDateWindowYears) + "年至" +
         std::to_string(today.year + kDateWindowYears) + "年之间";
}
namespace {

int64_t DayNumber(const CivilDate& d) { return DaysFromCivil(d.year, d.month, d.day); }

bool IsRealDay(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  // A day its month lacks, such as 2026-02-30, comes back from the day number as another date and
  // so fails the comparison.
  return CivilFromDays(DaysFromCivil(y, m, d)) == CivilDate{y, m, d};
}

// Reads the digits at `pos` (at least one, at most `maxDigits`) into `out`.
bool ReadNumber(std::string_view s, size_t& pos, size_t maxDigits, int& out) {
  // The digit limit also keeps `out` within int. Digits beyond it stay unread for the caller's
  // next check to refuse.
  size_t n = 0;
  out = 0;
  while (pos < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    out = out * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  return n > 0;
}

// Takes `sep` at `pos` when it is there.
bool Take(std::string_view s, size_t& pos, std::string_view sep) {
  if (s.substr(pos, sep.size()) != sep) return false;
  pos += sep.size();
  return true;
}

}  // namespace

std::optional<CivilDate> ParseIsoDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // Checked before std::stoi, which would throw on letters and accept a sign or leading space.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  const int y = std::stoi(std::string(s.substr(0, 4)));
  const int m = std::stoi(std::string(s.substr(5, 2)));
  const int d = std::stoi(std::string(s.substr(8, 2)));
  if (!IsRealDay(y, m, d)) return std::nullopt;
  return CivilDate{y, m, d};
}

std::optional<CivilDate> ParseDateText(std::string_view text) {
  const std::string_view s = TrimSpace(text);
  int y = 0, m = 0, d = 0;
  size_t pos = 0;
  // The digit test is needed beside the length, since "2026-3-5" also has eight characters.
  if (s.size() == 8 && s.find_first_not_of("0123456789") == std::string_view::npos) {
    ReadNumber(s, pos, 4, y);
    ReadNumber(s, pos, 2, m);
    ReadNumber(s, pos, 2, d);
  } else {
    if (!ReadNumber(s, pos, 4, y) || pos != 4) return std::nullopt;
    // One separator, the same between year and month and month and day.
    std::string_view sep;
    for (std::string_view candidate : {"-", "/", ".", "年"}) {
      if (Take(s, pos, candidate)) {
        sep = candidate;
        break;
      }
    }
    if (sep.empty() || !ReadNumber(s, pos, 2, m)) return std::nullopt;
    if (!Take(s, pos, sep == "年" ? std::string_view("月") : sep)) return std::nullopt;
    if (!ReadNumber(s, pos, 2, d)) return std::nullopt;
    // The closing day mark is optional, so "2026年3月5" is read too.
    if (sep == "年" && !Take(s, pos, "日")) Take(s, pos, "号");
    if (pos != s.size()) return std::nullopt;
  }
  if (!IsRealDay(y, m, d)) return std::nullopt;
  return CivilDate{y, m, d};
}

WorkCalendar::WorkCalendar(const std::vector<CivilDate>& holidays, const std::vector<CivilDate>& workdays) {
  for (const auto& d : holidays) holidays_.insert(DayNumber(d));
  for (const auto& d : workdays) workdays_.insert(DayNumber(d));
}

bool WorkCalendar::IsWorkingDay(const CivilDate& day) const {
  // Days before 1970 are negative and % keeps the sign, hence the + 7 below: -1 gives (-1 + 7 + 3)
  // % 7 = 2, a Wednesday.
  const int64_t n = DayNumber(day);
  // Make-up days are looked up first, so they win over a holiday on the same date.
  if (workdays_.count(n)) return true;
  if (holidays_.count(n)) return false;
  // 1970-01-01 was a Thursday: 0 Monday ... 6 Sunday.
  const int64_t weekday = ((n % 7) + 7 + 3) % 7;
  return weekday < 5;
}

CivilDate WorkCalendar::AddWorkingDays(const CivilDate& from, int n) const {
  int64_t day = DayNumber(from);
  // From Friday 2026-03-06 with n = 1, Saturday and Sunday pass uncounted and Monday 2026-03-09
  // ends the loop. With n = 0 the start comes back even when it is no working day.
  while (n > 0) {
    ++day;
    if (IsWorkingDay(CivilFromDays(day))) --n;
  }
  return CivilFromDays(day);
}

}  // namespace base
