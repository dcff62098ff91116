#include "store/import_merge.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "store/internal/db.h"
#include "store/internal/key_scan.h"
#include "store/internal/key_table.h"
#include "store/internal/search_index.h"
#include "store/internal/table.h"

namespace store {
namespace {

// The record fields of a register's table (the base fields excepted), in
// table order: the values each inserted row takes from its record.
template <class T>
const std::vector<const Field<T>*>& RecordFields() {
  static const std::vector<const Field<T>*> fields = [] {
    std::vector<const Field<T>*> out;
    for (const auto& f : Table<T>::Fields()) {
      const std::string_view col = f.column;
      if (col != "id" && col != "created_at" && col != "updated_at" && col != "deleted_at") out.push_back(&f);
    }
    return out;
  }();
  return fields;
}

// Binds the record fields of `r` to parameters first, first + 1, ...; texts
// are bound without a copy (`r` must outlive the statement's run).
template <class T>
void BindRecord(SQLite::Statement& st, const T& r, int first) {
  int i = first;
  for (const Field<T>* f : RecordFields<T>()) {
    std::visit(
        [&](auto m) {
          using V = std::decay_t<decltype(r.*m)>;
          const V& v = r.*m;
          if constexpr (std::is_same_v<V, std::string>)
            st.bindNoCopy(i, v);
          else if constexpr (std::is_same_v<V, bool>)
            st.bind(i, v ? 1 : 0);
          else if constexpr (std::is_same_v<V, base::DateTime>)
            st.bind(i, v.ToDbText());
          else if constexpr (std::is_same_v<V, std::optional<base::DateTime>>) {
            if (v)
              st.bind(i, v->ToDbText());
            else
              st.bind(i);
          } else
            st.bind(i, static_cast<int64_t>(v));
        },
        f->member);
    ++i;
  }
}

// Records stored by one INSERT at a time: one statement per row costs as much
// again in statement overhead and in the autoincrement bookkeeping, which
// SQLite does once per statement.
constexpr size_t kRowsPerInsert = 64;

// "INSERT OR FAIL INTO t (...) VALUES (...), ..." for `rows` rows, every
// column but the id: created_at and updated_at take ?1 (the time stamp),
// deleted_at NULL, the record fields ?2 and on. (OR FAIL: a failed statement
// needs no rollback of its own, as a failed merge is never committed.)
template <class T>
std::string InsertSql(size_t rows) {
  std::string cols, row;
  int p = 2;
  for (const auto& f : Table<T>::Fields()) {
    const std::string_view col = f.column;
    if (col == "id") continue;
    if (!cols.empty()) {
      cols += ", ";
      row += ", ";
    }
    cols += '"';
    cols += col;
    cols += '"';
    if (col == "created_at" || col == "updated_at")
      row += "?1";
    else if (col == "deleted_at")
      row += "NULL";
    else
      row += "?%";  // numbered below, row by row
  }
  std::string sql = std::string("INSERT OR FAIL INTO \"") + Table<T>::kName + "\" (" + cols + ") VALUES ";
  for (size_t r = 0; r < rows; ++r) {
    sql += r == 0 ? "(" : ", (";
    for (char c : row) {
      if (c == '%')
        sql += std::to_string(p++);
      else
        sql += c;
    }
    sql += ')';
  }
  return sql;
}

// "UPDATE ... SET deleted_at=?1" for `rows` live rows, each given by its id,
// name and number (?2, ?3, ?4 for the first): a row changes only when all
// three match, so a row whose key merely shares the hash stays live. The rows
// are found by id ("+deleted_at" keeps the planner off the deleted_at index,
// which would cost one more index search per row).
std::string SoftDeleteSql(const std::string& table, size_t rows) {
  std::string ids, keys;
  for (size_t r = 0; r < rows; ++r) {
    const std::string id = "?" + std::to_string(2 + 3 * r);
    ids += (r == 0 ? "" : ", ") + id;
    keys += (r == 0 ? "(" : ", (") + id + ", ?" + std::to_string(3 + 3 * r) + ", ?" +
            std::to_string(4 + 3 * r) + ")";
  }
  return "UPDATE OR FAIL " + table + " SET deleted_at=?1 WHERE +deleted_at IS NULL AND id IN (" + ids +
         ") AND (id, name, number) IN (VALUES " + keys + ")";
}

}  // namespace

template <class T>
struct ImportMerge<T>::State {
  std::unique_ptr<SQLite::Database> handle;  // first: closed after everything else
  std::unique_ptr<WriteGate> gate;           // before tx: released after it ends
  std::unique_ptr<SQLite::Transaction> tx;
  std::unique_ptr<SQLite::Statement> insertOne;
  std::unique_ptr<SQLite::Statement> insertMany;      // kRowsPerInsert rows
  std::unique_ptr<SQLite::Statement> softDelete;      // one row
  std::unique_ptr<SQLite::Statement> softDeleteMany;  // kRowsPerInsert rows
  std::unique_ptr<SQLite::Statement> isLive;
  // Key hash -> id of every live row: those from before the merge and those
  // it stored. The old rows' keys are read on another thread while the first
  // records are stored (scan set); meanwhile the rows stored go to `fresh`
  // and the records keep their keys in `deferred`.
  KeyTable live;
  std::unique_ptr<KeyScan> scan;  // after tx: ends before the transaction does
  KeyTable fresh;
  struct Key {
    uint64_t hash;
    std::string name, number;
    size_t ordinal;  // of the record, counted from 0 by Add
  };
  std::vector<Key> deferred;
  // Live rows to be soft-deleted: their table, slot, the key they must have,
  // and the record that replaces them.
  struct Doomed {
    KeyTable* from;
    KeyTable::Slot row;
    const std::string* name;
    const std::string* number;
    size_t ordinal;
  };
  std::vector<Doomed> doomed;
  // Records added but not yet inserted, with their key hashes; none of them
  // shares its key hash with another.
  std::vector<T> pending;
  std::vector<uint64_t> pendingHash;
  size_t pendingCount = 0;
  bool failed = false;   // a statement failed: the merge can no longer commit
  size_t keysAfter = 0;  // see Begin
  size_t added = 0;      // records added so far
  // By record: it has replaced a live row; and how many have.
  std::vector<bool> replacing;
  int64_t replaced = 0;
  bool keepLeaders = false;
  bool keepRiskClasses = false;
  std::string now;
  // The search index is brought in step at the commit (the merge's handle
  // writes with the triggers off): the rows from before the merge that it
  // soft-deleted leave it, the rows from `firstNewId` on that are live enter.
  int64_t firstNewId = 1;
  std::vector<int64_t> unindexed;

