#include "store/draw_pools.h"

#include <algorithm>

#include "base/civil_date.h"
#include "store/internal/db.h"
#include "store/internal/draw_internal.h"
#include "store/internal/draw_validity.h"
#include "store/risk_class.h"

namespace store {
namespace {

int64_t LocalDay(const base::DateTime& t) {
  const auto p = t.Local();
  return base::DaysFromCivil(p.year, p.month, p.day);
}

// " AND column IN (?, ...)" for a non-empty list, with its values appended.
std::string InList(const char* column, const std::vector<std::string>& values,
                   std::vector<const std::string*>& args) {
  if (values.empty()) return "";
  std::string sql = std::string(" AND ") + column + " IN (";
  for (size_t i = 0; i < values.size(); ++i) {
    sql += i ? ",?" : "?";
    args.push_back(&values[i]);
  }
  return sql + ")";
}

// Binds the text parameters `args` (kept alive by the caller) in order.
auto BindTexts(const std::vector<const std::string*>& args) {
  return [&args](sqlite3_stmt* raw) {
    for (size_t i = 0; i < args.size(); ++i) {
      sqlite3_bind_text(raw, static_cast<int>(i + 1), args[i]->data(), static_cast<int>(args[i]->size()),
                        SQLITE_STATIC);
    }
  };
}

// The live entities drawn at least `times` times by the draws `draws` (ids
// joined by ","; live groups, as they stand after recusals), sorted. An
// entity is counted by its identity, not by its row: a draw of a record
// that an earlier import replaced, or of a duplicate merged since, counts
// for the live record of the same 统一社会信用代码.
base::Result<std::vector<uint64_t>> EntitiesDrawnIn(SQLite::Database& db, const std::string& draws,
                                                    int64_t times) {
  std::vector<uint64_t> out;
  // The ids are numbers the callers wrote themselves; the count a number.
  // A drawn row without an identity (none is left once the file is
  // prepared) counts by its id.
  const std::string sql =
      "WITH drawn AS (SELECT m.id AS id, m.ident AS ident FROM inspact_groups g "
      "JOIN \"Group_Merchant\" gm ON gm.inspact_group_id = g.id JOIN merchants m ON m.id = gm.merchant_id "
      "WHERE g.deleted_at IS NULL AND g.his_id IN (" +
      draws +
      ")), "
      "often AS (SELECT ident, min(id) AS id FROM drawn GROUP BY coalesce(ident, 'id:' || id) "
      "HAVING count(*) >= " +
      std::to_string(times) +
      ") "
      "SELECT l.id FROM often JOIN merchants l ON l.ident = often.ident WHERE l.deleted_at IS NULL "
      "UNION SELECT id FROM often";
  auto st = EachRow(db, sql, [&](sqlite3_stmt* row) {
    out.push_back(static_cast<uint64_t>(sqlite3_column_int64(row, 0)));
  });
  if (!st.ok()) return st.failure();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Entities drawn (live groups of live draws) on a local date less than
// `restDays` days before the draw's date, sorted.
base::Result<std::vector<uint64_t>> RestedMerchants(SQLite::Database& db, const PoolQuery& q) {
  std::vector<uint64_t> out;
  if (q.rules.restDays <= 0) return out;
  const int64_t today = LocalDay(q.at);
  // A proof record re-checked may carry any number: beyond a million days
  // (every draw ever made) the dates below would overflow.
  const int64_t restDays = std::min<int64_t>(q.rules.restDays, 1000000);
  // Only the draws of the last days are read (by the index on inspact_time),
  // not the whole history: the stored texts begin with their local date, and
  // a day more allows for a draw written under another time zone. The exact
  // test is below.
  const std::string sinceText = base::IsoDateText(base::CivilFromDays(today - restDays - 1));
  const std::vector<const std::string*> sinceArg{&sinceText};
  std::string recent;
  // "+deleted_at": nearly every draw is live, so the index on deleted_at
  // would read them all; SQLite picks it over the time range unless told.
  auto st =
      EachRow(db, "SELECT id, inspact_time FROM inspact_his WHERE +deleted_at IS NULL AND inspact_time >= ?",
              BindTexts(sinceArg), [&](sqlite3_stmt* row) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
                auto t = base::DateTime::FromDbText(text ? text : "");
                if (!t || today - LocalDay(*t) >= restDays) return;
                recent += recent.empty() ? "" : ",";
                recent += std::to_string(sqlite3_column_int64(row, 0));
              });
  if (!st.ok()) return st.failure();
  if (recent.empty()) return out;
  return EntitiesDrawnIn(db, recent, 1);
}

// Entities drawn (live groups of live draws, as they stand after recusals)
// at least `yearLimit` times by draws of the same local calendar year as
// this draw, sorted.
base::Result<std::vector<uint64_t>> YearFullMerchants(SQLite::Database& db, const PoolQuery& q) {
  std::vector<uint64_t> out;
  if (q.rules.yearLimit <= 0) return out;
  const int year = q.at.Local().year;
  // From the day before the year's first (a draw written under another time
  // zone); the exact test is below.
  const std::string sinceText = base::IsoDateText(base::CivilFromDays(base::DaysFromCivil(year, 1, 1) - 1));
  const std::vector<const std::string*> sinceArg{&sinceText};
  std::string draws;
  auto st =
      EachRow(db, "SELECT id, inspact_time FROM inspact_his WHERE +deleted_at IS NULL AND inspact_time >= ?",
              BindTexts(sinceArg), [&](sqlite3_stmt* row) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
                auto t = base::DateTime::FromDbText(text ? text : "");
                if (!t || t->Local().year != year) return;
                draws += draws.empty() ? "" : ",";
                draws += std::to_string(sqlite3_column_int64(row, 0));
              });
  if (!st.ok()) return st.failure();
  if (draws.empty()) return out;
  return EntitiesDrawnIn(db, draws, q.rules.yearLimit);
}

bool Holds(const std::vector<uint64_t>& sorted, uint64_t id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

}  // namespace

base::Status ReadPersonPoolsOn(SQLite::Database& db, const PoolQuery& q, DrawPools& out) {
  out.leaders.clear();
  out.workers.clear();
  out.excluded.expired = out.excluded.paused = out.excluded.unreadable = 0;
  const auto local = q.at.Local();
  const CivilDate today{local.year, local.month, local.day};

  // "NOT INDEXED": the index on deleted_at does not narrow a register that is
  // mostly live, and a plain scan in rowid order is several times faster.
  std::vector<const std::string*> args;
  // The parameters are bound in the order the lists are appended.
  std::string sql = std::string("SELECT id, coalesce(is_leader, 0) <> 0, coalesce(paused, 0) <> 0, ") +
                    (q.rules.validity ? "validity" : "NULL") +
                    " FROM inspactors NOT INDEXED WHERE deleted_at IS NULL AND name <> ''";
  sql += InList("dept", q.scope.depts, args);
  sql += InList("catagory", q.scope.categories, args);
  sql += " ORDER BY id";
  auto st = EachRow(db, sql, BindTexts(args), [&](sqlite3_stmt* row) {
    if (sqlite3_column_int(row, 2)) {
      ++out.excluded.paused;
      return;
    }
    if (q.rules.validity) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 3));
      const ValidityEnd v = ParseValidity(text ? text : "");
      if (v.kind == ValidityEnd::kUnreadable) ++out.excluded.unreadable;
      if (v.kind == ValidityEnd::kEnds && v.end < today) {
        ++out.excluded.expired;
        return;
      }
    }
    const auto id = static_cast<uint64_t>(sqlite3_column_int64(row, 0));
    (sqlite3_column_int(row, 1) ? out.leaders : out.workers).push_back(id);
  });
  return st;
}

