#include "store/db.h"

#include <mutex>
#include <vector>

#include <sqlite3.h>

#include "platform/files.h"
#include "platform/memory.h"
#include "store/write_gather.h"

namespace store {
namespace {

std::mutex g_pathMu;
std::mutex g_writeMu;
std::string g_path = kDatabaseFile;

}  // namespace

void SetDatabasePath(std::string path) {
  std::lock_guard<std::mutex> lock(g_pathMu);
  g_path = std::move(path);
}

std::string DatabasePath() {
  std::lock_guard<std::mutex> lock(g_pathMu);
  return g_path;
}

WriteGate::WriteGate() : lock_(g_writeMu) {}

// SQLite's default page size, which every file of ours has.
constexpr int kPoolPageSize = 4096;
// The bulk writer's cache and what the other handles hold at the same time.
constexpr int kPoolPages = kBulkCachePages + 2048;

// Process-wide settings of SQLite, before its first use. Every request opens
// a handle of its own, so what a handle costs to open and close counts:
// - no memory statistics: they take one global mutex around every allocation
//   of every handle;
// - no up-front bulk allocations per handle (lookaside slots, the first page
//   cache lines): each was one large malloc and free per request, and the
//   free of a large block makes glibc consolidate its small ones;
// - one page pool for every handle's cache, taken and touched once at
//   start-up and kept. Pages taken from the heap cost a page fault for every
//   4 KiB the first time they are touched, and the heap hands them back after
//   each import, so every import paid again: a fifth of a 100k-row import.
//   The pool stays resident (about 80 MB); pages of another size, or beyond
//   the pool, come from the heap as before;
// - writes gathered into larger ones (write_gather.h): a bulk change writes
//   tens of thousands of pages, and each write call has a cost of its own.
void ConfigureSqlite() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    int header = 0;
    sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header);
    const int slot = kPoolPageSize + header;
    void* pool = platform::AllocateResident(static_cast<size_t>(slot) * kPoolPages);
    if (pool) {
      sqlite3_config(SQLITE_CONFIG_PAGECACHE, pool, slot, kPoolPages);
    } else {
      sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    }
    RegisterWriteGather();  // when it cannot, writes go one by one as before
  });
}

base::Result<std::unique_ptr<SQLite::Database>> OpenDb() {
  ConfigureSqlite();
  try {
    // A handle is used by one thread at a time: no locking inside it.
    auto db = std::make_unique<SQLite::Database>(DatabasePath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                                     SQLite::OPEN_NOMUTEX);
    db->setBusyTimeout(kBusyTimeoutMs);
    db->exec("PRAGMA journal_mode=DELETE");
    db->exec("PRAGMA locking_mode=NORMAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA foreign_keys=OFF");
    return db;
  } catch (const std::exception& e) {
    return base::Err(std::string(kConnectFailed) + ": " + e.what());
  }
}

namespace {

// Idle handles for readers; a handful covers the readers that run at once.
constexpr size_t kMaxIdleReaders = 8;

struct IdleReader {
  std::unique_ptr<SQLite::Database> db;
  uint64_t dev = 0;
  uint64_t ino = 0;
  std::string path;
};

std::mutex g_idleMu;
std::vector<IdleReader> g_idle;

bool FileId(const std::string& path, uint64_t* dev, uint64_t* ino) {
  return platform::FileIdentity(path, dev, ino);
}

}  // namespace

ReadDb::ReadDb(std::unique_ptr<SQLite::Database> db, uint64_t dev, uint64_t ino, std::string path)
    : db_(std::move(db)), dev_(dev), ino_(ino), path_(std::move(path)) {}

ReadDb::ReadDb(ReadDb&& o) noexcept
    : db_(std::move(o.db_)), dev_(o.dev_), ino_(o.ino_), path_(std::move(o.path_)) {}

ReadDb::~ReadDb() {
  // A handle still inside a transaction would keep its lock while idle. Where
  // an open handle pins the file's name (Windows), none is kept: a kept one
  // would stop the file from being replaced.
  if (!db_ || dev_ == 0 || !sqlite3_get_autocommit(db_->getHandle())) return;
  if (!platform::OpenFilesCanBeReplaced()) return;
  std::lock_guard<std::mutex> lock(g_idleMu);
  if (g_idle.size() < kMaxIdleReaders) g_idle.push_back(IdleReader{std::move(db_), dev_, ino_, std::move(path_)});
}

base::Result<ReadDb> BorrowReadDb() {
  const std::string path = DatabasePath();
  uint64_t dev = 0, ino = 0;
  if (FileId(path, &dev, &ino)) {
    std::unique_ptr<SQLite::Database> kept;
    std::vector<IdleReader> stale;  // of another file by now; closed outside the lock
    {
      std::lock_guard<std::mutex> lock(g_idleMu);
      while (!g_idle.empty() && !kept) {
        IdleReader r = std::move(g_idle.back());
        g_idle.pop_back();
        if (r.path == path && r.dev == dev && r.ino == ino) kept = std::move(r.db);
        else stale.push_back(std::move(r));
      }
    }
    if (kept) return ReadDb(std::move(kept), dev, ino, path);
  }
  auto db = OpenDb();
  if (!db.ok()) return base::Err(db.error());
  if (!FileId(path, &dev, &ino)) dev = ino = 0;  // not kept
  return ReadDb(std::move(*db), dev, ino, path);
}

ReadSnapshot::ReadSnapshot(SQLite::Database& db) : db_(db) {
  try {
    db_.exec("BEGIN");
    open_ = true;
  } catch (const std::exception& e) {
    status_ = base::Err(e.what());
  }
}

ReadSnapshot::~ReadSnapshot() {
  if (!open_) return;
  try {
    db_.exec("ROLLBACK");
  } catch (const std::exception&) {
    // Nothing was written; ending a read transaction does not fail in practice.
  }
}

}  // namespace store