  void Unindex(int64_t id) {
    if (id < firstNewId) unindexed.push_back(id);
  }

  void Replacing(size_t ordinal) {
    if (replacing[ordinal]) return;
    replacing[ordinal] = true;
    ++replaced;
  }

  // Adds the rows of `from` under `hash` to the doomed rows, to be deleted
  // when their key is (name, number).
  void Doom(KeyTable& from, uint64_t hash, const std::string& name, const std::string& number,
            size_t ordinal) {
    for (size_t i = from.Home(hash); !from.Free(i); i = from.Next(i)) {
      if (from.at(i).hash == hash) doomed.push_back({&from, from.at(i), &name, &number, ordinal});
    }
  }

  // Soft-deletes the doomed rows and forgets them. Throws as SQLiteCpp.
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
        del.bindNoCopy(p + 1, *x.name);
        del.bindNoCopy(p + 2, *x.number);
      }
      const bool all = del.exec() == static_cast<int>(kRowsPerInsert);
      for (size_t j = 0; j < kRowsPerInsert; ++j) {
        const Doomed& x = doomed[d + j];
        // Rare: some row shared only the hash of its key and is still live.
        if (!all && StillLive(x.row.id)) continue;
        x.from->Erase(x.row.hash, x.row.id);
        Replacing(x.ordinal);
        Unindex(x.row.id);
      }
    }
    for (; d < doomed.size(); ++d) {
      const Doomed& x = doomed[d];
      SQLite::Statement& del = *softDelete;
      del.reset();
      del.bindNoCopy(1, now);
      del.bind(2, x.row.id);
      del.bindNoCopy(3, *x.name);
      del.bindNoCopy(4, *x.number);
      if (del.exec() > 0) {
        x.from->Erase(x.row.hash, x.row.id);
        Replacing(x.ordinal);
        Unindex(x.row.id);
      }  // else an equal hash but another key
    }
    doomed.clear();
  }

  bool StillLive(int64_t id) {
    SQLite::Statement& q = *isLive;
    q.reset();
    q.bind(1, id);
    return q.executeStep();
  }

  // Waits for the keys of the old rows, then soft-deletes the old rows that
  // the records stored meanwhile replace. The read's error when the keys
  // could not be read; throws as SQLiteCpp.
  base::Status TakeOldKeys() {
    auto keys = scan->Take();
    scan.reset();
    if (!keys.ok()) return keys.failure();
    live = std::move(*keys);
    // Each key once, with its first record (a later one replaced an earlier
    // one of the merge already); the rows in id order, the order of the file.
    std::sort(deferred.begin(), deferred.end(), [](const Key& a, const Key& b) {
      return std::tie(a.hash, a.name, a.number, a.ordinal) < std::tie(b.hash, b.name, b.number, b.ordinal);
    });
    deferred.erase(std::unique(deferred.begin(), deferred.end(),
                               [](const Key& a, const Key& b) {
                                 return a.hash == b.hash && a.name == b.name && a.number == b.number;
                               }),
                   deferred.end());
    std::vector<Doomed> before;
    before.swap(doomed);
    for (const Key& k : deferred) Doom(live, k.hash, k.name, k.number, k.ordinal);
    std::sort(doomed.begin(), doomed.end(),
              [](const Doomed& a, const Doomed& b) { return a.row.id < b.row.id; });
    DeleteDoomed();
    deferred.clear();
    deferred.shrink_to_fit();
    // One table from here on (memory: a million keys take 32 MB a table).
    for (size_t i = 0; i < fresh.capacity(); ++i) {
      if (!fresh.Free(i)) live.Insert(fresh.at(i).hash, fresh.at(i).id);
    }
    fresh = KeyTable();
    doomed.swap(before);
    for (Doomed& x : doomed) {
      if (x.from == &fresh) x.from = &live;
    }
    return base::Status::Ok();
  }

  KeyTable& stored() { return scan ? fresh : live; }

  // Stores the pending records in place of their doomed rows and enters their
  // ids. Throws as SQLiteCpp.
  void Flush() {
    DeleteDoomed();
    if (pendingCount == kRowsPerInsert) {
      SQLite::Statement& ins = *insertMany;
      ins.reset();
      ins.bindNoCopy(1, now);
      const int params = static_cast<int>(RecordFields<T>().size());
      for (size_t r = 0; r < pendingCount; ++r) BindRecord(ins, pending[r], 2 + static_cast<int>(r) * params);
      ins.exec();
      // The rows of one INSERT take consecutive ids, the last one reported.
      const int64_t last = handle->getLastInsertRowid();
      for (size_t r = 0; r < pendingCount; ++r) {
        stored().Insert(pendingHash[r], last - static_cast<int64_t>(pendingCount - 1 - r));
      }
    } else {
      for (size_t r = 0; r < pendingCount; ++r) {
        SQLite::Statement& ins = *insertOne;
        ins.reset();
        ins.bindNoCopy(1, now);
        BindRecord(ins, pending[r], 2);
        ins.exec();
        stored().Insert(pendingHash[r], handle->getLastInsertRowid());
      }
    }
    pendingCount = 0;
  }

  // A mark that the workbook does not carry stays on when the import
  // replaces its row: an inspector's 暂停抽取 (no workbook column) and, for a
  // workbook without its column, 组长 or an entity's 信用风险等级. `marked`
  // selects the (name, number) of the rows this merge deleted that bore the
  // mark, and may select a third column, the mark's value; `mark` sets it on
  // the live row ?1 if it has key (?2, ?3) and was stored by this merge
  // (created at ?4), the value as ?5. Throws as SQLiteCpp. REQUIRES: every
  // record flushed and the old keys taken.
  void KeepMark(const char* marked, const char* mark) {
    SQLite::Statement q(*handle, marked);
    q.bindNoCopy(1, now);
    SQLite::Statement set(*handle, mark);
    const bool valued = q.getColumnCount() > 2;
    struct Kept {
      std::string name, number, value;
    };
    std::vector<Kept> keys;  // read whole before the table changes
    while (q.executeStep()) {
      keys.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                      valued ? q.getColumn(2).getString() : std::string()});
    }
    for (const Kept& k : keys) {
      const uint64_t hash = KeyHash(k.name, k.number);
      for (size_t i = live.Home(hash); !live.Free(i); i = live.Next(i)) {
        if (live.at(i).hash != hash) continue;
        set.reset();
        set.bind(1, live.at(i).id);
        set.bindNoCopy(2, k.name);
        set.bindNoCopy(3, k.number);
        set.bindNoCopy(4, now);
        if (valued) set.bindNoCopy(5, k.value);
        set.exec();
      }
    }
  }

  // An entity's class, for a workbook without the 风险 column.
  void KeepRiskClasses() {
    if (!keepRiskClasses) return;
    KeepMark(
        "SELECT name, number, risk_class FROM merchants WHERE deleted_at = ?1 AND risk_class IN "
        "('A','B','C','D')",
        "UPDATE merchants SET risk_class = ?5 WHERE id = ?1 AND name = ?2 AND number = ?3 AND created_at = "
        "?4 "
        "AND deleted_at IS NULL");
  }

  // The paused rows this merge deleted come from their small index; the
  // leaders from the index of deleted_at (all the rows the merge replaced).
  void KeepMarks() {
    KeepMark(
        "SELECT name, number FROM inspactors INDEXED BY idx_inspactors_paused WHERE paused AND deleted_at = "
        "?1",
        "UPDATE inspactors SET paused = 1 WHERE id = ?1 AND name = ?2 AND number = ?3 AND created_at = ?4 "
        "AND deleted_at IS NULL");
    if (keepLeaders) {
      KeepMark("SELECT name, number FROM inspactors WHERE is_leader AND deleted_at = ?1",
               "UPDATE inspactors SET is_leader = 1 WHERE id = ?1 AND name = ?2 AND number = ?3 AND "
               "created_at = ?4 AND deleted_at IS NULL");
    }
  }
};

