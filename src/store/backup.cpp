#include "store/backup.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "store/db.h"
#include "store/live_ids.h"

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
  std::string err;
  Handle db = OpenPlain(path, SQLITE_OPEN_READONLY, &err);
  if (!db) return Refuse("不是有效的数据库文件");
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK) {
    return Refuse("不是有效的数据库文件");
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> check(raw, sqlite3_finalize);
  std::string verdict;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    if (!verdict.empty()) verdict += "; ";
    verdict += t ? t : "";
    if (verdict.size() > 200) break;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Refuse("不是有效的数据库文件");
  if (verdict != "ok") return Refuse("数据库文件已损坏: " + verdict);
  check.reset();
  for (const char* table : kTables) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", -1, &q,
                           nullptr) != SQLITE_OK) {
      return Refuse("不是有效的数据库文件");
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> find(q, sqlite3_finalize);
    sqlite3_bind_text(q, 1, table, -1, SQLITE_STATIC);
    if (sqlite3_step(q) != SQLITE_ROW) return Refuse(std::string("不是本系统的数据库: 缺少表") + table);
  }
  return base::Status::Ok();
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
