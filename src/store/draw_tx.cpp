/*
 * Carries one draw from BEGIN to COMMIT on a single handle. The pools are read before anything is
 * changed; InsertHis has to come before SaveGroup, which needs the history record's ID;
 * LastRecordHash supplies the link for the body that SaveRecord then stores. A failing step
 * returns its error but leaves the transaction open with the earlier changes in it, so the caller
 * must drop the object instead of committing. Dropping it uncommitted undoes everything.
 */
#include "store/draw_tx.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "store/internal/db.h"
#include "store/internal/draw_internal.h"
#include "store/internal/repo.h"

namespace store {
namespace {

template <class R>
base::Result<std::unordered_map<uint64_t, R>> LoadByIds(SQLite::Database& db,
                                                        const std::vector<uint64_t>& ids) {
  // Ids without a row are simply absent from the map and are no error, unlike in RaiseByIds. The
  // ids go out in chunks: if kIdChunk were 500, 1200 ids would take three queries, of 500, 500 and
  // 200.
  std::unordered_map<uint64_t, R> out;
  out.reserve(ids.size());
  for (size_t at = 0; at < ids.size(); at += kIdChunk) {
    const size_t end = std::min(ids.size(), at + kIdChunk);
    auto rows = Find<R>(db, IdIn(std::vector<uint64_t>(ids.begin() + at, ids.begin() + end)));
    if (!rows.ok()) return rows.failure();
    for (auto& r : *rows) out.emplace(r.ID, std::move(r));
  }
  return out;
}

// Raises each member's draw count and reads the row back from the same
// statement, so that each row is found once: a statement per chunk of
// ascending ids, so that neighbours are changed together.
template <class R>
base::Result<std::unordered_map<uint64_t, R>> RaiseByIds(SQLite::Database& db,
                                                         const std::vector<uint64_t>& ids,
                                                         const base::DateTime& now, const char* what) {
  // A sorted copy, so the caller's order is kept.
  std::vector<uint64_t> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  std::unordered_map<uint64_t, R> out;
  out.reserve(sorted.size());
  const std::string nowText = now.ToDbText();
  try {
    std::unique_ptr<SQLite::Statement> st;
    size_t prepared = 0;  // the number of ids `st` takes
    for (size_t at = 0; at < sorted.size(); at += kIdChunk) {
      const size_t n = std::min(sorted.size() - at, kIdChunk);
      // The SQL depends only on the number of ids, so it is prepared again just when that changes.
      // If kIdChunk were 500, 1200 ids would need two preparations, one for 500 and one for 200.
      if (n != prepared) {
        std::string sql = std::string("UPDATE \"") + Table<R>::kName +
                          "\" SET assign_count = coalesce(assign_count, 0) + 1, updated_at = ? "
                          "WHERE deleted_at IS NULL AND id IN (";
        for (size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
        sql += ") RETURNING " + SelectList<R>();
        st = std::make_unique<SQLite::Statement>(db, sql);
        prepared = n;
      }
      st->reset();
      st->bind(1, nowText);
      // Parameter 1 is the time, so the ids start at 2.
      for (size_t i = 0; i < n; ++i) st->bind(static_cast<int>(i + 2), static_cast<int64_t>(sorted[at + i]));
      // SQLite makes all the changes in the first step and then hands out the RETURNING rows,
      // which therefore carry the raised count.
      while (st->executeStep()) {
        R r = ReadRow<R>(*st);
        const uint64_t id = r.ID;
        out.emplace(id, std::move(r));
      }
    }
    if (st) st->reset();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
  // Fewer rows than ids means that a member is gone, or that an id was given twice. For 7, 7, 9
  // the map holds two rows, the loop finds none missing and the call succeeds. On error the rows
  // already raised stay raised until the rollback.
  if (out.size() != sorted.size()) {
    for (const uint64_t id : sorted) {
      if (!out.count(id))
        return base::Err(std::string(what) + " " + std::to_string(id) + " is no longer in the register");
    }
  }
  return out;
}

// Runs a prepared statement with (text, id); throws unless exactly one live row changed.
void RunOnRow(SQLite::Statement& st, const std::string& now, uint64_t id, const char* what) {
  // Reset first, because SaveGroup runs the same statement again for each group.
  st.reset();
  st.bind(1, now);
  st.bind(2, static_cast<int64_t>(id));
  if (st.exec() != 1)
    throw std::runtime_error(std::string(what) + " " + std::to_string(id) + " is no longer in the register");
}

void Link(SQLite::Statement& st, uint64_t groupId, uint64_t memberId) {
  st.reset();
  st.bind(1, static_cast<int64_t>(groupId));
  st.bind(2, static_cast<int64_t>(memberId));
  st.exec();
}

}  // namespace

// Members are destroyed in reverse order, and that order matters: the writer's statements are
// finalised first, then the open transaction rolls back, then the gate is released, and the handle
// closes last. Keep new members in line with this.
struct DrawTx::Impl {
  std::unique_ptr<SQLite::Database> db;
  WriteGate gate;  // taken before BEGIN, given back after the transaction ends
  std::optional<SQLite::Transaction> tx;

  // The group writer's statements, prepared on first use.
  struct Writer {
    explicit Writer(SQLite::Database& db)
        : touchHis(db, "UPDATE inspact_his SET updated_at = ? WHERE deleted_at IS NULL AND id = ?"),
          linkInspector(
              db, "INSERT OR IGNORE INTO \"Group_Inspactor\" (inspact_group_id, inspactor_id) VALUES (?, ?)"),
          linkMerchant(
              db, "INSERT OR IGNORE INTO \"Group_Merchant\" (inspact_group_id, merchant_id) VALUES (?, ?)") {}
    SQLite::Statement touchHis, linkInspector, linkMerchant;
  };
  std::unique_ptr<Writer> writer;
};

DrawTx::DrawTx(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DrawTx::~DrawTx() {
  // A transaction still open rolls back here; SQLiteCpp does not throw from it.
  impl_.reset();
}

base::Result<std::unique_ptr<DrawTx>> DrawTx::Begin() {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  // Constructing Impl takes the gate, so this is where Begin waits for other writers.
  auto impl = std::make_unique<Impl>();
  impl->db = std::move(*db);
  try {
    // Room for every page a large draw changes, so that none is written to
    // the file before the commit.
    impl->db->exec("PRAGMA cache_size = -8192");
    // IMMEDIATE takes SQLite's write lock now. A deferred transaction would take it at the first
    // write, after the pools were read, when another process might already have changed them.
    impl->tx.emplace(*impl->db, SQLite::TransactionBehavior::IMMEDIATE);
  } catch (const std::exception& e) {
    return SqlError(e);
  }
  return std::unique_ptr<DrawTx>(new DrawTx(std::move(impl)));
}

base::Status DrawTx::ReadPools(const PoolQuery& q, DrawPools& out) {
  // The leaders and inspectors are read on a read handle of their own while
  // the entities are read here: this transaction has changed nothing yet and
  // keeps every other writer out, so both see the same state of the file.
  base::Status persons = base::Status::Ok();
  // Runs beside the entity read, and both fill `out`, so neither side may touch a field that the
  // other fills. Its outcome goes into `persons`, which must not be read before the join.
  const auto readPersons = [&] {
    auto reader = BorrowReadDb();
    if (!reader.ok()) {
      persons = reader.failure();
      return;
    }
    ReadSnapshot snap(**reader);
    persons = snap.status().ok() ? ReadPersonPoolsOn(**reader, q, out) : snap.status();
  };
  std::thread side;
  try {
    side = std::thread(readPersons);
  } catch (const std::system_error&) {
    readPersons();  // no thread to be had: one after the other
  }
  const base::Status entities = ReadEntityPoolsOn(*impl_->db, q, out);
  // The thread refers to locals of this function, so it has to end before any return. When both
  // reads fail, the persons' error is the one reported; after a failure `out` may be partly
  // filled.
  if (side.joinable()) side.join();
  return persons.ok() ? entities : persons;
}

base::Result<std::unordered_map<uint64_t, Inspector>> DrawTx::LoadInspectors(
    const std::vector<uint64_t>& ids) {
  return LoadByIds<Inspector>(*impl_->db, ids);
}

base::Result<std::unordered_map<uint64_t, Merchant>> DrawTx::LoadMerchants(const std::vector<uint64_t>& ids) {
  return LoadByIds<Merchant>(*impl_->db, ids);
}

base::Result<std::unordered_map<uint64_t, Inspector>> DrawTx::RaiseInspectors(
    const std::vector<uint64_t>& ids, const base::DateTime& now) {
  return RaiseByIds<Inspector>(*impl_->db, ids, now, "inspector");
}

base::Result<std::unordered_map<uint64_t, Merchant>> DrawTx::RaiseMerchants(const std::vector<uint64_t>& ids,
                                                                            const base::DateTime& now) {
  return RaiseByIds<Merchant>(*impl_->db, ids, now, "market entity");
}

base::Status DrawTx::InsertHis(DrawRecord& his) { return InsertInTx(*impl_->db, his); }

// `g.His.ID` must already be set by InsertHis. An error can leave the group with only some of its
// join rows, which is why the transaction must then be dropped.
base::Status DrawTx::SaveGroup(DrawGroup& g) {
  try {
    // Built for the first group and kept, so later groups reuse the prepared statements.
    if (!impl_->writer) impl_->writer = std::make_unique<Impl::Writer>(*impl_->db);
    auto& w = *impl_->writer;
    const base::DateTime now = base::DateTime::Now();
    const std::string nowText = now.ToDbText();

    // Also serves as a check: it throws before the group is inserted when the history row is not
    // live.
    RunOnRow(w.touchHis, nowText, g.His.ID, "draw");
    g.His.UpdatedAt = now;
    g.HisID = g.His.ID;

    g.LeaderID = g.Leader.ID;
    // Cleared so that an id left from an earlier save does not go into the insert.
    g.ID = 0;
    g.CreatedAt = g.UpdatedAt = now;
    if (auto st = InsertInTx(*impl_->db, g); !st.ok()) return st;

    // Has to follow the insert, which gives `g.ID`. The order of insertion is what ReadEvidenceOn
    // later reads back by rowid.
    for (const auto& ins : g.Inspectors.value()) Link(w.linkInspector, g.ID, ins.ID);
    for (const auto& mc : g.Merchants.value()) Link(w.linkMerchant, g.ID, mc.ID);
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

base::Status DrawTx::FinishHis(DrawRecord& his) {
  try {
    const base::DateTime now = base::DateTime::Now();
    SQLite::Statement up(*impl_->db,
                         "UPDATE inspact_his SET doc_name = ?, doc_path = ?, status = 1, updated_at = ? "
                         "WHERE deleted_at IS NULL AND id = ?");
    up.bind(1, his.DocName);
    up.bind(2, his.DocPath);
    up.bind(3, now.ToDbText());
    up.bind(4, static_cast<int64_t>(his.ID));
    // `his` is changed only after the row was, so a failure leaves the caller's copy as it came
    // in.
    if (up.exec() != 1) return base::Err("the draw's record could not be updated");
    his.Status = 1;
    his.UpdatedAt = now;
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

base::Result<std::string> DrawTx::LastRecordHash() {
  try {
    // Reads the records themselves, not the chain head row. As this transaction keeps other
    // writers out, the answer stays the newest until SaveRecord is called.
    SQLite::Statement st(*impl_->db, "SELECT hash FROM draw_records ORDER BY seq DESC LIMIT 1");
    if (!st.executeStep()) return std::string();
    return st.getColumn(0).getString();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// The body and hash are stored as given; nothing here computes or compares them.
base::Result<int64_t> DrawTx::SaveRecord(const NewDrawRecord& r) {
  try {
    const std::string now = base::DateTime::Now().ToDbText();
    SQLite::Statement rec(
        *impl_->db, "INSERT INTO draw_records (his_id, kind, body, hash, created_at) VALUES (?, ?, ?, ?, ?)");
    rec.bind(1, static_cast<int64_t>(r.hisId));
    rec.bind(2, r.kind);
    rec.bind(3, r.body);
    rec.bind(4, r.hash);
    rec.bind(5, now);
    rec.exec();
    // Must be read at once: the chain head and the pools are inserts too and would replace the
    // last rowid.
    const int64_t seq = impl_->db->getLastInsertRowid();
    SetChainHead(*impl_->db, seq, r.hash, now);
    SQLite::Statement pool(
        *impl_->db, "INSERT INTO draw_pools (record_seq, kind, count, sha256, ids) VALUES (?, ?, ?, ?, ?)");
    for (const auto& p : r.pools) {
      pool.reset();
      pool.bind(1, seq);
      pool.bind(2, p.kind);
      pool.bind(3, p.count);
      pool.bind(4, p.sha256);
      // SQLite keeps the pointer and not a copy, so `p.packed` must stay unchanged until exec() is
      // done; `r` outlives the statement.
      pool.bindNoCopy(5, static_cast<const void*>(p.packed.data()), static_cast<int>(p.packed.size()));
      pool.exec();
    }
    return seq;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

base::Result<DrawEvidence> DrawTx::ReadEvidence(uint64_t hisId) {
  // Runs on the transaction's own handle, so it also sees what this transaction has changed but
  // not committed.
  return ReadEvidenceOn(*impl_->db, hisId, "");
}

// Leaders and ordinary inspectors share one table, so `person` picks the register for both, while
// the leader's place is a column of the group row and not a join row.
base::Status DrawTx::ReplaceMember(uint64_t groupId, MemberKind kind, uint64_t oldId, uint64_t newId) {
  try {
    auto& db = *impl_->db;
    const std::string now = base::DateTime::Now().ToDbText();
    const bool person = kind != MemberKind::kMerchant;
    const std::string table = person ? "inspactors" : "merchants";
    // No test for a live row or for the number of rows changed: the old member may have left the
    // register since the draw. A count of 3 becomes 2; 0 or NULL becomes 0.
    SQLite::Statement lower(db,
                            "UPDATE " + table +
                                " SET assign_count = max(coalesce(assign_count, 0) - 1, 0), updated_at = ? "
                                "WHERE id = ?");
    lower.bind(1, now);
    lower.bind(2, static_cast<int64_t>(oldId));
    lower.exec();
    SQLite::Statement raise(db, "UPDATE " + table +
                                    " SET assign_count = coalesce(assign_count, 0) + 1, updated_at = ? "
                                    "WHERE deleted_at IS NULL AND id = ?");
    // The new member must be live, else this throws. A NULL count becomes 1.
    RunOnRow(raise, now, newId, person ? "inspector" : "market entity");
    std::string sql;
    if (kind == MemberKind::kLeader) {
      sql = "UPDATE inspact_groups SET leader_id = ?, updated_at = ? WHERE id = ? AND leader_id = ?";
    } else {
      const std::string join = person ? "\"Group_Inspactor\"" : "\"Group_Merchant\"";
      const std::string col = person ? "inspactor_id" : "merchant_id";
      // This table gets no update time. The test on ?2, true for any text, only uses up that
      // parameter, so the four binds below fit both statements.
      sql = "UPDATE " + join + " SET " + col + " = ? WHERE ?2 IS NOT NULL AND inspact_group_id = ?3 AND " +
            col + " = ?4";
    }
    SQLite::Statement up(db, sql);
    up.bind(1, static_cast<int64_t>(newId));
    up.bind(2, now);
    up.bind(3, static_cast<int64_t>(groupId));
    up.bind(4, static_cast<int64_t>(oldId));
    // Fails when `oldId` is not in that place of the group. Both counts have been changed by then,
    // so the caller must not commit after this error.
    if (up.exec() != 1) return base::Err("the recused member is no longer in the group");
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// After a failure the transaction is still open and rolls back with the object. The write gate
// stays held until the object is destroyed, even after a successful commit, so do not keep it
// around.
base::Status DrawTx::Commit() {
  try {
    impl_->tx->commit();
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

}  // namespace store
