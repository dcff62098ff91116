#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace platform {

// glibc keeps freed blocks in the arena of the thread that freed them, and
// an import's blocks are freed on a thread that may not run the next one.
void ReleaseFreeMemory() { malloc_trim(0); }

// One call maps and backs all pages: 0.03 s for 150 MB on our test machine (a
// virtual machine), against 0.55 s when each page faults in on first touch.
void* AllocateResident(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace platform
