#include "store/import_merge.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "store/identity.h"
#include "store/internal/db.h"
#include "store/internal/ident_column.h"
#include "store/internal/search_index.h"
#include "store/internal/table.h"

namespace store {
namespace {

// How the merge treats each column of a register.
bool IsBaseColumn(std::string_view c) {
  return c == "id" || c == "created_at" || c == "updated_at" || c == "deleted_at";
}
// Never written by an import: the draw counter and 暂停抽取.
bool IsKeptColumn(std::string_view c) { return c == "assign_count" || c == "paused"; }
// Written only when the workbook has its column: 组长, 信用风险等级.
bool IsMarkColumn(std::string_view c) { return c == "is_leader" || c == "risk_class"; }
// Written, but not counted as a change: the row's place in the file.
bool IsUncountedColumn(std::string_view c) { return c == "seq"; }

// The fields an import writes into a record it updates, in table order.
template <class T>
const std::vector<const Field<T>*>& WrittenFields() {
  static const std::vector<const Field<T>*> fields = [] {
    std::vector<const Field<T>*> out;
    for (const auto& f : Table<T>::Fields()) {
      const std::string_view c = f.column;
      if (!IsBaseColumn(c) && !IsKeptColumn(c) && !IsMarkColumn(c)) out.push_back(&f);
    }
    return out;
  }();
  return fields;
}

// Every field a new record is inserted with (the base fields excepted).
template <class T>
const std::vector<const Field<T>*>& InsertedFields() {
  static const std::vector<const Field<T>*> fields = [] {
    std::vector<const Field<T>*> out;
    for (const auto& f : Table<T>::Fields()) {
      if (!IsBaseColumn(f.column)) out.push_back(&f);
    }
    return out;
  }();
  return fields;
}

template <class T>
const Field<T>& MarkField() {
  static const Field<T>* mark = [] {
    const Field<T>* out = nullptr;
    for (const auto& f : Table<T>::Fields()) {
      if (IsMarkColumn(f.column)) out = &f;
    }
    return out;
  }();
  return *mark;
}

uint64_t HashText(std::string_view s) { return std::hash<std::string_view>()(s); }

// The hash a field's value is compared by: texts by their bytes (an empty
// text as a NULL column), numbers and marks by their value.
template <class T>
uint64_t FieldHash(const T& r, const Field<T>& f) {
  return std::visit(
      [&](auto m) -> uint64_t {
        using V = std::decay_t<decltype(r.*m)>;
        if constexpr (std::is_same_v<V, std::string>)
          return HashText(r.*m);
        else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, int64_t> ||
                           std::is_same_v<V, uint64_t>)
          return static_cast<uint64_t>(r.*m);
        else
          return 0;
      },
      f.member);
}

template <class T>
bool IsText(const Field<T>& f) {
  return std::holds_alternative<std::string T::*>(f.member);
}

// The same hash of a column of a stored row.
template <class T>
uint64_t ColumnHash(sqlite3_stmt* row, int col, const Field<T>& f) {
  if (IsText(f)) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, col));
    return HashText(p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(row, col)))
                      : std::string_view());
  }
  return static_cast<uint64_t>(sqlite3_column_int64(row, col));
}

// The mark's value as text ("1"/"0" for 组长), to be written by BindMark.
template <class T>
std::string MarkText(const T& r, const Field<T>& f) {
  return std::visit(
      [&](auto m) -> std::string {
        using V = std::decay_t<decltype(r.*m)>;
        if constexpr (std::is_same_v<V, std::string>)
          return r.*m;
        else if constexpr (std::is_same_v<V, bool>)
          return (r.*m) ? "1" : "0";
        else
          return std::string();
      },
      f.member);
}

template <class T>
void BindMark(SQLite::Statement& st, int i, const std::string& text, const Field<T>& f) {
  if (IsText(f))
    st.bindNoCopy(i, text);
  else
    st.bind(i, text == "1" ? 1 : 0);
}

// Binds the fields `fields` of `r` to parameters first, first + 1, ...;
// texts without a copy (`r` must outlive the statement's run).
template <class T>
void BindFields(SQLite::Statement& st, const T& r, const std::vector<const Field<T>*>& fields, int first) {
  int i = first;
  for (const Field<T>* f : fields) {
    std::visit(
        [&](auto m) {
          using V = std::decay_t<decltype(r.*m)>;
          const V& v = r.*m;
          if constexpr (std::is_same_v<V, std::string>)
            st.bindNoCopy(i, v);
          else if constexpr (std::is_same_v<V, bool>)
            st.bind(i, v ? 1 : 0);
          else if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, uint64_t>)
            st.bind(i, static_cast<int64_t>(v));
          else
            st.bind(i);
        },
        f->member);
    ++i;
  }
}

