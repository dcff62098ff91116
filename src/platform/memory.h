// Memory the process takes from the system up front or hands back to it.
#pragma once

#include <cstddef>

namespace platform {

// A block of `bytes` for the life of the process, every page of it already
// backed by memory, so that its first use does not fault its pages in one by
// one; nullptr when the system refuses.
void* AllocateResident(size_t bytes);

// Gives free heap memory back to the system where the allocator keeps it
// (after a large, short-lived job such as an import).
void ReleaseFreeMemory();

}  // namespace platform
