// Local time zone facts from the operating system. Thread-safe.
#pragma once

#include <cstdint>

namespace platform {

// Offset of local time from UTC, in seconds east, at the given Unix second.
int32_t LocalUtcOffset(int64_t unixSeconds);

}  // namespace platform