// Records stored by one INSERT at a time: one statement per row costs as much
// again in statement overhead and in the autoincrement bookkeeping, which
// SQLite does once per statement.
constexpr size_t kRowsPerInsert = 64;

// "INSERT OR FAIL INTO t (...) VALUES (...), ..." for `rows` rows: created_at
// and updated_at take ?1 (the time stamp), deleted_at NULL, then the inserted
// fields and the identity, numbered on from ?2. (OR FAIL: a failed statement
// needs no rollback of its own, as a failed merge is never committed.)
template <class T>
std::string InsertSql(size_t rows) {
  std::string cols = "created_at, updated_at, deleted_at";
  for (const Field<T>* f : InsertedFields<T>()) cols += std::string(", \"") + f->column + "\"";
  cols += ", ident";
  const size_t perRow = InsertedFields<T>().size() + 1;
  std::string sql = std::string("INSERT OR FAIL INTO \"") + Table<T>::kName + "\" (" + cols + ") VALUES ";
  int p = 2;
  for (size_t r = 0; r < rows; ++r) {
    sql += r == 0 ? "(?1, ?1, NULL" : ", (?1, ?1, NULL";
    for (size_t k = 0; k < perRow; ++k) sql += ", ?" + std::to_string(p++);
    sql += ')';
  }
  return sql;
}

// "UPDATE t SET updated_at = ?1, <written fields> = v.column2..., ident = v.columnN FROM (VALUES (id,
// fields..., ident), ...) AS v WHERE t.id = v.column1" for `rows` rows, their values numbered from ?2: one
// statement for many rows (a monthly re-import changes the 序号 of most of them).
template <class T>
std::string UpdateSql(size_t rows) {
  const auto& fields = WrittenFields<T>();
  std::string sql = std::string("UPDATE OR FAIL \"") + Table<T>::kName + "\" SET updated_at = ?1";
  for (size_t k = 0; k < fields.size(); ++k)
    sql += std::string(", \"") + fields[k]->column + "\" = v.column" + std::to_string(k + 2);
  sql += ", ident = v.column" + std::to_string(fields.size() + 2) + " FROM (VALUES ";
  int p = 2;
  for (size_t r = 0; r < rows; ++r) {
    sql += r == 0 ? "(" : ", (";
    for (size_t k = 0; k < fields.size() + 2; ++k) sql += (k ? ", ?" : "?") + std::to_string(p++);
    sql += ')';
  }
  sql += std::string(") AS v WHERE \"") + Table<T>::kName + "\".id = v.column1";
  return sql;
}

// The most records of the register listed as missing from an upload.
constexpr size_t kMissingListed = 1000;

}  // namespace

template <class T>
struct ImportMerge<T>::State {
  std::unique_ptr<SQLite::Database> handle;  // first: closed after everything else
  std::unique_ptr<WriteGate> gate;           // before tx: released after it ends
  std::unique_ptr<SQLite::Transaction> tx;
  std::unique_ptr<SQLite::Statement> insertOne;
  std::unique_ptr<SQLite::Statement> insertMany;  // kRowsPerInsert rows
  std::string now;
  int64_t firstNewId = 1;  // rows from here on were inserted by the merge

  // The rows known: those live before the merge (0 .. loaded - 1), then the
  // ones it inserts. Of each its id (0 until inserted), whether the upload
  // named it, and the hashes of its written fields and its mark.
  size_t loaded = 0;
  std::vector<int64_t> ids;
  std::vector<uint8_t> named;
  std::vector<uint64_t> hashes;  // row * stride + field; the mark last
  size_t stride = 0;
  std::vector<const std::string*> identOf;  // keys of byIdent
  // Identity -> row: the newest live row of it (the highest id).
  std::unordered_map<std::string, uint32_t> byIdent;

  // Records waiting to be inserted, with their rows and identities.
  std::vector<T> pending;
  std::vector<std::string> pendingIdent;
  std::vector<uint32_t> pendingRow;
  size_t pendingCount = 0;

