// Handing memory the process no longer uses back to the system.
#pragma once

namespace platform {

// Gives free heap memory back to the system where the allocator keeps it
// (after a large, short-lived job such as an import).
void ReleaseFreeMemory();

}  // namespace platform
