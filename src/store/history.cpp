#include "store/history.h"

#include "base/file_names.h"
#include "log/log.h"
#include "platform/open_document.h"
#include "store/db.h"
#include "store/paging.h"
#include "store/repo.h"

namespace store {
namespace {

// The folder the draw writes its documents into, in the working directory.
constexpr const char* kDocFolder = "doc";

// The live members of group `groupId` through a join table, in the order
// they were linked.
template <class R>
base::Result<std::vector<R>> Members(SQLite::Database& db, const char* joinTable, const char* memberColumn,
                                     uint64_t groupId) {
  try {
    std::string cols;
    for (const auto& f : Table<R>::Fields()) {
      if (!cols.empty()) cols += ',';
      cols += std::string("r.\"") + f.column + "\"";
    }
    SQLite::Statement st(db, "SELECT " + cols + " FROM \"" + joinTable + "\" j JOIN \"" + Table<R>::kName +
                                 "\" r ON r.id = j.\"" + memberColumn +
                                 "\" WHERE j.inspact_group_id = ? AND r.deleted_at IS NULL ORDER BY j.rowid");
    st.bind(1, static_cast<int64_t>(groupId));
    std::vector<R> out;
    while (st.executeStep()) out.push_back(ReadRow<R>(st));
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// The hash of the newest proof record of draw `hisId` (its own, or its last
// recusal's); empty for a draw made before proofs were kept.
base::Result<std::string> LatestRecordHash(SQLite::Database& db, uint64_t hisId) {
  try {
    SQLite::Statement st(db, "SELECT hash FROM draw_records WHERE his_id = ? ORDER BY seq DESC LIMIT 1");
    st.bind(1, static_cast<int64_t>(hisId));
    return st.executeStep() ? st.getColumn(0).getString() : std::string();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

base::Result<InspactHis> FindHis(SQLite::Database& db, uint64_t id) {
  if (id == 0 || id > static_cast<uint64_t>(INT64_MAX))
    return base::Err(kInvalidId, base::ErrorKind::kNotFound);
  auto his = First<InspactHis>(db, Eq("id", static_cast<int64_t>(id)));
  if (!his.ok()) return his;
  if (his->ID == 0) return base::Err(kInvalidId, base::ErrorKind::kNotFound);
  return his;
}

}  // namespace

base::Result<Page<InspactHis>> GetHis(const base::Pagger& pagger) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return ReadPage<InspactHis>(
      **db, pagger, [&] { return Count<InspactHis>(**db, Cond{}); },
      [&](int64_t offset, int64_t size) {
        return Find<InspactHis>(**db, Cond{}, "inspact_time DESC, id DESC", size, offset);
      });
}

base::Result<InspactHis> LoadHis(uint64_t id) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  ReadSnapshot snapshot(**db);  // the draw and its members as of one moment
  if (!snapshot.status().ok()) return snapshot.status().failure();
  auto his = FindHis(**db, id);
  if (!his.ok()) return his;
  auto groups = Find<InspactGroup>(**db, Eq("his_id", static_cast<int64_t>(his->ID)));
  if (!groups.ok()) return groups.failure();
  for (auto& g : *groups) {
    auto leader = First<Inspactor>(**db, Eq("id", static_cast<int64_t>(g.LeaderID)));
    if (!leader.ok()) return leader.failure();
    g.Leader = std::move(*leader);
    auto ins = Members<Inspactor>(**db, "Group_Inspactor", "inspactor_id", g.ID);
    if (!ins.ok()) return ins.failure();
    g.Inspactors = std::move(*ins);
    auto mcs = Members<Merchant>(**db, "Group_Merchant", "merchant_id", g.ID);
    if (!mcs.ok()) return mcs.failure();
    g.Merchants = std::move(*mcs);
  }
  his->Groups = std::move(*groups);
  auto hash = LatestRecordHash(**db, his->ID);
  if (!hash.ok()) return hash.failure();
  his->ProofHash = std::move(*hash);
  return his;
}

base::Status OpenHisById(uint64_t id) {
  std::string path;
  {
    auto db = OpenDb();
    if (!db.ok()) return db.failure();
    auto his = FindHis(**db, id);
    if (!his.ok()) return his.failure();
    if (his->DocName.empty())
      return base::Err("draw " + std::to_string(id) + " has no document", base::ErrorKind::kNotFound);
    // Only a document of the document folder is ever opened: the stored
    // folder is not used, and the name must be a plain .docx name (a row can
    // come from a restored package).
    if (!base::IsDocName(his->DocName)) {
      return base::Err(
          "draw " + std::to_string(id) + ": not a document name: " + logging::Quoted(his->DocName),
          base::ErrorKind::kInvalidInput);
    }
    path = std::string(kDocFolder) + "/" + his->DocName;
  }
  logging::Info("doc path is " + path);
  return platform::OpenDocument(path);
}

}  // namespace store
