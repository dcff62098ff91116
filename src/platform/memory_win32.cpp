#include "platform/memory.h"

#include <windows.h>
#include <malloc.h>

namespace platform {

void ReleaseFreeMemory() { _heapmin(); }

// Committed, then touched once page by page, so that the pages are backed
// before SQLite's first use of them.
void* AllocateResident(size_t bytes) {
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) return nullptr;
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  const size_t page = si.dwPageSize ? si.dwPageSize : 4096;
  auto* bytesPtr = static_cast<volatile unsigned char*>(p);
  for (size_t off = 0; off < bytes; off += page) bytesPtr[off] = 0;
  return p;
}

}  // namespace platform
