#include "store/backup.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "base/strings.h"
#include "store/internal/db.h"
#include "store/internal/draw_internal.h"
#include "store/internal/live_ids.h"
#include "store/internal/search_index.h"
#include "store/internal/seed.h"

namespace store {
namespace {

using Handle = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// The tables every file of this system holds.
constexpr const char* kTables[] = {"configs",     "users",          "inspactors",      "merchants",
                                   "inspact_his", "inspact_groups", "Group_Inspactor", "Group_Merchant"};

Handle OpenPlain(const std::string& path, int flags, std::string* err) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Handle h(raw, sqlite3_close);
  if (rc != SQLITE_OK) {
    *err = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return Handle(nullptr, sqlite3_close);
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return h;
}

// A file's path as the path part of a URI: what is not plain ASCII, or
// would be read as part of the URI syntax, written %XX.
std::string UriPath(const std::string& path) { return base::PercentEncode(path, "/.-_~"); }

// `path` for reading only, as a URI that also says nothing else changes the
// file (so no journal, WAL or lock beside it is looked for).
std::string ReadOnlyUri(const std::string& path) { return "file:" + UriPath(path) + "?mode=ro&immutable=1"; }

// Nothing a database file's schema holds runs on this handle: functions
// named in it are refused unless harmless, views and triggers are off, and
// the file cannot be changed behind SQLite's back with writable_schema.
void Distrust(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

// Copies all of `from` into `to` in one step: one read transaction on the
// source, one write transaction on the destination.
base::Status CopyAll(sqlite3* to, sqlite3* from) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (b == nullptr) return base::Err(std::string("backup init: ") + sqlite3_errmsg(to));
  // The source's lock is not waited for by a busy handler: while a writer
  // commits, the step answers busy and is tried again.
  int rc = sqlite3_backup_step(b, -1);
  for (int waited = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < kBusyTimeoutMs; waited += 20) {
    sqlite3_sleep(20);
    rc = sqlite3_backup_step(b, -1);
  }
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE)
    return base::Err(std::string("backup: ") + sqlite3_errstr(rc), base::ErrorKind::kBusy);
  return base::Status::Ok();
}

base::Error Refuse(std::string why) { return base::Err(std::move(why), base::ErrorKind::kInvalidInput); }

// The type of the schema entry `name` (tables are named without regard to
// case) and whether it was made by a plain CREATE TABLE; type "" when there
// is none.
struct Entry {
  std::string type;
  bool plainTable = false;
};
base::Result<Entry> SchemaEntry(sqlite3* db, const char* schema, const std::string& name) {
  const std::string sql =
      std::string("SELECT type, upper(substr(ltrim(sql), 1, 12)) = 'CREATE TABLE' FROM \"") + schema +
      "\".sqlite_master WHERE name = ? COLLATE NOCASE";
  Entry e;
  int rows = 0;
  auto read = EachRow(
      db, sql, [&](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT); },
      [&](sqlite3_stmt* st) {
        e.type = ColumnText(st, 0);
        e.plainTable = sqlite3_column_int(st, 1) != 0;
        ++rows;
      });
  if (!read.ok()) return Refuse("不是有效的数据库文件");
  if (rows > 1) e.plainTable = false;  // names differing in case only
  return e;
}

std::vector<std::string> Strings(sqlite3* db, const std::string& sql, const std::string& arg) {
  std::vector<std::string> out;
  (void)EachRow(
      db, sql,
      [&](sqlite3_stmt* st) {
        if (!arg.empty()) sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
      },
      [&](sqlite3_stmt* st) { out.push_back(ColumnText(st, 0)); });
  return out;
}

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

// Copies into each table of this release on `dest` the rows of the table of
// the same name in the attached "pkg", the columns both have. A table of
// this release missing from "pkg" stays empty; CheckDatabaseFile has made
// sure the system's own tables are there. The search indexes are not copied:
// Rebuild fills them from the copied rows.
base::Status CopyRows(SQLite::Database& dest) {
  sqlite3* db = dest.getHandle();
  const auto tables =
      Strings(db,
              "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
              "ESCAPE '\\' ORDER BY rowid",
              "");
  for (const std::string& table : tables) {
    if (IsSearchIndexTable(table)) continue;
    auto entry = SchemaEntry(db, "pkg", table);
    if (!entry.ok()) return entry.failure();
    if (entry->type.empty()) continue;
    if (entry->type != "table" || !entry->plainTable) return Refuse("不是本系统的数据库: 缺少表" + table);
    const auto theirs = Strings(db, "SELECT name FROM pragma_table_info(?, 'pkg')", table);
    std::string cols;
    for (const std::string& col : Strings(db, "SELECT name FROM pragma_table_info(?, 'main')", table)) {
      bool found = false;
      for (const auto& t : theirs) found = found || sqlite3_stricmp(t.c_str(), col.c_str()) == 0;
      // A register's identity column is computed here again (PrepareOn), not
      // taken from the package: it decides which rows are one entity.
      if (!found || sqlite3_stricmp(col.c_str(), "ident") == 0) continue;
      if (!cols.empty()) cols += ',';
      cols += Quote(col);
    }
    if (cols.empty()) continue;
    // In the order the rows were written: the join tables' order is the
    // order a draw linked its members.
    const std::string sql = "INSERT INTO main." + Quote(table) + " (" + cols + ") SELECT " + cols +
                            " FROM pkg." + Quote(table) + " ORDER BY rowid";
    try {
      dest.exec(sql);
    } catch (const std::exception& e) {
      const base::Error err = SqlError(e);
      if (err.kind == base::ErrorKind::kFailed) return Refuse("数据不能读入本系统的表: " + err.message);
      return err;
    }
  }
  return base::Status::Ok();
}