template <class T>
ImportMerge<T>::~ImportMerge() = default;

template <class T>
base::Result<std::unique_ptr<ImportMerge<T>>> ImportMerge<T>::Begin(size_t keysAfter) {
  std::unique_ptr<ImportMerge> m(new ImportMerge());
  m->s_ = std::make_unique<State>();
  State& s = *m->s_;
  auto opened = OpenDb();
  if (!opened.ok()) return opened.failure();
  s.handle = std::move(*opened);
  SQLite::Database& db = *s.handle;
  s.keysAfter = keysAfter;
  try {
    // Room for the pages a merge of some 100k rows changes, so that none is
    // spilled to the file before the commit: a spill takes the exclusive lock
    // for the rest of the transaction, and readers wait for it up to the busy
    // timeout. Larger merges spill; the cache is bounded for memory's sake.
    db.exec("PRAGMA cache_size = " + std::to_string(kBulkCachePages));
    TurnOffIndexTriggers(db);
    s.gate = std::make_unique<WriteGate>();
    s.tx = std::make_unique<SQLite::Transaction>(db, SQLite::TransactionBehavior::IMMEDIATE);
    const std::string table = Table<T>::kName;
    // Under the write lock: every row inserted from here on is the merge's.
    s.firstNewId = db.execAndGet("SELECT coalesce(max(id), 0) + 1 FROM \"" + table + "\"").getInt64();
    // The old rows' keys are read beside the first records' storing: a
    // second handle reads the file as it was at BEGIN, which this handle's
    // write lock keeps so until the commit.
    auto scan = KeyScan::Start(db, table);
    if (!scan.ok()) return Prefixed("cannot begin the merge", scan.failure());
    s.scan = std::move(*scan);
    if (!s.scan) {
      base::Status read = ReadLiveKeys(db, table, s.live);
      if (!read.ok()) return Prefixed("cannot begin the merge", read.failure());
    }
    s.insertOne = std::make_unique<SQLite::Statement>(db, InsertSql<T>(1));
    s.insertMany = std::make_unique<SQLite::Statement>(db, InsertSql<T>(kRowsPerInsert));
    s.softDelete = std::make_unique<SQLite::Statement>(db, SoftDeleteSql(table, 1));
    s.softDeleteMany = std::make_unique<SQLite::Statement>(db, SoftDeleteSql(table, kRowsPerInsert));
    s.isLive = std::make_unique<SQLite::Statement>(
        db, "SELECT 1 FROM \"" + table + "\" WHERE id=?1 AND deleted_at IS NULL");
    s.pending.resize(kRowsPerInsert);
    s.pendingHash.resize(kRowsPerInsert);
    s.now = base::DateTime::Now().ToDbText();
  } catch (const std::exception& e) {
    return SqlError(e, "cannot begin the merge");
  }
  return m;
}

