#include "import/merge.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "import/key_table.h"
#include "log/log.h"
#include "store/db.h"

namespace import {
namespace {

template <class T>
struct Table;

// A register's table: its columns as the merge inserts them, each row being
// (?1, ?1, NULL, then kParams values of the record), ?1 the time stamp.
template <>
struct Table<store::Inspactor> {
  static constexpr const char* kName = "inspactors";
  static constexpr const char* kColumns =
      "created_at, updated_at, deleted_at, seq, number, dept, name, gender, staff_type, \"rank\", phone,"
      " catagory, catagory1, enforcement_type, validity, is_leader, assign_count";
  static constexpr int kParams = 14;
  // Binds the values of `r` to parameters first .. first + kParams - 1.
  static void Bind(SQLite::Statement& st, const store::Inspactor& r, int first) {
    const std::string* texts[] = {&r.Seq,   &r.Number,   &r.Dept,     &r.Name,     &r.Gender,
                                  &r.StaffType, &r.Rank, &r.Phone,    &r.Catagory, &r.Catagory1,
                                  &r.EnforcementType, &r.Validity};
    int i = first;
    for (const std::string* t : texts) st.bindNoCopy(i++, *t);
    st.bind(i++, r.IsLeader ? 1 : 0);
    st.bind(i, static_cast<int64_t>(r.AssignCount));
  }
};

template <>
struct Table<store::Merchant> {
  static constexpr const char* kName = "merchants";
  static constexpr const char* kColumns =
      "created_at, updated_at, deleted_at, seq, area, number, name, legal_person, address, phone, assign_count";
  static constexpr int kParams = 8;
  static void Bind(SQLite::Statement& st, const store::Merchant& r, int first) {
    const std::string* texts[] = {&r.Seq, &r.Area, &r.Number, &r.Name, &r.LegalPerson, &r.Address, &r.Phone};
    int i = first;
    for (const std::string* t : texts) st.bindNoCopy(i++, *t);
    st.bind(i, static_cast<int64_t>(r.AssignCount));
  }
};

// Records stored by one INSERT at a time: one statement per row costs as much
// again in statement overhead and in the autoincrement bookkeeping, which
// SQLite does once per statement.
constexpr size_t kRowsPerInsert = 64;

// "INSERT OR FAIL INTO t (...) VALUES (...), ..." for `rows` rows. (OR FAIL:
// a failed statement needs no rollback of its own, as a failed merge is
// never committed.)
template <class T>
std::string InsertSql(size_t rows) {
  std::string sql = std::string("INSERT OR FAIL INTO ") + Table<T>::kName + " (" + Table<T>::kColumns + ") VALUES ";
  int p = 2;
  for (size_t r = 0; r < rows; ++r) {
    sql += r == 0 ? "(?1, ?1, NULL" : ", (?1, ?1, NULL";
    for (int k = 0; k < Table<T>::kParams; ++k) sql += ", ?" + std::to_string(p++);
    sql += ')';
  }
  return sql;
}

// "UPDATE ... SET deleted_at=?1" for `rows` live rows, each given by its id,
// name and number (?2, ?3, ?4 for the first): a row changes only when all
// three match, so a row whose key merely shares the hash stays live.
std::string SoftDeleteSql(const std::string& table, size_t rows) {
  std::string ids, keys;
  for (size_t r = 0; r < rows; ++r) {
    const std::string id = "?" + std::to_string(2 + 3 * r);
    ids += (r == 0 ? "" : ", ") + id;
    keys += (r == 0 ? "(" : ", (") + id + ", ?" + std::to_string(3 + 3 * r) + ", ?" + std::to_string(4 + 3 * r) + ")";
  }
  return "UPDATE OR FAIL " + table + " SET deleted_at=?1 WHERE deleted_at IS NULL AND id IN (" + ids +
         ") AND (id, name, number) IN (VALUES " + keys + ")";
}

// Hash of a (name, number) key; equal hashes are confirmed by the row itself.
uint64_t KeyHash(std::string_view name, std::string_view number) {
  uint64_t h = std::hash<std::string_view>{}(name);
  uint64_t g = std::hash<std::string_view>{}(number);
  return h ^ (g + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

}  // namespace

template <class T>
struct Merge<T>::State {
  SQLite::Database* db;
  std::unique_ptr<store::WriteGate> gate;  // before tx: released after it ends
  std::unique_ptr<SQLite::Transaction> tx;
  std::unique_ptr<SQLite::Statement> insertOne;
  std::unique_ptr<SQLite::Statement> insertMany;  // kRowsPerInsert rows
  std::unique_ptr<SQLite::Statement> softDelete;      // one row
  std::unique_ptr<SQLite::Statement> softDeleteMany;  // kRowsPerInsert rows
  std::unique_ptr<SQLite::Statement> isLive;
  KeyTable live;  // key hash -> id of a live row
  // Live rows that the pending records replace: slot of `live` and the
  // pending record whose key they must have.
  struct Doomed {
    KeyTable::Slot row;
    size_t rec;
  };
  std::vector<Doomed> doomed;
  // Records added but not yet inserted, with their key hashes; none of them
  // shares its key hash with another.
  std::vector<T> pending;
  std::vector<uint64_t> pendingHash;
  size_t pendingCount = 0;
  bool failed = false;  // a statement failed: the merge can no longer commit
  std::string now;

  // Soft-deletes the doomed rows of the pending records' keys and forgets
  // them. Throws as SQLiteCpp.
  void DeleteDoomed() {
    size_t d = 0;
    for (; d + kRowsPerInsert <= doomed.size(); d += kRowsPerInsert) {
      SQLite::Statement& del = *softDeleteMany;
      del.reset();
      del.bindNoCopy(1, now);
      for (size_t j = 0; j < kRowsPerInsert; ++j) {
        const Doomed& x = doomed[d + j];
        const int p = 2 + 3 * static_cast<int>(j);
        del.bind(p, x.row.id);
        del.bindNoCopy(p + 1, pending[x.rec].Name);
        del.bindNoCopy(p + 2, pending[x.rec].Number);
      }
      const bool all = del.exec() == static_cast<int>(kRowsPerInsert);
      for (size_t j = 0; j < kRowsPerInsert; ++j) {
        const KeyTable::Slot& row = doomed[d + j].row;
        // Rare: some row shared only the hash of its key and is still live.
        if (!all && StillLive(row.id)) continue;
        live.Erase(row.hash, row.id);
      }
    }
    for (; d < doomed.size(); ++d) {
      const Doomed& x = doomed[d];
      SQLite::Statement& del = *softDelete;
      del.reset();
      del.bindNoCopy(1, now);
      del.bind(2, x.row.id);
      del.bindNoCopy(3, pending[x.rec].Name);
      del.bindNoCopy(4, pending[x.rec].Number);
      if (del.exec() > 0) live.Erase(x.row.hash, x.row.id);  // else an equal hash but another key
    }
    doomed.clear();
  }

  bool StillLive(int64_t id) {
    SQLite::Statement& q = *isLive;
    q.reset();
    q.bind(1, id);
    return q.executeStep();
  }

  // Stores the pending records in place of their doomed rows and enters their
  // ids. Throws as SQLiteCpp.
  void Flush() {
    DeleteDoomed();
    if (pendingCount == kRowsPerInsert) {
      SQLite::Statement& ins = *insertMany;
      ins.reset();
      ins.bindNoCopy(1, now);
      for (size_t r = 0; r < pendingCount; ++r) Table<T>::Bind(ins, pending[r], 2 + static_cast<int>(r) * Table<T>::kParams);
      ins.exec();
      // The rows of one INSERT take consecutive ids, the last one reported.
      const int64_t last = db->getLastInsertRowid();
      for (size_t r = 0; r < pendingCount; ++r) {
        live.Insert(pendingHash[r], last - static_cast<int64_t>(pendingCount - 1 - r));
      }
    } else {
      for (size_t r = 0; r < pendingCount; ++r) {
        SQLite::Statement& ins = *insertOne;
        ins.reset();
        ins.bindNoCopy(1, now);
        Table<T>::Bind(ins, pending[r], 2);
        ins.exec();
        live.Insert(pendingHash[r], db->getLastInsertRowid());
      }
    }
    pendingCount = 0;
  }
};

template <class T>
Merge<T>::~Merge() = default;

template <class T>
base::Result<std::unique_ptr<Merge<T>>> Merge<T>::Begin(SQLite::Database& db) {
  std::unique_ptr<Merge> m(new Merge());
  m->s_ = std::make_unique<State>();
  State& s = *m->s_;
  s.db = &db;
  try {
    // Room for every page the merge changes, so that none is spilled to the
    // file before the commit: a spill takes the exclusive lock for the rest of
    // the transaction and readers would give up after the busy timeout.
    db.exec("PRAGMA cache_size = -131072");
    s.gate = std::make_unique<store::WriteGate>();
    s.tx = std::make_unique<SQLite::Transaction>(db, SQLite::TransactionBehavior::IMMEDIATE);
    const std::string table = Table<T>::kName;
    {
      SQLite::Statement count(db, "SELECT count(*) FROM " + table + " WHERE deleted_at IS NULL");
      if (count.executeStep()) s.live.Reserve(static_cast<size_t>(count.getColumn(0).getInt64()));
    }
    base::Status scanned = store::EachRow(
        db, "SELECT id, name, number FROM " + table + " WHERE deleted_at IS NULL", [&](sqlite3_stmt* row) {
          // "name=?" never matches NULL
          if (sqlite3_column_type(row, 1) == SQLITE_NULL || sqlite3_column_type(row, 2) == SQLITE_NULL) return;
          const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
          const auto* number = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
          if (name == nullptr || number == nullptr) throw std::bad_alloc();
          const std::string_view nameText(name, static_cast<size_t>(sqlite3_column_bytes(row, 1)));
          const std::string_view numberText(number, static_cast<size_t>(sqlite3_column_bytes(row, 2)));
          s.live.Insert(KeyHash(nameText, numberText), sqlite3_column_int64(row, 0));
        });
    if (!scanned.ok()) return base::Err("cannot begin the merge: " + scanned.error());
    s.insertOne = std::make_unique<SQLite::Statement>(db, InsertSql<T>(1));
    s.insertMany = std::make_unique<SQLite::Statement>(db, InsertSql<T>(kRowsPerInsert));
    s.softDelete = std::make_unique<SQLite::Statement>(db, SoftDeleteSql(table, 1));
    s.softDeleteMany = std::make_unique<SQLite::Statement>(db, SoftDeleteSql(table, kRowsPerInsert));
    s.isLive = std::make_unique<SQLite::Statement>(db, "SELECT 1 FROM " + table + " WHERE id=?1 AND deleted_at IS NULL");
    s.pending.resize(kRowsPerInsert);
    s.pendingHash.resize(kRowsPerInsert);
    s.now = store::DateTime::Now().ToDbText();
  } catch (const std::exception& e) {
    return base::Err(std::string("cannot begin the merge: ") + e.what());
  }
  return m;
}

template <class T>
base::Status Merge<T>::Add(const T& rec) {
  T copy = rec;
  return Add(std::move(copy));
}

template <class T>
base::Status Merge<T>::Add(T&& rec) {
  State& s = *s_;
  if (s.failed) return base::Err("cannot store the record after an earlier failure");
  try {
    const uint64_t h = KeyHash(rec.Name, rec.Number);
    // A pending record of the same key must be stored before this one can
    // replace it.
    for (size_t r = 0; r < s.pendingCount; ++r) {
      if (s.pendingHash[r] == h) {
        s.Flush();
        break;
      }
    }
    // The live rows of the key are soft-deleted when the record is stored.
    for (size_t i = s.live.Home(h); !s.live.Free(i); i = s.live.Next(i)) {
      if (s.live.at(i).hash == h) s.doomed.push_back({s.live.at(i), s.pendingCount});
    }
    std::swap(s.pending[s.pendingCount], rec);
    s.pendingHash[s.pendingCount] = h;
    if (++s.pendingCount == kRowsPerInsert) s.Flush();
  } catch (const std::exception& e) {
    s.failed = true;
    return base::Err(std::string("cannot store the record: ") + e.what());
  }
  return base::Status::Ok();
}

template <class T>
base::Status Merge<T>::Commit() {
  if (s_->failed) return base::Err("cannot commit the merge after a failed statement");
  try {
    s_->Flush();
    s_->insertOne.reset();
    s_->insertMany.reset();
    s_->softDelete.reset();
    s_->softDeleteMany.reset();
    s_->isLive.reset();
    s_->tx->commit();
  } catch (const std::exception& e) {
    return base::Err(std::string("cannot commit the merge: ") + e.what());
  }
  return base::Status::Ok();
}

template class Merge<store::Inspactor>;
template class Merge<store::Merchant>;

namespace {

// At most this many records are written out in the "InsertToDb values " line.
constexpr size_t kLoggedRecords = 20;

template <class T>
std::string RenderList(const std::vector<T>& list) {
  std::string out = "[" + std::to_string(list.size()) + " records]";
  for (size_t i = 0; i < list.size() && i < kLoggedRecords; ++i) {
    std::string line = list[i].ToString();
    while (!line.empty() && line.back() == '\n') line.pop_back();
    out += " {" + line + "}";
  }
  if (list.size() > kLoggedRecords) out += " ...";
  return out;
}

template <class T>
base::Result<int64_t> InsertList(const std::vector<T>& list, bool logEach, const char* doneMsg) {
  logging::Batch logBatch;
  logging::Info("InsertToDb values " + RenderList(list));
  auto db = store::OpenDb();
  if (!db.ok()) return base::Err(db.error());
  auto merge = Merge<T>::Begin(**db);
  if (!merge.ok()) return base::Err(merge.error());
  int64_t count = 0;
  for (const T& rec : list) {
    if (rec.Name.empty()) continue;
    if (logEach) logging::Infof("Insert Inspactor {} ", rec.ToString());
    base::Status st = (*merge)->Add(rec);
    if (!st.ok()) return base::Err(st.error());
    ++count;
  }
  base::Status st = (*merge)->Commit();
  if (!st.ok()) return base::Err(st.error());
  logging::Infof(fmt::runtime(doneMsg), count);
  return count;
}

}  // namespace

base::Result<int64_t> InsertInspactor(const std::vector<store::Inspactor>& list) {
  return InsertList(list, true, "插入{} 条执法人员数据");
}

base::Result<int64_t> InsertMerchant(const std::vector<store::Merchant>& list) {
  return InsertList(list, false, "插入{} 条被检市场主体数据");
}

}  // namespace import
