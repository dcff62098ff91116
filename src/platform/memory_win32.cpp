#include "platform/memory.h"

#include <windows.h>
#include <malloc.h>

#include <cstdint>

namespace platform {

void ReleaseFreeMemory() { _heapmin(); }

// The Windows heap gives back whole free segments by itself; nothing to set.
void KeepHeapSmall() {}

// Reserved with room to spare for the alignment; the range is kept for the
// life of the process, so the unused head and tail cost address space only.
void* ReserveAddressSpace(size_t bytes, size_t align) {
  void* p = VirtualAlloc(nullptr, bytes + align, MEM_RESERVE, PAGE_NOACCESS);
  if (p == nullptr) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<void*>((at + align - 1) & ~static_cast<std::uintptr_t>(align - 1));
}

// Freshly committed pages read as zero.
void BackPages(void* p, size_t bytes) { VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE); }

void DropPages(void* p, size_t bytes) { VirtualFree(p, bytes, MEM_DECOMMIT); }

}  // namespace platform