template <class T>
base::Status ImportMerge<T>::Add(const T& rec) {
  T copy = rec;
  return Add(std::move(copy));
}

template <class T>
base::Status ImportMerge<T>::Add(T&& rec) {
  State& s = *s_;
  if (s.failed) return base::Err("cannot store the record after an earlier failure");
  try {
    if (s.scan && (s.keysAfter == 0 ? s.scan->Ready() : s.added >= s.keysAfter)) {
      if (base::Status keys = s.TakeOldKeys(); !keys.ok()) {
        s.failed = true;
        return Prefixed("cannot store the record", keys.failure());
      }
    }
    const size_t ordinal = s.added++;
    s.replacing.push_back(false);
    const uint64_t h = KeyHash(rec.Name, rec.Number);
    // A pending record of the same key must be stored before this one can
    // replace it.
    for (size_t r = 0; r < s.pendingCount; ++r) {
      if (s.pendingHash[r] == h) {
        s.Flush();
        break;
      }
    }
    // The live rows of the key are soft-deleted when the record is stored;
    // the old ones later if their keys are still being read.
    T& slot = s.pending[s.pendingCount];
    if (s.scan) {
      s.Doom(s.fresh, h, slot.Name, slot.Number, ordinal);
      s.deferred.push_back({h, rec.Name, rec.Number, ordinal});
    } else {
      s.Doom(s.live, h, slot.Name, slot.Number, ordinal);
    }
    std::swap(slot, rec);
    s.pendingHash[s.pendingCount] = h;
    if (++s.pendingCount == kRowsPerInsert) s.Flush();
  } catch (const std::exception& e) {
    s.failed = true;
    return SqlError(e, "cannot store the record");
  }
  return base::Status::Ok();
}

