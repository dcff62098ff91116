#include "store/internal/page_pool.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/memory.h"

namespace store {
namespace {

// A cached page is one block of the page size (4096 for every file of ours)
// plus SQLite's headers for it, a few hundred bytes.
constexpr size_t kPageSize = 4096;
constexpr size_t kSlot = kPageSize + 512;
constexpr size_t kChunkBytes = size_t{2} << 20;
constexpr size_t kSlotsPerChunk = kChunkBytes / kSlot;
// Empty chunks kept backed for the next requests (short requests use a few
// pages each; kept reading handles hold theirs).
constexpr size_t kWarmChunks = 1;

struct Chunk {
  std::vector<uint16_t> free;  // free slot numbers; the last is taken first
  size_t live = 0;
  bool backed = false;
};

struct Pool {
  std::mutex mu;
  char* base = nullptr;
  std::vector<Chunk> chunks;
  size_t emptyBacked = 0;  // backed chunks with no live slot
  size_t live = 0;
  sqlite3_mem_methods heap{};  // SQLite's own allocator, for everything else
};

// Never destroyed: handles kept in other static objects are closed, and give
// their pages back, while the process exits.
Pool& g_pool = *new Pool;

bool InPool(const void* p) {
  const char* c = static_cast<const char*>(p);
  return g_pool.base != nullptr && c >= g_pool.base && c < g_pool.base + g_pool.chunks.size() * kChunkBytes;
}

char* SlotAddress(size_t chunk, size_t slot) { return g_pool.base + chunk * kChunkBytes + slot * kSlot; }

void Back(size_t i) {
  Chunk& c = g_pool.chunks[i];
  platform::BackPages(g_pool.base + i * kChunkBytes, kChunkBytes);
  c.backed = true;
  c.free.clear();
  for (size_t s = kSlotsPerChunk; s-- > 0;) c.free.push_back(static_cast<uint16_t>(s));
  ++g_pool.emptyBacked;
}

// A slot from the lowest chunk that has one, so that live pages gather in the
// first chunks and the later ones empty out; nullptr when the pool is full.
void* TakeSlot() {
  std::lock_guard<std::mutex> lock(g_pool.mu);
  size_t pick = g_pool.chunks.size();
  size_t firstUnbacked = g_pool.chunks.size();
  for (size_t i = 0; i < g_pool.chunks.size(); ++i) {
    const Chunk& c = g_pool.chunks[i];
    if (c.backed && !c.free.empty()) {
      pick = i;
      break;
    }
    if (!c.backed && firstUnbacked == g_pool.chunks.size()) firstUnbacked = i;
  }
  if (pick == g_pool.chunks.size()) {
    if (firstUnbacked == g_pool.chunks.size()) return nullptr;
    pick = firstUnbacked;
    Back(pick);
  }
  Chunk& c = g_pool.chunks[pick];
  if (c.live++ == 0) --g_pool.emptyBacked;
  ++g_pool.live;
  const size_t slot = c.free.back();
  c.free.pop_back();
  return SlotAddress(pick, slot);
}

void GiveSlot(void* p) {
  const size_t offset = static_cast<size_t>(static_cast<char*>(p) - g_pool.base);
  const size_t i = offset / kChunkBytes;
  std::lock_guard<std::mutex> lock(g_pool.mu);
  Chunk& c = g_pool.chunks[i];
  c.free.push_back(static_cast<uint16_t>((offset % kChunkBytes) / kSlot));
  --g_pool.live;
  if (--c.live > 0) return;
  if (g_pool.emptyBacked < kWarmChunks) {
    ++g_pool.emptyBacked;
    return;
  }
  platform::DropPages(g_pool.base + i * kChunkBytes, kChunkBytes);
  c.backed = false;
  c.free.clear();
}

bool IsPageSized(int n) { return n > static_cast<int>(kPageSize) && n <= static_cast<int>(kSlot); }

void* Malloc(int n) {
  if (IsPageSized(n)) {
    if (void* p = TakeSlot()) return p;
  }
  return g_pool.heap.xMalloc(n);
}

void Free(void* p) {
  if (InPool(p)) return GiveSlot(p);
  g_pool.heap.xFree(p);
}

int Size(void* p) { return InPool(p) ? static_cast<int>(kSlot) : g_pool.heap.xSize(p); }

void* Realloc(void* p, int n) {
  if (!InPool(p)) return g_pool.heap.xRealloc(p, n);
  if (n <= static_cast<int>(kSlot)) return p;
  void* q = g_pool.heap.xMalloc(n);
  if (q == nullptr) return nullptr;
  std::memcpy(q, p, kSlot);
  GiveSlot(p);
  return q;
}

int Roundup(int n) { return g_pool.heap.xRoundup(n); }
int Init(void*) { return g_pool.heap.xInit(g_pool.heap.pAppData); }
void Shutdown(void*) { g_pool.heap.xShutdown(g_pool.heap.pAppData); }

}  // namespace

bool InstallPagePool(size_t pages) {
  const size_t chunks = (pages + kSlotsPerChunk - 1) / kSlotsPerChunk;
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_pool.heap) != SQLITE_OK) return false;
  void* base = platform::ReserveAddressSpace(chunks * kChunkBytes, kChunkBytes);
  if (base == nullptr) return false;
  g_pool.base = static_cast<char*>(base);
  g_pool.chunks.resize(chunks);
  for (Chunk& c : g_pool.chunks) c.free.reserve(kSlotsPerChunk);
  static const sqlite3_mem_methods methods{Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, nullptr};
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) {
    g_pool.base = nullptr;
    g_pool.chunks.clear();
    return false;
  }
  return true;
}

PagePoolUse PagePoolNow() {
  std::lock_guard<std::mutex> lock(g_pool.mu);
  PagePoolUse use;
  use.pagesInUse = g_pool.live;
  for (const Chunk& c : g_pool.chunks) use.bytesBacked += c.backed ? kChunkBytes : 0;
  return use;
}

}  // namespace store
