#include "import/merge.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "import/live_ids.h"
#include "log/log.h"
#include "store/db.h"

namespace import {
namespace {

template <class T>
struct Table;

template <>
struct Table<store::Inspactor> {
  static constexpr const char* kName = "inspactors";
  static constexpr const char* kInsert =
      "INSERT INTO inspactors (created_at, updated_at, deleted_at, seq, number, dept, name, gender,"
      " staff_type, \"rank\", phone, catagory, catagory1, enforcement_type, validity, is_leader, assign_count)"
      " VALUES (?1, ?1, NULL, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
  static void Bind(SQLite::Statement& st, const store::Inspactor& r) {
    const std::string* texts[] = {&r.Seq,   &r.Number,   &r.Dept,     &r.Name,     &r.Gender,
                                  &r.StaffType, &r.Rank, &r.Phone,    &r.Catagory, &r.Catagory1,
                                  &r.EnforcementType, &r.Validity};
    int i = 2;
    for (const std::string* t : texts) st.bindNoCopy(i++, *t);
    st.bind(14, r.IsLeader ? 1 : 0);
    st.bind(15, static_cast<int64_t>(r.AssignCount));
  }
};

template <>
struct Table<store::Merchant> {
  static constexpr const char* kName = "merchants";
  static constexpr const char* kInsert =
      "INSERT INTO merchants (created_at, updated_at, deleted_at, seq, area, number, name, legal_person,"
      " address, phone, assign_count) VALUES (?1, ?1, NULL, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
  static void Bind(SQLite::Statement& st, const store::Merchant& r) {
    const std::string* texts[] = {&r.Seq, &r.Area, &r.Number, &r.Name, &r.LegalPerson, &r.Address, &r.Phone};
    int i = 2;
    for (const std::string* t : texts) st.bindNoCopy(i++, *t);
    st.bind(9, static_cast<int64_t>(r.AssignCount));
  }
};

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
  std::unique_ptr<SQLite::Statement> insert;
  std::unique_ptr<SQLite::Statement> softDelete;
  LiveIds live;  // key hash -> id of a live row
  std::string now;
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
    SQLite::Statement q(db, "SELECT id, name, number FROM " + table + " WHERE deleted_at IS NULL");
    while (q.executeStep()) {
      if (q.getColumn(1).isNull() || q.getColumn(2).isNull()) continue;  // "name=?" never matches NULL
      const char* name = q.getColumn(1).getText();
      const char* number = q.getColumn(2).getText();
      s.live.Insert(KeyHash(name, number), q.getColumn(0).getInt64());
    }
    s.insert = std::make_unique<SQLite::Statement>(db, Table<T>::kInsert);
    s.softDelete = std::make_unique<SQLite::Statement>(
        db, "UPDATE " + table + " SET deleted_at=?1 WHERE id=?2 AND deleted_at IS NULL AND name=?3 AND number=?4");
    s.now = store::DateTime::Now().ToDbText();
  } catch (const std::exception& e) {
    return base::Err(std::string("cannot begin the merge: ") + e.what());
  }
  return m;
}

template <class T>
base::Status Merge<T>::Add(const T& rec) {
  State& s = *s_;
  try {
    const uint64_t h = KeyHash(rec.Name, rec.Number);
    // The live rows of the key are soft-deleted; the new row takes the slot
    // of the first of them.
    size_t reuse = SIZE_MAX;
    for (size_t i = s.live.Home(h); !s.live.Free(i);) {
      LiveIds::Slot& slot = s.live.at(i);
      if (slot.hash != h || i == reuse) {
        i = s.live.Next(i);
        continue;
      }
      SQLite::Statement& del = *s.softDelete;
      del.reset();
      del.bindNoCopy(1, s.now);
      del.bind(2, slot.id);
      del.bindNoCopy(3, rec.Name);
      del.bindNoCopy(4, rec.Number);
      if (del.exec() == 0) {
        // An equal hash but another key: keep it.
        i = s.live.Next(i);
      } else if (reuse == SIZE_MAX) {
        reuse = i;
        i = s.live.Next(i);
      } else {
        s.live.EraseAt(i);  // slot i now holds a later entry of the run, or is free
      }
    }
    SQLite::Statement& ins = *s.insert;
    ins.reset();
    ins.bindNoCopy(1, s.now);
    Table<T>::Bind(ins, rec);
    ins.exec();
    const int64_t id = s.db->getLastInsertRowid();
    if (reuse != SIZE_MAX) {
      s.live.at(reuse).id = id;
    } else {
      s.live.Insert(h, id);
    }
  } catch (const std::exception& e) {
    return base::Err(std::string("cannot store the record: ") + e.what());
  }
  return base::Status::Ok();
}

template <class T>
base::Status Merge<T>::Commit() {
  try {
    s_->insert.reset();
    s_->softDelete.reset();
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
