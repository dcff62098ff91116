/*
 * Reads back a draw's proof records and keeps the one-row chain head. ReadDrawEvidence borrows a
 * read handle, opens a snapshot and hands over to ReadEvidenceOn, which DrawTx also calls on its
 * own handle. The queries in there agree with one another only because they run inside one
 * snapshot or transaction, so a new caller has to bring one. SetChainHead belongs in the
 * transaction that inserts the record it names.
 */
#include "store/draw_record.h"

#include <algorithm>

#include "store/internal/db.h"
#include "store/internal/draw_internal.h"

namespace store {

namespace {

// Throws on SQL errors; both callers catch. A time that cannot be parsed becomes a default
// DateTime, so the seq and hash stay usable.
std::optional<ChainHead> HeadOn(SQLite::Database& db) {
  SQLite::Statement st(db, "SELECT seq, hash, created_at FROM draw_chain_head WHERE id = 1");
  if (!st.executeStep()) return std::nullopt;
  ChainHead h;
  h.seq = st.getColumn(0).getInt64();
  h.hash = st.getColumn(1).getString();
  h.time = base::DateTime::FromDbText(st.getColumn(2).getString()).value_or(base::DateTime{});
  return h;
}

}  // namespace

// Copies the record with the highest seq, and only while the head table is empty: an existing head
// is left alone, and with no records nothing is inserted. Throws on failure.
void FillChainHead(SQLite::Database& db) {
  db.exec(
      "INSERT INTO draw_chain_head (id, seq, hash, created_at) SELECT 1, seq, hash, created_at FROM "
      "draw_records WHERE NOT EXISTS (SELECT 1 FROM draw_chain_head) ORDER BY seq DESC LIMIT 1");
}

// The id is fixed at 1, so REPLACE overwrites the single row instead of adding one. Throws on
// failure, which lets the caller's catch stop the transaction.
void SetChainHead(SQLite::Database& db, int64_t seq, const std::string& hash, const std::string& timeText) {
  SQLite::Statement st(
      db, "INSERT OR REPLACE INTO draw_chain_head (id, seq, hash, created_at) VALUES (1, ?, ?, ?)");
  st.bind(1, seq);
  st.bind(2, hash);
  st.bind(3, timeText);
  st.exec();
}

// Example: records have seq 3, 5, 8 and 9, and the draw's first is 8. With `expect` empty, `from`
// is 8 and the chain read is 5, 8, 9. If `expect` is the hash of 5, `from` is 5 and the chain is
// 3, 5, 8, 9.
base::Result<DrawEvidence> ReadEvidenceOn(SQLite::Database& db, uint64_t hisId, const std::string& expect) {
  // Ids are bound as signed 64-bit numbers; a larger one would turn negative, so it is answered
  // like an unknown draw.
  if (hisId == 0 || hisId > static_cast<uint64_t>(INT64_MAX))
    return base::Err(kNoProof, base::ErrorKind::kNotFound);
  try {
    DrawEvidence out;
    const auto his = static_cast<int64_t>(hisId);
    SQLite::Statement first(db, "SELECT min(seq) FROM draw_records WHERE his_id = ?");
    first.bind(1, his);
    // min() gives one row even when nothing matches, so "no record" shows as NULL and not as a
    // missing row.
    first.executeStep();
    if (first.getColumn(0).isNull()) return base::Err(kNoProof, base::ErrorKind::kNotFound);
    const int64_t ownSeq = first.getColumn(0).getInt64();
    int64_t from = ownSeq;
    // This can only move the start back: an unknown hash, or one newer than the draw, leaves
    // `from` at the draw's own record.
    if (!expect.empty()) {
      SQLite::Statement kept(db, "SELECT min(seq) FROM draw_records WHERE hash = ?");
      kept.bind(1, expect);
      if (kept.executeStep() && !kept.getColumn(0).isNull())
        from = std::min(from, kept.getColumn(0).getInt64());
    }
    out.fromSeq = from;
    if (auto head = HeadOn(db)) {
      out.headKept = true;
      out.head = std::move(*head);
    }

    // From the record before `from`, whatever its number, to the newest.
    SQLite::Statement chain(
        db,
        "SELECT r.seq, r.his_id, r.kind, r.body, r.hash, EXISTS (SELECT 1 FROM inspact_his h "
        "WHERE h.id = r.his_id AND h.deleted_at IS NULL) FROM draw_records r WHERE r.seq >= coalesce("
        "(SELECT max(seq) FROM draw_records WHERE seq < ?1), ?1) ORDER BY r.seq");
    // ?1 stands in the query three times but is bound once. When `from` is the very first record,
    // the coalesce falls back to `from` itself and the chain has no anchor before it.
    chain.bind(1, from);
    while (chain.executeStep()) {
      RecordRow r;
      r.seq = chain.getColumn(0).getInt64();
      r.hisId = static_cast<uint64_t>(chain.getColumn(1).getInt64());
      r.kind = chain.getColumn(2).getString();
      r.body = chain.getColumn(3).getString();
      r.hash = chain.getColumn(4).getString();
      r.hisLive = chain.getColumn(5).getInt() != 0;
      out.chain.push_back(std::move(r));
    }

    SQLite::Statement pools(
        db, "SELECT kind, count, sha256, ids FROM draw_pools WHERE record_seq = ? ORDER BY kind");
    // Bound to the draw's own first record, even when `from` was moved back to an older one.
    pools.bind(1, ownSeq);
    while (pools.executeStep()) {
      PoolBlob p;
      p.kind = pools.getColumn(0).getString();
      p.count = pools.getColumn(1).getInt64();
      p.sha256 = pools.getColumn(2).getString();
      const auto blob = pools.getColumn(3);
      // The blob pointer is valid only until the statement's next step, so the bytes are copied
      // here.
      p.packed.assign(static_cast<const char*>(blob.getBlob()), static_cast<size_t>(blob.getBytes()));
      out.pools.push_back(std::move(p));
    }

    SQLite::Statement groups(
        db,
        "SELECT id, coalesce(leader_id, 0) FROM inspact_groups WHERE deleted_at IS NULL AND "
        "his_id = ? ORDER BY id");
    groups.bind(1, his);
    while (groups.executeStep()) {
      StoredGroup g;
      g.id = static_cast<uint64_t>(groups.getColumn(0).getInt64());
      g.leaderId = static_cast<uint64_t>(groups.getColumn(1).getInt64());
      out.groups.push_back(std::move(g));
    }
    // Rowid order is the order in which DrawTx::SaveGroup linked the members. Both statements are
    // prepared once and reused for each group, hence the reset before each bind.
    SQLite::Statement ins(
        db, "SELECT inspactor_id FROM \"Group_Inspactor\" WHERE inspact_group_id = ? ORDER BY rowid");
    SQLite::Statement mcs(
        db, "SELECT merchant_id FROM \"Group_Merchant\" WHERE inspact_group_id = ? ORDER BY rowid");
    for (auto& g : out.groups) {
      for (auto* st : {&ins, &mcs}) {
        st->reset();
        st->bind(1, static_cast<int64_t>(g.id));
        auto& into = st == &ins ? g.inspectors : g.merchants;
        while (st->executeStep()) into.push_back(static_cast<uint64_t>(st->getColumn(0).getInt64()));
      }
    }
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

base::Status SetHisDocument(uint64_t hisId, const std::string& docPath, const std::string& docName) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  try {
    // Held until the function returns, so the update waits its turn among the process's writers.
    WriteGate gate;
    SQLite::Statement up(**db,
                         "UPDATE inspact_his SET doc_path = ?, doc_name = ?, updated_at = ? WHERE id = ?");
    up.bind(1, docPath);
    up.bind(2, docName);
    up.bind(3, base::DateTime::Now().ToDbText());
    up.bind(4, static_cast<int64_t>(hisId));
    up.exec();
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

base::Result<DrawEvidence> ReadDrawEvidence(uint64_t hisId, const std::string& expect) {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  // Declared after the handle, so the snapshot ends before the handle is given back.
  ReadSnapshot snap(**db);
  if (!snap.status().ok()) return snap.status().failure();
  return ReadEvidenceOn(**db, hisId, expect);
}

// A single statement sees one state by itself, so no snapshot is needed.
base::Result<std::optional<ChainHead>> ReadChainHead() {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  try {
    return HeadOn(**db);
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

}  // namespace store
