// The program's icon: a 128x128 PNG embedded at build time from
// resources/lotvane-icon.png (cmake/Icon.cmake). Read-only, any thread.
#pragma once

#include <cstddef>

namespace platform {

// The PNG file's bytes; kProgramIconSize is 0 when the build carried no icon.
extern const unsigned char kProgramIcon[];
extern const std::size_t kProgramIconSize;

}  // namespace platform
