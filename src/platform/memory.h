// Memory the process takes from the system up front or hands back to it.
#pragma once

#include <cstddef>

namespace platform {

// Gives free heap memory back to the system where the allocator keeps it
// (after a large, short-lived job such as an import).
void ReleaseFreeMemory();

// Sets the heap allocator to give free memory at the end of its arenas back
// to the system once more than a little (1 MiB) is free there, and to take
// blocks of 32 MiB and more straight from the system. By default the
// allocator raises its threshold for giving back to twice the largest block
// it ever freed, so an idle program kept up to that much (tens of MB after an
// import) in every arena. Call once, at start-up, before any thread exists.
void KeepHeapSmall();

// A range of `bytes` of address space for the life of the process, aligned to
// `align` (a power of two), that holds no memory until pages are backed;
// nullptr when the system refuses.
void* ReserveAddressSpace(size_t bytes, size_t align);

// Backs every page of [p, p + bytes) in one call, instead of one fault per
// page on first touch. Pages read as zero.
void BackPages(void* p, size_t bytes);

// Hands the pages of [p, p + bytes) back to the system; the range stays
// reserved and reads as zero when used again.
void DropPages(void* p, size_t bytes);

}  // namespace platform