  // The updates, written at the commit (the search index must take the rows
  // out with their old texts first): row -> the record as the upload has it.
  std::unordered_map<uint32_t, T> updates;
  // The rows of the register whose mark the upload changes: row -> the mark.
  std::unordered_map<uint32_t, std::string> markText;

  bool failed = false;
  bool keepMarks = false;  // KeepLeaders / KeepRiskClasses
  MergeCounts counts;
  int64_t replaced = 0;
  int64_t missingTotal = 0;
  std::vector<MissingRecord> missing;

  uint64_t& Hash(size_t row, size_t field) { return hashes[row * stride + field]; }

  // Reads the live rows' ids, identities and hashes. Throws as SQLiteCpp.
  base::Status Load() {
    const auto& fields = WrittenFields<T>();
    stride = fields.size() + 1;
    std::string sql = "SELECT id, ident";
    for (const Field<T>* f : fields) sql += std::string(", \"") + f->column + "\"";
    sql += std::string(", \"") + MarkField<T>().column + "\"";
    sql += std::string(" FROM \"") + Table<T>::kName + "\" WHERE deleted_at IS NULL ORDER BY id";
    return EachRow(*handle, sql, [&](sqlite3_stmt* row) {
      const auto rowIndex = static_cast<uint32_t>(ids.size());
      ids.push_back(sqlite3_column_int64(row, 0));
      named.push_back(0);
      const auto* ident = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
      auto [it, fresh] = byIdent.try_emplace(ident ? ident : "", rowIndex);
      if (!fresh) it->second = rowIndex;  // in id order: the newest wins
      identOf.push_back(&it->first);
      for (size_t k = 0; k < fields.size(); ++k)
        hashes.push_back(ColumnHash(row, static_cast<int>(k) + 2, *fields[k]));
      hashes.push_back(ColumnHash(row, static_cast<int>(fields.size()) + 2, MarkField<T>()));
    });
  }

  // A new row for the record `p`, its hashes taken from it.
  uint32_t NewRow(const PreparedRecord<T>& p, const std::string& ident) {
    const auto row = static_cast<uint32_t>(ids.size());
    ids.push_back(0);
    named.push_back(1);
    hashes.insert(hashes.end(), p.hashes.begin(), p.hashes.begin() + static_cast<std::ptrdiff_t>(stride));
    auto [it, fresh] = byIdent.try_emplace(ident, row);
    if (!fresh) it->second = row;
    identOf.push_back(&it->first);
    return row;
  }

  // Inserts the pending records and notes their ids. Throws as SQLiteCpp.
  void Flush() {
    const size_t perRow = InsertedFields<T>().size() + 1;
    if (pendingCount == kRowsPerInsert) {
      SQLite::Statement& ins = *insertMany;
      ins.reset();
      ins.bindNoCopy(1, now);
      for (size_t r = 0; r < pendingCount; ++r) {
        const int first = 2 + static_cast<int>(r * perRow);
        BindFields(ins, pending[r], InsertedFields<T>(), first);
        ins.bindNoCopy(first + static_cast<int>(perRow) - 1, pendingIdent[r]);
      }
      ins.exec();
      // The rows of one INSERT take consecutive ids, the last one reported.
      const int64_t last = handle->getLastInsertRowid();
      for (size_t r = 0; r < pendingCount; ++r)
        ids[pendingRow[r]] = last - static_cast<int64_t>(pendingCount - 1 - r);
    } else {
      for (size_t r = 0; r < pendingCount; ++r) {
        SQLite::Statement& ins = *insertOne;
        ins.reset();
        ins.bindNoCopy(1, now);
        BindFields(ins, pending[r], InsertedFields<T>(), 2);
        ins.bindNoCopy(2 + static_cast<int>(perRow) - 1, pendingIdent[r]);
        ins.exec();
        ids[pendingRow[r]] = handle->getLastInsertRowid();
      }
    }
    pendingCount = 0;
  }

