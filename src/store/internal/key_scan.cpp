/*
 * Loads hashed name and number pairs of live rows into a KeyTable, either directly through
 * ReadLiveKeys or on a background thread. Start opens the second handle and its read transaction
 * on the caller's thread, then hands both to the new thread. That thread alone fills the status
 * and keys until it sets done_, and Take joins it before touching them.
 */
#include "store/internal/key_scan.h"

#include <sqlite3.h>

#include <functional>
#include <new>

#include "store/internal/db.h"

namespace store {

uint64_t KeyHash(std::string_view name, std::string_view number) {
  uint64_t h = std::hash<std::string_view>{}(name);
  uint64_t g = std::hash<std::string_view>{}(number);
  return h ^ (g + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

base::Status ReadLiveKeys(SQLite::Database& db, const std::string& table, KeyTable& keys) {
  try {
    SQLite::Statement count(db, "SELECT count(*) FROM \"" + table + "\" WHERE deleted_at IS NULL");
    // Sizes the table up front so that inserts need no rehash: 5000 rows give 16384 slots.
    if (count.executeStep()) keys.Reserve(static_cast<size_t>(count.getColumn(0).getInt64()));
  } catch (const std::exception& e) {
    return SqlError(e);
  }
  return EachRow(
      db, "SELECT id, name, number FROM \"" + table + "\" WHERE deleted_at IS NULL", [&](sqlite3_stmt* row) {
        // "name=?" never matches NULL
        if (sqlite3_column_type(row, 1) == SQLITE_NULL || sqlite3_column_type(row, 2) == SQLITE_NULL) {
          return;
        }
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        const auto* number = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
        // The column is known not to be NULL here, so a null pointer means SQLite ran out of
        // memory.
        if (name == nullptr || number == nullptr) throw std::bad_alloc();
        const std::string_view nameText(name, static_cast<size_t>(sqlite3_column_bytes(row, 1)));
        const std::string_view numberText(number, static_cast<size_t>(sqlite3_column_bytes(row, 2)));
        keys.Insert(KeyHash(nameText, numberText), sqlite3_column_int64(row, 0));
      });
}

KeyScan::~KeyScan() {
  if (thread_.joinable()) {
    // Ends the read at its next row.
    if (db_) sqlite3_interrupt(db_->getHandle());
    // Destroying a joinable std::thread ends the process, and the thread still uses this object's
    // members.
    thread_.join();
  }
}

base::Result<std::unique_ptr<KeyScan>> KeyScan::Start(SQLite::Database& writer, const std::string& table) {
  const char* file = sqlite3_db_filename(writer.getHandle(), "main");
  // This is a success holding nullptr, so callers must test the pointer as well as ok().
  if (file == nullptr || *file == '\0') return std::unique_ptr<KeyScan>();
  std::unique_ptr<KeyScan> scan(new KeyScan());
  scan->table_ = table;
  try {
    // Read only; used by the scan's thread alone once started.
    scan->db_ = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
    FollowFaultPlan(scan->db_->getHandle());
    scan->db_->setBusyTimeout(kBusyTimeoutMs);
    // The first read takes the shared lock, before the writer changes a page.
    scan->db_->exec("BEGIN");
    // BEGIN alone is deferred and locks nothing; stepping this query does. The open transaction
    // keeps the lock after the statement is finalized.
    SQLite::Statement first(*scan->db_, "SELECT count(*) FROM sqlite_master");
    first.executeStep();
  } catch (const std::exception& e) {
    return SqlError(e, "cannot read the register's keys");
  }
  // The raw pointer stays valid when the unique_ptr is moved to the caller.
  KeyScan* s = scan.get();
  scan->thread_ = std::thread([s] {
    try {
      s->status_ = ReadLiveKeys(*s->db_, s->table_, s->keys_);
      s->db_->exec("COMMIT");  // ends the read: the writer may now spill and commit
    } catch (const std::exception& e) {
      s->status_ = SqlError(e, "cannot read the register's keys");
    }
    // Set on failure too; the release store makes status_ and keys_ visible to whoever sees
    // Ready() true.
    s->done_.store(true, std::memory_order_release);
  });
  return scan;
}

base::Result<KeyTable> KeyScan::Take() {
  if (thread_.joinable()) thread_.join();
  // Closed before the status check, so a transaction left open by a failed read ends as well.
  db_.reset();
  if (!status_.ok()) return status_.failure();
  return std::move(keys_);
}

}  // namespace store