base::Status Rebuild(const std::string& src, SQLite::Database& dest) {
  try {
    // A work file: what a crash part way leaves is thrown away.
    dest.exec("PRAGMA journal_mode=MEMORY");
    dest.exec("PRAGMA synchronous=OFF");
  } catch (const std::exception& e) {
    return SqlError(e, "prepare rebuilt file");
  }
  Distrust(dest.getHandle());
  if (auto st = CreateSchemaOn(dest); !st.ok()) return st;
  try {
    SQLite::Statement attach(dest, "ATTACH DATABASE ? AS pkg");
    attach.bind(1, ReadOnlyUri(src));
    attach.exec();
  } catch (const std::exception&) {
    return Refuse("不是有效的数据库文件");
  }
  base::Status st = base::Status::Ok();
  try {
    dest.exec("BEGIN");
    st = CopyRows(dest);
    // The triggers that keep the indexes are off on this handle.
    if (st.ok()) RefillSearchIndexes(dest);
    if (st.ok()) FillChainHead(dest);  // a package from before the chain head
    dest.exec(st.ok() ? "COMMIT" : "ROLLBACK");
    dest.exec("DETACH DATABASE pkg");
  } catch (const std::exception& e) {
    if (st.ok()) st = SqlError(e, "copy rows");
  }
  if (!st.ok()) return st;
  return PrepareOn(dest);
}

}  // namespace

base::Status BackupDatabase(const std::string& dest) {
  auto live = OpenDb();
  if (!live.ok()) return live.failure();
  std::string err;
  Handle out = OpenPlain(dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &err);
  if (!out) return base::Err("open backup file: " + err, base::ErrorKind::kIo);
  auto st = CopyAll(out.get(), (*live)->getHandle());
  out.reset();
  if (!st.ok()) std::remove(dest.c_str());
  return st;
}

base::Status CheckDatabaseFile(const std::string& path) {
  ConfigureSqlite();
  std::string err;
  Handle db = OpenPlain(ReadOnlyUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &err);
  if (!db) return Refuse("不是有效的数据库文件");
  Distrust(db.get());
  std::string verdict;
  auto checked = EachRow(
      db.get(), "PRAGMA integrity_check", [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* st) {
        if (!verdict.empty()) verdict += "; ";
        verdict += ColumnText(st, 0);
        return verdict.size() <= 200;
      });
  if (!checked.ok()) return Refuse("不是有效的数据库文件");
  if (verdict != "ok") return Refuse("数据库文件已损坏: " + verdict);
  for (const char* table : kTables) {
    auto entry = SchemaEntry(db.get(), "main", table);
    if (!entry.ok()) return entry.failure();
    if (entry->type != "table" || !entry->plainTable) {
      return Refuse(std::string("不是本系统的数据库: 缺少表") + table);
    }
  }
  return base::Status::Ok();
}

base::Status RebuildDatabase(const std::string& src, const std::string& dest) {
  if (auto st = CheckDatabaseFile(src); !st.ok()) return st;
  base::Status st = base::Status::Ok();
  try {
    SQLite::Database db(
        dest, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI | SQLite::OPEN_NOMUTEX);
    st = Rebuild(src, db);
  } catch (const std::exception& e) {
    st = base::Err(std::string("create rebuilt file: ") + e.what(), base::ErrorKind::kIo);
  }
  if (!st.ok()) {
    std::remove(dest.c_str());
    std::remove((dest + "-journal").c_str());
  }
  return st;
}

base::Status RestoreDatabase(const std::string& src) {
  std::string err;
  Handle from = OpenPlain(src, SQLITE_OPEN_READONLY, &err);
  if (!from) return base::Err("open restore file: " + err, base::ErrorKind::kIo);
  auto live = OpenDb();
  if (!live.ok()) return live.failure();
  // Writers of this process queue here; the backup's exclusive lock on the
  // live file then waits for its readers and holds off new ones until done.
  WriteGate gate;
  auto st = CopyAll((*live)->getHandle(), from.get());
  ForgetLiveIds();
  return st;
}

}  // namespace store