template <class T>
base::Status ImportMerge<T>::Commit() {
  if (s_->failed) return base::Err("cannot commit the merge after a failed statement");
  try {
    if (s_->scan) {
      if (base::Status keys = s_->TakeOldKeys(); !keys.ok()) {
        s_->failed = true;
        return Prefixed("cannot commit the merge", keys.failure());
      }
    }
    s_->Flush();
    if constexpr (std::is_same_v<T, Inspector>) s_->KeepMarks();
    if constexpr (std::is_same_v<T, Merchant>) s_->KeepRiskClasses();
    IndexWrittenRows(*s_->handle, Table<T>::kName, s_->unindexed, s_->firstNewId);
    s_->insertOne.reset();
    s_->insertMany.reset();
    s_->softDelete.reset();
    s_->softDeleteMany.reset();
    s_->isLive.reset();
    s_->tx->commit();
  } catch (const std::exception& e) {
    s_->failed = true;
    return SqlError(e, "cannot commit the merge");
  }
  return base::Status::Ok();
}

template <class T>
void ImportMerge<T>::KeepLeaders() {
  s_->keepLeaders = true;
}

template <class T>
void ImportMerge<T>::KeepRiskClasses() {
  s_->keepRiskClasses = true;
}

template <class T>
int64_t ImportMerge<T>::Replaced() const {
  return s_->replaced;
}

template class ImportMerge<Inspector>;
template class ImportMerge<Merchant>;

}  // namespace store
