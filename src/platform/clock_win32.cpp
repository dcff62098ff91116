#include "platform/clock.h"

#include <ctime>

namespace platform {

// The C runtime has no tm_gmtoff: the offset is the local broken-down time
// read back as if it were UTC, less the instant itself.
int32_t LocalUtcOffset(int64_t unixSeconds) {
  const __time64_t t = static_cast<__time64_t>(unixSeconds);
  std::tm tm{};
  if (_localtime64_s(&tm, &t) != 0) return 0;
  const __time64_t asUtc = _mkgmtime64(&tm);
  if (asUtc == -1) return 0;
  return static_cast<int32_t>(asUtc - t);
}

}  // namespace platform