  void Add(PreparedRecord<T>& p) {
    T& rec = p.rec;
    std::string& ident = p.ident;
    auto hit = byIdent.find(ident);
    if (hit == byIdent.end()) {
      ++counts.added;
      const uint32_t row = NewRow(p, ident);
      std::swap(pending[pendingCount], rec);
      pendingIdent[pendingCount] = std::move(ident);
      pendingRow[pendingCount] = row;
      if (++pendingCount == kRowsPerInsert) Flush();
      return;
    }
    const uint32_t row = hit->second;
    if (named[row]) {
      ++counts.repeated;
    }
    named[row] = 1;
    ++replaced;
    if (ids[row] == 0) Flush();  // a pending record named again
    bool differs = false;
    const auto& fields = WrittenFields<T>();
    for (size_t k = 0; k < fields.size() && !differs; ++k) differs = p.hashes[k] != Hash(row, k);
    const uint64_t mark = p.hashes[fields.size()];
    if (row < loaded) {
      if (mark != Hash(row, fields.size()))
        markText[row] = MarkText(rec, MarkField<T>());
      else
        markText.erase(row);  // a later row of the upload decides
    } else if (mark != Hash(row, fields.size())) {
      // A row the merge inserted, named again with another mark: written
      // with the update below.
      differs = true;
    }
    if (differs) {
      updates[row] = std::move(rec);
    } else {
      updates.erase(row);  // a later row of the upload decides
    }
  }

  // What `rec` changes in stored row `row`: how many written fields (序号
  // not counted), and whether a text the search index holds is among them.
  struct Change {
    int64_t fields = 0;
    bool searched = false;
  };
  Change ChangeOf(uint32_t row, const T& rec) {
    Change c;
    const auto& fields = WrittenFields<T>();
    for (size_t k = 0; k < fields.size(); ++k) {
      if (FieldHash(rec, *fields[k]) == Hash(row, k)) continue;
      if (!IsUncountedColumn(fields[k]->column)) ++c.fields;
      c.searched = c.searched || IsSearchedColumn(Table<T>::kName, fields[k]->column);
    }
    return c;
  }

  // Writes the updates and the marks, keeps the search index in step, and
  // counts. Throws as SQLiteCpp.
  void WriteUpdates() {
    const char* table = Table<T>::kName;
    const bool withMark = !keepMarks;
    std::vector<int64_t> reindexed;  // rows of the register whose searched texts change
    for (uint32_t row = 0; row < loaded; ++row) {
      if (!named[row]) continue;
      const auto u = updates.find(row);
      const bool markChanged = withMark && markText.count(row) > 0;
      const Change change = u == updates.end() ? Change{} : ChangeOf(row, u->second);
      const int64_t n = change.fields + (markChanged ? 1 : 0);
      if (n > 0) {
        ++counts.updated;
        counts.fieldsChanged += n;
      } else {
        ++counts.unchanged;
      }
      if (change.searched) reindexed.push_back(ids[row]);
    }
    UnindexRows(*handle, table, reindexed);
    // In groups of kRowsPerInsert, the rest one by one.
    std::vector<uint32_t> rows;
    rows.reserve(updates.size());
    for (const auto& entry : updates) rows.push_back(entry.first);
    std::sort(rows.begin(), rows.end());
    const int perRow = static_cast<int>(WrittenFields<T>().size()) + 2;
    SQLite::Statement many(*handle, UpdateSql<T>(kRowsPerInsert));
    SQLite::Statement one(*handle, UpdateSql<T>(1));
    for (size_t i = 0; i < rows.size();) {
      const size_t n = rows.size() - i >= kRowsPerInsert ? kRowsPerInsert : 1;
      SQLite::Statement& st = n == kRowsPerInsert ? many : one;
      st.reset();
      st.bindNoCopy(1, now);
      for (size_t r = 0; r < n; ++r, ++i) {
        const uint32_t row = rows[i];
        const int first = 2 + static_cast<int>(r) * perRow;
        st.bind(first, ids[row]);
        BindFields(st, updates[row], WrittenFields<T>(), first + 1);
        st.bindNoCopy(first + perRow - 1, *identOf[row]);
      }
      st.exec();
    }
    const Field<T>& markField = MarkField<T>();
    SQLite::Statement setMark(*handle, std::string("UPDATE OR FAIL \"") + table +
                                           "\" SET updated_at = ?1, \"" + markField.column +
                                           "\" = ?2 WHERE id = ?3");
    auto writeMark = [&](uint32_t row, const std::string& text) {
      setMark.reset();
      setMark.bindNoCopy(1, now);
      BindMark(setMark, 2, text, markField);
      setMark.bind(3, ids[row]);
      setMark.exec();
    };
    if (withMark) {
      for (const auto& [row, text] : markText) writeMark(row, text);
    }
    // The rows the merge inserted and the upload named again: their mark too.
    for (const auto& [row, rec] : updates) {
      if (row >= loaded) writeMark(row, MarkText(rec, markField));
    }
    IndexRows(*handle, table, reindexed);
  }

