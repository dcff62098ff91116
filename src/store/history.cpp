#include "store/history.h"

#include <nlohmann/json.hpp>

#include "base/file_names.h"
#include "log/log.h"
#include "store/internal/db.h"
#include "store/internal/ident_column.h"
#include "store/internal/paging.h"
#include "store/internal/repo.h"

namespace store {
namespace {

// The folder the draw writes its documents into, in the working directory.
constexpr const char* kDocFolder = "doc";

// The members of group `groupId` through a join table, in the order they were
// linked: the records as drawn, also when they have since been deleted or
// replaced by an import (rows are never removed, so every one is found). A
// replaced record whose entity is still registered is not shown as deleted.
template <class R>
base::Result<std::vector<R>> Members(SQLite::Database& db, const char* joinTable, const char* memberColumn,
                                     uint64_t groupId) {
  try {
    std::string cols;
    for (const auto& f : Table<R>::Fields()) {
      if (!cols.empty()) cols += ',';
      cols += std::string("r.\"") + f.column + "\"";
    }
    const int gone = static_cast<int>(Table<R>::Fields().size());
    SQLite::Statement st(db, "SELECT " + cols + ", " + GoneExpr("r", Table<R>::kName) + " FROM \"" +
                                 joinTable + "\" j JOIN \"" + Table<R>::kName + "\" r ON r.id = j.\"" +
                                 memberColumn + "\" WHERE j.inspact_group_id = ? ORDER BY j.rowid");
    st.bind(1, static_cast<int64_t>(groupId));
    std::vector<R> out;
    while (st.executeStep()) {
      out.push_back(ReadRow<R>(st));
      if (st.getColumn(gone).getInt() == 0) out.back().DeletedAt.reset();
    }
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// The leader `id` as drawn, deleted since or not; a zero record when no row has
// that id.
base::Result<Inspector> DrawnLeader(SQLite::Database& db, uint64_t id) {
  try {
    SQLite::Statement st(db, "SELECT " + SelectList<Inspector>() + ", " +
                                 GoneExpr("inspactors", "inspactors") + " FROM inspactors WHERE id = ?");
    st.bind(1, static_cast<int64_t>(id));
    if (!st.executeStep()) return Inspector{};
    Inspector leader = ReadRow<Inspector>(st);
    if (st.getColumn(static_cast<int>(Table<Inspector>::Fields().size())).getInt() == 0)
      leader.DeletedAt.reset();
    return leader;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// Name and number of the register record `id` of `table`, deleted or not.
void NameAndNumber(SQLite::Statement& st, uint64_t id, std::string& name, std::string& number) {
  st.reset();
  st.bind(1, static_cast<int64_t>(id));
  if (st.executeStep()) {
    name = st.getColumn(0).getString();
    number = st.getColumn(1).getString();
  }
}

// The recusals of draw `hisId`, oldest first, from their proof records
// (docs/draw-proof.md); a body that cannot be read is left out.
base::Result<std::vector<Recusal>> Recusals(SQLite::Database& db, uint64_t hisId) {
  try {
    SQLite::Statement st(db,
                         "SELECT body FROM draw_records WHERE his_id = ? AND kind = 'recusal' ORDER BY seq");
    st.bind(1, static_cast<int64_t>(hisId));
    SQLite::Statement person(db, "SELECT name, number FROM inspactors WHERE id = ?");
    SQLite::Statement entity(db, "SELECT name, number FROM merchants WHERE id = ?");
    std::vector<Recusal> out;
    while (st.executeStep()) {
      const auto body = nlohmann::json::parse(st.getColumn(0).getString(), nullptr, false);
      if (!body.is_object()) continue;
      Recusal r;
      const auto time = base::DateTime::FromRfc3339(body.value("time", std::string()));
      if (time) r.Time = *time;
      r.Group = body.value("group", int64_t{0}) + 1;
      r.Kind = body.value("kind", std::string());
      r.Reason = body.value("reason", std::string());
      r.MemberID = body.value("memberId", uint64_t{0});
      r.ReplacementID = body.value("replacement", uint64_t{0});
      auto& names = r.Kind == "merchant" ? entity : person;
      NameAndNumber(names, r.MemberID, r.MemberName, r.MemberNumber);
      NameAndNumber(names, r.ReplacementID, r.ReplacementName, r.ReplacementNumber);
      out.push_back(std::move(r));
    }
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

std::vector<std::string> Texts(const nlohmann::json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& v : list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// The rules and scope of draw `hisId` from its own proof record.
base::Result<DrawTerms> Terms(SQLite::Database& db, uint64_t hisId) {
  try {
    SQLite::Statement st(
        db, "SELECT body FROM draw_records WHERE his_id = ? AND kind = 'draw' ORDER BY seq LIMIT 1");
    st.bind(1, static_cast<int64_t>(hisId));
    DrawTerms t;
    if (!st.executeStep()) return t;
    const auto body = nlohmann::json::parse(st.getColumn(0).getString(), nullptr, false);
    if (!body.is_object()) return t;
    const auto rules = body.value("rules", nlohmann::json::object());
    const auto scope = body.value("scope", nlohmann::json::object());
    t.known = true;
    t.validity = rules.value("validity", false);
    t.restDays = rules.value("restDays", int64_t{0});
    t.yearLimit = rules.value("yearLimit", int64_t{0});
    t.byRatio = body.value("mode", std::string()) == "ratio";
    for (const auto& c : body.value("classes", nlohmann::json::array())) {
      if (!c.is_object()) continue;
      t.classes.push_back({c.value("class", std::string()), c.value("ratio", std::string()),
                           c.value("pool", int64_t{0}), c.value("draw", int64_t{0})});
    }
    t.areas = Texts(scope.value("areas", nlohmann::json()));
    t.depts = Texts(scope.value("depts", nlohmann::json()));
    t.categories = Texts(scope.value("catagories", nlohmann::json()));
    return t;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// Sets the draw's ProofHash and ProofSeq from its newest proof record (its
// own, or its last recusal's); left empty for a draw made before proofs were
// kept.
base::Status FillProof(SQLite::Database& db, DrawRecord& his) {
  try {
    SQLite::Statement st(db, "SELECT hash, seq FROM draw_records WHERE his_id = ? ORDER BY seq DESC LIMIT 1");
    st.bind(1, static_cast<int64_t>(his.ID));
    if (st.executeStep()) {
      his.ProofHash = st.getColumn(0).getString();
      his.ProofSeq = st.getColumn(1).getInt64();
    }
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

base::Result<DrawRecord> FindHis(SQLite::Database& db, uint64_t id) {
  if (id == 0 || id > static_cast<uint64_t>(INT64_MAX))
    return base::Err(kInvalidId, base::ErrorKind::kNotFound);
  auto his = First<DrawRecord>(db, Eq("id", static_cast<int64_t>(id)));
  if (!his.ok()) return his;
  if (his->ID == 0) return base::Err(kInvalidId, base::ErrorKind::kNotFound);
  return his;
}

// LoadHis on the caller's handle.
base::Result<DrawRecord> LoadHisOn(SQLite::Database& db, uint64_t id) {
  auto his = FindHis(db, id);
  if (!his.ok()) return his;
  auto groups = Find<DrawGroup>(db, Eq("his_id", static_cast<int64_t>(his->ID)));
  if (!groups.ok()) return groups.failure();
  for (auto& g : *groups) {
    auto leader = DrawnLeader(db, g.LeaderID);
    if (!leader.ok()) return leader.failure();
    g.Leader = std::move(*leader);
    auto ins = Members<Inspector>(db, "Group_Inspactor", "inspactor_id", g.ID);
    if (!ins.ok()) return ins.failure();
    g.Inspectors = std::move(*ins);
    auto mcs = Members<Merchant>(db, "Group_Merchant", "merchant_id", g.ID);
    if (!mcs.ok()) return mcs.failure();
    g.Merchants = std::move(*mcs);
  }
  his->Groups = std::move(*groups);
  if (auto st = FillProof(db, *his); !st.ok()) return st.failure();
  return his;
}

}  // namespace

base::Result<Page<DrawRecord>> GetHis(const base::Pager& pager) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  auto page = ReadPage<DrawRecord>(
      **db, pager, [&] { return Count<DrawRecord>(**db, Cond{}); },
      [&](int64_t offset, int64_t size) {
        return Find<DrawRecord>(**db, Cond{}, "inspact_time DESC, id DESC", size, offset);
      });
  if (!page.ok()) return page;
  for (auto& his : page->Rows) {
    if (auto st = FillProof(**db, his); !st.ok()) return st.failure();
  }
  return page;
}

base::Result<DrawRecord> LoadHis(uint64_t id) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  ReadSnapshot snapshot(**db);  // the draw and its members as of one moment
  if (!snapshot.status().ok()) return snapshot.status().failure();
  return LoadHisOn(**db, id);
}

base::Result<LoadedDraw> LoadDraw(uint64_t id) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  ReadSnapshot snapshot(**db);
  if (!snapshot.status().ok()) return snapshot.status().failure();
  auto his = LoadHisOn(**db, id);
  if (!his.ok()) return his.failure();
  LoadedDraw out;
  out.his = std::move(*his);
  auto recusals = Recusals(**db, out.his.ID);
  if (!recusals.ok()) return recusals.failure();
  out.recusals = std::move(*recusals);
  auto terms = Terms(**db, out.his.ID);
  if (!terms.ok()) return terms.failure();
  out.terms = std::move(*terms);
  return out;
}

base::Result<std::string> DocumentPath(uint64_t id) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  auto his = FindHis(**db, id);
  if (!his.ok()) return his.failure();
  if (his->DocName.empty())
    return base::Err("draw " + std::to_string(id) + " has no document", base::ErrorKind::kNotFound);
  // Only a document of the document folder is ever handed out: the stored
  // folder is not used, and the name must be a plain .docx name.
  if (!base::IsDocName(his->DocName)) {
    return base::Err("draw " + std::to_string(id) + ": not a document name: " + logging::Quoted(his->DocName),
                     base::ErrorKind::kInvalidInput);
  }
  return std::string(kDocFolder) + "/" + his->DocName;
}

}  // namespace store