base::Status ReadEntityPoolsOn(SQLite::Database& db, const PoolQuery& q, DrawPools& out) {
  out.merchants.clear();
  out.excluded.rested = out.excluded.yearFull = 0;
  std::vector<const std::string*> args;
  std::string sql;
  auto rested = RestedMerchants(db, q);
  if (!rested.ok()) return rested.failure();
  auto yearFull = YearFullMerchants(db, q);
  if (!yearFull.ok()) return yearFull.failure();
  // The entities' lists this query does not fill are let go: a caller that
  // keeps `out` from draw to draw would otherwise hold both forms once both
  // kinds of draw were made.
  if (q.byClass) {
    std::vector<uint64_t>().swap(out.merchants);
    for (auto& c : out.classes) c.clear();
  } else {
    for (auto& c : out.classes) std::vector<uint64_t>().swap(c);
  }
  // The whole register from its index of drawable ids (by class: the index
  // of drawable ids with their class, read in its order); one or more areas
  // by a plain scan, which reads each page once.
  const char* columns = q.byClass ? "SELECT id, risk_class FROM merchants " : "SELECT id FROM merchants ";
  if (q.scope.areas.empty()) {
    sql =
        std::string(columns) +
        (q.byClass ? "INDEXED BY idx_merchants_drawable_class WHERE deleted_at IS NULL AND name <> ''"
                   : "INDEXED BY idx_merchants_drawable WHERE deleted_at IS NULL AND name <> '' ORDER BY id");
  } else {
    sql = std::string(columns) + "NOT INDEXED WHERE deleted_at IS NULL AND name <> ''" +
          InList("area", q.scope.areas, args) + " ORDER BY id";
  }
  auto st = EachRow(db, sql, BindTexts(args), [&](sqlite3_stmt* row) {
    const auto id = static_cast<uint64_t>(sqlite3_column_int64(row, 0));
    if (Holds(*rested, id)) {
      ++out.excluded.rested;
      return;
    }
    if (Holds(*yearFull, id)) {
      ++out.excluded.yearFull;
      return;
    }
    if (!q.byClass) {
      out.merchants.push_back(id);
      return;
    }
    const auto* cls = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
    out.classes[RiskClassIndex(cls ? cls : "")].push_back(id);
  });
  if (!st.ok()) return st;
  // In the index's order each class comes in ascending ids; the unclassed
  // pool gathers several stored values (NULL, '', anything else).
  for (auto& c : out.classes) {
    if (!std::is_sorted(c.begin(), c.end())) std::sort(c.begin(), c.end());
  }
  return base::Status::Ok();
}

