/*
 * Asks localtime_r for the local time at that instant and returns its tm_gmtoff, or 0 on failure.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

int32_t LocalUtcOffset(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

}  // namespace platform
