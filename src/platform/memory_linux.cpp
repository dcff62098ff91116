#include "platform/memory.h"

#include <malloc.h>

namespace platform {

// glibc keeps freed blocks in the arena of the thread that freed them, and
// an import's blocks are freed on a thread that may not run the next one.
void ReleaseFreeMemory() { malloc_trim(0); }

}  // namespace platform