base::Status ReadPoolsOn(SQLite::Database& db, const PoolQuery& q, DrawPools& out) {
  if (auto st = ReadPersonPoolsOn(db, q, out); !st.ok()) return st;
  return ReadEntityPoolsOn(db, q, out);
}

base::Result<DrawPools> ReadPoolSummary(const PoolQuery& q) {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  ReadSnapshot snap(**db);
  if (!snap.status().ok()) return snap.status().failure();
  DrawPools out;
  if (auto st = ReadPoolsOn(**db, q, out); !st.ok()) return st.failure();
  return out;
}

base::Result<ScopeChoices> ReadScopeChoices() {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  ScopeChoices out;
  auto distinct = [&](const char* sql, std::vector<std::string>& into) {
    return EachRow(**db, sql, [&](sqlite3_stmt* row) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
      if (text) into.emplace_back(text);
    });
  };
  if (auto st = distinct(
          "SELECT DISTINCT area FROM merchants WHERE deleted_at IS NULL AND area <> '' ORDER BY area",
          out.areas);
      !st.ok())
    return st.failure();
  if (auto st = distinct(
          "SELECT DISTINCT dept FROM inspactors WHERE deleted_at IS NULL AND dept <> '' ORDER BY dept",
          out.depts);
      !st.ok())
    return st.failure();
  if (auto st = distinct("SELECT DISTINCT catagory FROM inspactors WHERE deleted_at IS NULL AND catagory <> "
                         "'' ORDER BY catagory",
                         out.categories);
      !st.ok())
    return st.failure();
  return out;
}

}  // namespace store
