/*
 * Puts a shim between SQLite and its default VFS: Open sets up a GatherFile around the wrapped
 * file and gives SQLite a method table of this layer. Write collects adjoining data in the file's
 * buffer, and Flush is the one place where that buffer reaches the wrapped file. Methods whose
 * outcome depends on the file's contents run Flush before they forward the call.
 * RegisterWriteGather has to come first, because it sets g_base, which Open and the file system
 * calls go through.
 */
#include "store/internal/write_gather.h"

#include <cstdlib>
#include <cstring>

#include <sqlite3.h>

namespace store {
namespace {

// Enough to make the per-write cost vanish, and below the 128 KiB that the
// Unix layer writes in one call (it cuts longer writes wrongly). Taken at the
// first gathered write, freed when the file closes.
constexpr int kGatherBytes = 64 * 1024;

sqlite3_vfs* g_base = nullptr;  // the default this layer wraps

// SQLite allocates this block and knows it by its first member, so `base` must stay first for the
// cast in Of to hold. A `len` above zero implies a buffer, and it stays within kGatherBytes.
struct GatherFile {
  sqlite3_file base;   // methods of this layer
  sqlite3_file* real;  // the wrapped file, in the same allocation
  bool gathers;        // a main database or its rollback journal
  char* buf;           // kept writes, `len` bytes for offset `at` on
  int len;
  sqlite3_int64 at;
};

GatherFile* Of(sqlite3_file* f) { return reinterpret_cast<GatherFile*>(f); }
const sqlite3_io_methods* Real(GatherFile* g) { return g->real->pMethods; }

// Empties the buffer whatever the write returned: the error goes back to the method that asked,
// and a later flush does not repeat the write.
int Flush(GatherFile* g) {
  if (g->len == 0) return SQLITE_OK;
  const int rc = Real(g)->xWrite(g->real, g->buf, g->len, g->at);
  g->len = 0;
  return rc;
}

// The kept bytes need the wrapped file open, so they go first. Closing and freeing happen even if
// that write failed, and the earlier error is returned.
int Close(sqlite3_file* f) {
  GatherFile* g = Of(f);
  int rc = Flush(g);
  const int closed = Real(g)->xClose(g->real);
  std::free(g->buf);
  g->buf = nullptr;
  return rc != SQLITE_OK ? rc : closed;
}

int Read(sqlite3_file* f, void* out, int amt, sqlite3_int64 off) {
  GatherFile* g = Of(f);
  // True when the two ranges overlap. With 4096 bytes kept at offset 4096, a read of 100 bytes at
  // 8000 flushes, since 8000 < 8192 and 4096 < 8100; a read of 4096 bytes at 0 does not, since
  // 4096 < 4096 fails.
  if (g->len > 0 && off < g->at + g->len && g->at < off + amt) {
    if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  }
  return Real(g)->xRead(g->real, out, amt, off);
}

int Write(sqlite3_file* f, const void* data, int amt, sqlite3_int64 off) {
  GatherFile* g = Of(f);
  if (!g->gathers) return Real(g)->xWrite(g->real, data, amt, off);
  // Only an exact continuation that still fits is added. With 4096-byte pages written in sequence,
  // sixteen fill the buffer to 65536 bytes; the seventeenth fails the size test, flushes them and
  // starts a new run.
  if (g->len > 0 && off == g->at + g->len && g->len + amt <= kGatherBytes) {
    std::memcpy(g->buf + g->len, data, amt);
    g->len += amt;
    return SQLITE_OK;
  }
  // Whatever does not continue the run, such as a rewrite of a kept offset, must reach the file
  // after the kept bytes, or older data would land over newer.
  if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  if (amt >= kGatherBytes) return Real(g)->xWrite(g->real, data, amt, off);
  if (!g->buf) {
    g->buf = static_cast<char*>(std::malloc(kGatherBytes));
    // Without memory only the gain is lost: `len` stays 0, and the next small write tries the
    // allocation again.
    if (!g->buf) return Real(g)->xWrite(g->real, data, amt, off);
  }
  std::memcpy(g->buf, data, amt);
  g->len = amt;
  g->at = off;
  return SQLITE_OK;
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  GatherFile* g = Of(f);
  // A flush after the cut could write kept bytes past the new end and grow the file again.
  if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  return Real(g)->xTruncate(g->real, size);
}

int Sync(sqlite3_file* f, int flags) {
  GatherFile* g = Of(f);
  // SQLite counts on a synced journal before it overwrites database pages, so a kept write that
  // fails here must not be answered with a successful sync.
  if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  return Real(g)->xSync(g->real, flags);
}

int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  GatherFile* g = Of(f);
  // Kept bytes may lie past the end of the real file: with 8192 bytes there and 4096 kept at
  // offset 8192, the answer has to be 12288.
  if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  return Real(g)->xFileSize(g->real, size);
}

int Lock(sqlite3_file* f, int level) { return Real(Of(f))->xLock(Of(f)->real, level); }

int Unlock(sqlite3_file* f, int level) {
  GatherFile* g = Of(f);
  // Other handles may read the file once the lock is lowered, so the bytes go first. A failed
  // flush does not keep the lock held.
  const int rc = Flush(g);
  const int unlocked = Real(g)->xUnlock(g->real, level);
  return rc != SQLITE_OK ? rc : unlocked;
}

int CheckReservedLock(sqlite3_file* f, int* out) { return Real(Of(f))->xCheckReservedLock(Of(f)->real, out); }

int FileControl(sqlite3_file* f, int op, void* arg) {
  GatherFile* g = Of(f);
  if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  return Real(g)->xFileControl(g->real, op, arg);
}

int SectorSize(sqlite3_file* f) { return Real(Of(f))->xSectorSize(Of(f)->real); }

int DeviceCharacteristics(sqlite3_file* f) { return Real(Of(f))->xDeviceCharacteristics(Of(f)->real); }

// Shared memory and memory mapping see the file itself: what is kept goes first.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  GatherFile* g = Of(f);
  if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  return Real(g)->xShmMap(g->real, region, size, extend, out);
}

