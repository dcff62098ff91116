// SQLite's memory, with the blocks of its page caches taken from a pool of
// our own. An import's cache holds tens of thousands of pages; taken from the
// heap, each 4 KiB costs a page fault the first time it is touched, and the
// heap hands them back after each import, so every import paid again. The
// pool backs its memory a chunk (2 MiB) at a time in one call, and hands a
// chunk back to the system once no page lives in it, keeping a few empty ones
// for the short requests; an idle program so holds only the pages that its
// kept handles use. Speed machinery: it buys imports without a page fault per
// cached page and a small idle program; the figures are in bench/README.md
// (Import, Idle memory). Safe from any thread.
#pragma once

#include <cstddef>

namespace store {

// Installs the pool as SQLite's allocator, for `pages` cached pages at most
// (larger demand falls back to the heap). Other blocks go to SQLite's own
// allocator. REQUIRES: SQLite not yet used. False when it could not be set
// up; SQLite then uses its own allocator alone.
bool InstallPagePool(size_t pages);

// What the pool holds now: pages in use, and bytes backed by memory.
struct PagePoolUse {
  size_t pagesInUse = 0;
  size_t bytesBacked = 0;
};
PagePoolUse PagePoolNow();

}  // namespace store
