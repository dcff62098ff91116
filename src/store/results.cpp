/*
 * Keeps what follows a draw in SQLite: its task, the result kinds, the results of the drawn
 * entities with their publication, and a log of old and new values. SaveTask, SetResults and
 * MarkPublished check the form of their input first, then confirm inside a transaction, through
 * TaskOn, that the draw is live, and write a log row beside each value they change. The readers
 * work on a borrowed read connection and turn exceptions into a failed result. An empty text
 * stands for a value not set, and a draw without a task row gets a name and kind derived from the
 * draw itself.
 */
#include "store/results.h"

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "base/work_days.h"
#include "store/result_status.h"
#include "store/internal/db.h"
#include "store/internal/ident_column.h"
#include "store/history.h"
#include "store/internal/repo.h"
#include "store/internal/results_internal.h"

namespace store {
namespace {

// The longest texts kept, in characters: a name, the items, a note.
constexpr size_t kMaxName = 100;
constexpr size_t kMaxText = 2000;

// Gives refused input its own error kind, so that a caller can tell it from an unknown draw or
// kind, which is kNotFound.
base::Error Refuse(const std::string& message) { return base::Err(message, base::ErrorKind::kInvalidInput); }

std::string Now() { return base::DateTime::Now().ToDbText(); }

// The calendar day in local time, not UTC: where local time is UTC+8, a draw at 2026-12-17T20:00Z
// reads 2026-12-18.
std::string DayText(const base::DateTime& t) {
  const auto p = t.Local();
  return base::IsoDateText(base::CivilDate{p.year, p.month, p.day});
}

// Whether the draw's own proof record names rules or a scope.
bool DrawnWithTerms(SQLite::Database& db, int64_t hisId) {
  // The lowest seq of kind 'draw' is taken, so later records of the same draw do not alter the
  // answer.
  SQLite::Statement st(
      db, "SELECT body FROM draw_records WHERE his_id = ? AND kind = 'draw' ORDER BY seq LIMIT 1");
  st.bind(1, hisId);
  if (!st.executeStep()) return false;
  // With exceptions turned off, a body that does not parse becomes a discarded value, which is no
  // object and so counts as drawn without terms.
  const auto body = nlohmann::json::parse(st.getColumn(0).getString(), nullptr, false);
  if (!body.is_object()) return false;
  const auto rules = body.value("rules", nlohmann::json::object());
  // A rule counts when it is switched on: {"rules":{"restDays":3}} gives true, while restDays 0
  // with validity false goes on to the scope.
  if (rules.is_object() && (rules.value("validity", false) || rules.value("restDays", int64_t{0}) > 0))
    return true;
  const auto scope = body.value("scope", nlohmann::json::object());
  if (!scope.is_object()) return false;
  // A scope key with an empty list restricts nothing, so at least one list must hold an entry.
  for (const auto& [key, list] : scope.items())
    if (list.is_array() && !list.empty()) return true;
  return false;
}

// The task of the live draw `hisId` on `db`; throws SQLite's exception.
base::Result<TaskDetails> TaskOn(SQLite::Database& db, uint64_t hisId) {
  // SQLite integers are signed 64-bit. A larger id would turn negative in the cast below, so it is
  // answered as unknown before any query.
  if (hisId == 0 || hisId > static_cast<uint64_t>(INT64_MAX))
    return base::Err(kInvalidId, base::ErrorKind::kNotFound);
  const auto id = static_cast<int64_t>(hisId);
  SQLite::Statement his(db, "SELECT inspact_time FROM inspact_his WHERE id = ? AND deleted_at IS NULL");
  his.bind(1, id);
  if (!his.executeStep()) return base::Err(kInvalidId, base::ErrorKind::kNotFound);
  TaskDetails t;
  t.HisID = hisId;
  t.DrawTime = base::DateTime::FromDbText(his.getColumn(0).getString()).value_or(base::DateTime{});
  SQLite::Statement task(db, "SELECT name, kind, items, method, end_date FROM draw_tasks WHERE his_id = ?");
  task.bind(1, id);
  // A stored row is taken whole, even where its fields are empty. Without one, the name is built
  // from the draw's day, such as 双随机抽查2026-12-18, and the kind from the terms of its proof record;
  // items, method and end date stay empty.
  if (task.executeStep()) {
    t.Name = task.getColumn(0).getString();
    t.Kind = task.getColumn(1).getString();
    t.Items = task.getColumn(2).getString();
    t.Method = task.getColumn(3).getString();
    t.EndDate = task.getColumn(4).getString();
  } else {
    t.Name = "双随机抽查" + DayText(t.DrawTime);
    t.Kind = DrawnWithTerms(db, id) ? kDirected : kUndirected;
  }
  // The highest seq is the draw's newest proof record, unlike DrawnWithTerms, which reads the
  // first. Without a record the hash stays empty.
  SQLite::Statement proof(db, "SELECT hash FROM draw_records WHERE his_id = ? ORDER BY seq DESC LIMIT 1");
  proof.bind(1, id);
  if (proof.executeStep()) t.ProofHash = proof.getColumn(0).getString();
  return t;
}

// Runs one insert on a statement prepared from kLogInsert, which the caller keeps for its whole
// batch. The reset comes first because a statement that has run must be reset before it is bound
// again. A merchantId of 0 marks a change to the task itself, and ResultLog finds those rows by
// the same 0.
void AppendLog(SQLite::Statement& log, int64_t hisId, int64_t merchantId, const char* what,
               const std::string& old, const std::string& now, const std::string& time) {
  log.reset();
  log.bind(1, hisId);
  log.bind(2, merchantId);
  log.bind(3, what);
  log.bind(4, old);
  log.bind(5, now);
  log.bind(6, time);
  log.exec();
}

// The six columns are in the order in which AppendLog binds them, so the two must change together.
constexpr const char* kLogInsert =
    "INSERT INTO result_log (his_id, merchant_id, what, old_value, new_value, created_at) VALUES (?, ?, ?, "
    "?, "
    "?, ?)";

// The ids of the entities draw `hisId` holds now (after its recusals).
std::set<uint64_t> DrawnIds(SQLite::Database& db, int64_t hisId) {
  // A set, since SetResults and MarkPublished look up one entity after another in it. Ids are
  // stored signed and cast back to the unsigned type of the records.
  std::set<uint64_t> out;
  SQLite::Statement st(db,
                       "SELECT j.merchant_id FROM inspact_groups g JOIN \"Group_Merchant\" j ON "
                       "j.inspact_group_id = g.id WHERE g.his_id = ? AND g.deleted_at IS NULL");
  st.bind(1, hisId);
  while (st.executeStep()) out.insert(static_cast<uint64_t>(st.getColumn(0).getInt64()));
  return out;
}

// One entity's result as texts, so that old and new values can be compared and logged directly.
// The defaults describe an entity without a row: an empty kind matches a NULL kind_id, and an
// empty publishedOn means not published.
struct StoredResult {
  std::string kind, checkedOn, note, publishedOn;
};

}  // namespace

// The list is built at the first call and shared afterwards. SaveTask accepts one of these texts
// exactly, or an empty text for no method.
const std::vector<std::string>& CheckMethods() {
  static const std::vector<std::string> m = {"现场检查", "书面检查", "网络监测", "其他"};
  return m;
}

// SeedResultKinds compares these by their exact text, so a reworded entry would be added as a new
// kind beside the old row, which keeps its results.
const std::vector<std::string>& StandardResultKinds() {
  static const std::vector<std::string> k = {"未发现问题",
                                             "未按规定公示应当公示的信息",
                                             "公示信息隐瞒真实情况、弄虚作假",
                                             "通过登记的住所（经营场所）无法联系",
                                             "不予配合情节严重",
                                             "发现问题已责令改正",
                                             "发现问题待后续处理（立案、移送）"};
  return k;
}

// Can run at every start: a name already in the table is left alone. A retired row also counts as
// present, so a standard kind that was retired is not brought back.
base::Status SeedResultKinds(SQLite::Database& db) {
  try {
    // Not INSERT OR IGNORE: that would still advance the AUTOINCREMENT
    // sequence, and a start would change the file.
    SQLite::Statement add(
        db,
        "INSERT INTO result_kinds (name, created_at) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 "
        "FROM result_kinds WHERE name = ?1)");
    const std::string now = Now();
    for (const std::string& name : StandardResultKinds()) {
      add.reset();
      add.bind(1, name);
      add.bind(2, now);
      add.exec();
    }
    return base::Status::Ok();
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// TaskOn reports an unknown draw through its result but lets database exceptions through; the
// catch here turns those into a failure.
base::Result<TaskDetails> GetTask(uint64_t hisId) {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  try {
    return TaskOn(**db, hisId);
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// Changes the fields that `change` carries and leaves the absent ones as they are. An empty
// method, items or end date is accepted and clears the field; an empty name or an unknown kind is
// refused.
base::Status SaveTask(uint64_t hisId, const TaskChange& change) {
  if (change.name && (base::TrimSpace(*change.name).empty() || base::CodePoints(*change.name) > kMaxName))
    return Refuse("任务名称不能为空，最多100字");
  if (change.kind && *change.kind != kUndirected && *change.kind != kDirected)
    return Refuse("抽查类型应为“不定向抽查”或“定向抽查”");
  if (change.method && !change.method->empty()) {
    bool known = false;
    for (const auto& m : CheckMethods()) known = known || m == *change.method;
    if (!known) return Refuse("检查方式应为现场检查、书面检查、网络监测或其他");
  }
  if (change.items && base::CodePoints(*change.items) > kMaxText) return Refuse("抽查事项最多2000字");
  if (change.endDate && !change.endDate->empty()) {
    const auto end = base::ParseIsoDate(*change.endDate);
    if (!end) return Refuse("检查完成日期格式应为 yyyy-MM-dd");
    if (!base::InDateWindow(*end, Today())) return Refuse("检查完成日期" + base::DateWindowText(Today()));
  }
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    // Read inside the transaction, so that the old values logged are the ones being replaced. On a
    // first save these are the derived defaults, which are then stored along with the change.
    auto task = TaskOn(d, hisId);
    if (!task.ok()) return task.failure();
    TaskDetails t = *task;
    const std::string now = Now();
    SQLite::Statement log(d, kLogInsert);
    const auto id = static_cast<int64_t>(hisId);
    // Logs and takes over one field. An absent or equal value does nothing, so saving the same
    // form twice adds no log rows.
    auto apply = [&](const std::optional<std::string>& value, std::string& field, const char* what) {
      if (!value) return;
      // The name alone is trimmed, before the comparison, so that added outer spaces do not count
      // as a change.
      const std::string v(what == std::string("任务名称") ? std::string(base::TrimSpace(*value)) : *value);
      if (v == field) return;
      AppendLog(log, id, 0, what, field, v, now);
      field = v;
    };
    apply(change.name, t.Name, "任务名称");
    apply(change.kind, t.Kind, "抽查类型");
    apply(change.items, t.Items, "抽查事项");
    apply(change.method, t.Method, "检查方式");
    apply(change.endDate, t.EndDate, "检查完成日期");
    // The statement replaces the whole row, which is why t must hold the unchanged fields too. It
    // runs even when no field changed, and then renews updated_at.
    SQLite::Statement put(d,
                          "INSERT OR REPLACE INTO draw_tasks (his_id, name, kind, items, method, end_date, "
                          "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    put.bind(1, id);
    put.bind(2, t.Name);
    put.bind(3, t.Kind);
    put.bind(4, t.Items);
    put.bind(5, t.Method);
    put.bind(6, t.EndDate);
    put.bind(7, now);
    put.exec();
    return base::Status::Ok();
  });
}

// Lists the kinds still offered, each with the number of results that use it over all draws. A
// count above 0 is what makes RetireResultKind refuse.
base::Result<std::vector<ResultKind>> ListResultKinds() {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  try {
    std::vector<ResultKind> out;
    SQLite::Statement st(
        **db,
        "SELECT k.id, k.name, (SELECT count(*) FROM entity_results r WHERE r.kind_id = k.id) "
        "FROM result_kinds k WHERE NOT k.retired ORDER BY k.id");
    while (st.executeStep()) {
      out.push_back({static_cast<uint64_t>(st.getColumn(0).getInt64()), st.getColumn(1).getString(),
                     st.getColumn(2).getInt64()});
    }
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

base::Result<ResultKind> AddResultKind(const std::string& name) {
  // Trimmed before the length check and the lookup, so " 其他 " and "其他" are the same kind.
  const std::string n(base::TrimSpace(name));
  if (n.empty() || base::CodePoints(n) > kMaxName) return Refuse("结果类型不能为空，最多100字");
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  ResultKind out;
  out.Name = n;
  auto st = WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    SQLite::Statement find(d, "SELECT id, retired FROM result_kinds WHERE name = ?");
    find.bind(1, n);
    // The name may belong to a live or a retired row. A live one is refused; a retired one is put
    // back in use under its old id instead of getting a second row.
    if (find.executeStep()) {
      out.ID = static_cast<uint64_t>(find.getColumn(0).getInt64());
      if (!find.getColumn(1).getInt()) return Refuse("已有这个结果类型");
      SQLite::Statement back(d, "UPDATE result_kinds SET retired = 0 WHERE id = ?");
      back.bind(1, static_cast<int64_t>(out.ID));
      back.exec();
      return base::Status::Ok();
    }
    SQLite::Statement add(d, "INSERT INTO result_kinds (name, created_at) VALUES (?, ?)");
    add.bind(1, n);
    add.bind(2, Now());
    add.exec();
    out.ID = static_cast<uint64_t>(d.getLastInsertRowid());
    return base::Status::Ok();
  });
  if (!st.ok()) return st.failure();
  return out;
}

// Marks the kind as retired and keeps its row, so that AddResultKind can revive it. A kind with
// results is refused, which keeps the names of stored results within the list that SetResults
// looks up.
base::Status RetireResultKind(uint64_t id) {
  if (id == 0 || id > static_cast<uint64_t>(INT64_MAX))
    return base::Err("没有这个结果类型", base::ErrorKind::kNotFound);
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    SQLite::Statement used(d, "SELECT count(*) FROM entity_results WHERE kind_id = ?");
    used.bind(1, static_cast<int64_t>(id));
    used.executeStep();
    if (used.getColumn(0).getInt64() > 0) return Refuse("该结果类型已被使用，不能删除");
    SQLite::Statement up(d, "UPDATE result_kinds SET retired = 1 WHERE id = ? AND NOT retired");
    up.bind(1, static_cast<int64_t>(id));
    // exec gives the number of rows changed. It is 0 both for an unknown id and for a kind already
    // retired, and the two get the same answer.
    if (up.exec() != 1) return base::Err("没有这个结果类型", base::ErrorKind::kNotFound);
    return base::Status::Ok();
  });
}

base::Result<DrawResults> LoadResults(uint64_t hisId) {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  // The task, groups, members and results come from separate statements; the snapshot makes them
  // see one state of the database while others write. It is declared before the statements and so
  // outlives them.
  ReadSnapshot snapshot(**db);
  if (!snapshot.status().ok()) return snapshot.status().failure();
  try {
    auto task = TaskOn(**db, hisId);
    if (!task.ok()) return task.failure();
    DrawResults out;
    out.task = std::move(*task);
    const auto id = static_cast<int64_t>(hisId);
    // A leader id without an inspector row gives an empty name instead of dropping the group.
    SQLite::Statement groups(
        **db,
        "SELECT g.id, coalesce((SELECT name FROM inspactors WHERE id = g.leader_id), '') "
        "FROM inspact_groups g WHERE g.his_id = ? AND g.deleted_at IS NULL ORDER BY g.id");
    groups.bind(1, id);
    // Prepared once and rebound for each group, as is the entity query below.
    SQLite::Statement people(**db,
                             "SELECT i.name FROM \"Group_Inspactor\" j JOIN inspactors i ON i.id = "
                             "j.inspactor_id WHERE j.inspact_group_id = ? ORDER BY j.rowid");
    // The left joins keep an entity that has no result yet, and coalesce turns its missing values
    // into empty texts. Being gone is a selected column and not a filter, so such entities stay in
    // the list with Deleted set. ?1 is the draw and ?2 the group.
    SQLite::Statement entities(
        **db, "SELECT m.id, m.name, m.number, " + GoneExpr("m", "merchants") +
                  ", coalesce(k.name, ''), "
                  "coalesce(r.checked_on, "
                  "''), coalesce(r.note, ''), coalesce(r.published_on, '') FROM \"Group_Merchant\" j JOIN "
                  "merchants m "
                  "ON "
                  "m.id = j.merchant_id LEFT JOIN entity_results r ON r.his_id = ?1 AND r.merchant_id = m.id "
                  "LEFT JOIN "
                  "result_kinds k ON k.id = r.kind_id WHERE j.inspact_group_id = ?2 ORDER BY j.rowid");
    int64_t number = 0;
    while (groups.executeStep()) {
      // Groups are numbered from 1 in id order within the draw: ids 100 and 101 become groups 1
      // and 2. A group without entities yields no row but still uses up its number.
      ++number;
      const int64_t groupId = groups.getColumn(0).getInt64();
      const std::string leader = groups.getColumn(1).getString();
      std::vector<std::string> inspectors;
      people.reset();
      people.bind(1, groupId);
      while (people.executeStep()) inspectors.push_back(people.getColumn(0).getString());
      entities.reset();
      entities.bind(1, id);
      entities.bind(2, groupId);
      while (entities.executeStep()) {
        EntityResult r;
        r.MerchantID = static_cast<uint64_t>(entities.getColumn(0).getInt64());
        r.Name = entities.getColumn(1).getString();
        r.Number = entities.getColumn(2).getString();
        r.Deleted = entities.getColumn(3).getInt() != 0;
        r.Group = number;
        r.Leader = leader;
        r.Inspectors = inspectors;
        r.Kind = entities.getColumn(4).getString();
        r.CheckedOn = entities.getColumn(5).getString();
        r.Note = entities.getColumn(6).getString();
        r.PublishedOn = entities.getColumn(7).getString();
        out.rows.push_back(std::move(r));
      }
    }
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// Applies a batch of edits and returns how many entries changed something. The dates and notes of
// the whole batch are checked before the database is opened, the entities and kinds inside the
// transaction, so one bad entry refuses the batch. Publication is not touched here; MarkPublished
// sets it.
base::Result<int64_t> SetResults(uint64_t hisId, const std::vector<ResultChange>& changes) {
  for (const ResultChange& c : changes) {
    if (c.checkedOn && !c.checkedOn->empty()) {
      const auto on = base::ParseIsoDate(*c.checkedOn);
      if (!on) return Refuse("检查日期格式应为 yyyy-MM-dd");
      if (!base::InDateWindow(*on, Today())) return Refuse("检查日期" + base::DateWindowText(Today()));
    }
    if (c.note && base::CodePoints(*c.note) > kMaxText) return Refuse("处理情况最多2000字");
  }
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  int64_t changed = 0;
  auto st = WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    // Only the check that the draw exists is wanted here; the task's fields are not used.
    auto task = TaskOn(d, hisId);
    if (!task.ok()) return task.failure();
    const auto id = static_cast<int64_t>(hisId);
    const std::set<uint64_t> drawn = DrawnIds(d, id);
    // Live kinds by name, since a change names its kind by text while the row stores the id.
    std::map<std::string, int64_t> kinds;
    SQLite::Statement kindList(d, "SELECT id, name FROM result_kinds WHERE NOT retired");
    while (kindList.executeStep())
      kinds[kindList.getColumn(1).getString()] = kindList.getColumn(0).getInt64();
    // Everything is checked before the first row is written.
    for (const ResultChange& c : changes) {
      if (!drawn.count(c.merchantId)) return Refuse(kNotInDraw);
      if (c.kind && !c.kind->empty() && !kinds.count(*c.kind)) return Refuse(kUnknownKind);
    }
    // Run anew for each change, so a second entry for the same entity sees what the first one
    // wrote and logs that as its old value.
    SQLite::Statement read(d,
                           "SELECT coalesce(k.name, ''), r.checked_on, r.note, r.published_on FROM "
                           "entity_results r LEFT JOIN result_kinds k ON k.id = r.kind_id WHERE r.his_id = ? "
                           "AND r.merchant_id = ?");
    // published_on is set on insert but left out of the update part, so editing a published result
    // keeps its publication date.
    SQLite::Statement put(
        d,
        "INSERT INTO entity_results (his_id, merchant_id, kind_id, checked_on, note, "
        "published_on, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (his_id, "
        "merchant_id) DO UPDATE SET kind_id = ?3, checked_on = ?4, note = ?5, updated_at = ?7");
    SQLite::Statement log(d, kLogInsert);
    const std::string now = Now();
    for (const ResultChange& c : changes) {
      const auto mid = static_cast<int64_t>(c.merchantId);
      read.reset();
      read.bind(1, id);
      read.bind(2, mid);
      StoredResult was;
      if (read.executeStep()) {
        was = {read.getColumn(0).getString(), read.getColumn(1).getString(), read.getColumn(2).getString(),
               read.getColumn(3).getString()};
      }
      // Lays the change over the stored values. With a stored note "a" and a change that carries
      // just checkedOn, the note stays "a"; a value that is present but empty clears its field.
      StoredResult next = was;
      if (c.kind) next.kind = *c.kind;
      if (c.checkedOn) next.checkedOn = *c.checkedOn;
      if (c.note) next.note = *c.note;
      bool any = false;
      // Logs one field when it differs, and records in `any` that the row has to be written.
      auto note = [&](const std::string& old, const std::string& value, const char* what) {
        if (old == value) return;
        AppendLog(log, id, mid, what, old, value, now);
        any = true;
      };
      note(was.kind, next.kind, "检查结果");
      note(was.checkedOn, next.checkedOn, "检查日期");
      note(was.note, next.note, "处理情况");
      // An entry that changes nothing is neither written nor counted, and for an entity without a
      // result no empty row is created.
      if (!any) continue;
      ++changed;
      put.reset();
      put.bind(1, id);
      put.bind(2, mid);
      if (next.kind.empty()) {
        // Binds NULL, which MarkPublished and ListDrawProgress read as no result. It has to be
        // bound explicitly, because a reset keeps the earlier bindings and the previous entity's
        // kind would remain.
        put.bind(3);
      } else {
        put.bind(3, kinds[next.kind]);
      }
      put.bind(4, next.checkedOn);
      put.bind(5, next.note);
      put.bind(6, next.publishedOn);
      put.bind(7, now);
      put.exec();
    }
    return base::Status::Ok();
  });
  if (!st.ok()) return st.failure();
  return changed;
}

// Gives one date to every entity of the draw that has a result and is not yet published, and
// returns their number. Calling it again leaves earlier dates alone and returns 0 unless results
// were entered in between.
base::Result<int64_t> MarkPublished(uint64_t hisId, const std::string& date) {
  const auto on = base::ParseIsoDate(date);
  if (!on) return Refuse("公示日期格式应为 yyyy-MM-dd");
  if (!base::InDateWindow(*on, Today())) return Refuse("公示日期" + base::DateWindowText(Today()));
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  int64_t marked = 0;
  auto st = WithTransaction(**db, [&](SQLite::Database& d) -> base::Status {
    auto task = TaskOn(d, hisId);
    if (!task.ok()) return task.failure();
    const auto id = static_cast<int64_t>(hisId);
    const std::set<uint64_t> drawn = DrawnIds(d, id);
    SQLite::Statement open(
        d,
        "SELECT merchant_id FROM entity_results WHERE his_id = ? AND kind_id IS NOT NULL AND "
        "published_on = '' ORDER BY merchant_id");
    open.bind(1, id);
    // The ids are collected before the first update, because the updates change published_on, the
    // very column the query filters by.
    std::vector<int64_t> ids;
    while (open.executeStep()) {
      const int64_t mid = open.getColumn(0).getInt64();
      // A result can remain for an entity the draw no longer holds; it is passed over and stays
      // unpublished.
      if (drawn.count(static_cast<uint64_t>(mid))) ids.push_back(mid);
    }
    SQLite::Statement up(
        d, "UPDATE entity_results SET published_on = ?, updated_at = ? WHERE his_id = ? AND merchant_id = ?");
    SQLite::Statement log(d, kLogInsert);
    const std::string now = Now();
    for (int64_t mid : ids) {
      up.reset();
      up.bind(1, date);
      up.bind(2, now);
      up.bind(3, id);
      up.bind(4, mid);
      up.exec();
      // The old value is known to be empty, since the query picked rows without a date.
      AppendLog(log, id, mid, "公示日期", "", date, now);
    }
    marked = static_cast<int64_t>(ids.size());
    return base::Status::Ok();
  });
  if (!st.ok()) return st.failure();
  return marked;
}

// Gives the changes of one entity in the order of their log ids, or those of the task when
// merchantId is 0. The draw is not looked up, so an unknown one gives an empty list and no error.
base::Result<std::vector<LogEntry>> ResultLog(uint64_t hisId, uint64_t merchantId) {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  try {
    std::vector<LogEntry> out;
    SQLite::Statement st(**db,
                         "SELECT created_at, what, old_value, new_value FROM result_log WHERE his_id = ? AND "
                         "merchant_id = ? ORDER BY id");
    st.bind(1, static_cast<int64_t>(hisId));
    st.bind(2, static_cast<int64_t>(merchantId));
    while (st.executeStep()) {
      LogEntry e;
      e.Time = base::DateTime::FromDbText(st.getColumn(0).getString()).value_or(base::DateTime{});
      e.What = st.getColumn(1).getString();
      e.Old = st.getColumn(2).getString();
      e.New = st.getColumn(3).getString();
      out.push_back(std::move(e));
    }
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

// Gives the totals of each live draw, latest first, in the form CountDue expects. Entered leaves
// out the published ones, so the three numbers subtract cleanly: of 8 entities with 2 entered and
// 1 published, 5 are left without a result.
base::Result<std::vector<DrawProgress>> ListDrawProgress() {
  auto db = BorrowReadDb();
  if (!db.ok()) return db.failure();
  ReadSnapshot snapshot(**db);
  if (!snapshot.status().ok()) return snapshot.status().failure();
  try {
    std::vector<DrawProgress> out;
    // The inner query counts per draw over its live groups. The outer left joins keep draws
    // without a task or without groups, for which coalesce gives empty texts and zeros. An entity
    // with a publication date counts as published even if its kind was cleared later.
    SQLite::Statement st(
        **db,
        "SELECT h.id, h.inspact_time, coalesce(t.name, ''), coalesce(t.end_date, ''), coalesce(c.total, 0), "
        "coalesce(c.entered, 0), coalesce(c.published, 0) FROM inspact_his h LEFT JOIN draw_tasks t ON "
        "t.his_id = h.id LEFT JOIN (SELECT g.his_id AS his_id, count(*) AS total, sum(r.kind_id IS NOT NULL "
        "AND r.published_on = '') AS entered, sum(coalesce(r.published_on, '') <> '') AS published FROM "
        "inspact_groups g JOIN \"Group_Merchant\" j ON j.inspact_group_id = g.id LEFT JOIN entity_results r "
        "ON r.his_id = g.his_id AND r.merchant_id = j.merchant_id WHERE g.deleted_at IS NULL GROUP BY "
        "g.his_id) c ON c.his_id = h.id WHERE h.deleted_at IS NULL ORDER BY h.inspact_time DESC, h.id DESC");
    while (st.executeStep()) {
      DrawProgress p;
      p.HisID = static_cast<uint64_t>(st.getColumn(0).getInt64());
      p.DrawTime = base::DateTime::FromDbText(st.getColumn(1).getString()).value_or(base::DateTime{});
      p.Name = st.getColumn(2).getString();
      p.EndDate = st.getColumn(3).getString();
      p.Total = st.getColumn(4).getInt64();
      p.Entered = st.getColumn(5).getInt64();
      p.Published = st.getColumn(6).getInt64();
      // The same default name as in TaskOn; the two must stay alike, or a draw would be called
      // differently in the list and in its task.
      if (p.Name.empty()) p.Name = "双随机抽查" + DayText(p.DrawTime);
      out.push_back(std::move(p));
    }
    return out;
  } catch (const std::exception& e) {
    return SqlError(e);
  }
}

}  // namespace store
