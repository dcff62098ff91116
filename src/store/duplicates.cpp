/*
 * Finds live rows of one register that share an ident, and folds chosen ones into a single row.
 * ListDuplicates only reads; MergeDuplicates checks each id again inside its own transaction,
 * because the register may have changed since the list was shown. Merging adds up the draw counts
 * and marks the other rows deleted; group rows that point to them are not changed.
 */
#include "store/duplicates.h"

#include <algorithm>

#include "store/internal/db.h"
#include "store/internal/repo.h"

namespace store {
namespace {

// The result is pasted into SQL text, so it must stay one of these fixed names.
const char* TableOf(RegisterKind which) {
  return which == RegisterKind::kMerchants ? "merchants" : "inspactors";
}

}  // namespace

// `limit` counts groups, not records. Example: live rows 4 (A), 7 (B), 9 (A) and 12 (B) with limit
// 1: A comes first because its lowest id is 4, and both 4 and 9 are returned.
base::Result<std::vector<DuplicateGroup>> ListDuplicates(RegisterKind which, size_t limit) {
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  const std::string table = TableOf(which);
  std::vector<DuplicateGroup> out;
  try {
    SQLite::Statement q(**db, "SELECT r.ident, r.id, r.name, r.number, r.created_at, r.assign_count FROM \"" +
                                  table + "\" r JOIN (SELECT ident, min(id) AS first FROM \"" + table +
                                  "\" WHERE deleted_at IS NULL AND ident IS NOT NULL GROUP BY ident HAVING "
                                  "count(*) > 1 ORDER BY first LIMIT ?) d ON d.ident = r.ident "
                                  "WHERE r.deleted_at IS NULL ORDER BY d.first, r.id");
    q.bind(1, static_cast<int64_t>(limit));
    while (q.executeStep()) {
      const std::string key = q.getColumn(0).getString();
      // Sorting by each ident's lowest id keeps its rows together, so comparing with the last
      // group is enough.
      if (out.empty() || out.back().key != key) out.push_back({key, {}});
      DuplicateRecord r;
      r.id = static_cast<uint64_t>(q.getColumn(1).getInt64());
      r.name = q.getColumn(2).getString();
      r.number = q.getColumn(3).getString();
      // A time that cannot be read leaves createdAt at its default.
      if (auto t = base::DateTime::FromDbText(q.getColumn(4).getString())) r.createdAt = *t;
      r.assignCount = q.getColumn(5).getInt64();
      out.back().records.push_back(std::move(r));
    }
  } catch (const std::exception& e) {
    return SqlError(e);
  }
  return out;
}

// Zeros, repeats and `keep` itself are dropped from `others`: keep 5 with 5, 0, 9, 9 leaves just
// 9. If nothing is left, the call fails before the database is opened.
base::Status MergeDuplicates(RegisterKind which, uint64_t keep, const std::vector<uint64_t>& others) {
  std::vector<uint64_t> ids;
  for (uint64_t id : others) {
    if (id != 0 && id != keep) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (keep == 0 || keep > static_cast<uint64_t>(INT64_MAX) || ids.empty())
    return base::Err("请选择要保留的记录和要合并的记录", base::ErrorKind::kInvalidInput);
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  const std::string table = TableOf(which);
  return WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    try {
      SQLite::Statement identOf(d, "SELECT ident FROM \"" + table + "\" WHERE id = ? AND deleted_at IS NULL");
      identOf.bind(1, static_cast<int64_t>(keep));
      if (!identOf.executeStep() || identOf.getColumn(0).isNull())
        return base::Err("要保留的记录不存在或已删除", base::ErrorKind::kInvalidInput);
      const std::string ident = identOf.getColumn(0).getString();
      SQLite::Statement same(
          d, "SELECT 1 FROM \"" + table + "\" WHERE id = ? AND deleted_at IS NULL AND ident = ?");
      // Every id is checked before the first write, so one that does not match stops the merge
      // with nothing changed.
      for (uint64_t id : ids) {
        if (id > static_cast<uint64_t>(INT64_MAX))
          return base::Err("要合并的记录不存在", base::ErrorKind::kInvalidInput);
        same.reset();
        same.bind(1, static_cast<int64_t>(id));
        same.bind(2, ident);
        if (!same.executeStep())
          return base::Err("只能合并代码相同的在册记录（记录" + std::to_string(id) + "不符）",
                           base::ErrorKind::kInvalidInput);
      }
      const std::string now = base::DateTime::Now().ToDbText();
      std::string list;
      for (uint64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
      // The ids are numbers read above.
      std::string sets =
          "assign_count = coalesce(assign_count, 0) + (SELECT coalesce(sum(assign_count), 0) FROM \"" +
          table + "\" WHERE id IN (" + list + "))";
      if (which == RegisterKind::kInspectors) {
        sets +=
            ", is_leader = (coalesce(is_leader, 0) OR EXISTS (SELECT 1 FROM inspactors WHERE is_leader AND "
            "id IN (" +
            list + ")))";
      }
      // The sum is taken in the same statement: a kept count of 2 with others of 3 and NULL gives
      // 5. For inspectors, the kept row becomes a leader if any of the merged rows was one.
      SQLite::Statement up(d, "UPDATE \"" + table + "\" SET " + sets + ", updated_at = ? WHERE id = ?");
      up.bind(1, now);
      up.bind(2, static_cast<int64_t>(keep));
      up.exec();
      // The rows stay in the table with their own counts; only deleted_at is set, with the same
      // time as the kept row's update.
      SQLite::Statement del(
          d, "UPDATE \"" + table + "\" SET deleted_at = ? WHERE deleted_at IS NULL AND id IN (" + list + ")");
      del.bind(1, now);
      del.exec();
    } catch (const std::exception& e) {
      return SqlError(e);
    }
    return base::Status::Ok();
  });
}

}  // namespace store
