#include "store/internal/draw_validity.h"

#include <vector>

namespace store {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Starts(std::string_view s, size_t at, std::string_view word) {
  return s.substr(at, word.size()) == word;
}

int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return 29;
  return kDays[month - 1];
}

bool Valid(const CivilDate& d) {
  return d.year >= 1900 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysIn(d.year, d.month);
}

// Reads 1..max digits at `at`; -1 when there is none.
int Number(std::string_view s, size_t& at, size_t maxDigits) {
  size_t n = 0;
  int v = 0;
  while (at < s.size() && n < maxDigits && IsDigit(s[at])) v = v * 10 + (s[at++] - '0'), ++n;
  return n == 0 ? -1 : v;
}

// A separator between date parts: "-", ".", "/" or the given Chinese unit.
bool Separator(std::string_view s, size_t& at, std::string_view unit) {
  if (at < s.size() && (s[at] == '-' || s[at] == '.' || s[at] == '/')) return ++at, true;
  if (Starts(s, at, unit)) return at += unit.size(), true;
  return false;
}

// One date starting at `at` (at a digit that does not follow another digit).
// Advances `at` past it when read.
bool ReadDate(std::string_view s, size_t& at, CivilDate& out) {
  size_t p = at;
  size_t digits = 0;
  while (p + digits < s.size() && IsDigit(s[p + digits])) ++digits;
  if (digits == 8) {  // 20251231
    out.year = Number(s, p, 4);
    out.month = Number(s, p, 2);
    out.day = Number(s, p, 2);
    at = p;
    return true;
  }
  if (digits != 4) return false;
  out.year = Number(s, p, 4);
  if (!Separator(s, p, "年")) return false;
  out.month = Number(s, p, 2);
  if (out.month < 0 || !Separator(s, p, "月")) return false;
  out.day = Number(s, p, 2);
  if (out.day < 0) return false;
  if (p < s.size() && IsDigit(s[p])) return false;
  if (Starts(s, p, "日")) p += std::string_view("日").size();
  at = p;
  return true;
}

// The serial day numbers read as dates: five digits, 1970-01-01 to
// 2099-12-31 in the 1900 date system (the one Excel and WPS write unless told
// otherwise). Other numbers of five digits (a code, a phone extension) are
// no dates.
constexpr int kFirstSerial = 25569;
constexpr int kLastSerial = 73050;

// The date of a text that is nothing but such a serial number (spaces around
// it allowed).
bool ReadSerialDay(std::string_view s, CivilDate& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.size() != 5) return false;
  size_t at = 0;
  const int serial = Number(s, at, 5);
  if (at != s.size() || serial < kFirstSerial || serial > kLastSerial) return false;
  auto d = base::DateOfSerialDay(serial, /*date1904=*/false);
  if (!d) return false;
  out = *d;
  return true;
}

}  // namespace

ValidityEnd ParseValidity(std::string_view text) {
  ValidityEnd out;
  if (text.find("长期") != std::string_view::npos || text.find("永久") != std::string_view::npos) {
    out.kind = ValidityEnd::kNoEnd;
    return out;
  }
  if (ReadSerialDay(text, out.end)) {
    out.kind = ValidityEnd::kEnds;
    return out;
  }
  std::vector<CivilDate> dates;
  for (size_t at = 0; at < text.size();) {
    CivilDate d;
    const bool startsNumber = IsDigit(text[at]) && (at == 0 || !IsDigit(text[at - 1]));
    if (startsNumber && ReadDate(text, at, d)) {
      if (!Valid(d)) return out;
      dates.push_back(d);
      continue;
    }
    ++at;
  }
  if (dates.empty() || dates.size() > 2) return out;
  if (dates.size() == 2 && dates[1] < dates[0]) return out;
  out.kind = ValidityEnd::kEnds;
  out.end = dates.back();
  return out;
}

}  // namespace store
