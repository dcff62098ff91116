/*
 * Reads and writes instants as database and JSON text. Both readers go through one parser and
 * differ in the separators they accept; both writers share the fraction and offset formatting. The
 * clock numbers in a text are local, so reading subtracts the offset to get unixSeconds, and
 * writing adds it back through Local().
 */
#include "base/datetime.h"

#include <chrono>

#include <fmt/format.h>

#include "platform/clock.h"

namespace base {
namespace {

using namespace std::chrono;

std::string Fraction(int32_t nanos) {
  // Zero must leave here, or the loop below would strip every digit and end on a bare ".".
  // Otherwise nine padded digits lose their trailing zeros: 250000000 gives ".25", 1 gives
  // ".000000001".
  if (nanos == 0) return std::string();
  std::string f = fmt::format(".{:09}", nanos);
  while (f.back() == '0') f.pop_back();
  return f;
}

std::string Offset(int32_t offset, bool zAllowed) {
  if (offset == 0 && zAllowed) return "Z";
  // The sign is written apart from the hours because they may be zero: -1800 gives "-00:30".
  const int32_t a = offset < 0 ? -offset : offset;
  return fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
}

// Reads exactly n ASCII digits at pos; *out is left alone on failure.
bool Digits(std::string_view s, size_t pos, size_t n, int* out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// Parses "YYYY-MM-DD?HH:MM:SS[.fff][Z|±HH:MM]" where ? is one of `seps`.
std::optional<DateTime> Parse(std::string_view s, std::string_view seps) {
  int y, mo, d, h, mi, se;
  // The size test stands before the first direct index, so every s[...] in this condition is
  // within the text.
  if (!Digits(s, 0, 4, &y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, &mo) || s[7] != '-' ||
      !Digits(s, 8, 2, &d) || seps.find(s[10]) == std::string_view::npos || !Digits(s, 11, 2, &h) ||
      s[13] != ':' || !Digits(s, 14, 2, &mi) || s[16] != ':' || !Digits(s, 17, 2, &se)) {
    return std::nullopt;
  }
  size_t pos = 19;
  int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits after the ninth are consumed but dropped, which cuts the fraction and keeps nanos
      // within int32_t.
      if (digits < 9) nanos = nanos * 10 + (s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Scales to nanoseconds: ".25" has been read as 25, and seven more factors of ten make
    // 250000000.
    for (int k = digits; k < 9; ++k) nanos *= 10;
  }
  int32_t offset = 0;
  // A text that ends here keeps offset 0 and is read as UTC. Otherwise the zone must reach exactly
  // to the end, so trailing characters are refused.
  if (pos < s.size()) {
    if (s[pos] == 'Z' && pos + 1 == s.size()) {
      offset = 0;
    } else if ((s[pos] == '+' || s[pos] == '-') && pos + 6 == s.size() && s[pos + 3] == ':') {
      int oh, om;
      if (!Digits(s, pos + 1, 2, &oh) || !Digits(s, pos + 4, 2, &om)) return std::nullopt;
      offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    } else {
      return std::nullopt;
    }
  }
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() refuses days the month lacks, such as 2019-02-30. Second 60 is allowed for leap seconds
  // and runs over into the next minute in the sum below.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  const int64_t localSecs = sys_days(ymd).time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + se;
  DateTime t;
  // 14:07:09 at +08:00 becomes 06:07:09 UTC.
  t.unixSeconds = localSecs - offset;
  t.nanos = nanos;
  t.offset = offset;
  return t;
}

// "YYYY-MM-DD" alone: that day's midnight in the machine's zone.
std::optional<DateTime> LocalMidnight(std::string_view s) {
  int y, mo, d;
  if (s.size() != 10 || !Digits(s, 0, 4, &y) || s[4] != '-' || !Digits(s, 5, 2, &mo) || s[7] != '-' ||
      !Digits(s, 8, 2, &d)) {
    return std::nullopt;
  }
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  const int64_t localSecs = sys_days(ymd).time_since_epoch().count() * 86400LL;
  // The offset at that wall-clock time: guessed from the same numbers read as
  // UTC, then taken again at the instant the guess gives.
  int32_t offset = platform::LocalUtcOffset(localSecs);
  // In a +08:00 zone the first lookup was for 08:00 local time, not midnight. The second differs
  // only if the zone's offset changes between the two instants.
  offset = platform::LocalUtcOffset(localSecs - offset);
  DateTime t;
  t.unixSeconds = localSecs - offset;
  t.offset = offset;
  return t;
}

}  // namespace

DateTime DateTime::Now() {
  const auto now = system_clock::now().time_since_epoch();
  DateTime t;
  t.unixSeconds = floor<seconds>(now).count();
  // Measured from the floored second, so it is never negative, even for a clock set before 1970.
  t.nanos = static_cast<int32_t>(duration_cast<nanoseconds>(now - floor<seconds>(now)).count());
  t.offset = platform::LocalUtcOffset(t.unixSeconds);
  return t;
}

DateTime::Parts DateTime::Local() const {
  const int64_t local = unixSeconds + offset;
  const sys_seconds ls{seconds(local)};
  // Rounds toward the earlier day, which keeps secOfDay within 0..86399 before 1970 too: local
  // second -1 is 1969-12-31 23:59:59.
  const auto dp = floor<days>(ls);
  const year_month_day ymd{dp};
  const int64_t secOfDay = local - dp.time_since_epoch().count() * 86400LL;
  return Parts{static_cast<int>(ymd.year()),
               static_cast<int>(static_cast<unsigned>(ymd.month())),
               static_cast<int>(static_cast<unsigned>(ymd.day())),
               static_cast<int>(secOfDay / 3600),
               static_cast<int>((secOfDay % 3600) / 60),
               static_cast<int>(secOfDay % 60)};
}

std::string DateTime::ToDbText() const {
  const Parts p = Local();
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", p.year, p.month, p.day, p.hour, p.minute,
                     p.second) +
         Fraction(nanos) + Offset(offset, /*zAllowed=*/false);
}

std::string DateTime::ToRfc3339() const {
  const Parts p = Local();
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", p.year, p.month, p.day, p.hour, p.minute,
                     p.second) +
         Fraction(nanos) + Offset(offset, /*zAllowed=*/true);
}

std::optional<DateTime> DateTime::FromDbText(std::string_view text) {
  // Length alone selects the date-only form; ten characters of another shape fail there.
  if (text.size() == 10) return LocalMidnight(text);
  return Parse(text, " T");
}

std::optional<DateTime> DateTime::FromRfc3339(std::string_view text) {
  // RFC 3339 needs the zone.
  if (text.size() <= 19) return std::nullopt;
  return Parse(text, "Tt");
}

}  // namespace base
