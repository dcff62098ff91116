// DateTime: an instant to the nanosecond together with the zone offset it was
// taken in. The zero value is the first instant of year 1 in UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct DateTime {
  int64_t unixSeconds = kZeroUnix;  // seconds since 1970-01-01T00:00:00Z
  int32_t nanos = 0;                // 0..999'999'999
  int32_t offset = 0;               // zone offset, seconds east of UTC

  static constexpr int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z

  bool IsZero() const { return unixSeconds == kZeroUnix && nanos == 0; }
  // The current local time of the machine.
  static DateTime Now();

  // "2019-03-05 14:07:09.25+08:00": the form stored in the database file.
  std::string ToDbText() const;
  // "2019-03-05T14:07:09.25+08:00" ("Z" for UTC): the JSON form.
  std::string ToRfc3339() const;
  // Local wall-clock parts in the record's own offset.
  struct Parts {
    int year, month, day, hour, minute, second;
  };
  Parts Local() const;

  // Reads the stored text form (also accepts "T" and "Z", and a date alone as
  // that day's local midnight, as older files hold); nullopt when unreadable.
  static std::optional<DateTime> FromDbText(std::string_view text);
  // Reads the RFC 3339 form; nullopt when unreadable.
  static std::optional<DateTime> FromRfc3339(std::string_view text);

  // Same instant (offsets may differ).
  bool SameInstant(const DateTime& o) const { return unixSeconds == o.unixSeconds && nanos == o.nanos; }
  bool operator==(const DateTime&) const = default;
};

}  // namespace base
