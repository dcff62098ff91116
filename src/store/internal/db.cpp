#include "store/internal/db.h"

#include <mutex>
#include <vector>

#include <sqlite3.h>

#include "platform/files.h"
#include "store/internal/page_pool.h"
#include "store/internal/write_gather.h"

namespace store {
namespace {

std::mutex g_pathMu;
std::mutex g_writeMu;
std::string g_path = kDatabaseFile;

base::ErrorKind KindOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return base::ErrorKind::kBusy;
    case SQLITE_IOERR:
    case SQLITE_FULL:
      return base::ErrorKind::kIo;
    default:
      return base::ErrorKind::kFailed;
  }
}

std::string WithContext(std::string_view context, std::string_view text) {
  if (context.empty()) return std::string(text);
  std::string out(context);
  out += ": ";
  out += text;
  return out;
}

// The error of a failed SQLite call with result code `rc` and text `text`: a
// statement that a FaultPlan refused has the plan's kind.
base::Error ErrorOf(int rc, std::string_view context, std::string_view text) {
  if ((rc & 0xff) == SQLITE_AUTH) {
    if (auto fault = TakeInjectedFault()) {
      return base::Err(WithContext(context, text) + " [fault: " + fault->name + "]", fault->kind);
    }
  }
  return base::Err(WithContext(context, text), KindOf(rc));
}

}  // namespace

base::Error SqlError(const std::exception& e, std::string_view context) {
  const auto* sql = dynamic_cast<const SQLite::Exception*>(&e);
  const int rc = sql != nullptr ? sql->getErrorCode() : SQLITE_ERROR;
  return ErrorOf(rc, context, e.what());
}

base::Error SqlError(sqlite3* db, std::string_view context) {
  return ErrorOf(sqlite3_errcode(db), context, sqlite3_errmsg(db));
}

base::Error Prefixed(std::string_view context, const base::Error& error) {
  return base::Err(WithContext(context, error.message), error.kind);
}

bool HasSchemaEntry(SQLite::Database& db, const std::string& type, const std::string& name) {
  SQLite::Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?");
  st.bind(1, type);
  st.bind(2, name);
  return st.executeStep();
}

void SetDatabasePath(std::string path) {
  std::lock_guard<std::mutex> lock(g_pathMu);
  g_path = std::move(path);
}

std::string DatabasePath() {
  std::lock_guard<std::mutex> lock(g_pathMu);
  return g_path;
}

WriteGate::WriteGate() : lock_(g_writeMu) {}

// Pages the handles may keep in their caches from the page pool at once: the
// bulk writer's cache and what the other handles hold at the same time.
constexpr size_t kPoolPages = kBulkCachePages + 2048;

// Process-wide settings of SQLite, before its first use. Every request opens
// a handle of its own, so what a handle costs to open and close counts:
// - no memory statistics: they take one global mutex around every allocation
//   of every handle;
// - no up-front bulk allocations per handle (lookaside slots, the first page
//   cache lines): each was one large malloc and free per request, and the
//   free of a large block makes glibc consolidate its small ones;
// - the pages of every handle's cache from the page pool (page_pool.h), which
//   backs its memory in large steps and hands it back when it empties;
// - writes gathered into larger ones (write_gather.h): a bulk change writes
//   tens of thousands of pages, and each write call has a cost of its own.
void ConfigureSqlite() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    InstallPagePool(kPoolPages);  // when it cannot, pages come from the heap
    RegisterWriteGather();        // when it cannot, writes go one by one as before
  });
}

base::Result<std::unique_ptr<SQLite::Database>> OpenDb() {
  ConfigureSqlite();
  std::unique_ptr<SQLite::Database> db;
  try {
    // A handle is used by one thread at a time: no locking inside it.
    db = std::make_unique<SQLite::Database>(
        DatabasePath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
  } catch (const std::exception& e) {
    return base::Err(std::string(kConnectFailed) + ": " + e.what(), base::ErrorKind::kUnavailable);
  }
  FollowFaultPlan(db->getHandle());
  try {
    db->setBusyTimeout(kBusyTimeoutMs);
    // Setting the journal mode reads the file, so it waits for a lock another
    // connection holds and can time out: a failed statement, not a file that
    // cannot be opened.
    db->exec("PRAGMA journal_mode=DELETE");
    db->exec("PRAGMA locking_mode=NORMAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA foreign_keys=OFF");
  } catch (const std::exception& e) {
    // A file that is there but is no database cannot be opened either.
    const int rc = db->getErrorCode();
    const bool unreadable = rc == SQLITE_NOTADB || rc == SQLITE_CANTOPEN || rc == SQLITE_CORRUPT;
    if (unreadable)
      return base::Err(std::string(kConnectFailed) + ": " + e.what(), base::ErrorKind::kUnavailable);
    return SqlError(e, "prepare handle");
  }
  return db;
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
  if (g_idle.size() < kMaxIdleReaders)
    g_idle.push_back(IdleReader{std::move(db_), dev_, ino_, std::move(path_)});
}

void DropIdleReaders() {
  std::vector<IdleReader> idle;  // closed outside the lock
  std::lock_guard<std::mutex> lock(g_idleMu);
  idle.swap(g_idle);
}

void CloseIdleHandles() { DropIdleReaders(); }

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
        if (r.path == path && r.dev == dev && r.ino == ino)
          kept = std::move(r.db);
        else
          stale.push_back(std::move(r));
      }
    }
    if (kept) return ReadDb(std::move(kept), dev, ino, path);
  }
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  if (!FileId(path, &dev, &ino)) dev = ino = 0;  // not kept
  return ReadDb(std::move(*db), dev, ino, path);
}

ReadSnapshot::ReadSnapshot(SQLite::Database& db) : db_(db) {
  try {
    db_.exec("BEGIN");
    open_ = true;
  } catch (const std::exception& e) {
    status_ = SqlError(e);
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
