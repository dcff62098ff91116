// Database handles on "core.dll". Each data operation opens its own handle and
// closes it when it returns; a handle is used by one thread at a time.
// Private to src/store: only store/*.cpp (and tests) include it; code outside
// the store uses the store's functions and store/database.h.
#pragma once

#include <memory>
#include <type_traits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "base/result.h"
#include "store/database.h"

namespace store {

inline constexpr const char* kConnectFailed = "failed to connect database";
// How long a statement waits for a lock another handle holds.
inline constexpr int kBusyTimeoutMs = 5000;

// Pages a bulk writer (the import's merge) keeps in its cache before it has
// to spill changed pages to the file: 64 MiB, room for a 100k-row re-import
// (bench/README.md). The page pool has room for all of them.
inline constexpr int kBulkCachePages = 16384;

// Applies the process-wide settings of SQLite once; has no effect after SQLite
// was first used (OpenDb calls it).
void ConfigureSqlite();

// Opens a handle with the connection settings: busy timeout 5000 ms, journal
// mode DELETE, locking mode NORMAL, synchronous NORMAL, no foreign keys.
// Error of kind kUnavailable, "failed to connect database: <cause>", when the
// file cannot be opened or is no database; a lock that another connection
// holds past the busy timeout is an ordinary failure ("prepare handle: ...").
base::Result<std::unique_ptr<SQLite::Database>> OpenDb();

// A handle lent for reading, given back when the object goes away. Open
// handles are kept for the next reader only while the database path still
// names the file they opened, so a file replaced or removed is opened anew.
// Opening a handle (the schema read with it) is most of what a short read
// costs; a kept handle also keeps its page cache while no one commits.
class ReadDb {
 public:
  ReadDb(std::unique_ptr<SQLite::Database> db, uint64_t dev, uint64_t ino, std::string path);
  ReadDb(ReadDb&&) noexcept;
  ReadDb& operator=(ReadDb&&) = delete;
  ~ReadDb();

  SQLite::Database& operator*() { return *db_; }
  SQLite::Database* operator->() { return db_.get(); }
  // Device and inode of the file the handle has open; both 0 when unknown.
  uint64_t dev() const { return dev_; }
  uint64_t ino() const { return ino_; }

 private:
  std::unique_ptr<SQLite::Database> db_;
  uint64_t dev_ = 0;
  uint64_t ino_ = 0;
  std::string path_;
};

// A handle for reads only, with the settings of OpenDb; error as OpenDb.
base::Result<ReadDb> BorrowReadDb();

// Held for the whole of every write transaction of the process, before its
// BEGIN IMMEDIATE. Writers then queue here and are woken in turn, instead of
// polling SQLite's lock through the busy handler, where under many concurrent
// writers one could lose every retry for longer than the busy timeout. The
// file lock still orders this process against readers and other processes.
class WriteGate {
 public:
  WriteGate();

 private:
  std::unique_lock<std::mutex> lock_;
};

// Starts a read transaction on `db` that holds the file's shared lock until
// the object goes away, so that everything read through `db` meanwhile sees
// one state of the file. status() holds the error when the lock could not
// be taken.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(SQLite::Database& db);
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  const base::Status& status() const { return status_; }

 private:
  SQLite::Database& db_;
  bool open_ = false;
  base::Status status_;
};

// The error for what a SQLite call threw (the wrapper's exception), its text
// after `context` when given ("context: text"). Kind kBusy when another
// handle held the file past the wait, kIo when the file could not be read or
// written, kFailed otherwise.
base::Error SqlError(const std::exception& e, std::string_view context = {});
// The same from the last error of a raw handle.
base::Error SqlError(sqlite3* db, std::string_view context = {});
// `error` with "context: " before its text, of the same kind.
base::Error Prefixed(std::string_view context, const base::Error& error);

// Whether the schema of `db` holds a `type` ("table", "index", "trigger")
// named `name`. Throws what the SQLite wrapper throws.
bool HasSchemaEntry(SQLite::Database& db, const std::string& type, const std::string& name);

// The test seam of fault_plan.h. FollowFaultPlan makes a handle just opened
// follow the FaultPlan in force, if any; TakeInjectedFault gives (once) the
// fault a plan last injected in this thread; DropIdleReaders closes the kept
// read handles.
struct InjectedFault {
  base::ErrorKind kind;
  std::string name;
};
void FollowFaultPlan(sqlite3* db);
std::optional<InjectedFault> TakeInjectedFault();
void DropIdleReaders();

// Identities bound per statement when a list of them is read, changed or
// deleted; well below SQLite's limit on host parameters.
inline constexpr size_t kIdChunk = 500;

// Runs `sql` on the handle `h`, after `bind(sqlite3_stmt*)` has bound its
// parameters, and calls `fn(sqlite3_stmt*)` with every row. `fn` may return
// nothing, a bool (false: stop here, without an error) or a Status (an error
// stops and is returned). Uses the library's own calls: over a million rows
// the wrapper's per-column objects cost several times more than the rows.
// Error with SQLite's message and kind.
template <class BindFn, class Fn>
base::Status EachRow(sqlite3* h, const std::string& sql, BindFn bind, Fn fn) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return SqlError(h);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
  bind(raw);
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    using Answer = decltype(fn(raw));
    if constexpr (std::is_same_v<Answer, bool>) {
      if (!fn(raw)) return base::Status::Ok();
    } else if constexpr (std::is_same_v<Answer, base::Status>) {
      if (base::Status s = fn(raw); !s.ok()) return s;
    } else {
      fn(raw);
    }
  }
  if (rc != SQLITE_DONE) return SqlError(h);
  return base::Status::Ok();
}

template <class BindFn, class Fn>
base::Status EachRow(SQLite::Database& db, const std::string& sql, BindFn bind, Fn fn) {
  return EachRow(db.getHandle(), sql, bind, fn);
}

// A row's text column `col` ("" for NULL), as its bytes.
inline std::string ColumnText(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

// The same for a statement without parameters.
template <class Fn>
base::Status EachRow(SQLite::Database& db, const std::string& sql, Fn fn) {
  return EachRow(
      db, sql, [](sqlite3_stmt*) {}, fn);
}

}  // namespace store
