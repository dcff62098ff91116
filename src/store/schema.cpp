#include "store/schema.h"

#include <set>

#include "log/log.h"
#include "store/internal/db.h"
#include "store/internal/draw_internal.h"
#include "store/internal/ident_column.h"
#include "store/internal/live_ids.h"
#include "store/internal/repo.h"
#include "store/internal/results_internal.h"
#include "store/internal/search_index.h"
#include "store/internal/seed.h"
#include "store/settings.h"
#include "store/users.h"

namespace store {
namespace {

std::set<std::string> ColumnsOf(SQLite::Database& db, const std::string& table) {
  std::set<std::string> cols;
  SQLite::Statement st(db, "SELECT name FROM pragma_table_info(?)");
  st.bind(1, table);
  while (st.executeStep()) cols.insert(st.getColumn(0).getString());
  return cols;
}

void CreateJoinTable(SQLite::Database& db, const std::string& name, const std::string& other) {
  if (HasSchemaEntry(db, "table", name)) return;
  db.exec("CREATE TABLE \"" + name + "\" (\"inspact_group_id\" integer,\"" + other +
          "\" integer, PRIMARY KEY (\"inspact_group_id\",\"" + other + "\"))");
}

template <class R>
void Migrate(SQLite::Database& db) {
  const std::string table = Table<R>::kName;
  if constexpr (std::is_same_v<R, DrawGroup>) {
    CreateJoinTable(db, "Group_Inspactor", "inspactor_id");
    CreateJoinTable(db, "Group_Merchant", "merchant_id");
  }
  if (!HasSchemaEntry(db, "table", table)) {
    std::string cols;
    for (const auto& f : Table<R>::Fields()) {
      if (!cols.empty()) cols += ',';
      cols += "\"" + std::string(f.column) + "\" " + f.sqlType;
    }
    db.exec("CREATE TABLE \"" + table + "\" (" + cols + ")");
  } else {
    // Missing columns are added at the end; nothing is altered or dropped.
    const auto have = ColumnsOf(db, table);
    for (const auto& f : Table<R>::Fields()) {
      if (have.count(f.column)) continue;
      db.exec("ALTER TABLE \"" + table + "\" ADD \"" + std::string(f.column) + "\" " + f.sqlType);
    }
  }
  const std::string index = "idx_" + table + "_deleted_at";
  if (!HasSchemaEntry(db, "index", index)) {
    db.exec("CREATE INDEX \"" + index + "\" ON \"" + table + "\"(deleted_at)");
  }
}

// The proof tables, their indexes and the chain head (filled from the newest
// record when the file had none), and the partial indexes of the drawable
// entities and of the paused inspectors, when missing; throws.
void CreateDrawTables(SQLite::Database& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS draw_records (seq integer PRIMARY KEY AUTOINCREMENT, his_id integer NOT "
      "NULL, "
      "kind text NOT NULL, body text NOT NULL, hash text NOT NULL, created_at datetime)");
  db.exec("CREATE INDEX IF NOT EXISTS idx_draw_records_his_id ON draw_records(his_id)");
  // The draws of the last days, for the rest-days rule (and the history's order).
  db.exec("CREATE INDEX IF NOT EXISTS idx_inspact_his_inspact_time ON inspact_his(inspact_time)");
  // A kept hash ("/verifyHis" expect=) is looked up by its value.
  db.exec("CREATE INDEX IF NOT EXISTS idx_draw_records_hash ON draw_records(hash)");
  // The newest record in one row, written with every record: a draw reads
  // nothing else of the chain, and a record deleted or rewritten at the end of
  // the chain no longer matches it. A file from before it gains it filled once.
  if (!HasSchemaEntry(db, "table", "draw_chain_head")) {
    db.exec(
        "CREATE TABLE draw_chain_head (id integer PRIMARY KEY CHECK (id = 1), seq integer NOT NULL, hash "
        "text NOT NULL, created_at datetime)");
    FillChainHead(db);
  }
  // The ids of the entities a draw can take, for reading the whole pool: a
  // tenth of the register's pages at a million entities.
  db.exec(
      "CREATE INDEX IF NOT EXISTS idx_merchants_drawable ON merchants(id) WHERE deleted_at IS NULL AND "
      "name <> ''");
  // ... and with their credit-risk class, for a draw by ratio, which reads
  // each class's pool: as small as the index above, not the whole table.
  db.exec(
      "CREATE INDEX IF NOT EXISTS idx_merchants_drawable_class ON merchants(risk_class, id) WHERE deleted_at "
      "IS NULL AND name <> ''");
  // The inspectors marked 暂停抽取, for an import that replaces their rows.
  db.exec("CREATE INDEX IF NOT EXISTS idx_inspactors_paused ON inspactors(deleted_at) WHERE paused");
  db.exec(
      "CREATE TABLE IF NOT EXISTS draw_pools (record_seq integer NOT NULL, kind text NOT NULL, count "
      "integer, "
      "sha256 text, ids blob, PRIMARY KEY (record_seq, kind))");
}

// The task details of draws, the result kinds, the results of drawn
// entities, their change log (kept append-only by triggers) and the
// working-day calendar, when missing; throws.
void CreateResultTables(SQLite::Database& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS draw_tasks (his_id integer PRIMARY KEY, name text NOT NULL DEFAULT '', "
      "kind text NOT NULL DEFAULT '', items text NOT NULL DEFAULT '', method text NOT NULL DEFAULT '', "
      "end_date text NOT NULL DEFAULT '', updated_at datetime)");
  db.exec(
      "CREATE TABLE IF NOT EXISTS result_kinds (id integer PRIMARY KEY AUTOINCREMENT, name text NOT NULL "
      "UNIQUE, retired integer NOT NULL DEFAULT 0, created_at datetime)");
  db.exec(
      "CREATE TABLE IF NOT EXISTS entity_results (his_id integer NOT NULL, merchant_id integer NOT NULL, "
      "kind_id integer, checked_on text NOT NULL DEFAULT '', note text NOT NULL DEFAULT '', published_on "
      "text NOT NULL DEFAULT '', updated_at datetime, PRIMARY KEY (his_id, merchant_id))");
  db.exec("CREATE INDEX IF NOT EXISTS idx_entity_results_kind_id ON entity_results(kind_id)");
  db.exec(
      "CREATE TABLE IF NOT EXISTS result_log (id integer PRIMARY KEY AUTOINCREMENT, his_id integer NOT NULL, "
      "merchant_id integer NOT NULL, what text NOT NULL, old_value text NOT NULL, new_value text NOT NULL, "
      "created_at datetime)");
  db.exec("CREATE INDEX IF NOT EXISTS idx_result_log_entity ON result_log(his_id, merchant_id)");
  // The log is only ever appended to.
  db.exec(
      "CREATE TRIGGER IF NOT EXISTS result_log_no_update BEFORE UPDATE ON result_log BEGIN SELECT "
      "RAISE(ABORT, 'the change log is append-only'); END");
  db.exec(
      "CREATE TRIGGER IF NOT EXISTS result_log_no_delete BEFORE DELETE ON result_log BEGIN SELECT "
      "RAISE(ABORT, 'the change log is append-only'); END");
  db.exec("CREATE TABLE IF NOT EXISTS work_calendar (day text PRIMARY KEY, type text NOT NULL)");
}

}  // namespace

base::Status CreateSchemaOn(SQLite::Database& db) {
  try {
    Migrate<Config>(db);
    Migrate<Inspector>(db);
    Migrate<Merchant>(db);
    Migrate<User>(db);
    Migrate<DrawRecord>(db);
    Migrate<DrawGroup>(db);
    CreateIdentColumns(db);
    CreateDrawTables(db);
    CreateSearchIndexes(db);
    CreateResultTables(db);
  } catch (const std::exception& e) {
    return SqlError(e, kConnectFailed);
  }
  return base::Status::Ok();
}

base::Status PrepareOn(SQLite::Database& db) {
  if (auto st = CreateSchemaOn(db); !st.ok()) return st;
  try {
    FillIdents(db);
  } catch (const std::exception& e) {
    return SqlError(e, kConnectFailed);
  }
  if (auto st = initCfg(db); !st.ok()) return st;
  if (auto st = initUser(db); !st.ok()) return st;
  if (auto st = SeedResultKinds(db); !st.ok()) return st;
  return WrapMd5Digests(db);
}

base::Status PrepareDatabase() {
  ForgetLiveIds();  // lists kept from a file that may since have been replaced
  auto db = OpenDb();
  if (!db.ok()) return db.failure();
  return PrepareOn(**db);
}

}  // namespace store