  // The register's rows the upload did not name: not a duplicate of a row
  // it named (the merge of duplicates is the register page's).
  void FindMissing() {
    SQLite::Statement q(*handle,
                        std::string("SELECT name, number FROM \"") + Table<T>::kName + "\" WHERE id = ?");
    for (uint32_t row = 0; row < loaded; ++row) {
      if (named[row]) continue;
      auto it = byIdent.find(*identOf[row]);
      if (it != byIdent.end() && named[it->second]) continue;
      ++missingTotal;
      if (missing.size() >= kMissingListed) continue;
      q.reset();
      q.bind(1, ids[row]);
      MissingRecord m;
      m.id = static_cast<uint64_t>(ids[row]);
      if (q.executeStep()) {
        m.name = q.getColumn(0).getString();
        m.number = q.getColumn(1).getString();
      }
      missing.push_back(std::move(m));
    }
  }
};

template <class T>
void Prepare(PreparedRecord<T>& p) {
  static_assert(std::tuple_size_v<decltype(p.hashes)> >= 14, "room for every compared field and the mark");
  NormalizeTexts(p.rec);
  p.ident = IdentOf(p.rec);
  const auto& fields = WrittenFields<T>();
  for (size_t k = 0; k < fields.size(); ++k) p.hashes[k] = FieldHash(p.rec, *fields[k]);
  p.hashes[fields.size()] = FieldHash(p.rec, MarkField<T>());
}

template <class T>
ImportMerge<T>::~ImportMerge() = default;

template <class T>
base::Result<std::unique_ptr<ImportMerge<T>>> ImportMerge<T>::Begin() {
  std::unique_ptr<ImportMerge> m(new ImportMerge());
  m->s_ = std::make_unique<State>();
  State& s = *m->s_;
  auto opened = OpenDb();
  if (!opened.ok()) return opened.failure();
  s.handle = std::move(*opened);
  SQLite::Database& db = *s.handle;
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
    FillIdents(db);
    if (base::Status st = s.Load(); !st.ok()) return Prefixed("cannot begin the merge", st.failure());
    s.loaded = s.ids.size();
    // Room for a register of twice its size without growing as it is read.
    s.byIdent.reserve(2 * s.loaded + 4096);
    s.insertOne = std::make_unique<SQLite::Statement>(db, InsertSql<T>(1));
    s.insertMany = std::make_unique<SQLite::Statement>(db, InsertSql<T>(kRowsPerInsert));
    s.pending.resize(kRowsPerInsert);
    s.pendingIdent.resize(kRowsPerInsert);
    s.pendingRow.resize(kRowsPerInsert);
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
  PreparedRecord<T> p;
  std::swap(p.rec, rec);
  Prepare(p);
  return Add(std::move(p));
}

template <class T>
base::Status ImportMerge<T>::Add(PreparedRecord<T>&& p) {
  State& s = *s_;
  if (s.failed) return base::Err("cannot store the record after an earlier failure");
  try {
    s.Add(p);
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
    s_->Flush();
    s_->WriteUpdates();
    IndexWrittenRows(*s_->handle, Table<T>::kName, {}, s_->firstNewId);
    s_->FindMissing();
    s_->insertOne.reset();
    s_->insertMany.reset();
    s_->tx->commit();
  } catch (const std::exception& e) {
    s_->failed = true;
    return SqlError(e, "cannot commit the merge");
  }
  return base::Status::Ok();
}

template <class T>
void ImportMerge<T>::KeepLeaders() {
  s_->keepMarks = true;
}

template <class T>
void ImportMerge<T>::KeepRiskClasses() {
  s_->keepMarks = true;
}

template <class T>
MergeCounts ImportMerge<T>::Counts() const {
  return s_->counts;
}

template <class T>
int64_t ImportMerge<T>::Replaced() const {
  return s_->replaced;
}

template <class T>
std::vector<MissingRecord> ImportMerge<T>::Missing(size_t limit, int64_t* total) const {
  if (total != nullptr) *total = s_->missingTotal;
  std::vector<MissingRecord> out = s_->missing;
  if (out.size() > limit) out.resize(limit);
  return out;
}

template void Prepare(PreparedRecord<Inspector>&);
template void Prepare(PreparedRecord<Merchant>&);
template class ImportMerge<Inspector>;
template class ImportMerge<Merchant>;

}  // namespace store