int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  GatherFile* g = Of(f);
  if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  return Real(g)->xShmLock(g->real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* f) {
  GatherFile* g = Of(f);
  Flush(g);
  Real(g)->xShmBarrier(g->real);
}

int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(Of(f))->xShmUnmap(Of(f)->real, deleteFlag); }

int Fetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** out) {
  GatherFile* g = Of(f);
  if (int rc = Flush(g); rc != SQLITE_OK) return rc;
  return Real(g)->xFetch(g->real, off, amt, out);
}

int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return Real(Of(f))->xUnfetch(Of(f)->real, off, p);
}

// Version 3 methods; used only for files whose own methods have version 3,
// version 1 otherwise (no shared memory, no mapping).
const sqlite3_io_methods kMethods3 = {3,
                                      Close,
                                      Read,
                                      Write,
                                      Truncate,
                                      Sync,
                                      FileSize,
                                      Lock,
                                      Unlock,
                                      CheckReservedLock,
                                      FileControl,
                                      SectorSize,
                                      DeviceCharacteristics,
                                      ShmMap,
                                      ShmLock,
                                      ShmBarrier,
                                      ShmUnmap,
                                      Fetch,
                                      Unfetch};
const sqlite3_io_methods kMethods1 = {1,
                                      Close,
                                      Read,
                                      Write,
                                      Truncate,
                                      Sync,
                                      FileSize,
                                      Lock,
                                      Unlock,
                                      CheckReservedLock,
                                      FileControl,
                                      SectorSize,
                                      DeviceCharacteristics};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  GatherFile* g = Of(f);
  g->real = reinterpret_cast<sqlite3_file*>(g + 1);
  g->gathers = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
  g->buf = nullptr;
  g->len = 0;
  g->at = 0;
  // Cleared beforehand so that a failed open which leaves the field alone is recognised below as
  // having nothing to close.
  g->real->pMethods = nullptr;
  const int rc = g_base->xOpen(g_base, name, g->real, flags, outFlags);
  // SQLite closes a file whose methods are set, even after a failed open.
  if (!g->real->pMethods) {
    f->pMethods = nullptr;
  } else {
    f->pMethods = g->real->pMethods->iVersion >= 3 ? &kMethods3 : &kMethods1;
  }
  return rc;
}

// These calls concern no open file's buffer. They pass g_base in place of their own first
// argument, since a VFS may keep data in the object it is called with.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_base->xDelete(g_base, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_base->xAccess(g_base, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_base->xFullPathname(g_base, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_base->xDlError(g_base, n, out); }
void (*DlSym(sqlite3_vfs*, void* lib, const char* sym))(void) { return g_base->xDlSym(g_base, lib, sym); }
void DlClose(sqlite3_vfs*, void* lib) { g_base->xDlClose(g_base, lib); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_base->xRandomness(g_base, n, out); }
int Sleep(sqlite3_vfs*, int micros) { return g_base->xSleep(g_base, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_base->xGetLastError(g_base, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_base->xCurrentTimeInt64(g_base, out); }

sqlite3_vfs g_vfs;

}  // namespace

bool RegisterWriteGather() {
  // Once this layer is the default, finding and wrapping it again would make it forward to itself
  // without end.
  if (g_base) return true;
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  // xCurrentTimeInt64 exists from version 2 on, and CurrentTimeInt64 forwards to it.
  if (!base || base->iVersion < 2) return false;
  g_base = base;
  g_vfs = sqlite3_vfs{};
  g_vfs.iVersion = 2;
  g_vfs.szOsFile = static_cast<int>(sizeof(GatherFile)) + base->szOsFile;
  g_vfs.mxPathname = base->mxPathname;
  g_vfs.zName = "gather";
  g_vfs.xOpen = Open;
  g_vfs.xDelete = Delete;
  g_vfs.xAccess = Access;
  g_vfs.xFullPathname = FullPathname;
  g_vfs.xDlOpen = DlOpen;
  g_vfs.xDlError = DlError;
  g_vfs.xDlSym = DlSym;
  g_vfs.xDlClose = DlClose;
  g_vfs.xRandomness = Randomness;
  g_vfs.xSleep = Sleep;
  g_vfs.xCurrentTime = CurrentTime;
  g_vfs.xGetLastError = GetLastError;
  g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

}  // namespace store
